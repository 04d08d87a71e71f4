/*
 * Routes host pointer and key input to the stage. It keeps the object the pointer went down on and
 * the object it is over as Tracked handles, whose life tokens show whether a listener destroyed
 * that object. A press finds the object under the point, moves focus, then sends touch and mouse
 * events. Moves send an out/over pair when the object changes. A release sends end, up, click when
 * still on the pressed object, then out. Keys go to the application object first, then to the
 * focused object or the stage.
 */
#include "platform/host/InputRouter.h"

#include "platform/app/GuardedDispatch.h"
#include "platform/app/NativeApplication.h"
#include "platform/display/Stage.h"
#include "platform/events/FocusEvent.h"
#include "platform/events/Keyboard.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/TouchEvent.h"

namespace platform {

namespace {
bool isDeviceKey(std::uint32_t code) {
    return code == Keyboard::BACK || code == Keyboard::SEARCH || code == Keyboard::HOME || code == Keyboard::MENU;
}

// Keys that edit rather than type: their text (if any) does not come as text input.
bool isEditingKey(std::uint32_t charCode) { return charCode < 32 || charCode == 127; }
}  // namespace

InputRouter::InputRouter(Stage& stage) : stage_(stage) {}

InputRouter::Tracked InputRouter::track(InteractiveObject* o) {
    Tracked t;
    t.object = o;
    // For null, the life token stays empty, which counts as expired, so get() returns null.
    if (o) t.life = o->lifeToken();
    return t;
}

void InputRouter::touch(const std::string& type, InteractiveObject* target, double x, double y) {
    if (!target) return;
    Point local = target->globalToLocal({x, y});
    TouchEvent e(type, true, false, PRIMARY_TOUCH_POINT, true, x, y, local.x, local.y);
    guardedDispatch(*target, e);
}

void InputRouter::mouse(const std::string& type, InteractiveObject* target, double x, double y,
                        InteractiveObject* related) {
    if (!target) return;
    Point local = target->globalToLocal({x, y});
    MouseEvent e(type, true, false, x, y, local.x, local.y);
    e.buttonDown = pressed_;
    e.relatedObject = related;
    guardedDispatch(*target, e);
}

InteractiveObject* InputRouter::retarget(double x, double y) {
    InteractiveObject* now = stage_.hitTarget(x, y);
    InteractiveObject* old = overTarget_.get();
    if (now != old) {
        overTarget_ = track(now);
        // MOUSE_OVER goes through this copy's life check, so an object destroyed by a MOUSE_OUT
        // listener gets no event.
        Tracked guard = overTarget_;
        mouse(MouseEvent::MOUSE_OUT, old, x, y, now);
        mouse(MouseEvent::MOUSE_OVER, guard.get(), x, y, old);
    }
    return overTarget_.get();
}

void InputRouter::updateFocus(InteractiveObject* tapped) {
    // Tapping the focused object again, or empty space with nothing focused, changes nothing.
    if (tapped == stage_.focus()) return;
    bool takesText = tapped && tapped->acceptsTextInput();
    Tracked t = track(tapped);
    if (InteractiveObject* focused = stage_.focus()) {
        FocusEvent change(FocusEvent::MOUSE_FOCUS_CHANGE, true, true, tapped);
        // A false result keeps the current focus as it is.
        if (!guardedDispatch(*focused, change)) return;
        // The tapped object may have been destroyed by a focus listener. Focus is then cleared.
        takesText = takesText && t.get();
    }
    // An object that takes no text takes no focus either, so tapping it clears focus.
    stage_.setFocus(takesText ? tapped : nullptr);
    // The keyboard is requested only if the object survived and the stage kept it as focus.
    if (takesText && t.get() && stage_.focus() == tapped) tapped->requestSoftKeyboard();
}

void InputRouter::pointerDown(double x, double y) {
    // A press without a release (a lost window event) ends the earlier touch first.
    if (pressed_) pointerUp(x, y);
    Tracked target = track(stage_.hitTarget(x, y));
    updateFocus(target.get());
    pressed_ = true;
    // Both handles start on the pressed object, so the first move sends an out/over pair only if
    // the finger leaves it.
    downTarget_ = overTarget_ = target;
    touch(TouchEvent::TOUCH_BEGIN, target.get(), x, y);
    // MOUSE_OVER is sent on press because a touch screen has no hover before the touch.
    mouse(MouseEvent::MOUSE_OVER, target.get(), x, y);
    mouse(MouseEvent::MOUSE_DOWN, target.get(), x, y);
}

void InputRouter::pointerMove(double x, double y) {
    if (!pressed_) return;  // a touch screen has no hover
    Tracked target = track(retarget(x, y));
    touch(TouchEvent::TOUCH_MOVE, target.get(), x, y);
    mouse(MouseEvent::MOUSE_MOVE, target.get(), x, y);
}

void InputRouter::pointerUp(double x, double y) {
    if (!pressed_) return;
    Tracked target = track(retarget(x, y));
    pressed_ = false;
    touch(TouchEvent::TOUCH_END, target.get(), x, y);
    mouse(MouseEvent::MOUSE_UP, target.get(), x, y);
    // A click needs the release on the same living object the press hit. Pressing a button and
    // sliding off it before lifting gives no click.
    if (target.get() && target.get() == downTarget_.get()) mouse(MouseEvent::CLICK, target.get(), x, y);
    // Lifting the finger leaves the object it was on.
    mouse(MouseEvent::MOUSE_OUT, overTarget_.get(), x, y);
    // Both handles are cleared, so the next press starts with nothing under the pointer.
    downTarget_ = overTarget_ = Tracked{};
}

InteractiveObject* InputRouter::focusTarget() const {
    InteractiveObject* f = stage_.focus();
    // A focused object that is no longer on this stage is passed over, and the stage receives the
    // event instead.
    return f && f->stage() == &stage_ ? f : &stage_;
}

bool InputRouter::keyDown(std::uint32_t keyCode, std::uint32_t charCode) {
    // The application object hears a key before the stage does.
    KeyboardEvent forApp(KeyboardEvent::KEY_DOWN, true, true, charCode, keyCode);
    bool proceed = guardedDispatch(nativeApplication(), forApp);
    KeyboardEvent forStage(KeyboardEvent::KEY_DOWN, true, true, charCode, keyCode);
    // The stage dispatch runs even when the application prevented the key. proceed is false when
    // either of the two did.
    proceed = guardedDispatch(*focusTarget(), forStage) && proceed;
    if (!proceed) return false;

    if (isDeviceKey(keyCode)) {
        if (deviceKeyAction_) deviceKeyAction_(keyCode);
    } else if (InteractiveObject* f = focusTarget(); f != &stage_ && f->acceptsTextInput() && isEditingKey(charCode)) {
        f->keyInput(keyCode, charCode);
    }
    return true;
}

void InputRouter::keyUp(std::uint32_t keyCode, std::uint32_t charCode) {
    KeyboardEvent forApp(KeyboardEvent::KEY_UP, true, true, charCode, keyCode);
    guardedDispatch(nativeApplication(), forApp);
    KeyboardEvent forStage(KeyboardEvent::KEY_UP, true, true, charCode, keyCode);
    guardedDispatch(*focusTarget(), forStage);
}

void InputRouter::text(const std::string& utf8) {
    InteractiveObject* f = focusTarget();
    // Empty text, and objects that take no text, are ignored.
    if (f != &stage_ && f->acceptsTextInput() && !utf8.empty()) f->textInput(utf8);
}

}  // namespace platform
