#pragma once

#include "platform/display/Sprite.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class SoundBoardItem;

// One screenful of the sound board: six buttons in two columns, built the first time it
// reaches the stage and sized from the stage width at that moment.
class SoundBoardPage : public platform::Sprite {
public:
    static constexpr unsigned NUM_ITEMS = 6;

    SoundBoardPage();

    // Up to NUM_ITEMS file names for the buttons in order; a button without one is hidden.
    void setData(const std::vector<std::optional<std::string>>& entries);

    const std::vector<std::shared_ptr<SoundBoardItem>>& items() const { return _items; }

private:
    void init(platform::Event& e);

    std::vector<std::shared_ptr<SoundBoardItem>> _items;
};
