// BaseModelObject: the base of the records that carry an amount (transactions, the older budget
// rows): a sum, a quantity, a note, a date, a currency and a display order, with the photos, PDF
// documents and voice notes attached to the record. Attachments are files, not rows: each record
// keeps them in a folder of its own, "ObjectsData/<key>/images" and ".../sounds" below the
// profile folder, each file named by its attachment's date (attachment_stamp.h), and rebuilds its
// lists from the folder.
//
//   auto images = transaction->imageArray();           // loaded from the folder on first use
//   transaction->addAttachmentImage(photo);             // moved in from its session folder
//   transaction->removeImage(photo);                    // file and thumbnail deleted
//
// Design notes (invariants):
//  1. A file name is the attachment's identity in its folder: two attachments of one record never
//     share a name (a taken name moves the date on by a second).
//  2. Every file is written atomically (temporary file and rename) and checked; an attachment
//     whose file could not be written or moved is not added to a list.
//  3. The record folder's name is the record key in its file-name form (record_keys.h), so no key
//     from outside leaves "ObjectsData"; nothing received ever names a path.
//  4. The thumbnail of any attachment file is its stem with ".ppng", for images and PDFs alike.
//  5. The lists are guarded by the record's own lock: the form save stores attachments on a
//     background queue while screens read the lists.
#pragma once

#include "store/attachment.h"
#include "store/base_object.h"

#include "platform/foundation/date.h"
#include "platform/foundation/word_mutex.h"
#include "platform/graphics/geometry.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
}

namespace ledrix {

class Currency;

class BaseModelObject : public BaseGuideObject {
public:
    using ImageList = std::vector<std::shared_ptr<ImageAttachment>>;
    using SoundList = std::vector<std::shared_ptr<AudioAttachment>>;

    // Dated now, in the open store's default currency.
    BaseModelObject();
    explicit BaseModelObject(std::string primaryKey);
    std::string className() const override { return "BaseModelObject"; }

    double sum() const { return sum_; }
    void setSum(double sum) { sum_ = sum; }
    double count() const { return count_; }
    void setCount(double count) { count_ = count; }
    const std::string& description() const { return description_; }
    void setDescription(std::string text) { description_ = std::move(text); }
    const std::optional<platform::Date>& date() const { return date_; }
    void setDate(std::optional<platform::Date> date) { date_ = date; }
    const std::shared_ptr<Currency>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }
    std::int32_t indexNumber() const { return indexNumber_; }
    void setIndexNumber(std::int32_t index) { indexNumber_ = index; }

    // sum x count; a subclass may redefine it.
    virtual double value() const { return sum_ * count_; }
    double defaultCurrencyValue() const;
    double defaultCurrencySum() const;
    std::string currencySymbol() const;
    bool hasDescription() const { return !description_.empty(); }

    // Attachment lists ----------------------------------------------------------------------------
    ImageList imageArray();
    SoundList soundArray();
    bool hasImages() { return !imageArray().empty(); }
    bool hasSounds() { return !soundArray().empty(); }
    void loadImageArray();
    void loadSoundArray();
    // While new images are being stored: the pending ones, else the stored ones.
    ImageList loadingImageArray();
    void setLoadImages(bool loading, ImageList pending = {});
    bool loadImages() const;

    // The folders of this record's attachments (not created by asking).
    std::string imagesFolder() const;
    std::string soundsFolder() const;

    // Attachment files ---------------------------------------------------------------------------
    // Moves (or writes) the attachment and its thumbnail into the images folder under its date's
    // name; false, with nothing added, when the file could not be placed.
    bool addAttachmentImage(const std::shared_ptr<ImageAttachment>& attachment);
    bool addAudioAttachment(const std::shared_ptr<AudioAttachment>& attachment);
    // A new image attachment from a picture, dated `date` or now.
    std::shared_ptr<ImageAttachment> addImage(const std::shared_ptr<platform::Image>& image,
                                              std::optional<platform::Date> date);
    // A new voice note dated now, its recording moved in.
    std::shared_ptr<AudioAttachment> addSound(const std::string& recordingPath);
    // Writes a received image (its bytes, or its picture as PNG) and its thumbnail; the list is
    // not changed. False when nothing could be written.
    bool writeImageAttachmentData(const std::shared_ptr<ImageAttachment>& attachment);
    // Writes a received voice note's bytes under its own date; the list is not changed.
    bool writeAudioAttachmentData(const std::shared_ptr<AudioAttachment>& attachment);
    void removeImage(const std::shared_ptr<ImageAttachment>& attachment);
    void removeSound(const std::shared_ptr<AudioAttachment>& attachment);
    // Deletes every file of the held lists and empties them.
    void clearImageAndSoundArray();

    // Picture scaling -----------------------------------------------------------------------------
    // The picture drawn to fill W x H points at scale 1, centred, the overflow cut off; without
    // crop a landscape picture gets a landscape canvas of the same dimensions.
    static std::shared_ptr<platform::Image> scale(const platform::Image& image, platform::Size size,
                                                  bool crop);
    static std::shared_ptr<platform::Image> scaleForSize(const platform::Image& image,
                                                         platform::Size size) {
        return scale(image, size, false);
    }
    static std::shared_ptr<platform::Image> scaleAndCrop(const platform::Image& image,
                                                         platform::Size size) {
        return scale(image, size, true);
    }

    // The base keys, then "sum", "count" (whole, toward zero), "description", "date",
    // "currency", "imageArray", "soundArray" (as held), "indexNumber".
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

private:
    std::string recordFolder() const;

    // The two small fields first: they fill the space the base leaves after its flag.
    std::int32_t indexNumber_ = 0;
    // Guards the attachment lists; four bytes, as a transaction is made by the hundred
    // thousand (a statement import holds one per row). No section under it takes another lock.
    mutable platform::WordMutex attachmentMutex_;
    double sum_ = 0;
    double count_ = 0;
    std::string description_;
    std::optional<platform::Date> date_;
    std::shared_ptr<Currency> currency_;

    // The attachment lists, made once one is loaded or set: most records never show theirs, and
    // a record without them is 90 bytes smaller. Guarded by the mutex.
    struct Attachments {
        std::optional<ImageList> images;
        std::optional<SoundList> sounds;
        bool loadImages = false;
        ImageList pending; // while new images are being stored
    };
    Attachments& lists(); // made on first use; with the mutex held
    std::unique_ptr<Attachments> attachments_;
};

} // namespace ledrix
