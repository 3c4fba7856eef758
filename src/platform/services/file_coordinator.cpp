/*
 * Runs a caller's function on an item of the cloud folder under that item's lock, and puts files
 * in place through a flushed partial file and a rename. Coordinated access goes through open(),
 * which finds the root and opens the lock file, and then coordinate(), which locks the item, looks
 * for links and calls the accessor. A ReadingBatch keeps the root, the lock file, the checked
 * folders and the last folder's descriptor from one read to the next; a single read is a batch of
 * one. The replace and copy functions take no lock themselves, so exclusion has to come from a
 * coordinated write around them.
 */
#include "platform/services/file_coordinator.h"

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

namespace {

// `folder` in its plain form, without a closing separator.
std::string normalizedFolder(const std::string& folder) {
    // "/c/d/" becomes "/c/d", while "/" stays as it is. relativeInside() relies on this form,
    // since it expects the separator directly after the root.
    std::string normal = std::filesystem::path(folder).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// The path of `path` inside the folder `root` (in its plain form), or nothing when it does not
// lie inside it.
std::optional<std::string> relativeInside(const std::string& root, const std::string& path) {
    // The common case costs no allocation but the answer: root, a separator and plain names.
    if (path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/' && root != "/") {
        std::string_view rest(path);
        rest.remove_prefix(root.size() + 1);
        bool plain = true;
        // The bound includes rest.size() so that a closing separator shows up as an empty last
        // name: "a/b" is plain, "a/" is not and takes the slower way below.
        for (std::size_t start = 0; plain && start <= rest.size();) {
            std::size_t end = rest.find('/', start);
            if (end == std::string_view::npos)
                end = rest.size();
            const std::string_view name = rest.substr(start, end - start);
            plain = !name.empty() && name != "." && name != "..";
            start = end + 1;
        }
        if (plain)
            return std::string(rest);
    }
    // Resolves what the quick way declines: under "/c", "/c/a/../b/" becomes "b/" and, once
    // trimmed, "b". Equal text for equal items matters because the lock slot is computed from it.
    const std::filesystem::path relative =
        std::filesystem::path(path).lexically_normal().lexically_relative(root);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return std::nullopt;
    std::string text = relative.string();
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    if (text.empty() || text == ".")
        return std::nullopt;
    return text;
}

} // namespace

FileCoordinator::FileCoordinator(std::shared_ptr<CloudContainer> container)
    : container_(std::move(container)) {}

void FileCoordinator::setWillWaitHandlerForTesting(
    std::function<void(const std::string& path)> handler) {
    willWait_ = std::move(handler);
}

bool FileCoordinator::coordinateReadingItemAtPath(const std::string& path, ReadingOptions options,
                                                  const Accessor& accessor, std::string* error) {
    ReadingBatch batch(*this);
    return batch.coordinateReadingItemAtPath(path, options, accessor, error);
}

bool FileCoordinator::coordinateWritingItemAtPath(const std::string& path, WritingOptions options,
                                                  const Accessor& accessor, std::string* error) {
    // The lock file is opened for this one write and closed on return.
    std::optional<std::string> root;
    CloudItemLocks locks;
    std::string why;
    if (!open(root, locks, &why)) {
        if (error)
            *error = "cannot coordinate access to '" + path + "': " + why;
        return false;
    }
    // Only a deletion needs the item to exist; a plain write may be about to create it.
    return coordinate(*root, locks, path, true, options == WritingOptions::ForDeleting, accessor,
                      error);
}

// The coordinator is kept by reference, so it has to outlive the batch.
FileCoordinator::ReadingBatch::ReadingBatch(FileCoordinator& coordinator)
    : coordinator_(coordinator), locks_(std::make_unique<CloudItemLocks>()) {}

FileCoordinator::ReadingBatch::~ReadingBatch() = default;

bool FileCoordinator::ReadingBatch::openLocks(const std::string& path, std::string* error) {
    // Opened at the first read and then kept. The root is fixed from that success on, so a later
    // change of the container's folder does not reach this batch; after a failure the next read
    // tries again.
    if (locks_->isOpen())
        return true;
    std::string why;
    if (coordinator_.open(root_, *locks_, &why))
        return true;
    if (error)
        *error = "cannot coordinate access to '" + path + "': " + why;
    return false;
}

bool FileCoordinator::ReadingBatch::coordinateReadingItemAtPath(const std::string& path,
                                                                ReadingOptions,
                                                                const Accessor& accessor,
                                                                std::string* error) {
    if (!openLocks(path, error))
        return false;
    return coordinator_.coordinate(*root_, *locks_, path, false, true, accessor, error,
                                   &checkedFolders_);
}

bool FileCoordinator::ReadingBatch::coordinateReadingFileAtPath(const std::string& path,
                                                                const FileAccessor& accessor,
                                                                std::string* error) {
    if (!openLocks(path, error))
        return false;
    // The plain accessor can be empty here, because coordinate() returns from its file branch
    // before it would call it.
    return coordinator_.coordinate(*root_, *locks_, path, false, true, {}, error, &checkedFolders_,
                                   &accessor, &folder_);
}

void FileCoordinator::OpenFolder::close() {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    relative.clear();
}

bool FileCoordinator::open(std::optional<std::string>& root, CloudItemLocks& locks,
                           std::string* why) {
    auto folder = container_->ubiquityContainerURL();
    if (!folder) {
        *why = container_->unavailableReason();
        return false;
    }
    root = normalizedFolder(*folder);
    const std::string privateFolder =
        appendingPathComponent(*root, CloudContainer::kPrivateFolderName);
    // Tried first because the private folder normally exists already. Any failure leads to one
    // attempt at making the folder and a second open, whose message replaces this one.
    if (locks.open(privateFolder, kItemLocksFileName, why))
        return true;
    // Made on first use, and again should someone have removed it.
    if (!container_->privateFolder(why))
        return false;
    return locks.open(privateFolder, kItemLocksFileName, why);
}

bool FileCoordinator::folderIsFreeOfLinks(const std::string& root, const std::string& relative,
                                          std::string* link) {
    const std::string folder = root + "/" + relative;
    struct stat status;
    // A remembered answer counts only while the path still leads to the same device and inode; a
    // different folder there is walked again. When stat fails, the walk below decides.
    if (::stat(folder.c_str(), &status) == 0) {
        std::lock_guard lock(foldersMutex_);
        auto found = checkedFolders_.find(folder);
        if (found != checkedFolders_.end() && found->second.device == status.st_dev &&
            found->second.inode == status.st_ino)
            return true; // the same folder as when its way was checked
    }
    std::string current = root;
    // With root "/c" and relative "a/b" this checks "/c/a" and then "/c/a/b".
    for (std::size_t start = 0; start <= relative.size();) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        current.append("/").append(relative, start, end - start);
        start = end + 1;
        if (::lstat(current.c_str(), &status) != 0)
            return true; // the rest does not exist yet: no link on the way
        if (S_ISLNK(status.st_mode)) {
            *link = current;
            return false;
        }
    }
    // `status` now describes the last part, the folder itself. A missing folder returned earlier
    // and is not remembered, since it has no identity to compare.
    if (S_ISDIR(status.st_mode)) {
        std::lock_guard lock(foldersMutex_);
        checkedFolders_[folder] = FolderIdentity{status.st_dev, status.st_ino};
    }
    return true;
}

