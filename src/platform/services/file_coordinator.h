// Coordinated access to the items of the cloud container, so that two devices (or two parts of
// one program) never read an item while another writes it.
//
//   platform::FileCoordinator coordinator(platform::CloudContainer::defaultContainer());
//   std::string error;
//   bool done = coordinator.coordinateWritingItemAtPath(
//       target, platform::FileCoordinator::WritingOptions::ForReplacing,
//       [&](const std::string& path) { platform::replaceItemAtPath(path, staged, &error); },
//       &error);
//
// Design notes:
//  1. Each item has a lock: one byte, at a slot made from the item's path inside the container,
//     of the lock file kItemLocksFileName in the container's private folder; readers hold it
//     shared, writers exclusive (CloudItemLocks). A call waits while another holder's lock
//     conflicts with its own, then runs the accessor with the item's path and releases the lock
//     when the accessor returns. A call made inside an accessor of this thread for the same item
//     does not wait for that accessor (a merge may delete the change file it is reading).
//  2. The path must lie inside the container, and no folder on the way nor the item itself may
//     be a symbolic link: a link that another device placed in the container is never opened.
//     This is checked under the lock. A coordinator remembers each folder it found free of
//     links, with its identity, and checks the chain again only when the folder's path leads to
//     another folder than before.
//  3. Reading or deleting a missing item is an error, reported without running the accessor;
//     writing for replacing may create the item.
//
//  4. Every file written into the container appears whole or not at all, also on another machine
//     whose folder-sync tool copies whatever lies in the folder: it is written as
//     ".<name>.partial-<uuid>" beside its destination, flushed to disk and renamed into place.
//     Queries and readers ignore every name that contains kPartialFileMarker.
//
// Reading many items in one go (a parse of many change files) goes through a ReadingBatch, which
// looks at the container and opens the lock file once for all its reads, and opens the files of
// a folder it checked from that folder's descriptor; each item is still locked only while its
// accessor runs:
//
//   FileCoordinator::ReadingBatch batch(coordinator);
//   for (const auto& path : paths)
//       batch.coordinateReadingItemAtPath(path, ReadingOptions::WithoutChanges, read, &error);
//
// Calls block the calling thread while they wait; call them from a worker queue, as the
// synchronisation does.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace platform {

inline constexpr std::string_view kPartialFileMarker = ".partial-";
inline constexpr const char* kItemLocksFileName = "items.lock";
// The code of a copy refused because its destination exists (the platform's "file exists" error
// of a write).
inline constexpr int kFileWriteFileExistsError = 516;

// Whether a name in the container is the temporary of a write in progress (design note 4).
bool isPartialFileName(std::string_view name);

class CloudContainer;
class CloudItemLocks;

class FileCoordinator {
public:
    enum class ReadingOptions { None, WithoutChanges };
    enum class WritingOptions { None, ForReplacing, ForDeleting };
    using Accessor = std::function<void(const std::string& path)>;

    explicit FileCoordinator(std::shared_ptr<CloudContainer> container);

    // False (with `error`, the accessor not run) when the item is refused, missing or cannot be
    // locked.
    bool coordinateReadingItemAtPath(const std::string& path, ReadingOptions options,
                                     const Accessor& accessor, std::string* error = nullptr);
    bool coordinateWritingItemAtPath(const std::string& path, WritingOptions options,
                                     const Accessor& accessor, std::string* error = nullptr);

    // A checked folder kept open by a batch of reads (see ReadingBatch).
    struct OpenFolder {
        std::string relative; // its path inside the container
        int descriptor = -1;
        OpenFolder() = default;
        ~OpenFolder() { close(); }
        OpenFolder(const OpenFolder&) = delete;
        OpenFolder& operator=(const OpenFolder&) = delete;
        void close();
    };

    // Reads of many items by one thread: the container's folder is looked up and the lock file
    // opened once, at the first read, and each folder of the items is checked for links once;
    // every item is checked and locked as by coordinateReadingItemAtPath, and holds its lock only
    // while its accessor runs. Keep a batch short (a few hundred items): a folder swapped for a
    // link meanwhile is seen by the next batch. The files a batch opens itself
    // (coordinateReadingFileAtPath) are opened from the folder it checked, never through a
    // link that took that folder's place since.
    class ReadingBatch {
    public:
        explicit ReadingBatch(FileCoordinator& coordinator);
        ~ReadingBatch();
        ReadingBatch(const ReadingBatch&) = delete;
        ReadingBatch& operator=(const ReadingBatch&) = delete;

