/*
 * Checks what the XML parser refuses and how it copes with large or deep input. Every refusal
 * throws XMLParseError and leaves the document empty, even when it held a tree before. Entities
 * declared in a document type are never expanded, and nesting is capped at XMLDocument::MAX_DEPTH.
 * Very large values and many attributes are kept whole, and the error reports an offset and
 * mentions what it failed on.
 */
#include "platform/xml/XMLDocument.h"
#include "platform/xml/XMLParseError.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

class XMLRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(XMLRejects, WithAParseErrorAndAnEmptyDocument) {
    // The document starts with a tree, so the test shows that a failed parse clears it.
    auto doc = XMLDocument::create("<old/>");
    EXPECT_THROW(doc->parseXML(GetParam()), XMLParseError);
    EXPECT_FALSE(doc->hasChildNodes());
}

// Refused inputs: unclosed, mismatched or stray tags; an unquoted or repeated attribute; an
// unknown or unterminated entity; and character references to zero, to a surrogate, beyond the
// Unicode range, or with bad or missing digits. The last input holds a NUL byte, which the
// explicit length of 10 keeps inside the string.
INSTANTIATE_TEST_SUITE_P(
    Malformed, XMLRejects,
    ::testing::Values("<a>", "<a><b></a>", "<a></b>", "<userdata><config><username>Bo", "<a x=1/>", "<a x=\"1\" x=\"2\"/>",
                      "</a>", "<a>&bogus;</a>", "<a>& b</a>", "<a t=\"&unknown;\"/>", "<a>&#0;</a>", "<a>&#xD800;</a>",
                      "<a>&#x110000;</a>", "<a>&#12a;</a>", "<a>&#;</a>", std::string("<a>x\0y</a>", 10)));

// Each document declares entities in its document type and then uses one; since declarations are
// skipped, the use is an unknown entity and the parse fails.
INSTANTIATE_TEST_SUITE_P(
    EntityTricks, XMLRejects,
    ::testing::Values(
        "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><l>&d;</l>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/x\"> %p;]><r a=\"&x;\"/>"));

TEST(XMLParse, DocumentTypeIsSkippedNotExpanded) {
    auto doc = XMLDocument::create("<!DOCTYPE r [<!ENTITY x \"expanded\">]><r>&amp;x;</r>");
    // &amp;x; is text reading &x;, which is written back escaped rather than replaced by the
    // declared entity.
    EXPECT_EQ(doc->toString(), "<r>&amp;x;</r>");
}

TEST(XMLParse, DeepNestingIsRefusedCleanly) {
    std::string deep;
    // 200,000 levels, far past MAX_DEPTH, must end in XMLParseError.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    for (int i = 0; i < 200000; ++i) deep += "</a>";
    EXPECT_THROW(XMLDocument::create(deep), XMLParseError);

    std::string limit;
    // Exactly MAX_DEPTH levels are accepted and written back unchanged.
    for (std::size_t i = 0; i < XMLDocument::MAX_DEPTH; ++i) limit += "<a>";
    limit += "x";
    for (std::size_t i = 0; i < XMLDocument::MAX_DEPTH; ++i) limit += "</a>";
    EXPECT_EQ(XMLDocument::create(limit)->toString(), limit);

    // Two million unclosed <a> tags, filled in three bytes at a time.
    std::string unclosed(6 * 1000 * 1000, '\0');
    for (std::size_t i = 0; i < unclosed.size(); i += 3) unclosed.replace(i, 3, "<a>");
    EXPECT_THROW(XMLDocument::create(unclosed), XMLParseError);

    std::string doctype = "<!DOCTYPE a [";
    // Half a million unterminated <!x declarations inside the document type also end in an error.
    for (int i = 0; i < 500000; ++i) doctype += "<!x ";
    EXPECT_THROW(XMLDocument::create(doctype + "]><a/>"), XMLParseError);
}

TEST(XMLParse, HugeValuesAndManyAttributes) {
    std::string big(8 * 1024 * 1024, 'v');
    // An 8 MiB attribute value and an 8 MiB text are both kept at full length.
    auto doc = XMLDocument::create("<a k=\"" + big + "\">" + big + "</a>");
    EXPECT_EQ(doc->firstChild()->attributes().get("k")->size(), big.size());
    EXPECT_EQ(doc->firstChild()->firstChild()->nodeValue()->size(), big.size());

    std::string many = "<a";
    for (int i = 0; i < 50000; ++i) many += " k" + std::to_string(i) + "=\"\"";
    EXPECT_EQ(XMLDocument::create(many + "/>")->firstChild()->attributes().size(), 50000u);
    // k77 is already among k0 to k49999, so repeating it makes a duplicate attribute.
    EXPECT_THROW(XMLDocument::create(many + " k77=\"\"/>"), XMLParseError);
}

TEST(XMLParse, ErrorSaysWhere) {
    try {
        XMLDocument::create("<a>ok</a><b>&nope;</b>");
        FAIL() << "no error";
    } catch (const XMLParseError& e) {
        // <a>ok</a> takes offsets 0 to 8, so an offset above 8 places the error in the second
        // element.
        EXPECT_GT(e.offset(), 8u);
        EXPECT_NE(std::string(e.what()).find("nope"), std::string::npos);
    }
}

}  // namespace
