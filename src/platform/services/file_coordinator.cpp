#include "platform/services/file_coordinator.h"

#include "platform/foundation/digest.h"
#include "platform/foundation/path.h"
#include "platform/foundation/uuid.h"
#include "platform/services/cloud_container.h"
#include "platform/services/cloud_file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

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

namespace {

std::atomic<bool> interruptPartialWrite{false};

// Writes the contents of `sourceDescriptor` into a new partial file in the folder of
// `destination`, flushed; its path, or nothing with `error`.
std::optional<std::string> writePartialCopy(int sourceDescriptor, const std::string& destination,
                                            std::string* error) {
    const std::string folder = deletingLastPathComponent(destination);
    std::string name(".");
    name.append(lastPathComponent(destination)).append(kPartialFileMarker).append(newUuidString());
    const std::string partial = appendingPathComponent(folder.empty() ? "." : folder, name);
    const int target =
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (target < 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    char buffer[1 << 16];
    bool written = true;
    for (;;) {
        ssize_t count = ::read(sourceDescriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            written = count == 0;
            break;
        }
        for (ssize_t done = 0; done < count;) {
            ssize_t put = ::write(target, buffer + done, std::size_t(count - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                written = false;
                break;
            }
            done += put;
        }
        if (!written)
            break;
    }
    if (!written || ::fsync(target) != 0) {
        *error = std::strerror(errno);
        ::close(target);
        ::unlink(partial.c_str());
        return std::nullopt;
    }
    if (::close(target) != 0) {
        *error = std::strerror(errno);
        ::unlink(partial.c_str());
        return std::nullopt;
    }
    return partial;
}

void syncFolderOf(const std::string& path) {
    const std::string folder = deletingLastPathComponent(path);
    const int descriptor =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

// Copies `source` through a partial file to `destination`; with `replace` over an existing
// item, otherwise never (`exists` tells). The folder of `destination` is flushed when
// `flushFolder`.
bool putThroughPartialFile(const std::string& source, const std::string& destination, bool replace,
                           bool flushFolder, std::string* why, bool* exists) {
    struct stat status;
    if (::lstat(source.c_str(), &status) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *why = "it is not a file";
        return false;
    }
    if (!replace && ::lstat(destination.c_str(), &status) == 0) {
        *exists = true;
        *why = "the destination exists";
        return false;
    }
    const int sourceDescriptor = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (sourceDescriptor < 0) {
        *why = std::strerror(errno);
        return false;
    }
    auto partial = writePartialCopy(sourceDescriptor, destination, why);
    ::close(sourceDescriptor);
    if (!partial)
        return false;
    if (interruptPartialWrite.exchange(false)) {
        *why = "interrupted before the rename (test)";
        return false;
    }
    int moved = 0;
    if (replace) {
        moved = ::rename(partial->c_str(), destination.c_str());
    } else {
        moved = ::renameat2(AT_FDCWD, partial->c_str(), AT_FDCWD, destination.c_str(),
                            RENAME_NOREPLACE);
        if (moved != 0 && errno == EEXIST)
            *exists = true;
    }
    if (moved != 0) {
        *why = *exists ? std::string("the destination exists") : std::strerror(errno);
        ::unlink(partial->c_str());
        return false;
    }
    if (flushFolder)
        syncFolderOf(destination);
    return true;
}

} // namespace

bool isPartialFileName(std::string_view name) {
    return name.find(kPartialFileMarker) != std::string_view::npos;
}

void interruptNextPartialWriteBeforeRenameForTesting() {
    interruptPartialWrite = true;
}

bool replaceItemAtPath(const std::string& original, const std::string& replacement,
                       std::string* error, ReplaceFinish finish) {
    std::string why;
    bool exists = false;
    const bool now = finish == ReplaceFinish::Now;
    if (!putThroughPartialFile(replacement, original, true, now, &why, &exists)) {
        if (error)
            *error = "cannot replace '" + original + "' by '" + replacement + "': " + why;
        return false;
    }
    if (now)
        ::unlink(replacement.c_str());
    return true;
}

bool copyItemAtPath(const std::string& source, const std::string& destination, std::string* error,
                    int* errorCode) {
    std::string why;
    bool exists = false;
    const bool copied = putThroughPartialFile(source, destination, false, true, &why, &exists);
    if (errorCode)
        *errorCode = copied || !exists ? 0 : kFileWriteFileExistsError;
    if (!copied && error)
        *error = "cannot copy '" + source + "' to '" + destination + "': " + why;
    return copied;
}

} // namespace platform
