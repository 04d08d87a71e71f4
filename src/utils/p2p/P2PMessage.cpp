/*
 * Builds a record stamped with the current time and writes it either as a "messageItem" element or
 * as named values; a file record adds its own fields to both through the virtual overrides.
 */
#include "utils/p2p/P2PMessage.h"

#include "platform/xml/XMLNodeType.h"
#include "utils/p2p/P2PObjectFactory.h"

namespace {
void setAttribute(platform::XMLNode& node, const char* name, const P2PMessage::Text& value) {
    if (value) node.attributes().set(name, *value);
}
}  // namespace

P2PMessage::P2PMessage(Text user, Text message, Text receip, Text data, Text userName)
    : _type(P2PObjectFactory::TYPE_MESSAGE),
      _receip(std::move(receip)),
      _user(std::move(user)),
      _userName(std::move(userName)),
      _message(std::move(message)),
      _time(now()),
      _data(std::move(data)) {}

P2PMessage::Time P2PMessage::now() {
    // Cut to whole milliseconds, the unit both written forms carry, so a time written and read
    // back keeps its value.
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

platform::PropertyValue P2PMessage::textValue(const Text& value) {
    return value ? platform::PropertyValue(*value) : platform::PropertyValue();
}

platform::XMLNodePtr P2PMessage::toXML() const {
    auto node = platform::XMLNode::create(platform::XMLNodeType::ELEMENT_NODE, "messageItem");
    setAttribute(*node, "type", _type);
    setAttribute(*node, "user", _user);
    setAttribute(*node, "userName", _userName);
    // Time is the one attribute always written: milliseconds since the clock's epoch as a decimal
    // integer, e.g. 1500 ms after the epoch writes "1500".
    node->attributes().set("time", std::to_string(_time.time_since_epoch().count()));
    setAttribute(*node, "receip", _receip);
    setAttribute(*node, "message", _message);
    if (_data) node->appendChild(platform::XMLNode::create(platform::XMLNodeType::TEXT_NODE, *_data));
    return node;
}

platform::PropertyBag P2PMessage::toPropertyBag() const {
    // Every key is written, an absent field as the absent value; time goes as a Date counted in
    // milliseconds.
    return {{"type", textValue(_type)},
            {"receip", textValue(_receip)},
            {"user", textValue(_user)},
            {"userName", textValue(_userName)},
            {"message", textValue(_message)},
            {"time", platform::PropertyValue::Date{_time.time_since_epoch().count()}},
            {"data", textValue(_data)}};
}
