/*
 * Renders text fields with Cairo onto an offscreen ARGB surface, then checks chosen pixels and
 * counts of dark pixels. It confirms that the background and border stay inside the field's box,
 * that text running past the box is cut off, that the inherited alpha applies, and that a caret or
 * selection highlight appears only while an input field has stage focus. It also confirms that a
 * multi-line input scrolls to its caret's line. Canvas places every field at (10, 10), and
 * labelled() makes each one 200 x 45, so the field covers canvas x 10 to 209 and y 10 to 54. Tests
 * that need focus first create a Stage under a manual EventLoop and add the field to it.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <memory>

using namespace platform;

namespace {

// Paints a field at (10, 10) onto a transparent 300 x 120 canvas.
class Canvas {
public:
    // A fresh Cairo image surface starts with every pixel zero, so any non-zero value was drawn by
    // paint(); the deleter frees the surface together with the Canvas.
    Canvas() : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 120), &cairo_surface_destroy) {}

    void paint(const TextField& tf, double alpha = 1) {
        cairo_t* cr = cairo_create(surface_.get());
        // Moves the origin so the field's (0, 0) lands at canvas (10, 10), which leaves room to
        // check that nothing is drawn left of or above the box.
        cairo_translate(cr, 10, 10);
        tf.paintContent(cr, alpha);
        cairo_destroy(cr);
        // Flushes pending drawing before at() reads the raw pixel data.
        cairo_surface_flush(surface_.get());
    }
    // Reads one pixel as a native 32-bit ARGB word, with alpha in the top byte and blue in the
    // lowest. Rows are stride bytes apart, which can exceed width times four. There is no bounds
    // check, so x must be in [0, 300) and y in [0, 120).
    std::uint32_t at(int x, int y) const {
        auto* data = cairo_image_surface_get_data(surface_.get());
        return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface_.get()))[x];
    }
    // Pixels in [x0, x1) x [y0, y1) that are mostly dark and mostly opaque.
    int inked(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                std::uint32_t p = at(x, y);
                // Alpha above 128 together with a green byte under 100 counts as ink; only the
                // green channel is tested for darkness.
                if ((p >> 24) > 128 && ((p >> 8) & 0xFF) < 100) ++n;
            }
        return n;
    }

private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

// Every test field gets the same format and a 200 x 45 box, and the pixel coordinates in the tests
// assume both.
std::shared_ptr<TextField> labelled(const std::string& text) {
    auto tf = make<TextField>();
    tf->setDefaultTextFormat(TextFormat("TypeWriter", 30));
    tf->setWidth(200);
    tf->setHeight(45);
    tf->setText(text);
    return tf;
}

TEST(TextFieldPaintTest, BackgroundBorderAndTextStayInsideTheBox) {
    auto tf = labelled("Ein Text, der viel breiter ist als sein Feld");
    tf->setBackground(true);
    tf->setBorder(true);
    Canvas c;
    c.paint(*tf);
    // Field x 0 lies at canvas x 10, and canvas y 54 is the field's last row, 10 + 45 - 1.
    EXPECT_EQ(c.at(10, 30), 0xFF000000u);   // the border's left edge
    EXPECT_EQ(c.at(150, 54), 0xFF000000u);  // its bottom edge
    EXPECT_EQ(c.at(205, 12), 0xFFFFFFFFu);  // background between the letters' tops and the border
    // The inside of the box, one or two pixels in from the border, must hold the text's ink.
    EXPECT_GT(c.inked(12, 12, 208, 53), 200);
    // Nothing beyond the box: the long line is cut off.
    EXPECT_EQ(c.at(211, 30), 0u);
    // Canvas y 56 lies just below the 45-pixel box, so it must still be untouched at zero.
    EXPECT_EQ(c.at(100, 56), 0u);
    // Everything right of the box stays free of ink, although the text is far wider than 200
    // pixels.
    EXPECT_EQ(c.inked(211, 0, 300, 120), 0);
}

TEST(TextFieldPaintTest, InheritedAlphaFadesTheWholeField) {
    auto tf = labelled("Tusch");
    tf->setBackground(true);
    Canvas c;
    c.paint(*tf, 0.5);
    // At alpha 0.5, an opaque background pixel ends at about 255 x 0.5 = 127.5, hence 128 with a
    // tolerance of one for rounding.
    EXPECT_NEAR(static_cast<int>(c.at(200, 50) >> 24), 128, 1);
}

TEST(TextFieldPaintTest, EmptyFieldsDrawNothingUnlessFocusedForInput) {
    // A Stage is set up under a manual EventLoop so that the field can later be given focus.
    EventLoop loop(EventLoop::ClockKind::Manual);
    auto stage = make<Stage>(640, 960);
    auto tf = labelled("");
    stage->addChild(tf);
    Canvas before;
    before.paint(*tf);
    // An empty, unfocused field with no background paints no ink anywhere.
    EXPECT_EQ(before.inked(0, 0, 300, 120), 0);

    tf->setType(TextFieldType::INPUT);
    stage->setFocus(tf.get());
    Canvas caret;
    caret.paint(*tf);
    // Canvas x 11 to 13 is field x 1 to 3, so the caret of an empty input sits at the start of the
    // line.
    EXPECT_GT(caret.inked(11, 12, 14, 45), 20);  // a caret at the start, inside the gutter
    EXPECT_EQ(caret.inked(15, 0, 300, 120), 0);
}

TEST(TextFieldPaintTest, SelectionOfAFocusedFieldIsHighlighted) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    auto stage = make<Stage>(640, 960);
    auto tf = labelled("Anna");
    tf->setType(TextFieldType::INPUT);
    stage->addChild(tf);
    tf->setSelection(0, 4);
    // Counts pixels on canvas row 15 (field row 5) that are opaque, with blue above 200 and red
    // below 200; black text has blue 0, so only a bluish highlight passes.
    auto highlighted = [](const Canvas& c) {
        int n = 0;
        for (int x = 12; x < 100; ++x) {
            std::uint32_t p = c.at(x, 15);
            if ((p >> 24) == 255 && (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 200) ++n;
        }
        return n;
    };
    Canvas unfocused;
    unfocused.paint(*tf);
    // A selection is set, but the field has no focus, so no highlight may be painted.
    EXPECT_EQ(highlighted(unfocused), 0);
    stage->setFocus(tf.get());
    Canvas focused;
    focused.paint(*tf);
    EXPECT_GT(highlighted(focused), 40);
}

}  // namespace

namespace {

TEST(TextFieldPaintTest, AMultiLineInputTallerThanItsBoxShowsTheCaretsLine) {
    // Three line breaks put the six Ws on the fourth line, below the 45-pixel box; the single W of
    // the first line leaves x 60 onwards blank.
    auto tf = labelled("W\n\n\nWWWWWW");
    tf->setType(TextFieldType::INPUT);
    tf->setMultiline(true);
    tf->setWordWrap(true);
    // With the caret at the start, the view stays on the first line.
    tf->setSelection(0, 0);
    Canvas top;
    top.paint(*tf);
    EXPECT_GT(top.inked(11, 10, 60, 55), 20) << "the first line";
    EXPECT_EQ(top.inked(60, 10, 300, 55), 0);
    // The caret goes after the last character, so the field must scroll to the line of Ws, whose
    // ink reaches past x 60.
    tf->setSelection(tf->length(), tf->length());
    Canvas bottom;
    bottom.paint(*tf);
    EXPECT_GT(bottom.inked(60, 10, 300, 55), 100) << "the last line, where the caret is";
    // A field that is not for input keeps showing its start.
    tf->setType(TextFieldType::DYNAMIC);
    Canvas still;
    still.paint(*tf);
    EXPECT_EQ(still.inked(60, 10, 300, 55), 0);
}

}  // namespace
