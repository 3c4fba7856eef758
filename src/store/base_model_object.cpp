/*
 * Keeps a record's pictures and sounds as files in a folder of its own below the open store's
 * account path, with lists of them in memory, and handles the record's currency conversion,
 * picture scaling and archiving. A list is absent until it is asked for: imageArray and soundArray
 * then read the folder and answer copies of the kept list afterwards. The adding methods put the
 * file in place first and touch a list only when it is loaded, since a later load finds the file
 * anyway. attachmentMutex_ guards the lists, and the file work is done while it is not held. A
 * RecordFolderListing living on the thread spares the loads a look at the disk for records without
 * a folder.
 */
#include "store/base_model_object.h"

#include "store/attachment_stamp.h"
#include "store/currency.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/record_folder_listing.h"
#include "store/record_keys.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace ledrix {
namespace {

// An upright box; scale turns it to 480 by 360 for a source wider than tall when it does not crop.
constexpr platform::Size kStoredImageSize{360, 480};
constexpr platform::Size kThumbnailSize{65, 65};

std::string lowercasedExtension(std::string_view path) {
    std::string extension = platform::pathExtension(path);
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char holds for bytes above 127 on many platforms.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char character) { return std::tolower(character); });
    return extension;
}

template <class List> void sortByDate(List& list) {
    // Files whose names are no date stamps come first, in the order the folder lists them.
    std::stable_sort(list.begin(), list.end(), [](const auto& first, const auto& second) {
        // An empty optional compares less than any date, which is what puts the undated files
        // first.
        return first->date < second->date;
    });
}

// Answers false for a missing picture and for one that encodes to no bytes, so an empty file is
// not left in place of a picture.
bool writePng(const std::string& path, const std::shared_ptr<platform::Image>& image) {
    if (!image) {
        return false;
    }
    platform::Bytes bytes = image->pngData();
    return !bytes.empty() && platform::FileManager::defaultManager().writeAtomically(path, bytes);
}

// True only for a file directly in the folder: with folder "/a/images", "/a/images/x.png" is
// inside, while "/a/images/b/x.png" and a bare "x.png" are not. An empty folder, as without an
// open store, holds nothing; without that test a bare name whose parent comes out empty would
// match it.
bool isInside(const std::string& folder, const std::optional<std::string>& path) {
    return path && !folder.empty() && platform::deletingLastPathComponent(*path) == folder;
}

void removeIfPresent(const std::string& path) {
    if (platform::FileManager::defaultManager().fileExistsAtPath(path)) {
        platform::FileManager::defaultManager().removeItemAtPath(path);
    }
}

// Top of a stack of listings for each thread, linked through outer_; being thread-local it needs
// no lock, and a listing made on one thread does not affect loads on another.
thread_local const RecordFolderListing* innermostListing = nullptr;

// The folder that holds the record folders of the open profile; empty without one.
std::string recordFoldersRoot() {
    auto store = openDataStore();
    if (!store) {
        return {};
    }
    return platform::appendingPathComponent(store->accountPath(), "ObjectsData");
}

// Whether the record surely has no folder, by the thread's listing when there is one.
bool knownWithoutFolder(const std::string& primaryKey) {
    const RecordFolderListing* listing = RecordFolderListing::current();
    return listing && !listing->mayHaveFolder(primaryKey);
}

} // namespace

// Reads the folder names once, so that many records can be tested without a disk access for each.
// A folder created while the listing lives is not among the names.
RecordFolderListing::RecordFolderListing() : outer_(innermostListing) {
    const std::string root = recordFoldersRoot();
    auto& files = platform::FileManager::defaultManager();
    if (!root.empty() && !files.fileExistsAtPath(root)) {
        // A missing root means that no record has a folder, so the set exists but is empty.
        // Without a store, or when the root cannot be read, names_ stays unset instead, which
        // mayHaveFolder takes as unknown.
        names_.emplace();
    } else if (!root.empty()) {
        if (auto names = files.contentsOfDirectoryAtPath(root)) {
            names_.emplace(names->begin(), names->end());
        }
    }
    innermostListing = this;
}

RecordFolderListing::~RecordFolderListing() {
    // Brings back the listing that was current before, so nested listings must end in the reverse
    // order of their making, on the thread that made them.
    innermostListing = outer_;
}

const RecordFolderListing* RecordFolderListing::current() {
    return innermostListing;
}

