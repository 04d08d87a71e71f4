#pragma once

#include "platform/core/EventLoop.h"
#include "platform/events/Trackable.h"
#include "utils/p2p/P2PClient.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Keeps the server in its group while the network comes and goes: a server started before
// its network is up cannot join, so it tries again every kRetryMs, says once that it waits,
// and says when it has joined. Following the machine's interfaces (no fixed --interface), it
// joins again when they change, e.g. when the LAN comes up after it started on the loopback.
class GroupKeeper : public platform::Trackable {
public:
    static constexpr double kRetryMs = 2000;

    // `listen` registers the server's listeners on every client made.
    GroupKeeper(std::string group, std::string user, std::ostream& errors, std::function<void(P2PClient&)> listen);
    ~GroupKeeper() override;

    P2PClient& client() { return *_client; }
    // The interfaces the group is joined through, as a text for people.
    std::string interfacesText() const;

private:
    void join();
    void check();
    void checkLater();

    std::string _group;
    std::string _user;
    std::ostream& _errors;
    std::function<void(P2PClient&)> _listen;
    std::unique_ptr<P2PClient> _client;
    std::vector<asio::ip::address_v4> _interfaces;
    bool _waiting = false;
    platform::EventLoop::TaskId _check = 0;
};
