// The real tavoserve as a jukebox on 127.0.0.1, playing into SDL's dummy audio driver.
#include "tavoserve_process.h"

#include "support/DemoMedia.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "platform/core/EventLoop.h"
#include "platform/net/NetworkSettings.h"
#include "platform/xml/XMLDocument.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/events/P2PEvent.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using platform::EventLoop;
using C = TavoserveConstants;
namespace fs = std::filesystem;

// Counts overlapping matches, because each search restarts one character past the last hit: "aa"
// occurs twice in "aaa".
int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The process id keeps concurrent test runs apart. Within one process, the same `what` always
// gives the same group.
std::string uniqueGroup(const std::string& what) { return "tavolex-" + what + "-" + std::to_string(getpid()); }

TEST(JukeboxEndToEnd, PlaysRequestsInTurnWhileAHugeFileNeverStallsPings) {
    // Set before the server starts, so the child process inherits the silent SDL audio driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
    DemoMedia media(MAKE_DEMO_MEDIA);
    TempDir work;
    // The songs are copied so that the huge file below lands in a scratch folder and leaves the
    // demo media untouched.
    fs::copy(media.songs(), work / "songs");
    // Zeros named .mp3: a tag scan and a decoder both take their time over it.
    fs::path huge = work / "songs" / "riesig.mp3";
    std::ofstream(huge).close();
    // Extends the empty file to 64 MiB (64 << 20 = 67108864 bytes). The added bytes read as zeros.
    fs::resize_file(huge, 64u << 20);
    fs::path errors = work / "stderr.txt";
    std::string group = uniqueGroup("jukebox");
    // The shell receives TAVOSERVE_BIN as $0 and the flags as $@. It sends the server's stderr to
    // `errors`, and `exec` makes the process being run and stopped the server itself.
    TavoserveProcess server("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>\"" + errors.string() + "\"", TAVOSERVE_BIN,
                                        "--interface", "127.0.0.1", "--group", group, "--songs",
                                        (work / "songs").string(), "--sounds", media.sounds().string()});

    EventLoop loop(EventLoop::ClockKind::Real);
    const std::string peer = "phone-1";
    P2PClient client(group, peer, "Anna");
    std::vector<P2PMessagePtr> received;
    // Only messages addressed to this phone are kept, so other members' traffic never reaches
    // `has`.
    client.addEventListener(P2PEvent::MESSAGE_RECEIVED, [&](platform::Event& e) {
        auto m = static_cast<P2PEvent&>(e).message();
        if (m->receip() == peer) received.push_back(m);
    });
    auto has = [&](const std::string& token) {
        return std::any_of(received.begin(), received.end(), [&](const auto& m) { return m->message() == token; });
    };
    auto send = [&](const std::string& token, const std::string& data = "") {
        client.sendMessageObject(std::make_shared<P2PMessage>(peer, token, C::USERNAME, data));
    };
    auto printed = [&](const std::string& line) { return loop.runUntil([&] { return server.printed(line); }, 20000); };

    // Each attempt pings unless a pong has already arrived, then waits 200 ms for one, for up to
    // 15 s in all. Sending before the client has joined throws logic_error, and that attempt
    // simply waits.
    ASSERT_TRUE(loop.runUntil(
        [&] {
            try {
                if (!has(C::ECHO_RECEIVED)) send(C::ECHO_SENT);
            } catch (const std::logic_error&) {
            }
            return loop.runUntil([&] { return has(C::ECHO_RECEIVED); }, 200);
        },
        15000));
    // Waits for the start-up line to appear, then requires that stderr holds exactly that line.
    // The line reads "inbox none" because no --inbox is passed.
    EXPECT_TRUE(loop.runUntil([&] { return readFile(errors).find("songs and") != std::string::npos; }, 10000));
    const std::string startup = "tavoserve: group " + group + " on 127.0.0.1, 5 songs and 3 sounds, inbox none\n";
    EXPECT_EQ(readFile(errors), startup);

    // The list waits for the huge file's tags; a ping sent after it is answered first.
    received.clear();
    // The list is asked for before the ping. With `received` cleared, a pong at the front proves
    // the ping was answered while the list still waited for the huge file's tags.
    send(C::ECHO_SONGLIST_REQUEST);
    send(C::ECHO_SENT);
    ASSERT_TRUE(loop.runUntil([&] { return has(C::ECHO_SONGLIST_RETURN); }, 15000));
    EXPECT_EQ(received.front()->message(), C::ECHO_RECEIVED);

    std::map<std::string, std::string> files;
    // Maps each song's bare file name to the `file` value as served, so later requests can send
    // back exactly what the server listed.
    auto list = platform::XMLDocument::create(*received.back()->data())->firstChild();
    for (const auto& song : list->childNodes())
        files[fs::path(song->attributes().get("file").value_or("")).filename().string()] =
            song->attributes().get("file").value_or("");
    // The copied demo songs plus riesig.mp3 must make five entries, as the played counts below
    // also list.
    ASSERT_EQ(files.size(), 5u);
    ASSERT_TRUE(files.count("riesig.mp3"));

    // Songs in turn; the unplayable one is skipped; a sound plays over the music.
    send(C::ECHO_SONG_REQUEST, files["ohne.titel.mp3"]);
    send(C::ECHO_SONG_REQUEST, files["riesig.mp3"]);
    send(C::ECHO_SONG_REQUEST, files["sommerabend.mp3"]);
    // Requests queue in order; the first one starts playing while the other two wait.
    EXPECT_TRUE(printed("play\tphone-1\t" + files["ohne.titel.mp3"]));
    send(C::ECHO_SOUNDLIST_REQUEST);
    ASSERT_TRUE(loop.runUntil([&] { return has(C::ECHO_SOUNDLIST_RETURN); }, 15000));
    send(C::ECHO_SOUND_REQUEST, "tusch.mp3");
    EXPECT_TRUE(printed("sound\tphone-1\ttusch.mp3"));
    // Waiting for the last song's "played" line means the whole queue has been worked through,
    // including the skipped file.
    EXPECT_TRUE(printed("played\tphone-1\t" + files["sommerabend.mp3"]));
    std::vector<std::string> jukebox;
    // "played" lines also start with "play", so both play and played lines are collected. The
    // expected order shows riesig.mp3 reported unplayable between the two songs.
    for (const auto& line : server.lines())
        if (line.starts_with("play") || line.starts_with("unplayable")) jukebox.push_back(line);
    EXPECT_EQ(jukebox, (std::vector<std::string>{"play\tphone-1\t" + files["ohne.titel.mp3"],
                                                 "played\tphone-1\t" + files["ohne.titel.mp3"],
                                                 "unplayable\tphone-1\t" + files["riesig.mp3"],
                                                 "play\tphone-1\t" + files["sommerabend.mp3"],
                                                 "played\tphone-1\t" + files["sommerabend.mp3"]}));

    // The list counts what played to its end.
    received.clear();
    send(C::ECHO_SONGLIST_REQUEST);
    ASSERT_TRUE(loop.runUntil([&] { return has(C::ECHO_SONGLIST_RETURN); }, 15000));
    std::map<std::string, std::string> played;
    for (const auto& song : platform::XMLDocument::create(*received.back()->data())->firstChild()->childNodes())
        played[fs::path(song->attributes().get("file").value_or("")).filename().string()] =
            song->attributes().get("played").value_or("");
    // Only songs that played to their end count as 1. riesig.mp3 was requested but stays at 0.
    EXPECT_EQ(played, (std::map<std::string, std::string>{{"letzte_runde.mp3", "0"},
                                                          {"ohne.titel.mp3", "1"},
                                                          {"riesig.mp3", "0"},
                                                          {"sommerabend.mp3", "1"},
                                                          {"tanz_im_hof.mp3", "0"}}));
    EXPECT_EQ(server.stop(), 0);
    // Nothing but the start-up line: no decoder's complaints about the huge file. (A sanitizer
    // build adds its own report after the end.)
    std::string text = readFile(errors);
    // Only the prefix is compared, because a sanitizer build appends its report after the server
    // ends.
    EXPECT_EQ(text.substr(0, startup.size()), startup);
    EXPECT_EQ(text.find("Note:"), std::string::npos) << text;
    // A single "tavoserve:" line rules out any further server message, such as a decoder
    // complaint.
    EXPECT_EQ(countOf(text, "tavoserve:"), 1) << text;
}

