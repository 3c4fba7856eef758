/*
 * Converts attachments to and from archive entries and works out their kind, picture and length.
 * Encoding reads the file at `path` and puts its bytes in the archive; decoding writes no file but
 * leaves the bytes in `imageData` or `soundData`, with `path` reduced to a bare name. The
 * subclasses call the base coder methods first, so `path` and `date` are handled in one place.
 * `image_` and `duration_` cache results across calls and are not reset when `path` changes.
 */
#include "store/attachment.h"

#include "store/debug_log.h"

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/graphics/image.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace ledrix {
namespace {

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return std::tolower(character); });
    return text;
}

// None stands for both a missing key and oversized data; only the log tells them apart. Exactly
// 33554432 bytes still pass.
std::optional<platform::Bytes> cappedData(platform::Coder& coder, std::string_view key) {
    std::optional<platform::Bytes> data = coder.decodeDataForKey(key);
    if (data && data->size() > kMaximumAttachmentBytes) {
        debugLog("Error: a received attachment's '" + std::string(key) + "' was too large.");
        return std::nullopt;
    }
    return data;
}

// Either side alone can refuse the picture: 4096 x 4096 passes, 4097 x 10 gives null.
std::shared_ptr<platform::Image> boundedImage(const platform::Bytes& bytes) {
    auto image = platform::Image::imageWithData(bytes);
    if (image && (image->pixelWidth() > kMaximumAttachmentPixels ||
                  image->pixelHeight() > kMaximumAttachmentPixels)) {
        return nullptr;
    }
    return image;
}

} // namespace

std::string Attachment::name() const {
    if (!date) {
        return "";
    }
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::shortStyle);
    formatter.setTimeStyle(platform::DateFormatterStyle::shortStyle);
    return formatter.stringFromDate(*date);
}

void Attachment::encodeWithCoder(platform::Coder& coder) const {
    coder.encodeObject(path ? std::optional<std::string>(platform::lastPathComponent(*path))
                            : std::nullopt,
                       "path");
    coder.encodeObject(date, "date");
}

void Attachment::initWithCoder(platform::Coder& coder) {
    // Only the name's last component is kept: it is never joined to a folder, only asked for
    // its extension.
    std::optional<std::string> received = coder.decodeStringForKey("path");
    path = received ? std::optional<std::string>(platform::lastPathComponent(*received))
                    : std::nullopt;
    date = coder.decodeDateForKey("date");
}

bool ImageAttachment::isPdf() const {
    // Without a path the extension is empty, so the attachment counts as a PDF and image() makes
    // no picture from its bytes. "A.PNG" is a picture, thanks to the lowercasing.
    return lowercased(platform::pathExtension(path.value_or(""))) != "png";
}

std::string ImageAttachment::mimeType() const {
    return isPdf() ? "application/pdf" : "image/png";
}

std::shared_ptr<platform::Image> ImageAttachment::image() {
    if (image_) {
        return image_;
    }
    if (path && !isPdf() && platform::FileManager::defaultManager().fileExistsAtPath(*path)) {
        image_ = platform::Image::imageWithContentsOfFile(*path);
    }
    // Reached when there is no file or it gave no picture. A failure is not cached, so the next
    // call tries again.
    if (!image_ && imageData && !isPdf()) {
        image_ = boundedImage(*imageData);
    }
    return image_;
}

void ImageAttachment::encodeWithCoder(platform::Coder& coder) const {
    Attachment::encodeWithCoder(coder);
    std::optional<platform::Bytes> bytes;
    if (path) {
        bytes = platform::FileManager::defaultManager().contentsAtPath(*path);
    }
    // Keeps a received attachment's bytes when it is archived again without a readable file.
    if (!bytes) {
        bytes = imageData;
    }
    coder.encodeObject(bytes, "image");
    if (picture) {
        coder.encodeObject(platform::Bytes(picture->pngData()), "picture");
    }
}

void ImageAttachment::initWithCoder(platform::Coder& coder) {
    Attachment::initWithCoder(coder);
    imageData = cappedData(coder, "image");
    if (auto thumbnail = cappedData(coder, "picture")) {
        picture = boundedImage(*thumbnail);
    }
}

double AudioAttachment::duration() {
    // Only a missing path or file leaves -1 in place, so a later call can still measure; a stored
    // 0 stops further attempts.
    if (duration_ != -1 || !path ||
        !platform::FileManager::defaultManager().fileExistsAtPath(*path)) {
        return duration_;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path->c_str(), SFM_READ, &info);
    if (file == nullptr || info.samplerate <= 0) {
        // With a null handle, sf_error reports why the open failed.
        debugLog("Error: failed to get sound duration '" + std::to_string(sf_error(file)) + "'.");
        if (file != nullptr) {
            sf_close(file);
        }
        duration_ = 0;
        return duration_;
    }
    // Frames count once for all channels, so 441000 stereo frames at 44100 Hz give 10 seconds.
    duration_ = static_cast<double>(info.frames) / info.samplerate;
    sf_close(file);
    return duration_;
}

// Each cast drops the fraction: 7384.6 gives 2 hours, rest 184.6, then 3 minutes and 4 seconds,
// "02:03:04".
std::string AudioAttachment::timeToString(double seconds) {
    auto hours = static_cast<long long>(seconds / 3600);
    double rest = seconds - static_cast<double>(hours) * 3600;
    auto minutes = static_cast<long long>(rest / 60);
    auto secs = static_cast<long long>(rest - static_cast<double>(minutes) * 60);
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hours, minutes, secs);
    return text;
}

void AudioAttachment::encodeWithCoder(platform::Coder& coder) const {
    Attachment::encodeWithCoder(coder);
    std::optional<platform::Bytes> bytes;
    if (path) {
        bytes = platform::FileManager::defaultManager().contentsAtPath(*path);
    }
    if (bytes) {
        coder.encodeObject(*bytes, "soundData");
    }
}

void AudioAttachment::initWithCoder(platform::Coder& coder) {
    Attachment::initWithCoder(coder);
    soundData = cappedData(coder, "soundData");
}

// These names must stay equal to what each class's archiveClassName() returns.
void registerAttachmentArchiveClasses() {
    platform::registerArchiveClass<Attachment>("Attachment", {});
    platform::registerArchiveClass<ImageAttachment>("ImageAttachment", {"Attachment"});
    platform::registerArchiveClass<AudioAttachment>("AudioAttachment", {"Attachment"});
}

} // namespace ledrix
