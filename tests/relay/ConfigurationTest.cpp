/*
 * Tests Configuration, which reads a TOML file into values looked up by dotted keys through text()
 * and flag(). Absent keys and values of the wrong type give std::nullopt, and a wrong type is
 * reported once per key on standard error, which the tests capture. A file that is missing,
 * unreadable or not valid TOML gives an empty configuration. A missing file is reported only when
 * read() is told it was asked for, while an invalid or unreadable one is reported, and an empty
 * one is not. current() reads the file given to setFile(), or, for an empty path, the default file
 * under XDG_CONFIG_HOME.
 */
#include "support/TempDir.h"

#include "platform/app/Configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;
using testing::HasSubstr;

namespace {

TEST(ConfigurationTest, ReadsTextAndFlagsByDottedKey) {
    TempDir dir;
    auto file = dir.write("a.conf",
                          "top = \"level\"\n[relay]\nurl = \"https://r\"\nallow_plain_http = true\n"
                          "[deep.inner]\nname = \"x\"\ncount = 3\n");
    testing::internal::CaptureStderr();
    // true means the file was asked for, so problems with it are reported.
    Configuration c = Configuration::read(file, true);
    EXPECT_EQ(c.text("top"), "level");
    EXPECT_EQ(c.text("relay.url"), "https://r");
    EXPECT_EQ(c.flag("relay.allow_plain_http"), true);
    EXPECT_EQ(c.text("deep.inner.name"), "x");
    EXPECT_EQ(c.text("relay.missing"), std::nullopt);
    // relay names a table rather than a value, so it reads as absent without a message.
    EXPECT_EQ(c.text("relay"), std::nullopt);
    // A wrong type counts as absent and is said once per key.
    EXPECT_EQ(c.text("deep.inner.count"), std::nullopt);
    // The second read of the same wrong key adds no line.
    EXPECT_EQ(c.text("deep.inner.count"), std::nullopt);
    EXPECT_EQ(c.flag("relay.url"), std::nullopt);
    std::string err = testing::internal::GetCapturedStderr();
    // There are two lines, one for count and one for url; the missing key and the table add none.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_THAT(err, HasSubstr("deep.inner.count must be text"));
    EXPECT_THAT(err, HasSubstr("relay.url must be true or false"));
}

TEST(ConfigurationTest, MissingOrBrokenFilesGiveAnEmptyConfiguration) {
    TempDir dir;
    struct Case {
        std::string name;
        std::optional<std::string> content;  // none: the file does not exist
        bool askedFor;
        std::string said;  // empty: nothing is said
    } cases[] = {
        {"absent-default.conf", std::nullopt, false, ""},
        {"absent-asked.conf", std::nullopt, true, "does not exist"},
        {"broken.conf", "[relay\nurl = 1", true, "not valid TOML (line 1"},
        {"empty.conf", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An absent case uses a path in the folder that was never written.
        auto file = c.content ? dir.write(c.name, *c.content) : dir.path() / c.name;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(Configuration::read(file, c.askedFor).empty());
        std::string err = testing::internal::GetCapturedStderr();
        if (c.said.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_THAT(err, HasSubstr(c.said));
        }
    }
    testing::internal::CaptureStderr();
    // A folder cannot be read as a file.
    EXPECT_TRUE(Configuration::read(dir.path(), true).empty());
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("cannot be read"));
}

TEST(ConfigurationTest, CurrentFollowsTheFileSetAndDefaultsToTheXdgConfigFolder) {
    TempDir dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copies the value, since a later setenv may invalidate the pointer getenv returned; old is
    // then used only to test whether the variable was set.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // The default file sits in the application's folder under XDG_CONFIG_HOME.
    EXPECT_EQ(Configuration::defaultFile(), dir.path() / "tavolex" / "tavolex.conf");

    std::filesystem::create_directories(dir.path() / "tavolex");
    dir.write("tavolex/tavolex.conf", "[relay]\nurl = \"https://default\"\n");
    // An empty path makes current() use the default file.
    Configuration::setFile({});
    EXPECT_EQ(Configuration::current().text("relay.url"), "https://default");

    // A given file takes precedence over the default.
    Configuration::setFile(dir.write("given.conf", "[relay]\nurl = \"https://given\"\n"));
    EXPECT_EQ(Configuration::current().text("relay.url"), "https://given");

    // Puts the variable back as it was, so later tests see the original environment.
    if (old) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
