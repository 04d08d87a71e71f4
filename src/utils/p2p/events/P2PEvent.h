#pragma once

#include "platform/events/Event.h"
#include "utils/p2p/P2PMessage.h"

#include <string>

// Carries one record from the peer-group client, or from a page, to the shell. It always
// bubbles and cannot be cancelled.
class P2PEvent : public platform::Event {
public:
    static inline const std::string MESSAGE_RECEIVED = "messageFromPeer";
    static inline const std::string FILE_RECEIVED = "fileFromPeer";
    static inline const std::string MESSAGE_SENT = "messageToPeer";
    static inline const std::string FILE_SENT = "fileToPeer";
    static inline const std::string REQUEST_PEER_TRANSMISSION = "sendMessagePlease";

    P2PEvent(std::string type, P2PMessagePtr message) : Event(std::move(type), true, false), _message(std::move(message)) {}

    const P2PMessagePtr& message() const { return _message; }
    void setMessage(P2PMessagePtr message) { _message = std::move(message); }
    // For a received record: the group member it came through; empty otherwise.
    const std::string& neighbour() const { return _neighbour; }
    void setNeighbour(std::string neighbour) { _neighbour = std::move(neighbour); }

    std::string toString() const override { return "[P2PEvent type=\"" + type() + "\"]"; }

private:
    P2PMessagePtr _message;
    std::string _neighbour;
};
