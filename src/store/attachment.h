// The attachments of an amount record: a photo or PDF document (ImageAttachment) or a voice note
// (AudioAttachment). A new attachment's file lies in its editing session's temporary folder; a
// stored one's in the record's own folder (BaseModelObject). Their archives travel inside the
// archived record and carry the files' bytes.
//
//   auto photo = std::make_shared<ImageAttachment>();
//   photo->isPdf();                 // from the path's extension: anything but "png"
//
// A received archive's "path" is only ever a file name whose extension says PDF or not; the
// stored name always comes from the attachment's date. Received bytes are capped
// (kMaximumAttachmentBytes) and larger ones dropped, as is a thumbnail that is not a small
// picture.
#pragma once

#include "platform/foundation/bytes.h"
#include "platform/foundation/date.h"
#include "platform/foundation/keyed_archive.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
}

namespace ledrix {

// The largest file a received attachment may carry (a photo is stored at 360 x 480 points, a
// voice note is minutes of sound).
inline constexpr std::size_t kMaximumAttachmentBytes = 32 * 1024 * 1024;
// The largest received thumbnail and picture, in pixels per side.
inline constexpr int kMaximumAttachmentPixels = 4096;

class Attachment : public platform::Codable {
public:
    Attachment() = default;
    // Full path of the file; after decoding, the received file name alone.
    std::optional<std::string> path;
    // Also the file's name.
    std::optional<platform::Date> date;
    std::shared_ptr<platform::Image> picture;

    // "" without a date, else the date in the short date and time styles of the current locale.
    std::string name() const;

    std::string archiveClassName() const override { return "Attachment"; }
    // "path" (the file name only) and "date".
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;
};

class ImageAttachment : public Attachment {
public:
    // The bytes received in an archive (PNG or PDF); none for one made on this device.
    std::optional<platform::Bytes> imageData;

    // The picture: cached, else read from the file (not for a PDF), else made from imageData.
    std::shared_ptr<platform::Image> image();
    void setImage(std::shared_ptr<platform::Image> image) { image_ = std::move(image); }
    bool isPdf() const;
    std::string mimeType() const;

    std::string archiveClassName() const override { return "ImageAttachment"; }
    // Adds "image" (the file's bytes) and "picture" (the thumbnail as PNG).
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

private:
    std::shared_ptr<platform::Image> image_;
};

class AudioAttachment : public Attachment {
public:
    // The bytes received in an archive; none for one made from a file.
    std::optional<platform::Bytes> soundData;

    // Seconds, measured once from the file: -1 while there is no file, 0 for one that cannot be
    // read.
    double duration();
    // "01:02:05" for 3725.9 seconds; hours grow past two digits.
    static std::string timeToString(double seconds);

    std::string archiveClassName() const override { return "AudioAttachment"; }
    // Adds "soundData" (the file's bytes; absent when the file is missing).
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

private:
    double duration_ = -1;
};

void registerAttachmentArchiveClasses();

} // namespace ledrix
