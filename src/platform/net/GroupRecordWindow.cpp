/*
 * Keeps each (origin, id) pair in a set for lookup and a deque for arrival order, dropping the
 * oldest beyond kCapacity.
 */
#include "platform/net/GroupRecordWindow.h"

namespace platform {

bool GroupRecordWindow::firstTime(std::uint64_t origin, std::uint64_t id) {
    Key key{origin, id};
    // A repeat returns before touching the deque, so it keeps its old place in the eviction order.
    if (!seen_.insert(key).second) return false;
    order_.push_back(key);
    if (order_.size() > kCapacity) {
        seen_.erase(order_.front());
        order_.pop_front();
    }
    return true;
}

}  // namespace platform