// Expects `root` in plain form and `locks` already open. The order matters: path tests that need
// no disk come first, then the lock, then the link checks, then the accessor. With `fileAccessor`
// the item is opened here and `accessor` is not used.
bool FileCoordinator::coordinate(const std::string& root, CloudItemLocks& locks,
                                 const std::string& path, bool exclusive, bool mustExist,
                                 const Accessor& accessor, std::string* error,
                                 std::unordered_set<std::string>* batchFolders,
                                 const ReadingBatch::FileAccessor* fileAccessor,
                                 OpenFolder* openFolder) {
    auto fail = [&](const std::string& message) {
        if (error)
            *error = message;
        return false;
    };
    auto refuse = [&](const std::string& why) {
        return fail("cannot coordinate access to '" + path + "': '" + path + "' " + why);
    };
    const auto relative = relativeInside(root, path);
    if (!relative)
        return refuse("is not inside the cloud folder");
    // Compares the whole first name: ".ledrix-cloud/x" is refused, ".ledrix-cloud2/x" is not.
    if (relative->compare(0, relative->find('/'), CloudContainer::kPrivateFolderName) == 0)
        return refuse("belongs to the cloud folder's own files");
    const std::string item = root + "/" + *relative;

    // Taken from the path inside the root, so two devices that reach the folder as "/c" and "/m"
    // still agree on the slot of "a/b".
    const CloudItemLocks::Slot slot = CloudItemLocks::slotForItem(*relative);
    std::string why;
    auto willWait = [this, &path] {
        if (willWait_)
            willWait_(path);
    };
    if (!locks.lock(slot, exclusive ? CloudFileLock::Mode::Exclusive : CloudFileLock::Mode::Shared,
                    &why, willWait))
        return fail("cannot coordinate access to '" + path + "': " + why);
    // Gives the lock back on every way out below, also when the accessor throws. It is declared
    // only after the lock was taken, so a failed lock() is never unlocked.
    struct Unlock {
        CloudItemLocks& locks;
        CloudItemLocks::Slot slot;
        ~Unlock() { locks.unlock(slot); }
    } unlock{locks, slot};

    // Checked under the lock: a link may have been put there since the item was listed.
    const std::size_t lastSeparator = relative->rfind('/');
    // An item directly in the root has no folder on the way; the item itself is tested further
    // down.
    if (lastSeparator != std::string::npos) {
        const std::string_view folder(relative->data(), lastSeparator);
        // Within a batch each folder is checked once, which saves a stat for every further file in
        // it.
        if (!batchFolders || !batchFolders->contains(std::string(folder))) {
            std::string link;
            if (!folderIsFreeOfLinks(root, std::string(folder), &link))
                return refuse("leads through the symbolic link '" + link + "'");
            if (batchFolders)
                batchFolders->emplace(folder);
        }
    }
    struct stat status;
    if (fileAccessor) {
        // The open itself refuses a link as the last part (and a folder on the way was checked
        // above); a special file does not make it wait. The time of last access is left alone
        // where the file system lets us (one write less per file read).
        // A batch opens the file from its folder's descriptor, taken once the folder was checked
        // (the folder itself not followed as a link either), so that a folder swapped for a link
        // later is never followed.
        int folder = AT_FDCWD;
        const char* name = item.c_str();
        if (openFolder && lastSeparator != std::string::npos) {
            const std::string_view relativeFolder(relative->data(), lastSeparator);
            // Reading "a/1", "a/2" and "b/1" in this order opens "a" once and "b" once. Only the
            // last folder stays open, so reading in folder order saves the most.
            if (openFolder->descriptor < 0 || openFolder->relative != relativeFolder) {
                openFolder->close();
                const std::string folderPath = root + "/" + std::string(relativeFolder);
                openFolder->descriptor =
                    ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (openFolder->descriptor >= 0)
                    openFolder->relative = relativeFolder;
            }
            if (openFolder->descriptor >= 0) {
                folder = openFolder->descriptor;
                // Points at the last name inside `relative`: for "a/b.txt" the separator is at 1
                // and the name starts at 2.
                name = relative->c_str() + lastSeparator + 1;
            }
        }
        constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        int descriptor = ::openat(folder, name, kFlags | O_NOATIME);
        // Linux refuses O_NOATIME with EPERM to a user who does not own the file, so the open is
        // repeated without it.
        if (descriptor < 0 && errno == EPERM)
            descriptor = ::openat(folder, name, kFlags);
        if (descriptor < 0) {
            // ELOOP is how O_NOFOLLOW reports a link as the last part.
            if (errno == ELOOP)
                return refuse("leads through the symbolic link '" + item + "'");
            return fail("cannot read '" + path + "': " + std::strerror(errno));
        }
        // The descriptor stays owned here: the accessor must neither close it nor use it after it
        // returns.
        struct Close {
            int descriptor;
            ~Close() { ::close(descriptor); }
        } close{descriptor};
        if (::fstat(descriptor, &status) != 0)
            return fail("cannot read '" + path + "': " + std::strerror(errno));
        // Asked of the open descriptor, so the answer is about the very file that will be read.
        // Folders and pipes can be opened with these flags and are turned away here.
        if (!S_ISREG(status.st_mode))
            return refuse("is not a file");
        (*fileAccessor)(descriptor, status);
        return true;
    }
    // lstat, so that a link is seen as one. For a write that may create the item, a missing one
    // goes on to the accessor.
    if (::lstat(item.c_str(), &status) != 0) {
        if (mustExist)
            return fail("cannot " + std::string(exclusive ? "delete" : "read") + " '" + path +
                        "': " + std::strerror(errno));
    } else if (S_ISLNK(status.st_mode)) {
        return refuse("leads through the symbolic link '" + item + "'");
    }
    // Receives the normalized path, not the caller's spelling, and runs with the lock held. The
    // result true says only that the accessor ran.
    accessor(item);
    return true;
}

