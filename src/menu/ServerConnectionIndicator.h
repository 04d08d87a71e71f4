#pragma once

#include "menu/BasicBrasqItem.h"

#include <memory>

class ServerOn;
class ServerOff;

// The server lamp: lit while the server answers, dark otherwise.
class ServerConnectionIndicator : public BasicBrasqItem {
public:
    ServerConnectionIndicator();
    void setConnected(bool value);

private:
    std::shared_ptr<ServerOn> _on;
    std::shared_ptr<ServerOff> _off;
};
