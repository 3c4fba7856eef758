#include "store/staged_restore.h"

#include "store/debug_log.h"
#include "store/record_keys.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ledrix {

namespace {

namespace fs = std::filesystem;

// Swaps (a restore's own and the finishing of interrupted ones) run one at a time, and the
// registry of the restores running here is read under the same lock.
std::mutex& swapMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& runningRestores() {
    static std::set<std::string> folders;
    return folders;
}

std::atomic<bool> interruptNextSwap{false};

std::string documentsFolder() {
    return platform::FileManager::defaultManager().documentsDirectory();
}

std::string scratchRoot() {
    return platform::appendingPathComponent(documentsFolder(), ".Temp");
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return platform::appendingPathComponent(folder, name);
}

bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

bool isFolder(const std::string& path) {
    std::error_code ignored;
    return fs::is_directory(fs::symlink_status(path, ignored));
}

// Renames without replacing anything and makes the change durable in both folders.
bool renameDurably(const std::string& from, const std::string& to) {
    if (exists(to)) {
        debugLog("cannot move '" + from + "' to '" + to + "': the target exists");
        return false;
    }
    std::error_code error;
    fs::rename(from, to, error);
    if (error) {
        debugLog("cannot move '" + from + "' to '" + to + "': " + error.message());
        return false;
    }
    const std::string fromFolder = platform::deletingLastPathComponent(from);
    const std::string toFolder = platform::deletingLastPathComponent(to);
    platform::FileManager::syncFolder(toFolder);
    if (fromFolder != toFolder)
        platform::FileManager::syncFolder(fromFolder);
    return true;
}

// Every folder of the tree, deepest first, then the tree's own: the names of the staged files
// survive a power loss once the commit is written.
bool syncTree(const std::string& folder) {
    bool synced = true;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        if (fs::is_directory(it->symlink_status(statusError)))
            synced = syncTree(it->path().string()) && synced;
    }
    return !error && platform::FileManager::syncFolder(folder) && synced;
}

std::optional<std::string> committedKey(const std::string& scratchFolder) {
    auto bytes = platform::FileManager::defaultManager().contentsAtPath(
        inFolder(scratchFolder, StagedRestore::kCommittedFileName));
    if (!bytes)
        return std::nullopt;
    std::string key(bytes->begin(), bytes->end());
    if (!isPathSafeKey(key))
        return std::nullopt;
    return key;
}

// The steps after the profile's folder is in place: the settings file and the removal of a
// folder under the bare key (the layout before profile folders were hidden), which the restored
// one supersedes.
void finishSettingsAndLegacyFolder(const std::string& scratchFolder, const std::string& key) {
    const std::string documents = documentsFolder();
    const std::string settings = inFolder(scratchFolder, StagedRestore::kSettingsFileName);
    if (exists(settings)) {
        std::error_code error;
        fs::rename(settings, inFolder(documents, ".settings.plist"), error);
        if (error)
            debugLog("cannot put the restored settings in place: " + error.message());
    }
    const std::string bare = inFolder(documents, key);
    if (isFolder(bare)) {
        std::error_code ignored;
        fs::remove_all(bare, ignored);
    }
    platform::FileManager::syncFolder(documents);
}

// Finishes one committed restore found on disk (swap lock held). True when it is done and its
// scratch folder gone.
bool finishCommittedRestore(const std::string& scratchFolder, const std::string& key) {
    const std::string folder = inFolder(documentsFolder(), "." + key);
    const std::string staged = inFolder(scratchFolder, StagedRestore::kProfileFolderName);
    const std::string previous = inFolder(scratchFolder, StagedRestore::kPreviousFolderName);
    if (exists(staged)) {
        if (exists(folder)) {
            if (!exists(previous)) {
                // Killed before the first rename.
                if (!renameDurably(folder, previous))
                    return false;
            } else if (exists(inFolder(folder, "database.sql"))) {
                debugLog("cannot finish the restore of profile '" + key + "' in '" + scratchFolder +
                         "': its folder was made again and holds books; both are kept");
                return false;
            } else {
                // A folder made again by a look-up of the profile's paths: no books in it.
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
        }
        if (!renameDurably(staged, folder))
            return false;
    }
    finishSettingsAndLegacyFolder(scratchFolder, key);
    std::error_code ignored;
    fs::remove_all(scratchFolder, ignored);
    platform::FileManager::syncFolder(scratchRoot());
    debugLog("finished the restore of profile '" + key + "' that was interrupted");
    return true;
}

} // namespace

