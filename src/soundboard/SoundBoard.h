#pragma once

#include "menu/BasicBrasqItem.h"
#include "menu/ITavolex.h"
#include "platform/xml/XMLDocument.h"

#include <memory>

// The sound board: asks the server for its sounds and has one played.
class SoundBoard : public BasicBrasqItem, public ITavolex {
public:
    // Asks the server for its sound list; the page is shown when the reply arrives.
    void start() override;
    void receiveList(const std::shared_ptr<platform::XMLDocument>& /*list*/) {}
};
