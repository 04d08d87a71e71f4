/*
 * Runs the full-stage camera screen from show() to a single finish(). show() puts it on the stage,
 * hooks resize, key and frame listeners and opens the source; each frame pulls a newer viewfinder
 * image and fits it between the top and bottom bars. The shutter, Enter or Space shoot, while the
 * cancel area or Escape cancel. A source that cannot be used shows its reason and closes the
 * screen after NOTICE_MS. finish() closes the source, drops the stage and frame listeners, leaves
 * the stage and then calls done.
 */
#include "platform/camera/CameraScreen.h"

#include "platform/camera/sources/CameraSource.h"
#include "platform/camera/sources/CameraUnavailable.h"
#include "platform/display/Stage.h"
#include "platform/events/Keyboard.h"
#include "platform/text/TextFieldAutoSize.h"
#include "platform/text/TextFormatAlign.h"

#include <algorithm>
#include <iostream>

namespace platform {

CameraScreen::CameraScreen(std::shared_ptr<CameraSource> source, Done done)
    : source_(std::move(source)),
      done_(std::move(done)),
      viewfinder_(make<Bitmap>(nullptr, PixelSnapping::AUTO, true)),
      shutter_(make<Sprite>()),
      cancel_(make<Sprite>()),
      cancelLabel_(make<TextField>()),
      notice_(make<TextField>()) {
    setName("cameraScreen");
    // The label takes no clicks, so a tap on the word lands on cancel_, which holds the listener.
    cancelLabel_->setMouseEnabled(false);
    cancelLabel_->setSelectable(false);
    cancelLabel_->setAutoSize(TextFieldAutoSize::LEFT);
    cancelLabel_->setText("Abbrechen");
    cancel_->addChild(cancelLabel_);
    notice_->setMouseEnabled(false);
    notice_->setSelectable(false);
    notice_->setWordWrap(true);
    notice_->setAutoSize(TextFieldAutoSize::CENTER);
    // Hidden until showNotice().
    notice_->setVisible(false);
    addChild(viewfinder_);
    addChild(shutter_);
    addChild(cancel_);
    addChild(notice_);
    shutter_->addEventListener(MouseEvent::CLICK, this, &CameraScreen::shutterHandler);
    cancel_->addEventListener(MouseEvent::CLICK, this, &CameraScreen::cancelHandler);
}

// A screen dropped without finish() still clears its timer and releases the device; done is not
// called here.
CameraScreen::~CameraScreen() {
    if (closeTimer_) clearTimeout(closeTimer_);
    if (open_) source_->close();
}

void CameraScreen::show(Stage& stage) {
    stage_ = &stage;
    stage.addChild(self());
    stage.setFocus(nullptr);  // keys go to the screen, not to a field below it
    stage.addEventListener(Event::RESIZE, this, &CameraScreen::resizeHandler);
    stage.addEventListener(KeyboardEvent::KEY_DOWN, this, &CameraScreen::keyHandler);
    addEventListener(Event::ENTER_FRAME, this, &CameraScreen::frameHandler);
    // Laid out before opening, so the first viewfinder request gets the real area size.
    layout();
    try {
        source_->open();
        open_ = true;
        refresh();
    } catch (const CameraUnavailable& e) {
        fail(e.what());
    }
}

void CameraScreen::layout() {
    if (!stage_) return;
    const double w = stage_->stageWidth(), h = stage_->stageHeight();
    // Sizes follow the shorter side, so portrait and landscape get like buttons.
    const double unit = std::min(w, h);
    graphics().clear();
    graphics().beginFill(0x000000, 1.0);
    graphics().drawRect(0, 0, w, h);
    graphics().endFill();

    // A top bar for "Abbrechen", a bottom bar for the shutter, the viewfinder between them.
    const double top = std::max(36.0, 0.09 * h);
    const double bottom = std::max(64.0, 0.18 * h);
    // At least 1, so a very short stage still leaves a positive area to fit into.
    areaX_ = 0, areaY_ = top, areaW_ = w, areaH_ = std::max(1.0, h - top - bottom);

    // bottom is at least 64, so the upper bound is at least 26 and never below 22, as std::clamp
    // needs; for a 1000x600 stage, 0.09 * 600 = 54 is held to 108 / 2 - 6 = 48.
    const double r = std::clamp(0.09 * unit, 22.0, bottom / 2 - 6);
    auto& g = shutter_->graphics();
    g.clear();
    g.beginFill(0xFFFFFF, 1.0);
    g.drawCircle(0, 0, r);
    g.endFill();
    g.lineStyle(std::max(2.0, r * 0.06), 0x000000);
    g.drawCircle(0, 0, r * 0.8);
    shutter_->setX(w / 2);
    shutter_->setY(h - bottom / 2);

    cancelLabel_->setDefaultTextFormat(TextFormat("_sans", std::clamp(0.045 * unit, 14.0, 40.0), 0xFFFFFF));
    // The text is set again after the new format, and the padding below is measured from it.
    cancelLabel_->setText("Abbrechen");
    // The tap area is larger than the word, as a finger is.
    const double padX = 0.03 * unit, padY = std::max(4.0, (top - cancelLabel_->height()) / 2);
    auto& cg = cancel_->graphics();
    cg.clear();
    // A nearly invisible fill makes the whole padded rectangle, not only the word, take the tap.
    cg.beginFill(0x000000, 0.01);
    cg.drawRect(0, 0, cancelLabel_->width() + 2 * padX, cancelLabel_->height() + 2 * padY);
    cg.endFill();
    cancelLabel_->setX(padX);
    cancelLabel_->setY(padY);
    cancel_->setX(0);
    cancel_->setY(0);

    TextFormat noticeFormat("_sans", std::clamp(0.035 * unit, 12.0, 30.0), 0xFFFFFF);
    noticeFormat.align = TextFormatAlign::CENTER;
    notice_->setDefaultTextFormat(noticeFormat);
    notice_->setWidth(std::max(10.0, w - 40));
    // Set to its own text so the current notice rewraps in the new format and width before it is
    // centred.
    notice_->setText(notice_->text());
    notice_->setX(20);
    notice_->setY(areaY_ + areaH_ / 2 - notice_->height() / 2);
    // The frame already shown is refitted to the new area.
    placeViewfinder();
}

void CameraScreen::placeViewfinder() {
    const auto& frame = viewfinder_->bitmapData();
    // Nothing to place before the first frame arrives.
    if (!frame) return;
    // Letterboxing: area 1000x584 and frame 640x480 give k = min(1.5625, 1.2167) = 1.2167, a shown
    // width of about 778.7 and x = about 110.7.
    double k = std::min(areaW_ / frame->width(), areaH_ / frame->height());
    viewfinder_->setScaleX(k);
    viewfinder_->setScaleY(k);
    viewfinder_->setX(areaX_ + (areaW_ - frame->width() * k) / 2);
    viewfinder_->setY(areaY_ + (areaH_ - frame->height() * k) / 2);
}

void CameraScreen::refresh() {
    // After fail() the frame listener stays until the timer finishes the screen; these checks make
    // those frames do nothing.
    if (!open_ || finished_) return;
    try {
        auto frame = source_->viewfinder(int(areaW_), int(areaH_));
        // Null means no newer frame; the shown one stays.
        if (!frame) return;
        viewfinder_->setBitmapData(std::move(frame));
        placeViewfinder();
    } catch (const CameraUnavailable& e) {
        fail(e.what());
    }
}

void CameraScreen::showNotice(const std::string& line) {
    notice_->setText(line);
    notice_->setVisible(true);
    notice_->setY(areaY_ + areaH_ / 2 - notice_->height() / 2);
}

void CameraScreen::fail(const std::string& line) {
    std::cerr << "tavolex: camera: " << line << '\n';
    showNotice(line);
    if (open_) source_->close();
    open_ = false;
    // A second failure keeps the first timer, so the screen closes NOTICE_MS after the first
    // reason.
    if (!closeTimer_) {
        // The token tells the timeout whether this screen still exists.
        std::weak_ptr<void> alive = lifeToken();
        closeTimer_ = setTimeout(
            [this, alive] {
                if (alive.expired()) return;
                // Zeroed first, so finish() does not clear a timer that has already run.
                closeTimer_ = 0;
                finish(nullptr);
            },
            NOTICE_MS);
    }
}

void CameraScreen::shoot() {
    if (!open_ || finished_) return;
    try {
        BitmapDataPtr picture = source_->shoot();
        // finish() closes the source and leaves the stage before done receives the picture.
        finish(std::move(picture));
    } catch (const CameraUnavailable& e) {
        // This shot is skipped; the screen stays for the next one.
        std::cerr << "tavolex: camera: " << e.what() << '\n';
        showNotice(e.what());
        // The viewfinder goes on from the source's next frame.
        refresh();
    }
}

void CameraScreen::cancel() {
    if (!finished_) finish(nullptr);
}

void CameraScreen::finish(BitmapDataPtr picture) {
    // Timer, key and click paths can all arrive here; the flag keeps done to one call.
    if (finished_) return;
    finished_ = true;
    if (closeTimer_) clearTimeout(closeTimer_);
    closeTimer_ = 0;
    if (open_) source_->close();
    open_ = false;
    removeEventListener(Event::ENTER_FRAME, this, &CameraScreen::frameHandler);
    if (stage_) {
        stage_->removeEventListener(Event::RESIZE, this, &CameraScreen::resizeHandler);
        stage_->removeEventListener(KeyboardEvent::KEY_DOWN, this, &CameraScreen::keyHandler);
        // Removed only while the screen is still directly on the stage.
        if (parent() == stage_) stage_->removeChild(self());
    }
    if (done_) {
        // A local copy keeps the function alive even if the callback destroys this screen.
        Done done = std::move(done_);
        done(std::move(picture));
    }
}

void CameraScreen::frameHandler(Event&) { refresh(); }

void CameraScreen::resizeHandler(Event&) { layout(); }

void CameraScreen::keyHandler(KeyboardEvent& e) {
    // Only these keys are consumed; any other key passes on to other listeners.
    if (e.keyCode == Keyboard::ENTER || e.keyCode == Keyboard::SPACE) {
        e.preventDefault();
        e.stopImmediatePropagation();
        shoot();
    } else if (e.keyCode == Keyboard::ESCAPE) {
        e.preventDefault();
        e.stopImmediatePropagation();
        cancel();
    }
}

void CameraScreen::shutterHandler(MouseEvent& e) {
    // The click stops at the shutter.
    e.stopPropagation();
    shoot();
}

void CameraScreen::cancelHandler(MouseEvent& e) {
    e.stopPropagation();
    cancel();
}

}  // namespace platform
