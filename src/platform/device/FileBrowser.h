#pragma once

#include "platform/display/Sprite.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/filesystem/DirectoryListing.h"
#include "platform/filesystem/File.h"
#include "platform/filesystem/FilePicker.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {

class Stage;
class TextField;

// The device's browser for picking files, drawn over the whole stage: a header with the
// title, the filter and the folder; the folder's rows (".." first, then folders, then the
// matching files); and the buttons "Abbrechen" and "Öffnen". A tap on a folder enters it, a
// tap on a file checks or unchecks it, a vertical swipe scrolls. Keys: Up and Down move the
// highlight, Space checks the highlighted file, Enter enters a highlighted folder or opens
// the checked files (the highlighted one when none is checked), Right enters, Backspace and Left go up, Escape cancels.
class FileBrowser : public Sprite, public FilePicker {
public:
    // Opening starts in `startFolder` each time.
    FileBrowser(Stage& stage, std::filesystem::path startFolder);
    ~FileBrowser() override;

    // A browser installed as the device's one (File::browseForOpenMultiple) until it is destroyed.
    static std::shared_ptr<FileBrowser> install(Stage& stage, std::filesystem::path startFolder);

    bool isOpen() const override { return open_; }
    void open(File& requester, const std::string& title, const std::vector<FileFilter>& filters) override;

    // What is shown, for the host's tests and benchmarks.
    const std::filesystem::path& folder() const { return folder_; }
    // Row 0 is ".." unless the folder is the root; the listing's entries follow.
    std::size_t rowCount() const { return (hasParentRow() ? 1 : 0) + listing_.entries().size(); }
    std::string rowLabel(std::size_t row) const;
    std::size_t highlighted() const { return highlight_; }
    std::size_t pickedCount() const { return picked_.size(); }
    const std::string& notice() const { return notice_; }
    double scrollPosition() const { return scroll_; }
    double rowHeight() const { return rowHeight_; }
    // The stage rectangle of the list.
    double listTop() const { return listTop_; }
    double listHeight() const { return listHeight_; }
    void scrollTo(double position);

    // Shown text for a stored name: bytes that are not UTF-8 and control characters become
    // U+FFFD, and a name longer than `maxChars` characters is shortened in the middle.
    static std::string displayName(const std::string& name, std::size_t maxChars);

private:
    struct Row;

    bool hasParentRow() const { return folder_.has_parent_path() && folder_ != folder_.root_path(); }
    // The entry of a row, nullptr for "..".
    const DirectoryListing::Entry* entryAt(std::size_t row) const;
    std::filesystem::path pathOf(const DirectoryListing::Entry& e) const { return folder_ / e.name; }

    // Shows `folder`; returns false (and says so) when it cannot be read.
    bool enter(const std::filesystem::path& folder);
    void goUp();
    void activate(std::size_t row);
    void toggle(std::size_t row);
    void moveHighlight(std::ptrdiff_t by);
    void confirm();
    void cancel();
    void close();
    std::vector<File> pickedInShownOrder() const;

    void layout();
    void layoutRows();
    void drawRow(Row& row, std::size_t index);
    void updateOpenButton();
    void showNotice(std::string text);

    void keyHandler(KeyboardEvent& e);
    void downHandler(MouseEvent& e);
    void moveHandler(MouseEvent& e);
    void upHandler(MouseEvent& e);
    void resizeHandler(Event& e);
    void tap(double x, double y);

    Stage& stage_;
    std::filesystem::path start_;
    bool open_ = false;
    File* requester_ = nullptr;
    std::weak_ptr<void> requesterLife_;
    std::shared_ptr<File> keepRequester_;
    std::string title_;
    std::vector<FileFilter> filters_;

    std::filesystem::path folder_;
    DirectoryListing listing_;
    std::set<std::filesystem::path> picked_;
    std::size_t highlight_ = 0;
    std::string notice_;

    double unit_ = 1, rowHeight_ = 84, listTop_ = 0, listHeight_ = 0, scroll_ = 0;
    bool pressed_ = false, dragging_ = false;
    double pressX_ = 0, pressY_ = 0, pressScroll_ = 0;

    std::shared_ptr<Sprite> header_, list_, footer_, cancelButton_, openButton_, noticeBox_;
    std::shared_ptr<TextField> titleText_, filterText_, folderText_, cancelText_, openText_, noticeText_;
    std::vector<std::unique_ptr<Row>> rows_;
};

}  // namespace platform
