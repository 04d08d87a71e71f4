/*
 * Tests the relay client end to end against the local HTTP server. Each test writes a
 * configuration file with a [relay] table into a temporary folder and builds the client from fixed
 * credentials. It then sends messages and runs the event loop until the server has seen the
 * expected requests or the curl transfers have finished. Request bodies are decoded back into form
 * fields and compared. Missing, broken or plain-HTTP-without-permission configurations must send
 * nothing, report once on stderr and never print a secret. A table test checks how RelaySettings
 * turns a url and the plain-HTTP switch into a send address or a problem text.
 */
#include "LocalHttpServer.h"
#include "support/TempDir.h"

#include "platform/app/Configuration.h"
#include "platform/core/EventLoop.h"
#include "platform/net/CurlMulti.h"
#include "utils/twitter/RelaySettings.h"
#include "utils/twitter/Twitter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

using namespace platform;
using testing::HasSubstr;
using testing::Not;

namespace {

// The credentials hold characters that a form must escape ("&", "=", "+", "/", "?", a space and a
// non-ASCII letter), and the token secret holds "%20", which must arrive as those three
// characters, not decoded.
const std::string kKey = "ck-Ä&=1";
const std::string kSecret = "cs secret+/=&?";
const std::string kToken = "at-12345-xyz";
const std::string kTokenSecret = "ts%20not-decoded";

// Value of one hex digit, for 0-9, a-f and A-F; 'C' gives 12.
int hex(char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10; }

// Undoes form encoding: '+' becomes a space and "%XX" one byte, so "a%26b+c" gives "a&b c"; a '%'
// without two characters after it is copied as it is.
std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size()) {
            out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The fields of a form body; a name sent twice shows up as "<name>#2".
std::map<std::string, std::string> formFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    std::size_t pos = 0;
    // An empty body gives no fields; otherwise each '&'-separated pair is split at its first '=',
    // and a pair without '=' gets an empty value.
    while (pos <= body.size() && !body.empty()) {
        std::size_t amp = body.find('&', pos);
        std::string pair = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        std::size_t eq = pair.find('=');
        std::string name = percentDecode(pair.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1));
        // For "a=1&a=2" this gives {"a":"1","a#2":"2"}; a third "a" is dropped because "a#2"
        // already exists.
        if (!fields.emplace(name, value).second) fields.emplace(name + "#2", value);
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return fields;
}

// A correctly encoded form holds nothing but unreserved characters, escapes, "&" and "=".
bool onlyFormCharacters(const std::string& body) {
    // '+' passes because it encodes a space; a raw space, newline or non-ASCII byte fails.
    return std::all_of(body.begin(), body.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string("-._~%&=+").find(char(c)) != std::string::npos;
    });
}

// Members are destroyed in reverse order, so the client and the server go before the loop they run
// on.
class RelayTest : public testing::Test {
protected:
    // Points the configuration at a file with this [relay] table and makes the client.
    Twitter& clientFor(const std::string& relayTable) {
        // Each call replaces the file and the client, destroying the previous client.
        Configuration::setFile(dir.write("tavolex.conf", "[relay]\n" + relayTable));
        twitter = std::make_unique<Twitter>(kKey, kSecret, kToken, kTokenSecret);
        return *twitter;
    }
    std::string plainRelay() const {
        // The local server speaks only plain HTTP, so the relay table must allow it.
        return "url = \"" + server.url() + "\"\nallow_plain_http = true\n";
    }
    bool waitForRequests(std::size_t n) {
        // Gives up after 10000 ms of loop time and returns false, so the ASSERT fails instead of
        // the test hanging.
        return loop.runUntil([&] { return server.requests().size() >= n; }, 10000);
    }
    bool waitForTransfers() {
        // True once the curl multi handle has no transfer left, meaning every answer or failure
        // has been taken in.
        return loop.runUntil([&] { return CurlMulti::of(loop).activeTransfers() == 0; }, 10000);
    }
    std::map<std::string, std::string> expectedFields(const std::string& message) const {
        return {{"consumerKey", kKey},
                {"consumerSecret", kSecret},
                {"accessToken", kToken},
                {"accessTokenSecret", kTokenSecret},
                {"message", message}};
    }

    EventLoop loop;
    TempDir dir;
    LocalHttpServer server;
    std::unique_ptr<Twitter> twitter;
};

