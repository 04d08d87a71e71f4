/*
 * Tests how UserSettings keeps a user name, a peer id, an image flag and queued message nodes in
 * user.xml, inside an application storage directory pointed at a fresh temporary directory for
 * each test. A missing file gives defaults and a peer id of PXR_ plus the creation time in ms, and
 * saving leaves no user.xml.tmp behind. Loading takes what it can from any readable document and
 * moves an unreadable file or directory aside to user.xml.bad, with a message on standard error.
 * Failed or interrupted saves must leave the previous file, and characters XML cannot hold are
 * dropped.
 */
#include "support/TempDir.h"
#include "data/UserSettings.h"

#include "platform/filesystem/File.h"
#include "platform/xml/XMLDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using platform::XMLDocument;
using platform::XMLNodePtr;
using ::testing::MatchesRegex;

namespace {

class UserSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every UserSettings in a test reads and writes here, so no test sees another test's file.
        platform::File::setApplicationStorageDirectory(dir_);
    }

    fs::path file() const { return dir_ / "user.xml"; }
    // Binary mode writes the bytes as given, without newline translation, so the file can be
    // compared byte for byte.
    void write(const std::string& content, const fs::path& path) { std::ofstream(path, std::ios::binary) << content; }
    void write(const std::string& content) { write(content, file()); }
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static long long nowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // Builds a messageItem element with a type attribute and one text child, each node created
    // from its own new document.
    static XMLNodePtr item(const std::string& type, const std::string& data) {
        auto node = XMLDocument::create()->createElement("messageItem");
        node->attributes().set("type", type);
        node->appendChild(XMLDocument::create()->createTextNode(data));
        return node;
    }
    void expectFreshPeerId(const std::string& id, long long before) {
        // The digits after PXR_ must be a millisecond time between the test's start and now.
        // ASSERT_THAT here returns only from this helper, not from the test.
        ASSERT_THAT(id, MatchesRegex("PXR_[0-9]+"));
        long long ms = std::stoll(id.substr(4));
        EXPECT_GE(ms, before);
        EXPECT_LE(ms, nowMs());
    }

    TempDir tmp_;
    // tmp_ is declared first, so it is initialised before dir_ copies its path.
    fs::path dir_ = tmp_.path();
};