// In a network namespace of its own whose loopback is down, the server cannot join; it waits,
// says so once, and joins when the loopback comes up.
TEST(JukeboxEndToEnd, WaitsForTheNetworkAndJoinsWhenItComesUp) {
    // `unshare -rn` opens a user and network namespace of its own, whose loopback starts down.
    // Without it, or without `ip`, the test cannot bring the network up.
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0 || std::system("command -v ip >/dev/null") != 0)
        GTEST_SKIP() << "no user network namespaces (unshare -rn) or no ip command here";
    TempDir work;
    fs::path errors = work / "stderr.txt";
    // Inside the namespace, the server runs in the background. The script polls every 0.05 s, at
    // most 200 times (10 s), for "waiting", then brings lo up and polls the same way for "joined".
    // The quoted binary and errors path after the script become $0 and $1.
    std::string script =
        "SDL_AUDIODRIVER=dummy unshare -rn sh -c '"
        "\"$0\" --interface 127.0.0.1 --group " + uniqueGroup("netwait") + " 2>\"$1\" >/dev/null & pid=$!; "
        "i=0; until grep -q waiting \"$1\" || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; "
        "ip link set lo up; "
        "i=0; until grep -q joined \"$1\" || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; "
        "kill $pid; wait $pid' '" + std::string(TAVOSERVE_BIN) + "' '" + errors.string() + "'";
    // The status is that of the final `wait`, so the server must exit with 0 after kill's SIGTERM.
    ASSERT_EQ(std::system(script.c_str()), 0);
    std::string text = readFile(errors);
    // Exactly one waiting line, although the message says it retries every 2 s: the server reports
    // the wait once, not on each retry.
    EXPECT_EQ(countOf(text, "tavoserve: waiting for the network (cannot join the group on 127.0.0.1); trying "
                            "again every 2 s\n"), 1) << text;
    EXPECT_EQ(countOf(text, "tavoserve: joined the group on 127.0.0.1\n"), 1) << text;
}

}  // namespace
