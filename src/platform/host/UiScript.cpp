/*
 * Turns the text of a UI script into checked ScriptSteps, one for each line that is neither blank
 * nor a '#' comment. load reads a regular file whole and hands it to parse, which trims each line
 * and gives it to a new LineParser holding the file name and the one-based line number. LineParser
 * finds the first word in the command table, then reads the arguments that entry calls for: a
 * fixed count of numbers, a text to type, a key name or a screenshot path. Every error throws
 * ScriptError, so a loaded script has no syntax left to fail on.
 */
#include "platform/host/UiScript.h"

#include "platform/events/Keyboard.h"
#include "platform/host/ScriptError.h"
#include "platform/host/WindowLimits.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {

namespace {
using Kind = ScriptStep::Kind;

// One command: the word that starts its line, the step kind it makes, the usage quoted in error
// messages, and its argument count.
struct Command {
    const char* word;
    Kind kind;
    const char* usage;
    int numbers;  // -1: the rest of the line is one text argument
};

// Words match exactly, so "Tap" is an unknown step.
constexpr Command kCommands[] = {
    {"wait", Kind::Wait, "wait MS", 1},
    {"await", Kind::Await, "await X Y RRGGBB MS", 4},
    {"tap", Kind::Tap, "tap X Y", 2},
    {"press", Kind::Press, "press X Y", 2},
    {"move", Kind::Move, "move X Y", 2},
    {"release", Kind::Release, "release X Y", 2},
    {"swipe", Kind::Swipe, "swipe X1 Y1 X2 Y2 MS", 5},
    {"hold", Kind::Hold, "hold X Y MS", 3},
    {"type", Kind::Type, "type TEXT", -1},
    {"key", Kind::Key, "key NAME", -1},
    {"resize", Kind::Resize, "resize W H", 2},
    {"screenshot", Kind::Screenshot, "screenshot FILE.png", -1},
    {"quit", Kind::Quit, "quit", 0},
};

// A newline is not needed here because getline has already removed it; '\r' is included so that
// lines ending in CRLF still parse.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Splits "word rest" at the first run of blanks.
std::pair<std::string, std::string> firstWord(const std::string& line) {
    // Example: "tap  10 20" gives {"tap", "10 20"}; a line with one word gives an empty rest.
    std::size_t end = 0;
    while (end < line.size() && !isSpace(line[end])) ++end;
    std::size_t rest = end;
    while (rest < line.size() && isSpace(line[rest])) ++rest;
    return {line.substr(0, end), line.substr(rest)};
}

// The code points of a UTF-8 text, each with its bytes; false when the text is not valid UTF-8.
bool splitUtf8(const std::string& s, std::vector<std::pair<char32_t, std::string>>& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte sets the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is
        // 4; a stray continuation byte or anything higher gives 0 and fails.
        int n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // 0x7F >> n keeps the lead byte's payload bits. Example: for "é" (C3 A9), n = 2, cp =
        // 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms fail, such as C0 80, which decodes to 0, below the two-byte minimum 0x80.
        // Surrogates and values past 0x10FFFF fail too.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.emplace_back(cp, s.substr(i, n));
        i += n;
    }
    return true;
}

