#include "platform/services/photo_album.h"

#include "platform/foundation/date.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/image.h"
#include "platform/services/service_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Claims a new file name in `folder` ("Ledrix 20130116-150000.png", then " 2", " 3", ...): the
// name is created empty with O_EXCL, so two saves at the same second never share a file.
std::optional<std::string> claimName(const std::string& folder, std::string* error) {
    std::time_t seconds = static_cast<std::time_t>(Date::now().timeIntervalSince1970());
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    for (int number = 1; number < 10000; ++number) {
        std::string name = std::string("Ledrix ") + stamp +
                           (number == 1 ? "" : " " + std::to_string(number)) + ".png";
        std::string path = appendingPathComponent(folder, name);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            *error = "cannot create '" + path + "': " + std::strerror(errno);
            return std::nullopt;
        }
    }
    *error = "no free file name in '" + folder + "'";
    return std::nullopt;
}

std::optional<std::string> savePicture(const Image& image) {
    std::string folder = savedPhotosAlbumDirectory();
    std::string error;
    auto& files = FileManager::defaultManager();
    if (!files.isDirectoryAtPath(folder) && !files.createDirectoryAtPath(folder, true, &error))
        return error;
    auto path = claimName(folder, &error);
    if (!path)
        return error;
    if (!image.writePng(*path, &error)) {
        ::unlink(path->c_str());
        return error.empty() ? "cannot write '" + *path + "'" : error;
    }
    return std::nullopt;
}

} // namespace

std::string savedPhotosAlbumDirectory() {
    return appendingPathComponent(picturesDirectory(), "Ledrix");
}

void imageWriteToSavedPhotosAlbum(
    std::shared_ptr<const Image> image,
    std::function<void(std::optional<ServiceError> error)> completion) {
    Queue::global().async([image = std::move(image), completion = std::move(completion)] {
        std::optional<ServiceError> result;
        if (!image)
            result = ServiceError{"PhotoAlbum", 1, "There is no picture to save."};
        else if (auto error = savePicture(*image))
            result = ServiceError{"PhotoAlbum", 2, "The picture could not be saved: " + *error};
        Queue::main().async([completion, result] {
            if (completion)
                completion(result);
        });
    });
}

} // namespace platform
