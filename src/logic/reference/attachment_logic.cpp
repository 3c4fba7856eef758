/*
 * Makes new photo and sound attachments inside an editing session's temporary folder and later
 * stores them into, or removes them from, a record. A session is only a folder path; addImage and
 * addSound put files there and return attachments whose path points into it. That path is the one
 * state linking the steps: checkIsExistingAttachment reads it to tell new from stored, and both
 * the storing and the deleting loops depend on the answer. Storing has to come before the session
 * is cleared, because clearing deletes the files.
 */
#include "logic/reference/attachment_logic.h"

#include "store/attachment_stamp.h"
#include "store/open_data_store.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/uuid.h"
#include "platform/graphics/image.h"
#include "platform/services/analytics.h"

namespace ledrix {
namespace {

// Serves both as the folder name in beginSession and as the mark that checkIsExistingAttachment
// searches for, so the two must stay the same text.
constexpr const char* kTemporaryFolder = "tmpData";

bool writePng(const std::string& path, const std::shared_ptr<platform::Image>& image) {
    if (!image) {
        return false;
    }
    platform::Bytes bytes = image->pngData();
    return !bytes.empty() && platform::FileManager::defaultManager().writeAtomically(path, bytes);
}

// Attachment events are logged on the main thread, as every analytics event of the screens is.
void logOnMainThread(const char* event) {
    if (platform::Queue::isMainThread()) {
        platform::Analytics::shared().logEvent(event);
        return;
    }
    // The lambda captures the bare pointer and runs later, so the event must outlive this call;
    // the callers pass string literals.
    platform::Queue::main().async([event] { platform::Analytics::shared().logEvent(event); });
}

} // namespace

std::shared_ptr<AttachmentSession> AttachmentLogic::beginSession() {
    auto store = openDataStore();
    if (!store) {
        return nullptr;
    }
    // Only the path is built here, for example <account path>/tmpData/<uuid>; the folder appears
    // on disk once addImage or addSound first needs it.
    std::string folder = platform::appendingPathComponent(
        platform::appendingPathComponent(store->accountPath(), kTemporaryFolder),
        platform::newUuidString());
    return std::make_shared<AttachmentSession>(folder);
}

std::shared_ptr<ImageAttachment>
AttachmentLogic::addImage(const AttachmentSession& session,
                          const std::shared_ptr<platform::Image>& image) {
    std::string folder = platform::appendingPathComponent(session.folder(), "images");
    if (!image || !platform::FileManager::defaultManager().createDirectoryAtPath(folder, true)) {
        return nullptr;
    }
    auto attachment = std::make_shared<ImageAttachment>();
    platform::Date date = platform::Date::now();
    std::string path = freeStampedPath(folder, date, "png");
    logOnMainThread("AddAttachmentImage");
    attachment->setImage(BaseModelObject::scaleForSize(*image, {360, 480}));
    // The thumbnail is cut from the already scaled image, so setImage has to come first.
    attachment->picture = BaseModelObject::scaleAndCrop(*attachment->image(), {65, 65});
    if (!writePng(path, attachment->image())) {
        return nullptr;
    }
    // The result is ignored: a failed thumbnail file does not reject the photo, whose picture is
    // already in memory.
    writePng(thumbnailPathFor(path), attachment->picture);
    attachment->path = path;
    attachment->date = date;
    return attachment;
}

std::shared_ptr<AudioAttachment> AttachmentLogic::addSound(const AttachmentSession& session,
                                                           const std::string& recordingPath) {
    std::string folder = platform::appendingPathComponent(session.folder(), "sounds");
    if (!platform::FileManager::defaultManager().createDirectoryAtPath(folder, true)) {
        return nullptr;
    }
    auto attachment = std::make_shared<AudioAttachment>();
    platform::Date date = platform::Date::now();
    std::string path = freeStampedPath(folder, date, "caf");
    logOnMainThread("AddAttachmentSound");
    // This is a move, so after success the recording is no longer at recordingPath.
    if (!platform::FileManager::defaultManager().moveItemAtPath(recordingPath, path)) {
        return nullptr;
    }
    attachment->path = path;
    attachment->date = date;
    attachment->picture = platform::Image::imageNamed("sound");
    return attachment;
}

bool AttachmentLogic::checkIsExistingAttachment(const Attachment& attachment) {
    if (!attachment.path || attachment.path->empty()) {
        return false;
    }
    // The mark may stand anywhere in the path: a/tmpData/b/images/c.png gives false (new),
    // a/images/c.png gives true (stored).
    return attachment.path->find(kTemporaryFolder) == std::string::npos;
}

bool AttachmentLogic::addAttachmentsAtObject(const std::shared_ptr<BaseModelObject>& object,
                                             const BaseModelObject::ImageList& images,
                                             const BaseModelObject::SoundList& sounds,
                                             const AttachmentSession& session) {
    if (!object) {
        clearTempAttachmentDirectory(session);
        return false;
    }
    bool stored = true;
    if (!images.empty()) {
        object->setLoadImages(true, images);
    }
    for (const auto& image : images) {
        if (image && !checkIsExistingAttachment(*image)) {
            // The store call stands left of && so that it runs even after an earlier failure. With
            // three new images where the second fails, stored goes true, false, false, yet the
            // third is still attempted.
            stored = object->addAttachmentImage(image) && stored;
        }
    }
    object->loadImageArray();
    for (const auto& sound : sounds) {
        if (sound && !checkIsExistingAttachment(*sound)) {
            stored = object->addAudioAttachment(sound) && stored;
        }
    }
    object->loadSoundArray();
    // Must follow both loops, since new attachments have their files in this folder until they are
    // stored.
    clearTempAttachmentDirectory(session);
    object->setLoadImages(false);
    return stored;
}

void AttachmentLogic::deleteAttachmentsAtObject(
    const std::shared_ptr<BaseModelObject>& object,
    const std::vector<std::shared_ptr<Attachment>>& attachments) {
    if (!object) {
        return;
    }
    for (const auto& attachment : attachments) {
        // New attachments are skipped because the record does not hold them yet; their files go
        // when the session is cleared.
        if (!attachment || !checkIsExistingAttachment(*attachment)) {
            continue;
        }
        if (auto image = std::dynamic_pointer_cast<ImageAttachment>(attachment)) {
            object->removeImage(image);
        } else if (auto sound = std::dynamic_pointer_cast<AudioAttachment>(attachment)) {
            object->removeSound(sound);
        }
    }
    object->loadImageArray();
    object->loadSoundArray();
}

void AttachmentLogic::clearTempAttachmentDirectory(const AttachmentSession& session) {
    // A session that never received an attachment has no folder on disk, so a missing one is
    // normal here.
    if (!session.folder().empty() &&
        platform::FileManager::defaultManager().fileExistsAtPath(session.folder())) {
        platform::FileManager::defaultManager().removeItemAtPath(session.folder());
    }
}

} // namespace ledrix
