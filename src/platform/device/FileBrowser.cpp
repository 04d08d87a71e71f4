/*
 * Draws a full-screen file picker over the stage and answers a File's request to choose files.
 * open() reads the start folder into listing_, takes the stage's key and resize events and adds
 * the browser to the stage. Rows are drawn by a small pool of sprites that layoutRows() binds to
 * list indices as scroll_ changes. Touches land on the browser itself: a press in the list that
 * moves more than kSlop scrolls, and any other press is a tap, resolved to a row or button by its
 * position. Checked paths collect in picked_ across folders; confirm() and cancel() close the
 * browser first, then send SELECT_MULTIPLE or CANCEL to the requester if it still exists. When
 * hasParentRow() holds, row 0 is the ".." row, and entryAt() shifts indices by one.
 */
#include "platform/device/FileBrowser.h"

#include "platform/display/Stage.h"
#include "platform/events/Keyboard.h"
#include "platform/filesystem/FileListEvent.h"
#include "platform/filesystem/IOError.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormatAlign.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr std::uint32_t kPaper = 0xF4F1EA;
constexpr std::uint32_t kInk = 0x222222;
constexpr std::uint32_t kBar = 0x2B2B2B;
constexpr std::uint32_t kMuted = 0xB8B8B8;
constexpr std::uint32_t kHighlight = 0xFFE39A;
constexpr std::uint32_t kPicked = 0xD6EFCB;
constexpr std::uint32_t kAccept = 0x3C9A3C;
constexpr std::uint32_t kDisabled = 0x8A8A8A;
constexpr std::uint32_t kCancel = 0x6B6B6B;
constexpr std::uint32_t kFolder = 0xE8B64A;
// Movement that turns a touch into a scroll instead of a tap.
constexpr double kSlop = 12;

// Labels cannot be selected or take the mouse, and they stay on one line.
std::shared_ptr<TextField> label(double size, std::uint32_t color, bool bold = false,
                                 const std::string& align = TextFormatAlign::LEFT) {
    auto t = make<TextField>();
    TextFormat f("_sans", size, color, bold);
    f.align = align;
    t->setDefaultTextFormat(f);
    t->setSelectable(false);
    t->setMouseEnabled(false);
    t->setWordWrap(false);
    return t;
}

