#pragma once

#include "ShellFixture.h"
#include "data/UserSettings.h"
#include "menu/TavolexMenu.h"
#include "platform/display/Stage.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/events/P2PEvent.h"

#include <string>
#include <vector>

// The shell with a stored user, so that it comes up at the menu, plus what a guest does on a
// list page: list replies from the server, presses, holds and moves of one finger.
class ListPageFixture : public ShellFixture {
public:
    void startAt(int width, int height) {
        storeUserName("Anna");
        startAndInit(width, height);
    }

    // A tap on a menu icon while the server is present: the page becomes the active one and
    // asks for its list.
    void tapIcon(std::size_t index) {
        Main::CONNECTED = true;
        main->menu()->setServerConnected(true);
        platform::MouseEvent click(platform::MouseEvent::CLICK);
        main->menu()->items().at(index)->dispatchEvent(click);
    }

    // The server's list reply, as the peer-group client hands it to the shell.
    void reply(const std::string& token, const std::string& data) {
        auto m = std::make_shared<P2PMessage>(TavoserveConstants::USERNAME, token, Main::USER->peeruser(), data);
        P2PEvent e(P2PEvent::MESSAGE_RECEIVED, m);
        Main::P2P->dispatchEvent(e);
    }

    // Where a point of `object` lies on the stage.
    platform::Point onStage(const platform::DisplayObject& object, double localX, double localY) const {
        return object.localToGlobal({localX, localY});
    }
    void press(platform::Point p) { input->pointerDown(p.x, p.y); }
    void moveTo(platform::Point p) { input->pointerMove(p.x, p.y); }
    void release(platform::Point p) { input->pointerUp(p.x, p.y); }
    // A finger held on `p` for `ms`, then lifted there.
    void hold(platform::Point p, double ms) {
        press(p);
        loop.advance(ms);
        release(p);
    }
    // One finger from `from` by (dx, dy) in one move, then lifted; the page change settles.
    void swipe(platform::Point from, double dx, double dy) {
        press(from);
        moveTo({from.x + dx, from.y + dy});
        release({from.x + dx, from.y + dy});
        loop.advance(600);
    }

    // The requests the shell has queued for the server, each as "token data"; list requests left out.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const auto& m : main->messageQueue()) {
            const auto token = m->message().value_or("");
            if (token == TavoserveConstants::ECHO_SONGLIST_REQUEST || token == TavoserveConstants::ECHO_SOUNDLIST_REQUEST)
                continue;
            out.push_back(m->message().value_or("") + " " + m->data().value_or("<none>"));
        }
        return out;
    }

    bool menuShown() const {
        return main->activePage().get() == main->menu().get() && main->menu()->parent() == main.get();
    }
};
