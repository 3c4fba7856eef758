// AttachmentLogic: how the editing screens make new attachments and attach or remove them when
// a record is saved. Each editing session (a transaction form, a quick entry) has a temporary
// folder of its own below the profile's "tmpData"; new photos and recordings are made there, the
// save moves them into the record's folder, and clearing the session removes only its folder, so
// two open forms never delete each other's new files.
//
//   auto session = AttachmentLogic::beginSession();
//   auto photo = AttachmentLogic::addImage(*session, picked);        // in the session's folder
//   ...
//   AttachmentLogic::deleteAttachmentsAtObject(transaction, deleted);
//   AttachmentLogic::addAttachmentsAtObject(transaction, images, sounds, *session);
//   // or, on cancel: AttachmentLogic::clearTempAttachmentDirectory(*session);
#pragma once

#include "store/attachment.h"
#include "store/base_model_object.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Image;
}

namespace ledrix {

// One editing session's temporary folder, "<profile>/tmpData/<unique name>".
class AttachmentSession {
public:
    explicit AttachmentSession(std::string folder) : folder_(std::move(folder)) {}
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

class AttachmentLogic {
public:
    // A new session of the open profile; none while no profile is open.
    static std::shared_ptr<AttachmentSession> beginSession();

    // A new photo in the session's folder, redrawn to 360 x 480 with its 65 x 65 thumbnail; none
    // when its file could not be written.
    static std::shared_ptr<ImageAttachment> addImage(const AttachmentSession& session,
                                                     const std::shared_ptr<platform::Image>& image);
    // A finished recording moved into the session's folder; none when it could not be moved.
    static std::shared_ptr<AudioAttachment> addSound(const AttachmentSession& session,
                                                     const std::string& recordingPath);

    // Stored (true) or new: a new attachment has no path or one inside a "tmpData" folder.
    static bool checkIsExistingAttachment(const Attachment& attachment);
    // Stores the new attachments of the lists into the record, reloads its lists and clears the
    // session. Stored attachments in the lists are left alone. False when one could not be
    // stored (the others are).
    static bool addAttachmentsAtObject(const std::shared_ptr<BaseModelObject>& object,
                                       const BaseModelObject::ImageList& images,
                                       const BaseModelObject::SoundList& sounds,
                                       const AttachmentSession& session);
    // Removes the stored ones of the attachments from the record and reloads its lists.
    static void
    deleteAttachmentsAtObject(const std::shared_ptr<BaseModelObject>& object,
                              const std::vector<std::shared_ptr<Attachment>>& attachments);
    // Removes the session's folder with everything in it.
    static void clearTempAttachmentDirectory(const AttachmentSession& session);
};

} // namespace ledrix