// Decodes one UTF-8 sequence at `i`; returns its length, 0 when it is not valid UTF-8.
std::size_t utf8Length(const std::string& s, std::size_t i, char32_t& cp) {
    // b(k) reads byte i + k; it is read past the lead byte only after the sequence is known to fit
    // in the string.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    // The lead byte gives the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4; a continuation byte or 11111xxx gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    // The mask keeps the lead byte's payload bits; for a two-byte sequence, 0x7F >> 2 is 0x1F.
    cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Each length has a smallest code point it may carry, which rejects overlong forms: C0 80
    // decodes to 0, which is below 0x80, so it returns 0. Values above 0x10FFFF and surrogate
    // halves are rejected as well.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

struct FileBrowser::Row {
    std::shared_ptr<Sprite> sprite = make<Sprite>();
    std::shared_ptr<Sprite> icon = make<Sprite>();
    std::shared_ptr<TextField> name;
    // SIZE_MAX marks a sprite bound to no list index, so the next drawRow() redraws it in full.
    std::size_t bound = SIZE_MAX;
    int state = -1;  // what the row was last drawn as: highlight and check, to skip redraws
};

FileBrowser::FileBrowser(Stage& stage, std::filesystem::path startFolder)
    : stage_(stage), start_(std::move(startFolder)) {
    header_ = make<Sprite>();
    list_ = make<Sprite>();
    footer_ = make<Sprite>();
    cancelButton_ = make<Sprite>();
    openButton_ = make<Sprite>();
    noticeBox_ = make<Sprite>();
    titleText_ = label(40, 0xFFFFFF, true);
    filterText_ = label(26, kMuted);
    folderText_ = label(24, kMuted);
    cancelText_ = label(32, 0xFFFFFF, true, TextFormatAlign::CENTER);
    openText_ = label(32, 0xFFFFFF, true, TextFormatAlign::CENTER);
    noticeText_ = label(26, 0xFFFFFF, false, TextFormatAlign::CENTER);
    cancelText_->setText("Abbrechen");
    header_->addChild(titleText_);
    header_->addChild(filterText_);
    header_->addChild(folderText_);
    cancelButton_->addChild(cancelText_);
    openButton_->addChild(openText_);
    footer_->addChild(cancelButton_);
    footer_->addChild(openButton_);
    noticeBox_->addChild(noticeText_);
    addChild(list_);
    addChild(header_);
    addChild(footer_);
    // Children added later draw above earlier ones, so the header and footer cover rows that
    // scroll beneath them, and the notice lies on top.
    addChild(noticeBox_);
    // Every touch is the browser's own: rows and buttons are found from the point.
    setMouseChildren(false);
    addEventListener(MouseEvent::MOUSE_DOWN, this, &FileBrowser::downHandler);
    addEventListener(MouseEvent::MOUSE_MOVE, this, &FileBrowser::moveHandler);
    addEventListener(MouseEvent::MOUSE_UP, this, &FileBrowser::upHandler);
}

FileBrowser::~FileBrowser() {
    // The picker is unregistered only if it is still this one, so a newer browser's registration
    // survives.
    if (File::filePicker() == this) File::setFilePicker(nullptr);
}

std::shared_ptr<FileBrowser> FileBrowser::install(Stage& stage, std::filesystem::path startFolder) {
    auto browser = make<FileBrowser>(stage, std::move(startFolder));
    // The registration holds a raw pointer, which the destructor removes, so the returned pointer
    // must be kept for as long as the browser serves.
    File::setFilePicker(browser.get());
    return browser;
}

void FileBrowser::open(File& requester, const std::string& title, const std::vector<FileFilter>& filters) {
    requester_ = &requester;
    // The life token later shows whether the requester still exists; keepRequester_ also holds it
    // alive while the browser is open, if the requester is owned by a shared pointer.
    requesterLife_ = requester.lifeToken();
    keepRequester_ = requester.weak_from_this().lock();
    title_ = title;
    filters_ = filters;
    picked_.clear();
    notice_.clear();
    // Cleared so enter() finds no previous folder and does not look for one to highlight.
    folder_.clear();
    if (!enter(start_)) {
        // Nothing to show but the way up from a folder that cannot be read.
        folder_ = start_;
        listing_ = {};
        highlight_ = 0;
        scroll_ = 0;
    }
    open_ = true;
    // Typing goes to the browser, not to a text field of the page below.
    stage_.setFocus(nullptr);
    // Before the page below hears them, whether the stage or a focused object is the target.
    stage_.addEventListener(KeyboardEvent::KEY_DOWN, this, &FileBrowser::keyHandler, true, 100);
    stage_.addEventListener(KeyboardEvent::KEY_DOWN, this, &FileBrowser::keyHandler, false, 100);
    stage_.addEventListener(Event::RESIZE, this, &FileBrowser::resizeHandler);
    stage_.addChild(self());
    layout();
}

void FileBrowser::close() {
    open_ = false;
    // With pressed_ cleared, a release that arrives after closing is not taken as a tap.
    pressed_ = dragging_ = false;
    stage_.removeEventListener(KeyboardEvent::KEY_DOWN, this, &FileBrowser::keyHandler, true);
    stage_.removeEventListener(KeyboardEvent::KEY_DOWN, this, &FileBrowser::keyHandler, false);
    stage_.removeEventListener(Event::RESIZE, this, &FileBrowser::resizeHandler);
    if (parent()) parent()->removeChild(this);
}

const DirectoryListing::Entry* FileBrowser::entryAt(std::size_t row) const {
    if (hasParentRow()) {
        if (row == 0) return nullptr;
        --row;
    }
    return row < listing_.entries().size() ? &listing_.entries()[row] : nullptr;
}

std::string FileBrowser::rowLabel(std::size_t row) const {
    const auto* e = entryAt(row);
    // A null entry is the parent row, shown as "..".
    return e ? e->name : "..";
}

bool FileBrowser::enter(const std::filesystem::path& folder) {
    try {
        // The folder is read before any state changes, so one that cannot be read leaves the
        // browser on the folder it was showing.
        listing_ = DirectoryListing::read(folder, filters_);
    } catch (const IOError&) {
        showNotice("Dieser Ordner kann nicht gelesen werden.");
        return false;
    }
    std::filesystem::path previous = folder_;
    folder_ = folder;
    scroll_ = 0;
    // The highlight starts on the first file, or on the folder just left when going up.
    std::size_t first = (hasParentRow() ? 1 : 0) + listing_.folderCount();
    // When that index is past the last row, as in a folder without files, the highlight falls back
    // to row 0.
    highlight_ = first < rowCount() ? first : 0;
    // Going up is recognised when the old folder's parent is the new folder; the row naming the
    // folder just left then takes the highlight.
    if (!previous.empty() && previous.parent_path() == folder_) {
        for (std::size_t r = 0; r < rowCount(); ++r)
            if (const auto* e = entryAt(r); e && e->directory && e->name == previous.filename()) highlight_ = r;
    }
    // An empty listing shows a message, and any other listing clears the earlier notice.
    notice_ = listing_.entries().empty() ? "Hier gibt es nichts zum Öffnen." : "";
    // While open() runs, open_ is still false and open() lays out afterwards itself.
    if (open_) layout();
    return true;
}

void FileBrowser::goUp() {
    // At the top, where there is no parent row, this does nothing.
    if (hasParentRow()) enter(folder_.parent_path());
}

void FileBrowser::activate(std::size_t row) {
    const auto* e = entryAt(row);
    if (!e) {
        goUp();
    } else if (e->directory) {
        enter(pathOf(*e));
    } else {
        toggle(row);
    }
}

void FileBrowser::toggle(std::size_t row) {
    const auto* e = entryAt(row);
    if (!e || e->directory) return;
    auto path = pathOf(*e);
    // erase() returns 0 when the path was not checked, so the same call both unchecks and checks.
    if (!picked_.erase(path)) picked_.insert(path);
    // Only the rows are redrawn; drawRow() skips rows whose look did not change.
    layoutRows();
    updateOpenButton();
}

void FileBrowser::moveHighlight(std::ptrdiff_t by) {
    if (rowCount() == 0) return;
    auto next = std::ptrdiff_t(highlight_) + by;
    // Clamped at both ends, so Up on row 0 stays on row 0.
    highlight_ = std::size_t(std::clamp<std::ptrdiff_t>(next, 0, std::ptrdiff_t(rowCount()) - 1));
    // Keep the highlighted row in view.
    double top = double(highlight_) * rowHeight_;
    // Scrolls by the least amount: up until the row's top meets the list top, or down until its
    // bottom meets the list bottom.
    if (top < scroll_)
        scrollTo(top);
    else if (top + rowHeight_ > scroll_ + listHeight_)
        scrollTo(top + rowHeight_ - listHeight_);
    else
        layoutRows();
}

void FileBrowser::scrollTo(double position) {
    // The furthest scroll puts the last row at the bottom; a list shorter than the view gives 0.
    double most = std::max(0.0, double(rowCount()) * rowHeight_ - listHeight_);
    scroll_ = std::clamp(position, 0.0, most);
    layoutRows();
}

std::vector<File> FileBrowser::pickedInShownOrder() const {
    std::vector<std::filesystem::path> paths(picked_.begin(), picked_.end());
    // Folder by folder, each in the order its listing shows.
    std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
        // Paths are grouped by their parent folder, and within one folder they follow the
        // listing's name order.
        if (a.parent_path() != b.parent_path()) return a.parent_path() < b.parent_path();
        return DirectoryListing::nameBefore(a.filename().string(), b.filename().string());
    });
    std::vector<File> files;
    files.reserve(paths.size());
    for (const auto& p : paths) files.emplace_back(p.string());
    return files;
}