bool RecordFolderListing::mayHaveFolder(const std::string& primaryKey) const {
    // False is certain as of the listing, true only means "look on disk". The key goes through the
    // same fileNameForKey as in recordFolder, otherwise the names would not match the folders.
    return !names_ || primaryKey.empty() || names_->count(fileNameForKey(primaryKey)) != 0;
}

// A new record is dated now and takes the store's default currency. With no store open the
// currency stays null, which the methods below treat as a rate of 1 and an empty symbol.
BaseModelObject::BaseModelObject() : date_(platform::Date::now()) {
    if (auto store = openDataStore()) {
        currency_ = store->defaultCurrency();
    }
}

// Sets neither a date nor a currency here, unlike the default constructor, and does not ask for
// the open store.
BaseModelObject::BaseModelObject(std::string primaryKey) : BaseGuideObject(std::move(primaryKey)) {}

// Makes the attachment state on first use, so a record whose attachments are not touched carries
// only an empty pointer. Call it with attachmentMutex_ held; code that only reads tests
// attachments_ itself so as not to create it.
BaseModelObject::Attachments& BaseModelObject::lists() {
    if (!attachments_)
        attachments_ = std::make_unique<Attachments>();
    return *attachments_;
}

double BaseModelObject::defaultCurrencyValue() const {
    // The rate counts units of this record's currency for one unit of the default one: a value of
    // 50 at rate 2 gives 25.
    return value() / (currency_ ? currency_->rate() : 1.0);
}

double BaseModelObject::defaultCurrencySum() const {
    return sum_ / (currency_ ? currency_->rate() : 1.0);
}

std::string BaseModelObject::currencySymbol() const {
    return currency_ ? currency_->symbol() : std::string();
}

// An empty answer means there is no place for files: the record has no key or no store is open.
// The loads then give empty lists and the adding methods fail. The folder is only named here; the
// methods that store a file create it.
std::string BaseModelObject::recordFolder() const {
    if (primaryKey().empty()) {
        return {};
    }
    const std::string root = recordFoldersRoot();
    return root.empty() ? root
                        : platform::appendingPathComponent(root, fileNameForKey(primaryKey()));
}

std::string BaseModelObject::imagesFolder() const {
    std::string folder = recordFolder();
    return folder.empty() ? folder : platform::appendingPathComponent(folder, "images");
}

std::string BaseModelObject::soundsFolder() const {
    std::string folder = recordFolder();
    return folder.empty() ? folder : platform::appendingPathComponent(folder, "sounds");
}

// Builds the list in a local variable and takes the mutex only to put it in place, so readers do
// not wait for the disk. An empty result is kept too, so a record without pictures is not looked
// up again by the next imageArray.
void BaseModelObject::loadImageArray() {
    ImageList list;
    std::string folder = knownWithoutFolder(primaryKey()) ? std::string() : imagesFolder();
    if (!folder.empty()) {
        // A folder that cannot be listed, such as one not created yet, counts as empty.
        for (const std::string& name :
             platform::FileManager::defaultManager().contentsOfDirectoryAtPath(folder).value_or(
                 std::vector<std::string>{})) {
            std::string extension = lowercasedExtension(name);
            if (extension != "png" && extension != "pdf") {
                continue;
            }
            auto attachment = std::make_shared<ImageAttachment>();
            attachment->path = platform::appendingPathComponent(folder, name);
            // The date is not stored apart from the file: it is read back from the file name
            // without its extension.
            attachment->date = dateFromAttachmentStamp(platform::deletingPathExtension(name));
            attachment->picture =
                platform::Image::imageWithContentsOfFile(thumbnailPathFor(*attachment->path));
            // A missing thumbnail is made from the full picture and kept in memory only; it is not
            // written to disk here, so a later load without a thumbnail file makes it again.
            if (!attachment->picture) {
                if (auto image = attachment->image()) {
                    attachment->picture = scaleAndCrop(*image, kThumbnailSize);
                }
            }
            list.push_back(attachment);
        }
    }
    sortByDate(list);
    std::lock_guard lock(attachmentMutex_);
    lists().images = std::move(list);
}

