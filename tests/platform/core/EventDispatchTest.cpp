/*
 * Tests the EventDispatcher as a chain of dispatchers. Node reports its parent through
 * propagationParent, so an event dispatched on a leaf first reaches the ancestors' capture
 * listeners from the root down, then the target's own listeners, then, if it bubbles, the
 * ancestors' bubble listeners from the parent up. Recorder registers member functions through its
 * Trackable base, which lets the dispatcher recognise a repeated registration and notice a
 * destroyed listener object. Further tests cover stopping at each phase, the target, currentTarget
 * and phase a listener sees, cancelable defaults, priority order, changes made during a dispatch
 * and nested dispatches.
 */
#include "platform/events/EventDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// A dispatcher in a chain, standing in for a display object and its parent.
class Node : public EventDispatcher {
public:
    // The parent is not owned. Every test declares the parent before its child in the same scope,
    // so the pointer stays valid for the child's whole life.
    Node(std::string name, Node* parent = nullptr) : name(std::move(name)), parent(parent) {}
    // The dispatcher walks this chain to build the capture and bubble path. A null result marks
    // the root.
    EventDispatcher* propagationParent() const override { return parent; }
    std::string name;
    Node* parent;
};

// A listener object for member-function registration.
class Recorder : public Trackable {
public:
    // Holds a reference to the log, so the log must outlive the Recorder.
    explicit Recorder(std::vector<std::string>& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
    void handler(Event&) { log_.push_back(tag_); }
    // The appended prime tells this member's calls apart from handler's calls in the same log.
    void otherHandler(Event&) { log_.push_back(tag_ + "'"); }

private:
    std::vector<std::string>& log_;
    std::string tag_;
};

// Which call the chosen listener makes. With Propagation the remaining listeners on the same node
// still run; with Immediate they do not.
enum class Stop { None, Propagation, Immediate };

// One row of the parameterised test. The name becomes the test-name suffix.
struct PhaseCase {
    const char* name;
    bool bubbles;
    std::string stopAt;  // the first listener with this label stops
    Stop stop;
    std::vector<std::string> expected;
};

class DispatchOrder : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(DispatchOrder, CaptureTargetBubbleWithStops) {
    const PhaseCase& c = GetParam();
    Node root("root"), mid("mid", &root), leaf("leaf", &mid);
    std::vector<std::string> log;
    auto listen = [&](Node& n, bool capture) {
        // Capture listeners are labelled "-capture". Bubble listeners are labelled "-bubble",
        // except on the leaf, where they run at the target and get the bare name "leaf". The
        // leaf's own capture listener is labelled "leaf-capture", which no expected log contains.
        std::string label = n.name + (capture ? "-capture" : &n == &leaf ? "" : "-bubble");
        // Two listeners per place: the second shows whether a stop was immediate.
        for (std::string tag : {label, label + "#2"}) {
            // The tag is captured by value because each lambda must keep its own label after the
            // loop variable is gone. The case and the log are captured by reference.
            n.addEventListener("ping", [&, tag](Event& e) {
                log.push_back(tag);
                if (tag == c.stopAt) {
                    if (c.stop == Stop::Propagation) e.stopPropagation();
                    if (c.stop == Stop::Immediate) e.stopImmediatePropagation();
                }
            }, capture);
        }
    };
    // The comma operator registers a capture and then a bubble listener on root and then on mid.
    // Capture order still follows the path from the root, not this loop.
    for (Node* n : {&root, &mid}) listen(*n, true), listen(*n, false);
    listen(leaf, false);
    listen(leaf, true);  // capture listeners of the target itself are not part of its dispatch

