/*
 * Turns a group's name, four option flags and multicast endpoints into a semicolon-separated text
 * of key=value items and back, and hashes the name and flags into the digest that beacons and link
 * hellos compare. identity() writes the percent-escaped name and the flags in one fixed order. The
 * text form adds one multicast item per address. digest() hashes identity() alone, so specifiers
 * with the same name and flags share a digest whatever their addresses. fromGroupspec accepts
 * items in any order and identity() is rebuilt from the fields, so reparsed text gives the same
 * digest.
 */
#include "platform/net/GroupSpecifier.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace platform {

namespace {
// Uppercase digits for escapes; hexDigit also accepts lowercase, so hand-written escapes read back
// too.
const char kHex[] = "0123456789ABCDEF";

// Percent-encodes everything but letters, digits and "-._" so the name cannot be
// confused with the separators of the text form.
std::string escapeName(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out += char(c);
        } else {
            out += '%';
            // High nibble then low: a space (0x20) becomes "%20", and "a;b" becomes "a%3Bb".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// -1 marks a character that is not a hex digit, which unescapeName turns into an error.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string unescapeName(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // A '%' needs two more characters: "%4" at the end, or "%G1", throws rather than letting
        // the '%' through.
        int hi = i + 2 < s.size() ? hexDigit(s[i + 1]) : -1;
        int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) throw std::invalid_argument("bad escape in group name");
        out += char(hi * 16 + lo);
        // Skips the two digits just read.
        i += 2;
    }
    return out;
}

// Only the exact texts "1" and "0" are flags; "true", "01" or an empty value throw.
bool readFlag(const std::string& v) {
    if (v == "1") return true;
    if (v == "0") return false;
    throw std::invalid_argument("bad group option value: " + v);
}
}  // namespace

GroupSpecifier::GroupSpecifier(std::string name) : name_(std::move(name)) {}

void GroupSpecifier::addIPMulticastAddress(const std::string& address) {
    auto colon = address.rfind(':');
    if (colon == std::string::npos) throw std::invalid_argument("multicast address needs a port: " + address);
    asio::error_code ec;
    auto ip = asio::ip::make_address_v4(address.substr(0, colon), ec);
    if (ec || !ip.is_multicast()) throw std::invalid_argument("not an IPv4 multicast address: " + address);
    unsigned port = 0;
    const char* first = address.data() + colon + 1;
    const char* last = address.data() + address.size();
    auto [end, err] = std::from_chars(first, last, port);
    // from_chars must consume the whole rest and give 1 to 65535: an empty port, "30000x", "+1", 0
    // or 70000 all throw.
    if (err != std::errc() || end != last || first == last || port == 0 || port > 65535)
        throw std::invalid_argument("bad port in multicast address: " + address);
    asio::ip::udp::endpoint ep(ip, static_cast<unsigned short>(port));
    // A repeated endpoint is dropped, so the list keeps the order of first addition.
    if (std::find(addresses_.begin(), addresses_.end(), ep) == addresses_.end()) addresses_.push_back(ep);
}

std::string GroupSpecifier::identity() const {
    auto flag = [](bool b) { return b ? "1" : "0"; };
    return std::string("group=") + escapeName(name_) + ";posting=" + flag(posting_) + ";routing=" + flag(routing_) +
           ";replication=" + flag(replication_) + ";multicastUpdates=" + flag(multicastUpdates_);
}

std::string GroupSpecifier::groupspecWithoutAuthorizations() const {
    std::string text = identity();
    // One multicast item per address, in the order added; fromGroupspec feeds each back through
    // addIPMulticastAddress.
    for (const auto& ep : addresses_) text += ";multicast=" + ep.address().to_string() + ":" + std::to_string(ep.port());
    return text;
}

GroupSpecifier GroupSpecifier::fromGroupspec(const std::string& text) {
    GroupSpecifier specifier("");
    bool named = false;
    std::size_t pos = 0;
    // pos moves one past each ';' and the loop also runs when pos equals the size, so an empty
    // text or a trailing ';' yields an empty item, which has no '=' and throws.
    while (pos <= text.size()) {
        std::size_t end = std::min(text.find(';', pos), text.size());
        std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        auto eq = item.find('=');
        if (eq == std::string::npos) throw std::invalid_argument("bad groupspec item: " + item);
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        // Only the first group item sets the name; a second one falls to the last branch and
        // throws, while a repeated flag simply overwrites.
        if (key == "group" && !named) {
            specifier.name_ = unescapeName(value);
            named = true;
        } else if (key == "posting") {
            specifier.posting_ = readFlag(value);
        } else if (key == "routing") {
            specifier.routing_ = readFlag(value);
        } else if (key == "replication") {
            specifier.replication_ = readFlag(value);
        } else if (key == "multicastUpdates") {
            specifier.multicastUpdates_ = readFlag(value);
        } else if (key == "multicast") {
            specifier.addIPMulticastAddress(value);
        } else {
            throw std::invalid_argument("bad groupspec item: " + item);
        }
    }
    if (!named) throw std::invalid_argument("groupspec names no group");
    return specifier;
}

std::uint64_t GroupSpecifier::digest() const {
    // FNV-1a: stable across runs and builds, which a digest on the wire must be.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : identity()) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace platform
