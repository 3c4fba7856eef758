/*
 * Tells whether one shared folder can be used right now, and turns names into checked paths inside
 * it. isAvailable() is the hub: checkAvailability() probes the file system and noteAvailability()
 * records the answer, so asking for a path can also queue a change notice. One non-recursive mutex
 * guards the changing fields, and methods let go of it before they call one another. Download
 * state is a map keyed by normalized path, in which a missing entry means downloaded. Notices, the
 * monitor and pending downloads hold the container weakly, so none of them keeps it alive.
 */
#include "platform/services/cloud_container.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::mutex defaultContainerMutex;
std::shared_ptr<CloudContainer> defaultContainerInstance;

// Works on the text alone: "/c/a/../b" becomes "/c/b" without a look at the disk. Marks and
// lookups both pass through here, so two such spellings of an item meet on one key.
std::string normalizedItemPath(const std::string& path) {
    return fs::path(path).lexically_normal().string();
}

// Runs `work` on the main thread: at once when already there, otherwise through the main queue.
void runOnMainThreadForCloud(std::function<void()> work) {
    if (Queue::isMainThread())
        work();
    else
        Queue::main().async(std::move(work));
}

} // namespace

std::shared_ptr<CloudContainer> CloudContainer::defaultContainer() {
    // Held while the instance is made, so that two first callers get the same container. The
    // constructor locks only the new object's own mutex, so the two locks cannot block each other
    // here.
    std::lock_guard lock(defaultContainerMutex);
    if (!defaultContainerInstance) {
        auto folder = UserDefaults::standardUserDefaults()->stringForKey(kFolderSettingKey);
        // An empty setting counts as no folder, which gives the reason "no cloud folder is set"
        // instead of a failed stat on "".
        if (folder && folder->empty())
            folder.reset();
        defaultContainerInstance = make(std::move(folder));
    }
    return defaultContainerInstance;
}

void CloudContainer::setDefaultFolder(std::optional<std::string> folder) {
    if (folder && folder->empty())
        folder.reset();
    auto defaults = UserDefaults::standardUserDefaults();
    if (folder)
        defaults->setObject(*folder, kFolderSettingKey);
    else
        defaults->removeObjectForKey(kFolderSettingKey);
    defaults->synchronize();
    // The setting is stored first: should the container be made by this very call, it already
    // reads the new value. An existing container is kept and redirected, so whoever holds it sees
    // the new folder.
    defaultContainer()->setFolder(std::move(folder));
}

void CloudContainer::resetDefaultContainer() {
    std::shared_ptr<CloudContainer> previous;
    {
        std::lock_guard lock(defaultContainerMutex);
        // Moving leaves the global pointer null, which makes the next defaultContainer() build a
        // new one. The old container is stopped after the lock is released; other holders may
        // still keep it alive.
        previous = std::move(defaultContainerInstance);
    }
    if (previous)
        previous->stopMonitoring();
}

std::shared_ptr<CloudContainer> CloudContainer::make(std::optional<std::string> folder) {
    // A shared_ptr has to own the object: without one, weak_from_this() is empty and the monitor,
    // the notices and the downloads would silently do nothing.
    return std::make_shared<CloudContainer>(std::move(folder));
}

CloudContainer::CloudContainer(std::optional<std::string> folder) : folder_(std::move(folder)) {
    // Written directly, without noteAvailability(): the first state is no change to announce, and
    // weak_from_this() does not work yet inside the constructor.
    available_ = checkAvailability(&unavailableReason_);
}

// The timer holds this object weakly and ends itself at its next firing; touching the run loop
// here could reach it after it is gone, when the device's instance goes at the program's exit.
CloudContainer::~CloudContainer() = default;

std::optional<std::string> CloudContainer::folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

void CloudContainer::setFolder(std::optional<std::string> folder) {
    {
        std::lock_guard lock(mutex_);
        folder_ = std::move(folder);
        // The marks name paths in the previous folder and mean nothing in the new one.
        notDownloaded_.clear();
    }
    // Called after the lock is gone, because the check takes it again. A notice follows only when
    // the answer flips; moving from one usable folder to another posts none.
    isAvailable();
}