// Only letters, digits and space get a key code, with lower-case letters mapped to the upper-case
// code. Any other character has keyCode 0 and only its code point as charCode, so 'é' gives {0,
// 0xE9, "é"}.
ScriptStep::Keystroke keystrokeFor(char32_t cp, std::string text) {
    ScriptStep::Keystroke k;
    if (cp >= 'a' && cp <= 'z')
        k.keyCode = std::uint32_t(cp - 'a' + 'A');
    else if ((cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == ' ')
        k.keyCode = std::uint32_t(cp);
    k.charCode = std::uint32_t(cp);
    k.text = std::move(text);
    return k;
}

class LineParser {
public:
    LineParser(const std::string& file, int line) : file_(file), line_(line) {}

    ScriptStep parse(const std::string& text) {
        auto [word, rest] = firstWord(text);
        const Command* cmd = nullptr;
        for (const auto& c : kCommands)
            if (word == c.word) cmd = &c;
        if (!cmd) fail("unknown step '" + word + "'");

        ScriptStep step;
        step.kind = cmd->kind;
        step.line = line_;
        if (cmd->numbers >= 0) {
            step.numbers = numbers(rest, *cmd);
            checkValues(step, *cmd);
        } else if (cmd->kind == Kind::Type) {
            // rest has no blanks at either end, because firstWord skipped the leading ones and
            // trimmed removed the trailing ones. Inner blanks are kept and typed.
            step.keys = typed(rest, *cmd);
        } else if (cmd->kind == Kind::Key) {
            step.keys.push_back(namedKey(trimmed(rest)));
        } else {
            step.path = screenshotPath(trimmed(rest), *cmd);
        }
        return step;
    }

private:
    // Being [[noreturn]] lets callers such as namedKey end on fail without a return.
    [[noreturn]] void fail(const std::string& reason) const { throw ScriptError(file_, line_, reason); }

    std::vector<double> numbers(const std::string& rest, const Command& cmd) const {
        std::istringstream in(rest);
        std::vector<std::string> tokens;
        for (std::string token; in >> token;) tokens.push_back(token);
        // Tokens are counted before any is converted, so a wrong count is reported even if the
        // tokens are not numbers.
        if (int(tokens.size()) != cmd.numbers) {
            if (cmd.numbers == 0) fail(std::string("'") + cmd.word + "' takes no arguments");
            fail(std::string("'") + cmd.word + "' takes " + std::to_string(cmd.numbers) +
                 (cmd.numbers == 1 ? " number" : " numbers") + " (" + cmd.usage + ")");
        }
        std::vector<double> values;
        for (const auto& token : tokens) {
            // The third argument of await is a colour read as hexadecimal, so "FF8000" is stored
            // as 16744448.
            if (cmd.kind == Kind::Await && values.size() == 2) {
                values.push_back(colour(token, cmd));
                continue;
            }
            double v = 0;
            // The whole token must be used and must be finite: "1e3" and "-5" pass, while "10px",
            // "+5" and "inf" fail.
            auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
            if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(v))
                fail("'" + token + "' is not a number (" + cmd.usage + ")");
            values.push_back(v);
        }
        return values;
    }

    // Six hexadecimal digits, as a colour is written on the web (without its '#').
    double colour(const std::string& token, const Command& cmd) const {
        unsigned v = 0;
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v, 16);
        // Exactly six characters, all consumed: "#FF8000", "0xFF80" and "ff80" fail.
        if (token.size() != 6 || ec != std::errc() || end != token.data() + token.size())
            fail("'" + token + "' is no colour of six hexadecimal digits (" + cmd.usage + ")");
        return double(v);
    }

    void checkValues(const ScriptStep& step, const Command& cmd) const {
        bool timed = step.kind == Kind::Wait || step.kind == Kind::Await || step.kind == Kind::Swipe || step.kind == Kind::Hold;
        // Each timed command has its time as its last number, and each takes at least one number,
        // so back() is the time. Coordinates are not range-checked here.
        if (timed && step.numbers.back() < 0) fail(std::string("a time cannot be negative (") + cmd.usage + ")");
        if (step.kind == Kind::Resize) {
            // Example: 320.5 and 0 both fail.
            for (double v : step.numbers)
                if (v != std::floor(v) || v < 1 || v > WindowLimits::MAX_SIDE)
                    fail("a size is a whole number from 1 to " + std::to_string(WindowLimits::MAX_SIDE) + " (" + cmd.usage + ")");
        }
    }

    std::vector<ScriptStep::Keystroke> typed(const std::string& rest, const Command& cmd) const {
        if (rest.empty()) fail(std::string("nothing to type (") + cmd.usage + ")");
        std::vector<std::pair<char32_t, std::string>> chars;
        if (!splitUtf8(rest, chars)) fail("the text to type is not valid UTF-8");
        std::vector<ScriptStep::Keystroke> keys;
        for (auto& [cp, bytes] : chars) {
            // A tab inside the text is code point 9 and fails here, even though isSpace let it
            // through.
            if (cp < 0x20 || cp == 0x7F) fail("the text to type holds a control character");
            keys.push_back(keystrokeFor(cp, bytes));
        }
        return keys;
    }

    // Only enter, backspace, escape and tab carry a character code. Names are compared exactly, so
    // "Enter" is unknown.
    ScriptStep::Keystroke namedKey(const std::string& name) const {
        struct Named {
            const char* name;
            std::uint32_t keyCode, charCode;
        };
        static constexpr Named kNamed[] = {
            {"back", Keyboard::BACK, 0},
            {"search", Keyboard::SEARCH, 0},
            {"home", Keyboard::HOME, 0},
            {"menu", Keyboard::MENU, 0},
            {"enter", Keyboard::ENTER, Keyboard::ENTER},
            {"backspace", Keyboard::BACKSPACE, Keyboard::BACKSPACE},
            {"escape", Keyboard::ESCAPE, Keyboard::ESCAPE},
            {"tab", Keyboard::TAB, Keyboard::TAB},
            {"up", Keyboard::UP, 0},
            {"down", Keyboard::DOWN, 0},
            {"left", Keyboard::LEFT, 0},
            {"right", Keyboard::RIGHT, 0},
        };
        for (const auto& k : kNamed)
            if (name == k.name) return {k.keyCode, k.charCode, {}};
        // Space types a blank as well, as a keyboard's space bar does.
        if (name == "space") return keystrokeFor(U' ', " ");
        // A single letter in either case: "key a" and "key A" both get key code 'A', with
        // charCodes 'a' and 'A'. A digit is rejected.
        if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
            return keystrokeFor(char32_t(name[0]), name);
        fail("unknown key '" + name +
             "' (back, search, home, menu, enter, backspace, escape, space, tab, up, down, left, right or a letter)");
    }

    std::string screenshotPath(const std::string& path, const Command& cmd) const {
        auto lower = path;
        for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        // The .png ending is checked without regard to case, and ".png" alone is too short. The
        // path is returned as written, not lower-cased.
        if (lower.size() <= 4 || lower.compare(lower.size() - 4, 4, ".png") != 0)
            fail(std::string("the screenshot needs a file name ending in .png (") + cmd.usage + ")");
        return path;
    }

    // This is a reference, so a LineParser must not outlive the name it was given; parse uses each
    // one only as a temporary.
    const std::string& file_;
    int line_;
};
}  // namespace

UiScript UiScript::load(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw ScriptError(path, 0, "not a readable file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError(path, 0, "not a readable file");
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path);
}

UiScript UiScript::parse(const std::string& source, const std::string& name) {
    UiScript script;
    script.name_ = name;
    std::istringstream in(source);
    std::string line;
    // number counts blank and comment lines too, so every error names the line as it appears in
    // the file.
    for (int number = 1; std::getline(in, line); ++number) {
        std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        script.steps_.push_back(LineParser(name, number).parse(content));
    }
    return script;
}

}  // namespace platform
