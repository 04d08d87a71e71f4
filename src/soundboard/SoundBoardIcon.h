#pragma once

#include "platform/core/EventLoop.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/events/MouseEvent.h"
#include "platform/text/TextField.h"

#include <memory>
#include <string>

// A sound button: its face (the symbol's drawing) with the sound's name. Holding it for a
// second turns its frame from red to green; releasing it then asks the sound board to have
// the sound played.
class SoundBoardIcon : public platform::MovieClip {
public:
    ~SoundBoardIcon() override;

    // The sound's file name as the server sent it.
    const std::string& data() const { return _data; }
    // Stores the file name and shows its name part: up to the first dot, "_" as blanks.
    void setData(const std::string& file);

    // For the board's tests and layout checks.
    const platform::TextField& label() const { return *_tf; }
    const platform::Shape& selectionBorder() const { return *_selectionBorder; }
    bool selectedState() const { return _selected; }

protected:
    explicit SoundBoardIcon(const std::string& symbol);

private:
    void selected(platform::MouseEvent& e);
    void markColor();
    void clickHandler(platform::MouseEvent& e);
    void cancelTimer();

    std::shared_ptr<platform::TextField> _tf;
    std::string _data;
    std::shared_ptr<platform::Shape> _selectionBorder;
    platform::EventLoop::TaskId _time = 0;
    bool _selected = false;
};
