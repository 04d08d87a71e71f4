#pragma once

#include "platform/events/Trackable.h"
#include "platform/events/Event.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace platform {

// Dispatches events to listeners in the runtime's model: capture from the root down to the
// target's parent, the target, then bubbling back up. Listeners run in priority order, then
// in registration order, over a snapshot taken when dispatch reaches each object.
class EventDispatcher : public Trackable {
public:
    using Callback = std::function<void(Event&)>;

    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    ~EventDispatcher() override = default;

    // A member function of a living object as listener. Its identity is the pair (object,
    // member function): registering it again for the same type and phase does nothing.
    // The handler may take any Event subclass; events of another class do not reach it.
    template <class T, class E>
    void addEventListener(const std::string& type, T* object, void (T::*handler)(E&), bool useCapture = false,
                          int priority = 0) {
        static_assert(std::is_base_of_v<Trackable, T>, "listener objects must be Trackable");
        static_assert(std::is_base_of_v<Event, E>, "handlers take an Event");
        Key key = makeKey(object, handler);
        Callback cb = [object, handler](Event& e) {
            if constexpr (std::is_same_v<E, Event>) {
                (object->*handler)(e);
            } else {
                if (auto* typed = dynamic_cast<E*>(&e)) (object->*handler)(*typed);
            }
        };
        add(type, std::move(key), object->lifeToken(), std::move(cb), useCapture, priority);
    }
    template <class T, class E>
    void removeEventListener(const std::string& type, T* object, void (T::*handler)(E&), bool useCapture = false) {
        remove(type, makeKey(object, handler), useCapture);
    }

    // A free callback as listener; the returned id removes it.
    using ListenerId = unsigned long long;
    ListenerId addEventListener(const std::string& type, Callback cb, bool useCapture = false, int priority = 0);
    void removeEventListener(const std::string& type, ListenerId id, bool useCapture = false);

    bool hasEventListener(const std::string& type) const;

    // Returns false when a listener prevented the default action.
    bool dispatchEvent(Event& event);

    // The object above this one in the propagation path; display objects return their parent.
    virtual EventDispatcher* propagationParent() const { return nullptr; }

protected:
    // Called when the first listener of a type is added and the last one removed.
    virtual void listenersChanged(const std::string& /*type*/) {}

private:
    struct Key {
        const void* object = nullptr;
        const std::type_info* fnType = nullptr;
        unsigned char fn[sizeof(void (Trackable::*)())] = {};
        ListenerId id = 0;
        bool operator==(const Key& o) const {
            if (id || o.id) return id == o.id;
            return object == o.object && *fnType == *o.fnType && std::memcmp(fn, o.fn, sizeof fn) == 0;
        }
    };
    struct Listener {
        Key key;
        std::weak_ptr<void> life;
        bool hasLife = false;
        std::shared_ptr<Callback> cb;
        int priority = 0;
        std::shared_ptr<bool> removed;
    };

    template <class T, class F>
    static Key makeKey(T* object, F handler) {
        static_assert(sizeof(F) <= sizeof(Key::fn), "unexpected member pointer size");
        Key k;
        k.object = static_cast<const void*>(object);
        k.fnType = &typeid(F);
        std::memcpy(k.fn, &handler, sizeof(F));
        return k;
    }

    void add(const std::string& type, Key key, std::weak_ptr<void> life, Callback cb, bool useCapture,
             int priority, bool hasLife = true);
    void remove(const std::string& type, const Key& key, bool useCapture);
    // Runs this object's listeners of one phase; returns false when propagation stopped here.
    void invoke(Event& e, bool capture);
    void prune(std::vector<Listener>& list);

    std::map<std::string, std::vector<Listener>> listeners_[2];  // [0] bubble/target, [1] capture
    ListenerId nextId_ = 1;
};

}  // namespace platform
