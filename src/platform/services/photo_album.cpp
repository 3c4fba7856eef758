/*
 * Saves pictures as PNG files in the album folder, off the caller's thread. A request goes onto
 * the serial picture queue, where the folder is made if needed, a free name is claimed and the
 * image is written; the outcome then goes to the main queue as an error or nothing. Inside the
 * worker a failure travels as plain text and becomes a ServiceError only at the end.
 */
#include "platform/services/photo_album.h"

#include "platform/foundation/date.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/image.h"
#include "platform/services/service_folders.h"

#include <unistd.h>

namespace platform {

namespace {

std::optional<std::string> savePicture(const Image& image) {
    std::string folder = savedPhotosAlbumDirectory();
    std::string error;
    auto& files = FileManager::defaultManager();
    if (!files.isDirectoryAtPath(folder) && !files.createDirectoryAtPath(folder, true, &error))
        return error;
    auto path = claimFreeFileName(
        folder, "Ledrix " + fileNameTimeStamp(Date::now().timeIntervalSince1970()), "png", &error);
    if (!path)
        return error;
    // A failed write removes whatever stands at the claimed name, so no partial picture stays in
    // the album.
    if (!image.writePng(*path, &error)) {
        ::unlink(path->c_str());
        return error.empty() ? "cannot write '" + *path + "'" : error;
    }
    return std::nullopt;
}

} // namespace

Queue& pictureQueue() {
    static std::shared_ptr<Queue> queue = Queue::makeSerial("platform.services.pictures");
    return *queue;
}

std::string savedPhotosAlbumDirectory() {
    return appendingPathComponent(picturesDirectory(), "Ledrix");
}

void imageWriteToSavedPhotosAlbum(
    std::shared_ptr<const Image> image,
    std::function<void(std::optional<ServiceError> error)> completion) {
    pictureQueue().async([image = std::move(image), completion = std::move(completion)] {
        std::optional<ServiceError> result;
        if (!image)
            result = ServiceError{"PhotoAlbum", 1, "There is no picture to save."};
        else if (auto error = savePicture(*image))
            result = ServiceError{"PhotoAlbum", 2, "The picture could not be saved: " + *error};
        // The result is copied, as the worker's local may be gone when this runs; an empty
        // completion is allowed.
        Queue::main().async([completion, result] {
            if (completion)
                completion(result);
        });
    });
}

} // namespace platform
