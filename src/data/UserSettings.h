#pragma once

#include "platform/events/EventDispatcher.h"
#include "platform/filesystem/File.h"
#include "platform/xml/XMLNode.h"

#include <string>
#include <vector>

// The application's persistent state: the user's name, the device's peer id, whether photos
// are also kept in the camera roll, and the messages still unsent at the last exit. It lives
// in "user.xml" in the application storage directory, read at construction, written by save().
class UserSettings final : public platform::EventDispatcher {
public:
    static inline const std::string DEFAULT = "PXR Brasqer";
    static inline const std::string FILE_NAME = "user.xml";

    // Reads the settings file; without one, this is a first start and gets a new peer id.
    // A file that cannot be read or parsed is kept aside as "user.xml.bad" and treated the
    // same way, so the application always starts.
    UserSettings();

    // Writes all settings. The text goes to a temporary file that is flushed and then renamed
    // over the settings file, so the file is always either the old or the new one; a failure
    // leaves the old file and is reported on standard error.
    void save();

    const std::string& username() const { return _username; }
    void setUsername(std::string username) { _username = std::move(username); }
    // Empty while unset.
    const std::string& peeruser() const { return _peeruser; }
    void setPeeruser(std::string peeruser) { _peeruser = std::move(peeruser); }
    bool keepImages() const { return _keepImages; }
    void setKeepImages(bool keepImages) { _keepImages = keepImages; }
    // The list itself: the shell takes the nodes out when it restores its queue.
    std::vector<platform::XMLNodePtr>& queueXML() { return _queueXML; }
    void setQueueXML(std::vector<platform::XMLNodePtr> queueXML) { _queueXML = std::move(queueXML); }

private:
    void load();
    // Applies one child of a config element; nodes that fit no property are skipped.
    void applyConfigNode(const platform::XMLNode& node);
    void keepUnreadableFile(const std::string& reason);
    static std::string newPeerId();

    bool _keepImages = false;
    platform::File _file;
    std::string _username = DEFAULT;
    std::string _peeruser;
    std::vector<platform::XMLNodePtr> _queueXML;
};
