/*
 * Carries out file and folder work through POSIX calls and std::filesystem, reporting failure by
 * the return value and an optional message. Free helpers do the private creation, copying and
 * complete writes that the methods build on. Replacing a file goes from a hidden temporary in the
 * target's folder through fsync to a rename, and the clean-up at start knows leftovers by that
 * temporary's name. A move tries a rename first and turns to copy and remove across file systems.
 * The documents path is guarded by a mutex, while the scratch folder is shared by the whole
 * process.
 */
#include "platform/foundation/file_manager.h"

#include "platform/foundation/path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

void setError(std::string* error, const std::string& message) {
    if (error)
        *error = message;
}

std::string describe(const std::error_code& code) {
    return code.message();
}

std::string errnoText() {
    return std::strerror(errno);
}

// Creates the folder and its missing parents, each readable by the user only (mkdir's mode is cut
// by the umask, so the mode is set again).
std::error_code createPrivateFolders(const fs::path& path) {
    std::error_code code;
    // An existing folder ends the recursion and keeps its mode, which is why
    // makePrivateDirectories sets the mode of the last folder itself.
    if (fs::is_directory(path, code))
        return {};
    // mkdir makes one level only, so parents come first: for "a/b/c" with only "a" present, "b" is
    // made and then "c". The root is its own parent, and the comparison stops there.
    if (path.has_parent_path() && path.parent_path() != path) {
        if (auto parent = createPrivateFolders(path.parent_path()))
            return parent;
    }
    if (::mkdir(path.c_str(), 0700) != 0) {
        // Another process may have made the folder since the check above, which counts as success.
        // A path such as "a/" also ends here, because its parent "a" has just been made.
        if (errno == EEXIST && fs::is_directory(path, code))
            return {};
        return std::error_code(errno, std::generic_category());
    }
    if (::chmod(path.c_str(), 0700) != 0)
        return std::error_code(errno, std::generic_category());
    return {};
}

bool makePrivateDirectories(const std::string& path, std::string* error) {
    std::error_code code = createPrivateFolders(path);
    if (code) {
        setError(error, "cannot create folder '" + path + "': " + describe(code));
        return false;
    }
    // Only the user may read the books, also when the folder was there before.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, code);
    if (code) {
        setError(error, "cannot restrict folder '" + path + "' to its owner: " + describe(code));
        return false;
    }
    return true;
}

// The name writeAtomically gives its temporary: "." NAME "." and six letters or digits.
bool isAtomicWriteTemporaryName(const std::string& name) {
    // Nine is the shortest length possible: a dot, one character of the name, a dot and six more.
    // In ".a.Xy12Zq" the second dot is at index 9 - 7 = 2.
    if (name.size() < 9 || name[0] != '.')
        return false;
    const std::size_t dot = name.size() - 7;
    if (name[dot] != '.')
        return false;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        // isalnum is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// Copies one regular file into a new file readable by the user only; never replaces or follows
// anything at the target.
bool copyFilePrivately(const std::string& source, const std::string& target, std::string* error) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setError(error, "cannot copy '" + source + "': " + errnoText());
        return false;
    }
    // The mode is given at creation, so the copy is at no moment readable by others. O_EXCL makes
    // an existing name fail, even a dangling link.
    const int out =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        setError(error, "cannot copy '" + source + "' to '" + target + "': " + errnoText());
        ::close(in);
        return false;
    }
    char buffer[64 * 1024];
    bool copied = true;
    while (copied) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a success; a negative count is a read error.
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        // write may accept only part of the buffer. If 65536 bytes were read and the first call
        // takes 4096, the next starts at offset 4096 with 61440 left.
        for (ssize_t done = 0; done < got && copied;) {
            const ssize_t written =
                ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            copied = written > 0;
            done += written > 0 ? written : 0;
        }
    }
    if (!copied)
        setError(error, "cannot copy '" + source + "' to '" + target + "': " + errnoText());
    ::close(in);
    // close can report a write error that was held back, so its result counts too. An earlier
    // failure keeps its own message.
    if (::close(out) != 0 && copied) {
        setError(error, "cannot copy '" + source + "' to '" + target + "': " + errnoText());
        copied = false;
    }
    // The partial file removed here was created by this call, since a target that already existed
    // failed at open and returned.
    if (!copied)
        ::unlink(target.c_str());
    return copied;
}

