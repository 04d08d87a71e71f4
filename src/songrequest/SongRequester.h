#pragma once

#include "menu/BasicBrasqItem.h"
#include "menu/ITavolex.h"
#include "platform/xml/XMLDocument.h"

#include <memory>

// The song-request page: asks the server for its list and requests a song from it.
class SongRequester : public BasicBrasqItem, public ITavolex {
public:
    // Asks the server for its song list; the page is shown when the reply arrives.
    void start() override;
    void receiveList(const std::shared_ptr<platform::XMLDocument>& /*list*/) {}
};
