/*
 * Checks the command at call time, then sets the connected flag and announces the outcome as a
 * status event on a later event-loop turn.
 */
#include "platform/net/NetConnection.h"

#include "platform/core/EventLoop.h"
#include "platform/net/NetStatusEvent.h"

namespace platform {

void NetConnection::connect(const std::string& command) {
    bool ok = command == SERVERLESS;
    std::weak_ptr<void> life = lifeToken();
    EventLoop::current().post([this, life, ok] {
        // The weak token lets a callback queued before this connection was destroyed return
        // without touching it.
        if (life.expired()) return;
        connected_ = ok;
        NetStatusEvent e(NetStatusEvent::NET_STATUS, false, false,
                         {ok ? "NetConnection.Connect.Success" : "NetConnection.Connect.Failed",
                          ok ? "status" : "error", std::nullopt, {}, {}});
        dispatchEvent(e);
    });
}

}  // namespace platform
