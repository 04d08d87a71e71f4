#pragma once

#include "platform/utils/ByteArray.h"
#include "utils/p2p/P2PMessage.h"

// A file for every member of the group: a photo or a song, its bytes, its name and where it
// lies on the sending device. Its data is always empty.
class P2PFile : public P2PMessage {
public:
    P2PFile(Text user, Text message, platform::ByteArrayPtr bytes, Text fileName, Text fileURL,
            Text receip = RECEIVE_ALL, Text userName = std::string());

    // The base element plus fileName and fileURL; the bytes are read again from fileURL
    // when the record is restored.
    platform::XMLNodePtr toXML() const override;
    platform::PropertyBag toPropertyBag() const override;

    // Null when a received record carried no bytes.
    const platform::ByteArrayPtr& bytes() const { return _bytes; }
    void setBytes(platform::ByteArrayPtr bytes) { _bytes = std::move(bytes); }
    const Text& fileName() const { return _fileName; }
    void setFileName(Text fileName) { _fileName = std::move(fileName); }
    const Text& fileURL() const { return _fileURL; }
    void setFileURL(Text fileURL) { _fileURL = std::move(fileURL); }

private:
    platform::ByteArrayPtr _bytes;
    Text _fileName;
    Text _fileURL;
};

using P2PFilePtr = std::shared_ptr<P2PFile>;
