/*
 * Makes a group client, lets the caller register listeners on it, then checks every kRetryMs
 * whether it has joined and whether the interfaces changed, replacing the client when either calls
 * for it. At most one check is pending, its id kept in _check.
 */
#include "GroupKeeper.h"

#include "platform/net/NetworkSettings.h"

GroupKeeper::GroupKeeper(std::string group, std::string user, std::ostream& errors,
                         std::function<void(P2PClient&)> listen)
    : _group(std::move(group)), _user(std::move(user)), _errors(errors), _listen(std::move(listen)) {
    join();
}

GroupKeeper::~GroupKeeper() {
    if (_check) platform::EventLoop::current().clearTimeout(_check);
}

std::string GroupKeeper::interfacesText() const {
    std::string text;
    for (const auto& a : _interfaces) text += (text.empty() ? "" : ", ") + a.to_string();
    return text;
}

void GroupKeeper::join() {
    _interfaces = platform::NetworkSettings::interfaces();
    // Each join replaces the previous client, so the listeners are registered again on the new
    // one.
    _client = std::make_unique<P2PClient>(_group, _user, _user);
    _listen(*_client);
    checkLater();
}

void GroupKeeper::checkLater() {
    std::weak_ptr<void> life = lifeToken();
    _check = platform::EventLoop::current().setTimeout(
        [this, life] {
            if (life.expired()) return;
            // Cleared first, so the destructor does not cancel a task that already ran.
            _check = 0;
            check();
        },
        kRetryMs);
}

void GroupKeeper::check() {
    if (!_client->joined()) {
        if (!_waiting)
            _errors << "tavoserve: waiting for the network (cannot join the group on " << interfacesText()
                    << "); trying again every " << kRetryMs / 1000 << " s" << std::endl;
        _waiting = true;
        return join();
    }
    if (_waiting) {
        _errors << "tavoserve: joined the group on " << interfacesText() << std::endl;
        _waiting = false;
    }
    if (platform::NetworkSettings::interfaces() != _interfaces) {
        // Joining before logging lets the message show the new interfaces; join schedules the next
        // check itself.
        join();
        _errors << "tavoserve: the network changed; joining again on " << interfacesText() << std::endl;
        return;
    }
    checkLater();
}
