/*
 * Declares the base event that every dispatch carries: a type string, the bubbles and cancelable
 * flags fixed at construction, and dispatch state (target, current target, phase, stop and
 * prevented flags). Only EventDispatcher writes that state, through friendship. Listeners read it
 * and call the stop and prevent methods, and the dispatcher reads the flags back between listeners
 * and between objects.
 */
#pragma once

#include <memory>
#include <string>

namespace platform {

class EventDispatcher;

// NONE holds outside a dispatch; the dispatcher moves through capture, target and bubbling in that
// order and resets the phase to NONE at the end.
enum class EventPhase { NONE = 0, CAPTURING_PHASE = 1, AT_TARGET = 2, BUBBLING_PHASE = 3 };

// An event: its type, whether it bubbles and can be cancelled, and where dispatch stands.
class Event {
public:
    static inline const std::string ADDED = "added";
    static inline const std::string REMOVED = "removed";
    static inline const std::string ADDED_TO_STAGE = "addedToStage";
    static inline const std::string REMOVED_FROM_STAGE = "removedFromStage";
    static inline const std::string ENTER_FRAME = "enterFrame";
    static inline const std::string RESIZE = "resize";
    static inline const std::string CHANGE = "change";
    static inline const std::string COMPLETE = "complete";
    static inline const std::string EXITING = "exiting";
    static inline const std::string ACTIVATE = "activate";
    static inline const std::string DEACTIVATE = "deactivate";
    static inline const std::string ID3 = "id3";
    static inline const std::string CANCEL = "cancel";

    explicit Event(std::string type, bool bubbles = false, bool cancelable = false)
        : type_(std::move(type)), bubbles_(bubbles), cancelable_(cancelable) {}
    virtual ~Event() = default;
    // A copy also takes the original's dispatch state as it stands, including its target and any
    // prevented default.
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;

    const std::string& type() const { return type_; }
    bool bubbles() const { return bubbles_; }
    bool cancelable() const { return cancelable_; }
    EventDispatcher* target() const { return target_; }
    EventDispatcher* currentTarget() const { return currentTarget_; }
    EventPhase eventPhase() const { return phase_; }

    // stopPropagation lets the current object's remaining listeners run but reaches no further
    // object; stopImmediatePropagation also skips the rest of the current object's listeners.
    void stopPropagation() { stopped_ = true; }
    void stopImmediatePropagation() { stopped_ = stoppedImmediately_ = true; }
    // Only a cancelable event can have its default action prevented.
    void preventDefault() {
        if (cancelable_) defaultPrevented_ = true;
    }
    bool isDefaultPrevented() const { return defaultPrevented_; }

    virtual std::string toString() const { return "[Event type=\"" + type_ + "\"]"; }

private:
    friend class EventDispatcher;
    std::string type_;
    bool bubbles_;
    bool cancelable_;
    EventDispatcher* target_ = nullptr;
    EventDispatcher* currentTarget_ = nullptr;
    EventPhase phase_ = EventPhase::NONE;
    bool stopped_ = false;
    bool stoppedImmediately_ = false;
    bool defaultPrevented_ = false;
};

}  // namespace platform