// Works as loadImageArray does, for "caf" files, with one fixed icon in place of a thumbnail.
void BaseModelObject::loadSoundArray() {
    SoundList list;
    std::string folder = knownWithoutFolder(primaryKey()) ? std::string() : soundsFolder();
    if (!folder.empty()) {
        for (const std::string& name :
             platform::FileManager::defaultManager().contentsOfDirectoryAtPath(folder).value_or(
                 std::vector<std::string>{})) {
            if (lowercasedExtension(name) != "caf") {
                continue;
            }
            auto attachment = std::make_shared<AudioAttachment>();
            attachment->path = platform::appendingPathComponent(folder, name);
            attachment->date = dateFromAttachmentStamp(platform::deletingPathExtension(name));
            attachment->picture = platform::Image::imageNamed("sound");
            list.push_back(attachment);
        }
    }
    sortByDate(list);
    std::lock_guard lock(attachmentMutex_);
    lists().sounds = std::move(list);
}

// Answers a copy of the list, so the caller may walk it while another thread adds or removes; the
// attachments in it are shared objects, not copies.
BaseModelObject::ImageList BaseModelObject::imageArray() {
    {
        std::lock_guard lock(attachmentMutex_);
        if (attachments_ && attachments_->images) {
            return *attachments_->images;
        }
    }
    // The inner block has released the mutex by now, because loadImageArray reads files and takes
    // the mutex itself.
    loadImageArray();
    std::lock_guard lock(attachmentMutex_);
    return attachments_ ? attachments_->images.value_or(ImageList{}) : ImageList{};
}

BaseModelObject::SoundList BaseModelObject::soundArray() {
    {
        std::lock_guard lock(attachmentMutex_);
        if (attachments_ && attachments_->sounds) {
            return *attachments_->sounds;
        }
    }
    loadSoundArray();
    std::lock_guard lock(attachmentMutex_);
    return attachments_ ? attachments_->sounds.value_or(SoundList{}) : SoundList{};
}

// While the loading flag is set, answers the pending attachments given to setLoadImages and leaves
// the folder unread; otherwise the same as imageArray.
BaseModelObject::ImageList BaseModelObject::loadingImageArray() {
    {
        std::lock_guard lock(attachmentMutex_);
        if (attachments_ && attachments_->loadImages) {
            return attachments_->pending;
        }
    }
    return imageArray();
}

void BaseModelObject::setLoadImages(bool loading, ImageList pending) {
    std::lock_guard lock(attachmentMutex_);
    // Clearing what was never set would only create the attachment state for nothing.
    if (!attachments_ && !loading && pending.empty())
        return;
    lists().loadImages = loading;
    lists().pending = std::move(pending);
}

bool BaseModelObject::loadImages() const {
    std::lock_guard lock(attachmentMutex_);
    return attachments_ && attachments_->loadImages;
}

// Stores an attachment under this record and takes over its file: after success the path names the
// new place and the old file is gone. On failure the path, the date and the list are left as they
// were.
bool BaseModelObject::addAttachmentImage(const std::shared_ptr<ImageAttachment>& attachment) {
    std::string folder = imagesFolder();
    if (!attachment || folder.empty() ||
        !platform::FileManager::defaultManager().createDirectoryAtPath(folder, true)) {
        return false;
    }
    std::string oldPath = attachment->path.value_or("");
    // Whatever is not a PDF, an attachment without a path included, gets "png", the only other
    // extension loadImageArray accepts.
    std::string extension = lowercasedExtension(oldPath) == "pdf" ? "pdf" : "png";
    platform::Date date = attachment->date.value_or(platform::Date::now());
    std::string newPath = freeStampedPath(folder, date, extension);
    // A PDF keeps its contents. For a png the scaling comes first, so that both the thumbnail and
    // a file written from memory are made from the scaled picture.
    if (extension == "png") {
        if (auto image = attachment->image()) {
            attachment->setImage(scaleForSize(*image, kStoredImageSize));
        }
    }
    if (!attachment->picture) {
        if (auto image = attachment->image()) {
            attachment->picture = scaleAndCrop(*image, kThumbnailSize);
        }
    }
    // Three sources, in this order: an existing file is moved; a PDF without a file is written
    // from its bytes, and fails without them; anything else is encoded from the picture in memory.
    bool placed = false;
    if (!oldPath.empty() && platform::FileManager::defaultManager().fileExistsAtPath(oldPath)) {
        placed = platform::FileManager::defaultManager().moveItemAtPath(oldPath, newPath);
    } else if (extension == "pdf") {
        placed = attachment->imageData && platform::FileManager::defaultManager().writeAtomically(
                                              newPath, *attachment->imageData);
    } else {
        placed = writePng(newPath, attachment->image());
    }
    if (!placed) {
        debugLog("Error: failed to store the image attachment '" + newPath + "'.");
        return false;
    }
    std::string oldThumbnail = oldPath.empty() ? std::string() : thumbnailPathFor(oldPath);
    // An existing thumbnail follows its picture, otherwise one is written. Its failure does not
    // fail the call, since loadImageArray can make a thumbnail from the picture.
    if (!oldThumbnail.empty() &&
        platform::FileManager::defaultManager().fileExistsAtPath(oldThumbnail)) {
        platform::FileManager::defaultManager().moveItemAtPath(oldThumbnail,
                                                               thumbnailPathFor(newPath));
    } else {
        writePng(thumbnailPathFor(newPath), attachment->picture);
    }
    attachment->path = newPath;
    attachment->date = date;
    std::lock_guard lock(attachmentMutex_);
    // Only a loaded list gets the new entry. Starting a list here would leave it with this one
    // entry, and imageArray would take it for the whole folder.
    if (attachments_ && attachments_->images) {
        attachments_->images->push_back(attachment);
        sortByDate(*attachments_->images);
    }
    return true;
}

