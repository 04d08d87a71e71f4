/*
 * Helpers for text, dates, numbers and base64. numberToString renders doubles in the runtime's
 * number-to-text form, and the base64 pair share BASE64_CHARS, whose index 64, '=', marks padding.
 */
#include "tools/DataTools.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <numbers>

namespace {

std::string twoDigits(int v) {
    char buf[16];
    // %02d pads one digit to two, so 5 gives "05"; longer values pass whole.
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::tm localTime(std::chrono::system_clock::time_point date) {
    std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

void replaceAll(std::string& s, std::string_view from, char to) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    // Matches are found left to right without overlap, and each is replaced by one character.
    for (std::size_t hit; (hit = s.find(from, i)) != std::string::npos; i = hit + from.size()) {
        out.append(s, i, hit - i);
        out += to;
    }
    out.append(s, i);
    s = std::move(out);
}

// The shortest text that reads back as the same number, in the runtime's number notation.
std::string numberToString(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    if (v == 0) return "0";
    std::string sign = v < 0 ? "-" : "";
    char buf[64];
    // Scientific form with no precision gives the shortest digits that read back exactly: 123.45
    // becomes "1.2345e+02".
    auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific).ptr;
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exp = sci.substr(e + 1);
    if (exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    int k = static_cast<int>(digits.size());
    // n is where the decimal point falls after the digits. For 123.45, digits is "12345", so k = 5
    // and n = 3, and the second case gives "123.45".
    int n = exponent + 1;
    if (k <= n && n <= 21) return sign + digits + std::string(static_cast<std::size_t>(n - k), '0');
    if (0 < n && n <= 21) return sign + digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    // Small numbers down to 1e-6 get leading zeros: 0.000001 has n = -5 and gives "0.000001".
    if (-6 < n && n <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    // Everything else uses exponent form: 1e21, with k = 1 and n = 22, gives "1e+21".
    std::string mantissa = digits.substr(0, 1);
    if (k > 1) mantissa += "." + digits.substr(1);
    return sign + mantissa + "e" + (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
}

// C++ % keeps the sign of a; adding m folds the result into 0..m-1, so mod(-1, 64) is 63.
int mod(int a, int m) { return ((a % m) + m) % m; }

}  // namespace

platform::XMLDocumentPtr DataTools::getXMLDocument(std::string_view text) {
    auto doc = platform::XMLDocument::create();
    doc->setIgnoreWhite(true);
    doc->parseXML(text);
    return doc;
}

bool DataTools::isMac(std::string_view os) {
    std::string head;
    // Only the first three characters count, case ignored, so "Mac OS 10" matches.
    for (char c : os.substr(0, 3)) head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head == "mac";
}

std::string DataTools::getCleanXMLString(std::string_view text) {
    std::string s(text);
    replaceAll(s, "&lt;", '<');
    replaceAll(s, "&gt;", '>');
    replaceAll(s, "&quot;", '"');
    return s;
}

std::string DataTools::baseURL(std::string_view loadedFrom) {
    std::size_t slash = loadedFrom.rfind('/');
    if (slash == std::string_view::npos) return "/";
    return std::string(loadedFrom.substr(0, slash + 1));
}

double DataTools::getAngle(const platform::Point& p1, const platform::Point& p2) {
    return std::atan2(p2.y - p1.y, p2.x - p1.x) * 180 / std::numbers::pi;
}

std::string DataTools::secondsToString(std::uint32_t seconds) {
    std::uint32_t minutes = seconds / 60;
    std::uint32_t rest = seconds % 60;
    // 3725 seconds give 62 minutes and 5 seconds, that is "62:05".
    return (minutes < 10 ? "0" : "") + std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::string DataTools::dateToString(std::chrono::system_clock::time_point date) {
    std::tm tm = localTime(date);
    // tm_mon counts from 0 and tm_year from 1900, hence the offsets.
    return twoDigits(tm.tm_mday) + "." + twoDigits(tm.tm_mon + 1) + "." + std::to_string(tm.tm_year + 1900);
}

std::string DataTools::dateToTimeString(std::chrono::system_clock::time_point date) {
    std::tm tm = localTime(date);
    return twoDigits(tm.tm_hour) + ":" + twoDigits(tm.tm_min);
}

std::string DataTools::getNumberAsString(double number, std::uint32_t minLength) {
    std::string s = numberToString(number);
    // The zeros go in front of the whole text: 7 with minLength 3 gives "007".
    if (s.size() < minLength) s.insert(0, minLength - s.size(), '0');
    return s;
}

std::vector<double> DataTools::getBlackAndWhiteMatrix() {
    // Four rows of five, for red, green, blue and alpha. Each colour row takes the same weighted
    // sum, and the weights add up to 1, so white stays white.
    return {0.2225, 0.7169, 0.0606, 0, 0,  //
            0.2225, 0.7169, 0.0606, 0, 0,  //
            0.2225, 0.7169, 0.0606, 0, 0,  //
            0,      0,      0,      1, 0};
}

std::string DataTools::trimString(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string DataTools::encodeBase64(std::string_view text) {
    platform::ByteArray bytes(text);
    return encodeByteArrayBase64(bytes);
}

std::string DataTools::encodeByteArrayBase64(platform::ByteArray& data) {
    // Starts from byte 0, whatever the caller's position was.
    data.setPosition(0);
    std::string out;
    // Every started group of three bytes becomes four characters, so 4 bytes reserve 8.
    out.reserve((data.length() + 2) / 3 * 4);
    while (data.bytesAvailable() > 0) {
        std::size_t n = std::min<std::size_t>(3, data.bytesAvailable());
        std::uint8_t b[3] = {0, 0, 0};
        data.readRaw(b, n);
        std::size_t idx[4] = {static_cast<std::size_t>(b[0] >> 2),
                              static_cast<std::size_t>(((b[0] & 3) << 4) | (b[1] >> 4)),
                              static_cast<std::size_t>(((b[1] & 15) << 2) | (b[2] >> 6)), static_cast<std::size_t>(b[2] & 63)};
        // Index 64 is the trailing '=' of BASE64_CHARS. "M" (77) gives indexes 19, 16, 64, 64,
        // that is "TQ==".
        if (n < 3) idx[3] = 64;
        if (n < 2) idx[2] = 64;
        for (std::size_t i : idx) out += BASE64_CHARS[i];
    }
    return out;
}

std::string DataTools::decodeBase64(std::string_view text) {
    platform::ByteArray bytes = decodeToByteArrayBase64(text);
    return bytes.readUTFBytes(bytes.length());
}

platform::ByteArray DataTools::decodeToByteArrayBase64(std::string_view text) {
    platform::ByteArray result;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::array<int, 4> c{};
        for (std::size_t j = 0; j < 4; ++j) {
            if (i + j >= text.size()) {
                // A missing character counts as the padding index 64.
                c[j] = 64;
                continue;
            }
            std::size_t at = BASE64_CHARS.find(text[i + j]);
            // '=' is found at index 64, so real padding and a cut-short group end the same way.
            c[j] = at == std::string::npos ? -1 : static_cast<int>(at);
        }
        const int bytes[3] = {c[0] * 4 + mod(c[1], 64) / 16, mod(c[1], 16) * 16 + mod(c[2], 64) / 4,
                              mod(c[2], 4) * 64 + c[3]};
        // A byte is written only while the character after it is not padding. For "TQ==", byte 0
        // is 19*4 + 16/16 = 77, and the loop then stops at the first 64.
        for (std::size_t k = 0; k < 3 && c[k + 1] != 64; ++k) result.writeByte(bytes[k]);
    }
    result.setPosition(0);
    return result;
}