// A file or a folder with everything in it, made private; links are copied as links.
bool copyPrivately(const fs::path& source, const fs::path& target, std::string* error) {
    std::error_code code;
    // The status is that of the item itself, so a link is seen as a link and not as the file or
    // folder it points to.
    const fs::file_status status = fs::symlink_status(source, code);
    if (code) {
        setError(error, "cannot copy '" + source.string() + "': " + describe(code));
        return false;
    }
    if (fs::is_symlink(status)) {
        fs::copy_symlink(source, target, code);
    } else if (fs::is_directory(status)) {
        code = createPrivateFolders(target);
        if (code) {
            setError(error, "cannot copy '" + source.string() + "' to '" + target.string() +
                                "': " + describe(code));
            return false;
        }
        // A failed child has already set its message, so it returns at once. A failure of the
        // iteration itself ends the loop with code set and is reported after the branches.
        for (fs::directory_iterator it(source, code), end; !code && it != end; it.increment(code)) {
            if (!copyPrivately(it->path(), target / it->path().filename(), error))
                return false;
        }
    } else if (fs::is_regular_file(status)) {
        return copyFilePrivately(source.string(), target.string(), error);
    } else {
        setError(error, "cannot copy '" + source.string() + "': it is not a regular file");
        return false;
    }
    if (code) {
        setError(error, "cannot copy '" + source.string() + "' to '" + target.string() +
                            "': " + describe(code));
        return false;
    }
    return true;
}

// Set once by temporaryDirectory and never deleted, because the exit handler still reads it.
std::string* temporaryDirectoryToRemove = nullptr;

void removeTemporaryDirectoryAtExit() {
    if (!temporaryDirectoryToRemove)
        return;
    // The overload with an error code is used because an exception leaving an exit handler would
    // terminate the program.
    std::error_code ignored;
    fs::remove_all(*temporaryDirectoryToRemove, ignored);
}

// Repeats partial and interrupted writes until the whole block is accepted. On false, errno still
// holds the cause, which writeAtomically saves.
bool writeAll(int descriptor, const void* data, std::size_t size) {
    auto bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

FileManager& FileManager::defaultManager() {
    static FileManager* manager = new FileManager; // used by workers until the process ends
    return *manager;
}

std::string FileManager::documentsDirectory() {
    // The lock covers both choosing the path and making the folder. The path is returned by value,
    // so a later setDocumentsDirectory cannot change it under the caller.
    std::lock_guard lock(mutex_);
    if (documentsDirectory_.empty()) {
        std::string base;
        // Only an absolute XDG_DATA_HOME counts. With the value "data" and HOME=/home/u, the
        // result is /home/u/.local/share/ledrix/Documents.
        if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome == '/')
            base = dataHome;
        else if (const char* home = std::getenv("HOME"); home && *home)
            base = appendingPathComponent(home, ".local/share");
        else
            base = "/tmp";
        documentsDirectory_ = appendingPathComponent(base, "ledrix/Documents");
    }
    // Tested on each call, so a folder removed in the meantime is made again. Failure is not
    // reported here and the path is returned regardless; prepareDocumentsDirectory repeats the
    // step with an error message.
    if (!fs::is_directory(documentsDirectory_))
        makePrivateDirectories(documentsDirectory_, nullptr);
    return documentsDirectory_;
}

void FileManager::setDocumentsDirectory(std::string path) {
    std::lock_guard lock(mutex_);
    documentsDirectory_ = std::move(path);
}

