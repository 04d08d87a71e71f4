#pragma once

#include "menu/BasicBrasqItem.h"
#include "platform/display/Bitmap.h"
#include "platform/events/MouseEvent.h"

#include <memory>

class Like;
class Dislike;
class RotateImageLeft;
class RotateImageRight;

// The full-screen preview of a framed photo over a dimmed backdrop, with accept, reject and
// the two turn buttons. It answers only with bubbling events: "startWaiting" and, 500 ms
// later, "saveImageTaken" on accept; "rotateImageLeft" and "rotateImageRight" on the turns.
class BrasqCamSelection : public BasicBrasqItem {
public:
    BrasqCamSelection();

    // Shows this picture instead of the current one and lays the preview out.
    void setBitmap(const platform::BitmapDataPtr& picture);
    // A resize lays a shown picture out again, so the backdrop keeps covering the stage.
    void draw() override;

    // The parts, as a person sees them (for tests).
    const std::shared_ptr<platform::Bitmap>& picture() const { return _bmp; }
    const std::shared_ptr<Like>& like() const { return _like; }
    const std::shared_ptr<Dislike>& dislike() const { return _dislike; }
    const std::shared_ptr<RotateImageLeft>& toLeft() const { return _toLeft; }
    const std::shared_ptr<RotateImageRight>& toRight() const { return _toRight; }

private:
    void drawImage();
    void clickHandler(platform::MouseEvent& e);
    void waitDelay();

    std::shared_ptr<platform::Bitmap> _bmp;
    std::shared_ptr<Like> _like;
    std::shared_ptr<Dislike> _dislike;
    std::shared_ptr<RotateImageLeft> _toLeft;
    std::shared_ptr<RotateImageRight> _toRight;
};