// Needs a file on disk, which is moved into the sounds folder; sound bytes in memory are stored by
// writeAudioAttachmentData instead. On failure the attachment is unchanged.
bool BaseModelObject::addAudioAttachment(const std::shared_ptr<AudioAttachment>& attachment) {
    std::string folder = soundsFolder();
    if (!attachment || !attachment->path || folder.empty() ||
        !platform::FileManager::defaultManager().createDirectoryAtPath(folder, true)) {
        return false;
    }
    platform::Date date = attachment->date.value_or(platform::Date::now());
    std::string newPath = freeStampedPath(folder, date, "caf");
    if (!platform::FileManager::defaultManager().moveItemAtPath(*attachment->path, newPath)) {
        debugLog("Error: failed to store the sound attachment '" + newPath + "'.");
        return false;
    }
    attachment->path = newPath;
    attachment->date = date;
    attachment->picture = platform::Image::imageNamed("sound");
    std::lock_guard lock(attachmentMutex_);
    if (attachments_ && attachments_->sounds) {
        attachments_->sounds->push_back(attachment);
        sortByDate(*attachments_->sounds);
    }
    return true;
}

// Stores a scaled copy of the picture as a png, dated now when no date is given. Answers null
// without a picture or a folder, or when the file cannot be written.
std::shared_ptr<ImageAttachment>
BaseModelObject::addImage(const std::shared_ptr<platform::Image>& image,
                          std::optional<platform::Date> date) {
    std::string folder = imagesFolder();
    if (!image || folder.empty() ||
        !platform::FileManager::defaultManager().createDirectoryAtPath(folder, true)) {
        return nullptr;
    }
    auto attachment = std::make_shared<ImageAttachment>();
    platform::Date stamp = date.value_or(platform::Date::now());
    std::string path = freeStampedPath(folder, stamp, "png");
    attachment->setImage(scaleForSize(*image, kStoredImageSize));
    attachment->picture = scaleAndCrop(*attachment->image(), kThumbnailSize);
    // The picture is written before its thumbnail, so a failure here leaves no thumbnail without a
    // picture.
    if (!writePng(path, attachment->image())) {
        return nullptr;
    }
    writePng(thumbnailPathFor(path), attachment->picture);
    attachment->path = path;
    attachment->date = stamp;
    std::lock_guard lock(attachmentMutex_);
    if (attachments_ && attachments_->images) {
        attachments_->images->push_back(attachment);
        sortByDate(*attachments_->images);
    }
    return attachment;
}

// The recording is moved, not copied: after success nothing is left at recordingPath.
std::shared_ptr<AudioAttachment> BaseModelObject::addSound(const std::string& recordingPath) {
    auto attachment = std::make_shared<AudioAttachment>();
    attachment->path = recordingPath;
    attachment->date = platform::Date::now();
    return addAudioAttachment(attachment) ? attachment : nullptr;
}