bool CloudContainer::checkAvailability(std::string* reason) const {
    std::optional<std::string> folder;
    bool forced = false;
    {
        // The fields are copied so that the file system calls below, which may be slow on a
        // network share, run without the mutex.
        std::lock_guard lock(mutex_);
        folder = folder_;
        forced = forcedUnavailable_;
    }
    auto refuse = [reason](std::string why) {
        *reason = std::move(why);
        return false;
    };
    if (forced)
        return refuse("the cloud folder is switched off for testing");
    if (!folder)
        return refuse("no cloud folder is set");
    struct stat status;
    // stat follows links, so a chosen folder that is itself a link to a folder is accepted.
    if (::stat(folder->c_str(), &status) != 0)
        return refuse("the cloud folder '" + *folder +
                      "' cannot be reached: " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        return refuse("the cloud folder '" + *folder + "' is not a folder");
    // Making an entry in a folder takes both write and search permission.
    if (::access(folder->c_str(), W_OK | X_OK) != 0)
        return refuse("the cloud folder '" + *folder +
                      "' is not writable: " + std::strerror(errno));
    reason->clear();
    return true;
}

void CloudContainer::noteAvailability(bool available, std::string reason) {
    {
        std::lock_guard lock(mutex_);
        // Updated even when the flag stays the same, since a container can remain unavailable for
        // a different reason.
        unavailableReason_ = std::move(reason);
        if (available_ == available)
            return;
        available_ = available;
    }
    // Posting through the queue keeps observers out of the caller's stack and off its thread.
    std::weak_ptr<CloudContainer> weakSelf = weak_from_this();
    Queue::main().async([weakSelf] {
        if (auto self = weakSelf.lock())
            NotificationCenter::defaultCenter().postNotificationName(
                kCloudContainerAvailabilityDidChangeNotification, self.get());
    });
}

bool CloudContainer::isAvailable() {
    std::string reason;
    bool available = checkAvailability(&reason);
    noteAvailability(available, std::move(reason));
    return available;
}

std::optional<std::string> CloudContainer::ubiquityContainerURL() {
    if (!isAvailable())
        return std::nullopt;
    return folder();
}

std::string CloudContainer::unavailableReason() const {
    std::lock_guard lock(mutex_);
    return unavailableReason_;
}

void CloudContainer::startMonitoring() {
    std::weak_ptr<CloudContainer> weakSelf = weak_from_this();
    // Off the main thread this returns before the timer exists. The validity test inside makes
    // repeated calls harmless: one running timer is enough.
    runOnMainThreadForCloud([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::lock_guard lock(self->mutex_);
        if (self->monitorTimer_ && self->monitorTimer_->isValid())
            return;
        // A strong capture would form a cycle, as the container owns the timer and the timer owns
        // this function.
        self->monitorTimer_ = Timer::scheduledTimer(kScanInterval, true, [weakSelf](Timer& timer) {
            if (auto container = weakSelf.lock())
                container->isAvailable();
            else
                timer.invalidate();
        });
    });
}

void CloudContainer::stopMonitoring() {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(mutex_);
        timer = std::move(monitorTimer_);
    }
    if (timer)
        timer->invalidate();
}

std::optional<std::string> CloudContainer::privateFolder(std::string* error) {
    auto root = ubiquityContainerURL();
    if (!root) {
        if (error)
            *error = unavailableReason();
        return std::nullopt;
    }
    std::string folder = appendingPathComponent(*root, kPrivateFolderName);
    // EEXIST is the usual case: the folder was made earlier, or by another device a moment ago.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = "cannot create the folder '" + folder + "': " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat status;
    // EEXIST also comes back for a file or a link of that name. lstat does not follow a link, so a
    // link to a folder is refused too.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        if (error)
            *error = "'" + folder + "' is not a folder";
        return std::nullopt;
    }
    return folder;
}

