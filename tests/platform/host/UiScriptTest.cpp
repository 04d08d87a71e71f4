/*
 * Checks how UiScript turns script text into ScriptStep values and how it reports mistakes. A
 * script is parsed from a string plus a name, or loaded from a path. Each step records its kind,
 * the line it came from, its numeric arguments, and, for text and key steps, the keystrokes it
 * produces. Any rejected line or unreadable file surfaces as a ScriptError whose message begins
 * with the name and, for a bad line, its line number.
 */
#include "platform/events/Keyboard.h"
#include "platform/host/ScriptError.h"
#include "platform/host/UiScript.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;
using Kind = ScriptStep::Kind;

namespace {

// Line numbers count every physical line of the text, including the comment and the blank line, so
// fourteen lines yield twelve steps. The trailing "\r" on the tap line and the leading spaces on
// the press line are both accepted.
TEST(UiScript, ReadsEveryStepWithItsLineSkippingBlanksAndComments) {
    auto script = UiScript::parse(
        "# start\n"
        "wait 500\n"
        "\n"
        "tap 10 20.5\r\n"
        "  press 1 2\n"
        "move -3 4\n"
        "release 5 6\n"
        "swipe 0 0 100 50 300\n"
        "hold 7 8 900\n"
        "type Hallo Welt\n"
        "key back\n"
        "resize 480 320\n"
        "screenshot out/shot one.PNG\n"
        "quit\n",
        "demo.txt");
    const auto& s = script.steps();
    // ASSERT rather than EXPECT, because the loop below indexes expected[] by the steps' own
    // count.
    ASSERT_EQ(s.size(), 12u);
    struct Expect {
        Kind kind;
        int line;
        std::vector<double> numbers;
    };
    // Type, Key, Screenshot and Quit carry no numbers. Their payloads are the keys or path,
    // checked separately.
    const Expect expected[] = {
        {Kind::Wait, 2, {500}},          {Kind::Tap, 4, {10, 20.5}},         {Kind::Press, 5, {1, 2}},
        {Kind::Move, 6, {-3, 4}},        {Kind::Release, 7, {5, 6}},         {Kind::Swipe, 8, {0, 0, 100, 50, 300}},
        {Kind::Hold, 9, {7, 8, 900}},    {Kind::Type, 10, {}},               {Kind::Key, 11, {}},
        {Kind::Resize, 12, {480, 320}},  {Kind::Screenshot, 13, {}},         {Kind::Quit, 14, {}},
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i].kind, expected[i].kind) << i;
        EXPECT_EQ(s[i].line, expected[i].line) << i;
        EXPECT_EQ(s[i].numbers, expected[i].numbers) << i;
    }
    // Index 10 is the screenshot step. Its path keeps the inner space, and the upper-case ".PNG"
    // ending is accepted.
    EXPECT_EQ(s[10].path, "out/shot one.PNG");
    EXPECT_EQ(script.name(), "demo.txt");
}

TEST(UiScript, AnAwaitHoldsItsPointItsColourAndItsTime) {
    // The colour is read as hexadecimal and stored among the doubles, so 00FF80 becomes 0x00FF80
    // (32896).
    auto script = UiScript::parse("await 10 20.5 00FF80 300\n", "a");
    ASSERT_EQ(script.steps().size(), 1u);
    EXPECT_EQ(script.steps()[0].kind, Kind::Await);
    EXPECT_EQ(script.steps()[0].numbers, (std::vector<double>{10, 20.5, 0x00FF80, 300}));
}

// "aB 1é" yields five keystrokes: a, B, space, 1 and é. The key lines that follow are steps 1 to
// 11 in order.
TEST(UiScript, TypedTextAndNamedKeysBecomeKeystrokes) {
    auto script = UiScript::parse("type aB 1é\nkey enter\nkey backspace\nkey menu\nkey z\nkey escape\nkey space\nkey tab\n"
                                  "key up\nkey down\nkey left\nkey right\n",
                                  "k");
    const auto& typed = script.steps()[0].keys;
    ASSERT_EQ(typed.size(), 5u);
    // A letter's keyCode is its upper-case form, while charCode keeps the case as typed.
    EXPECT_EQ(typed[0].keyCode, std::uint32_t('A'));
    EXPECT_EQ(typed[0].charCode, std::uint32_t('a'));
    EXPECT_EQ(typed[1].keyCode, std::uint32_t('B'));
    EXPECT_EQ(typed[2].keyCode, std::uint32_t(' '));
    EXPECT_EQ(typed[3].text, "1");
    // A non-ASCII character's charCode is its code point, and its text holds the character's UTF-8
    // bytes.
    EXPECT_EQ(typed[4].charCode, 0xE9u);
    EXPECT_EQ(typed[4].text, "é");

    struct Named {
        std::size_t step;
        std::uint32_t keyCode, charCode;
        std::string text;
    };
    // Control keys such as enter, backspace, escape and tab repeat the keyCode as charCode and
    // have no text. Menu and the arrows have charCode 0. Space and letters also carry printable
    // text.
    const Named named[] = {
        {1, Keyboard::ENTER, Keyboard::ENTER, ""},
        {2, Keyboard::BACKSPACE, Keyboard::BACKSPACE, ""},
        {3, Keyboard::MENU, 0, ""},
        {4, 'Z', 'z', "z"},
        {5, Keyboard::ESCAPE, Keyboard::ESCAPE, ""},
        {6, Keyboard::SPACE, ' ', " "},
        {7, Keyboard::TAB, Keyboard::TAB, ""},
        {8, Keyboard::UP, 0, ""},
        {9, Keyboard::DOWN, 0, ""},
        {10, Keyboard::LEFT, 0, ""},
        {11, Keyboard::RIGHT, 0, ""},
    };
    for (const auto& n : named) {
        const auto& k = script.steps()[n.step].keys.at(0);
        EXPECT_EQ(k.keyCode, n.keyCode) << n.step;
        EXPECT_EQ(k.charCode, n.charCode) << n.step;
        EXPECT_EQ(k.text, n.text) << n.step;
    }
}

