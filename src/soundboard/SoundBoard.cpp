#include "soundboard/SoundBoard.h"

#include "app/Main.h"
#include "data/UserSettings.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PMessage.h"
#include "utils/p2p/events/P2PEvent.h"

void SoundBoard::start() {
    auto request = std::make_shared<P2PMessage>(Main::USER->peeruser(), TavoserveConstants::ECHO_SOUNDLIST_REQUEST,
                                                TavoserveConstants::USERNAME, std::string(), std::string());
    P2PEvent e(P2PEvent::REQUEST_PEER_TRANSMISSION, request);
    dispatchEvent(e);
}
