#pragma once

#include "platform/events/Event.h"
#include "platform/net/PropertyBag.h"

#include <optional>
#include <string>

namespace platform {

// The status of a connection or a group: joined, a neighbour came or went, a record arrived.
class NetStatusEvent : public Event {
public:
    static inline const std::string NET_STATUS = "netStatus";

    struct Info {
        std::string code;
        std::string level;  // "status" or "error"
        // The received record with "NetGroup.SendTo.Notify"; absent with every other code.
        std::optional<PropertyBag> message;
        // The member concerned: the sender of a record, or the neighbour that came or went.
        std::string peerID;
        // With a record that other members passed on: the neighbour it came from last.
        std::string viaPeerID;
    };

    explicit NetStatusEvent(std::string type, bool bubbles = false, bool cancelable = false, Info info = {})
        : Event(std::move(type), bubbles, cancelable), info(std::move(info)) {}

    std::string toString() const override {
        return "[NetStatusEvent type=\"" + type() + "\" code=\"" + info.code + "\"]";
    }

    Info info;
};

}  // namespace platform
