#pragma once

#include "platform/xml/XMLAttributes.h"
#include "platform/xml/XMLNodeType.h"

#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class XMLNode;
using XMLNodePtr = std::shared_ptr<XMLNode>;

// A node of the runtime's XML model: an element (a name, attributes and child nodes) or a
// text node. Nodes are shared objects; a parent owns its children, a child knows its parent
// without owning it, and appendChild moves a node from wherever it was, across documents too.
class XMLNode : public std::enable_shared_from_this<XMLNode> {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    // Use create(), XMLDocument::createElement() or XMLDocument::createTextNode().
    XMLNode(Private, XMLNodeType type, std::string value);
    XMLNode(const XMLNode&) = delete;
    XMLNode& operator=(const XMLNode&) = delete;
    virtual ~XMLNode() = default;

    // An element named `value` (which must be an XML name) or a text node holding `value`,
    // in no tree.
    static XMLNodePtr create(XMLNodeType type, std::string value);
    // Whether `name` can be written as an element or attribute name.
    static bool isName(std::string_view name);
    // Whether XML 1.0 can hold the code point at all (as text or as a character reference).
    static bool isChar(std::uint32_t cp) {
        return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
               (cp >= 0x10000 && cp <= 0x10FFFF);
    }

    XMLNodeType nodeType() const { return type_; }
    // The element's name; empty for a text node and for a document.
    const std::string& nodeName() const { return name_; }
    // The text of a text node; none for an element or a document.
    std::optional<std::string> nodeValue() const;

    XMLAttributes& attributes() { return attributes_; }
    const XMLAttributes& attributes() const { return attributes_; }

    XMLNodePtr parentNode() const { return parent_.lock(); }
    // The first child, or null when there is none.
    XMLNodePtr firstChild() const;
    // A snapshot of the children, so that a caller may move them while walking the list.
    std::vector<XMLNodePtr> childNodes() const { return children_; }
    bool hasChildNodes() const { return !children_.empty(); }

    // Appends `child` as the last child, taking it out of its previous parent first. Throws
    // std::invalid_argument for a text node as parent, a document as child, or a child that
    // is this node or one of its ancestors.
    void appendChild(const XMLNodePtr& child);
    // Takes this node out of its parent; nothing happens when it has none.
    void removeNode();
    // A copy in no tree; with `deep`, the children are copied as well.
    XMLNodePtr cloneNode(bool deep) const;

    // The node as XML text: escaped, no declaration, no added white space, an element without
    // children as <name />. A document gives the text of its children.
    std::string toString() const;

protected:
    // A node of the same kind, name, value and attributes, without children.
    virtual XMLNodePtr shallowCopy() const;
    bool isDocument() const { return type_ == XMLNodeType::ELEMENT_NODE && name_.empty(); }
    // Detaches every child.
    void removeChildren();

private:
    void write(std::string& out) const;

    XMLNodeType type_;
    std::string name_;  // elements
    std::string text_;  // text nodes
    XMLAttributes attributes_;
    std::vector<XMLNodePtr> children_;
    std::weak_ptr<XMLNode> parent_;
};

}  // namespace platform
