#pragma once

#include "platform/display/Sprite.h"

#include <memory>
#include <vector>

class MusicItem;
class SongRequestListItem;

// One list page of the song list: a column of NUM_ITEMS rows showing a slice of the songs.
class SongRequestPage : public platform::Sprite {
public:
    static constexpr unsigned NUM_ITEMS = 8;

    explicit SongRequestPage(double width);

    // Up to NUM_ITEMS songs for the rows from the top; rows beyond them are emptied.
    void setData(const std::vector<std::shared_ptr<MusicItem>>& songs);
    void setScale(double value);

    // The rows by their position from the top.
    const std::vector<std::shared_ptr<SongRequestListItem>>& items() const { return _items; }

private:
    std::vector<std::shared_ptr<SongRequestListItem>> _items;
};
