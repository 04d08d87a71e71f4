/*
 * Builds a file record and writes it in the two forms of P2PMessage, each adding the file's fields
 * to what the base writes.
 */
#include "utils/p2p/P2PFile.h"

#include "utils/p2p/P2PObjectFactory.h"

P2PFile::P2PFile(Text user, Text message, platform::ByteArrayPtr bytes, Text fileName, Text fileURL, Text receip,
                 Text userName)
    : P2PMessage(std::move(user), std::move(message), std::move(receip), std::string(), std::move(userName)),
      _bytes(std::move(bytes)),
      _fileName(std::move(fileName)),
      _fileURL(std::move(fileURL)) {
    // The base constructor marks every record as a plain message, so the type is replaced after
    // it; the record's data is an empty string.
    setType(P2PObjectFactory::TYPE_FILE);
}

platform::XMLNodePtr P2PFile::toXML() const {
    auto node = P2PMessage::toXML();
    if (_fileName) node->attributes().set("fileName", *_fileName);
    if (_fileURL) node->attributes().set("fileURL", *_fileURL);
    return node;
}

platform::PropertyBag P2PFile::toPropertyBag() const {
    auto bag = P2PMessage::toPropertyBag();
    bag.set("bytes", _bytes);
    bag.set("fileName", textValue(_fileName));
    bag.set("fileURL", textValue(_fileURL));
    return bag;
}