        bool coordinateReadingItemAtPath(const std::string& path, ReadingOptions options,
                                         const Accessor& accessor, std::string* error = nullptr);
        // Reads a file: checked and locked the same way, but the file is opened here, without
        // following a link as its last part nor waiting on a special file, and the accessor gets
        // the open descriptor with the file's status; false (the accessor not run) for a link, a
        // missing item or anything but a plain file. One look at the file instead of two.
        using FileAccessor = std::function<void(int descriptor, const struct stat& status)>;
        bool coordinateReadingFileAtPath(const std::string& path, const FileAccessor& accessor,
                                         std::string* error = nullptr);

    private:
        // Opens the item locks at the batch's first call; false with the reason in `error`.
        bool openLocks(const std::string& path, std::string* error);

        FileCoordinator& coordinator_;
        std::optional<std::string> root_;
        std::unique_ptr<CloudItemLocks> locks_;
        // Folders (inside the container) this batch found free of links: checked once each.
        std::unordered_set<std::string> checkedFolders_;
        // The folder of the files read last, opened once it was checked: the files of one
        // folder are opened from it, without walking the container's path again for each.
        OpenFolder folder_;
    };

    // Test hook: called with the item's path when a call has to wait for another holder.
    void setWillWaitHandlerForTesting(std::function<void(const std::string& path)> handler);

private:
    struct FolderIdentity {
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Looks up the container's folder and opens the item locks in its private folder (made when
    // missing); false with `why` when the container is not available.
    bool open(std::optional<std::string>& root, CloudItemLocks& locks, std::string* why);
    // `batchFolders`, when given, holds the folders a batch checked already.
    // `fileAccessor`, when given, replaces `accessor`: the item is opened as a plain file here,
    // from `openFolder` when given (opened or replaced here once its folder was checked).
    bool coordinate(const std::string& root, CloudItemLocks& locks, const std::string& path,
                    bool exclusive, bool mustExist, const Accessor& accessor, std::string* error,
                    std::unordered_set<std::string>* batchFolders = nullptr,
                    const ReadingBatch::FileAccessor* fileAccessor = nullptr,
                    OpenFolder* openFolder = nullptr);
    // Whether no folder from the container's folder `root` down to `folder` (its path inside
    // the container `relative`) is a link (`link` names the one found); a missing folder ends
    // the walk (a write may make it).
    bool folderIsFreeOfLinks(const std::string& root, const std::string& relative,
                             std::string* why);

    std::shared_ptr<CloudContainer> container_;
    std::function<void(const std::string&)> willWait_;
    std::mutex foldersMutex_;
    std::unordered_map<std::string, FolderIdentity> checkedFolders_;
};

// How a replacement ends once the new file is in place.
enum class ReplaceFinish {
    // The folder of `original` is flushed and `replacement` removed at once.
    Now,
    // Both are left to the caller: a batch of moves flushes each folder written into once
    // (FileManager::syncFolder) and only then removes the replacements, so that a power loss
    // never takes a file from both places.
    ByCaller,
};

// Replaces the file `original` by the file `replacement`, which is moved: it is copied to a
// partial file beside `original` (design note 4), flushed and renamed over it, and then removed.
// A reader sees the old file or the new one, never a mix. False, with `error`, when
// `replacement` is not a file or the write fails; `original` is then as it was, and so is
// `replacement`.
bool replaceItemAtPath(const std::string& original, const std::string& replacement,
                       std::string* error = nullptr, ReplaceFinish finish = ReplaceFinish::Now);

// Copies the file `source` to `destination` the same way, never over an existing item: false
// with `errorCode` kFileWriteFileExistsError when `destination` exists, with `errorCode` 0 for
// any other failure.
bool copyItemAtPath(const std::string& source, const std::string& destination,
                    std::string* error = nullptr, int* errorCode = nullptr);

// Test hook: the next write into a partial file stops after the partial file was written and
// flushed, as a program killed before the rename would; the write reports a failure.
void interruptNextPartialWriteBeforeRenameForTesting();

} // namespace platform
