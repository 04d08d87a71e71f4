/*
 * Builds a fixed column of NUM_ITEMS rows, stacked LINE_HEIGHT apart with odd rows striped, and
 * fills them from a slice of songs. setScale scales both axes by the same factor.
 */
#include "songrequest/SongRequestPage.h"

#include "server/data/MusicItem.h"
#include "songrequest/SongRequestListItem.h"

SongRequestPage::SongRequestPage(double width) {
    for (unsigned i = 0; i < NUM_ITEMS; ++i) {
        auto row = platform::make<SongRequestListItem>(i % 2 == 1, width);
        row->setY(i * SongRequestListItem::LINE_HEIGHT);
        addChild(row);
        _items.push_back(row);
    }
}

void SongRequestPage::setData(const std::vector<std::shared_ptr<MusicItem>>& songs) {
    // Row i gets songs[i] or null, and a null empties the row.
    for (std::size_t i = 0; i < _items.size(); ++i) _items[i]->setData(i < songs.size() ? songs[i] : nullptr);
}

void SongRequestPage::setScale(double value) {
    setScaleY(value);
    setScaleX(value);
}