void FileBrowser::confirm() {
    if (picked_.empty()) {
        // Enter on a file with nothing checked opens that one file.
        const auto* e = entryAt(highlight_);
        // With no file under the highlight, there is nothing to open.
        if (!e || e->directory) return;
        picked_.insert(pathOf(*e));
    }
    std::vector<File> files = pickedInShownOrder();
    File* requester = requesterLife_.expired() ? nullptr : requester_;
    // Moved into a local so the requester stays alive through the dispatch below, while the
    // browser itself lets go of it.
    auto keep = std::move(keepRequester_);
    close();
    // After closing, so that a listener may open the next browser.
    if (requester) {
        FileListEvent e(FileListEvent::SELECT_MULTIPLE, std::move(files));
        requester->dispatchEvent(e);
    }
}

void FileBrowser::cancel() {
    File* requester = requesterLife_.expired() ? nullptr : requester_;
    auto keep = std::move(keepRequester_);
    close();
    if (requester) {
        Event e(Event::CANCEL);
        requester->dispatchEvent(e);
    }
}

void FileBrowser::showNotice(std::string text) {
    notice_ = std::move(text);
    if (open_) layout();
}

std::string FileBrowser::displayName(const std::string& name, std::size_t maxChars) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        std::size_t n = utf8Length(name, i, cp);
        // Control characters count as bad as well, so they cannot disturb the one-line text.
        bool control = n && (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0));
        // An invalid byte or a control character becomes a fixed replacement sequence; each bad
        // byte gets its own.
        chars.push_back(n && !control ? name.substr(i, n) : "\xEF\xBF\xBD");
        i += n ? n : 1;
    }
    // For example, with maxChars 9 and a 20-character name, keepHead and keepTail are both 4, so
    // four characters stay on each side of one marker, 9 in all. A limit below 3 shortens nothing.
    if (chars.size() > maxChars && maxChars >= 3) {
        std::size_t keepHead = (maxChars - 1) / 2, keepTail = maxChars - 1 - keepHead;
        chars.erase(chars.begin() + std::ptrdiff_t(keepHead), chars.end() - std::ptrdiff_t(keepTail));
        chars.insert(chars.begin() + std::ptrdiff_t(keepHead), "\xE2\x80\xA6");
    }
    std::string out;
    for (const auto& c : chars) out += c;
    return out;
}