bool FileManager::prepareDocumentsDirectory(std::string* error) {
    // This call takes mutex_ itself, so the method must not hold it: std::mutex is not recursive.
    const std::string documents = documentsDirectory();
    const bool madePrivate = makePrivateDirectories(documents, error);
    // The profile folders and the scratch folder lie one and two levels down.
    removeStaleTemporaries(documents, 3);
    // Depth 0 looks only at files directly beside the documents folder and enters none of its
    // sibling folders.
    removeStaleTemporaries(deletingLastPathComponent(documents), 0);
    return madePrivate;
}

int FileManager::removeStaleTemporaries(const std::string& folder, int depth, double minimumAge) {
    int removed = 0;
    std::error_code code;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        // Each item has its own error code, because the loop stops when code is set. A file that
        // vanishes during the sweep is merely skipped.
        std::error_code itemCode;
        // Links are not followed. A link to a folder is neither a folder nor a regular file here,
        // so the sweep stays below the folder it was given.
        const fs::file_status status = it->symlink_status(itemCode);
        if (itemCode)
            continue;
        if (fs::is_directory(status)) {
            // Each level passes on one less: depth 3 covers the folder itself and three levels of
            // subfolders.
            if (depth > 0)
                removed += removeStaleTemporaries(it->path().string(), depth - 1, minimumAge);
            continue;
        }
        if (!fs::is_regular_file(status) ||
            !isAtomicWriteTemporaryName(it->path().filename().string()))
            continue;
        const auto changed = it->last_write_time(itemCode);
        // An age exactly equal to the minimum is old enough. A change time in the future gives a
        // negative age, so with the default minimum the file is kept.
        if (itemCode || std::chrono::duration<double>(now - changed).count() < minimumAge)
            continue; // another running program may still be writing it
        if (fs::remove(it->path(), itemCode))
            ++removed;
    }
    return removed;
}

bool FileManager::createPrivateFile(const std::string& path, std::string* error) {
    int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        setError(error, "cannot create '" + path + "': " + errnoText());
        return false;
    }
    // The umask may have taken owner bits from the mode given to open. fchmod puts them back on
    // the open file itself, whatever its name refers to by now.
    const bool restricted = ::fchmod(descriptor, 0600) == 0;
    ::close(descriptor);
    if (!restricted) {
        setError(error, "cannot restrict '" + path + "' to its owner: " + errnoText());
        return false;
    }
    return true;
}

std::string FileManager::temporaryDirectory() {
    // One per process, whichever manager asks; made on first use and removed at exit.
    static const std::string* folder = [] {
        // The initialiser of a static local runs once, and threads that arrive during it wait for
        // its result.
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            appendingPathComponent(base && *base ? base : "/tmp", "ledrix-XXXXXX");
        // mkdtemp writes the chosen letters over the six X in place, so pattern then holds the
        // real folder name.
        if (!::mkdtemp(pattern.data())) // mode 0700
            return new std::string("/tmp");
        // Removal is arranged only for a folder made here; the /tmp fallback returns earlier and
        // is never deleted at exit.
        temporaryDirectoryToRemove = new std::string(pattern);
        std::atexit(removeTemporaryDirectoryAtExit);
        return new std::string(pattern);
    }();
    return *folder;
}

bool FileManager::fileExistsAtPath(const std::string& path) const {
    std::error_code code;
    // A link counts as existing even when it points to nothing, so copies and moves refuse such a
    // target too. isDirectoryAtPath, in contrast, follows links.
    return fs::exists(fs::symlink_status(path, code));
}

bool FileManager::isDirectoryAtPath(const std::string& path) const {
    std::error_code code;
    return fs::is_directory(path, code);
}

bool FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                        std::string* error) {
    std::error_code code;
    // With intermediate folders, one that already exists is a success. Without them, mkdir reports
    // it as an error.
    if (withIntermediateDirectories) {
        code = createPrivateFolders(path);
        if (!code && !fs::is_directory(path))
            code = std::make_error_code(std::errc::not_a_directory);
    } else if (::mkdir(path.c_str(), 0700) != 0) {
        code = std::error_code(errno, std::generic_category());
    } else if (::chmod(path.c_str(), 0700) != 0) {
        code = std::error_code(errno, std::generic_category());
    }
    if (code) {
        setError(error, "cannot create folder '" + path + "': " + describe(code));
        return false;
    }
    return true;
}

