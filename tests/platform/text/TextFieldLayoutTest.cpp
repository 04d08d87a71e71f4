/*
 * Checks TextField geometry and formatting: the default box, and that writing width or height
 * resizes the box rather than the scale. It also covers auto-size fitting with a gutter while
 * keeping its anchor, widths that follow font size and a fixed-advance face, word wrap growing
 * only the height, and ranged formats with merging of unset properties. Stored text is kept as
 * valid UTF-8. The field helper gives a black default format, TypeWriter at 30 pixels unless told
 * otherwise.
 */
#include "platform/text/TextField.h"
#include "platform/text/TextFormatAlign.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

std::shared_ptr<TextField> field(const std::string& font = "TypeWriter", double size = 30) {
    auto tf = make<TextField>();
    tf->setDefaultTextFormat(TextFormat(font, size, 0x000000));
    return tf;
}

TEST(TextFieldLayoutTest, NewFieldIsAnEmptyHundredPixelBox) {
    auto tf = make<TextField>();
    EXPECT_EQ(tf->text(), "");
    EXPECT_DOUBLE_EQ(tf->width(), 100);
    EXPECT_DOUBLE_EQ(tf->height(), 100);
    EXPECT_EQ(tf->type(), TextFieldType::DYNAMIC);
    EXPECT_EQ(tf->autoSize(), TextFieldAutoSize::NONE);
    EXPECT_TRUE(tf->selectable());
    // The text engine's own defaults: black, 12 pixels, left.
    EXPECT_EQ(tf->defaultTextFormat().color, 0u);
    EXPECT_EQ(tf->defaultTextFormat().size, 12);
    EXPECT_EQ(tf->defaultTextFormat().align, TextFormatAlign::LEFT);
}

// Box size and scale stay apart: with scaleX 2 the 250 box reports 500, and writing 300 sets the
// box to 300 / 2 = 150 while the scale stays.
TEST(TextFieldLayoutTest, WritingTheSizeResizesTheBoxNotTheScale) {
    auto tf = field();
    tf->setText("Bilder speichern");
    tf->setWidth(250);
    tf->setHeight(45);
    EXPECT_DOUBLE_EQ(tf->scaleX(), 1);
    EXPECT_DOUBLE_EQ(tf->scaleY(), 1);
    EXPECT_DOUBLE_EQ(tf->width(), 250);
    EXPECT_DOUBLE_EQ(tf->height(), 45);
    Rectangle box = tf->getBounds();
    EXPECT_DOUBLE_EQ(box.width, 250);

    // A scaled field shows the written width; its box takes the rest.
    tf->setScaleX(2);
    EXPECT_DOUBLE_EQ(tf->width(), 500);
    tf->setWidth(300);
    EXPECT_DOUBLE_EQ(tf->width(), 300);
    EXPECT_DOUBLE_EQ(tf->getBounds().width, 150);
}

