/*
 * Tests the DataTools helpers one area at a time: Base64 encoding and decoding including malformed
 * input, XML entity cleanup, trimming, base URLs, OS detection, number and time formatting, local
 * dates, angles, the grey-scale colour matrix, shuffling with an injectable random source, and
 * whitespace-insensitive XML parsing. Each test runs a table of inputs and expected outputs
 * through a single function, adding the input to the failure message so a failing row can be
 * found.
 */
#include "tools/DataTools.h"

#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <string>

using platform::ByteArray;

namespace {

ByteArray bytes(std::string_view s) { return ByteArray(s); }

TEST(DataTools, Base64Encoding) {
    struct Case {
        std::string data;
        const char* base64;
    } cases[] = {
        {"", ""},
        {"abc", "YWJj"},
        {std::string(1, '\0'), "AA=="},
        {std::string(2, '\0'), "AAA="},
        {"abcd", "YWJjZA=="},
        {"\xFF\xFE\xFD\xFC", "//79/A=="},
        {"Gr\xC3\xBC\xC3\x9F" "e", "R3LDvMOfZQ=="},
    };
    for (const auto& c : cases) {
        ByteArray data = bytes(c.data);
        // The position is moved off the start on purpose: encoding still covers every byte and
        // leaves the position at the end.
        data.setPosition(1);
        EXPECT_EQ(DataTools::encodeByteArrayBase64(data), c.base64) << c.base64;
        EXPECT_EQ(data.position(), data.length());
        ByteArray back = DataTools::decodeToByteArrayBase64(c.base64);
        EXPECT_EQ(back.toString(), c.data) << c.base64;
        // A decoded array starts at position 0, ready to be read from the beginning.
        EXPECT_EQ(back.position(), 0u);
    }
    EXPECT_EQ(DataTools::encodeBase64("abc"), "YWJj");
    EXPECT_EQ(DataTools::decodeBase64("YWJj"), "abc");
    EXPECT_EQ(DataTools::decodeBase64(DataTools::encodeBase64("Stra\xC3\x9F" "e & <b>")), "Stra\xC3\x9F" "e & <b>");
}

TEST(DataTools, Base64DecodingOfOddInput) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"YQ==", "a"},                        // two pad characters: one byte
        {"YWI=", "ab"},                       // one pad character: two bytes
        {"YWJjZA", "abcd"},                   // a cut-short last group ends with its characters
        {"YWJjZ", "abc"},                     // one character alone carries no whole byte
        {"Y", ""},
        {"A=AA", ""},                         // a pad in second place stops the group at once
        {"=AAA", std::string(3, '\0')},       // a pad in first place is the value 64: 256 keeps its low bits
        {"!!!!", "\xFF\xFF\xBF"},             // characters outside the alphabet count as -1
        {"YW Jj", "ao\xC9"},                  // white space is not skipped either
    };
    // Every malformed input still decodes to some bytes rather than failing; the expected values
    // follow the rules in the table's comments.
    for (const auto& c : cases) {
        EXPECT_EQ(DataTools::decodeToByteArrayBase64(c.text).toString(), c.bytes) << c.text;
    }
}

TEST(DataTools, TextHelpers) {
    // Only &lt;, &gt; and &quot; are turned back into characters; &amp; is left as it is, so
    // &amp;lt; is not decoded twice.
    EXPECT_EQ(DataTools::getCleanXMLString("&lt;word&gt; &quot;q&quot; &amp;lt; &amp;"), "<word> \"q\" &amp;lt; &amp;");
    EXPECT_EQ(DataTools::getCleanXMLString("&lt;&lt;&gt;&gt;"), "<<>>");

    struct Trim {
        const char* in;
        const char* out;
    } trims[] = {{"  a b  ", "a b"}, {"\ta ", "\ta"}, {"a\n ", "a\n"}, {"    ", ""}, {"", ""}, {"x", "x"}};
    for (const auto& t : trims) EXPECT_EQ(DataTools::trimString(t.in), t.out) << '"' << t.in << '"';

    struct Base {
        const char* url;
        const char* base;
    } bases[] = {{"http://127.0.0.1/app/main.swf", "http://127.0.0.1/app/"},
                 {"file:///a/b/", "file:///a/b/"},
                 {"main.swf", "/"},
                 {"", "/"}};
    for (const auto& b : bases) EXPECT_EQ(DataTools::baseURL(b.url), b.base) << b.url;

    EXPECT_TRUE(DataTools::isMac("Mac OS 10.6.8"));
    // The match ignores case, and two letters are too few to count.
    EXPECT_TRUE(DataTools::isMac("MACintosh"));
    EXPECT_FALSE(DataTools::isMac("Linux 6.1"));
    EXPECT_FALSE(DataTools::isMac("ma"));
}

