#include "utils/p2p/P2PObjectFactory.h"

#include "platform/filesystem/File.h"
#include "platform/filesystem/FileStream.h"
#include "platform/filesystem/IOError.h"
#include "utils/p2p/P2PFile.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {
using Text = P2PMessage::Text;

// A missing or absent value is absent text; any other value is its text form.
Text textOf(const platform::PropertyValue& v) {
    if (v.isNull()) return std::nullopt;
    if (v.isText()) return v.text();
    if (v.isBoolean()) return v.boolean() ? "true" : "false";
    if (v.isDate()) return std::to_string(v.date().ms);
    if (v.isBytes()) return v.bytes()->toString();
    double n = v.number();
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, end);
}

// Whole milliseconds since 1970-01-01 UTC, as toXML writes them; none for anything else.
std::optional<P2PMessage::Time> timeOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    long long ms = 0;
    const char* first = text->data();
    const char* last = first + text->size();
    auto [end, ec] = std::from_chars(first, last, ms);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return P2PMessage::Time(std::chrono::milliseconds(ms));
}

// The whole content of the file at `url`; none when it is gone or cannot be read.
platform::ByteArrayPtr readFile(const Text& url) {
    if (!url) return nullptr;
    try {
        platform::File file(*url);
        if (!file.exists() || file.isDirectory()) return nullptr;
        auto bytes = std::make_shared<platform::ByteArray>();
        platform::FileStream stream;
        stream.open(file, platform::FileMode::READ);
        stream.readBytes(*bytes);
        stream.close();
        return bytes;
    } catch (const std::invalid_argument&) {
        return nullptr;
    } catch (const platform::IOError&) {
        return nullptr;
    }
}
}  // namespace

P2PMessagePtr P2PObjectFactory::getObject(const platform::PropertyBag& received) {
    auto text = [&](const char* name) { return textOf(received.get(name)); };
    Text type = text("type");
    P2PMessagePtr record;
    if (type == TYPE_MESSAGE) {
        record = std::make_shared<P2PMessage>(text("user"), text("message"), text("receip"), text("data"),
                                              text("userName"));
    } else if (type == TYPE_FILE) {
        const auto& bytes = received.get("bytes");
        if (!bytes.isNull() && !bytes.isBytes()) return nullptr;
        record = std::make_shared<P2PFile>(text("user"), text("message"), bytes.isBytes() ? bytes.bytes() : nullptr,
                                           text("fileName"), text("fileURL"), text("receip"), text("userName"));
    } else {
        return nullptr;
    }
    // The sender's time; a record without one keeps the time it arrived.
    const auto& time = received.get("time");
    if (time.isDate()) record->setTime(P2PMessage::Time(std::chrono::milliseconds(time.date().ms)));
    return record;
}

P2PMessagePtr P2PObjectFactory::getObjectXML(const platform::XMLNode& node) {
    auto attr = [&](const char* name) { return node.attributes().get(name); };
    Text type = attr("type");
    P2PMessagePtr record;
    if (type == TYPE_MESSAGE) {
        // Empty data leaves no text child once written out and read back.
        auto first = node.firstChild();
        Text data = first ? first->nodeValue() : Text(std::string());
        record = std::make_shared<P2PMessage>(attr("user"), attr("message"), attr("receip"), data, attr("userName"));
    } else if (type == TYPE_FILE) {
        auto bytes = readFile(attr("fileURL"));
        if (!bytes) return nullptr;
        record = std::make_shared<P2PFile>(attr("user"), attr("message"), bytes, attr("fileName"), attr("fileURL"),
                                           attr("receip"), attr("userName"));
    } else {
        return nullptr;
    }
    // A saved record without a readable time keeps the time it was restored.
    if (auto time = timeOf(attr("time"))) record->setTime(*time);
    return record;
}
