#pragma once

#include "menu/BasicBrasqItem.h"
#include "menu/ITavolex.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/TouchEvent.h"
#include "platform/xml/XMLDocument.h"

#include <memory>
#include <vector>

class MenuPrev;
class MusicItem;
class SongRequestBackground;
class SongRequestPage;

// The song-request page: fetches the server's song list, shows it eight songs at a time on
// two list pages that a vertical swipe exchanges, and requests the song whose row is held
// for a second and released.
class SongRequester : public BasicBrasqItem, public ITavolex {
public:
    // True while a page change runs; the rows ignore presses meanwhile.
    static inline bool SWIPED = false;

    SongRequester();

    // Asks the server for its song list; the page is shown when the reply arrives.
    void start() override;
    // Takes the songs of a list reply; without a document, or with an empty one, the list is empty.
    void receiveList(const std::shared_ptr<platform::XMLDocument>& list);
    void draw() override;
    // The rows' "songClicked": requests the song of the row that sent it and returns to the menu.
    void sendSongRequest(platform::Event& e);

    // For the program's tests and benchmarks.
    const std::vector<std::shared_ptr<MusicItem>>& songs() const { return _songs; }
    const std::shared_ptr<SongRequestPage>& pageA() const { return _pageA; }
    const std::shared_ptr<SongRequestPage>& pageB() const { return _pageB; }
    const std::shared_ptr<SongRequestPage>& shownPage() const { return _act; }
    unsigned shownIndex() const { return _toShow; }
    const std::shared_ptr<SongRequestBackground>& plate() const { return _back; }
    const std::shared_ptr<platform::Sprite>& list() const { return _list; }
    const std::shared_ptr<MenuPrev>& exitButton() const { return _exit; }

protected:
    void init(platform::Event& e) override;
    void uninit(platform::Event& e) override;

private:
    void touchHandler(platform::TouchEvent& e);
    void changePage(bool next);
    void setPage(SongRequestPage& page, unsigned index);
    // The completion of the incoming list page's tween.
    static void swipeFinished();
    void exitMenu(platform::MouseEvent& e);
    void exitMenu();
    // The index of the last list page; 0 for an empty list.
    unsigned lastPage() const;

    std::vector<std::shared_ptr<MusicItem>> _songs;
    std::shared_ptr<SongRequestBackground> _back;
    std::shared_ptr<platform::Sprite> _list;
    std::shared_ptr<MenuPrev> _exit;
    std::shared_ptr<SongRequestPage> _pageA;
    std::shared_ptr<SongRequestPage> _pageB;
    std::shared_ptr<SongRequestPage> _act;
    unsigned _toShow = 0;
    double _touchStart = 0;
};