CheckedPath CloudContainer::itemPath(std::initializer_list<std::string_view> components) {
    CheckedPath result;
    auto root = ubiquityContainerURL();
    if (!root) {
        result.refusal = unavailableReason();
        return result;
    }
    result.path = *root;
    for (std::string_view component : components) {
        // Each name is checked before it is joined. With root "/c", {"a", "b"} gives "/c/a/b"; a
        // refused "b" clears the path, so no half-built "/c/a" is returned.
        if (auto refusal = checkExternalName(component)) {
            result.path.clear();
            result.refusal = "the name '" + std::string(component) +
                             "' read from the cloud folder is refused: " + *refusal;
            return result;
        }
        result.path = appendingPathComponent(result.path, component);
    }
    return result;
}

bool CloudContainer::containsItem(const std::string& path, std::string* error) {
    auto refuse = [error, &path](const std::string& why) {
        if (error)
            *error = "'" + path + "' " + why;
        return false;
    };
    auto root = ubiquityContainerURL();
    if (!root) {
        if (error)
            *error = unavailableReason();
        return false;
    }
    const fs::path rootPath = fs::path(*root).lexically_normal();
    // With root "/c", "/c/a/../../d" becomes "/d" and then "../d", which is refused; "/c" itself
    // gives "." and is refused as well.
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(rootPath);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return refuse("is not inside the cloud folder");
    if (*relative.begin() == kPrivateFolderName)
        return refuse("belongs to the cloud folder's own files");
    fs::path current = rootPath;
    // For "/c/a/b" this looks at "/c/a" and then "/c/a/b". A link is refused wherever it points,
    // even to a place inside the container; the root itself is not examined.
    for (const auto& component : relative) {
        current /= component;
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0)
            return true; // the rest does not exist yet: no link on the way
        if (S_ISLNK(status.st_mode))
            return refuse("leads through the symbolic link '" + current.string() + "'");
    }
    return true;
}

bool CloudContainer::isItemDownloaded(const std::string& path) const {
    std::lock_guard lock(mutex_);
    // The disk is not asked: an unknown or missing path also counts as downloaded.
    return !notDownloaded_.contains(normalizedItemPath(path));
}

bool CloudContainer::isItemDownloading(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = notDownloaded_.find(normalizedItemPath(path));
    return found != notDownloaded_.end() && found->second.downloading;
}

bool CloudContainer::startDownloadingItem(const std::string& path, std::string* error) {
    if (!containsItem(path, error))
        return false;
    struct stat status;
    // containsItem() accepts items that do not exist, so a missing one has to be caught here.
    if (::lstat(path.c_str(), &status) != 0) {
        if (error)
            *error = "cannot download '" + path + "': " + std::strerror(errno);
        return false;
    }
    const std::string key = normalizedItemPath(path);
    TimeInterval delay = 0;
    {
        std::lock_guard lock(mutex_);
        auto found = notDownloaded_.find(key);
        // A second request during a download succeeds without queueing another completion.
        if (found == notDownloaded_.end() || found->second.downloading)
            return true;
        found->second.downloading = true;
        delay = found->second.delay;
    }
    std::weak_ptr<CloudContainer> weakSelf = weak_from_this();
    Queue::main().after(delay, [weakSelf, key] {
        if (auto self = weakSelf.lock())
            self->finishDownload(key);
    });
    return true;
}

void CloudContainer::finishDownload(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        notDownloaded_.erase(path);
    }
    // Posted after the lock is released, so an observer can ask isItemDownloaded() at once without
    // a deadlock.
    NotificationCenter::defaultCenter().postNotificationName(
        kCloudContainerItemsDidChangeNotification, this);
}

void CloudContainer::markNotDownloadedForTesting(const std::string& path,
                                                 TimeInterval downloadDelay) {
    std::lock_guard lock(mutex_);
    notDownloaded_[normalizedItemPath(path)] = PendingDownload{downloadDelay, false};
}

void CloudContainer::setForcedUnavailableForTesting(bool forced) {
    {
        std::lock_guard lock(mutex_);
        forcedUnavailable_ = forced;
    }
    isAvailable();
}

} // namespace platform