TEST_F(RelayTest, PostCarriesTheFiveFieldsEncodedToTheSendScript) {
    // The messages cover non-ASCII letters, "&", "=", "%", "+", a double space, a newline and the
    // empty message.
    const std::vector<std::string> messages = {
        "Anna hat ein Foto geschossen!",
        "Jürgen:  Grüße & Küsse = schön",
        "Dr.Who hat ein Lied beigesteuert: Ça va? von AC/DC",
        "100% + more\nline two",
        "",
    };
    Twitter& client = clientFor(plainRelay());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i]);
        client.send(messages[i]);
        // Requests pile up in the server, so request i belongs to message i.
        ASSERT_TRUE(waitForRequests(i + 1));
        const auto& r = server.requests()[i];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/tools/twitter/send.php");
        EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
        // The body must come without asking for 100 Continue, which this server never sends.
        EXPECT_EQ(r.headers.count("expect"), 0u);
        EXPECT_TRUE(onlyFormCharacters(r.body)) << r.body;
        // Comparing the whole map also proves there are exactly these five fields and no others.
        EXPECT_EQ(formFields(r.body), expectedFields(messages[i]));
    }
}

TEST_F(RelayTest, SendsInQuickSuccessionEachCarryTheirOwnMessage) {
    Twitter& client = clientFor(plainRelay());
    client.send("first");
    client.send("second");
    client.send("third");
    ASSERT_TRUE(waitForRequests(3));
    std::vector<std::string> got;
    for (const auto& r : server.requests()) got.push_back(formFields(r.body).at("message"));
    // Unordered, since the three transfers run at the same time and may reach the server in any
    // order.
    EXPECT_THAT(got, testing::UnorderedElementsAre("first", "second", "third"));
}

TEST_F(RelayTest, RelayErrorsAndSilenceChangeNothing) {
    Twitter& client = clientFor(plainRelay());
    server.answerWith(500);
    client.send("refused");
    ASSERT_TRUE(waitForRequests(1));
    // Waits until the client has finished with the failed transfer before the next send.
    ASSERT_TRUE(waitForTransfers());
    server.answerWith(200);
    client.send("accepted");
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(formFields(server.requests()[1].body).at("message"), "accepted");

    // A relay that never answers leaves its transfer open until the loop ends, which
    // takes the transfer down with it.
    server.stayMute();
    client.send("unanswered");
    ASSERT_TRUE(waitForRequests(3));
    // The muted server read the request but never answers, so exactly one transfer is left
    // running.
    EXPECT_EQ(CurlMulti::of(loop).activeTransfers(), 1u);
}

TEST_F(RelayTest, PlainHttpRelayIsRefusedUnlessAllowed) {
    testing::internal::CaptureStderr();
    // The url has no https scheme and the table lacks allow_plain_http.
    Twitter& client = clientFor("url = \"" + server.url() + "\"\n");
    client.send("one");
    client.send("two");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CurlMulti::of(loop).activeTransfers(), 0u);
    // Two sends but one line: the refusal is reported once per client, and no transfer is started.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_THAT(err, HasSubstr("allow_plain_http"));
}

TEST_F(RelayTest, HttpsIsTheDefaultAndNeverFallsBackToPlainText) {
    // The local server speaks plain HTTP: the TLS handshake fails and no request is read.
    for (const std::string& url : {"https://127.0.0.1:" + std::to_string(server.port()),
                                   "127.0.0.1:" + std::to_string(server.port())}) {
        SCOPED_TRACE(url);
        clientFor("url = \"" + url + "\"\n").send("secret plans");
        // connections() rises even though no request is parsed, proving that the client did
        // connect and try its handshake.
        ASSERT_TRUE(loop.runUntil([&] { return server.connections() > 0; }, 10000));
        ASSERT_TRUE(waitForTransfers());
    }
    EXPECT_TRUE(server.requests().empty());
    // received() holds every raw byte, so this proves that nothing secret went out in clear text,
    // beyond the absence of a parsed request.
    EXPECT_THAT(server.received(), Not(HasSubstr(kToken)));
    EXPECT_THAT(server.received(), Not(HasSubstr("secret")));
}

TEST_F(RelayTest, WithoutARelaySendDoesNothingAndSaysSoOnce) {
    // An empty table, an empty url, and a table with a credential but no url.
    const std::vector<std::string> configurations = {"", "url = \"\"\n", "consumer_key = \"k\"\n"};
    for (const auto& table : configurations) {
        SCOPED_TRACE(table);
        testing::internal::CaptureStderr();
        Twitter& client = clientFor(table);
        client.send("hello");
        client.send("again");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(CurlMulti::of(loop).activeTransfers(), 0u);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_THAT(err, HasSubstr("no relay is configured"));
    }
    // No configuration file at all is the same.
    Configuration::setFile(dir.path() / "missing.conf");
    testing::internal::CaptureStderr();
    // A temporary client, destroyed at the end of the statement.
    Twitter(kKey, kSecret, kToken, kTokenSecret).send("hello");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("no relay is configured"));
    EXPECT_EQ(CurlMulti::of(loop).activeTransfers(), 0u);
}

