/*
 * Serves pictures from disk as camera shots. open() lists a folder's JPEG and PNG files in sorted
 * order, or takes a single file. loadCurrent() decodes the file at the rotating index at most once
 * per position, viewfinder() returns a reduced copy of it once per picture, and shoot() hands out
 * the decoded picture and moves the index on. loaded_ is cleared only when the index moves or the
 * listing changes, so the viewfinder and the following shoot() see the same decoded picture. A
 * file that fails leaves current_ empty and a reason in problem_, which shoot() throws.
 */
#include "platform/camera/sources/PictureFolderCamera.h"

#include "platform/camera/sources/CameraUnavailable.h"
#include "platform/camera/sources/FrameScaler.h"
#include "platform/filesystem/FileStream.h"
#include "platform/media/PictureDecoder.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace platform {

namespace {

// The extension is compared without regard to case, so "A.JPG" and "b.Png" both count; a name
// without an extension gives an empty string and is rejected.
bool isPictureName(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

}  // namespace

PictureFolderCamera::PictureFolderCamera(std::filesystem::path path) : path_(std::move(path)) {}

void PictureFolderCamera::open() {
    std::error_code ec;
    std::vector<std::filesystem::path> found;
    if (std::filesystem::is_directory(path_, ec)) {
        // An error ends the walk quietly through ec; the pictures found up to then are kept.
        for (std::filesystem::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec))
            if (isPictureName(it->path()) && it->is_regular_file(ec)) found.push_back(it->path());
        // Sorting gives the name order that shots follow, whatever order the directory returns
        // entries in.
        std::sort(found.begin(), found.end());
    } else if (std::filesystem::is_regular_file(path_, ec)) {
        found.push_back(path_);
    }
    if (found.empty()) throw CameraUnavailable("no JPEG or PNG pictures in " + path_.string());
    // The same folder keeps its place between openings; a changed one starts over.
    if (found != files_) {
        files_ = std::move(found);
        next_ = 0;
        loaded_ = false;
    }
    previewShown_ = false;
}

void PictureFolderCamera::close() {
    previewShown_ = false;
    preview_.reset();
}

void PictureFolderCamera::loadCurrent() {
    // Called from both viewfinder() and shoot(); the flag makes repeated calls free until shoot()
    // moves next_.
    if (loaded_ || files_.empty()) return;
    loaded_ = true;
    current_.reset();
    problem_.clear();
    const auto& file = files_[next_ % files_.size()];
    try {
        std::error_code ec;
        auto size = std::filesystem::file_size(file, ec);
        if (ec) throw std::runtime_error(ec.message());
        if (size == 0) throw std::runtime_error("the file is empty");
        if (size > MAX_FILE_BYTES) throw std::runtime_error("the file is larger than 64 MB");
        FileStream in;
        in.open(File(std::filesystem::absolute(file).string()), FileMode::READ);
        ByteArray bytes;
        in.readBytes(bytes);
        in.close();
        current_ = PictureDecoder::decode(bytes.data(), bytes.length());
    } catch (const std::exception& e) {
        // The reason reads like "a.png skipped: the file is empty" and is kept for shoot() to
        // throw, while the viewfinder shows a black bitmap instead.
        problem_ = file.filename().string() + " skipped: " + e.what();
    }
    previewShown_ = false;
}

BitmapDataPtr PictureFolderCamera::viewfinder(int maxWidth, int maxHeight) {
    loadCurrent();
    // The preview is returned once per picture; later calls return nullptr until loadCurrent() or
    // close() clear previewShown_.
    if (previewShown_) return nullptr;
    previewShown_ = true;
    if (!current_) {
        // A small black bitmap is shown in place of a picture that could not be decoded.
        preview_ = std::make_shared<BitmapData>(16, 12, false, 0xFF000000);
        return preview_;
    }
    // factorFor() picks a reduction factor from the full size and the limits, and reduce() shrinks
    // the picture by that factor.
    int factor = FrameScaler::factorFor(current_->width(), current_->height(), maxWidth, maxHeight);
    preview_ = FrameScaler::reduce(*current_, factor);
    return preview_;
}

BitmapDataPtr PictureFolderCamera::shoot() {
    // Checked first because loadCurrent() returns quietly on an empty list, which would leave no
    // reason to report.
    if (files_.empty()) throw CameraUnavailable("no JPEG or PNG pictures in " + path_.string());
    loadCurrent();
    // The picture and the reason are copied before next_ moves and loaded_ is cleared, so a
    // failing file is still passed over for the next shot even though this one throws.
    BitmapDataPtr picture = current_;
    std::string problem = problem_;
    next_ = (next_ + 1) % files_.size();
    loaded_ = false;
    if (!picture) throw CameraUnavailable(problem);
    return picture;
}

}  // namespace platform
