#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>

// Which neighbours answer to which user name, learned from the records they send, so that a
// record addressed to a user goes to that user's neighbour only. A name may be used by
// several neighbours (all of them get its records, so no one can take another's away), and
// each neighbour counts for its last few names only.
class PeerRoutes {
public:
    static constexpr std::size_t kMaxNamesPerPeer = 4;

    void learn(const std::string& user, const std::string& peerID);
    // A neighbour that left.
    void forget(const std::string& peerID);
    // The neighbours that sent records as `user`; empty when none did.
    std::set<std::string> peersOf(const std::string& user) const;

private:
    void unlink(const std::string& user, const std::string& peerID);

    std::map<std::string, std::set<std::string>> _peersByName;
    std::map<std::string, std::deque<std::string>> _namesByPeer;
};