TEST(TextFieldLayoutTest, AutoSizeFitsTheBoxToTheTextAndKeepsItsAnchor) {
    struct Case {
        std::string mode;
        double anchor;  // 0: left edge stays, 0.5: the middle stays
    } cases[] = {{TextFieldAutoSize::LEFT, 0}, {TextFieldAutoSize::CENTER, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto tf = field();
        tf->setX(200);
        tf->setY(50);
        tf->setAutoSize(c.mode);
        // The anchor comes from the box before any text is set; LEFT keeps x at 200, CENTER keeps
        // x plus half the width.
        double anchorX = tf->x() + c.anchor * tf->width();
        for (std::string text : {"Foto von", "W", "Ein viel längerer Text als vorher", ""}) {
            SCOPED_TRACE(text);
            tf->setText(text);
            // The 2-pixel gutter on each side.
            EXPECT_NEAR(tf->width(), tf->textWidth() + 4, 1e-9);
            EXPECT_NEAR(tf->height(), tf->textHeight() + 4, 1e-9);
            EXPECT_NEAR(tf->x() + c.anchor * tf->width(), anchorX, 1e-9);
            EXPECT_DOUBLE_EQ(tf->y(), 50);
        }
        // An empty field keeps the height of one line.
        double empty = tf->textHeight();
        tf->setText("W");
        EXPECT_GE(empty, 30);
        EXPECT_DOUBLE_EQ(tf->textHeight(), empty);
    }
}

TEST(TextFieldLayoutTest, AutoSizedWidthFollowsTheTextsMeasure) {
    auto small = field("TypeWriter", 12), big = field("TypeWriter", 24);
    for (auto& tf : {small, big}) {
        tf->setAutoSize(TextFieldAutoSize::LEFT);
        tf->setText("Foto von");
    }
    EXPECT_GT(small->textWidth(), 0);
    // Doubling the size from 12 to 24 about doubles the width, within 5 percent.
    EXPECT_NEAR(big->textWidth(), 2 * small->textWidth(), 0.05 * small->textWidth());
    // A typewriter face: every letter has the same advance.
    auto one = field();
    one->setText("i");
    auto eight = field();
    eight->setText("iiiiiiii");
    // Eight letters measure eight single advances to within 0.01 pixel.
    EXPECT_NEAR(eight->textWidth(), 8 * one->textWidth(), 0.01);
}

// With wrapping, CENTER auto-size grows only the height, so width stays 260 and x stays 10. Text
// fits in 260 minus the 4-pixel gutter, 256. A height above 2.5 times the one-line text height
// (oneLine - 4) means at least three lines.
TEST(TextFieldLayoutTest, WordWrapKeepsTheWidthAndGrowsTheHeight) {
    auto tf = field("TypeWriter", 35);
    tf->setWordWrap(true);
    tf->setMultiline(true);
    tf->setWidth(260);
    tf->setX(10);
    tf->setAutoSize(TextFieldAutoSize::CENTER);
    tf->setText("Tusch");
    double oneLine = tf->height();
    tf->setText("Applaus fuer die Braut und den Braeutigam");
    EXPECT_DOUBLE_EQ(tf->width(), 260);
    EXPECT_DOUBLE_EQ(tf->x(), 10);
    EXPECT_LE(tf->textWidth(), 256);
    EXPECT_GT(tf->height(), 2.5 * (oneLine - 4));
    EXPECT_NEAR(tf->height(), tf->textHeight() + 4, 1e-9);

    // Without wrapping the same text is one long line that the fixed box cuts off.
    auto plain = field("TypeWriter", 35);
    plain->setWidth(260);
    plain->setText("Applaus fuer die Braut und den Braeutigam");
    EXPECT_GT(plain->textWidth(), 256);
    EXPECT_DOUBLE_EQ(plain->width(), 260);
    // Without auto-size the height stays at the default 100.
    EXPECT_DOUBLE_EQ(plain->height(), 100);
}

TEST(TextFieldLayoutTest, FormatsApplyToRangesAndMergeUnsetProperties) {
    auto tf = field("Arial", 30);
    tf->setText("Song - Artist");
    double plain = tf->textWidth();
    // bigger sets only the size, so applying it changes nothing else. On 0 to 4 it enlarges the
    // first four characters, and on the whole text it widens every character.
    TextFormat bigger;
    bigger.size = 60;
    tf->setTextFormat(bigger, 0, 4);
    EXPECT_GT(tf->textWidth(), plain);
    double partly = tf->textWidth();
    tf->setTextFormat(bigger);
    EXPECT_GT(tf->textWidth(), partly);

    // Setting the default keeps what the new format leaves unset.
    TextFormat colourOnly;
    colourOnly.color = 0x990000;
    tf->setDefaultTextFormat(colourOnly);
    EXPECT_EQ(tf->defaultTextFormat().font, "Arial");
    EXPECT_EQ(tf->defaultTextFormat().size, 30);
    EXPECT_EQ(tf->defaultTextFormat().color, 0x990000u);

    // Out-of-range indices are clamped, an empty text takes a format without complaint.
    tf->setTextFormat(bigger, 5, 500);
    tf->setText("");
    tf->setTextFormat(bigger);
    EXPECT_EQ(tf->length(), 0);
}

// An embedded NUL is dropped, each invalid byte becomes its own three-byte replacement sequence,
// and tags and entities stay literal.
TEST(TextFieldLayoutTest, TextIsKeptAsValidUtf8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Grüße €", "Grüße €"},
        {std::string("a\0b", 3), "ab"},
        {"ok\xff\xfe", "ok\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"<b>nicht fett</b> &amp;", "<b>nicht fett</b> &amp;"},  // plain text, never markup
    };
    for (const auto& c : cases) {
        auto tf = field();
        tf->setText(c.in);
        EXPECT_EQ(tf->text(), c.out);
        // length counts characters as g_utf8_strlen does, so the first case is 7 even though it
        // holds more bytes.
        EXPECT_EQ(tf->length(), g_utf8_strlen(c.out.data(), -1));
    }
}

}  // namespace
