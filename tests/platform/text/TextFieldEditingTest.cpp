/*
 * Drives TextField editing through textInput and keyInput the way a user would. It checks the
 * resulting text, the caret, the collapsed selection and how many CHANGE events fired. Further
 * tests show that programmatic setters fire no CHANGE, that CHANGE bubbles to a parent with the
 * field as target, and that display fields ignore input. Others cover how auto-sized boxes follow
 * typing and how focus on a Stage with a manual clock raises the soft keyboard for input fields
 * only.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/events/FocusEvent.h"
#include "platform/events/Keyboard.h"
#include "platform/text/TextField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// One step of the user: typed text, or an editing key when `key` is set.
struct Op {
    std::string text;
    // A key of 0 marks the step as typed text; K always sets a nonzero key.
    std::uint32_t key = 0;
};
Op T(std::string s) { return {std::move(s), 0}; }
Op K(std::uint32_t key) { return {"", key}; }

// A maxChars of 0 leaves the length unlimited, as the cases without a limit show.
std::shared_ptr<TextField> inputField(const std::string& text, bool multiline = false, int maxChars = 0) {
    auto tf = make<TextField>();
    tf->setDefaultTextFormat(TextFormat("_sans", 40));
    tf->setType(TextFieldType::INPUT);
    tf->setMultiline(multiline);
    tf->setMaxChars(maxChars);
    tf->setText(text);
    return tf;
}


TEST(TextFieldEditingTest, UserEditsChangeTheTextAndAnnounceEachChange) {
    struct Case {
        const char* what;
        std::string text;
        bool multiline;
        int maxChars;
        int selBegin, selEnd;  // -1: caret at the end
        std::vector<Op> ops;
        std::string expected;
        int caret;
        // changes counts CHANGE events, so steps that alter nothing fire none. Examples are
        // backspace at the start, delete at the end, enter in a single line, and typing into a
        // full field. In the replaced-selection case, abcde with a limit of 5 and selection 1 to 4
        // drops bcd and leaves 2 characters, so only XYZ of XYZW fit, giving aXYZe with the caret
        // at 4. In the up-and-down case, UP moves the caret from 5 to the end of the first line at
        // 2, and X gives abX with the caret at 3. DOWN then clamps column 3 to the end of the
        // second line at 6, and Y ends at 7.
        int changes;
    } cases[] = {
        {"typing appends", "", false, 0, -1, -1, {T("A"), T("n"), T("na")}, "Anna", 4, 3},
        {"backspace at the end", "Anna", false, 0, -1, -1, {K(Keyboard::BACKSPACE)}, "Ann", 3, 1},
        {"backspace at the start", "Anna", false, 0, 0, 0, {K(Keyboard::BACKSPACE)}, "Anna", 0, 0},
        {"delete at the end", "Anna", false, 0, -1, -1, {K(Keyboard::DELETE)}, "Anna", 4, 0},
        {"delete at the start", "Anna", false, 0, 0, 0, {K(Keyboard::DELETE)}, "nna", 0, 1},
        {"typing replaces the selection", "PXR Brasqer", false, 0, 0, 4, {T("Bob ")}, "Bob Brasqer", 4, 1},
        {"backspace removes the selection", "PXR Brasqer", false, 0, 0, 11, {K(Keyboard::BACKSPACE)}, "", 0, 1},
        {"arrows move the caret", "abc", false, 0, -1, -1, {K(Keyboard::LEFT), K(Keyboard::LEFT), T("X")}, "aXbc", 2, 1},
        {"arrows stop at the ends", "ab", false, 0, -1, -1, {K(Keyboard::RIGHT), K(Keyboard::RIGHT)}, "ab", 2, 0},
        {"left collapses a selection to its start", "abcd", false, 0, 1, 3, {K(Keyboard::LEFT)}, "abcd", 1, 0},
        {"right collapses a selection to its end", "abcd", false, 0, 3, 1, {K(Keyboard::RIGHT)}, "abcd", 3, 0},
        {"home and end", "abc", false, 0, 1, 1, {K(Keyboard::HOME_KEY), T("<"), K(Keyboard::END), T(">")}, "<abc>", 5, 2},
        {"enter in a single line", "abc", false, 0, -1, -1, {K(Keyboard::ENTER)}, "abc", 3, 0},
        {"enter in a multi-line field", "abc", true, 0, -1, -1, {K(Keyboard::ENTER), T("d")}, "abc\nd", 5, 2},
        {"line breaks typed into a single line", "", false, 0, -1, -1, {T("a\nb\r\nc")}, "abc", 3, 1},
        {"up and down between lines", "ab\ncd", true, 0, -1, -1, {K(Keyboard::UP), T("X"), K(Keyboard::DOWN), T("Y")}, "abX\ncdY", 7, 2},
        {"maxChars cuts typed text", "abcd", false, 5, -1, -1, {T("efg")}, "abcde", 5, 1},
        {"maxChars refuses more", "abcde", false, 5, -1, -1, {T("f"), K(Keyboard::ENTER)}, "abcde", 5, 0},
        {"maxChars counts the replaced selection", "abcde", false, 5, 1, 4, {T("XYZW")}, "aXYZe", 4, 1},
        {"backspace frees room again", "abcde", false, 5, -1, -1, {K(Keyboard::BACKSPACE), T("xy")}, "abcdx", 5, 2},
        {"a multi-byte letter is one character", "Grüß", false, 4, -1, -1, {K(Keyboard::BACKSPACE), K(Keyboard::BACKSPACE), T("€€")}, "Gr€€", 4, 3},
        {"invalid bytes are replaced", "", false, 0, -1, -1, {T("a\xff")}, "a\xEF\xBF\xBD", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tf = inputField(c.text, c.multiline, c.maxChars);
        // Begin may exceed end, as in 3 to 1; LEFT collapses to the smaller index and RIGHT to the
        // larger.
        if (c.selBegin >= 0) tf->setSelection(c.selBegin, c.selEnd);
        int changes = 0;
        // The listener is attached after setup, so only the ops below are counted.
        tf->addEventListener(Event::CHANGE, [&changes](Event&) { ++changes; });
        for (const Op& op : c.ops) {
            if (op.key) tf->keyInput(op.key, 0);
            else tf->textInput(op.text);
        }
        EXPECT_EQ(tf->text(), c.expected);
        EXPECT_EQ(tf->caretIndex(), c.caret);
        // Every case ends with the selection collapsed onto the caret.
        EXPECT_EQ(tf->selectionBeginIndex(), c.caret);
        EXPECT_EQ(tf->selectionEndIndex(), c.caret);
        EXPECT_EQ(changes, c.changes);
    }
}

// setText, setTextFormat and setSelection dispatch no CHANGE, while typed text does. The CHANGE
// bubbles to the parent with the field itself as target.
TEST(TextFieldEditingTest, ChangeComesOnlyFromTheUserAndBubbles) {
    auto parent = make<Sprite>();
    auto tf = inputField("");
    parent->addChild(tf);
    std::vector<EventDispatcher*> targets;
    parent->addEventListener(Event::CHANGE, [&targets](Event& e) { targets.push_back(e.target()); });

    tf->setText("programmatisch");
    tf->setTextFormat(TextFormat("Arial"));
    tf->setSelection(0, 3);
    EXPECT_TRUE(targets.empty());

    tf->textInput("x");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0], tf.get());

    // A display field takes no input at all.
    auto shown = make<TextField>();
    shown->setText("fest");
    parent->addChild(shown);
    EXPECT_FALSE(shown->acceptsTextInput());
    shown->textInput("x");
    shown->keyInput(Keyboard::BACKSPACE, 8);
    EXPECT_EQ(shown->text(), "fest");
    EXPECT_EQ(targets.size(), 1u);
}

// The second default format sets only size 80; its empty font leaves _sans in place. So the second
// iiii is drawn at double size and adds about twice the first width, within 10 percent.
TEST(TextFieldEditingTest, TypedTextTakesTheDefaultFormat) {
    auto tf = inputField("");
    tf->setAutoSize(TextFieldAutoSize::LEFT);
    tf->textInput("iiii");
    double small = tf->textWidth();
    tf->setDefaultTextFormat(TextFormat({}, 80));
    tf->textInput("iiii");
    EXPECT_NEAR(tf->textWidth() - small, 2 * small, 0.1 * small);
}

// CENTER auto-size keeps the horizontal midpoint fixed while the box grows with each insertion and
// shrinks after a backspace.
TEST(TextFieldEditingTest, CentredFieldStaysCentredWhileTyping) {
    auto tf = inputField("");
    tf->setAutoSize(TextFieldAutoSize::CENTER);
    tf->setX(300);
    double middle = tf->x() + tf->width() / 2;
    for (const char* s : {"H", "al", "lo", " Welt"}) {
        tf->textInput(s);
        EXPECT_NEAR(tf->x() + tf->width() / 2, middle, 1e-9);
    }
    tf->keyInput(Keyboard::BACKSPACE, 8);
    EXPECT_NEAR(tf->x() + tf->width() / 2, middle, 1e-9);
}

class FocusTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the manual-clock loop exists before the stage is
    // made.
    EventLoop loop{EventLoop::ClockKind::Manual};
    std::shared_ptr<Stage> stage = make<Stage>(640, 960);
    std::vector<InteractiveObject*> keyboardFor;

    void SetUp() override {
        // Records each object the stage asks a soft keyboard for and grants every request.
        stage->setSoftKeyboardRequest([this](InteractiveObject* o) {
            keyboardFor.push_back(o);
            return true;
        });
    }
};

// Focusing the input fires FOCUS_IN, whose listener selects all 11 characters, and requests one
// keyboard. Moving focus to the display field fires FOCUS_OUT on the input and asks for no second
// keyboard.
TEST_F(FocusTest, FocusInReachesTheFieldAndRaisesTheKeyboardForInput) {
    auto input = inputField("PXR Brasqer");
    auto shown = make<TextField>();
    stage->addChild(input);
    stage->addChild(shown);
    std::vector<std::string> seen;
    // What the name line does: a focused field selects its whole text.
    input->addEventListener(FocusEvent::FOCUS_IN, [&](Event& e) {
        seen.push_back(e.type());
        input->setSelection(0, input->length());
    });
    input->addEventListener(FocusEvent::FOCUS_OUT, [&](Event& e) { seen.push_back(e.type()); });

    stage->setFocus(input.get());
    EXPECT_EQ(seen, std::vector<std::string>{FocusEvent::FOCUS_IN});
    EXPECT_EQ(keyboardFor, std::vector<InteractiveObject*>{input.get()});
    EXPECT_EQ(input->selectionBeginIndex(), 0);
    EXPECT_EQ(input->selectionEndIndex(), 11);

    // The next typed text replaces the selected name.
    input->textInput("Anna");
    EXPECT_EQ(input->text(), "Anna");

    stage->setFocus(shown.get());
    EXPECT_EQ(seen, (std::vector<std::string>{FocusEvent::FOCUS_IN, FocusEvent::FOCUS_OUT}));
    EXPECT_EQ(keyboardFor.size(), 1u);  // a display field needs no keyboard
}

}  // namespace
