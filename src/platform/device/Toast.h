#pragma once

#include "platform/core/EventLoop.h"
#include "platform/display/Sprite.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class Stage;
class TextField;

// The device's short notice: a line or two of text near the bottom of the stage, over
// everything, that goes by itself after a few seconds and never takes a touch. Notices that
// come while one shows are added below it.
class Toast : public Sprite {
public:
    static constexpr double DURATION_MS = 4000;

    explicit Toast(Stage& stage);
    ~Toast() override;

    // A toast installed as the device's one until it is destroyed.
    static std::shared_ptr<Toast> install(Stage& stage);
    // Shows `text` on the installed toast; nothing happens without one.
    static void show(const std::string& text);
    // The installed toast, for tests; nullptr without one.
    static Toast* current();

    // The lines shown now; empty when the toast is hidden.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    void add(const std::string& text);
    void hide();
    void layout();
    void resizeHandler(Event& e);

    Stage& stage_;
    std::shared_ptr<TextField> text_;
    std::vector<std::string> lines_;
    EventLoop::TaskId timeout_ = 0;
};

}  // namespace platform