void FileBrowser::layout() {
    double w = stage_.stageWidth(), h = stage_.stageHeight();
    // One unit is a pixel of the 640-wide phone; smaller and landscape stages scale down.
    unit_ = std::min(w, h) / 640.0;
    double u = unit_;
    double headerH = 168 * u, footerH = 116 * u;
    rowHeight_ = 84 * u;
    listTop_ = headerH;
    // The list keeps at least one row's height, even on a stage too short for the header and
    // footer.
    listHeight_ = std::max(rowHeight_, h - headerH - footerH);

    // The browser's own fill covers the whole stage, so the page below is hidden.
    graphics().clear();
    graphics().beginFill(kPaper);
    graphics().drawRect(0, 0, w, h);
    graphics().endFill();

    auto& hg = header_->graphics();
    hg.clear();
    hg.beginFill(kBar);
    hg.drawRect(0, 0, w, headerH);
    hg.endFill();
    auto place = [&](TextField& t, double size, double y, double height) {
        TextFormat f = t.defaultTextFormat();
        f.size = size * u;
        t.setDefaultTextFormat(f);
        t.setTextFormat(f);  // the text already shown takes the new size too
        t.setX(24 * u);
        t.setY(y * u);
        t.setWidth(w - 48 * u);
        t.setHeight(height * u);
    };
    // Allows about 13 units per header character, and never fewer than 8; at width 640 and unit 1,
    // (640 - 48) / 13 gives 45 characters.
    std::size_t lineChars = std::size_t(std::max(8.0, (w - 48 * u) / (13 * u)));
    titleText_->setText(displayName(title_, lineChars));
    place(*titleText_, 40, 12, 54);
    std::string filter;
    for (const auto& f : filters_) {
        if (!filter.empty()) filter += ", ";
        filter += f.description() + " (" + f.extension() + ")";
    }
    filterText_->setText(displayName(filter, lineChars));
    place(*filterText_, 26, 70, 36);
    folderText_->setText(displayName(folder_.string(), lineChars));
    place(*folderText_, 24, 114, 34);

    footer_->setY(h - footerH);
    auto& fg = footer_->graphics();
    fg.clear();
    fg.beginFill(kBar);
    fg.drawRect(0, 0, w, footerH);
    fg.endFill();
    // Two equal buttons with one gap at each side and one between; at width 640 and unit 1, each
    // button is (640 - 54) / 2 = 293 wide.
    double gap = 18 * u, bw = (w - 3 * gap) / 2, bh = footerH - 2 * gap;
    cancelButton_->setX(gap);
    cancelButton_->setY(gap);
    openButton_->setX(2 * gap + bw);
    openButton_->setY(gap);
    auto& cg = cancelButton_->graphics();
    cg.clear();
    cg.beginFill(kCancel);
    cg.drawRoundRect(0, 0, bw, bh, 24 * u);
    cg.endFill();
    for (auto* t : {cancelText_.get(), openText_.get()}) {
        TextFormat f = t->defaultTextFormat();
        f.size = 30 * u;
        t->setDefaultTextFormat(f);
        t->setWidth(bw);
        // The line is centred; its box ends with the button.
        t->setHeight((bh + 40 * u) / 2);
        t->setY((bh - 40 * u) / 2);
    }
    cancelText_->setText("Abbrechen");
    updateOpenButton();

    // The notice band sits just above the footer and appears only while there is a notice.
    noticeBox_->setVisible(!notice_.empty());
    if (!notice_.empty()) {
        double nh = 64 * u;
        auto& ng = noticeBox_->graphics();
        ng.clear();
        ng.beginFill(0x000000, 0.75);
        ng.drawRect(0, 0, w, nh);
        ng.endFill();
        noticeBox_->setY(h - footerH - nh);
        TextFormat f = noticeText_->defaultTextFormat();
        f.size = 24 * u;
        noticeText_->setDefaultTextFormat(f);
        noticeText_->setText(notice_);
        noticeText_->setWidth(w);
        noticeText_->setHeight(nh);
        noticeText_->setY((nh - 34 * u) / 2);
    }

    list_->setY(listTop_);
    // Enough rows for a screen and a part; they are reused as the list scrolls.
    std::size_t pool = std::size_t(std::ceil(listHeight_ / rowHeight_)) + 1;
    while (rows_.size() > pool) {
        list_->removeChild(rows_.back()->sprite);
        rows_.pop_back();
    }
    while (rows_.size() < pool) {
        auto row = std::make_unique<Row>();
        row->name = label(30, kInk);
        row->sprite->addChild(row->icon);
        row->sprite->addChild(row->name);
        list_->addChild(row->sprite);
        rows_.push_back(std::move(row));
    }
    for (auto& row : rows_) {
        // All bindings are dropped because the sizes may have changed, so every visible row
        // redraws.
        row->bound = SIZE_MAX;
        row->state = -1;
    }
    // scrollTo() clamps scroll_ again for the new sizes and lays out the rows.
    scrollTo(scroll_);
}

