/*
 * Keeps a single installed toast in a static pointer that install sets and the destructor clears.
 * show hands text to that toast, which queues the line, restarts its timer, puts itself on top of
 * the stage and lays itself out. When the timer fires, hide clears the lines, drops the resize
 * listener and takes the toast off the stage.
 */
#include "platform/device/Toast.h"

#include "platform/display/Stage.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFieldAutoSize.h"
#include "platform/text/TextFormatAlign.h"

#include <algorithm>

namespace platform {

namespace {

// The pointer owns nothing; the shared_ptr returned by install keeps the toast alive.
Toast*& installedToast() {
    static Toast* toast = nullptr;
    return toast;
}

// More would cover the page; the oldest go first.
constexpr std::size_t kMaxLines = 3;

}  // namespace

Toast::Toast(Stage& stage) : stage_(stage), text_(make<TextField>()) {
    TextFormat f("_sans", 26, 0xFFFFFF);
    f.align = TextFormatAlign::CENTER;
    text_->setDefaultTextFormat(f);
    text_->setSelectable(false);
    text_->setWordWrap(true);
    text_->setMultiline(true);
    text_->setAutoSize(TextFieldAutoSize::CENTER);
    addChild(text_);
    setMouseEnabled(false);
    setMouseChildren(false);
}

Toast::~Toast() {
    // Clears the slot only when it still points here, so destroying a replaced toast leaves the
    // newer one installed.
    if (installedToast() == this) installedToast() = nullptr;
    if (timeout_) EventLoop::current().clearTimeout(timeout_);
}

std::shared_ptr<Toast> Toast::install(Stage& stage) {
    auto toast = make<Toast>(stage);
    installedToast() = toast.get();
    return toast;
}

void Toast::show(const std::string& text) {
    if (Toast* t = installedToast()) t->add(text);
}

Toast* Toast::current() { return installedToast(); }

void Toast::add(const std::string& text) {
    lines_.push_back(text);
    // A fourth line grows the list to 4, and erasing the front leaves the newest 3.
    if (lines_.size() > kMaxLines) lines_.erase(lines_.begin());
    if (timeout_) EventLoop::current().clearTimeout(timeout_);
    // The callback checks this weak token before touching the toast.
    auto life = std::weak_ptr<void>(lifeToken());
    timeout_ = EventLoop::current().setTimeout(
        [this, life] {
            if (life.expired()) return;
            timeout_ = 0;
            hide();
        },
        DURATION_MS);
    // The resize listener is added only on the first notice and removed in hide, so it is never
    // registered twice.
    if (!parent()) {
        stage_.addEventListener(Event::RESIZE, this, &Toast::resizeHandler);
        stage_.addChild(self());
    } else {
        // Stay above anything added to the stage since.
        stage_.setChildIndex(self(), stage_.numChildren() - 1);
    }
    layout();
}

void Toast::hide() {
    lines_.clear();
    stage_.removeEventListener(Event::RESIZE, this, &Toast::resizeHandler);
    if (parent()) parent()->removeChild(this);
}

void Toast::layout() {
    double w = stage_.stageWidth(), h = stage_.stageHeight();
    // A 1280×720 stage gives u = 720/640 = 1.125, so a 29.25 font and 20.25 padding.
    double u = std::min(w, h) / 640.0;
    std::string joined;
    for (const auto& line : lines_) joined += (joined.empty() ? "" : "\n") + line;
    TextFormat f = text_->defaultTextFormat();
    f.size = 26 * u;
    text_->setDefaultTextFormat(f);
    double pad = 18 * u;
    text_->setWidth(w - 4 * pad);
    text_->setText(joined);
    text_->setX(2 * pad);
    double boxH = text_->height() + 2 * pad;
    // The box's bottom edge sits 150 units above the stage's bottom.
    double top = h - boxH - 150 * u;
    text_->setY(top + pad);
    graphics().clear();
    graphics().beginFill(0x000000, 0.8);
    graphics().drawRoundRect(pad, top, w - 2 * pad, boxH, 24 * u);
    graphics().endFill();
}

void Toast::resizeHandler(Event&) { layout(); }

}  // namespace platform
