/*
 * Checks the message record and its file subtype as built in memory: the defaults the constructors
 * fill in, the XML element each record writes, the property bag it becomes, and the flags of each
 * peer event type that carries a record. The XML tests fix the order of the attributes. They also
 * show that file bytes never reach the XML, and that an absent optional field writes no attribute
 * at all. The property bag tests count the entries, so a new field in either type must change
 * those counts.
 */
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/P2PMessage.h"
#include "utils/p2p/events/P2PEvent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using Time = P2PMessage::Time;

// Collects attribute names in the order the node yields them, so the equality checks below also
// fix the order in which toXML writes them.
std::vector<std::string> attributeNames(const platform::XMLNode& node) {
    std::vector<std::string> names;
    for (const auto& [name, value] : node.attributes()) names.push_back(name);
    return names;
}

TEST(P2PMessageTest, ConstructionDefaults) {
    Time before = P2PMessage::now();
    P2PMessage m("peer-1", "HalloServer!");
    EXPECT_EQ(m.type(), "textMessage");
    EXPECT_EQ(m.receip(), "receiveAll");
    EXPECT_EQ(m.data(), "");
    EXPECT_EQ(m.userName(), "");
    // The creation time must lie between two reads of the clock, one taken before construction and
    // one after.
    EXPECT_GE(m.time(), before);
    EXPECT_LE(m.time(), P2PMessage::now());

    // A file record is "fileMessage" with empty data, whatever it was given.
    auto bytes = std::make_shared<platform::ByteArray>(std::string_view("JPEG"));
    P2PFile f("Anna", "Foto vonAnna", bytes, "Anna_1.jpg", "file:///tmp/Anna_1.jpg");
    EXPECT_EQ(f.type(), "fileMessage");
    EXPECT_EQ(f.data(), "");
    EXPECT_EQ(f.receip(), "receiveAll");
    EXPECT_EQ(f.bytes(), bytes);
}

TEST(P2PMessageTest, XmlFormOfTextAndFileRecords) {
    P2PMessage m("peer-1", "EyArschlochSpielDochMalDasHier!", "BRASQSERVER", "/songs/a&b <c>.mp3", "Anna");
    // A fixed time lets the attribute be compared as text: 1000 ms is written as "1000", the count
    // of milliseconds.
    m.setTime(Time(std::chrono::milliseconds(1000)));
    auto node = m.toXML();
    EXPECT_EQ(node->nodeName(), "messageItem");
    EXPECT_EQ(attributeNames(*node),
              (std::vector<std::string>{"type", "user", "userName", "time", "receip", "message"}));
    EXPECT_EQ(node->attributes().get("time"), "1000");
    ASSERT_EQ(node->childNodes().size(), 1u);
    // The data field becomes the element's single text child, and the node value keeps the
    // ampersand and angle brackets exactly as given.
    EXPECT_EQ(node->firstChild()->nodeValue(), "/songs/a&b <c>.mp3");
    // The returned node stands alone, with no parent.
    EXPECT_EQ(node->parentNode(), nullptr);

    P2PFile f("Anna", "Foto vonAnna", std::make_shared<platform::ByteArray>(std::string_view("xyz")), "Anna_1.jpg",
              "file:///tmp/Anna_1.jpg");
    auto fileNode = f.toXML();
    EXPECT_EQ(attributeNames(*fileNode), (std::vector<std::string>{"type", "user", "userName", "time", "receip",
                                                                   "message", "fileName", "fileURL"}));
    ASSERT_EQ(fileNode->childNodes().size(), 1u);
    // A file record still writes one text child, empty because its data is empty.
    EXPECT_EQ(fileNode->firstChild()->nodeValue(), "");
    // The file bytes appear nowhere in the serialised text, so a saved file record holds only the
    // name and URL.
    EXPECT_EQ(fileNode->toString().find("xyz"), std::string::npos);
}

TEST(P2PMessageTest, EachXmlFormIsNewAndAbsentFieldsWriteNothing) {
    P2PMessage m("peer-1", "HalloServer!");
    auto first = m.toXML();
    m.setMessage("changed");
    auto second = m.toXML();
    // Each call builds a new node, so a later setMessage leaves the earlier node unchanged.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->attributes().get("message"), "HalloServer!");
    EXPECT_EQ(second->attributes().get("message"), "changed");

    // Absent stays distinct from empty: an absent field has no attribute, an empty one an empty attribute.
    P2PMessage sparse(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "");
    auto node = sparse.toXML();
    EXPECT_FALSE(node->attributes().contains("user"));
    EXPECT_FALSE(node->attributes().contains("receip"));
    EXPECT_EQ(node->attributes().get("userName"), "");
    // Absent data writes no child at all, unlike the empty data of the file record above, which
    // writes an empty one.
    EXPECT_FALSE(node->hasChildNodes());
}

TEST(P2PMessageTest, PropertyBagCarriesTheNamedValues) {
    P2PFile f("Anna", "Neuer Song vonAnna", std::make_shared<platform::ByteArray>(std::string_view("ID3")),
              "song.mp3", std::nullopt, "receiveAll", "Anna");
    f.setTime(Time(std::chrono::milliseconds(1234)));
    auto bag = f.toPropertyBag();
    // Ten entries: the seven of a text record plus bytes, fileName and fileURL. An absent fileURL
    // still takes its slot, as a null value.
    EXPECT_EQ(bag.size(), 10u);
    EXPECT_EQ(bag.get("type").text(), "fileMessage");
    // The time enters the bag as a date holding milliseconds, 1234 here.
    EXPECT_EQ(bag.get("time").date().ms, 1234);
    EXPECT_EQ(bag.get("bytes").bytes()->toString(), "ID3");
    EXPECT_TRUE(bag.get("fileURL").isNull());
    EXPECT_EQ(bag.get("data").text(), "");

    EXPECT_EQ(P2PMessage("u", "m").toPropertyBag().size(), 7u);
}

TEST(P2PEventTest, EveryTypeBubblesAndCannotBeCancelled) {
    auto record = std::make_shared<P2PMessage>("u", "m");
    // Each of the five listed types is checked the same way: it bubbles, cannot be cancelled, and
    // hands back the very record it was built with.
    for (const auto& type : {P2PEvent::MESSAGE_RECEIVED, P2PEvent::FILE_RECEIVED, P2PEvent::MESSAGE_SENT,
                             P2PEvent::FILE_SENT, P2PEvent::REQUEST_PEER_TRANSMISSION}) {
        P2PEvent e(type, record);
        EXPECT_TRUE(e.bubbles()) << type;
        EXPECT_FALSE(e.cancelable()) << type;
        EXPECT_EQ(e.message(), record);
    }
}

}  // namespace
