// CloudSyncLogic: the cloud change-file sync of the open profile. Every journalled change is
// written as one small archive file per changed item into the cloud container's folder of the
// profile; each device watches that folder with two metadata queries and merges every file that
// is newer than its own journal row. The default currency travels in the key-value store.
//
//   <container>/Ledrix/.<pk>/<name>                      the latest change of an item (any device)
//   Documents/.tmpiCloudPath/Ledrix/.<pk>/<name>         staged, pushed by the 60 s timer or at
//   once Documents/.firstRunPath/.<pk>/<name>                 made while the profile is not in step
//   with
//                                                        the cloud; applied after the replacement
//
// <name> is CloudChangeFileName::forKey(item key): item keys come from other devices and banks.
//
// One per open profile, made by the journal (SyncLogic) through the factory that install()
// registers:
//
//   CloudSyncLogic::install();                 // at start-up
//   journal->startiCloud();                    // the profile is in step with the cloud
//   journal->sendToiCloud(change);             // every local change
//
// Design notes (invariants):
//  1. Nothing received is trusted: a change file is applied only when it decodes to a change
//     record whose item key is the key its name stands for and that the merge's own checks
//     accept (table, class, the attached record's key). Anything else is skipped and left in
//     place; it is read again once its content-change date changes.
//  2. Every file reaches the container whole: pushes move a staged file through a partial file
//     beside its destination (platform::replaceItemAtPath), so another device (or a copy of the
//     folder) sees the old change or the new one. A push that fails leaves the staged file for
//     the next timer run; nothing local is ever removed because the container is missing. The
//     staged files of a push are removed only once the container folders they went into are
//     flushed, each folder once per push.
//  3. Whether a change is taken is decided by its own date against the journal's row of its
//     item, never by its file's time (the carrier of the file and the reading device's clock set
//     that). A file is passed over without being read only when it is the very version (inode,
//     size, times of its contents and inode) handled before: this run's versions are kept per
//     path in memory (for merged, older, refused, undecodable and failed files; not for files
//     whose record was set aside and dropped, files of a newer data version or failed reads,
//     which the next parse looks at again), and the books remember across starts the versions
//     they took in (ChangeFileVersions; not the failed merges, which the next start tries
//     again). A query's first parse looks at every result; a parse after an update notice only
//     at what the update added or changed and at those files.
//  4. Parses run on the serial queue q_loadData, so they never overlap; staging-tree pushes never
//     overlap (indicatorSendFile); every flag shared between queues is atomic or under mutex_.
//  5. Every raise of the sync indicator is matched by one lower: pushes raise for their own
//     length; the incomplete-download raise is held in showSyncIndicatorNotAllDownload.
//  6. Once the journal drops its logics (clearLogic) or goes away, every path does nothing.
//  7. A change file is replaced only by a newer change of its item (whole seconds, as the
//     journal): a push that finds the same or a newer change in the container keeps it, drops
//     the staged file and takes the container's change into the books (on an equal second too:
//     the change that reached the container first wins on every device, unless the file there
//     is this device's own last push of the item). Copies into the staging folder keep a staged
//     change that is as new. A pushed file's content-change date is never earlier than the
//     change it holds, so the query that looks at recent files first finds it among them.
//  8. The profile is marked all sent, and stored so, once its unsent changes are in the
//     first-run folder; a start then sends only what changed since.
//  9. Lock order: the books' write lock (and the profiles store's), then a record lock
//     (recordLock), then the container item's coordinated lock, then pushedMutex_. A save sends
//     its change with the books' write lock held, so nothing under a record lock reads the books
//     or the profiles store: a change is encoded (a category asks the books for its
//     sub-categories) and its profile and paths looked up before its record's lock is taken, and a
//     staged and a container change are compared (sameChange) once it is given back. Under a
//     record lock only files are touched.
//
// States:
//
//   stopped --startiCloud--> running (new query, push timer, key-value observer)
//   running --first complete parse--> running with the old query (startOldiCloudData)
//   running --stopiCloud / release--> stopped
#pragma once

#include "store/sync_logic.h"
#include "sync/cloud_change_file_versions.h"
#include "sync/merge_engine.h"

