#pragma once

#include "platform/net/PropertyBag.h"
#include "platform/xml/XMLNode.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// One record exchanged through the party's peer group: a command to the server, its answer,
// or (as P2PFile) a file for everybody. Records are shared, never copied: the page that
// builds one, the event, the shell's queue and the client all hold the same object. Every
// text field may be absent, which a received record lacking the property gives.
class P2PMessage {
public:
    using Text = std::optional<std::string>;
    using Time = std::chrono::sys_time<std::chrono::milliseconds>;

    static inline const std::string RECEIVE_ALL = "receiveAll";

    P2PMessage(Text user, Text message, Text receip = RECEIVE_ALL, Text data = std::string(),
               Text userName = std::string());
    virtual ~P2PMessage() = default;
    P2PMessage(const P2PMessage&) = delete;
    P2PMessage& operator=(const P2PMessage&) = delete;

    // The "messageItem" element of the saved queue, in no document. An absent field writes
    // no attribute (and absent data no text child), so reading it back keeps it absent.
    virtual platform::XMLNodePtr toXML() const;
    // The named values that travel through the group.
    virtual platform::PropertyBag toPropertyBag() const;

    const Text& user() const { return _user; }
    void setUser(Text user) { _user = std::move(user); }
    const Text& message() const { return _message; }
    void setMessage(Text message) { _message = std::move(message); }
    Time time() const { return _time; }
    void setTime(Time time) { _time = time; }
    const Text& receip() const { return _receip; }
    void setReceip(Text receip) { _receip = std::move(receip); }
    const Text& type() const { return _type; }
    void setType(Text type) { _type = std::move(type); }
    const Text& data() const { return _data; }
    void setData(Text data) { _data = std::move(data); }
    const Text& userName() const { return _userName; }
    void setUserName(Text userName) { _userName = std::move(userName); }

    static Time now();

protected:
    // An absent text travels as the absent value.
    static platform::PropertyValue textValue(const Text& value);

private:
    Text _type;
    Text _receip;
    Text _user;
    Text _userName;
    Text _message;
    Time _time;
    Text _data;
};

using P2PMessagePtr = std::shared_ptr<P2PMessage>;