TEST_F(UserSettingsTest, FirstStart) {
    long long before = nowMs();
    UserSettings settings;
    EXPECT_EQ(settings.username(), "PXR Brasqer");
    EXPECT_EQ(settings.username(), UserSettings::DEFAULT);
    EXPECT_FALSE(settings.keepImages());
    EXPECT_TRUE(settings.queueXML().empty());
    expectFreshPeerId(settings.peeruser(), before);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(UserSettingsTest, WritesTheDocumentExactly) {
    UserSettings settings;
    settings.setUsername("Tom & <Jerry>");
    settings.setPeeruser("PXR_1000");
    settings.setKeepImages(true);
    settings.save();
    // & < > are escaped in text, no whitespace separates elements, and the empty queue is written
    // as a self-closing element.
    EXPECT_EQ(read(file()),
              "<userdata><config><username>Tom &amp; &lt;Jerry&gt;</username><peeruser>PXR_1000</peeruser>"
              "<keepImages>true</keepImages></config><queue /></userdata>");
    EXPECT_FALSE(fs::exists(dir_ / "user.xml.tmp"));
}

TEST_F(UserSettingsTest, SaveAndLoadRoundTrip) {
    struct Case {
        std::string username;
        bool keepImages;
        int queued;
    } cases[] = {
        {"Anna", true, 0},
        {"Tom & <Jerry> \"quoted\" 'x'", false, 1},
        {"Gr\xC3\xBC\xC3\x9F Gott \xE2\x82\xAC", true, 3},
        {" spaced  name ", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.username);
        // Removing the file gives each case a fresh peer id, which the reload must return
        // unchanged.
        fs::remove(file());
        std::string peer;
        {
            UserSettings settings;
            peer = settings.peeruser();
            settings.setUsername(c.username);
            settings.setKeepImages(c.keepImages);
            for (int i = 0; i < c.queued; ++i) settings.queueXML().push_back(item("textMessage", "m" + std::to_string(i)));
            settings.save();
        }
        UserSettings again;
        // Names with leading, trailing or doubled spaces must come back untrimmed.
        EXPECT_EQ(again.username(), c.username);
        EXPECT_EQ(again.peeruser(), peer);
        EXPECT_EQ(again.keepImages(), c.keepImages);
        ASSERT_EQ(again.queueXML().size(), static_cast<std::size_t>(c.queued));
        for (int i = 0; i < c.queued; ++i) {
            auto node = again.queueXML()[static_cast<std::size_t>(i)];
            EXPECT_EQ(node->nodeName(), "messageItem");
            EXPECT_EQ(node->attributes().get("type"), "textMessage");
            EXPECT_EQ(node->firstChild()->nodeValue(), "m" + std::to_string(i));
        }
    }
}

TEST_F(UserSettingsTest, EmptyUserNameReadsBackAsTheDefault) {
    {
        UserSettings settings;
        settings.setUsername("");
        settings.save();
    }
    // An empty name is written as an empty element yet reads back as the default, because an empty
    // element leaves the value it would replace.
    EXPECT_THAT(read(file()), ::testing::HasSubstr("<username></username>"));
    EXPECT_EQ(UserSettings().username(), UserSettings::DEFAULT);
}

struct LoadCase {
    const char* name;
    std::string file;
    std::string username;
    std::string peeruser;
    bool keepImages;
    std::vector<std::string> queue;  // the type attribute of each queued node
};

class UserSettingsLoad : public UserSettingsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(UserSettingsLoad, ReadsWhatItCanAndSkipsTheRest) {
    const LoadCase& c = GetParam();
    write(c.file);
    UserSettings settings;
    EXPECT_EQ(settings.username(), c.username);
    EXPECT_EQ(settings.peeruser(), c.peeruser);
    EXPECT_EQ(settings.keepImages(), c.keepImages);
    std::vector<std::string> types;
    // A queued node without a type attribute shows as "-".
    for (const auto& n : settings.queueXML()) types.push_back(n->attributes().get("type").value_or("-"));
    EXPECT_EQ(types, c.queue);
    EXPECT_EQ(read(file()), c.file);  // a readable file is never touched by loading
    EXPECT_FALSE(fs::exists(dir_ / "user.xml.bad"));
}

const std::string D = UserSettings::DEFAULT;

// Loading is lenient. Whitespace, unknown or misspelled elements and stray text are skipped, and a
// flag is true only for the exact text true. A later element overrides an earlier one unless it is
// empty, and several config and queue elements are read in document order. Any root name is
// accepted, and a readable file without config gives an empty peer id, not a new one.
INSTANTIATE_TEST_SUITE_P(
    Files, UserSettingsLoad,
    ::testing::Values(
        LoadCase{"Indented",
                 "<userdata>\n  <config>\n    <username>Al</username>\n    <peeruser>PXR_5</peeruser>\n"
                 "    <keepImages>true</keepImages>\n  </config>\n  <queue/>\n</userdata>\n",
                 "Al", "PXR_5", true, {}},
        LoadCase{"UnknownElementBetween",
                 "<userdata><config><username>Al</username><nickname>x</nickname><peeruser>P</peeruser></config>"
                 "</userdata>",
                 "Al", "P", false, {}},
        LoadCase{"FlagNeedsExactlyTrue",
                 "<userdata><config><keepImages>TRUE</keepImages></config></userdata>", D, "", false, {}},
        LoadCase{"FlagOtherText",
                 "<userdata><config><keepImages>true</keepImages><keepImages>yes</keepImages></config></userdata>", D,
                 "", false, {}},
        LoadCase{"LaterElementOverrides",
                 "<userdata><config><username>A</username><username>B</username></config></userdata>", "B", "",
                 false, {}},
        LoadCase{"EmptyElementKeepsThePreviousValue",
                 "<userdata><config><username>A</username><username/><keepImages>true</keepImages><keepImages/>"
                 "</config></userdata>",
                 "A", "", true, {}},
        LoadCase{"ValueThatIsNoText",
                 "<userdata><config><username><b>x</b></username><peeruser>P</peeruser></config></userdata>", D, "P",
                 false, {}},
        LoadCase{"TextNodesAndMisspellings",
                 "<userdata><config>stray<userName>X</userName><_file>y</_file><peeruser>P</peeruser></config>"
                 "</userdata>",
                 D, "P", false, {}},
        LoadCase{"NoConfigLeavesThePeerIdUnset", "<userdata><queue/></userdata>", D, "", false, {}},
        LoadCase{"QueueInOrderOtherChildrenIgnored",
                 "<userdata><other><username>no</username></other><queue><messageItem type=\"a\"/>"
                 "<messageItem type=\"b\">d</messageItem><messageItem type=\"c\"/></queue></userdata>",
                 D, "", false, {"a", "b", "c"}},
        LoadCase{"SeveralConfigAndQueueElements",
                 "<userdata><queue><m type=\"1\"/></queue><config><username>A</username></config>"
                 "<config><peeruser>P</peeruser></config><queue><m type=\"2\"/>text</queue></userdata>",
                 "A", "P", false, {"1", "2", "-"}},
        LoadCase{"AnyRootName", "<settings><config><username>R</username></config></settings>", "R", "", false,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

class UserSettingsBadFile : public UserSettingsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UserSettingsBadFile, StartsWithDefaultsAndKeepsTheFileAside) {
    write(GetParam());
    long long before = nowMs();
    ::testing::internal::CaptureStderr();
    UserSettings settings;
    // The message on standard error must name user.xml.bad, where the file was moved.
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, ::testing::HasSubstr("user.xml.bad"));
    EXPECT_EQ(settings.username(), UserSettings::DEFAULT);
    EXPECT_FALSE(settings.keepImages());
    EXPECT_TRUE(settings.queueXML().empty());
    expectFreshPeerId(settings.peeruser(), before);
    // The bad file leaves user.xml and appears byte for byte as user.xml.bad, while the settings
    // fall back to first-start values with a new peer id.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(read(dir_ / "user.xml.bad"), GetParam());

    // The next save writes a good file again.
    settings.save();
    // A later load reads back the saved peer id, so the new file is readable.
    EXPECT_EQ(UserSettings().peeruser(), settings.peeruser());
}

// Cases range from empty and blank files, through text that is not XML, documents cut short or
// with mismatched tags, and text before the root, to binary bytes and an undeclared entity
// reference.
INSTANTIATE_TEST_SUITE_P(Files, UserSettingsBadFile,
                         ::testing::Values("", "   \n", "not xml at all", "<userdata><config><username>Bo",
                                           "<userdata><config><username>Al</username><peeruser>PXR_7</peeruser>",
                                           "<userdata><config></userdata>", "junk<userdata/>",
                                           std::string("<userdata>\0</userdata>", 22),
                                           "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR",
                                           "<userdata><config><username>&bomb;</username></config></userdata>"));

TEST_F(UserSettingsTest, SettingsPathThatIsADirectoryIsKeptAside) {
    // A directory standing in place of the file is moved aside too, and the next save creates a
    // regular file there.
    fs::create_directory(file());
    ::testing::internal::CaptureStderr();
    UserSettings settings;
    ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(settings.peeruser(), MatchesRegex("PXR_[0-9]+"));
    EXPECT_TRUE(fs::is_directory(dir_ / "user.xml.bad"));
    settings.save();
    EXPECT_TRUE(fs::is_regular_file(file()));
}

class UserSettingsSaveFailure : public UserSettingsTest {
protected:
    // Each test starts from a saved file with the name Old and keeps its exact bytes for
    // comparison.
    void SetUp() override {
        UserSettingsTest::SetUp();
        UserSettings settings;
        settings.setUsername("Old");
        settings.save();
        old_ = read(file());
    }
    std::string old_;
};

TEST_F(UserSettingsSaveFailure, LeavesTheOldFileAndSaysWhy) {
    fs::create_directory(dir_ / "user.xml.tmp");  // the temporary file cannot be created
    UserSettings settings;
    settings.setUsername("New");
    ::testing::internal::CaptureStderr();
    settings.save();
    // Save must report the failure on standard error and leave the previous file byte for byte.
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("not saved"));
    EXPECT_EQ(read(file()), old_);
}

TEST_F(UserSettingsSaveFailure, AWriteCutShortLeavesTheOldFile) {
    UserSettings settings;
    // A name of more than 4096 characters makes the document far larger than the 1000-byte limit
    // set below.
    settings.setUsername("New " + std::string(4096, 'x'));
    // The disk "fills up" in the middle of the write. The limit also binds the captured
    // standard error, so it is large enough for the report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    ::testing::internal::CaptureStderr();
    settings.save();
    // The limit and the signal handler are restored before any expectation runs.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("not saved"));
    EXPECT_EQ(read(file()), old_);
    // The partial temporary file must be removed, and a new load must still read the name Old.
    EXPECT_FALSE(fs::exists(dir_ / "user.xml.tmp"));
    EXPECT_EQ(UserSettings().username(), "Old");
}

TEST_F(UserSettingsSaveFailure, AProcessKilledWhileSavingLeavesTheOldFile) {
    UserSettings settings;
    settings.setUsername("New " + std::string(4096, 'x'));
    // The child process dies from the file-size signal in the middle of writing, as it
    // would when killed or cut off from power at that moment.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 1000;
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_DFL);
            settings.save();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    // The death test runs the save in a child process, and reaching _Exit(0) would mean the child
    // survived, which KilledBySignal rejects. Back in the parent, the old file is untouched, and
    // the temporary file holds exactly the 1000 bytes the limit let through.
    EXPECT_EQ(read(file()), old_);
    EXPECT_EQ(read(dir_ / "user.xml.tmp").size(), 1000u);  // what the dying save left behind
    UserSettings again;
    EXPECT_EQ(again.username(), "Old");
    // Loading ignores the leftover temporary file, and the next save removes it.
    again.save();
    EXPECT_FALSE(fs::exists(dir_ / "user.xml.tmp"));
}

}  // namespace