void FileBrowser::layoutRows() {
    // The scroll rect shows a window on the list starting at scroll_; row sprites keep their y in
    // the full list, so scrolling moves the window, not the rows.
    list_->setScrollRect(Rectangle{0, scroll_, double(stage_.stageWidth()), listHeight_});
    std::size_t first = std::size_t(scroll_ / rowHeight_);
    for (std::size_t i = first; i < first + rows_.size(); ++i) {
        // The index modulo the pool picks the sprite, so a row keeps its sprite while visible and
        // hands it to the row scrolling in; with 7 sprites, index 9 uses sprite 2.
        Row& row = *rows_[i % rows_.size()];
        if (i >= rowCount()) {
            row.sprite->setVisible(false);
            row.bound = SIZE_MAX;
            continue;
        }
        row.sprite->setVisible(true);
        drawRow(row, i);
    }
}

void FileBrowser::drawRow(Row& row, std::size_t index) {
    const auto* e = entryAt(index);
    bool folder = !e || e->directory;
    bool picked = e && !folder && picked_.count(pathOf(*e));
    // Bit 0 is the highlight and bit 1 is the check.
    int state = (index == highlight_ ? 1 : 0) | (picked ? 2 : 0);
    row.sprite->setY(double(index) * rowHeight_);
    // The position is always set; drawing is skipped when the same index is shown in the same
    // state.
    if (row.bound == index && row.state == state) return;
    double u = unit_, w = stage_.stageWidth(), h = rowHeight_;

    auto& g = row.sprite->graphics();
    g.clear();
    // The highlight colour takes precedence over the checked colour.
    g.beginFill(state & 1 ? kHighlight : picked ? kPicked : kPaper);
    g.drawRect(0, 0, w, h);
    g.endFill();
    g.beginFill(0xD8D3C8);
    g.drawRect(0, h - std::max(1.0, 2 * u), w, std::max(1.0, 2 * u));
    g.endFill();

    auto& ig = row.icon->graphics();
    ig.clear();
    double s = 44 * u, ix = 28 * u, iy = (h - s) / 2;
    if (folder) {
        ig.beginFill(kFolder);
        ig.drawRoundRect(ix, iy + 6 * u, s, s - 6 * u, 8 * u);
        ig.drawRoundRect(ix, iy, s * 0.45, 12 * u, 6 * u);
        ig.endFill();
    } else {
        // Files get a checkbox, filled with a tick when checked; folders and ".." get a folder
        // icon.
        ig.lineStyle(std::max(1.0, 3 * u), picked ? kAccept : 0x777777);
        ig.beginFill(picked ? kAccept : 0xFFFFFF);
        ig.drawRoundRect(ix, iy, s, s, 8 * u);
        ig.endFill();
        if (picked) {
            ig.lineStyle(std::max(1.5, 6 * u), 0xFFFFFF);
            ig.moveTo(ix + 10 * u, iy + 23 * u);
            ig.lineTo(ix + 19 * u, iy + 33 * u);
            ig.lineTo(ix + 35 * u, iy + 12 * u);
        }
    }

    // The name and its sizes change only when the sprite gets a new index; a change of state alone
    // keeps them.
    if (row.bound != index) {
        TextFormat f = row.name->defaultTextFormat();
        f.size = 30 * u;
        row.name->setDefaultTextFormat(f);
        double textX = ix + s + 24 * u;
        // Allows about 16 units per row character, and never fewer than 6.
        std::size_t chars = std::size_t(std::max(6.0, (w - textX - 16 * u) / (16 * u)));
        row.name->setText(displayName(e ? e->name : "..", chars));
        row.name->setX(textX);
        row.name->setY((h - 42 * u) / 2);
        row.name->setWidth(w - textX - 16 * u);
        row.name->setHeight(44 * u);
    }
    row.bound = index;
    row.state = state;
}

