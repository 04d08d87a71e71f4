/*
 * Loads and saves the settings as XML: a root element holding a config element of named text
 * values and a queue element whose children are kept as nodes. The constructor reads the file when
 * it exists; load routes config children through applyConfigNode's name table and collects queue
 * children, and any read or parse failure goes to keepUnreadableFile, which moves the file aside
 * and makes sure a peer id exists. save rebuilds the whole document from the fields and replaces
 * the file through a temporary one.
 */
#include "data/UserSettings.h"

#include "platform/filesystem/FileStream.h"
#include "platform/filesystem/IOError.h"
#include "platform/xml/XMLDocument.h"
#include "tools/DataTools.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <string_view>

using platform::File;
using platform::FileMode;
using platform::FileStream;
using platform::XMLNodePtr;

namespace {

// The properties a config element can set: text properties, or flags that read "true".
struct Property {
    std::string_view name;
    // A text entry sets `text` and leaves `flag` null, a flag entry the other way round;
    // applyConfigNode tests `flag` to tell them apart.
    std::string UserSettings::*text;
    bool UserSettings::*flag;
};

}  // namespace

UserSettings::UserSettings() : _file(File::applicationStorageDirectory().resolvePath(FILE_NAME)) {
    if (_file.exists()) {
        load();
    } else {
        // Only here, or after a failed load, is a peer id made; a file that loads without a
        // peeruser entry leaves it empty.
        _peeruser = newPeerId();
    }
}

std::string UserSettings::newPeerId() {
    // The id is "PXR_" followed by the decimal count of milliseconds since the epoch.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return "PXR_" + std::to_string(ms.count());
}

void UserSettings::load() {
    platform::XMLDocumentPtr doc;
    try {
        FileStream stream;
        stream.open(_file, FileMode::READ);
        platform::ByteArray bytes;
        stream.readBytes(bytes);
        stream.close();
        // The whole bytes, so that a NUL inside fails the parse instead of cutting the text short.
        doc = DataTools::getXMLDocument(bytes.toString());
    } catch (const platform::IOError& e) {
        keepUnreadableFile(e.what());
        return;
    } catch (const platform::EOFError& e) {
        keepUnreadableFile(e.what());
        return;
    } catch (const platform::XMLParseError& e) {
        keepUnreadableFile(e.what());
        return;
    }
    // Only the document's first child is checked, and not its name; any element there is taken as
    // the root.
    XMLNodePtr root = doc->firstChild();
    if (!root || root->nodeType() != platform::XMLNodeType::ELEMENT_NODE) {
        keepUnreadableFile("no root element");
        return;
    }
    for (const auto& child : root->childNodes()) {
        if (child->nodeName() == "config") {
            for (const auto& node : child->childNodes()) applyConfigNode(*node);
        } else if (child->nodeName() == "queue") {
            // Queue items are kept unread, for the shell and for save to write back.
            for (const auto& item : child->childNodes()) _queueXML.push_back(item);
        }
    }
}

void UserSettings::applyConfigNode(const platform::XMLNode& node) {
    static const Property properties[] = {
        {"username", &UserSettings::_username, nullptr},
        {"peeruser", &UserSettings::_peeruser, nullptr},
        {"keepImages", nullptr, &UserSettings::_keepImages},
    };
    XMLNodePtr first = node.firstChild();
    // The first child's node value is the text, so <username>x</username> gives "x"; a later
    // element of the same name overwrites an earlier one.
    std::optional<std::string> value = first ? first->nodeValue() : std::nullopt;
    if (!value) return;  // a text node, an empty element, or an element whose first child is no text
    for (const auto& p : properties) {
        if (p.name != node.nodeName()) continue;
        if (p.flag) {
            // Only the exact text "true" sets the flag; "True" or "1" clear it.
            this->*p.flag = *value == "true";
        } else {
            this->*p.text = *value;
        }
        return;
    }
}

void UserSettings::keepUnreadableFile(const std::string& reason) {
    File bad = _file.parent().resolvePath(FILE_NAME + ".bad");
    std::cerr << "tavolex: the settings file " << _file.nativePath() << " cannot be read (" << reason << ")";
    try {
        // Overwrites any earlier .bad file, so only the latest unreadable file is kept.
        _file.moveTo(bad, true);
        std::cerr << "; it is kept as " << bad.nativePath() << '\n';
    } catch (const platform::IOError& e) {
        std::cerr << "; " << e.what() << '\n';
    }
    // Runs after every failure, so a failed load still leaves a peer id.
    if (_peeruser.empty()) _peeruser = newPeerId();
}

void UserSettings::save() {
    auto doc = platform::XMLDocument::create();
    auto userdata = doc->createElement("userdata");
    auto config = doc->createElement("config");
    auto queue = doc->createElement("queue");
    const std::pair<const char*, std::string> values[] = {
        {"username", _username},
        {"peeruser", _peeruser},
        {"keepImages", _keepImages ? "true" : "false"},
    };
    for (const auto& [name, value] : values) {
        auto element = doc->createElement(name);
        element->appendChild(doc->createTextNode(value));
        config->appendChild(element);
    }
    // The same node objects read at load, or set through setQueueXML, go back into the queue
    // element.
    for (const auto& item : _queueXML) queue->appendChild(item);
    userdata->appendChild(config);
    userdata->appendChild(queue);
    const std::string text = userdata->toString();

    File temp = _file.parent().resolvePath(FILE_NAME + ".tmp");
    try {
        FileStream stream;
        stream.open(temp, FileMode::WRITE);
        stream.writeUTFBytes(text);
        stream.flush();
        stream.close();
        temp.moveTo(_file, true);
    } catch (const platform::IOError& e) {
        std::cerr << "tavolex: the settings were not saved, " << _file.nativePath() << " is unchanged: " << e.what()
                  << '\n';
        try {
            if (temp.exists() && !temp.isDirectory()) temp.deleteFile();
        } catch (const platform::IOError&) {
            // Left for the next save, which replaces it.
        }
    }
}
