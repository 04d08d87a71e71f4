#pragma once

#include "platform/xml/XMLNode.h"
#include "platform/xml/XMLParseError.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class XMLDocument;
using XMLDocumentPtr = std::shared_ptr<XMLDocument>;

// The document node: its children are the top nodes of the parsed text, of which there may
// be any number (none for an empty text). Parsing resolves only the predefined entities and
// character references; document type declarations are skipped and never expanded.
class XMLDocument : public XMLNode {
public:
    // Deeper nesting is refused, so that walking and releasing a parsed tree stays within
    // a small stack.
    static constexpr std::size_t MAX_DEPTH = 256;

    explicit XMLDocument(Private);

    // A document filled from `source`, white space kept; throws XMLParseError.
    static XMLDocumentPtr create(std::string_view source = {});

    // Whether text nodes of white space only are dropped by parseXML (off by default).
    bool ignoreWhite() const { return ignoreWhite_; }
    void setIgnoreWhite(bool ignore) { ignoreWhite_ = ignore; }

    // Replaces the children with the nodes of `source`. On a fault it throws XMLParseError
    // and leaves the document without children.
    void parseXML(std::string_view source);

    XMLNodePtr createElement(std::string name) const {
        return XMLNode::create(XMLNodeType::ELEMENT_NODE, std::move(name));
    }
    XMLNodePtr createTextNode(std::string text) const {
        return XMLNode::create(XMLNodeType::TEXT_NODE, std::move(text));
    }

protected:
    XMLNodePtr shallowCopy() const override;

private:
    void fill(std::string_view source);

    bool ignoreWhite_ = false;
};

}  // namespace platform
