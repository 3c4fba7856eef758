#include "platform/services/file_coordinator.h"

#include "platform/foundation/digest.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/services/cloud_container.h"
#include "platform/services/cloud_file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

FileCoordinator::FileCoordinator(std::shared_ptr<CloudContainer> container)
    : container_(std::move(container)) {}

void FileCoordinator::setWillWaitHandlerForTesting(
    std::function<void(const std::string& path)> handler) {
    willWait_ = std::move(handler);
}

bool FileCoordinator::coordinateReadingItemAtPath(const std::string& path, ReadingOptions,
                                                  const Accessor& accessor, std::string* error) {
    return coordinate(path, false, true, accessor, error);
}

bool FileCoordinator::coordinateWritingItemAtPath(const std::string& path, WritingOptions options,
                                                  const Accessor& accessor, std::string* error) {
    return coordinate(path, true, options == WritingOptions::ForDeleting, accessor, error);
}

bool FileCoordinator::coordinate(const std::string& path, bool exclusive, bool mustExist,
                                 const Accessor& accessor, std::string* error) {
    std::string why;
    auto fail = [&](const std::string& message) {
        if (error)
            *error = message;
        return false;
    };
    if (!container_->containsItem(path, &why))
        return fail("cannot coordinate access to '" + path + "': " + why);
    auto folder = container_->privateFolder(&why);
    if (!folder)
        return fail("cannot coordinate access to '" + path + "': " + why);
    // The private folder lies in the container's root, also if the folder setting changed since.
    const auto root = std::filesystem::path(deletingLastPathComponent(*folder)).lexically_normal();
    const std::string relative =
        std::filesystem::path(path).lexically_normal().lexically_relative(root).string();
    Digest digest(Digest::Algorithm::SHA1);
    digest.update(relative);
    const std::string lockPath =
        appendingPathComponent(*folder, "item-" + hexString(digest.finish()) + ".lock");

    CloudFileLock lock;
    auto willWait = [this, &path] {
        if (willWait_)
            willWait_(path);
    };
    if (!lock.acquire(lockPath,
                      exclusive ? CloudFileLock::Mode::Exclusive : CloudFileLock::Mode::Shared,
                      &why, willWait))
        return fail("cannot coordinate access to '" + path + "': " + why);
    if (mustExist) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            return fail("cannot " + std::string(exclusive ? "delete" : "read") + " '" + path +
                        "': " + std::strerror(errno));
    }
    // Checked again under the lock: a link may have been put there meanwhile.
    if (!container_->containsItem(path, &why))
        return fail("cannot coordinate access to '" + path + "': " + why);
    accessor(path);
    return true;
}

bool replaceItemAtPath(const std::string& original, const std::string& replacement,
                       std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "cannot replace '" + original + "' by '" + replacement + "': " + why;
        return false;
    };
    struct stat status;
    if (::lstat(replacement.c_str(), &status) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return fail("it is not a file");
    if (::rename(replacement.c_str(), original.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return fail(std::strerror(errno));
    // Another file system: copy beside the original, then rename over it.
    const int source = ::open(replacement.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (source < 0)
        return fail(std::strerror(errno));
    std::string copyError;
    const bool copied = FileManager::defaultManager().writeAtomically(
        original,
        [source](const FileManager::WriteFunction& write) {
            char buffer[1 << 16];
            for (;;) {
                ssize_t count = ::read(source, buffer, sizeof buffer);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count < 0)
                    return false;
                if (count == 0)
                    return true;
                if (!write(buffer, std::size_t(count)))
                    return false;
            }
        },
        &copyError);
    ::close(source);
    if (!copied)
        return fail(copyError);
    ::unlink(replacement.c_str());
    return true;
}

} // namespace platform
