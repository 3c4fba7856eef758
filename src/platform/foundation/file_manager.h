// Files and folders: the documents folder, the temporary folder and the operations the system
// performs on them. Paths are plain strings (see path.h for building them). Operations that can
// fail return false or an empty value and, when `error` is given, say what was being done, with
// what, and what went wrong.
//
//   auto& files = platform::FileManager::defaultManager();
//   std::string folder = platform::appendingPathComponent(files.documentsDirectory(), ".A1B2");
//   std::string error;
//   if (!files.createDirectoryAtPath(folder, true, &error)) report(error);
//   files.writeAtomically(platform::appendingPathComponent(folder, "SettingsData.plist"), bytes);
//
// Writes that replace a file go through writeAtomically: the new contents are written to a
// temporary file beside the target and renamed over it, and the folder is synced, so a failed or
// interrupted write leaves the old file as it was and a finished one survives a power loss (or,
// for a write asked for Durability::OldOrNew, leaves the old file or the new one whole). A
// write killed half-way leaves its temporary (".NAME.XXXXXX") behind; prepareDocumentsDirectory
// removes such leftovers at start.
//
// The books are private: every folder this manager creates is 0700 and every file 0600, whatever
// the process's umask.
#pragma once

#include "platform/foundation/bytes.h"
#include "platform/foundation/date.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class FileManager {
public:
    static FileManager& defaultManager();

    // The documents folder: the one set (the program's --documents), or by default
    // $XDG_DATA_HOME/ledrix/Documents (~/.local/share/ledrix/Documents). It is created on first
    // use, readable by the user only.
    std::string documentsDirectory();
    void setDocumentsDirectory(std::string path);
    // At start: makes the documents folder (even one that already existed) readable by the user
    // only, and removes the temporaries of interrupted atomic writes older than a minute below
    // it and beside it (where the device settings live). False, with the reason, when the folder
    // could not be made private; the leftovers are removed either way.
    bool prepareDocumentsDirectory(std::string* error = nullptr);
    // Removes the files named like writeAtomically's temporaries (".NAME.XXXXXX") that were
    // last changed more than `minimumAge` seconds ago, in `folder` and, up to `depth` levels,
    // in its subfolders. Answers how many were removed.
    static int removeStaleTemporaries(const std::string& folder, int depth, double minimumAge = 60);
    // Creates an empty file readable by the user only; refuses an existing one and links. For
    // files that a library then fills (SQLite creates its files readable by everyone).
    static bool createPrivateFile(const std::string& path, std::string* error = nullptr);
    // A folder of this process's own for scratch files, readable by the user only, removed at
    // exit.
    static std::string temporaryDirectory();

    bool fileExistsAtPath(const std::string& path) const;
    bool isDirectoryAtPath(const std::string& path) const;

    // Every folder it creates is readable by the user only.
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                               std::string* error = nullptr);
    // Copies a file or a whole folder; refuses an existing target. The copy is private like
    // everything the manager makes (files 0600, folders 0700), whatever the source's mode: a
    // file handed over from elsewhere must not stay readable by others once it is among the books.
    bool copyItemAtPath(const std::string& source, const std::string& target,
                        std::string* error = nullptr);
    // Moves a file or a folder; refuses an existing target (never replaces silently).
    bool moveItemAtPath(const std::string& source, const std::string& target,
                        std::string* error = nullptr);
    // Removes a file or a folder with everything in it. A missing item is an error.
    bool removeItemAtPath(const std::string& path, std::string* error = nullptr);

    // Names in the folder (hidden ones too), sorted by their bytes so every machine lists alike.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path,
                                                                      std::string* error = nullptr);

    // Makes the renames and new names in `folder` durable (fsync of the folder), as writeAtomically
    // does after its rename. For work that renames by itself: a backup made final, a restored
    // profile folder put in place. False when the folder could not be opened or synced.
    static bool syncFolder(const std::string& folder);

    std::optional<std::uint64_t> fileSizeAtPath(const std::string& path) const;
    std::optional<Date> modificationDateAtPath(const std::string& path) const;
    // Bytes available to the user on the file system holding `path`.
    std::optional<std::uint64_t> freeSpaceAtPath(const std::string& path) const;

    std::optional<Bytes> contentsAtPath(const std::string& path,
                                        std::string* error = nullptr) const;

    // What a finished atomic write is sure to keep through a power loss.
    enum class Durability {
        // The new file under its name: its contents and then its folder are flushed.
        Whole,
        // The old file or the new one, whole: the contents are flushed before they take the
        // name, and the rename is left to the next flush of the folder (the system's own within
        // seconds, or the next write of the books there). For files where losing the last change
        // to a power loss costs little, written often on the user's way (the settings file).
        OldOrNew,
    };

    // Replaces (or creates) the file with `contents` atomically; see above. New files get the
    // permissions rw for the user only; a replaced file keeps its permissions.
    bool writeAtomically(const std::string& path, const Bytes& contents,
                         std::string* error = nullptr, Durability durability = Durability::Whole);
    // The same, with the contents produced piece by piece: `produce` calls `write` for each piece
    // and returns false to abandon the write (so does an exception, which is passed on).
    using WriteFunction = std::function<bool(const void* data, std::size_t size)>;
    bool writeAtomically(const std::string& path,
                         const std::function<bool(const WriteFunction& write)>& produce,
                         std::string* error = nullptr, Durability durability = Durability::Whole);

private:
    std::mutex mutex_;
    std::string documentsDirectory_;
};

} // namespace platform