// Each bad line sits third, after a valid step and a comment line. The expected "t.txt:3: " prefix
// therefore shows that comment lines are counted. Parsing stops at the bad line, so the later quit
// is never reached.
TEST(UiScript, ABadLineNamesFileLineAndReason) {
    struct Case {
        std::string line;
        std::string reason;
    };
    // "nan" and "2x" are refused along with plain words, so a number must be finite and must use
    // the whole token. Sizes must be whole numbers from 1 to 8192. Both UTF-8 cases are malformed
    // byte sequences.
    const Case cases[] = {
        {"fly 1 2", "unknown step 'fly'"},
        {"tap 1", "'tap' takes 2 numbers (tap X Y)"},
        {"tap 1 2 3", "'tap' takes 2 numbers (tap X Y)"},
        {"tap 1 two", "'two' is not a number (tap X Y)"},
        {"tap 1 2x", "'2x' is not a number (tap X Y)"},
        {"tap nan 2", "'nan' is not a number (tap X Y)"},
        {"wait", "'wait' takes 1 number (wait MS)"},
        {"wait -5", "a time cannot be negative (wait MS)"},
        {"await 1 2 3", "'await' takes 4 numbers (await X Y RRGGBB MS)"},
        {"await 1 2 red 5", "'red' is no colour of six hexadecimal digits (await X Y RRGGBB MS)"},
        {"await 1 2 #ff00ff 5", "'#ff00ff' is no colour of six hexadecimal digits (await X Y RRGGBB MS)"},
        {"await 1 2 ff00ff0 5", "'ff00ff0' is no colour of six hexadecimal digits (await X Y RRGGBB MS)"},
        {"await 1 2 ff00ff -1", "a time cannot be negative (await X Y RRGGBB MS)"},
        {"swipe 0 0 1 1 -1", "a time cannot be negative (swipe X1 Y1 X2 Y2 MS)"},
        {"resize 0 100", "a size is a whole number from 1 to 8192 (resize W H)"},
        {"resize 100.5 100", "a size is a whole number from 1 to 8192 (resize W H)"},
        {"resize 100 99999", "a size is a whole number from 1 to 8192 (resize W H)"},
        {"type", "nothing to type (type TEXT)"},
        {"type \xC3(", "the text to type is not valid UTF-8"},
        {"type \xED\xA0\x80", "the text to type is not valid UTF-8"},
        {"key", "unknown key '' (back, search, home, menu, enter, backspace, escape, space, tab, up, down, left, right or a letter)"},
        {"key esc", "unknown key 'esc' (back, search, home, menu, enter, backspace, escape, space, tab, up, down, left, right or a letter)"},
        {"key 7", "unknown key '7' (back, search, home, menu, enter, backspace, escape, space, tab, up, down, left, right or a letter)"},
        {"screenshot", "the screenshot needs a file name ending in .png (screenshot FILE.png)"},
        {"screenshot shot.jpg", "the screenshot needs a file name ending in .png (screenshot FILE.png)"},
        {"quit now", "'quit' takes no arguments"},
    };
    for (const auto& c : cases) {
        try {
            // A case that parses without throwing is reported as a failure, naming the line that
            // was wrongly accepted.
            UiScript::parse("wait 1\n# fine so far\n" + c.line + "\nquit\n", "t.txt");
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const ScriptError& e) {
            EXPECT_EQ(std::string(e.what()), "t.txt:3: " + c.reason) << c.line;
            // line() gives the number separately from the formatted message.
            EXPECT_EQ(e.line(), 3);
        }
    }
}

// A file that cannot be read is named by its path alone, with no line number in the message.
TEST(UiScript, AMissingFileIsNamed) {
    try {
        UiScript::load("/nonexistent/dir/script.txt");
        ADD_FAILURE();
    } catch (const ScriptError& e) {
        EXPECT_EQ(std::string(e.what()), "/nonexistent/dir/script.txt: not a readable file");
    }
}

}  // namespace
