/*
 * Runs the photo flow: start opens the system camera, the returned shot is loaded, and
 * createBrasqImage frames it on a white border with a caption, rasterises the frame into a
 * size-capped bitmap and shows it in a preview. The preview's rotate events turn the photo and
 * rebuild the frame. A SAVE event from that preview encodes the bitmap, writes it as a .jpg into
 * application storage, then dispatches a peer-transmission request and WAITING_OFF; a failure only
 * ends the wait and drops the preview.
 */
#include "cam/BrasqCam.h"

#include "app/Main.h"
#include "cam/BrasqCamSelection.h"
#include "cam/SafeFileName.h"
#include "data/UserSettings.h"
#include "data/events/TavolexEvent.h"
#include "platform/camera/CameraUI.h"
#include "platform/display/Bitmap.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/events/IOErrorEvent.h"
#include "platform/filesystem/File.h"
#include "platform/filesystem/FileStream.h"
#include "platform/media/Loader.h"
#include "platform/media/MediaEvent.h"
#include "platform/media/MediaType.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFieldAutoSize.h"
#include "utils/p2p/P2PFile.h"
#include "utils/p2p/events/P2PEvent.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>

using platform::Event;
using platform::make;

BrasqCam::BrasqCam(platform::Stage& stage) : _stage(&stage), _loader(make<platform::Loader>()) {
    // Listening on the stage catches SAVE from any object on it; save keeps only those from this
    // page's preview.
    _stage->addEventListener(SAVE, this, &BrasqCam::save);
}

BrasqCam::~BrasqCam() = default;

void BrasqCam::start() {
    // Without camera support start does nothing.
    if (!platform::CameraUI::isSupported()) return;
    // The camera, its listener and the encoder are set up on the first start only and reused
    // afterwards.
    if (!_nativeCam) {
        _nativeCam = std::make_shared<platform::CameraUI>();
        _nativeCam->addEventListener(platform::MediaEvent::COMPLETE, this, &BrasqCam::shotTaken);
        _jpglib = _jpginit.init();
    }
    // Dropping the reference makes the next framed shot create a fresh preview.
    _selection.reset();
    _nativeCam->launch(platform::MediaType::IMAGE);
}

void BrasqCam::shotTaken(platform::MediaEvent& e) {
    _loader->loadFilePromise(e.data());
    _loader->contentLoaderInfo().addEventListener(Event::COMPLETE, this, &BrasqCam::imageLoaded);
    _loader->contentLoaderInfo().addEventListener(platform::IOErrorEvent::IO_ERROR, this, &BrasqCam::ioErrorHandler);
}

void BrasqCam::imageLoaded(Event&) {
    // A shot that finishes loading after the guest has opened the camera again is not shown
    // over the new camera screen: the guest has moved on to the next photo.
    if (_nativeCam && _nativeCam->showing()) return;
    createBrasqImage();
}

// A load error is ignored, so no preview appears for that shot.
void BrasqCam::ioErrorHandler(Event&) {}

