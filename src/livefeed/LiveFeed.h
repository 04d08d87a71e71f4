#pragma once

#include "menu/BasicBrasqItem.h"
#include "platform/events/FocusEvent.h"
#include "platform/events/MouseEvent.h"

#include <memory>

class LiveFeedInput;
class MenuPrev;
class TwitterBubble;
class TwitterSend;

// The live feed: a speech bubble with a text input and a send button; the text goes to the
// relay, prefixed with the user's name.
class LiveFeed : public BasicBrasqItem {
public:
    LiveFeed();
    ~LiveFeed() override;

    // The page's parts, for its tests.
    const std::shared_ptr<LiveFeedInput>& input() const { return _input; }
    const std::shared_ptr<TwitterBubble>& bubble() const { return _twitterImage; }
    const std::shared_ptr<TwitterSend>& sendButton() const { return _twitterSend; }
    const std::shared_ptr<MenuPrev>& exitButton() const { return _exit; }

protected:
    void init(platform::Event& e) override;

private:
    void sendTwitter(platform::MouseEvent& e);
    // A text too short to send stays in the input, and so does the keyboard.
    bool tooShort() const;
    void keepFocusOnRefusedSend(platform::FocusEvent& e);
    void exitMenu(platform::MouseEvent& e);

    std::shared_ptr<LiveFeedInput> _input;
    std::shared_ptr<TwitterBubble> _twitterImage;
    std::shared_ptr<TwitterSend> _twitterSend;
    std::shared_ptr<MenuPrev> _exit;
};
