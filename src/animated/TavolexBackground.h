#pragma once

#include "platform/display/MovieClip.h"

#include <memory>
#include <string>
#include <vector>

class SunnySun;
class CloudyCloud;

// The scenery behind every page: sky, ground, stones, drifting clouds and the decorations of
// the page that is shown.
class TavolexBackground : public platform::MovieClip {
public:
    static constexpr unsigned MAINMENU = 0;
    static constexpr unsigned TWITTER = 1;
    static constexpr unsigned SETTINGS = 2;
    static constexpr unsigned SONGVOTE = 3;
    static constexpr unsigned SOUNDBOARD = 4;
    // The width of the top-right corner where the shell shows its settings button; the
    // headlines keep clear of it.
    static constexpr double BUTTON_CORNER = 104;

    // Shows the decorations of `value`; any other value shows none.
    virtual void setState(unsigned value);

    const std::vector<std::shared_ptr<CloudyCloud>>& clouds() const { return _clouds; }

protected:
    // `symbol` names the drawing that brings the children "sky" and "ground".
    explicit TavolexBackground(const std::string& symbol);

private:
    struct Placement {
        std::shared_ptr<platform::DisplayObject> item;
        double x, y;
    };

    void init(platform::Event& e);
    void resizeHandler(platform::Event&) { draw(); }
    void draw();

    std::shared_ptr<platform::MovieClip> _sky, _ground;
    std::shared_ptr<platform::MovieClip> _stones, _pen;
    std::shared_ptr<SunnySun> _sun;
    std::shared_ptr<platform::MovieClip> _scheisshaus, _titterBirdy, _twitterHeadline, _songVoteImage,
        _votingHeadline, _soundHeadline, _soundboardImage;
    std::vector<std::shared_ptr<CloudyCloud>> _clouds;
    std::vector<std::shared_ptr<platform::DisplayObject>> _toHide;
    std::vector<Placement> _objectsDefault, _objectsTwitter, _objectsSettings, _objectsSongs, _objectsSound;
};
