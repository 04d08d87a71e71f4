/*
 * Tests the XMLDocument and XMLNode tree: parsing text into nodes, writing them back with
 * toString(), and editing the tree. The round-trip cases check escaping, character references,
 * dropped declarations and comments, attribute order and empty input, and also that the written
 * text parses to itself again. Other tests cover white space with and without setIgnoreWhite, the
 * node accessors, building a tree by hand, and moving nodes with appendChild along with the trees
 * it refuses. They also cover the rules for element and attribute names, and deep and shallow
 * clones.
 */
#include "platform/xml/XMLDocument.h"
#include "platform/xml/XMLParseError.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

// The input text and the exact text toString() must give for it.
struct RoundTrip {
    const char* source;
    const char* written;
};

class XMLRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(XMLRoundTrip, WritesWhatItRead) {
    auto doc = XMLDocument::create(GetParam().source);
    EXPECT_EQ(doc->toString(), GetParam().written);
    // What was written parses to the same text again.
    EXPECT_EQ(XMLDocument::create(doc->toString())->toString(), GetParam().written);
}

// Empty elements are written self-closed with a space. Single-quoted attributes come back
// double-quoted, with &quot; inside. The references &#10;, &#9; and &#13; stay as written, while
// other references in text come out as UTF-8 bytes. CDATA becomes escaped text; the declaration,
// the comment and a leading byte order mark are dropped; and attributes keep their source order.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLRoundTrip,
    ::testing::Values(RoundTrip{"<a></a>", "<a />"}, RoundTrip{"<a/>", "<a />"},
                      RoundTrip{"<a><b/><c>x</c></a>", "<a><b /><c>x</c></a>"},
                      RoundTrip{"<a>1 &lt; 2 &amp;&amp; 3 &gt; 2</a>", "<a>1 &lt; 2 &amp;&amp; 3 &gt; 2</a>"},
                      RoundTrip{"<a t='say \"hi\" &amp; &lt;go&gt;'/>", "<a t=\"say &quot;hi&quot; &amp; &lt;go&gt;\" />"},
                      RoundTrip{"<a t=\"&#10;&#9;&#13;\">x&#13;y</a>", "<a t=\"&#10;&#9;&#13;\">x&#13;y</a>"},
                      RoundTrip{"<a>&#228;&#x20AC; &apos;q&quot;</a>", "<a>\xC3\xA4\xE2\x82\xAC 'q\"</a>"},
                      RoundTrip{"<a><![CDATA[<raw> & ]]></a>", "<a>&lt;raw&gt; &amp; </a>"},
                      RoundTrip{"<?xml version=\"1.0\"?><!-- note --><a/>", "<a />"},
                      RoundTrip{"<a z=\"1\" b=\"2\" m=\"3\"/>", "<a z=\"1\" b=\"2\" m=\"3\" />"},
                      RoundTrip{"\xEF\xBB\xBF<a/>", "<a />"}, RoundTrip{"", ""},
                      RoundTrip{"<a/><b/>text", "<a /><b />text"}));

TEST(XMLDocument, WhiteSpaceKeptByDefaultAndDroppedWithIgnoreWhite) {
    const char* text = "<list>\n  <song file=\"a\"/>\n  <song file=\"b\"> </song>\n</list>\n";
    auto kept = XMLDocument::create(text);
    ASSERT_EQ(kept->childNodes().size(), 2u);  // the list and the final line break
    auto list = kept->firstChild();
    // There are five children: white-space texts before each song and after the second one, plus
    // the two songs; the second song's single space is its own child.
    ASSERT_EQ(list->childNodes().size(), 5u);
    EXPECT_EQ(list->childNodes()[0]->nodeType(), XMLNodeType::TEXT_NODE);
    EXPECT_EQ(list->childNodes()[0]->nodeValue(), "\n  ");
    EXPECT_EQ(list->childNodes()[1]->attributes().get("file"), "a");

    // Set before parsing, so the texts made only of white space, including the one inside the
    // second song, never enter the tree.
    auto dropped = XMLDocument::create();
    dropped->setIgnoreWhite(true);
    dropped->parseXML(text);
    ASSERT_EQ(dropped->childNodes().size(), 1u);
    EXPECT_EQ(dropped->toString(), "<list><song file=\"a\" /><song file=\"b\" /></list>");
    // Only text of white space alone is dropped; other text keeps its spaces.
    dropped->parseXML("<a> x </a>");
    // Parsing again into the same document replaces its earlier tree.
    EXPECT_EQ(dropped->firstChild()->firstChild()->nodeValue(), " x ");
}

TEST(XMLDocument, NodeModel) {
    auto doc = XMLDocument::create("<song file=\"x.mp3\">t</song>");
    // The document itself is an element node with an empty name.
    EXPECT_EQ(doc->nodeType(), XMLNodeType::ELEMENT_NODE);
    EXPECT_EQ(doc->nodeName(), "");
    auto song = doc->firstChild();
    EXPECT_EQ(song->nodeName(), "song");
    // Elements have no value; only text nodes do.
    EXPECT_EQ(song->nodeValue(), std::nullopt);
    EXPECT_EQ(song->parentNode(), doc);
    EXPECT_EQ(song->attributes().get("file"), "x.mp3");
    EXPECT_EQ(song->attributes().get("artist"), std::nullopt);
    auto text = song->firstChild();
    EXPECT_EQ(text->nodeType(), XMLNodeType::TEXT_NODE);
    EXPECT_EQ(text->nodeName(), "");
    EXPECT_EQ(text->nodeValue(), "t");
    // A text node has no children.
    EXPECT_EQ(text->firstChild(), nullptr);
}