    Event e("ping", c.bubbles);
    leaf.dispatchEvent(e);
    EXPECT_EQ(log, c.expected);
    // The phase goes back to NONE after every dispatch, including one that was stopped early.
    EXPECT_EQ(e.eventPhase(), EventPhase::NONE);
}

// The order with bubbling and no stop: four capture entries, the two target entries at indices 4
// and 5, then four bubble entries.
const std::vector<std::string> kFull = {"root-capture", "root-capture#2", "mid-capture", "mid-capture#2", "leaf",
                                        "leaf#2", "mid-bubble", "mid-bubble#2", "root-bubble", "root-bubble#2"};

// Worked prefixes of kFull. noBubbles keeps 6 entries, the captures plus the target. stopAtTarget
// also keeps 6, because leaf#2 still runs after a plain stop on leaf, while the immediate stop
// keeps 5. In the bubble phase a stop on mid keeps 8, and an immediate stop keeps 7.
INSTANTIATE_TEST_SUITE_P(
    Phases, DispatchOrder,
    ::testing::Values(
        PhaseCase{"all", true, "", Stop::None, kFull},
        PhaseCase{"noBubbles", false, "", Stop::None, {kFull.begin(), kFull.begin() + 6}},
        PhaseCase{"stopInCapture", true, "root-capture", Stop::Propagation, {"root-capture", "root-capture#2"}},
        PhaseCase{"stopImmediateInCapture", true, "mid-capture", Stop::Immediate,
                  {"root-capture", "root-capture#2", "mid-capture"}},
        PhaseCase{"stopAtTarget", true, "leaf", Stop::Propagation, {kFull.begin(), kFull.begin() + 6}},
        PhaseCase{"stopImmediateAtTarget", true, "leaf", Stop::Immediate, {kFull.begin(), kFull.begin() + 5}},
        PhaseCase{"stopInBubble", true, "mid-bubble", Stop::Propagation, {kFull.begin(), kFull.begin() + 8}},
        PhaseCase{"stopImmediateInBubble", true, "mid-bubble", Stop::Immediate, {kFull.begin(), kFull.begin() + 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// One lambda is registered three times: for capture on root, on the leaf, and for bubbling on
// root. The capture and bubble registrations on root are distinct, so both run. The target stays
// the leaf throughout, while currentTarget follows the node whose listeners are running.
TEST(EventDispatch, TargetAndCurrentTargetAndPhaseSeenByListeners) {
    Node root("root"), leaf("leaf", &root);
    std::vector<std::tuple<EventDispatcher*, EventDispatcher*, EventPhase>> seen;
    auto record = [&](Event& e) { seen.emplace_back(e.target(), e.currentTarget(), e.eventPhase()); };
    root.addEventListener("ping", record, true);
    leaf.addEventListener("ping", record);
    root.addEventListener("ping", record);
    Event e("ping", true);
    leaf.dispatchEvent(e);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_tuple(&leaf, &root, EventPhase::CAPTURING_PHASE));
    EXPECT_EQ(seen[1], std::make_tuple(&leaf, &leaf, EventPhase::AT_TARGET));
    EXPECT_EQ(seen[2], std::make_tuple(&leaf, &root, EventPhase::BUBBLING_PHASE));
}

// dispatchEvent returns false only when the event is cancelable and a listener prevented its
// default. On the plain event preventDefault has no effect, so dispatchEvent returns true.
TEST(EventDispatch, PreventDefaultOnlyForCancelableEvents) {
    Node n("n");
    n.addEventListener("ping", [](Event& e) { e.preventDefault(); });
    Event plain("ping", false, false), cancelable("ping", false, true);
    EXPECT_TRUE(n.dispatchEvent(plain));
    EXPECT_FALSE(n.dispatchEvent(cancelable));
    EXPECT_TRUE(cancelable.isDefaultPrevented());
}

// A higher priority runs first, and equal priorities keep their registration order. Trace: b5 and
// d5 at 5, then a0 and e0 at 0, then c-1 at -1.
TEST(EventListeners, PriorityThenRegistrationOrder) {
    Node n("n");
    std::vector<std::string> log;
    for (auto [tag, priority] : std::vector<std::pair<std::string, int>>{{"a0", 0}, {"b5", 5}, {"c-1", -1},
                                                                         {"d5", 5}, {"e0", 0}})
        n.addEventListener("ping", [&log, tag](Event&) { log.push_back(tag); }, false, priority);
    Event e("ping");
    n.dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"b5", "d5", "a0", "e0", "c-1"}));
}

// The event is dispatched on the child, so n's capture registration runs in the capture phase and
// logs the first "r". The bubble phase then logs "r" from handler and "r'" from otherHandler. The
// duplicate registrations, including the one with priority 10, add no further calls.
TEST(EventListeners, SameMemberListenerRegistersOncePerPhase) {
    Node n("n"), child("child", &n);
    std::vector<std::string> log;
    Recorder r(log, "r");
    n.addEventListener("ping", &r, &Recorder::handler);
    n.addEventListener("ping", &r, &Recorder::handler);
    n.addEventListener("ping", &r, &Recorder::handler, false, 10);  // still the same listener
    n.addEventListener("ping", &r, &Recorder::otherHandler);        // another member: another listener
    n.addEventListener("ping", &r, &Recorder::handler, true);       // the capture phase is separate
    Event e("ping", true);
    child.dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"r", "r", "r'"}));

    log.clear();
    // Removal must name the phase. After removing handler in the bubble and the capture phase,
    // only otherHandler remains.
    n.removeEventListener("ping", &r, &Recorder::handler);
    n.removeEventListener("ping", &r, &Recorder::handler, true);
    child.dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"r'"}));
    n.removeEventListener("ping", &r, &Recorder::otherHandler);
    // hasEventListener counts every phase, so it is false only once the last member registration
    // is gone.
    EXPECT_FALSE(n.hasEventListener("ping"));
}

TEST(EventListeners, ChangesDuringDispatchApplyFromTheNextDispatch) {
    Node n("n");
    std::vector<std::string> log;
    // Captured by reference, so the first listener sees the id that is stored after its own
    // registration but before the dispatch.
    EventDispatcher::ListenerId second = 0;
    // While it runs, this listener removes "second" and adds a new listener. The listeners of the
    // running dispatch were fixed when it began, so "second" still runs and "added" does not.
    n.addEventListener("ping", [&](Event&) {
        log.push_back("first");
        n.removeEventListener("ping", second);
        n.addEventListener("ping", [&](Event&) { log.push_back("added"); });
    });
    second = n.addEventListener("ping", [&](Event&) { log.push_back("second"); });
    Event e("ping");
    n.dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));  // the snapshot still holds "second"
}

// The Recorder is destroyed before the dispatch. Its registration must neither be called nor still
// count for hasEventListener.
TEST(EventListeners, DestroyedListenerObjectIsNotCalled) {
    Node n("n");
    std::vector<std::string> log;
    auto r = std::make_unique<Recorder>(log, "r");
    n.addEventListener("ping", r.get(), &Recorder::handler);
    r.reset();
    Event e("ping");
    n.dispatchEvent(e);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(n.hasEventListener("ping"));
}

// dispatchEvent runs synchronously. The inner event's listeners finish before the outer listener
// continues.
TEST(EventListeners, NestedDispatchIsHandledBeforeTheListenerGoesOn) {
    Node n("n");
    std::vector<std::string> log;
    n.addEventListener("outer", [&](Event&) {
        log.push_back("outer-start");
        Event inner("inner");
        n.dispatchEvent(inner);
        log.push_back("outer-end");
    });
    n.addEventListener("inner", [&](Event&) { log.push_back("inner"); });
    Event e("outer");
    n.dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"outer-start", "inner", "outer-end"}));
}

}  // namespace