namespace {

std::atomic<bool> interruptPartialWrite{false};

// Writes the contents of `sourceDescriptor` into a new partial file in the folder of
// `destination`, flushed; its path, or nothing with `error`.
std::optional<std::string> writePartialCopy(int sourceDescriptor, const std::string& destination,
                                            std::string* error) {
    // The partial file sits beside the destination because a rename works only within one file
    // system.
    const std::string folder = deletingLastPathComponent(destination);
    // "/c/a.txt" gives ".a.txt", the marker and a new UUID: hidden, recognised by
    // isPartialFileName(), and different for each attempt.
    std::string name(".");
    name.append(lastPathComponent(destination)).append(kPartialFileMarker).append(newUuidString());
    const std::string partial = appendingPathComponent(folder.empty() ? "." : folder, name);
    // O_EXCL makes sure that no existing file is written into. Mode 0600 means the copy does not
    // take over the source's permissions.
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
        // Zero is the end of the file and a negative count a failed read, whose errno is still
        // needed after the loop.
        if (count <= 0) {
            written = count == 0;
            break;
        }
        // write may take less than it was given: if 40000 of 65536 bytes go through, the next
        // round writes the remaining 25536 from that point.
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
    // The contents are flushed before any rename, since a crash could otherwise leave the final
    // name on an incomplete file. After a failed copy fsync is skipped, which keeps the errno of
    // the failure.
    if (!written || ::fsync(target) != 0) {
        *error = std::strerror(errno);
        ::close(target);
        ::unlink(partial.c_str());
        return std::nullopt;
    }
    // Some file systems report a failed write only at close, so the copy does not count as
    // complete before this.
    if (::close(target) != 0) {
        *error = std::strerror(errno);
        ::unlink(partial.c_str());
        return std::nullopt;
    }
    return partial;
}

// Flushes the folder entry, without which a rename may be lost in a crash. Failures are ignored:
// the file is already in place by then.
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
    // Saves the copying when the answer is already clear. lstat counts a dangling link as existing
    // too. `exists` is only ever set here, so callers start it at false.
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
    // exchange clears the request, so it hits one write only. The partial file is left behind,
    // just as a crash at this point would leave it.
    if (interruptPartialWrite.exchange(false)) {
        *why = "interrupted before the rename (test)";
        return false;
    }
    int moved = 0;
    if (replace) {
        // The name switches in one step: whoever opens the destination gets the old contents or
        // the complete new ones.
        moved = ::rename(partial->c_str(), destination.c_str());
    } else {
        // An item may have appeared since the earlier test. This call checks and moves in one
        // step, so such an item is kept and reported as EEXIST.
        moved = ::renameat2(AT_FDCWD, partial->c_str(), AT_FDCWD, destination.c_str(),
                            RENAME_NOREPLACE);
        if (moved != 0 && errno == EEXIST)
            *exists = true;
    }
    // The message is made before the unlink, which could change errno.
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
    // The marker counts anywhere in the name, so an ordinary file whose name contains it is taken
    // for a partial one as well.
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
    // Removed only after the new contents and their folder entry were flushed, so a crash leaves
    // at least one copy. With any other finish, `replacement` stays and the folder is not flushed
    // here.
    if (now)
        ::unlink(replacement.c_str());
    return true;
}

bool copyItemAtPath(const std::string& source, const std::string& destination, std::string* error,
                    int* errorCode) {
    std::string why;
    bool exists = false;
    const bool copied = putThroughPartialFile(source, destination, false, true, &why, &exists);
    // Only an existing destination sets a code. Other failures give 0 just as success does, so
    // callers have to look at the returned value first.
    if (errorCode)
        *errorCode = copied || !exists ? 0 : kFileWriteFileExistsError;
    if (!copied && error)
        *error = "cannot copy '" + source + "' to '" + destination + "': " + why;
    return copied;
}

} // namespace platform