StagedRestore::StagedRestore(std::string scratchFolder) : scratchFolder_(std::move(scratchFolder)) {
    std::lock_guard lock(swapMutex());
    runningRestores().insert(scratchFolder_);
}

StagedRestore::~StagedRestore() {
    std::lock_guard lock(swapMutex());
    runningRestores().erase(scratchFolder_);
    if (lockDescriptor_ >= 0)
        ::close(lockDescriptor_);
}

bool StagedRestore::holdScratchFolder() {
    if (lockDescriptor_ >= 0)
        return true;
    const int descriptor =
        ::open(scratchFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    // A start elsewhere may have removed the folder between its making and the lock.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::fstat(descriptor, &status) != 0 ||
        status.st_nlink == 0) {
        ::close(descriptor);
        return false;
    }
    lockDescriptor_ = descriptor;
    return true;
}

bool StagedRestore::isScratchFolderHeld(const std::string& scratchFolder) {
    const int descriptor =
        ::open(scratchFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // Each open has its own lock, so a restore of this process shows as held too.
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

bool StagedRestore::commit(const std::string& profileKey) {
    if (!isPathSafeKey(profileKey))
        return false;
    const std::string staged = inFolder(scratchFolder_, kProfileFolderName);
    if (!isFolder(staged) || !syncTree(scratchFolder_))
        return false;
    std::string error;
    if (!platform::FileManager::defaultManager().writeAtomically(
            inFolder(scratchFolder_, kCommittedFileName),
            platform::Bytes(profileKey.begin(), profileKey.end()), &error)) {
        debugLog("cannot commit the restore of profile '" + profileKey + "': " + error);
        return false;
    }
    return true;
}

StagedRestore::Swap StagedRestore::swapIn(const std::string& profileKey) {
    std::lock_guard lock(swapMutex());
    const std::string folder = inFolder(documentsFolder(), "." + profileKey);
    const std::string staged = inFolder(scratchFolder_, kProfileFolderName);
    const std::string previous = inFolder(scratchFolder_, kPreviousFolderName);
    if (!isPathSafeKey(profileKey) || !isFolder(staged))
        return Swap::Failed;
    const bool hadFolder = exists(folder);
    if (hadFolder && !renameDurably(folder, previous))
        return Swap::Failed;
    if (interruptNextSwap.exchange(false))
        return Swap::Interrupted;
    if (!renameDurably(staged, folder)) {
        // Undone, the restore failed with nothing changed; not undone, it is left as a kill
        // would leave it, for the next open or start to finish.
        if (hadFolder && !renameDurably(previous, folder))
            return Swap::Interrupted;
        return Swap::Failed;
    }
    finishSettingsAndLegacyFolder(scratchFolder_, profileKey);
    return Swap::Completed;
}

std::vector<std::string>
StagedRestore::finishInterruptedRestores(const std::optional<std::string>& profileKey) {
    std::vector<std::string> finished;
    std::lock_guard lock(swapMutex());
    auto names = platform::FileManager::defaultManager().contentsOfDirectoryAtPath(scratchRoot());
    if (!names)
        return finished;
    for (const std::string& name : *names) {
        if (name.rfind(kScratchPrefix, 0) != 0)
            continue;
        const std::string scratchFolder = inFolder(scratchRoot(), name);
        if (!isFolder(scratchFolder) || runningRestores().contains(scratchFolder) ||
            isScratchFolderHeld(scratchFolder))
            continue;
        const std::optional<std::string> key = committedKey(scratchFolder);
        if (!key || (profileKey && *key != *profileKey))
            continue;
        if (finishCommittedRestore(scratchFolder, *key))
            finished.push_back(*key);
    }
    return finished;
}

bool StagedRestore::mustKeepScratchFolder(const std::string& scratchFolder) {
    {
        std::lock_guard lock(swapMutex());
        if (runningRestores().contains(scratchFolder))
            return true;
    }
    if (isScratchFolderHeld(scratchFolder))
        return true;
    return committedKey(scratchFolder) && (exists(inFolder(scratchFolder, kProfileFolderName)) ||
                                           exists(inFolder(scratchFolder, kPreviousFolderName)));
}

void StagedRestore::interruptNextSwapBetweenRenamesForTesting() {
    interruptNextSwap = true;
}

} // namespace ledrix