bool FileManager::copyItemAtPath(const std::string& source, const std::string& target,
                                 std::string* error) {
    // For a folder this check is what refuses an existing target, since createPrivateFolders
    // accepts one. A single file is tested again by O_EXCL.
    if (fileExistsAtPath(target)) {
        setError(error, "cannot copy '" + source + "' to '" + target + "': the target exists");
        return false;
    }
    return copyPrivately(source, target, error);
}

bool FileManager::moveItemAtPath(const std::string& source, const std::string& target,
                                 std::string* error) {
    if (!fileExistsAtPath(source)) {
        setError(error, "cannot move '" + source + "': it does not exist");
        return false;
    }
    if (fileExistsAtPath(target)) {
        setError(error, "cannot move '" + source + "' to '" + target + "': the target exists");
        return false;
    }
    // The kernel refuses an existing target itself, so a file that appears after the check above
    // is not replaced either; file systems without that support fall back to a plain rename.
    std::error_code code;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EINVAL || errno == ENOSYS)
            fs::rename(source, target, code);
        else
            code = std::error_code(errno, std::generic_category());
    }
    // A target that appeared after the first check gets the same message as one found by it.
    if (code == std::errc::file_exists) {
        setError(error, "cannot move '" + source + "' to '" + target + "': the target exists");
        return false;
    }
    // A rename cannot cross file systems. The source is removed only after the whole copy has
    // succeeded. Unlike a rename, this way changes modes: a 0644 file arrives as 0600.
    if (code == std::errc::cross_device_link) {
        if (!copyItemAtPath(source, target, error))
            return false;
        return removeItemAtPath(source, error);
    }
    if (code) {
        setError(error, "cannot move '" + source + "' to '" + target + "': " + describe(code));
        return false;
    }
    return true;
}

