#pragma once

#include "platform/events/EventDispatcher.h"

#include <string>

namespace platform {

// The connection peer groups are joined through. Only the serverless form "rtmfp:" exists
// here: members find each other on the local network, with no server in between.
class NetConnection : public EventDispatcher {
public:
    static inline const std::string SERVERLESS = "rtmfp:";

    // Reports "NetConnection.Connect.Success" (or "NetConnection.Connect.Failed" for any
    // other command) as a NetStatusEvent on a later turn, never inside the call.
    void connect(const std::string& command);
    bool connected() const { return connected_; }

private:
    bool connected_ = false;
};

}  // namespace platform
