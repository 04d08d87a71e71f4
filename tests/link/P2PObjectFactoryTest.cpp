/*
 * Checks how the object factory rebuilds records from two sources: a property bag as received from
 * a peer, and an XML element as saved in the settings file. A bag or element without a known type
 * gives no record. So does a file record whose bytes have the wrong kind or whose file cannot be
 * read. Missing or null values become absent fields, and other value kinds arrive as their text. A
 * time that cannot be read leaves the record with the time stamped at creation. Saved file records
 * read their bytes again from the file URL at load time, so the bytes show the file as it is then.
 */
#include "support/TempDir.h"
#include "platform/filesystem/File.h"
#include "platform/filesystem/FileStream.h"
#include "platform/xml/XMLDocument.h"
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/P2PObjectFactory.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using platform::PropertyBag;
using platform::PropertyValue;
using Time = P2PMessage::Time;

// Shared byte array built from text, the form a bag's bytes entry takes.
platform::ByteArrayPtr bytesOf(std::string_view text) { return std::make_shared<platform::ByteArray>(text); }

// Copies every entry except the named one, giving a bag in which that key is missing entirely
// rather than null.
PropertyBag without(const PropertyBag& bag, const std::string& name) {
    PropertyBag out;
    for (const auto& [key, value] : bag)
        if (key != name) out.set(key, value);
    return out;
}

// A complete received text record that the tests vary one entry at a time. Its time is a date of
// 1000 ms, which the factory must keep instead of stamping the arrival time.
PropertyBag textRecord() {
    return {{"type", "textMessage"}, {"user", "peer-1"},          {"userName", "Anna"},
            {"message", "HalloServer!"}, {"receip", "BRASQSERVER"}, {"time", PropertyValue::Date{1000}},
            {"data", ""}};
}

TEST(P2PObjectFactoryTest, ReceivedTextRecordKeepsEveryFieldAndTheSendersTime) {
    auto record = P2PObjectFactory::getObject(textRecord());
    ASSERT_TRUE(record);
    // A text type gives a plain message, not the file subtype.
    EXPECT_FALSE(std::dynamic_pointer_cast<P2PFile>(record));
    EXPECT_EQ(record->type(), "textMessage");
    EXPECT_EQ(record->user(), "peer-1");
    EXPECT_EQ(record->userName(), "Anna");
    EXPECT_EQ(record->message(), "HalloServer!");
    EXPECT_EQ(record->receip(), "BRASQSERVER");
    EXPECT_EQ(record->data(), "");
    EXPECT_EQ(record->time(), Time(std::chrono::milliseconds(1000)));
}

TEST(P2PObjectFactoryTest, MissingOrNullPropertiesBecomeAbsentNotEmpty) {
    PropertyBag bag = without(textRecord(), "data");
    // The user name is set to null rather than removed, so this covers null while the removed data
    // covers a missing key.
    bag.set("userName", PropertyValue());
    auto record = P2PObjectFactory::getObject(bag);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->data(), std::nullopt);
    EXPECT_EQ(record->userName(), std::nullopt);
    EXPECT_EQ(record->message(), "HalloServer!");

    // Other kinds of value arrive as their text.
    bag.set("data", 12.0);
    bag.set("userName", true);
    record = P2PObjectFactory::getObject(bag);
    EXPECT_EQ(record->data(), "12");
    EXPECT_EQ(record->userName(), "true");
}

TEST(P2PObjectFactoryTest, ReceivedFileRecordKeepsItsOwnFields) {
    PropertyBag bag{{"type", "fileMessage"}, {"user", "Anna"},        {"userName", "Anna B."},
                    {"message", "Foto vonAnna"}, {"receip", "receiveAll"}, {"time", PropertyValue::Date{77}},
                    {"data", ""},            {"bytes", bytesOf("JPEG")}, {"fileName", "Anna_77.jpg"},
                    {"fileURL", "file:///store/Anna_77.jpg"}};
    // A fileMessage type gives the file subtype; otherwise this cast would yield null and the
    // assertion would fail.
    auto record = std::dynamic_pointer_cast<P2PFile>(P2PObjectFactory::getObject(bag));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type(), "fileMessage");
    EXPECT_EQ(record->fileURL(), "file:///store/Anna_77.jpg");
    EXPECT_EQ(record->receip(), "receiveAll");
    EXPECT_EQ(record->userName(), "Anna B.");
    EXPECT_EQ(record->fileName(), "Anna_77.jpg");
    EXPECT_EQ(record->bytes()->toString(), "JPEG");
    EXPECT_EQ(record->time(), Time(std::chrono::milliseconds(77)));

    // Without a bytes entry the record is still made, with null bytes. Bytes of the wrong kind
    // refuse the record instead, as the next test shows.
    record = std::dynamic_pointer_cast<P2PFile>(P2PObjectFactory::getObject(without(bag, "bytes")));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bytes(), nullptr);
}

