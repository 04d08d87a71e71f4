#pragma once

#include "platform/display/MovieClip.h"

#include <memory>
#include <string>

// The sun: its rays turn for ever and its mouth swings to a new angle every 3 s.
class SunnySun : public platform::MovieClip {
protected:
    // `symbol` names the drawing that brings the children "rays" and "mouth".
    explicit SunnySun(const std::string& symbol);

private:
    void rotateMouth();

    std::shared_ptr<platform::MovieClip> _rays, _mouth;
};
