#pragma once

#include "platform/display/InteractiveObject.h"
#include "platform/text/TextFieldAutoSize.h"
#include "platform/text/TextFieldType.h"
#include "platform/text/TextFormat.h"

#include <pango/pango.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class FocusEvent;

// A box of laid-out text, shown or edited. Indices count characters (code points). The box
// is the field's own size: writing width or height resizes it instead of scaling, and the
// text sits 2 pixels inside it, so an auto-sized box is 4 pixels larger than its text.
class TextField : public InteractiveObject {
public:
    TextField();

    const std::string& text() const { return text_; }
    // Replaces the whole text, formatted with the default format; sends no CHANGE.
    void setText(const std::string& utf8);
    int length() const { return static_cast<int>(formats_.size()); }

    // The format of text set or typed from now on; unset properties keep their value.
    const TextFormat& defaultTextFormat() const { return default_; }
    void setDefaultTextFormat(const TextFormat& format);
    // Applies the set properties of `format` to the characters [beginIndex, endIndex); with
    // the defaults to the whole text, with only beginIndex to that one character.
    void setTextFormat(const TextFormat& format, int beginIndex = -1, int endIndex = -1);

    // Kept for the callers; every face is reached through the same font library, so embedded
    // and device text render alike.
    bool embedFonts() const { return embedFonts_; }
    void setEmbedFonts(bool v) { embedFonts_ = v; }
    const std::string& autoSize() const { return autoSize_; }
    void setAutoSize(const std::string& mode);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool v);
    // A multi-line input field takes the enter key as a line break.
    bool multiline() const { return multiline_; }
    void setMultiline(bool v) { multiline_ = v; }
    const std::string& type() const { return type_; }
    void setType(const std::string& t);
    // The most characters the user can bring the text to; 0: no limit.
    int maxChars() const { return maxChars_; }
    void setMaxChars(int n) { maxChars_ = n < 0 ? 0 : n; }
    bool selectable() const { return selectable_; }
    void setSelectable(bool v) { selectable_ = v; }
    bool border() const { return border_; }
    void setBorder(bool v);
    bool background() const { return background_; }
    void setBackground(bool v);

    // The size of the laid-out text, without the gutter.
    double textWidth() const { return textWidth_; }
    double textHeight() const { return textHeight_; }

    void setSelection(int beginIndex, int endIndex);
    int selectionBeginIndex() const { return static_cast<int>(std::min(anchor_, caret_)); }
    int selectionEndIndex() const { return static_cast<int>(std::max(anchor_, caret_)); }
    int caretIndex() const { return static_cast<int>(caret_); }

    void setWidth(double w) override;
    void setHeight(double h) override;

    bool acceptsTextInput() const override { return type_ == TextFieldType::INPUT; }
    // Typed text replaces the selection, cut to what maxChars leaves room for; CHANGE follows
    // every edit that changed the text.
    void textInput(const std::string& utf8) override;
    // Backspace, delete, arrows, home, end, and enter in a multi-line field.
    void keyInput(std::uint32_t keyCode, std::uint32_t charCode) override;

    Rectangle contentBounds() const override { return {0, 0, boxWidth_, boxHeight_}; }
    void paintContent(cairo_t* cr, double alpha) const override;
    bool hitContent(double lx, double ly) const override { return contentBounds().contains(lx, ly); }

private:
    struct LayoutDeleter {
        void operator()(PangoLayout* l) const { g_object_unref(l); }
    };
    using FormatPtr = std::shared_ptr<const TextFormat>;

    // Lays the text out again, measures it and fits the box when auto-sizing.
    void relayout();
    // Replaces the characters [from, to) by `insert` in the default format; the caret ends
    // after the insertion. Returns whether the text changed.
    bool replace(std::size_t from, std::size_t to, const std::string& insert);
    void userEdit(std::size_t from, std::size_t to, const std::string& insert);
    void moveCaret(std::size_t index);
    std::size_t byteAt(std::size_t index) const { return offsets_[index]; }
    std::size_t indexAtByte(std::size_t byte) const;
    // The line of the caret as a character range.
    std::pair<std::size_t, std::size_t> caretLine() const;
    std::size_t verticalMove(int lines) const;
    const TextFormat& paragraphFormat() const { return formats_.empty() ? default_ : *formats_.front(); }
    bool showsEditing() const;
    double textOffsetX() const;
    double textOffsetY() const;
    void focusHandler(FocusEvent& e);

    std::string text_;
    std::vector<FormatPtr> formats_;  // one per character
    std::vector<std::size_t> offsets_;  // byte offset of each character, and of the end
    TextFormat default_;
    std::unique_ptr<PangoLayout, LayoutDeleter> layout_;

    double boxWidth_ = 100, boxHeight_ = 100;
    double textWidth_ = 0, textHeight_ = 0;
    std::size_t anchor_ = 0, caret_ = 0;
    bool embedFonts_ = false;
    std::string autoSize_ = TextFieldAutoSize::NONE;
    bool wordWrap_ = false;
    bool multiline_ = false;
    std::string type_ = TextFieldType::DYNAMIC;
    int maxChars_ = 0;
    bool selectable_ = true;
    bool border_ = false;
    bool background_ = false;
};

}  // namespace platform