TEST(XMLDocument, BuildsAndWritesATree) {
    auto doc = XMLDocument::create();
    auto root = doc->createElement("userdata");
    auto name = doc->createElement("username");
    name->appendChild(doc->createTextNode("Tom & <Jerry>"));
    root->appendChild(name);
    root->appendChild(doc->createElement("queue"));
    // A node made without the document can still join its tree.
    auto item = XMLNode::create(XMLNodeType::ELEMENT_NODE, "messageItem");
    item->attributes().set("type", "textMessage");
    item->attributes().set("user", "a\"b");
    item->attributes().set("type", "fileMessage");  // replaced in place
    // An empty text child still makes the element write an open tag and a close tag rather than a
    // self-closed one.
    item->appendChild(doc->createTextNode(""));
    root->appendChild(item);
    EXPECT_EQ(root->toString(),
              "<userdata><username>Tom &amp; &lt;Jerry&gt;</username><queue />"
              "<messageItem type=\"fileMessage\" user=\"a&quot;b\"></messageItem></userdata>");
    // An empty text child leaves nothing between the tags, so it reads back without a child.
    auto again = XMLDocument::create(root->toString())->firstChild();
    // The children read back in order: 0 is username, 1 is queue and 2 is messageItem.
    EXPECT_EQ(again->childNodes()[1]->toString(), "<queue />");
    EXPECT_FALSE(again->childNodes()[2]->hasChildNodes());
    // The escaped text reads back to the original characters.
    EXPECT_EQ(again->childNodes()[0]->firstChild()->nodeValue(), "Tom & <Jerry>");
}

TEST(XMLDocument, AppendChildMovesNodesBetweenTrees) {
    auto a = XMLDocument::create("<q><m n=\"1\"/><m n=\"2\"/></q>");
    auto b = XMLDocument::create("<queue/>");
    auto queue = b->firstChild();
    // appendChild detaches each m from q before adding it to queue, so a ends with an empty q.
    for (const auto& m : a->firstChild()->childNodes()) queue->appendChild(m);
    EXPECT_EQ(a->toString(), "<q />");
    EXPECT_EQ(b->toString(), "<queue><m n=\"1\" /><m n=\"2\" /></queue>");
    // The moved node's parent is now queue.
    EXPECT_EQ(queue->firstChild()->parentNode(), queue);

    // Appending within the same parent moves the node to the end.
    queue->appendChild(queue->firstChild());
    EXPECT_EQ(b->toString(), "<queue><m n=\"2\" /><m n=\"1\" /></queue>");

    // removeNode detaches the node from its parent, so the document no longer writes it.
    queue->firstChild()->removeNode();
    EXPECT_EQ(b->toString(), "<queue><m n=\"1\" /></queue>");
}

TEST(XMLDocument, AppendChildRefusesWhatCannotBeATree) {
    auto doc = XMLDocument::create("<a><b/></a>");
    auto a = doc->firstChild();
    auto b = a->firstChild();
    // Each refused call throws std::invalid_argument: an ancestor under its descendant, a node
    // under itself, a document under an element, any child under a text node, and null.
    EXPECT_THROW(b->appendChild(a), std::invalid_argument);
    EXPECT_THROW(a->appendChild(a), std::invalid_argument);
    EXPECT_THROW(a->appendChild(XMLDocument::create()), std::invalid_argument);
    EXPECT_THROW(doc->createTextNode("t")->appendChild(doc->createElement("x")), std::invalid_argument);
    EXPECT_THROW(a->appendChild(nullptr), std::invalid_argument);
    // Every refusal left the tree as it was.
    EXPECT_EQ(doc->toString(), "<a><b /></a>");
}

TEST(XMLDocument, NamesMustBeXMLNames) {
    // Refused as names: empty, starting with a digit or a hyphen, or holding a space, >, " or /;
    // each one is tried both as an element name and as an attribute name.
    for (const char* bad : {"", "1a", "a b", "a>", "a\"", "-a", "a/b"}) {
        EXPECT_THROW(XMLNode::create(XMLNodeType::ELEMENT_NODE, bad), std::invalid_argument) << bad;
        EXPECT_THROW(XMLNode::create(XMLNodeType::ELEMENT_NODE, "e")->attributes().set(bad, "v"),
                     std::invalid_argument)
            << bad;
    }
    // Hyphen, dot, underscore, colon and digits are accepted after the first letter.
    EXPECT_NO_THROW(XMLNode::create(XMLNodeType::ELEMENT_NODE, "a-b.c_d:e9"));
}

TEST(XMLDocument, CloneNode) {
    auto doc = XMLDocument::create("<a k=\"v\"><b>t</b></a>");
    auto a = doc->firstChild();
    // A shallow clone keeps the attributes but no children, and it belongs to no parent.
    auto shallow = a->cloneNode(false);
    EXPECT_EQ(shallow->toString(), "<a k=\"v\" />");
    EXPECT_EQ(shallow->parentNode(), nullptr);
    auto deep = a->cloneNode(true);
    EXPECT_EQ(deep->toString(), "<a k=\"v\"><b>t</b></a>");
    // Changes to the deep clone must not reach the original.
    deep->attributes().set("k", "changed");
    deep->firstChild()->removeNode();
    EXPECT_EQ(doc->toString(), "<a k=\"v\"><b>t</b></a>");
    // Cloning the whole document deeply writes the same text.
    EXPECT_EQ(doc->cloneNode(true)->toString(), doc->toString());
}

}  // namespace