bool FileManager::removeItemAtPath(const std::string& path, std::string* error) {
    // remove_all treats a missing path as a success with nothing removed, so the error has to be
    // raised here.
    if (!fileExistsAtPath(path)) {
        setError(error, "cannot remove '" + path + "': it does not exist");
        return false;
    }
    std::error_code code;
    fs::remove_all(path, code);
    if (code) {
        setError(error, "cannot remove '" + path + "': " + describe(code));
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>>
FileManager::contentsOfDirectoryAtPath(const std::string& path, std::string* error) {
    std::error_code code;
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, code), end; !code && it != end; it.increment(code))
        names.push_back(it->path().filename().string());
    // Opening and advancing both report through code, so a failure midway discards the names
    // gathered and no partial list is returned.
    if (code) {
        setError(error, "cannot list folder '" + path + "': " + describe(code));
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::uint64_t> FileManager::fileSizeAtPath(const std::string& path) const {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<Date> FileManager::modificationDateAtPath(const std::string& path) const {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // The nanoseconds become the fraction: 5 s and 250000000 ns give 5.25.
    return Date(static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
}

std::optional<std::uint64_t> FileManager::freeSpaceAtPath(const std::string& path) const {
    struct statvfs info;
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail leaves out blocks reserved for the superuser and is counted in units of f_frsize:
    // 1000 blocks of 4096 bytes give 4096000. Widening first keeps the product in 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::optional<Bytes> FileManager::contentsAtPath(const std::string& path,
                                                 std::string* error) const {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        setError(error, "cannot read '" + path + "': " + errnoText());
        return std::nullopt;
    }
    // The length comes from reading to the end and not from stat, so files that report size 0, as
    // many in /proc do, still come out in full.
    Bytes contents;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            setError(error, "cannot read '" + path + "': " + errnoText());
            ::close(descriptor);
            return std::nullopt;
        }
        if (got == 0)
            break;
        contents.insert(contents.end(), buffer, buffer + got);
    }
    ::close(descriptor);
    return contents;
}

bool FileManager::writeAtomically(const std::string& path, const Bytes& contents,
                                  std::string* error, Durability durability) {
    // The whole contents become a producer of one piece, so both overloads share the same steps.
    // The reference stays valid because produce is called before this returns.
    return writeAtomically(
        path,
        [&contents](const WriteFunction& write) { return write(contents.data(), contents.size()); },
        error, durability);
}

bool FileManager::writeAtomically(const std::string& path,
                                  const std::function<bool(const WriteFunction& write)>& produce,
                                  std::string* error, Durability durability) {
    // The temporary must lie in the target's own folder, because a rename replaces a file only
    // within one file system.
    std::string folder = deletingLastPathComponent(path);
    // Built by appending: GCC 12 warns wrongly about `"." + name` at -O3.
    std::string hiddenName(".");
    // "books/a.plist" gives "books/.a.plist.XXXXXX". isAtomicWriteTemporaryName relies on this
    // form, so the two must change together.
    hiddenName.append(lastPathComponent(path)).append(".XXXXXX");
    std::string temporary = appendingPathComponent(folder.empty() ? "." : folder, hiddenName);
    // mkostemp replaces the X in temporary itself, and the later unlink and rename use the
    // finished name.
    int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (descriptor < 0) {
        setError(error, "cannot write '" + path + "': " + errnoText());
        return false;
    }
    // Runs on every return below and when produce throws. It refers to the outer descriptor, so
    // setting that to -1 after closing prevents a second close, which could hit a number another
    // thread has since been given.
    struct Cleanup {
        int& descriptor;
        const std::string& temporary;
        bool renamed = false;
        ~Cleanup() {
            if (descriptor >= 0)
                ::close(descriptor);
            if (!renamed)
                ::unlink(temporary.c_str());
        }
    } cleanup{descriptor, temporary};

    // A file being replaced keeps its permissions.
    struct stat existing;
    // The mode goes on the temporary because the rename brings it along. The mask drops the file
    // type bits, so 0100644 becomes 0644. Without an old file, the 0600 of mkostemp stays.
    if (::stat(path.c_str(), &existing) == 0)
        ::fchmod(descriptor, existing.st_mode & 07777);

    // Holds the first write error, since produce may make other calls that change errno. Later
    // writes are then refused, and the save fails even if produce ignores the result and returns
    // true.
    int writeErrno = 0;
    WriteFunction write = [&](const void* data, std::size_t size) {
        if (writeErrno != 0)
            return false;
        if (writeAll(descriptor, data, size))
            return true;
        writeErrno = errno;
        return false;
    };
    bool produced = produce(write);
    if (writeErrno != 0) {
        setError(error, "cannot write '" + path + "': " + std::strerror(writeErrno));
        return false;
    }
    if (!produced) {
        setError(error, "cannot write '" + path + "': the contents could not be produced");
        return false;
    }
    // The contents must reach the disk before the rename, or a power loss could leave the name on
    // an incomplete file. The descriptor is closed even when the flush failed.
    bool flushed = ::fsync(descriptor) == 0;
    bool closed = ::close(descriptor) == 0;
    descriptor = -1;
    if (!flushed || !closed) {
        setError(error, "cannot write '" + path + "': " + errnoText());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        setError(error, "cannot write '" + path + "': " + errnoText());
        return false;
    }
    // The temporary name is gone after the rename, so the clean-up must no longer unlink it.
    cleanup.renamed = true;
    // The rename is a change of the folder: synced, it survives a power loss.
    if (durability == Durability::Whole)
        syncFolder(folder);
    return true;
}

bool FileManager::syncFolder(const std::string& folder) {
    // A folder can be opened only for reading, which is enough for fsync. O_DIRECTORY refuses
    // anything else, and an empty name means the current folder, as in writeAtomically.
    int descriptor =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

} // namespace platform