TEST(DataTools, NumberFormatting) {
    struct Case {
        double number;
        std::uint32_t length;
        const char* text;
    } cases[] = {
        {7, 3, "007"},       {-5, 3, "0-5"},        {1234, 3, "1234"},   {1.5, 4, "01.5"},
        {0, 2, "00"},        {-0.0, 0, "0"},        {0.1 + 0.2, 0, "0.30000000000000004"},
        {1e21, 0, "1e+21"},  {1e20, 0, "100000000000000000000"}, {0.000001, 0, "0.000001"},
        {1.5e-7, 0, "1.5e-7"}, {123.456, 0, "123.456"}, {NAN, 5, "00NaN"},   {-INFINITY, 0, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(DataTools::getNumberAsString(c.number, c.length), c.text) << c.text;

    struct Seconds {
        std::uint32_t s;
        const char* text;
    } seconds[] = {{0, "00:00"}, {9, "00:09"}, {75, "01:15"}, {600, "10:00"}, {6000, "100:00"}, {4294967295u, "71582788:15"}};
    for (const auto& s : seconds) EXPECT_EQ(DataTools::secondsToString(s.s), s.text);
}

TEST(DataTools, LocalDatesAndTimes) {
    auto local = [](int y, int mo, int d, int h, int mi) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        // A negative tm_isdst lets mktime decide daylight saving itself, so the expected clock
        // times hold in any local time zone.
        tm.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&tm));
    };
    EXPECT_EQ(DataTools::dateToString(local(2011, 3, 5, 9, 7)), "05.03.2011");
    EXPECT_EQ(DataTools::dateToTimeString(local(2011, 3, 5, 9, 7)), "09:07");
    EXPECT_EQ(DataTools::dateToString(local(1999, 12, 31, 23, 59)), "31.12.1999");
    EXPECT_EQ(DataTools::dateToTimeString(local(1999, 12, 31, 23, 59)), "23:59");
    EXPECT_EQ(DataTools::dateToTimeString(local(2020, 1, 1, 0, 0)), "00:00");
}

TEST(DataTools, Geometry) {
    struct Case {
        platform::Point to;
        double degrees;
    } cases[] = {{{10, 0}, 0}, {{0, 10}, 90}, {{-10, 0}, 180}, {{0, -10}, -90}, {{5, 5}, 45}};
    // The angle is in degrees measured from the positive x axis, with positive y at +90.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(DataTools::getAngle({0, 0}, c.to), c.degrees);
    // Only the offset between the points counts: (3,4) to (4,5) is the same (1,1) as (0,0) to
    // (1,1).
    EXPECT_DOUBLE_EQ(DataTools::getAngle({3, 4}, {4, 5}), 45);

    // Twenty values form a 4 by 5 colour matrix: red, green and blue each become the same weighted
    // sum (the weights add up to 1), and the last row keeps alpha unchanged.
    auto m = DataTools::getBlackAndWhiteMatrix();
    ASSERT_EQ(m.size(), 20u);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(std::vector<double>(m.begin() + row * 5, m.begin() + row * 5 + 5),
                  (std::vector<double>{0.2225, 0.7169, 0.0606, 0, 0}));
    }
    EXPECT_EQ(std::vector<double>(m.begin() + 15, m.end()), (std::vector<double>{0, 0, 0, 1, 0}));
}

TEST(DataTools, ShuffleTakesEveryEntryOnce) {
    // A scripted source: picks index floor(r * remaining) each step.
    std::deque<double> script = {0.99, 0.0, 0.5};
    auto scripted = [&] {
        double r = script.front();
        script.pop_front();
        return r;
    };
    std::vector<int> list = {1, 2, 3, 4};
    EXPECT_EQ(DataTools::shuffleArray<int>(list, scripted), (std::vector<int>{4, 1, 3, 2}));
    EXPECT_EQ(list, std::vector<int>{2});  // the input keeps the entry appended last

    std::vector<std::string> one = {"x"};
    // A single entry comes back unchanged and also stays in the input.
    EXPECT_EQ(DataTools::shuffleArray(one), std::vector<std::string>{"x"});
    EXPECT_EQ(one, std::vector<std::string>{"x"});
    std::vector<int> none;
    EXPECT_TRUE(DataTools::shuffleArray(none).empty());

    std::vector<int> many(100);
    for (int i = 0; i < 100; ++i) many[static_cast<std::size_t>(i)] = i;
    auto shuffled = DataTools::shuffleArray(many);
    std::sort(shuffled.begin(), shuffled.end());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(shuffled[static_cast<std::size_t>(i)], i);

    std::vector<int> stray = {1, 2};
    // A draw of 1.0 gives floor(1.0*2)=2, past the end; the expected result shows the last entry
    // being taken.
    EXPECT_EQ(DataTools::shuffleArray<int>(stray, [] { return 1.0; }), (std::vector<int>{2, 1}));
}

TEST(DataTools, XMLDocumentIgnoresWhiteSpace) {
    auto indented = DataTools::getXMLDocument("<userdata>\n  <config>\n    <username>Al</username>\n  </config>\n</userdata>\n");
    auto compact = DataTools::getXMLDocument("<userdata><config><username>Al</username></config></userdata>");
    // Whitespace-only text between elements is dropped, so indented and compact input give the
    // same tree with a single root child.
    EXPECT_EQ(indented->toString(), compact->toString());
    EXPECT_EQ(indented->childNodes().size(), 1u);
    // Unclosed elements make parsing throw rather than return a partial document.
    EXPECT_THROW(DataTools::getXMLDocument("<userdata><config>"), platform::XMLParseError);
}

}  // namespace
