// BluetoothSyncLogic: what travels inside the file messages of a device-to-device exchange, and
// how it is stored and read back. One belongs to each profile's change journal; every operation
// runs on the main thread, called by the session driver.
//
//   BluetoothSyncLogic payload(journal);
//   payload.archiveDataToSyncCount(pair.syncCount);   // the send folder fills with table files
//   ...each received file: payload.receiveFile(name, bytes)...
//   bool complete = payload.unarchiveReceiveData();   // joined, decoded and merged
//
// Folders, inside the profile's folder: "SyncFilesSend" and "SyncFilesReceive"; both hold only
// what the current exchange put there.
//
// Files:
//   <table>_<i>.plist          at most 100 change records of one table, each with its record
//                              attached, as an XML keyed archive with the list under "Data";
//   <table>_<i>_<j>.plist      the parts of 8192 bytes of a table file of 8192 bytes or more;
//   <backup>.back.<10 digits>  the parts of 8192 bytes of a backup (the last may be empty).
//
// Design notes (invariants):
//  1. A received name becomes a path only when it has one of the three forms above
//     (received_file_names.h); a received file is created exclusively (never over another file)
//     and atomically, and no received file is larger than 8192 bytes.
//  2. Received archives are decoded only into the change record, the model classes of the
//     synchronised tables and the values they carry (receivedArchiveClassAllowList), under the
//     property-list limits; a joined file over those limits is refused unread.
//  3. Files are merged in table order, then by file index, whatever the folder lists first, and
//     one set-aside list serves the whole payload: a record that misses a record of a later file
//     gets its last pass after the last file. Otherwise it would be dropped, and since the
//     counters move past it after the exchange it would never travel again.
//  4. The payload merge answers whether every file was joined, read and decoded. What was merged
//     stays merged: every applied record is journalled with its own date, so a repeat is
//     harmless; the session moves the counters only on success.
//  5. Deletions and soft deletions travel only for plan lines and transactions; the reference
//     records stay on the other device (a soft-deleted payee stays live there).
//  6. Memory stays flat while a whole journal is archived: one batch of at most 100 records is
//     held at a time, records are read without entering the identity map, and a written batch
//     lets its records go.
//  7. A backup is joined only when complete: parts 0 to k-1 of one base name, no gap, and the
//     joined size equal to the sum of the parts; it lands in the documents folder under a name
//     no file has, never over one.
//  8. The category exchange of a first merge lists the sender's live top-level categories with
//     their children; the receiver gives a matching local category (same name, description,
//     direction, hidden flag and icon, and the same parent) the sender's key, so that the merge
//     that follows treats the two as one category instead of doubling every category the user
//     made. An empty list is still accepted.
#pragma once

#include "store/sync.h"
#include "sync/merge_engine.h"

#include "platform/foundation/keyed_archive.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class BackupFileInfo;
class BaseProvider;
class Categories;
class DeviceSync;

inline constexpr std::size_t kPayloadRecordsPerFile = 100;
inline constexpr std::size_t kPayloadPartBytes = 8192;

// The classes a received payload may build.
const platform::ArchiveClassAllowList& receivedArchiveClassAllowList();
// Decodes a received table file into its change records; throws platform::ArchiveError (or
// PropertyListError) for bytes that are not such a list.
std::vector<std::shared_ptr<Sync>> decodeReceivedChanges(const platform::PropertyListData& bytes);

class BluetoothSyncLogic {
public:
    explicit BluetoothSyncLogic(std::weak_ptr<SyncLogic> syncLogic);

    std::string sendPath() const;
    std::string receivePath() const;
    // True only when the folder did not exist and was made now.
    static bool createPath(const std::string& path);
    // Removes every entry of the folder; errors are ignored.
    static void clearPath(const std::string& path);

    // Empties the send folder and fills it with the table files of every journal row whose
    // counter reached `syncCount`. False when a file could not be written.
    bool archiveDataToSyncCount(std::int32_t syncCount);
    // Writes category_0.plist: the live top-level categories with their children.
    bool archiveCategoryToSyncCount(std::int32_t syncCount);
    static bool sendDelete(const Sync& change);
    // Archives the batch as file `index` of the table, then detaches the records and empties it.
    bool writeArchive(std::vector<std::shared_ptr<Sync>>& batch, const std::string& tableName,
                      std::int32_t index);
    // One file under 8192 bytes, else parts of 8192 bytes.
    bool writeData(const platform::PropertyListData& bytes, const std::string& tableName,
                   std::int32_t index);

    // Stores a received file (invariant 1); false for no bytes, a refused name or size, an
    // existing file of that name, or a failed write.
    bool receiveFile(const std::string& name,
                     const std::optional<platform::PropertyListData>& bytes);
    // Joins received parts into whole table files; false when parts were incomplete, too large
    // or could not be written (such parts stay, unjoined).
    bool concatenationUnarchiveFile();
    // Joins and merges the received table files (invariants 3 and 4).
    bool unarchiveReceiveData(const DeviceSync* partner = nullptr);
    // Re-keys local categories matching the received category list (invariant 8); false when
    // the list could not be read.
    bool unarchiveCategory(const DeviceSync* partner = nullptr);

    // Cuts the backup into parts in the send folder; on failure removes the parts it wrote.
    bool splitBackup(const BackupFileInfo& backup);
    // Joins the received parts into a backup in the documents folder (invariant 7); none when
    // the parts are missing, incomplete or cannot be copied. Empties the receive folder.
    std::optional<BackupFileInfo> joinBackup();
    // "<name>.<10-digit part number>".
    static std::string rightName(const std::string& name, std::int64_t countFile);

    // Called now and then while one of the long steps runs (building the payload, merging what
    // was received, cutting a backup), on the main thread: the session driver sends its
    // keep-alive from it.
    void setWorkProgress(std::function<void()> progress) { workProgress_ = std::move(progress); }
    const std::function<void()>& workProgress() const { return workProgress_; }

    // Operations nothing calls yet. A free name in a synchronised table: the name, then the
    // name with the device name, then the name with a number.
    std::string checkName(const std::string& name, const std::string& deviceName,
                          const std::string& tableName, std::int32_t count);
    static bool isEqualCategory(const std::shared_ptr<Categories>& local,
                                const std::shared_ptr<Categories>& received);

private:
    std::shared_ptr<SyncLogic> journal() const { return syncLogic_.lock(); }
    std::shared_ptr<BaseProvider> profileBooks() const;
    std::string profileFolder() const;
    bool archiveCategoryRows(std::int32_t syncCount, std::vector<std::shared_ptr<Sync>>& batch,
                             std::int32_t& index);
    bool writeArchivedObject(const platform::ArchiveObject& root, const std::string& tableName,
                             std::int32_t index);

    void reportProgress() const {
        if (workProgress_)
            workProgress_();
    }

    std::weak_ptr<SyncLogic> syncLogic_;
    std::function<void()> workProgress_;
};

} // namespace ledrix
