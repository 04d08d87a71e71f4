#pragma once

#include "menu/BasicBrasqItem.h"
#include "menu/ITavolex.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/TouchEvent.h"
#include "platform/xml/XMLDocument.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MenuPrev;
class SoundBoardPage;

// The sound board: fetches the server's sound list, shows it six buttons at a time on two
// screenfuls that a horizontal swipe exchanges, and has the sound played whose button is
// held for a second and released.
class SoundBoard : public BasicBrasqItem, public ITavolex {
public:
    SoundBoard();

    void draw() override;
    // The buttons' "soundClicked": requests the sound of the button that sent it and returns to
    // the menu.
    void sendSoundRequest(platform::Event& e);
    // Asks the server for its sound list; the page is shown when the reply arrives.
    void start() override;
    // Takes the entries of a list reply: every child node of its first node, the `file` of
    // each or none. Without a document, or with an empty one, the list is empty.
    void receiveList(const std::shared_ptr<platform::XMLDocument>& list);

    // For the program's tests and benchmarks.
    const std::vector<std::optional<std::string>>& sounds() const { return _sounds; }
    const std::shared_ptr<SoundBoardPage>& pageA() const { return _pageA; }
    const std::shared_ptr<SoundBoardPage>& pageB() const { return _pageB; }
    const std::shared_ptr<SoundBoardPage>& shownPage() const { return _act; }
    unsigned shownIndex() const { return _toShow; }
    const std::shared_ptr<platform::Sprite>& list() const { return _list; }
    const std::shared_ptr<MenuPrev>& exitButton() const { return _exit; }

protected:
    void init(platform::Event& e) override;
    void uninit(platform::Event& e) override;

private:
    void exitMenu(platform::MouseEvent& e);
    void exitMenu();
    void setPage(SoundBoardPage& page, unsigned index);
    void changePage(bool next);
    void touchHandler(platform::TouchEvent& e);
    // Places the screenfuls: centred below the headline, and scaled down only where the
    // stage cannot hold them clear of the back button.
    void placeList(double stageWidth, double stageHeight);

    std::vector<std::optional<std::string>> _sounds;
    std::shared_ptr<SoundBoardPage> _pageA;
    std::shared_ptr<SoundBoardPage> _pageB;
    std::shared_ptr<platform::Sprite> _list;
    std::shared_ptr<MenuPrev> _exit;
    std::shared_ptr<SoundBoardPage> _act;
    unsigned _toShow = 0;
    double _touchStart = 0;
};