void FileBrowser::updateOpenButton() {
    double u = unit_;
    // Repeats the button geometry from layout() so that toggle() can redraw the button on its own.
    double gap = 18 * u, bw = (stage_.stageWidth() - 3 * gap) / 2, bh = 116 * u - 2 * gap;
    auto& g = openButton_->graphics();
    g.clear();
    g.beginFill(picked_.empty() ? kDisabled : kAccept);
    g.drawRoundRect(0, 0, bw, bh, 24 * u);
    g.endFill();
    // For example, three checked files show "Öffnen (3)".
    openText_->setText(picked_.empty() ? "Öffnen" : "Öffnen (" + std::to_string(picked_.size()) + ")");
}

void FileBrowser::keyHandler(KeyboardEvent& e) {
    if (!open_) return;
    switch (e.keyCode) {
        case Keyboard::UP: moveHighlight(-1); break;
        case Keyboard::DOWN: moveHighlight(1); break;
        case Keyboard::SPACE: toggle(highlight_); break;
        case Keyboard::ENTER:
            // Enter on ".." or a folder goes there; on a file it confirms, with the checked files
            // or, if none are checked, that file alone.
            if (const auto* entry = entryAt(highlight_); !entry || entry->directory)
                activate(highlight_);
            else
                confirm();
            break;
        case Keyboard::RIGHT:
            // Right only enters folders; on a file or "..", nothing happens, but the key is still
            // consumed.
            if (const auto* entry = entryAt(highlight_); entry && entry->directory) activate(highlight_);
            break;
        case Keyboard::LEFT:
        case Keyboard::BACKSPACE: goUp(); break;
        case Keyboard::ESCAPE:
        case Keyboard::BACK: cancel(); break;
        default: return;  // other keys, the device keys among them, go on as usual
    }
    // The page below the browser does not see the keys the browser used.
    e.stopImmediatePropagation();
}

