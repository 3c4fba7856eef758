// The cloud container: the per-user folder that the user's devices share. It is any folder the
// user chooses (a synced folder of a cloud drive, a network share); the program keeps in it the
// change files and profile copies of the synchronisation and the key-value store file, and other
// devices write into it at any time.
//
//   auto container = platform::CloudContainer::defaultContainer();
//   if (auto folder = container->ubiquityContainerURL()) {
//       auto file = container->itemPath({"Ledrix", ".accounts", nameFromAnotherDevice});
//       if (!file) return fail(file.error());
//   }
//
// Design notes:
//  1. The container is available when a folder is set, exists, is a folder and the user may
//     write into it. Availability is checked anew on every request; a change posts
//     kCloudContainerAvailabilityDidChangeNotification (object: the container) on the main queue.
//     A folder that disappears only makes the container unavailable: no local file is touched.
//  2. The container's own files (the key-value store file, lock files, temporary files) live in
//     the hidden folder kPrivateFolderName, which queries never report.
//  3. Names read from the container were written by other devices: itemPath checks each
//     component with checkExternalName before it becomes a path.
//  4. A local folder is always downloaded. Tests mark items as not yet downloaded; their download
//     then completes on the program's clock after the delay given, and
//     kCloudContainerItemsDidChangeNotification tells running queries to look again.
//
// The device's container reads its folder from the user default kFolderSettingKey ("cloudFolder");
// `ledrix --cloud DIR` stores it there, `--cloud off` removes it. Safe to use from any thread.
#pragma once

#include "platform/foundation/clock.h"
#include "platform/foundation/path.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Timer;

inline constexpr const char* kCloudContainerAvailabilityDidChangeNotification =
    "CloudContainerAvailabilityDidChange";
inline constexpr const char* kCloudContainerItemsDidChangeNotification =
    "CloudContainerItemsDidChange";

class CloudContainer : public std::enable_shared_from_this<CloudContainer> {
public:
    static constexpr const char* kFolderSettingKey = "cloudFolder";
    static constexpr const char* kPrivateFolderName = ".ledrix-cloud";
    // How often the container, the key-value store and the queries look for changes made by
    // other devices, in seconds of the program's clock.
    static constexpr TimeInterval kScanInterval = 2;

    // The device's container, made on first use from the user default kFolderSettingKey.
    static std::shared_ptr<CloudContainer> defaultContainer();
    // Stores (or, with no folder, removes) the user default and points the device's container at
    // it.
    static void setDefaultFolder(std::optional<std::string> folder);
    // Forgets the device's container, so that the next defaultContainer() reads the setting
    // again (tests).
    static void resetDefaultContainer();

    static std::shared_ptr<CloudContainer> make(std::optional<std::string> folder);
    ~CloudContainer();
    CloudContainer(const CloudContainer&) = delete;
    CloudContainer& operator=(const CloudContainer&) = delete;

    // The folder as set, available or not.
    std::optional<std::string> folder() const;
    void setFolder(std::optional<std::string> folder);

    bool isAvailable();
    // The folder when the container is available, nothing otherwise.
    std::optional<std::string> ubiquityContainerURL();
    // Why the container is not available ("" when it is).
    std::string unavailableReason() const;

    // Checks availability every kScanInterval seconds, so that its notice comes even while
    // nobody asks. Call on any thread; the timer runs on the main run loop.
    void startMonitoring();
    void stopMonitoring();

    // The container's own folder (created on demand, readable by the user only); nothing when
    // the container is not available or the folder cannot be made.
    std::optional<std::string> privateFolder(std::string* error = nullptr);

    // <container>/<component>/... when every component passes checkExternalName; the refusal
    // otherwise (also when the container is not available).
    CheckedPath itemPath(std::initializer_list<std::string_view> components);
    // Whether `path` names an item inside the container: no ".." leading out of it, no folder
    // on the way that is a link leading out of it, and not inside the private folder. The item
    // itself may be missing; when it is a symbolic link the answer is no (links are never
    // opened).
    bool containsItem(const std::string& path, std::string* error = nullptr);

    // Download state (design note 4).
    bool isItemDownloaded(const std::string& path) const;
    bool isItemDownloading(const std::string& path) const;
    // Starts the download of an item that is not downloaded yet; true when it is downloaded or
    // on its way, false (with the reason) for an item outside the container or missing.
    bool startDownloadingItem(const std::string& path, std::string* error = nullptr);
    void markNotDownloadedForTesting(const std::string& path, TimeInterval downloadDelay);

    // Test hook: the container answers unavailable while forced off.
    void setForcedUnavailableForTesting(bool forced);

    // Internal: made through make().
    explicit CloudContainer(std::optional<std::string> folder);

private:
    struct PendingDownload {
        TimeInterval delay = 0;
        bool downloading = false;
    };

    bool checkAvailability(std::string* reason) const;
    void noteAvailability(bool available, std::string reason);
    void finishDownload(const std::string& path);

    mutable std::mutex mutex_;
    std::optional<std::string> folder_;
    bool forcedUnavailable_ = false;
    bool available_ = false;
    std::string unavailableReason_;
    std::map<std::string, PendingDownload> notDownloaded_;
    std::shared_ptr<Timer> monitorTimer_;
};

} // namespace platform