// Writes the files and sets the attachment's path and, when missing, its date; a picture list that
// is already loaded is not changed here.
bool BaseModelObject::writeImageAttachmentData(const std::shared_ptr<ImageAttachment>& attachment) {
    std::string folder = imagesFolder();
    if (!attachment || folder.empty() ||
        !platform::FileManager::defaultManager().createDirectoryAtPath(folder, true)) {
        return false;
    }
    // The received name only says whether the file is a PDF; its own name comes from its date,
    // and a received copy of an attachment replaces the file of the same date.
    std::string extension =
        lowercasedExtension(attachment->path.value_or("")) == "pdf" ? "pdf" : "png";
    if (!attachment->date) {
        attachment->date = platform::Date::now();
    }
    std::string path =
        platform::appendingPathComponent(folder, attachmentStamp(*attachment->date)) + "." +
        extension;
    platform::Bytes bytes;
    // Bytes that came with the attachment are written unchanged; the picture is encoded only when
    // there are none.
    if (attachment->imageData) {
        bytes = *attachment->imageData;
    } else if (auto image = attachment->image()) {
        bytes = image->pngData();
    }
    // Testing for empty bytes first keeps a file of the same date from being replaced by an empty
    // one.
    if (bytes.empty() || !platform::FileManager::defaultManager().writeAtomically(path, bytes)) {
        debugLog("Error: failed to write the received image attachment '" + path + "'.");
        return false;
    }
    auto picture = attachment->picture;
    // A missing png thumbnail is made from the file just written. A PDF without a picture gets
    // none here: writePng refuses the null picture, and the call still succeeds.
    if (!picture && extension == "png") {
        if (auto image = platform::Image::imageWithContentsOfFile(path)) {
            picture = scaleAndCrop(*image, kThumbnailSize);
        }
    }
    writePng(thumbnailPathFor(path), picture);
    attachment->path = path;
    return true;
}

bool BaseModelObject::writeAudioAttachmentData(const std::shared_ptr<AudioAttachment>& attachment) {
    std::string folder = soundsFolder();
    if (!attachment || !attachment->soundData || folder.empty() ||
        !platform::FileManager::defaultManager().createDirectoryAtPath(folder, true)) {
        return false;
    }
    if (!attachment->date) {
        attachment->date = platform::Date::now();
    }
    // The name follows from the date alone, without the freeStampedPath of addAudioAttachment, so
    // the same sound received twice ends in one file.
    std::string path =
        platform::appendingPathComponent(folder, attachmentStamp(*attachment->date)) + ".caf";
    // Written to a temporary file of its own and renamed: never through a shared file name.
    if (!platform::FileManager::defaultManager().writeAtomically(path, *attachment->soundData)) {
        debugLog("Error: failed to write the received sound attachment '" + path + "'.");
        return false;
    }
    attachment->path = path;
    return true;
}

void BaseModelObject::removeImage(const std::shared_ptr<ImageAttachment>& attachment) {
    if (!attachment) {
        return;
    }
    // Only files of this record's folder are deleted: a received attachment's path is a bare
    // file name and names nothing on this device.
    if (isInside(imagesFolder(), attachment->path)) {
        removeIfPresent(*attachment->path);
        removeIfPresent(thumbnailPathFor(*attachment->path));
    }
    std::lock_guard lock(attachmentMutex_);
    if (attachments_ && attachments_->images) {
        // Compares pointers, so only this very object leaves the list, not another one for the
        // same file. It leaves even when its file lies outside the folder and was kept.
        std::erase(*attachments_->images, attachment);
        sortByDate(*attachments_->images);
    }
}

void BaseModelObject::removeSound(const std::shared_ptr<AudioAttachment>& attachment) {
    if (!attachment) {
        return;
    }
    // The same folder test as in removeImage; a sound has no thumbnail file to delete with it.
    if (isInside(soundsFolder(), attachment->path)) {
        removeIfPresent(*attachment->path);
    }
    std::lock_guard lock(attachmentMutex_);
    if (attachments_ && attachments_->sounds) {
        std::erase(*attachments_->sounds, attachment);
        sortByDate(*attachments_->sounds);
    }
}

void BaseModelObject::clearImageAndSoundArray() {
    ImageList images;
    SoundList sounds;
    {
        // The lists are copied out and emptied in one step under the mutex, and the files are
        // deleted after it is released. They become empty rather than absent, so imageArray and
        // soundArray then answer nothing without reading the folder.
        std::lock_guard lock(attachmentMutex_);
        images = (attachments_ ? attachments_->images.value_or(ImageList{}) : ImageList{});
        sounds = (attachments_ ? attachments_->sounds.value_or(SoundList{}) : SoundList{});
        lists().images = ImageList{};
        lists().sounds = SoundList{};
    }
    std::string imageFolder = imagesFolder();
    for (const auto& image : images) {
        if (isInside(imageFolder, image->path)) {
            removeIfPresent(*image->path);
            removeIfPresent(thumbnailPathFor(*image->path));
        }
    }
    std::string soundFolder = soundsFolder();
    for (const auto& sound : sounds) {
        if (isInside(soundFolder, sound->path)) {
            removeIfPresent(*sound->path);
        }
    }
}

