#pragma once

#include <cstddef>

#include "platform/utils/ByteArray.h"

#include <cstdint>
#include <string>
#include <variant>

namespace platform {

// One named value of a record sent through a peer group: absent, text, a date in
// milliseconds since 1970-01-01 UTC, bytes, a number or a boolean.
class PropertyValue {
public:
    struct Date {
        std::int64_t ms = 0;
        bool operator==(const Date&) const = default;
    };

    PropertyValue() = default;
    // A null value is the absent one, not text.
    PropertyValue(std::nullptr_t) {}
    PropertyValue(std::string text) : value_(std::move(text)) {}
    PropertyValue(const char* text) : value_(std::string(text)) {}
    PropertyValue(Date date) : value_(date) {}
    // A null buffer is the absent value, so every bytes value has a buffer to read.
    PropertyValue(ByteArrayPtr bytes) {
        if (bytes) value_ = std::move(bytes);
    }
    PropertyValue(double number) : value_(number) {}
    PropertyValue(int number) : value_(double(number)) {}
    PropertyValue(bool flag) : value_(flag) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isText() const { return std::holds_alternative<std::string>(value_); }
    bool isDate() const { return std::holds_alternative<Date>(value_); }
    bool isBytes() const { return std::holds_alternative<ByteArrayPtr>(value_); }
    bool isNumber() const { return std::holds_alternative<double>(value_); }
    bool isBoolean() const { return std::holds_alternative<bool>(value_); }

    // Each accessor throws std::bad_variant_access when the value holds another kind.
    const std::string& text() const { return std::get<std::string>(value_); }
    Date date() const { return std::get<Date>(value_); }
    const ByteArrayPtr& bytes() const { return std::get<ByteArrayPtr>(value_); }
    double number() const { return std::get<double>(value_); }
    bool boolean() const { return std::get<bool>(value_); }

    // Bytes compare by content, not by buffer identity.
    bool operator==(const PropertyValue& other) const {
        if (isBytes() && other.isBytes()) return bytes()->bytes() == other.bytes()->bytes();
        return value_ == other.value_;
    }

private:
    std::variant<std::monostate, std::string, Date, ByteArrayPtr, double, bool> value_;
};

}  // namespace platform