TEST(P2PObjectFactoryTest, BagsThatGiveNoRecord) {
    struct Case {
        const char* what;
        PropertyBag bag;
    };
    // Matching the type is exact and case sensitive: "TextMessage" is refused, just as a missing,
    // null or numeric type is. A file record whose bytes entry is text or a number is refused as
    // well.
    const Case cases[] = {
        {"empty bag", {}},
        {"no type", {{"user", "u"}, {"message", "m"}}},
        {"null type", {{"type", PropertyValue()}, {"message", "m"}}},
        {"other type", {{"type", "TextMessage"}, {"message", "m"}}},
        {"numeric type", {{"type", 1.0}}},
        {"bytes as text", {{"type", "fileMessage"}, {"bytes", "JPEG"}}},
        {"bytes as number", {{"type", "fileMessage"}, {"bytes", 3.0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(P2PObjectFactory::getObject(c.bag), nullptr) << c.what;
}

TEST(P2PObjectFactoryTest, ReceivedRecordWithoutDateKeepsItsArrivalTime) {
    PropertyBag bag = textRecord();
    // A time given as text rather than a date is ignored, so the record keeps the time stamped
    // when it was made, no earlier than the clock read just before.
    bag.set("time", "yesterday");
    Time before = P2PMessage::now();
    auto record = P2PObjectFactory::getObject(bag);
    ASSERT_TRUE(record);
    EXPECT_GE(record->time(), before);
}

// Serialises the node and parses it back, returning the root element, so the round-trip tests see
// what escaping and parsing do to the values.
platform::XMLNodePtr reparse(const platform::XMLNodePtr& node) {
    // Through text, as the settings file stores it.
    auto doc = platform::XMLDocument::create(node->toString());
    return doc->firstChild();
}

TEST(P2PObjectFactoryTest, SavedTextRecordsRoundTrip) {
    struct Case {
        const char* what;
        P2PMessage::Text data;
        P2PMessage::Text userName;
        P2PMessage::Text expectedData;
    };
    // Markup in the data must survive escaping. An absent user name stays absent, but absent data
    // comes back as empty.
    const Case cases[] = {
        {"plain", "/songs/Tanz im Hof.mp3", "Anna", "/songs/Tanz im Hof.mp3"},
        {"markup in data", "<songs><song file=\"a&amp;b\"/></songs>", "Anna", "<songs><song file=\"a&amp;b\"/></songs>"},
        {"empty data", "", "", ""},
        {"absent user name", "x", std::nullopt, "x"},
        {"absent data reads back empty", std::nullopt, "Anna", ""},
    };
    for (const auto& c : cases) {
        // Non-ASCII letters in the user and message check that the text survives encoding in both
        // directions.
        P2PMessage m("peer-ä", "EySacknaseGibMirDieInfosFürDasSoundBoard", "BRASQSERVER", c.data, c.userName);
        // A millisecond count wider than 32 bits must come back unchanged through the decimal
        // attribute.
        m.setTime(Time(std::chrono::milliseconds(1734390000123)));
        auto record = P2PObjectFactory::getObjectXML(*reparse(m.toXML()));
        ASSERT_TRUE(record) << c.what;
        EXPECT_EQ(record->type(), "textMessage") << c.what;
        EXPECT_EQ(record->user(), "peer-ä") << c.what;
        EXPECT_EQ(record->message(), "EySacknaseGibMirDieInfosFürDasSoundBoard") << c.what;
        EXPECT_EQ(record->receip(), "BRASQSERVER") << c.what;
        // Absent data writes no child, and an element with no child reads back as empty data, so
        // the difference between absent and empty is lost on this path.
        EXPECT_EQ(record->data(), c.expectedData) << c.what;
        EXPECT_EQ(record->userName(), c.userName) << c.what;
        EXPECT_EQ(record->time(), m.time()) << c.what;
    }
}

TEST(P2PObjectFactoryTest, SavedElementsThatGiveNoRecordOrKeepTheirTime) {
    auto element = [](const char* text) { return platform::XMLDocument::create(text)->firstChild(); };
    // An element without a type attribute gives no record, even when other fields are present.
    EXPECT_EQ(P2PObjectFactory::getObjectXML(*element("<messageItem user=\"u\" message=\"m\">d</messageItem>")),
              nullptr);
    EXPECT_EQ(P2PObjectFactory::getObjectXML(*element("<messageItem type=\"other\" />")), nullptr);
    // A saved file record needs a file URL it can read: one with only a file name, or one with a
    // relative URL, gives no record.
    EXPECT_EQ(P2PObjectFactory::getObjectXML(*element("<messageItem type=\"fileMessage\" fileName=\"a.jpg\" />")),
              nullptr);
    EXPECT_EQ(P2PObjectFactory::getObjectXML(
                  *element("<messageItem type=\"fileMessage\" fileURL=\"relative/a.jpg\" />")),
              nullptr);

    auto record = P2PObjectFactory::getObjectXML(*element("<messageItem type=\"textMessage\" time=\"1000\" />"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->time(), Time(std::chrono::milliseconds(1000)));
    // With no child at all the data reads as empty, and a missing user attribute stays absent.
    EXPECT_EQ(record->data(), "");
    EXPECT_EQ(record->user(), std::nullopt);

    // An element whose first child is no text has no data.
    record = P2PObjectFactory::getObjectXML(*element("<messageItem type=\"textMessage\"><x/></messageItem>"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->data(), std::nullopt);

    // The time must be plain decimal digits. An empty value, trailing letters, an exponent or a
    // leading space is ignored, and the record keeps its creation time.
    for (const char* bad : {"", "12a", "1e3", " 5"}) {
        auto node = element("<messageItem type=\"textMessage\" />");
        node->attributes().set("time", bad);
        Time before = P2PMessage::now();
        record = P2PObjectFactory::getObjectXML(*node);
        ASSERT_TRUE(record) << bad;
        EXPECT_GE(record->time(), before) << bad;
    }
}

TEST(P2PObjectFactoryTest, SavedFileRecordReadsTheFileAgain) {
    TempDir dir;
    // The file holds one content when the record is saved and another afterwards, which shows that
    // the bytes come from reading the file at load time, not from the saved element.
    platform::File file((dir / "Anna_1.jpg").string());
    {
        platform::FileStream out;
        out.open(file, platform::FileMode::WRITE);
        out.writeUTFBytes("first");
    }
    P2PFile f("Anna", "Foto vonAnna", bytesOf("first"), "Anna_1.jpg", file.url(), "receiveAll", "Anna");
    auto saved = reparse(f.toXML());
    {
        platform::FileStream out;
        out.open(file, platform::FileMode::WRITE);
        out.writeUTFBytes("current content");
    }
    auto record = std::dynamic_pointer_cast<P2PFile>(P2PObjectFactory::getObjectXML(*saved));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bytes()->toString(), "current content");
    EXPECT_EQ(record->fileName(), "Anna_1.jpg");
    EXPECT_EQ(record->fileURL(), file.url());
    EXPECT_EQ(record->data(), "");
    // The saved time comes back exactly.
    EXPECT_EQ(record->time(), f.time());

    // Once the file is gone, the same saved element gives no record.
    file.deleteFile();
    EXPECT_EQ(P2PObjectFactory::getObjectXML(*saved), nullptr);
    // A folder in its place cannot be read as the file either.
    std::filesystem::create_directory(file.nativePath());
    EXPECT_EQ(P2PObjectFactory::getObjectXML(*saved), nullptr);
}

}  // namespace