TEST_F(RelayTest, SecretsNeverReachTheConsole) {
    const std::string secret = "s3cr3t-VALUE";
    // Broken files and wrongly typed values around the secret; and a working relay.
    const std::vector<std::string> files = {
        "[relay]\nconsumer_secret = \"" + secret + "\" junk\n",
        "[relay]\nconsumer_secret = \"" + secret + "\n",
        "[relay]\nconsumer_secret = " + secret + "\n",
        "[relay]\nconsumer_secret = [\"" + secret + "\"]\nurl = 7\nallow_plain_http = \"" + secret + "\"\n",
        "[relay]\nurl = \"https://" + secret + ":" + secret + "@127.0.0.1/\"\n",
        "[relay]\nurl = \"ftp://127.0.0.1/" + secret + "\"\n",
        "[relay]\nurl = \"" + server.url() + "\"\nallow_plain_http = true\nconsumer_secret = \"" + secret + "\"\n",
    };
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // Each file replaces the one before; only the last gives a usable relay, so only its two sends
    // reach the server.
    for (const auto& text : files) {
        Configuration::setFile(dir.write("tavolex.conf", text));
        // Here the credentials come from the file's relay table, unlike clientFor, which passes
        // the fixed constants.
        auto relay = RelaySettings::fromConfiguration(Configuration::current());
        Twitter client(relay.consumerKey, relay.consumerSecret, relay.accessToken, relay.accessTokenSecret);
        client.send("message");
        client.send("message");
    }
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(waitForTransfers());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // The secret read from the file reaches the relay unchanged.
    EXPECT_THAT(formFields(server.requests()[0].body).at("consumerSecret"), secret);
    EXPECT_THAT(err, Not(HasSubstr(secret)));
    EXPECT_THAT(out, Not(HasSubstr(secret)));
    // The broken files must each be reported, by name of the fault, without the value.
    EXPECT_THAT(err, HasSubstr("not valid TOML"));
    EXPECT_THAT(err, HasSubstr("relay.allow_plain_http must be true or false"));
}

TEST(RelaySettingsTest, SendAddressFollowsTheSecurityRules) {
    // Each case gives the configured url (nullopt for none), whether plain http is allowed, the
    // expected address or nullopt, and a piece of the expected problem text, empty when there is
    // none.
    struct Case {
        std::optional<std::string> url;
        bool allowPlain;
        std::optional<std::string> address;
        std::string problem;
    } cases[] = {
        {"https://relay.example", false, "https://relay.example/tools/twitter/send.php", ""},
        {"https://relay.example:8443/", false, "https://relay.example:8443/tools/twitter/send.php", ""},
        {"relay.example:8443", false, "https://relay.example:8443/tools/twitter/send.php", ""},
        {"HTTPS://Relay.Example", false, "https://Relay.Example/tools/twitter/send.php", ""},
        {"http://192.168.1.5:8080", false, std::nullopt, "allow_plain_http"},
        {"http://192.168.1.5:8080", true, "http://192.168.1.5:8080/tools/twitter/send.php", ""},
        {"ftp://relay.example", true, std::nullopt, "must be an https address"},
        {"file:///etc/passwd", true, std::nullopt, "must be an https address"},
        {"https://user:pw@relay.example", false, std::nullopt, "only the relay's scheme"},
        {"https://relay.example/other/path", false, std::nullopt, "only the relay's scheme"},
        {"https://relay.example/?a=b", false, std::nullopt, "only the relay's scheme"},
        {"https://", false, std::nullopt, "not a valid address"},
        {"", false, std::nullopt, "no relay is configured"},
        {std::nullopt, false, std::nullopt, "no relay is configured"},
    };
    // The cases show that a bare host gets https, the scheme is lowered but the host keeps its
    // case, and the send path is appended; user info, a path or a query is rejected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("(none)"));
        RelaySettings s;
        s.url = c.url;
        s.allowPlainHttp = c.allowPlain;
        std::string problem;
        // sendAddress reports its reason through the out parameter; a success must leave it empty.
        EXPECT_EQ(s.sendAddress(problem), c.address);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_THAT(problem, HasSubstr(c.problem));
        }
    }
}

}  // namespace
