/*
 * A text field that keeps UTF-8 text with one shared format pointer per character, so
 * formats_.size() is the character count. Every change of text, format, size or wrapping goes
 * through relayout, which rebuilds the byte offsets, the Pango layout with its runs of equal
 * formats, the measured size and the auto-sized box. Typing and keys go through textInput and
 * keyInput to replace; userEdit then dispatches CHANGE. anchor_ and caret_ are character indices.
 * paintContent draws the background, selection, text, caret and border as one group faded by
 * alpha.
 */
#include "platform/text/TextField.h"

#include "platform/display/Stage.h"
#include "platform/events/FocusEvent.h"
#include "platform/events/Keyboard.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/TextFormatAlign.h"

#include <pango/pangocairo.h>

#include <cmath>

namespace platform {

namespace {
// Margin in pixels between the box edge and the text on every side.
constexpr double kGutter = 2;

// Text from outside as valid UTF-8 without NUL characters, which would cut it short in Pango.
std::string cleanText(const std::string& in) {
    // NULs are removed first, because a NUL would otherwise stay in the text and cut it short in
    // Pango.
    std::string s;
    s.reserve(in.size());
    for (char c : in)
        if (c != '\0') s += c;
    // Invalid byte sequences are replaced, so later character counts and offsets walk the text
    // safely.
    gchar* valid = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

// Keeps at most `n` characters of a valid UTF-8 text.
std::string firstChars(const std::string& s, std::size_t n) {
    // Counts characters, not bytes, so a multi-byte character is never split.
    const char* end = g_utf8_offset_to_pointer(s.data(), static_cast<glong>(n));
    return s.substr(0, static_cast<std::size_t>(end - s.data()));
}

TextFormat fullDefault() {
    // Every field of the default is set, so characters made from it carry complete formats.
    TextFormat f("Times New Roman", 12, 0x000000, false);
    f.align = TextFormatAlign::LEFT;
    return f;
}

double alignFactor(const TextFormat& f) {
    if (f.align == TextFormatAlign::CENTER) return 0.5;
    if (f.align == TextFormatAlign::RIGHT) return 1;
    return 0;
}

PangoAlignment pangoAlignment(const TextFormat& f) {
    if (f.align == TextFormatAlign::CENTER) return PANGO_ALIGN_CENTER;
    if (f.align == TextFormatAlign::RIGHT) return PANGO_ALIGN_RIGHT;
    return PANGO_ALIGN_LEFT;
}
}  // namespace

// Laying out at once gives layout_ and offsets_ valid values before any paint or caret query.
TextField::TextField() : default_(fullDefault()) {
    addEventListener(FocusEvent::FOCUS_IN, this, &TextField::focusHandler);
    addEventListener(FocusEvent::FOCUS_OUT, this, &TextField::focusHandler);
    relayout();
}

void TextField::setText(const std::string& utf8) {
    text_ = cleanText(utf8);
    // All characters share one copy of the default format; the caret and anchor go to the end.
    auto format = std::make_shared<const TextFormat>(default_);
    formats_.assign(static_cast<std::size_t>(g_utf8_strlen(text_.data(), static_cast<gssize>(text_.size()))),
                    format);
    anchor_ = caret_ = formats_.size();
    relayout();
}

// Only text set or typed later gets this format; existing characters keep theirs, and there is no
// relayout.
void TextField::setDefaultTextFormat(const TextFormat& format) { default_ = default_.mergedWith(format); }

void TextField::setTextFormat(const TextFormat& format, int beginIndex, int endIndex) {
    int n = length();
    // A negative begin formats the whole text; a negative end formats one character. With 5
    // characters, (2, -1) gives 2..3 and (3, 10) is clamped to 3..5.
    if (beginIndex < 0) {
        beginIndex = 0;
        endIndex = n;
    } else if (endIndex < 0) {
        endIndex = beginIndex + 1;
    }
    beginIndex = std::clamp(beginIndex, 0, n);
    endIndex = std::clamp(endIndex, beginIndex, n);
    // Characters that shared a format share the merged one too.
    FormatPtr last, merged;
    // Sharing is kept by pointer: a run of characters with the same pointer gets one merged
    // format, so runs stay cheap to compare.
    for (int i = beginIndex; i < endIndex; ++i) {
        auto& f = formats_[static_cast<std::size_t>(i)];
        if (f != last) {
            last = f;
            merged = std::make_shared<const TextFormat>(f->mergedWith(format));
        }
        f = merged;
    }
    relayout();
}

void TextField::setAutoSize(const std::string& mode) {
    autoSize_ = mode;
    relayout();
}

void TextField::setWordWrap(bool v) {
    wordWrap_ = v;
    relayout();
}

void TextField::setType(const std::string& t) {
    type_ = t;
    invalidateContent();
}

void TextField::setBorder(bool v) {
    border_ = v;
    invalidateContent();
}

void TextField::setBackground(bool v) {
    background_ = v;
    invalidateContent();
}

void TextField::setSelection(int beginIndex, int endIndex) {
    anchor_ = static_cast<std::size_t>(std::clamp(beginIndex, 0, length()));
    caret_ = static_cast<std::size_t>(std::clamp(endIndex, 0, length()));
    invalidateContent();
}

// The box takes the new size as shown in the parent, so a scaled field scales it back.
void TextField::setWidth(double w) {
    // The box is 100 and shown at 200 when scaleX is 2; setWidth(300) makes it 100 * 300 / 200 =
    // 150. A zero width falls back to the scale, and with scale 0 the box keeps its size.
    double shown = width();
    if (shown > 0)
        boxWidth_ *= w / shown;
    else if (scaleX() != 0)
        boxWidth_ = w / std::abs(scaleX());
    boxWidth_ = std::max(0.0, boxWidth_);
    relayout();
}

void TextField::setHeight(double h) {
    double shown = height();
    if (shown > 0)
        boxHeight_ *= h / shown;
    else if (scaleY() != 0)
        boxHeight_ = h / std::abs(scaleY());
    boxHeight_ = std::max(0.0, boxHeight_);
    relayout();
}

void TextField::relayout() {
    offsets_.clear();
    // One byte offset per character plus the total length, so indexAtByte maps the end of the text
    // to the character count.
    for (const char* p = text_.data(); p < text_.data() + text_.size(); p = g_utf8_next_char(p))
        offsets_.push_back(static_cast<std::size_t>(p - text_.data()));
    offsets_.push_back(text_.size());

    layout_.reset(pango_layout_new(FontLibrary::context()));
    PangoLayout* l = layout_.get();
    pango_layout_set_text(l, text_.data(), static_cast<int>(text_.size()));
    // The paragraph format sets the base font and alignment; the per-run attributes below override
    // the font and colour.
    const TextFormat& para = paragraphFormat();
    pango_layout_set_font_description(l, FontLibrary::describe(para).get());
    pango_layout_set_alignment(l, pangoAlignment(para));

    PangoAttrList* attrs = pango_attr_list_new();
    // Runs merge neighbours with equal formats by value: formats A, A, B give the runs [0, 2) and
    // [2, 3).
    for (std::size_t i = 0; i < formats_.size();) {
        std::size_t j = i + 1;
        while (j < formats_.size() && *formats_[j] == *formats_[i]) ++j;
        const TextFormat& f = *formats_[i];
        auto fd = FontLibrary::describe(f);
        std::uint32_t rgb = f.color.value_or(0);
        PangoAttribute* attrList[] = {
            pango_attr_font_desc_new(fd.get()),
            pango_attr_foreground_new(static_cast<guint16>(((rgb >> 16) & 0xFF) * 257),
                                      static_cast<guint16>(((rgb >> 8) & 0xFF) * 257),
                                      static_cast<guint16>((rgb & 0xFF) * 257)),
        };
        for (PangoAttribute* a : attrList) {
            a->start_index = static_cast<guint>(byteAt(i));
            a->end_index = static_cast<guint>(byteAt(j));
            pango_attr_list_insert(attrs, a);
        }
        i = j;
    }
    // The layout takes its own reference, so the local one is dropped.
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);

