/*
 * Builds its buttons once, on the first arrival on the stage, and lets setData show or hide them;
 * setData finds no buttons to fill until init has run.
 */
#include "soundboard/SoundBoardPage.h"

#include "assets/SoundBoardItem.h"
#include "platform/display/Stage.h"

#include <cmath>

SoundBoardPage::SoundBoardPage() { addEventListener(platform::Event::ADDED_TO_STAGE, this, &SoundBoardPage::init); }

void SoundBoardPage::init(platform::Event&) {
    removeEventListener(platform::Event::ADDED_TO_STAGE, this, &SoundBoardPage::init);
    // Half the stage width less a fifth: on an 800-wide stage each button is 320 wide.
    const double buttonWidth = stage()->stageWidth() * 0.5 * 0.8;
    for (unsigned i = 0; i < NUM_ITEMS; ++i) {
        auto button = platform::make<SoundBoardItem>();
        button->setWidth(buttonWidth);
        button->setScaleY(button->scaleX());
        const double n = double(_items.size());
        button->setX((i % 2) * (button->width() + 10));
        // n equals i here, so i = 3 lands in column 1, row 1.
        button->setY(std::floor(n / 2) * (button->height() + 10));
        addChild(button);
        _items.push_back(button);
    }
}

void SoundBoardPage::setData(const std::vector<std::optional<std::string>>& entries) {
    for (std::size_t i = 0; i < _items.size(); ++i) {
        if (i >= entries.size() || !entries[i]) {
            _items[i]->setVisible(false);
        } else {
            _items[i]->setData(*entries[i]);
            _items[i]->setVisible(true);
        }
    }
}