void FileBrowser::downHandler(MouseEvent& e) {
    pressed_ = true;
    dragging_ = false;
    pressX_ = e.stageX;
    pressY_ = e.stageY;
    // The scroll position at the press is the base the drag moves from.
    pressScroll_ = scroll_;
}

void FileBrowser::moveHandler(MouseEvent& e) {
    if (!pressed_) return;
    // Only a press that started in the list can become a scroll; presses on the header or footer
    // stay taps.
    bool inList = pressY_ >= listTop_ && pressY_ < listTop_ + listHeight_;
    if (!dragging_ && inList && std::abs(e.stageY - pressY_) > kSlop) dragging_ = true;
    // Moving the finger down scrolls back: a press at scroll 200 dragged 50 lower calls
    // scrollTo(150).
    if (dragging_) scrollTo(pressScroll_ - (e.stageY - pressY_));
}

void FileBrowser::upHandler(MouseEvent& e) {
    if (!pressed_) return;
    pressed_ = false;
    if (dragging_) {
        // A release that ends a scroll is not a tap.
        dragging_ = false;
        return;
    }
    tap(e.stageX, e.stageY);
}

void FileBrowser::tap(double x, double y) {
    double h = stage_.stageHeight(), footerTop = h - 116 * unit_;
    if (y >= footerTop) {
        if (cancelButton_->hitTestPoint(x, y)) {
            cancel();
        } else if (openButton_->hitTestPoint(x, y) && !picked_.empty()) {
            confirm();
        }
        return;
    }
    if (y < listTop_ || y >= listTop_ + listHeight_) return;
    // Turns the stage y into a list index: with the list top at 168, scroll 0 and rows 84 high, a
    // tap at y 300 gives row 1.
    auto row = std::size_t((y - listTop_ + scroll_) / rowHeight_);
    if (row >= rowCount()) return;
    highlight_ = row;
    activate(row);
    // Redraws the rows for the new highlight; enter() has already laid everything out when the
    // folder changed.
    if (open_) layoutRows();
}

void FileBrowser::resizeHandler(Event&) {
    // A resize while closed is ignored; open() lays out again when the browser opens.
    if (open_) layout();
}

}  // namespace platform
