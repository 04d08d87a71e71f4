#pragma once

#include "platform/events/Event.h"

// The application's own event: it bubbles up the display tree so that pages reach the shell.
class TavolexEvent final : public platform::Event {
public:
    static inline const std::string SHOW_MENU = "showMainMenu";
    static inline const std::string REQUEST_SONG = "songClicked";
    static inline const std::string REQUEST_SOUND = "soundClicked";
    static inline const std::string WAITING_ON = "startWaiting";
    static inline const std::string WAITING_OFF = "endWaiting";
    static inline const std::string ROTATE_SELECTION_LEFT = "rotateImageLeft";
    static inline const std::string ROTATE_SELECTION_RIGHT = "rotateImageRight";

    explicit TavolexEvent(std::string type) : platform::Event(std::move(type), true, false) {}
};
