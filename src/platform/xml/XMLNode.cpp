/*
 * Implements the node tree. It covers construction and name checks, moving nodes between parents
 * while keeping each child's weak parent link and the parent's child list in step, copying, and
 * writing a tree back as XML text. Writing escapes text and attribute values so that parsing the
 * output with XMLDocument gives the same values back. Parent links come from weak_from_this, so a
 * node records its parent only when that parent is owned by a shared_ptr.
 */
#include "platform/xml/XMLNode.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {

bool isNameStart(unsigned char c) {
    // Every byte from 0x80 up passes, so multi-byte UTF-8 letters are accepted byte by byte
    // without being decoded.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The length of the well-formed UTF-8 sequence at the start of `s` and its code point; 0 when
// the bytes there are no such sequence.
std::size_t utf8At(std::string_view s, std::uint32_t& cp) {
    auto b = static_cast<unsigned char>(s[0]);
    // Lead bytes of the form 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx start sequences of 1 to 4
    // bytes. A stray continuation byte, or 0xF8 and above, gives 0. s must not be empty.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    // The lead byte keeps 7 − n payload bits. For C3 A9, 0xC3 & 0x1F gives 3, and with the
    // continuation byte 3 << 6 | 0x29 gives 0xE9.
    cp = n == 1 ? b : b & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return n;
}

// Attribute values also escape the white space that attribute normalisation would turn
// into spaces, and text escapes carriage returns that line-end handling would drop, so both
// come back unchanged when the text is parsed again. Characters XML cannot hold (NUL and the
// other control characters, U+FFFE, U+FFFF, surrogates) are left out: written, they would
// make the whole document unreadable.
void escape(std::string& out, std::string_view s, bool attribute) {
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp = 0;
        // Multi-byte characters need no escaping. Only those isChar refuses are dropped whole,
        // such as U+FFFE, encoded as EF BF BE.
        if (std::size_t n = utf8At(s.substr(i), cp); n > 1) {
            if (XMLNode::isChar(cp)) out.append(s.substr(i, n));
            i += n;
            continue;
        } else if (n == 0) {
            out += s[i++];  // not UTF-8: passed on as it is, as the reader takes it
            continue;
        }
        const char c = s[i++];
        // From here c is ASCII. Control characters other than tab, LF and CR are dropped.
        if (!XMLNode::isChar(static_cast<unsigned char>(c))) continue;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;
            // In text, quotes, line feeds and tabs are written as they are: only attribute values
            // are delimited by quotes and have their white space normalised.
            case '"': out += attribute ? "&quot;" : "\""; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            default: out += c;
        }
    }
}

}  // namespace

XMLNode::XMLNode(Private, XMLNodeType type, std::string value) : type_(type) {
    // The one value lands in text_ for a text node and in name_ otherwise.
    if (type == XMLNodeType::TEXT_NODE) {
        text_ = std::move(value);
    } else {
        name_ = std::move(value);
    }
}

XMLNodePtr XMLNode::create(XMLNodeType type, std::string value) {
    // An empty name is refused here, so create can never make a node that isDocument would treat
    // as a document. Text nodes accept any value.
    if (type == XMLNodeType::ELEMENT_NODE && !isName(value)) {
        throw std::invalid_argument("not an XML element name: \"" + value + "\"");
    }
    return std::make_shared<XMLNode>(Private{}, type, std::move(value));
}

bool XMLNode::isName(std::string_view name) {
    if (name.empty() || !isNameStart(static_cast<unsigned char>(name.front()))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return isNameChar(static_cast<unsigned char>(c)); });
}

std::optional<std::string> XMLNode::nodeValue() const {
    if (type_ != XMLNodeType::TEXT_NODE) return std::nullopt;
    return text_;
}

XMLNodePtr XMLNode::firstChild() const { return children_.empty() ? nullptr : children_.front(); }

void XMLNode::appendChild(const XMLNodePtr& child) {
    if (!child) throw std::invalid_argument("appendChild: no node");
    if (type_ == XMLNodeType::TEXT_NODE) throw std::invalid_argument("appendChild: a text node has no children");
    if (child->isDocument()) throw std::invalid_argument("appendChild: a document cannot be a child");
    // Walks from this node up through every ancestor. Finding child among them means the append
    // would create a cycle.
    for (const XMLNode* n = this; n; n = n->parent_.lock().get()) {
        if (n == child.get()) throw std::invalid_argument("appendChild: a node cannot contain itself");
    }
    // Detaching first also covers a child that is already here: appending it again moves it to the
    // end.
    child->removeNode();
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void XMLNode::removeNode() {
    auto parent = parent_.lock();
    parent_.reset();
    // With no live parent, only the stale link is cleared.
    if (!parent) return;
    auto& siblings = parent->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const XMLNodePtr& n) { return n.get() == this; });
    if (it != siblings.end()) siblings.erase(it);
}

void XMLNode::removeChildren() {
    // Each link is reset so that children still held elsewhere no longer report this node as their
    // parent.
    for (auto& c : children_) c->parent_.reset();
    children_.clear();
}

XMLNodePtr XMLNode::shallowCopy() const {
    auto copy = std::make_shared<XMLNode>(Private{}, type_, type_ == XMLNodeType::TEXT_NODE ? text_ : name_);
    // Attributes are copied along with the node. The method is virtual so that a document's copy
    // keeps its ignoreWhite setting.
    copy->attributes_ = attributes_;
    return copy;
}

XMLNodePtr XMLNode::cloneNode(bool deep) const {
    auto copy = shallowCopy();
    if (deep) {
        // The clones are fresh nodes in no tree, so appendChild's checks always pass. Recursion
        // goes as deep as the tree.
        for (const auto& c : children_) copy->appendChild(c->cloneNode(true));
    }
    return copy;
}

std::string XMLNode::toString() const {
    std::string out;
    write(out);
    return out;
}

void XMLNode::write(std::string& out) const {
    if (type_ == XMLNodeType::TEXT_NODE) {
        escape(out, text_, false);
        return;
    }
    // A document writes only its children, with no tags of its own.
    if (isDocument()) {
        for (const auto& c : children_) c->write(out);
        return;
    }
    out += '<';
    out += name_;
    for (const auto& [name, value] : attributes_) {
        out += ' ';
        out += name;
        out += "=\"";
        escape(out, value, true);
        out += '"';
    }
    if (children_.empty()) {
        // An element with attribute t holding "x\ny" and no children is written as <a t="x&#10;y"
        // />.
        out += " />";
        return;
    }
    out += '>';
    for (const auto& c : children_) c->write(out);
    out += "</";
    out += name_;
    out += '>';
}

}  // namespace platform
