/*
 * Holds form fields in order and encodes them with curl's escaping.
 */
#include "platform/net/URLVariables.h"

#include <curl/curl.h>

#include <memory>
#include <new>

namespace platform {

namespace {

std::string escape(const std::string& text) {
    std::unique_ptr<char, decltype(&curl_free)> out(curl_easy_escape(nullptr, text.data(), int(text.size())),
                                                    &curl_free);
    // curl_easy_escape returns null when it fails, and this is reported as an allocation failure.
    if (!out) throw std::bad_alloc();
    return out.get();
}

}  // namespace

void URLVariables::set(const std::string& name, std::string value) {
    // A linear scan keeps the order in which names were first set; an existing name keeps its
    // place and only its value changes.
    for (auto& [n, v] : values_) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    values_.emplace_back(name, std::move(value));
}

std::string URLVariables::toString() const {
    std::string out;
    for (const auto& [n, v] : values_) {
        // Setting "a" to "1" and then "b" to "x y" yields "a=1&b=x%20y".
        if (!out.empty()) out += '&';
        out += escape(n);
        out += '=';
        out += escape(v);
    }
    return out;
}

}  // namespace platform