#include "platform/foundation/bytes.h"
#include "platform/foundation/date.h"
#include "platform/services/metadata_query.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {
class CloudContainer;
class FileCoordinator;
struct Notification;
class Queue;
class Timer;
class UbiquitousKeyValueStore;
} // namespace platform

namespace ledrix {

class BaseLogic;
class BaseProvider;
class DatabaseProvider;
class UserAccount;

class CloudSyncLogic : public CloudSyncLogicInterface,
                       public std::enable_shared_from_this<CloudSyncLogic> {
public:
    // What the logic works with. The device's own (ofDevice) in the program; tests give each
    // device its own container object, staging and first-run folders and profile.
    struct Environment {
        std::shared_ptr<platform::CloudContainer> container;
        // None: the device's store (made on first use).
        std::shared_ptr<platform::UbiquitousKeyValueStore> keyValueStore;
        std::string stagingRoot;  // BaseProvider::tmpiCloudPath()
        std::string firstRunRoot; // BaseProvider::firstiCloudPath()
        // The cloud switch of the profiles store (SettingsHandler::useiCloud).
        std::function<bool()> cloudSwitchOn;
        // The profiles store's current profile, and saving it without sending it.
        std::function<std::shared_ptr<UserAccount>()> currentProfile;
        std::function<void(const std::shared_ptr<UserAccount>&)> saveProfile;
        // The profiles store's check after the first complete download (checkDateWriteCurrent-
        // Profile of the cloud profile store); nothing until that part registers it.
        std::function<void()> checkDateWriteCurrentProfile;
        // The alert "UpdateVersionMessage" (on the main queue).
        std::function<void()> showVersionWarning;
        // Held around work on the books off the caller's thread (parses, the first-run folder):
        // tests that keep two devices in one process open the device's books for it.
        std::function<std::shared_ptr<void>()> storeWorkScope;

        static Environment ofDevice();
    };

    // Registers the factory of the journal and the store's cloud slots (iCloudAvalible,
    // writeToBaseFromFirstRun) for the device's environment; with `environment` given, every
    // journal made afterwards gets a logic over it (tests).
    static void install();
    static void install(std::function<Environment(SyncLogic&)> environment);
    // The profiles store's weekly check, given to the device's environment (ofDevice).
    static void setCheckDateWriteCurrentProfile(std::function<void()> check);

    static std::shared_ptr<CloudSyncLogic> make(SyncLogic& journal, Environment environment);
    ~CloudSyncLogic() override;
    CloudSyncLogic(const CloudSyncLogic&) = delete;
    CloudSyncLogic& operator=(const CloudSyncLogic&) = delete;

    // Class methods.
    static bool iCloudAvalible();
    static std::string appFolderName() { return "Ledrix"; }
    static double intervalClearDate() { return 3542400; }
    // The item key a result's name stands for; none for the digest form and foreign names.
    static std::optional<std::string> primaryKeyMetadataItem(const platform::MetadataItem& item);
    // Debug output nothing uses: they do nothing.
    static void printMetadataItem(const platform::MetadataItem&) {}
    static void print(const std::string&) {}

    bool iCloudAvalibleAndOn() const;
    std::optional<std::string> ubiquityContainerUrl() const;

    // Starting and stopping (the interface the journal calls).
    bool startiCloud() override;
    // A change is sent only while the switch is on.
    bool takesChanges() const override { return cloudSwitchOn(); }
    void startiCloudIfNeed();
    void stopiCloud() override;
    bool startOldiCloudData();

    // Outgoing changes.
    void sendToiCloud(std::shared_ptr<Sync> change) override;
    void sendToLocal(std::shared_ptr<Sync> change);
    void writeToiCloud();
    void pushStagedBeforeQuitting() override;
    void checkWriteToPath(const std::string& path);
    void writeToiCloudFile(const std::string& path);
    void removeFromiCloudByPrimaryKey(const std::string& primaryKey) override;
    void archiveLocalNotSyncData();
    // The archive of a device that joins a profile already in the cloud: its records without a
    // journal row are journalled first (dated as the journal's earliest change, so that every
    // real change elsewhere wins over them) and archived with every change since the last send,
    // whether or not the profile is marked all sent.
    void archiveLocalBooksForJoining();
    void archiveLocalIfSmallData();
    void saveAccountLastSendDate(std::optional<platform::Date> date);

    // The first-run folder, applied after the books were replaced by the cloud's copy.
    void writeToBaseFromFirstRun();

    // Incoming changes.
    void metadataQueryDidFinishGathering(const platform::Notification& notice);
    void metadataQueryDidUpdateNotification(const platform::Notification& notice);
    // A parse of every result, and the parse of an update notice (design note 3).
    void parseQuery(const std::shared_ptr<platform::MetadataQuery>& query);
    void parseQuery(const std::shared_ptr<platform::MetadataQuery>& query,
                    const platform::MetadataQuery::Update* update);
    void performAllLogic();

    // The default currency through the key-value store.
    void sendDefaultCurrency() override;
    void receiveChangeStore();

    // Paths (none without a usable profile folder or container).
    std::optional<std::string> commonPathForiCloudURL() const;
    std::optional<std::string> baseTmpPathForiCloudURL() const;
    std::optional<std::string> tmpPathForiCloudURL(const std::string& itemKey) const;
    std::optional<std::string> firstiCloudBaseUrl() const;
    std::optional<std::string> firstiCloudUrliCloudURL(const std::string& itemKey) const;
    std::optional<std::string> iCloudURLForPrimaryKey(const std::string& itemKey);
    // Documents/.<pk>/.localArchivePath/<name>: nothing uses it.
    std::optional<std::string> localArchiveURL(const std::string& itemKey) const;

    void clearArrays();
    void clearLogic();
    void tmp() {}

    // State, for the status line and tests.
    bool isRunning() const;
    bool hasOldQuery() const;
    bool indicatorSendFile() const { return indicatorSendFile_.load(); }
    bool showSyncIndicatorNotAllDownload() const { return showSyncIndicatorNotAllDownload_; }
    const Environment& environment() const { return environment_; }

    // Internal: made through make().
    CloudSyncLogic(SyncLogic& journal, Environment environment);

private:
    // Handled: merged, older than the books' or refused for what it holds (the books remember
    // the version); NotTaken: its merge failed (looked at again at the next start); SetAside:
    // waits for the records it needs; NotKept: looked at again at the next parse.
    enum class FileOutcome { Handled, NotTaken, SetAside, NotKept };
    struct PushBatch;
    struct PushOutcome;
    void walkStaged(const std::string& path, PushBatch& batch);
    void pushStagedFile(const std::string& path, PushBatch& batch);
    PushOutcome pushUnderRecordLock(const std::string& path, const std::string& name,
                                    const std::string& destination, PushBatch& batch);
    void finishPush(PushBatch& batch);
    struct ReceivedFile {
        std::string path;
        std::string name;
        ChangeFileVersion version;
    };

    std::shared_ptr<SyncLogic> journal() const;
    void resolveJournal();
    bool cloudSwitchOn() const;
    std::shared_ptr<platform::UbiquitousKeyValueStore> keyValueStore() const;
    std::shared_ptr<UserAccount> currentProfile() const;
    std::optional<std::string> profileFolderName() const;
    // The lock of the change file `fileName`, staged or pushed (design note 9).
    std::mutex& recordLock(const std::string& fileName);
    // Writes an encoded change into `path` under the lock of its file.
    bool writeChange(const platform::Bytes& bytes, const std::string& path);
    std::shared_ptr<platform::MetadataQuery> makeQuery(bool newFiles);
    void startQueryOnMain(const std::shared_ptr<platform::MetadataQuery>& query);
    void containerAvailabilityChanged();
    void raiseNotAllDownload();
    void lowerNotAllDownload();
    void queueParse(const platform::Notification& notice,
                    std::shared_ptr<const platform::MetadataQuery::Update> update);
    std::vector<const platform::MetadataItem*>
    parseCandidates(const platform::MetadataQuery& query,
                    const std::vector<platform::MetadataItem>& results,
                    const platform::MetadataQuery::Update* update, bool& complete);
    void keepHandled(const std::string& path, const ChangeFileVersion& version);
    void loadKnownVersions(BaseProvider& store);
    // Merges a change read from the file `fileName` (nothing when it did not decode) when it is
    // newer than the journal's row of its item; `nameMatches` tells whether the file is named
    // after that item (CloudChangeFileName::nameMatchesKey), which the reader of the file checked.
    // A change not taken has its category tree freed, at once or, with `freeLater`, by the caller
    // (whose merge may be undone and run again with the same change).
    FileOutcome mergeChange(const std::shared_ptr<Sync>& change, const std::string& fileName,
                            bool nameMatches, SyncMergeLogic& merge,
                            SyncMergeLogic::SetAsideList* setAside,
                            std::vector<std::shared_ptr<Sync>>* freeLater = nullptr);
    void noteMerged(const std::shared_ptr<Sync>& change, BaseProvider& store);
    void archiveChanges(const std::vector<std::shared_ptr<Sync>>& changes);
    // Design note 7: whether the container's change `existing` (the bytes of its file) stays in
    // place of the staged `staged`; `takeIt` tells whether the books are to take it, `onTie`
    // whether it won on an equal second.
    bool keepsContainerChange(const std::string& fileName, const std::shared_ptr<Sync>& staged,
                              const platform::Bytes& stagedBytes,
                              const std::shared_ptr<Sync>& existing,
                              const platform::Bytes& existingBytes, bool& takeIt, bool& onTie);
    // Whether the staging folder holds, under `stagedPath`, a change as new as `change`.
    static bool stagedHoldsAsNew(const std::string& stagedPath, const Sync& change);
    void takeContainerChange(std::shared_ptr<Sync> change, bool onTie);
    void publishDefaultCurrency(BaseProvider& store, const std::string& profileKey);

    SyncLogic* journalAtStart_;
    std::weak_ptr<SyncLogic> journal_;
    std::atomic<bool> cleared_{false};
    const Environment environment_;
    std::shared_ptr<platform::FileCoordinator> fileCoordinator_;
    std::shared_ptr<platform::Queue> q_loadData_;
    std::shared_ptr<platform::Queue> queueSendiCloud_;
    std::mutex lockiCloudURLForPrimaryKey_;
    // Striped by change-file name; taken after the books' lock, never before (design note 9).
    std::array<std::mutex, 16> recordLocks_;

    // Guards the queries, the timer and arrayForLogic.
    mutable std::mutex mutex_;
    std::shared_ptr<platform::MetadataQuery> searchNewMetadataQuery_;
    std::shared_ptr<platform::MetadataQuery> searchOldMetadataQuery_;
    std::shared_ptr<platform::Timer> timerSendFile_;
    std::vector<std::shared_ptr<BaseLogic>> arrayForLogic_;
    std::atomic<bool> indicatorSendFile_{false};
    std::atomic<bool> sendNotSync_{false};
    std::atomic<bool> showSyncIndicatorNotAllDownload_{false};

    // Design note 3; under parseMutex_, which also keeps parses called directly from overlapping.
    std::mutex parseMutex_;
    // Per path, the version of the file this run handled last.
    std::unordered_map<std::string, ChangeFileVersion> handledVersions_;
    // Per file name, the versions the books had taken in when they were opened (or replaced);
    // each goes once its file was looked at.
    ChangeFileVersions::Map knownVersions_;
    bool knownVersionsLoaded_ = false;
    std::uint64_t booksFile_ = 0; // the inode of the books' file they were loaded from
    // Files looked at and not kept (set aside and dropped, refused for now, not readable): the
    // next parse looks at them again although they did not change.
    std::unordered_set<std::string> retryPaths_;
    // Per query, the results not downloaded yet: a parse of an update is complete when none is
    // left.
    std::map<const platform::MetadataQuery*, std::unordered_set<std::string>> notDownloaded_;

    // Design note 7: per change-file name, a digest of the bytes this logic last pushed.
    std::mutex pushedMutex_;
    std::unordered_map<std::string, std::size_t> lastPushed_;
};

} // namespace ledrix
