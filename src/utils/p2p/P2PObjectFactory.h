#pragma once

#include "platform/net/PropertyBag.h"
#include "platform/xml/XMLNode.h"
#include "utils/p2p/P2PMessage.h"

#include <string>

// Turns the two untyped forms of a record back into a P2PMessage or P2PFile, by its type:
// the named values received from the group, and the saved "messageItem" element.
class P2PObjectFactory final {
public:
    static inline const std::string TYPE_MESSAGE = "textMessage";
    static inline const std::string TYPE_FILE = "fileMessage";

    P2PObjectFactory() = delete;

    // Null for an unknown or missing type, and for bytes that are not a byte buffer.
    static P2PMessagePtr getObject(const platform::PropertyBag& received);
    // Null for an unknown or missing type, and for a file message whose file can no longer
    // be read; the file's current content becomes the record's bytes.
    static P2PMessagePtr getObjectXML(const platform::XMLNode& node);
};
