/*
 * Parses XML text into the XMLNode tree. pugixml checks that the text is well formed and builds a
 * temporary tree, and fill copies it node by node into this document, resolving entity and
 * character references itself through unescape. parseXML clears the document first, and clears it
 * again on any exception, so a failed parse never leaves part of a tree behind. Documents come
 * only from create because appendChild can record a parent only when that parent is owned by a
 * shared_ptr.
 */
#include "platform/xml/XMLDocument.h"


#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

// Encodes a code point as one to four UTF-8 bytes: 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC. Its
// only caller passes code points that isChar has already accepted.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A character reference's code point, or none when it is malformed or names no XML character.
std::optional<std::uint32_t> parseCharRef(std::string_view ref) {
    // A leading lowercase x selects hex, so "x41" and "65" both give 0x41. "X41" fails, because
    // base 10 is used and from_chars stops at the X.
    int base = 10;
    if (!ref.empty() && ref.front() == 'x') {
        base = 16;
        ref.remove_prefix(1);
    }
    std::uint32_t cp = 0;
    auto [end, ec] = std::from_chars(ref.data(), ref.data() + ref.size(), cp, base);
    // The whole text must be digits. An empty reference, trailing characters or a value beyond 32
    // bits gives none, and so does any code point isChar refuses, such as 0 or 0xFFFE.
    if (ref.empty() || ec != std::errc() || end != ref.data() + ref.size() || !XMLNode::isChar(cp)) return std::nullopt;
    return cp;
}

// pugixml is asked to leave references alone so that they are resolved here, where only the
// predefined entities and valid character references are accepted.
std::string unescape(std::string_view s, std::size_t offset) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        std::size_t semi = s.find(';', i + 1);
        // The offset in these errors is that of the enclosing node, not that of the reference
        // itself.
        if (semi == std::string_view::npos) throw XMLParseError("unterminated entity reference", offset);
        // "&;" gives an empty name, which falls through to the undefined-entity error.
        std::string_view name = s.substr(i + 1, semi - i - 1);
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (!name.empty() && name.front() == '#') {
            auto cp = parseCharRef(name.substr(1));
            if (!cp) throw XMLParseError("invalid character reference &" + std::string(name) + ";", offset);
            appendUtf8(out, *cp);
        } else {
            // The name is cut to 64 bytes so that a long run of text after a stray ampersand does
            // not bloat the message.
            throw XMLParseError("undefined entity &" + std::string(name.substr(0, 64)) + ";", offset);
        }
        // Scanning resumes after the semicolon and the replacement is never scanned again, so
        // "&amp;lt;" yields "&lt;" and not "<".
        i = semi + 1;
    }
    return out;
}

// pugixml reports -1 when it has no offset for a node; that becomes 0.
std::size_t offsetOf(const pugi::xml_node& n) {
    auto o = n.offset_debug();
    return o < 0 ? 0 : static_cast<std::size_t>(o);
}

}  // namespace

// An element with an empty name is what isDocument treats as a document.
XMLDocument::XMLDocument(Private p) : XMLNode(p, XMLNodeType::ELEMENT_NODE, std::string()) {}

XMLDocumentPtr XMLDocument::create(std::string_view source) {
    auto doc = std::make_shared<XMLDocument>(Private{});
    doc->parseXML(source);
    return doc;
}

XMLNodePtr XMLDocument::shallowCopy() const {
    auto copy = std::make_shared<XMLDocument>(Private{});
    copy->ignoreWhite_ = ignoreWhite_;
    return copy;
}

void XMLDocument::parseXML(std::string_view source) {
    // Old children are dropped before parsing, so the new nodes replace them rather than follow
    // them.
    removeChildren();
    try {
        fill(source);
    } catch (...) {
        // Removes whatever fill appended before the fault, then rethrows the same exception.
        removeChildren();
        throw;
    }
}

void XMLDocument::fill(std::string_view source) {
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (source.substr(0, bom.size()) == bom) source.remove_prefix(bom.size());
    // XML has no NUL character, and pugixml would cut a value short at one.
    if (auto nul = source.find('\0'); nul != std::string_view::npos) throw XMLParseError("NUL character", nul);

    // Without parse_escapes, pugixml leaves references literal so that unescape can resolve them.
    // parse_fragment allows any number of top nodes with text beside them. parse_eol turns CR LF
    // and a lone CR into LF. parse_wconv_attribute turns tabs and line ends in attribute values
    // into spaces.
    unsigned options = pugi::parse_fragment | pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute;
    // With parse_ws_pcdata, text nodes made only of white space are kept; when ignoreWhite is set,
    // pugixml drops them.
    if (!ignoreWhite_) options |= pugi::parse_ws_pcdata;
    pugi::xml_document parsed;
    pugi::xml_parse_result result = parsed.load_buffer(source.data(), source.size(), options, pugi::encoding_utf8);
    // A negative offset from pugixml is clamped to 0.
    if (!result) throw XMLParseError(result.description(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)));

    // Walked with an explicit stack: the depth of the input must not become the depth of ours.
    struct Pending {
        pugi::xml_node source;
        XMLNode* parent;
        std::size_t depth;
    };
    std::vector<Pending> stack;
    // Children are pushed last first, so the first is popped first and the tree is rebuilt in
    // document order. Top nodes count as depth 1.
    for (auto c = parsed.last_child(); c; c = c.previous_sibling()) stack.push_back({c, this, 1});
    // These views point into parsed, which lives until fill returns. The vector is reused for
    // every element.
    std::vector<std::string_view> names;
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        std::size_t offset = offsetOf(p.source);
        switch (p.source.type()) {
            case pugi::node_pcdata:
                p.parent->appendChild(createTextNode(unescape(p.source.value(), offset)));
                break;
            case pugi::node_cdata:
                // CDATA content is copied literally, so an ampersand inside it is not taken as a
                // reference.
                p.parent->appendChild(createTextNode(p.source.value()));
                break;
            case pugi::node_element: {
                // An element at depth 257 is refused, while text inside a depth-256 element is
                // still taken.
                if (p.depth > MAX_DEPTH) throw XMLParseError("elements nested too deep", offset);
                // Built directly rather than through create: pugixml has already accepted the
                // name, so isName is not asked again.
                auto element = std::make_shared<XMLNode>(Private{}, XMLNodeType::ELEMENT_NODE, p.source.name());
                names.clear();
                for (auto a : p.source.attributes()) {
                    names.emplace_back(a.name());
                    // Attributes keep source order, and each value is unescaped with the element's
                    // offset used for errors.
                    element->attributes().entries_.emplace_back(a.name(), unescape(a.value(), offset));
                }
                // Sorting a copy of the names finds any duplicate among n attributes in n log n
                // steps. If one is found, parseXML removes the half-built element along with the
                // rest.
                std::sort(names.begin(), names.end());
                if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
                    throw XMLParseError("duplicate attribute", offset);
                }
                p.parent->appendChild(element);
                // Pushed in reverse for the same reason as the top nodes. Each child is one level
                // deeper than its parent.
                for (auto c = p.source.last_child(); c; c = c.previous_sibling()) {
                    stack.push_back({c, element.get(), p.depth + 1});
                }
                break;
            }
            default:  // comments, processing instructions, declarations and document types carry no content
                break;
        }
    }
}

}  // namespace platform