namespace {

// What XML cannot hold (NUL, other control characters, U+FFFE, U+FFFF, a surrogate) is left
// out of the file; everything else comes back as it was typed.
TEST_F(UserSettingsTest, CharactersXmlCannotHoldAreLeftOutSoTheFileStaysReadable) {
    using namespace std::string_literals;
    // The s suffix makes the std::string keep its embedded NUL. The literal is split after \x1f so
    // that the following a is not read as another hex digit of that escape.
    const std::string dirty = "A\0n\x01n\x1f" "a\xEF\xBF\xBE\xEF\xBF\xBF\xED\xA0\x80 \t\r\n<&> \xC3\xA4\xF0\x9F\x8E\xB5"s;
    const std::string clean = "Anna \t\r\n<&> \xC3\xA4\xF0\x9F\x8E\xB5";
    {
        UserSettings settings;
        settings.setUsername(dirty);
        auto node = item("textMessage", dirty);
        node->attributes().set("message", dirty);
        // The same text goes into the name, a queued node's attribute and that node's text child.
        settings.setQueueXML({node});
        settings.save();
    }
    UserSettings reread;
    // No user.xml.bad means the written file was readable; if the check fails, the file's content
    // is printed.
    EXPECT_FALSE(fs::exists(dir_ / "user.xml.bad")) << read(file());
    EXPECT_EQ(reread.username(), clean);
    ASSERT_EQ(reread.queueXML().size(), 1u);
    EXPECT_EQ(reread.queueXML()[0]->attributes().get("message"), clean);
    EXPECT_EQ(reread.queueXML()[0]->firstChild()->nodeValue(), clean);
}

}  // namespace
