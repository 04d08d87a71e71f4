#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <utility>

namespace platform {

// The ids of the records for everybody a member has had lately (sender and the sender's own
// id for the record), so that a record reaching it twice is handed on and reported once. It
// holds the newest kCapacity ids: a peer that makes up ids only pushes out old ones.
class GroupRecordWindow {
public:
    static constexpr std::size_t kCapacity = 4096;

    // True the first time an id is offered while it is in the window; it is kept from then on.
    bool firstTime(std::uint64_t origin, std::uint64_t id);

private:
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    std::set<Key> seen_;
    std::deque<Key> order_;
};

}  // namespace platform
