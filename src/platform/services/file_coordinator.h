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
//  1. Each item has a lock file in the container's private folder, named by a digest of the
//     item's path inside the container; readers hold it shared, writers exclusive (flock). A
//     call waits while another holder's lock conflicts with its own, then runs the accessor with
//     the item's path and releases the lock when the accessor returns.
//  2. Before any lock is taken the path must lie inside the container, and no folder on the way
//     nor the item itself may be a symbolic link (CloudContainer::containsItem): a link that
//     another device placed in the container is never opened.
//  3. Reading or deleting a missing item is an error, reported without running the accessor;
//     writing for replacing may create the item.
//
//  4. Every file written into the container appears whole or not at all, also on another machine
//     whose folder-sync tool copies whatever lies in the folder: it is written as
//     ".<name>.partial-<uuid>" beside its destination, flushed to disk and renamed into place.
//     Queries and readers ignore every name that contains kPartialFileMarker.
//
// Calls block the calling thread while they wait; call them from a worker queue, as the
// synchronisation does.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kPartialFileMarker = ".partial-";
// The code of a copy refused because its destination exists (the platform's "file exists" error
// of a write).
inline constexpr int kFileWriteFileExistsError = 516;

// Whether a name in the container is the temporary of a write in progress (design note 4).
bool isPartialFileName(std::string_view name);

class CloudContainer;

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

    // Test hook: called with the item's path when a call has to wait for another holder.
    void setWillWaitHandlerForTesting(std::function<void(const std::string& path)> handler);

private:
    bool coordinate(const std::string& path, bool exclusive, bool mustExist,
                    const Accessor& accessor, std::string* error);

    std::shared_ptr<CloudContainer> container_;
    std::function<void(const std::string&)> willWait_;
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
