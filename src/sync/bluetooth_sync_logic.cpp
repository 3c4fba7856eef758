/*
 * Exchanges a profile's changes, categories and backups with another device by way of files in a
 * send and a receive folder inside the profile's folder. On the sending side, records are gathered
 * in batches, archived as XML property lists and cut into parts when they are too large for one
 * file. On the receiving side, receiveFile stores each file under a checked name; once all have
 * arrived, the parts are joined, decoded against a list of allowed classes and merged into the
 * books. Change records, category lists and backups each have their own pair of sending and
 * receiving methods, which must be used together. The folders are the state the steps share, so
 * leftovers from an earlier exchange matter.
 */
#include "sync/bluetooth_sync_logic.h"

#include "exchange/backup/backup_file_info.h"
#include "exchange/backup/backuper.h"
#include "logic/reference/category_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/record_keys.h"
#include "store/reference_archive_classes.h"
#include "store/stored_date.h"
#include "sync/received_file_names.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/path.h"
#include "platform/foundation/uuid.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

namespace ledrix {

namespace {

constexpr const char* kSendFolderName = "SyncFilesSend";
constexpr const char* kReceiveFolderName = "SyncFilesReceive";
// How many received files the payload merge commits together (see unarchiveReceiveData).
constexpr std::size_t kReceivedFilesPerCommit = 10;

platform::FileManager& payloadFiles() {
    return platform::FileManager::defaultManager();
}

// A name outside the list gets the list's length as its position and so sorts after all known
// tables.
std::size_t tableOrderOf(std::string_view tableName) {
    auto tables = SyncLogic::syncTableNameArray();
    return static_cast<std::size_t>(std::find(tables.begin(), tables.end(), tableName) -
                                    tables.begin());
}

// The one rule for deletions on both sides: archiveDataToSyncCount leaves out deletions of other
// tables, and unarchiveReceiveData ignores them when they arrive.
bool travelsDeleted(std::string_view tableName) {
    return tableName == "planItem" || tableName == "transactions";
}

// Payload files are scratch copies of what the books hold: both folders are cleared before and
// after every exchange, and an exchange cut short is made again from the books. So they are
// written whole under a temporary name and then named, but not synced to the disk one by one:
// two disk syncs for every 8 KB part on each side were most of a large exchange's time.
// Writes `bytes` into the new file `path` (user-only permissions); false, leaving no file, when
// it exists or cannot be written whole.
bool writeNewScratchFile(const std::string& path, const platform::PropertyListData& bytes) {
    // O_EXCL makes the call fail when the name exists, so the unlink at the end can only remove a
    // file created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const auto* data = bytes.data();
    std::size_t left = bytes.size();
    bool written = true;
    while (written && left > 0) {
        // write may take fewer bytes than asked. If 5000 of 8000 go out, data moves on by 5000 and
        // the next round writes the remaining 3000. An interrupted call is simply repeated.
        const ssize_t count = ::write(fd, data, left);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of zero is treated as failure; otherwise the loop could spin without progress.
        written = count > 0;
        if (written) {
            data += count;
            left -= static_cast<std::size_t>(count);
        }
    }
    // close comes first in the expression so the descriptor is released even after a failed write,
    // and an error it reports also counts as a failed file.
    written = ::close(fd) == 0 && written;
    if (!written)
        ::unlink(path.c_str());
    return written;
}

// Replaces (or creates) the payload file `path` with `bytes`: a reader sees the old file or the
// whole new one.
bool writePayloadFile(const std::string& path, const platform::PropertyListData& bytes) {
    // The temporary file lies in the target's own folder, which keeps the rename within one file
    // system, where it replaces the target in one step.
    const std::string temporary = platform::appendingPathComponent(
        platform::deletingLastPathComponent(path), ".part-" + platform::newUuidString());
    if (!writeNewScratchFile(temporary, bytes))
        return false;
    if (::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

// Creates `path` with `bytes` atomically and exclusively: the bytes go to a temporary file in
// the same folder, which is then linked under the final name (refused when that name exists).
bool createFileExclusively(const std::string& path, const platform::PropertyListData& bytes) {
    std::string folder = platform::deletingLastPathComponent(path);
    std::string temporary =
        platform::appendingPathComponent(folder, ".incoming-" + platform::newUuidString());
    if (!writeNewScratchFile(temporary, bytes))
        return false;
    std::error_code error;
    // A hard link is refused when the target name exists, whereas a rename would silently replace
    // it. The temporary name goes in either case; after a successful link the bytes live on under
    // the final name.
    std::filesystem::create_hard_link(temporary, path, error);
    std::filesystem::remove(temporary);
    return !error;
}

// A folder that is missing or cannot be listed reads as empty.
std::vector<std::string> folderNames(const std::string& folder) {
    return payloadFiles().contentsOfDirectoryAtPath(folder).value_or(std::vector<std::string>{});
}

} // namespace

// Built once, on first use, from a copy of the reference list, so adding "Sync" does not widen
// what other users of that list accept.
const platform::ArchiveClassAllowList& receivedArchiveClassAllowList() {
    static const platform::ArchiveClassAllowList allowed = [] {
        platform::ArchiveClassAllowList classes = referenceArchiveClassAllowList();
        classes.insert("Sync");
        return classes;
    }();
    return allowed;
}

namespace {

// The list under "Data" of a received archive; nil counts as an empty list.
platform::ArchiveArray receivedListOf(const platform::PropertyListData& bytes) {
    platform::ArchiveObject root =
        platform::KeyedUnarchiver::unarchivedObject(bytes, receivedArchiveClassAllowList(), "Data");
    if (root.isNil())
        return {};
    const platform::ArchiveArray* list = root.asArray();
    if (!list)
        throw platform::ArchiveError("a payload file holds a " + root.description() +
                                     " instead of a list");
    return *list;
}

// The list of a received file; throws for a file over the property-list limit or one that
// cannot be read or decoded.
platform::ArchiveArray readReceivedList(const std::string& path) {
    // The size is checked before the read, so an oversized file is not loaded into memory.
    const std::uint64_t maximumBytes = platform::PropertyListLimits{}.maxBytes;
    auto size = payloadFiles().fileSizeAtPath(path);
    if (!size || *size > maximumBytes)
        throw platform::ArchiveError("the received file '" + platform::lastPathComponent(path) +
                                     "' is missing or larger than a property list may be");
    std::string error;
    auto bytes = payloadFiles().contentsAtPath(path, &error);
    if (!bytes)
        throw platform::ArchiveError("cannot read the received file '" +
                                     platform::lastPathComponent(path) + "': " + error);
    return receivedListOf(*bytes);
}

// All or nothing: one item of the wrong kind throws, so no change from a partly valid list reaches
// the merge.
std::vector<std::shared_ptr<Sync>> changesOfList(const platform::ArchiveArray& list) {
    std::vector<std::shared_ptr<Sync>> changes;
    changes.reserve(list.size());
    for (const platform::ArchiveObject& item : list) {
        auto change = item.recordAs<Sync>();
        if (!change)
            throw platform::ArchiveError("a payload file holds a " + item.description() +
                                         " among its change records");
        changes.push_back(std::move(change));
    }
    return changes;
}

} // namespace

// Decodes exactly as the merge does but leaves the books alone. Bytes that do not hold a list of
// change records make it throw.
std::vector<std::shared_ptr<Sync>> decodeReceivedChanges(const platform::PropertyListData& bytes) {
    return changesOfList(receivedListOf(bytes));
}

// The weak pointer does not keep the SyncLogic alive, which is why the methods that need it test
// journal() for null each time.
BluetoothSyncLogic::BluetoothSyncLogic(std::weak_ptr<SyncLogic> syncLogic)
    : syncLogic_(std::move(syncLogic)) {}

std::shared_ptr<BaseProvider> BluetoothSyncLogic::profileBooks() const {
    auto logic = journal();
    return logic ? logic->provider() : nullptr;
}

// Empty when there is no logic or no data store. sendPath and receivePath pass the empty string
// on, so callers must test for it.
std::string BluetoothSyncLogic::profileFolder() const {
    auto logic = journal();
    auto dataStore = logic ? dataStoreOf(logic->provider()) : nullptr;
    return dataStore ? dataStore->accountPath() : std::string();
}

std::string BluetoothSyncLogic::sendPath() const {
    std::string folder = profileFolder();
    // An empty folder stays empty; appending the name to it would give a relative path outside the
    // profile.
    return folder.empty() ? folder : platform::appendingPathComponent(folder, kSendFolderName);
}

std::string BluetoothSyncLogic::receivePath() const {
    std::string folder = profileFolder();
    return folder.empty() ? folder : platform::appendingPathComponent(folder, kReceiveFolderName);
}

// True only when the folder was newly made; one that already exists gives false, just like a
// failure.
bool BluetoothSyncLogic::createPath(const std::string& path) {
    if (path.empty() || payloadFiles().fileExistsAtPath(path))
        return false;
    return payloadFiles().createDirectoryAtPath(path, true);
}

// Empties the folder but keeps the folder itself.
void BluetoothSyncLogic::clearPath(const std::string& path) {
    if (path.empty())
        return;
    for (const std::string& name : folderNames(path))
        payloadFiles().removeItemAtPath(platform::appendingPathComponent(path, name));
}

// Decides by table alone; the change's action is not looked at, so the caller must know it is a
// deletion.
bool BluetoothSyncLogic::sendDelete(const Sync& change) {
    return travelsDeleted(change.tableName);
}

bool BluetoothSyncLogic::writeArchivedObject(const platform::ArchiveObject& root,
                                             const std::string& tableName, std::int32_t index) {
    try {
        // The root is stored under the key "Data", the same key receivedListOf reads, so both must
        // change together.
        return writeData(
            platform::KeyedArchiver::archivedData(root, platform::PropertyListFormat::Xml, "Data"),
            tableName, index);
    } catch (const std::exception& failure) {
        debugLog(std::string("CRASH writeArchive:withName:withIndex: ") + failure.what());
        return false;
    }
}

// Empties the batch whether or not the write succeeded, so the caller can go on filling it. After
// a failure those changes are not in the payload, and false is the only sign of it.
bool BluetoothSyncLogic::writeArchive(std::vector<std::shared_ptr<Sync>>& batch,
                                      const std::string& tableName, std::int32_t index) {
    bool written = writeArchivedObject(platform::ArchiveObject::arrayOf(batch), tableName, index);
    // Dropping the record from each change frees it as soon as it is archived, even if the change
    // itself is still held elsewhere.
    for (const auto& change : batch)
        change->object.reset();
    batch.clear();
    return written;
}

// Data below kPayloadPartBytes becomes one whole file; anything else, including data of exactly
// that size, becomes numbered parts. No part is larger than receiveFile accepts.
bool BluetoothSyncLogic::writeData(const platform::PropertyListData& bytes,
                                   const std::string& tableName, std::int32_t index) {
    std::string folder = sendPath();
    if (folder.empty())
        return false;
    payloadFiles().createDirectoryAtPath(folder, true);
    if (bytes.size() < kPayloadPartBytes)
        return writePayloadFile(
            platform::appendingPathComponent(folder, tableFileName(tableName, index)), bytes);
    std::int32_t part = 0;
    // With N for the part size, 2.5 N bytes give parts 0 and 1 of N bytes and part 2 of N/2;
    // exactly N bytes give part 0 alone. The numbering must start at 0 without gaps, because
    // joinedPartsOf checks for that.
    for (std::size_t offset = 0; offset < bytes.size(); offset += kPayloadPartBytes, ++part) {
        std::size_t size = std::min(kPayloadPartBytes, bytes.size() - offset);
        platform::PropertyListData piece(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                         bytes.begin() +
                                             static_cast<std::ptrdiff_t>(offset + size));
        if (!writePayloadFile(
                platform::appendingPathComponent(folder, tablePartFileName(tableName, index, part)),
                piece))
            return false;
    }
    return true;
}

// Sends what changed at or after syncCount, table by table in the order of syncTableNameArray,
// which the receiver also uses for merging. A failed file does not stop the rest; the result then
// says that the payload is incomplete.
bool BluetoothSyncLogic::archiveDataToSyncCount(std::int32_t syncCount) {
    auto logic = journal();
    auto books = logic ? logic->provider() : nullptr;
    if (!books)
        return false;
    // Files left from an earlier, larger payload would otherwise lie among the new ones under
    // higher numbers.
    clearPath(sendPath());
    payloadFiles().createDirectoryAtPath(sendPath(), true);
    bool complete = true;
    std::vector<std::shared_ptr<Sync>> batch;
    batch.reserve(kPayloadRecordsPerFile);
    for (std::string_view table : SyncLogic::syncTableNameArray()) {
        const std::string tableName(table);
        // File numbers restart at 0 for each table, since the table name is part of the file name.
        std::int32_t index = 0;
        if (tableName == "category") {
            // Full batches are written inside the call; the remainder comes back in batch, with
            // index advanced, and is written by the common code at the end of the loop.
            complete = archiveCategoryRows(syncCount, batch, index) && complete;
        } else if (auto records = SyncMergeLogic::logicForTableName(*books, tableName)) {
            // Every synchronised table has its logic here, the three import tables too; a
            // table without one would send nothing.
            Statement rows = books->prepareUncachedStatement(
                "SELECT * FROM `sync` WHERE `tableName` = ? and `syncCount`>= ? order by "
                "`tableName`");
            sqliteBindValues(rows, {tableName, syncCount});
            std::size_t visited = 0;
            while (books->sqlite3Step(rows) == SQLITE_ROW) {
                // Counts the skipped rows too, so progress is also reported through a long run of
                // rows that send nothing.
                if (++visited % kPayloadRecordsPerFile == 0)
                    reportProgress();
                auto change = logic->getSyncWithStatement(rows);
                if (!change)
                    continue;
                const bool deletion = change->action == SyncAction::Deleted;
                if (deletion && !travelsDeleted(tableName))
                    continue;
                auto record = std::dynamic_pointer_cast<BaseSyncObject>(
                    records->getObjectCash(change->itemId, false));
                // A deletion may travel without its record. Any other change needs one, because
                // the receiver drops a change that has no object and is no deletion.
                if (!record && !deletion)
                    continue;
                // The journal may call the change an edit while the record itself is marked
                // deleted; the same deletion rule applies to it.
                if (auto guide = std::dynamic_pointer_cast<BaseGuideObject>(record);
                    guide && guide->isDeleted() && !travelsDeleted(tableName))
                    continue;
                change->object = record;
                batch.push_back(std::move(change));
                if (batch.size() == kPayloadRecordsPerFile)
                    complete = writeArchive(batch, tableName, index++) && complete;
            }
        }
        // Writes the remainder and leaves the batch empty for the next table. With N records per
        // file, 2N + 1 changes make files 0 and 1 in the loop and file 2 here.
        if (!batch.empty())
            complete = writeArchive(batch, tableName, index++) && complete;
    }
    return complete;
}

// Expects an empty batch and returns with fewer than kPayloadRecordsPerFile records in it, which
// the caller must write using the updated index.
bool BluetoothSyncLogic::archiveCategoryRows(std::int32_t syncCount,
                                             std::vector<std::shared_ptr<Sync>>& batch,
                                             std::int32_t& index) {
    auto logic = journal();
    auto books = logic ? logic->provider() : nullptr;
    if (!books)
        return false;
    // A changed child travels inside its parent's record: collect the top-level keys.
    std::vector<std::string> keys;
    // The set drops repeats while the vector keeps the order of the query. If P and two of its
    // children changed, P is listed once.
    std::unordered_set<std::string> seen;
    {
        // The inner block ends the statement's life before the categories are loaded.
        Statement changed = books->prepareUncachedStatement(
            "SELECT primaryKey, parentPrimaryKey FROM `category` WHERE primaryKey in (SELECT "
            "itemId FROM sync WHERE `syncCount` >= ?)");
        sqliteBindInt(changed, 1, syncCount);
        while (books->sqlite3Step(changed) == SQLITE_ROW) {
            // A null or empty parent marks a top-level category. The search goes up one level
            // only, so the tree is taken to be two levels deep.
            std::string parent =
                sqliteColumnIsNull(changed, 1) ? std::string() : sqliteColumnString(changed, 1);
            std::string key = parent.empty() ? sqliteColumnString(changed, 0) : parent;
            if (seen.insert(key).second)
                keys.push_back(std::move(key));
        }
    }
    auto categories = books->getLogicForType<Categories>();
    // Brings a category up to date with the books before it is archived. Its date comes from its
    // own journal row, or is the current time when there is no row or no date.
    auto prepare = [&](const std::shared_ptr<Categories>& category) {
        categories->reloadObject(*category);
        category->setExistTransaction(categories->hasTransaction(*category));
        auto row = logic->getSync(category->primaryKey());
        category->setDateLastChange(row && row->systemDate ? row->systemDate
                                                           : std::optional(platform::Date::now()));
    };
    bool complete = true;
    for (const std::string& key : keys) {
        // This is the journal row of the top-level category, which may itself be older than
        // syncCount when only a child changed. Without such a row the key is skipped.
        auto change = logic->getSync(key);
        auto category = categories->category(key);
        reportProgress();
        if (!change || (!category && change->action != SyncAction::Deleted))
            continue;
        if (category) {
            prepare(category);
            // Discards the cached list so the call below loads the children again. They are
            // archived within the parent, so each is prepared like it.
            category->setCategoryArray(std::nullopt);
            for (const auto& child : category->categoryArray())
                if (child)
                    prepare(child);
        }
        change->object = category;
        batch.push_back(std::move(change));
        if (batch.size() == kPayloadRecordsPerFile)
            complete = writeArchive(batch, "category", index++) && complete;
    }
    return complete;
}

// Sends all live top-level categories whatever the count. The list holds Categories rather than
// change records, so it must be read by unarchiveCategory; unarchiveReceiveData would reject the
// file.
bool BluetoothSyncLogic::archiveCategoryToSyncCount(std::int32_t /*syncCount*/) {
    auto books = profileBooks();
    if (!books)
        return false;
    clearPath(sendPath());
    payloadFiles().createDirectoryAtPath(sendPath(), true);
    auto categories = books->getLogicForType<Categories>();
    Categories::CategoryList topLevel;
    for (const auto& record : categories->arrayObject()) {
        auto category = std::dynamic_pointer_cast<Categories>(record);
        if (category && !category->hasParent() && !category->isDeleted()) {
            // Read the children afresh: a list loaded earlier may miss a child added since.
            category->setCategoryArray(std::nullopt);
            // Called for its effect: it loads the children into the category so that they are
            // archived with it.
            category->categoryArray();
            topLevel.push_back(category);
        }
    }
    // The number 0 is part of the agreement: unarchiveCategory looks for exactly that file.
    return writeArchivedObject(platform::ArchiveObject::arrayOf(topLevel), "category", 0);
}

bool BluetoothSyncLogic::receiveFile(const std::string& name,
                                     const std::optional<platform::PropertyListData>& bytes) {
    // A size equal to kPayloadPartBytes must pass, since every part of a divided file but the last
    // has exactly that size.
    if (!bytes || bytes->size() > kPayloadPartBytes || !isAcceptableReceivedFileName(name))
        return false;
    std::string folder = receivePath();
    if (folder.empty())
        return false;
    payloadFiles().createDirectoryAtPath(folder, true);
    auto target = platform::childPath(folder, name);
    if (!target)
        return false;
    // A second file of the same name is refused and the first one stays unchanged.
    return createFileExclusively(target.path, *bytes);
}

namespace {

// A table file of the receive folder: whole, or the numbers of the parts received for it.
struct ReceivedTableFile {
    // Both whole and parts can be set when the folder holds both forms; joinedPartsOf then refuses
    // the parts. The set keeps part numbers ascending, which the joining relies on.
    std::string tableName;
    std::int32_t fileIndex = 0;
    bool whole = false;
    std::set<std::int32_t> parts;
};

// The table files of the receive folder in merge order: table order, then file index, whatever
// the folder lists first.
std::map<std::pair<std::size_t, std::int32_t>, ReceivedTableFile>
receivedTableFiles(const std::string& folder) {
    // Keys compare as numbers, so files 0, 2 and 10 of a table come in that order, whereas by name
    // 10 could come before 2.
    std::map<std::pair<std::size_t, std::int32_t>, ReceivedTableFile> files;
    for (const std::string& name : folderNames(folder)) {
        // Names that are not table files, such as temporary files, are passed over without an
        // error.
        auto parsed = parseTableFileName(name);
        if (!parsed)
            continue;
        auto& file = files[{tableOrderOf(parsed->tableName), parsed->fileIndex}];
        file.tableName = parsed->tableName;
        file.fileIndex = parsed->fileIndex;
        if (parsed->partIndex)
            file.parts.insert(*parsed->partIndex);
        else
            file.whole = true;
    }
    return files;
}

std::string partPath(const std::string& folder, const ReceivedTableFile& file, std::int32_t part) {
    return platform::appendingPathComponent(
        folder, tablePartFileName(file.tableName, file.fileIndex, part));
}

// The bytes of a file's parts joined in order; none when the parts are numbered with a gap, a
// whole file of the same number exists, the joined size would pass the property-list limit
// (then nothing is read) or a part cannot be read.
std::optional<platform::PropertyListData> joinedPartsOf(const std::string& folder,
                                                        const ReceivedTableFile& file) {
    const std::string name = tableFileName(file.tableName, file.fileIndex);
    // The numbers in the set are distinct, so a run from 0 has its highest number one below the
    // count. Parts 0, 1, 2 pass; 0, 1, 3 have highest 3 where 2 is expected and are refused.
    if (file.parts.empty() || file.whole ||
        *file.parts.rbegin() != static_cast<std::int32_t>(file.parts.size()) - 1) {
        debugLog("Refused the parts of " + name + ": they are incomplete or the whole file exists");
        return std::nullopt;
    }
    const std::uint64_t maximumBytes = platform::PropertyListLimits{}.maxBytes;
    // Sizes are added up before any part is read. One that cannot be determined counts as 0, which
    // the comparison after joining catches if the part does hold bytes.
    std::uint64_t total = 0;
    for (std::int32_t part : file.parts)
        total += payloadFiles().fileSizeAtPath(partPath(folder, file, part)).value_or(0);
    if (total > maximumBytes) {
        debugLog("Refused the parts of " + name + ": together they pass the property-list limit");
        return std::nullopt;
    }
    platform::PropertyListData joined;
    joined.reserve(total);
    for (std::int32_t part : file.parts) {
        auto bytes = payloadFiles().contentsAtPath(partPath(folder, file, part));
        if (!bytes)
            return std::nullopt;
        joined.insert(joined.end(), bytes->begin(), bytes->end());
    }
    // Differs when a part changed between the two passes or its size could not be read.
    if (joined.size() != total)
        return std::nullopt;
    return joined;
}

// Removes the parts of a joined file; a part is a plain file, so a single unlink each (a
// payload holds tens of thousands of parts).
void removePartsOf(const std::string& folder, const ReceivedTableFile& file) {
    std::error_code ignored;
    for (std::int32_t part : file.parts)
        std::filesystem::remove(partPath(folder, file, part), ignored);
}

} // namespace

// Writes each divided table file as one whole file, as unarchiveCategory needs it. A set that
// cannot be joined stays in place and makes the result false, while the other files are still
// processed.
bool BluetoothSyncLogic::concatenationUnarchiveFile() {
    std::string folder = receivePath();
    if (folder.empty())
        return false;
    bool complete = true;
    for (const auto& [order, file] : receivedTableFiles(folder)) {
        if (file.parts.empty())
            continue;
        auto joined = joinedPartsOf(folder, file);
        if (!joined ||
            !createFileExclusively(platform::appendingPathComponent(
                                       folder, tableFileName(file.tableName, file.fileIndex)),
                                   *joined)) {
            complete = false;
            continue;
        }
        // Only after the whole file exists, so the data is in the folder in one form or the other
        // throughout.
        removePartsOf(folder, file);
    }
    return complete;
}

// Merges the received change records in two passes: first all files in table order, in groups,
// then the changes that the merge set aside. False means the books went away or some file was not
// usable; whatever merged before that stays.
bool BluetoothSyncLogic::unarchiveReceiveData(const DeviceSync* /*partner*/) {
    auto logic = journal();
    auto books = logic ? logic->provider() : nullptr;
    if (!books)
        return false;
    const std::string folder = receivePath();
    SyncMergeLogic merge(logic);
    SyncMergeLogic::SetAsideList setAside;
    bool complete = true;
    // The received transactions stay in the identity map once merged; a first exchange brings
    // the whole books, which would then stay in memory as long as the profile is open (hundreds
    // of megabytes for 100,000 transactions). Each group's are let go once it is committed,
    // unless a list or a screen holds them; they are read again when needed.
    std::vector<std::string> mergedTransactions;
    auto forgetMergedTransactions = [&] {
        books->forgetUnheldObjects(mergedTransactions);
        mergedTransactions.clear();
    };
    // Each file is merged as it is read: parts are joined in memory (never written as a whole
    // file) and removed once decoded, so one file's bytes and records are held at a time.
    auto mergeFile = [&](const ReceivedTableFile& file) {
        const std::string name = tableFileName(file.tableName, file.fileIndex);
        std::vector<std::shared_ptr<Sync>> changes;
        try {
            if (file.whole) {
                if (!file.parts.empty()) {
                    debugLog("Refused the parts of " + name + ": the whole file exists");
                    complete = false;
                }
                changes =
                    changesOfList(readReceivedList(platform::appendingPathComponent(folder, name)));
            } else {
                auto joined = joinedPartsOf(folder, file);
                if (!joined) {
                    complete = false;
                    return;
                }
                // Decoding comes before the removal, so parts that fail to decode throw past it
                // and stay in the folder.
                changes = changesOfList(receivedListOf(*joined));
                removePartsOf(folder, file);
            }
        } catch (const std::exception& failure) {
            debugLog("CRASH unarchiveReceiveData: " + name + ": " + failure.what());
            // A bad file costs only its own changes; the files after it are still merged.
            complete = false;
            return;
        }
        for (const auto& change : changes) {
            // Asked anew for each change, because the profile's books can be closed while the
            // merge runs.
            if (!logic->provider())
                return;
            // Noted before the checks below, so keys of skipped changes are listed as well;
            // forgetUnheldObjects lets go of unheld objects only.
            if (change->tableName == "transactions")
                mergedTransactions.push_back(change->itemId);
            // The sender's count means nothing here, so the change gets this device's current one,
            // or 0 without system info. archiveDataToSyncCount later selects rows by that count.
            auto info = books->systemInfo();
            change->syncCount = info ? info->syncCount : 0;
            if (!change->object && change->action != SyncAction::Deleted)
                continue;
            // The newer state wins and a tie goes to the local one. With a local date of 1000
            // seconds, a received 1000 is skipped and 1001 is merged; a record without a local row
            // goes ahead.
            auto local = logic->getSync(change->itemId);
            if (local && storedSeconds(local->systemDate) >= storedSeconds(change->systemDate))
                continue; // the local state is as new or newer
            if (change->action == SyncAction::Deleted && !travelsDeleted(change->tableName))
                continue;
            // The list lets the merge put a change aside in this pass; the final pass hands over
            // no list, so nothing is put off twice.
            merge.syncObject(change, &setAside, true);
        }
    };
    // One savepoint per group of files: their records commit together instead of one by one or
    // file by file (each commit syncs the database to disk). Each record still writes in a
    // savepoint of its own inside it, so a refused record rolls back alone; notices and sends
    // go out when the group's savepoint is released, which holds at most a group's records.
    const auto files = receivedTableFiles(folder);
    // The iterator advances inside the savepoint's function, so 23 files are committed as groups
    // of 10, 10 and 3.
    for (auto next = files.begin(); next != files.end();) {
        bool started = false;
        books->performInSavepoint([&] {
            started = true;
            for (std::size_t count = 0;
                 next != files.end() && count < kReceivedFilesPerCommit && logic->provider();
                 ++next, ++count)
                mergeFile(next->second);
            return true;
        });
        // If the savepoint could not start, its function did not run and next did not move; going
        // on would repeat the same group forever.
        if (!started || !logic->provider())
            return false;
        // Has to wait until the savepoint is released, when the group's records are in the
        // database and can be read again.
        forgetMergedTransactions();
        reportProgress();
    }
    // Runs once all files are merged, so records that arrived in later files are in the books by
    // now.
    books->performInSavepoint([&] {
        for (const auto& change : setAside) {
            if (change->tableName == "transactions")
                mergedTransactions.push_back(change->itemId);
            merge.syncObject(change, nullptr, true);
        }
        return true;
    });
    forgetMergedTransactions();
    return complete;
}

// Adds no categories. Where a received category matches a local one under another key, the local
// one takes over the received key, so that both devices mean the same category by it.
bool BluetoothSyncLogic::unarchiveCategory(const DeviceSync* /*partner*/) {
    auto books = profileBooks();
    if (!books)
        return false;
    bool complete = concatenationUnarchiveFile();
    auto categories = books->getLogicForType<Categories>();
    const std::string path =
        platform::appendingPathComponent(receivePath(), tableFileName("category", 0));
    // No category file is not an error; the result then depends only on the joining.
    if (!payloadFiles().fileExistsAtPath(path))
        return complete;
    Categories::CategoryList received;
    try {
        for (const platform::ArchiveObject& item : readReceivedList(path))
            if (auto category = item.recordAs<Categories>())
                received.push_back(category);
    } catch (const std::exception& failure) {
        debugLog(std::string("CRASH unarchiveCategory: ") + failure.what());
        return false;
    }
    auto rekey = [&](const std::shared_ptr<Categories>& category) {
        // A key already in the books needs no change, and using it for a second category would
        // make two records share it.
        if (!category || !isAcceptableRecordKey(category->primaryKey()) ||
            categories->getObjectCash(category->primaryKey(), false))
            return;
        if (auto match = categories->getCategoryByCategory(*category))
            categories->replaceCategory(match->primaryKey(), category->primaryKey());
    };
    // All key changes form one transaction. It stands left of && so it also runs when some other
    // file could not be joined.
    return categories->performInTransaction([&] {
        for (const auto& category : received) {
            rekey(category);
            // Tested first so that categoryArray() does not go and load a list the sender did not
            // include.
            if (category->isCategoryArrayLoaded())
                for (const auto& child : category->categoryArray())
                    rekey(child);
        }
        return true;
    }) && complete;
}

// Pads the number to ten digits so that names sort in part order: "books" with 12 gives
// "books.0000000012". A negative number or one of eleven digits gives an empty name.
std::string BluetoothSyncLogic::rightName(const std::string& name, std::int64_t countFile) {
    if (countFile < 0 || countFile > 9'999'999'999)
        return {};
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(countFile));
    return name + "." + digits;
}

// Cuts the backup file into parts for joinBackup. Unlike the archive methods it does not clear the
// send folder first, so the caller must see to old files.
bool BluetoothSyncLogic::splitBackup(const BackupFileInfo& backup) {
    std::string folder = sendPath();
    if (folder.empty() || !backup.filePath || !backup.fileName)
        return false;
    payloadFiles().createDirectoryAtPath(folder, true);
    std::FILE* in = std::fopen(backup.filePath->c_str(), "rb");
    if (!in)
        return false;
    std::vector<std::string> written;
    bool complete = true;
    platform::PropertyListData buffer(kPayloadPartBytes);
    for (std::int64_t part = 0;; ++part) {
        std::size_t size = std::fread(buffer.data(), 1, kPayloadPartBytes, in);
        // A short read can mean the end of the file or an error; checking here keeps a damaged
        // part from being written as the last one.
        if (std::ferror(in)) {
            complete = false;
            break;
        }
        std::string path =
            platform::appendingPathComponent(folder, rightName(*backup.fileName, part));
        if (!writePayloadFile(
                path, platform::PropertyListData(
                          buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)))) {
            complete = false;
            break;
        }
        written.push_back(path);
        // A short part marks the end. With N for the part size, a file of exactly 2N bytes gives
        // two full parts and an empty third one, and an empty file gives a single empty part.
        if (size < kPayloadPartBytes)
            break;
        if ((part + 1) % 64 == 0)
            reportProgress();
    }
    std::fclose(in);
    // All or nothing: after a failure the parts written so far are removed, so that no partial
    // backup is left to send.
    if (!complete)
        for (const std::string& path : written)
            payloadFiles().removeItemAtPath(path);
    return complete;
}

// Uses up the receive folder: whether it succeeds or not, the folder is emptied before returning,
// so another attempt needs the parts sent again.
std::optional<BackupFileInfo> BluetoothSyncLogic::joinBackup() {
    const std::string folder = receivePath();
    auto names = folderNames(folder);
    std::vector<std::pair<std::int64_t, std::string>> partsInOrder;
    std::string baseName;
    bool usable = !names.empty();
    for (const std::string& name : names) {
        // One name that is not a backup part, or that belongs to another backup, rejects the whole
        // folder.
        auto parsed = parseBackupPartName(name);
        if (!parsed) {
            usable = false;
            break;
        }
        if (baseName.empty())
            baseName = parsed->baseName;
        if (parsed->baseName != baseName) {
            usable = false;
            break;
        }
        partsInOrder.push_back({parsed->partIndex, name});
    }
    // The folder lists names in no fixed order, so they are sorted by number. Each position must
    // then equal its number: 0, 1, 3 fails at position 2, and a repeated number fails as well.
    std::sort(partsInOrder.begin(), partsInOrder.end());
    for (std::size_t i = 0; usable && i < partsInOrder.size(); ++i)
        usable = partsInOrder[i].first == static_cast<std::int64_t>(i);
    if (!usable) {
        clearPath(folder);
        return std::nullopt;
    }
    // The size the parts add up to, compared with the bytes actually written before the result is
    // accepted.
    std::uint64_t expected = 0;
    for (const auto& [index, name] : partsInOrder)
        expected += payloadFiles()
                        .fileSizeAtPath(platform::appendingPathComponent(folder, name))
                        .value_or(0);

    const std::string extension = "." + Backuper::backupExtension();
    // The joined file is built in the receive folder and copied out only when complete; the
    // clearing at the end removes it with the parts.
    const std::string joinedPath =
        platform::appendingPathComponent(folder, ".joined-" + platform::newUuidString());
    std::uint64_t joinedSize = 0;
    bool joined = payloadFiles().writeAtomically(
        joinedPath, [&](const platform::FileManager::WriteFunction& write) {
            for (const auto& [index, name] : partsInOrder) {
                auto bytes =
                    payloadFiles().contentsAtPath(platform::appendingPathComponent(folder, name));
                if (!bytes || !write(bytes->data(), bytes->size()))
                    return false;
                joinedSize += bytes->size();
            }
            return true;
        });
    std::optional<BackupFileInfo> result;
    if (joined && joinedSize == expected) {
        const std::string documents = BaseProvider::documentsPath();
        // Tries "books", then "books 1" up to "books 999", each with the extension, and takes the
        // first free name. A failed copy moves on to the next number.
        for (int number = 0; number < 1000 && !result; ++number) {
            std::string name = baseName + (number ? " " + std::to_string(number) : "") + extension;
            std::string target = platform::appendingPathComponent(documents, name);
            if (payloadFiles().fileExistsAtPath(target))
                continue;
            if (payloadFiles().copyItemAtPath(joinedPath, target)) {
                // Ends the search even when the check returns nothing; the copy then stays in the
                // documents folder and the caller gets no result.
                result = Backuper::checkFileForBackup(target);
                break;
            }
        }
    }
    clearPath(folder);
    return result;
}

// Finds a name not yet used in the table. For "Cash" from device "Phone" with count 0 it tries
// "Cash", "Cash_Phone", "Cash2", "Cash3" and so on. If the name already contains the device's
// name, the second try is "Cash1" in form. A higher starting count skips the earlier forms.
std::string BluetoothSyncLogic::checkName(const std::string& name, const std::string& deviceName,
                                          const std::string& tableName, std::int32_t count) {
    auto books = profileBooks();
    // An unknown table returns the name unchanged, and also keeps its text out of the SQL below.
    if (!books || !SyncLogic::classByTableName(tableName))
        return name;
    for (;; ++count) {
        std::string candidate;
        if (count == 0)
            candidate = name;
        else if (count == 1 && name.find(deviceName) == std::string::npos)
            candidate = name + "_" + deviceName;
        else
            candidate = name + std::to_string(count);
        // The table name comes from the fixed list of synchronised tables; the name is bound.
        if (!books->hasRow("SELECT * FROM `" + tableName + "` WHERE name=?", candidate))
            return candidate;
    }
}

// Compares what the user sees, namely name with description, image and flow type. Keys, dates and
// children play no part, so equal categories may have different keys. Two missing categories count
// as equal.
bool BluetoothSyncLogic::isEqualCategory(const std::shared_ptr<Categories>& local,
                                         const std::shared_ptr<Categories>& received) {
    if (!local && !received)
        return true;
    if (!local || !received)
        return false;
    return local->nameWithDescription() == received->nameWithDescription() &&
           local->imageName() == received->imageName() && local->flowType() == received->flowType();
}

} // namespace ledrix
