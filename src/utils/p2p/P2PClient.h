#pragma once

#include "platform/events/EventDispatcher.h"
#include "platform/filesystem/File.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetGroup.h"
#include "platform/net/NetStatusEvent.h"
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/PeerRoutes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The link to the party's peer group. It connects and joins the group by itself, stamps its
// user name on every record it posts, and turns each record received from the group into a
// P2PEvent: "messageFromPeer" for a text record, "fileFromPeer" for a file. It filters
// nothing; the record's receip says whom it is for. A record for one user goes to that
// user's neighbour (and the server's) once their records have shown where they are, to
// everybody otherwise; a record for everybody goes to the server, which hands it on, or
// (without one) along the group's members. A neighbour that leaves is reported as the group's NetStatusEvent
// "NetGroup.Neighbor.Disconnect" (info.peerID). A join that fails is said once on standard
// error and tried again every second. Beacons and links use the interfaces of
// platform::NetworkSettings.
class P2PClient : public platform::EventDispatcher {
public:
    static inline const std::string MULTICAST_ADDRESS = "225.225.0.1:30303";

    P2PClient(const std::string& group, std::string user, std::string userName = std::string());

    // The specifier text of the party group `group`, as every member of it joins.
    static std::string groupspec(const std::string& group);

    // Each send throws std::logic_error before the group is joined; the record was built
    // (and, for sendMessageObject, stamped) all the same.
    void sendText(const std::string& message, const std::string& receip = P2PMessage::RECEIVE_ALL);
    // Stamps the caller's own record, posts it and, for a file, reports "fileToPeer".
    P2PMessagePtr sendMessageObject(const P2PMessagePtr& record);
    // Reads the whole file (IOError when it cannot be read) and posts it to everybody.
    P2PFilePtr sendFile(const platform::File& file, const std::string& message = std::string());

    // The group reports no neighbour list; always none.
    std::optional<std::vector<std::string>> neighbours() const { return std::nullopt; }

    // Whether the group is joined: the client can post.
    bool joined() const { return _group && _group->joined(); }

    // Record bytes this client has queued for the group so far, its own and those passed on.
    std::uint64_t bytesSent() const { return _group ? _group->bytesSent() : 0; }

    const std::string& userName() const { return _userName; }
    void setUserName(std::string userName) { _userName = std::move(userName); }

private:
    static constexpr double kJoinRetryMs = 1000;

    void makeGroup();
    void statusHandler(platform::NetStatusEvent& e);
    void joinFailed();
    void receive(const platform::NetStatusEvent& e);
    void post(const P2PMessage& record);

    platform::NetConnection _connection;
    std::string _groupspec;
    std::unique_ptr<platform::NetGroup> _group;
    std::string _user;
    std::string _userName;
    bool _joinFailureSaid = false;
    std::string _groupName;
    PeerRoutes _routes;
};
