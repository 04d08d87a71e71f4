#pragma once

// A feature page that the menu starts.
class ITavolex {
public:
    virtual ~ITavolex() = default;
    virtual void start() = 0;
};
