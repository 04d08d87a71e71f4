#include "utils/p2p/P2PClient.h"

#include "platform/core/EventLoop.h"
#include "platform/filesystem/FileStream.h"
#include "platform/net/GroupSpecifier.h"
#include "platform/net/NetworkSettings.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PObjectFactory.h"
#include "utils/p2p/events/P2PEvent.h"

#include <cerrno>
#include <iostream>
#include <stdexcept>

P2PClient::P2PClient(const std::string& group, std::string user, std::string userName)
    : _groupspec(groupspec(group)), _user(std::move(user)), _userName(std::move(userName)), _groupName(group) {
    _connection.connect(platform::NetConnection::SERVERLESS);
    // The status comes on a later turn, so listening after the call is in time.
    _connection.addEventListener(platform::NetStatusEvent::NET_STATUS, this, &P2PClient::statusHandler);
}

std::string P2PClient::groupspec(const std::string& group) {
    platform::GroupSpecifier specs(group);
    specs.setPostingEnabled(true);
    specs.setRoutingEnabled(true);
    specs.setObjectReplicationEnabled(true);
    specs.setIpMulticastMemberUpdatesEnabled(true);
    specs.addIPMulticastAddress(MULTICAST_ADDRESS);
    return specs.groupspecWithoutAuthorizations();
}

void P2PClient::statusHandler(platform::NetStatusEvent& e) {
    if (e.target() == &_connection) {
        if (e.info.code != "NetConnection.Connect.Success" || _group) return;
        makeGroup();
    } else if (_group && e.target() == _group.get()) {
        if (e.info.code == "NetGroup.SendTo.Notify") {
            receive(e);
        } else if (e.info.code == "NetGroup.Neighbor.Disconnect") {
            platform::NetStatusEvent left(platform::NetStatusEvent::NET_STATUS, false, false, e.info);
            _routes.forget(e.info.peerID);
            dispatchEvent(left);
        } else if (e.info.code == "NetGroup.Connect.Failed") {
            joinFailed();
        } else if (e.info.code == "NetGroup.Connect.Rejected") {
            // Nothing else tells the guest why the lamp stays off: the party is full.
            std::cerr << program_invocation_short_name << ": the peer group " << _groupName << " is full ("
                      << platform::NetGroup::kMaxMembers << " members): not admitted until a place frees up\n";
        }
    }
}

void P2PClient::makeGroup() {
    _group = std::make_unique<platform::NetGroup>(_connection, _groupspec);
    // The server hands every record for everybody that reaches it to all the others.
    _group->setHub(_user == TavoserveConstants::USERNAME);
    _group->addEventListener(platform::NetStatusEvent::NET_STATUS, this, &P2PClient::statusHandler);
}

void P2PClient::joinFailed() {
    if (!_joinFailureSaid) {
        const std::string& at = platform::NetworkSettings::interfaceAddress();
        // The client serves both programs: the message names the one that runs.
        std::cerr << program_invocation_short_name << ": cannot join the peer group " << _groupName << " on "
                  << (at.empty() ? std::string("the LAN interfaces") : at) << "; trying again every second\n";
        _joinFailureSaid = true;
    }
    // The group is dropped on a later turn, not inside its own report.
    std::weak_ptr<void> alive = lifeToken();
    platform::EventLoop::current().setTimeout(
        [this, alive] {
            if (alive.expired()) return;
            makeGroup();
        },
        kJoinRetryMs);
}

void P2PClient::receive(const platform::NetStatusEvent& e) {
    // What a peer sends cannot stop this client: a record that makes no sense, or a listener
    // that cannot handle it, costs that one record only.
    try {
        if (!e.info.message) return;
        auto record = P2PObjectFactory::getObject(*e.info.message);
        if (!record) return;
        // Only a record straight from its sender shows where a user is: the members that pass
        // records on cannot vouch for whom they name as the sender.
        if (record->user() && e.info.viaPeerID.empty()) _routes.learn(*record->user(), e.info.peerID);
        P2PEvent event(record->type() == P2PObjectFactory::TYPE_FILE ? P2PEvent::FILE_RECEIVED : P2PEvent::MESSAGE_RECEIVED,
                       record);
        event.setNeighbour(e.info.peerID);
        dispatchEvent(event);
    } catch (const std::exception&) {
    }
}

void P2PClient::post(const P2PMessage& record) {
    if (!_group) throw std::logic_error("P2PClient has not joined its group yet");
    auto bag = record.toPropertyBag();
    auto server = _routes.peersOf(TavoserveConstants::USERNAME);
    // For everybody: the server first, which hands it to all; the members pass it on
    // among themselves when there is none.
    if (!record.receip() || *record.receip() == P2PMessage::RECEIVE_ALL) {
        _group->sendToGroup(bag, server);
        return;
    }
    auto peers = _routes.peersOf(*record.receip());
    if (!peers.empty()) {
        // The server hears every record, as it would without routes.
        peers.insert(server.begin(), server.end());
        if (_group->sendToNeighbors(bag, peers) == "sent") return;
    }
    _group->sendToAllNeighbors(bag);
}

void P2PClient::sendText(const std::string& message, const std::string& receip) {
    P2PMessage record(_user, message, receip);
    record.setUserName(_userName);
    post(record);
}

P2PMessagePtr P2PClient::sendMessageObject(const P2PMessagePtr& record) {
    record->setUserName(_userName);
    post(*record);
    if (std::dynamic_pointer_cast<P2PFile>(record)) {
        P2PEvent sent(P2PEvent::FILE_SENT, record);
        dispatchEvent(sent);
    }
    return record;
}

P2PFilePtr P2PClient::sendFile(const platform::File& file, const std::string& message) {
    auto bytes = std::make_shared<platform::ByteArray>();
    platform::FileStream stream;
    stream.open(file, platform::FileMode::READ);
    stream.readBytes(*bytes);
    stream.close();
    auto record = std::make_shared<P2PFile>(_user, message, bytes, file.name(), file.url());
    record->setUserName(_userName);
    post(*record);
    return record;
}
