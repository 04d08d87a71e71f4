/*
 * Keeps two maps as mirrors, each neighbour's recent names in the order learned and each name's
 * set of neighbours; learn, forget and unlink update both together.
 */
#include "utils/p2p/PeerRoutes.h"

#include <algorithm>

void PeerRoutes::learn(const std::string& user, const std::string& peerID) {
    auto& names = _namesByPeer[peerID];
    if (std::find(names.begin(), names.end(), user) != names.end()) return;
    names.push_back(user);
    _peersByName[user].insert(peerID);
    // A fifth distinct name drops the oldest one learned: after a, b, c, d, learning e removes a.
    // A repeated name returned early above and keeps its place.
    if (names.size() > kMaxNamesPerPeer) {
        unlink(names.front(), peerID);
        names.pop_front();
    }
}

void PeerRoutes::forget(const std::string& peerID) {
    auto it = _namesByPeer.find(peerID);
    if (it == _namesByPeer.end()) return;
    for (const auto& name : it->second) unlink(name, peerID);
    _namesByPeer.erase(it);
}

std::set<std::string> PeerRoutes::peersOf(const std::string& user) const {
    auto it = _peersByName.find(user);
    return it == _peersByName.end() ? std::set<std::string>() : it->second;
}

void PeerRoutes::unlink(const std::string& user, const std::string& peerID) {
    auto it = _peersByName.find(user);
    if (it == _peersByName.end()) return;
    it->second.erase(peerID);
    if (it->second.empty()) _peersByName.erase(it);
}
