#pragma once

#include "platform/core/Random.h"

#include "platform/geom/Point.h"
#include "platform/utils/ByteArray.h"
#include "platform/xml/XMLDocument.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Static helpers for text, XML, dates, base64, lists and geometry.
class DataTools {
public:
    DataTools() = delete;

    // A document parsed from `text` with white-space-only text nodes dropped; throws
    // platform::XMLParseError when the text is not well-formed.
    static platform::XMLDocumentPtr getXMLDocument(std::string_view text);
    // Whether the operating-system description (the runtime's Capabilities.os) names a Mac.
    static bool isMac(std::string_view os);
    // Turns "&lt;", "&gt;" and "&quot;" back into characters; other entities stay.
    static std::string getCleanXMLString(std::string_view text);
    // The address an object was loaded from, up to and including its last "/".
    static std::string baseURL(std::string_view loadedFrom);
    // Degrees from p1 towards p2, -180 to 180; clockwise is positive on screen.
    static double getAngle(const platform::Point& p1, const platform::Point& p2);
    // Takes every entry out of `list` in random order; the last one taken stays in `list`.
    template <class T>
    static std::vector<T> shuffleArray(std::vector<T>& list, const std::function<double()>& random = platform::random);
    // "mm:ss", minutes not limited to two digits.
    static std::string secondsToString(std::uint32_t seconds);
    // The local date as "dd.mm.yyyy".
    static std::string dateToString(std::chrono::system_clock::time_point date);
    // The local time as "hh:mm".
    static std::string dateToTimeString(std::chrono::system_clock::time_point date);
    // The number's standard text form with zeros put in front up to `minLength` characters.
    static std::string getNumberAsString(double number, std::uint32_t minLength);
    // A colour matrix that turns a picture grey, alpha kept.
    static std::vector<double> getBlackAndWhiteMatrix();
    // Without leading and trailing spaces (U+0020 only).
    static std::string trimString(std::string_view text);
    static std::string encodeBase64(std::string_view text);
    // Base64 of all of `data`, with padding and no line breaks; leaves its position at the end.
    static std::string encodeByteArrayBase64(platform::ByteArray& data);
    static std::string decodeBase64(std::string_view text);
    // Characters outside the alphabet are not skipped but count as -1; a last group cut
    // short ends where its characters end, as if padded.
    static platform::ByteArray decodeToByteArrayBase64(std::string_view text);

private:
    static inline const std::string BASE64_CHARS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
};

template <class T>
std::vector<T> DataTools::shuffleArray(std::vector<T>& list, const std::function<double()>& random) {
    std::vector<T> result;
    result.reserve(list.size());
    while (list.size() > 1) {
        auto i = static_cast<std::size_t>(std::floor(random() * static_cast<double>(list.size())));
        if (i >= list.size()) i = list.size() - 1;  // a source that strays to 1.0 must not read past the end
        result.push_back(std::move(list[i]));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!list.empty()) result.push_back(list.front());
    return result;
}