    // Without word wrap the layout has no width, so lines break only at newlines.
    if (wordWrap_) {
        pango_layout_set_width(l, static_cast<int>(std::max(0.0, boxWidth_ - 2 * kGutter) * PANGO_SCALE));
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    }

    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    textWidth_ = static_cast<double>(logical.width) / PANGO_SCALE;
    textHeight_ = static_cast<double>(logical.height) / PANGO_SCALE;

    if (autoSize_ != TextFieldAutoSize::NONE) {
        // When wrapping, the width stays as set and only the height follows the text; otherwise
        // the box fits the text plus both gutters.
        double newWidth = wordWrap_ ? boxWidth_ : textWidth_ + 2 * kGutter;
        // A centred field keeps its middle where it was, along its own horizontal axis.
        if (autoSize_ == TextFieldAutoSize::CENTER && newWidth != boxWidth_) {
            // A box of 100 that shrinks to 60 shifts by 20, moved along the field's own x axis in
            // the parent, so the middle stays put.
            double shift = (boxWidth_ - newWidth) / 2;
            setX(x() + shift * matrix().a);
            setY(y() + shift * matrix().b);
        }
        boxWidth_ = newWidth;
        boxHeight_ = textHeight_ + 2 * kGutter;
    }
    // The clamps keep the caret and anchor valid after text was shortened.
    anchor_ = std::min(anchor_, formats_.size());
    caret_ = std::min(caret_, formats_.size());
    invalidateContent();
}

std::size_t TextField::indexAtByte(std::size_t byte) const {
    // A byte at the start of a character gives its index, and a byte inside a character gives the
    // next one. With offsets 0, 1, 3, 4, both byte 2 and byte 3 give 2.
    return static_cast<std::size_t>(std::lower_bound(offsets_.begin(), offsets_.end(), byte) - offsets_.begin());
}

bool TextField::replace(std::size_t from, std::size_t to, const std::string& insert) {
    // A no-op edit returns false, so no CHANGE is dispatched for it.
    if (from == to && insert.empty()) return false;
    std::size_t count = static_cast<std::size_t>(g_utf8_strlen(insert.data(), static_cast<gssize>(insert.size())));
    // The byte positions come from the offsets of the last relayout, so the text must be edited
    // before relayout runs again. Inserted characters take the default format.
    text_.replace(byteAt(from), byteAt(to) - byteAt(from), insert);
    auto format = std::make_shared<const TextFormat>(default_);
    formats_.erase(formats_.begin() + static_cast<std::ptrdiff_t>(from),
                   formats_.begin() + static_cast<std::ptrdiff_t>(to));
    formats_.insert(formats_.begin() + static_cast<std::ptrdiff_t>(from), count, format);
    anchor_ = caret_ = from + count;
    relayout();
    return true;
}

void TextField::userEdit(std::size_t from, std::size_t to, const std::string& insert) {
    if (!replace(from, to, insert)) return;
    Event change(Event::CHANGE, true, false);
    dispatchEvent(change);
}

void TextField::textInput(const std::string& utf8) {
    if (!acceptsTextInput()) return;
    std::string s;
    // Carriage returns count as newlines; newlines are dropped unless the field is multiline.
    for (char c : cleanText(utf8)) {
        if (c == '\r') c = '\n';
        if (c != '\n' || multiline_) s += c;
    }
    if (s.empty()) return;
    std::size_t from = static_cast<std::size_t>(selectionBeginIndex());
    std::size_t to = static_cast<std::size_t>(selectionEndIndex());
    if (maxChars_ > 0) {
        // `kept` is the number of characters outside the selection: with maxChars 10, length 8 and
        // 2 selected, kept is 6 and room is 4.
        std::size_t kept = formats_.size() - (to - from);
        std::size_t room = kept < static_cast<std::size_t>(maxChars_) ? maxChars_ - kept : 0;
        s = firstChars(s, room);
        if (s.empty()) return;
    }
    userEdit(from, to, s);
}

void TextField::keyInput(std::uint32_t keyCode, std::uint32_t /*charCode*/) {
    if (!acceptsTextInput()) return;
    std::size_t from = static_cast<std::size_t>(selectionBeginIndex());
    std::size_t to = static_cast<std::size_t>(selectionEndIndex());
    bool selection = from != to;
    switch (keyCode) {
    case Keyboard::BACKSPACE:
        if (selection) userEdit(from, to, "");
        else if (caret_ > 0) userEdit(caret_ - 1, caret_, "");
        break;
    case Keyboard::DELETE:
        if (selection) userEdit(from, to, "");
        else if (caret_ < formats_.size()) userEdit(caret_, caret_ + 1, "");
        break;
    case Keyboard::LEFT:
        // With a selection, Left and Right collapse it to its left or right edge instead of moving
        // the caret.
        moveCaret(selection ? from : (caret_ > 0 ? caret_ - 1 : 0));
        break;
    case Keyboard::RIGHT:
        moveCaret(selection ? to : std::min(caret_ + 1, formats_.size()));
        break;
    case Keyboard::UP:
        moveCaret(verticalMove(-1));
        break;
    case Keyboard::DOWN:
        moveCaret(verticalMove(1));
        break;
    case Keyboard::HOME_KEY:
        moveCaret(caretLine().first);
        break;
    case Keyboard::END:
        moveCaret(caretLine().second);
        break;
    case Keyboard::ENTER:
        // Enter goes through textInput, so it obeys maxChars and the input checks.
        if (multiline_) textInput("\n");
        break;
    default:
        break;
    }
}

void TextField::moveCaret(std::size_t index) {
    anchor_ = caret_ = index;
    invalidateContent();
}

std::pair<std::size_t, std::size_t> TextField::caretLine() const {
    int line = 0, xPos = 0;
    // The caret's line is looked up by byte; the range returned is in characters, ending where
    // Pango's line length ends.
    pango_layout_index_to_line_x(layout_.get(), static_cast<int>(byteAt(caret_)), FALSE, &line, &xPos);
    PangoLayoutLine* l = pango_layout_get_line_readonly(layout_.get(), line);
    if (!l) return {caret_, caret_};
    std::size_t start = static_cast<std::size_t>(l->start_index);
    return {indexAtByte(start), indexAtByte(start + static_cast<std::size_t>(l->length))};
}

std::size_t TextField::verticalMove(int lines) const {
    int line = 0, xPos = 0;
    pango_layout_index_to_line_x(layout_.get(), static_cast<int>(byteAt(caret_)), FALSE, &line, &xPos);
    int target = line + lines;
    // Moving above the first line goes to the start; moving below the last line goes to the end.
    if (target < 0) return 0;
    if (target >= pango_layout_get_line_count(layout_.get())) return formats_.size();
    PangoLayoutLine* l = pango_layout_get_line_readonly(layout_.get(), target);
    int index = 0, trailing = 0;
    // The caret's x on its own line is kept on the target line; `trailing` moves past the
    // character under it when x falls on that character's far half.
    pango_layout_line_x_to_index(l, xPos, &index, &trailing);
    std::size_t i = indexAtByte(static_cast<std::size_t>(index)) + static_cast<std::size_t>(trailing);
    return std::min(i, formats_.size());
}

bool TextField::showsEditing() const {
    Stage* s = stage();
    // Caret and selection show only while this field has the stage focus.
    return s && s->focus() == this && (acceptsTextInput() || selectable_);
}

double TextField::textOffsetX() const {
    // Wrapped layouts have a width, so Pango aligns them itself.
    if (wordWrap_) return kGutter;
    double inner = boxWidth_ - 2 * kGutter;
    // Spare width times the align factor: a box of 100 and text of 50, centred, gives inner 96,
    // spare 46 and offset 2 + 23 = 25.
    double offset = kGutter + std::max(0.0, inner - textWidth_) * alignFactor(paragraphFormat());
    // A single line longer than the box scrolls so that the caret stays in view.
    if (acceptsTextInput()) {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout_.get(), static_cast<int>(byteAt(caret_)), &strong, nullptr);
        double caretX = offset + static_cast<double>(strong.x) / PANGO_SCALE;
        if (caretX > boxWidth_ - kGutter) offset -= caretX - (boxWidth_ - kGutter);
    }
    return offset;
}

