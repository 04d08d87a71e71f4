#pragma once

#include "encoder/CLibInit.h"
#include "encoder/EncoderLibrary.h"
#include "menu/BasicBrasqItem.h"
#include "menu/ITavolex.h"
#include "platform/display/BitmapData.h"
#include "platform/utils/ByteArray.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class CameraUI;
class Loader;
class MediaEvent;
class Stage;
}  // namespace platform

class BrasqCamSelection;

// The photo action: opens the camera, frames the photo with the caption "Foto von" and the
// user's name, shows it in a preview where it can be turned, and on accept encodes it,
// stores it and hands it to the shell as a file for the whole group. It is never on the
// display itself; the camera screen and the preview are.
class BrasqCam : public BasicBrasqItem, public ITavolex {
public:
    static inline const std::string LANDSCAPE = "landscapeImage";
    static inline const std::string PORTRAIT = "portraitImage";
    static inline const std::string SAVE = "saveImageTaken";
    // The limits of the framed picture: landscape at most this wide, portrait this high.
    static constexpr int MAX_LANDSCAPE_WIDTH = 1024;
    static constexpr int MAX_PORTRAIT_HEIGHT = 768;

    explicit BrasqCam(platform::Stage& stage);
    ~BrasqCam() override;

    void start() override;

    // What the page holds, for tests: the latest framed picture, its tag, the turn, the preview.
    const platform::BitmapDataPtr& image() const { return _bmd; }
    const std::string& orientation() const { return _orientation; }
    double imageRotation() const { return _imageRotation; }
    const std::shared_ptr<BrasqCamSelection>& selection() const { return _selection; }

protected:
    void imageLoaded(platform::Event& e);

private:
    static inline const std::string HEADLINE = "Foto von";

    void shotTaken(platform::MediaEvent& e);
    void ioErrorHandler(platform::Event& e);
    void createBrasqImage();
    void rotateImage(platform::Event& e);
    void save(platform::Event& e);
    // A save that failed: nothing is sent, the wait picture ends and the preview goes.
    void saveFailed(const std::string& why);

    platform::Stage* _stage;
    std::shared_ptr<platform::CameraUI> _nativeCam;
    std::shared_ptr<platform::Loader> _loader;
    CLibInit _jpginit;
    std::optional<EncoderLibrary> _jpglib;
    double _imageRotation = 0;
    platform::BitmapDataPtr _bmd;
    std::string _orientation;
    platform::ByteArrayPtr _saveArray;
    std::shared_ptr<BrasqCamSelection> _selection;
};
