/*
 * Builds a file's version from a stat result or a metadata item and keeps versions in a SQLite
 * table, one row per file name. Both forms of `of` fill the same four fields, so a version taken
 * one way can be compared with one taken the other way. `load` makes the table, so it has to run
 * on a store before `remember` or `forget` prepare statements that name it.
 */
#include "sync/cloud_change_file_versions.h"

#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/statement.h"

#include "platform/services/metadata_query.h"

namespace ledrix {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS `cloudChangeFileRead` (`name` TEXT PRIMARY KEY NOT NULL, "
    "`inode` INTEGER NOT NULL, `size` INTEGER NOT NULL, `modified` INTEGER NOT NULL, "
    "`statusChanged` INTEGER NOT NULL) WITHOUT ROWID";

} // namespace

// Each time becomes one count of nanoseconds: 5 s and 20 ns give 5,000,000,020. The seconds are
// widened to 64 bits before the multiplication, so a narrower time_t cannot overflow in it.
ChangeFileVersion ChangeFileVersion::of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_ino), static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanosecondsPerSecond +
                status.st_mtim.tv_nsec,
            static_cast<std::int64_t>(status.st_ctim.tv_sec) * kNanosecondsPerSecond +
                status.st_ctim.tv_nsec};
}

ChangeFileVersion ChangeFileVersion::of(const platform::MetadataItem& item) {
    return {item.inode, static_cast<std::int64_t>(item.size), item.modifiedNanoseconds,
            item.statusChangedNanoseconds};
}

ChangeFileVersions::Map ChangeFileVersions::load(BaseProvider& store) {
    Map versions;
    // An empty map matches no file, so a failure here costs repeated reads, not skipped files.
    if (!store.execute(kCreateTable))
        return versions;
    Statement select = store.prepareUncachedStatement(
        "SELECT `name`, `inode`, `size`, `modified`, `statusChanged` FROM `cloudChangeFileRead`");
    // Any result but a row ends the loop, an error included; the rows read until then are still
    // returned.
    while (store.sqlite3Step(select) == SQLITE_ROW)
        versions.emplace(sqliteColumnString(select, 0),
                         ChangeFileVersion{static_cast<std::uint64_t>(sqliteColumnInt64(select, 1)),
                                           sqliteColumnInt64(select, 2),
                                           sqliteColumnInt64(select, 3),
                                           sqliteColumnInt64(select, 4)});
    return versions;
}

bool ChangeFileVersions::remember(BaseProvider& store, const std::string& name,
                                  const ChangeFileVersion& version) {
    // `name` is the primary key, so a newer version of a file replaces its row instead of failing
    // on the constraint.
    Statement upsert = store.prepareStatement(
        "INSERT OR REPLACE INTO `cloudChangeFileRead` (`name`, `inode`, `size`, `modified`, "
        "`statusChanged`) VALUES (?, ?, ?, ?, ?)");
    sqliteBindString(upsert, 1, name);
    // SQLite integers are signed; an inode above the signed range is stored as a negative number,
    // and the cast in `load` turns it back into the same inode.
    sqliteBindInt64(upsert, 2, static_cast<std::int64_t>(version.inode));
    sqliteBindInt64(upsert, 3, version.size);
    sqliteBindInt64(upsert, 4, version.modifiedNanoseconds);
    sqliteBindInt64(upsert, 5, version.statusChangedNanoseconds);
    if (store.sqlite3Step(upsert) == SQLITE_DONE)
        return true;
    debugLog("Cannot remember the change file '" + name + "' as read: " + store.lastErrorMessage());
    return false;
}

bool ChangeFileVersions::forget(BaseProvider& store, const std::string& name) {
    Statement remove = store.prepareStatement("DELETE FROM `cloudChangeFileRead` WHERE `name` = ?");
    sqliteBindString(remove, 1, name);
    // Deleting a name that has no row also ends in SQLITE_DONE, so true does not mean that a row
    // was there.
    return store.sqlite3Step(remove) == SQLITE_DONE;
}

} // namespace ledrix
