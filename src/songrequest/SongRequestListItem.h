#pragma once

#include "platform/core/EventLoop.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/events/MouseEvent.h"
#include "platform/text/TextField.h"

#include <memory>

class MusicItem;
class SongRequestIcon;

// One row of the song list: "song - artist" with a note icon. Holding it for a second turns
// its frame from red to green; releasing it then asks the song page to request the song.
class SongRequestListItem : public platform::Sprite {
public:
    static constexpr double LINE_HEIGHT = 71;

    SongRequestListItem(bool striped, double width);
    ~SongRequestListItem() override;

    const std::shared_ptr<MusicItem>& data() const { return _data; }
    void setData(std::shared_ptr<MusicItem> song);

    // For the page's tests and layout checks.
    const platform::TextField& label() const { return *_label; }
    const SongRequestIcon& icon() const { return *_icon; }
    const platform::Shape& selectionBorder() const { return *_selectionBorder; }
    bool selectedState() const { return _selected; }

private:
    void selected(platform::MouseEvent& e);
    void clickHandler(platform::MouseEvent& e);
    void markColor();
    void cancelTimer();

    std::shared_ptr<platform::TextField> _label;
    std::shared_ptr<SongRequestIcon> _icon;
    std::shared_ptr<MusicItem> _data;
    std::shared_ptr<platform::Shape> _selectionBorder;
    platform::EventLoop::TaskId _time = 0;
    bool _selected = false;
};
