// StagedRestore: how a restore puts a profile's folder in place so that a process killed (or a
// machine that lost power) at any instant leaves books behind: those of before the restore until
// the restored copy is complete on disk, those of the backup from then on. Never none, and never
// new empty books in their place.
//
// The restore fills a scratch folder ".Temp/restore-<uuid>" in the documents folder:
//   profile          the restored profile folder, read, tested and repaired
//   settings.plist   the backup's copy of the documents folder's ".settings.plist", if any
//   committed        the profile's key, written last, once everything above is synced
// and then swaps it in by renames, each made durable:
//   .KEY -> previous,  profile -> .KEY,  settings.plist -> .settings.plist
// after which the scratch folder goes, with the replaced books in it.
//
//   StagedRestore staged(scratchFolder);             // registered as running in this process
//   ... fill scratchFolder/profile ...
//   if (!staged.commit(key)) fail();
//   if (staged.swapIn(key) != StagedRestore::Swap::Completed) ...
//
// Design notes (invariants):
//  1. Nothing of the profile's folder changes before "committed" exists. A scratch folder without
//     it is an unfinished read of a backup; it may be removed as stale.
//  2. Once "committed" exists the restore rolls forward: whoever finds the scratch folder (the
//     start of the program, the open of the profile) finishes the swap. The user has confirmed
//     the replacement and the profile's record already carries the backup's name and password,
//     so going back would pair the old books with the backup's record; going forward needs only
//     renames of what is complete on disk.
//  3. A committed scratch folder is removed only once its swap has finished, never as stale. One
//     whose swap cannot finish (the profile's folder was made again meanwhile and holds books)
//     stays, with both copies, and is reported in the debug log.
//  4. A restore running in this process is never finished by anyone else.
//  5. A running restore holds a lock on its scratch folder (flock, which a kill releases), so
//     another process tells a live restore from an abandoned one at once: an abandoned scratch
//     folder without "committed" is removed at the next start, whatever its age.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class StagedRestore {
public:
    static constexpr const char* kScratchPrefix = "restore-";
    static constexpr const char* kProfileFolderName = "profile";
    static constexpr const char* kSettingsFileName = "settings.plist";
    static constexpr const char* kPreviousFolderName = "previous";
    static constexpr const char* kCommittedFileName = "committed";

    // Registers `scratchFolder` as a restore running in this process (invariant 4) until the
    // object goes. The folder itself is the caller's to make and to remove.
    explicit StagedRestore(std::string scratchFolder);
    ~StagedRestore();
    StagedRestore(const StagedRestore&) = delete;
    StagedRestore& operator=(const StagedRestore&) = delete;

    // Takes the lock of invariant 5 on the scratch folder, once the caller made it. False when
    // the folder is gone or held by another restore.
    bool holdScratchFolder();

    // Syncs the staged tree and writes the key into "committed": from here on the restore rolls
    // forward. False when it could not be made durable (nothing of the profile has changed).
    bool commit(const std::string& profileKey);

    enum class Swap {
        Completed, // the restored folder (and settings) are in place and synced
        Failed,    // the first rename failed, or the second did and the first was undone
        // Stopped between the renames (by the test hook, or a second rename that failed and
        // could not be undone): left as a kill would leave it; the scratch folder must stay.
        Interrupted
    };
    // The renames of a committed restore, each synced. A failure undoes what was done.
    Swap swapIn(const std::string& profileKey);

    // What a start or an open does with the restores a killed process left: every committed
    // scratch folder (of `profileKey` only, when given) not run by this process is finished and
    // removed. Answers the keys whose folder was put in place.
    static std::vector<std::string>
    finishInterruptedRestores(const std::optional<std::string>& profileKey = std::nullopt);
    // True while the scratch folder may not be removed as stale: it belongs to a restore running
    // here or in another process, or it is committed and still holds a profile folder
    // (invariants 3, 4 and 5).
    static bool mustKeepScratchFolder(const std::string& scratchFolder);
    // True while a restore (of any process) holds the scratch folder's lock.
    static bool isScratchFolderHeld(const std::string& scratchFolder);

    // The next swapIn stops after its first rename and answers Interrupted, leaving every file as
    // a kill at that instant would.
    static void interruptNextSwapBetweenRenamesForTesting();

private:
    std::string scratchFolder_;
    int lockDescriptor_ = -1;
};

} // namespace ledrix