// Fills the whole target and keeps the proportions, cutting off what sticks out. A 1000 by 500
// source for 360 by 480 without crop gets a target of 480 by 360; the ratios are 0.48 and 0.72, so
// it is drawn 720 by 360 at x = -120 and loses 120 on the left and on the right.
std::shared_ptr<platform::Image> BaseModelObject::scale(const platform::Image& image,
                                                        platform::Size size, bool crop) {
    platform::Size source = image.size();
    double width = size.width;
    double height = size.height;
    // Only an upright target is turned, and only for a source wider than tall; a square source
    // keeps it upright. With crop the size is kept as asked.
    if (source.width > source.height && width < height && !crop) {
        std::swap(width, height);
    }
    auto context = platform::GraphicsContext::makeBitmap({width, height}, 1);
    // A source without area would make the ratios below divide by zero; it gives a blank picture
    // of the target size, and a missing context gives null.
    if (!context || source.width <= 0 || source.height <= 0) {
        return context ? context->makeImage() : nullptr;
    }
    if (source.width == width && source.height == height) {
        context->drawImage(image, {0, 0, width, height});
        return context->makeImage();
    }
    double horizontal = width / source.width;
    double vertical = height / source.height;
    // The larger ratio covers both sides; the smaller one would leave empty bands.
    double factor = std::max(horizontal, vertical);
    double drawnWidth = source.width * factor;
    double drawnHeight = source.height * factor;
    double x = 0;
    double y = 0;
    // Centres the side that sticks out: 100 by 200 into 65 by 65 is drawn 65 by 130 at y = -32.5.
    // Equal ratios leave both offsets at 0.
    if (horizontal > vertical) {
        y = (height - drawnHeight) / 2;
    } else if (horizontal < vertical) {
        x = (width - drawnWidth) / 2;
    }
    context->drawImage(image, {x, y, drawnWidth, drawnHeight});
    return context->makeImage();
}

void BaseModelObject::encodeWithCoder(platform::Coder& coder) const {
    BaseGuideObject::encodeWithCoder(coder);
    coder.encodeDouble(sum_, "sum");
    // The count is archived as a whole 32-bit number: 2.75 becomes 2 and 3000000000 becomes
    // 2147483647. The clamp has to come before the cast, which is undefined out of range, and a
    // count that is not finite is written as 0.
    double whole = std::trunc(count_);
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    coder.encodeInt32(
        std::isfinite(whole) ? static_cast<std::int32_t>(std::clamp(whole, kLow, kHigh)) : 0,
        "count");
    coder.encodeObject(description_, "description");
    coder.encodeObject(date_, "date");
    coder.encodeObject(currency_, "currency");
    std::lock_guard lock(attachmentMutex_);
    // A list not loaded is written as an empty object, not as an empty array, so that "not read
    // yet" stays apart from "no pictures". Archiving does not load it.
    coder.encodeObject(attachments_ && attachments_->images
                           ? platform::ArchiveObject::arrayOf(*attachments_->images)
                           : platform::ArchiveObject(),
                       "imageArray");
    coder.encodeObject(attachments_ && attachments_->sounds
                           ? platform::ArchiveObject::arrayOf(*attachments_->sounds)
                           : platform::ArchiveObject(),
                       "soundArray");
    coder.encodeInt32(indexNumber_, "indexNumber");
}

// Reads the keys encodeWithCoder writes, so a key changed in one must be changed in the other. The
// count comes back without its fraction.
void BaseModelObject::initWithCoder(platform::Coder& coder) {
    BaseGuideObject::initWithCoder(coder);
    sum_ = decodeFiniteDouble(coder, "sum");
    count_ = coder.decodeInt32ForKey("count");
    description_ = coder.decodeStringForKey("description").value_or("");
    date_ = coder.decodeDateForKey("date");
    currency_ = coder.decodeRecordForKey<Currency>("currency");
    std::lock_guard lock(attachmentMutex_);
    // A list is set only when the archive holds one; otherwise it stays as it was, and for a fresh
    // record the first imageArray reads the folder.
    if (auto images = coder.decodeRecordArrayForKey<ImageAttachment>("imageArray")) {
        lists().images = std::move(*images);
    }
    if (auto sounds = coder.decodeRecordArrayForKey<AudioAttachment>("soundArray")) {
        lists().sounds = std::move(*sounds);
    }
    indexNumber_ = coder.decodeInt32ForKey("indexNumber");
}

} // namespace ledrix
