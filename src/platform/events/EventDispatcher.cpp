/*
 * Keeps listeners in two maps by event type, one for capture and one for target and bubbling, with
 * each list sorted by descending priority. Registration goes through add and remove, which skip
 * duplicates and report when a type gains its first listener or loses its last. dispatchEvent
 * builds the parent chain once, then calls invoke on each object for each phase. Object listeners
 * carry their object's life token and are skipped or pruned once that object is gone.
 */
#include "platform/events/EventDispatcher.h"

#include <algorithm>

namespace platform {

void EventDispatcher::add(const std::string& type, Key key, std::weak_ptr<void> life, Callback cb,
                          bool useCapture, int priority, bool hasLife) {
    auto& list = listeners_[useCapture ? 1 : 0][type];
    prune(list);
    for (auto& l : list)
        if (l.key == key) return;
    bool wasEmpty = !hasEventListener(type);
    Listener l{std::move(key), std::move(life), hasLife, std::make_shared<Callback>(std::move(cb)), priority,
               std::make_shared<bool>(false)};
    // Stable: among equal priorities, earlier registrations stay first.
    auto pos = std::find_if(list.begin(), list.end(), [&](const Listener& x) { return x.priority < priority; });
    // With priorities [5, 0, 0], a new 0 lands after both zeros because no entry is below 0, so
    // pos is the end; a new 3 lands before the first 0.
    list.insert(pos, std::move(l));
    if (wasEmpty) listenersChanged(type);
}

void EventDispatcher::remove(const std::string& type, const Key& key, bool useCapture) {
    auto& map = listeners_[useCapture ? 1 : 0];
    auto it = map.find(type);
    if (it == map.end()) return;
    auto& list = it->second;
    for (auto l = list.begin(); l != list.end(); ++l) {
        if (l->key == key) {
            *l->removed = true;
            list.erase(l);
            break;
        }
    }
    if (list.empty()) map.erase(it);
    // Reports only when neither phase still holds a live listener for the type.
    if (!hasEventListener(type)) listenersChanged(type);
}

EventDispatcher::ListenerId EventDispatcher::addEventListener(const std::string& type, Callback cb,
                                                              bool useCapture, int priority) {
    Key key;
    key.id = nextId_++;
    ListenerId id = key.id;
    add(type, std::move(key), {}, std::move(cb), useCapture, priority, false);
    return id;
}

void EventDispatcher::removeEventListener(const std::string& type, ListenerId id, bool useCapture) {
    Key key;
    key.id = id;
    remove(type, key, useCapture);
}

void EventDispatcher::prune(std::vector<Listener>& list) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Listener& l) { return l.hasLife && l.life.expired(); }),
               list.end());
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    for (const auto& map : listeners_) {
        auto it = map.find(type);
        if (it == map.end()) continue;
        for (const auto& l : it->second)
            if (!l.hasLife || !l.life.expired()) return true;
    }
    return false;
}

void EventDispatcher::invoke(Event& e, bool capture) {
    auto& map = listeners_[capture ? 1 : 0];
    auto it = map.find(e.type());
    if (it == map.end()) return;
    // Copied so that listeners added or removed by a callback do not change this pass.
    std::vector<Listener> snapshot = it->second;
    std::weak_ptr<void> self = lifeToken();
    for (auto& l : snapshot) {
        if (e.stoppedImmediately_) break;
        if (l.hasLife && l.life.expired()) continue;
        e.currentTarget_ = this;
        (*l.cb)(e);
        if (self.expired()) return;  // this dispatcher was destroyed by a listener
    }
}

bool EventDispatcher::dispatchEvent(Event& e) {
    e.target_ = this;
    e.stopped_ = e.stoppedImmediately_ = false;

    // The propagation path, kept alive through the life tokens of its members.
    std::vector<EventDispatcher*> ancestors;
    // The chain is fixed before any listener runs, so a listener that moves an object in the tree
    // changes the path only for later dispatches.
    for (EventDispatcher* p = propagationParent(); p; p = p->propagationParent()) ancestors.push_back(p);
    std::vector<std::weak_ptr<void>> lives;
    for (auto* a : ancestors) lives.push_back(a->lifeToken());
    std::weak_ptr<void> selfLife = lifeToken();

    e.phase_ = EventPhase::CAPTURING_PHASE;
    // ancestors ends at the root, so counting down runs capture from the root to the direct
    // parent.
    for (std::size_t i = ancestors.size(); i-- > 0 && !e.stopped_;)
        if (!lives[i].expired()) ancestors[i]->invoke(e, true);

    if (!e.stopped_ && !selfLife.expired()) {
        e.phase_ = EventPhase::AT_TARGET;
        invoke(e, false);
    }

    if (e.bubbles()) {
        e.phase_ = EventPhase::BUBBLING_PHASE;
        for (std::size_t i = 0; i < ancestors.size() && !e.stopped_; ++i)
            if (!lives[i].expired()) ancestors[i]->invoke(e, false);
    }
    e.phase_ = EventPhase::NONE;
    e.currentTarget_ = nullptr;
    return !e.isDefaultPrevented();
}

}  // namespace platform