double TextField::textOffsetY() const {
    // A multi-line input taller than its box scrolls so that the caret's line stays in view.
    if (!acceptsTextInput() || textHeight_ + 2 * kGutter <= boxHeight_) return kGutter;
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout_.get(), static_cast<int>(byteAt(caret_)), &strong, nullptr);
    double caretBottom = kGutter + static_cast<double>(strong.y + strong.height) / PANGO_SCALE;
    return caretBottom > boxHeight_ - kGutter ? kGutter - (caretBottom - (boxHeight_ - kGutter)) : kGutter;
}

void TextField::paintContent(cairo_t* cr, double alpha) const {
    if (boxWidth_ <= 0 || boxHeight_ <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, boxWidth_, boxHeight_);
    cairo_clip(cr);
    // The group lets alpha fade the whole field once, instead of each layer separately.
    cairo_push_group(cr);
    if (background_) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    double ox = textOffsetX();
    double oy = textOffsetY();
    bool editing = showsEditing();
    if (editing && anchor_ != caret_) {
        int begin = static_cast<int>(byteAt(static_cast<std::size_t>(selectionBeginIndex())));
        int end = static_cast<int>(byteAt(static_cast<std::size_t>(selectionEndIndex())));
        cairo_set_source_rgb(cr, 0.65, 0.8, 1.0);
        PangoLayoutIter* it = pango_layout_get_iter(layout_.get());
        // The highlight rectangles of every line are collected into one path and filled once,
        // under the text.
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
            int y0 = 0, y1 = 0;
            pango_layout_iter_get_line_yrange(it, &y0, &y1);
            int* ranges = nullptr;
            int n = 0;
            pango_layout_line_get_x_ranges(line, begin, end, &ranges, &n);
            for (int r = 0; r < n; ++r)
                cairo_rectangle(cr, ox + static_cast<double>(ranges[2 * r]) / PANGO_SCALE,
                                oy + static_cast<double>(y0) / PANGO_SCALE,
                                static_cast<double>(ranges[2 * r + 1] - ranges[2 * r]) / PANGO_SCALE,
                                static_cast<double>(y1 - y0) / PANGO_SCALE);
            g_free(ranges);
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        cairo_fill(cr);
    }
    cairo_move_to(cr, ox, oy);
    pango_cairo_show_layout(cr, layout_.get());
    // A caret 1 pixel wide, drawn only when nothing is selected, in the default format's colour.
    if (editing && acceptsTextInput() && anchor_ == caret_) {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout_.get(), static_cast<int>(byteAt(caret_)), &strong, nullptr);
        std::uint32_t rgb = default_.color.value_or(0);
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
        cairo_rectangle(cr, ox + static_cast<double>(strong.x) / PANGO_SCALE, oy + static_cast<double>(strong.y) / PANGO_SCALE,
                        1, static_cast<double>(strong.height) / PANGO_SCALE);
        cairo_fill(cr);
    }
    if (border_) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        // Half-pixel offsets put the 1-pixel border on whole pixels when the field is unscaled.
        cairo_rectangle(cr, 0.5, 0.5, boxWidth_ - 1, boxHeight_ - 1);
        cairo_stroke(cr);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void TextField::focusHandler(FocusEvent& e) {
    // Focus events that reach this field from other targets are ignored.
    if (e.target() != this) return;
    // An input field that gains the focus brings up the keyboard, as the device does.
    if (e.type() == FocusEvent::FOCUS_IN && acceptsTextInput()) requestSoftKeyboard();
    // Repaints on both gaining and losing focus, so the caret and selection appear or disappear.
    invalidateContent();
}

}  // namespace platform