void BrasqCam::createBrasqImage() {
    auto photo = std::dynamic_pointer_cast<platform::Bitmap>(_loader->content());
    // Content that is not a bitmap with pixel data ends the build silently.
    if (!photo || !photo->bitmapData()) return;
    const double pw = photo->bitmapData()->width(), ph = photo->bitmapData()->height();

    auto container = make<platform::Sprite>();
    container->graphics().beginFill(0xFFFFFF, 1.0);

    auto holder = make<platform::Sprite>();
    // Centring the photo on the holder's origin makes the rotation turn it about its middle.
    photo->setX(-0.5 * pw);
    photo->setY(-0.5 * ph);
    holder->addChild(photo);
    container->addChild(holder);

    holder->setRotation(_imageRotation);
    // The turned size from the number of quarter turns, not from the turned bounds, whose
    // rounding could cost the limited side a pixel.
    const long quarters = ((std::lround(_imageRotation / 90) % 4) + 4) % 4;
    const double W = quarters % 2 ? ph : pw, H = quarters % 2 ? pw : ph;

    _orientation = W > H ? LANDSCAPE : PORTRAIT;
    // The border is a tenth of the longer side: a 4000 by 3000 landscape gets b = 400, a 4400 by
    // 3400 white rectangle and the holder at 2200, 1700.
    const double b = 0.1 * (_orientation == LANDSCAPE ? W : H);
    holder->setX((b + W) * 0.5);
    holder->setY((b + H) * 0.5);
    container->graphics().drawRect(0, 0, W + b, H + b);

    auto caption = make<platform::Sprite>();
    auto headline = make<platform::TextField>();
    headline->setEmbedFonts(true);
    headline->setAutoSize(platform::TextFieldAutoSize::LEFT);
    headline->setDefaultTextFormat(platform::TextFormat("TypeWriter"));
    headline->setText(HEADLINE);
    const double S = _orientation == LANDSCAPE ? H + b : W + b;
    // The headline is scaled to 23% of the shorter frame side; a zero text width falls back to
    // scale 1.
    const double scale = headline->textWidth() > 0 ? 0.23 * S / headline->textWidth() : 1;
    headline->setScaleX(scale);
    headline->setScaleY(scale);

    auto name = make<platform::TextField>();
    name->setEmbedFonts(true);
    name->setAutoSize(platform::TextFieldAutoSize::LEFT);
    name->setDefaultTextFormat(platform::TextFormat("Dakota", 24, 0x990000));
    name->setText(Main::USER->username());
    name->setScaleX(scale);
    name->setScaleY(scale);
    name->setRotation(-10);
    name->setX(0.25 * headline->width());
    name->setY(0.9 * headline->height());
    caption->addChild(headline);
    caption->addChild(name);
    caption->setFilters({std::make_shared<platform::GlowFilter>(0xFFFFFF, 1, 10, 10, 1, 3, false, false)});
    caption->setX((b + W) * 0.5 - 0.52 * W);
    caption->setY(H - 0.4 * caption->height());
    container->addChild(caption);

    // Landscape at most 1024 wide, portrait at most 768 high, never enlarged; the limited
    // side is exactly the limit, the other one truncated.
    const platform::Rectangle bounds = container->getBounds(container.get());
    const double CW = bounds.width, CH = bounds.height;
    double k = 1;
    int outW = int(CW), outH = int(CH);
    // For a 4400 by 3400 frame, k = 1024 / 4400 and the height becomes int(791.27) = 791.
    if (_orientation == LANDSCAPE && CW > MAX_LANDSCAPE_WIDTH) {
        k = MAX_LANDSCAPE_WIDTH / CW;
        outW = MAX_LANDSCAPE_WIDTH;
        outH = int(CH * k);
    } else if (_orientation == PORTRAIT && CH > MAX_PORTRAIT_HEIGHT) {
        k = MAX_PORTRAIT_HEIGHT / CH;
        outH = MAX_PORTRAIT_HEIGHT;
        outW = int(CW * k);
    }
    // At least one pixel each way, so an empty frame still gives a 1 by 1 bitmap.
    _bmd = std::make_shared<platform::BitmapData>(std::max(1, outW), std::max(1, outH), false, 0xFFFFFFFF);
    platform::Matrix m;
    m.scale(k, k);
    _bmd->draw(*container, m, nullptr, true);

    // The preview is made and listened to once per shot; rebuilds after a turn only hand it the
    // new bitmap.
    if (!_selection) {
        _selection = make<BrasqCamSelection>();
        _selection->setX(0);
        _selection->setY(0);
        _stage->addChild(_selection);
        _selection->addEventListener(TavolexEvent::ROTATE_SELECTION_LEFT, this, &BrasqCam::rotateImage);
        _selection->addEventListener(TavolexEvent::ROTATE_SELECTION_RIGHT, this, &BrasqCam::rotateImage);
    }
    _selection->setBitmap(_bmd);
}

void BrasqCam::rotateImage(Event& e) {
    // Left adds 90 degrees, right takes 90 away; the sum is never wrapped, which the quarter count
    // tolerates.
    if (e.type() == TavolexEvent::ROTATE_SELECTION_LEFT)
        _imageRotation += 90;
    else
        _imageRotation -= 90;
    createBrasqImage();
}

void BrasqCam::save(Event& e) {
    // Only the accept of this page's own preview saves its photo.
    if (!_selection || e.target() != _selection.get()) return;
    // Stopping propagation keeps other listeners from handling the same accept.
    e.stopPropagation();
    const std::string user = Main::USER->username();
    std::optional<platform::File> file;
    std::string fileName;
    try {
        // The encoder exists only after a start, the bitmap only after a framed shot.
        if (!_bmd || !_jpglib) throw std::runtime_error("there is no photo to save");
        platform::ByteArray pixels = _bmd->getPixels(_bmd->rect());
        // The pixel bytes are rewound so the encoder reads them from the start.
        pixels.setPosition(0);
        _saveArray = std::make_shared<platform::ByteArray>();
        _jpglib->encode(pixels, *_saveArray, _bmd->width(), _bmd->height(), 100);
        if (_saveArray->length() == 0) throw std::runtime_error("the encoder gave no bytes");
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        // One file name inside the storage folder whatever the user's name holds.
        fileName = SafeFileName::from(user) + "_" + std::to_string(ms) + ".jpg";
        // The file is remembered before writing so a failure below can remove a partial file.
        file = platform::File::applicationStorageDirectory().resolvePath(fileName);
        platform::FileStream stream;
        stream.open(*file, platform::FileMode::WRITE, false);
        stream.writeBytes(*_saveArray, 0, _saveArray->length());
        stream.close();
    } catch (const std::exception& ex) {
        // Cleanup errors are swallowed so the original reason reaches saveFailed.
        if (file) {
            try {
                if (file->exists()) file->deleteFile();
            } catch (const std::exception&) {
                // A half-written file that cannot be removed either; the line below says why.
            }
        }
        saveFailed(ex.what());
        return;
    }
    auto message = std::make_shared<P2PFile>(user, HEADLINE + user, _saveArray, fileName, file->url());
    // The request goes out before WAITING_OFF, both dispatched from this object rather than the
    // stage.
    P2PEvent send(P2PEvent::REQUEST_PEER_TRANSMISSION, message);
    dispatchEvent(send);
    TavolexEvent done(TavolexEvent::WAITING_OFF);
    dispatchEvent(done);
}

void BrasqCam::saveFailed(const std::string& why) {
    std::cerr << "tavolex: the photo could not be saved: " << why << '\n';
    TavolexEvent done(TavolexEvent::WAITING_OFF);
    dispatchEvent(done);
    // The preview is removed only while it is still a child of the stage.
    if (_selection && _selection->parent() == _stage) _stage->removeChild(_selection);
}
