// The integrity test and the rebuild of a damaged SQLite database file. The store runs them
// through its host when it opens a profile's books, and the restore runs them on a database taken
// out of a backup, before anything of the user's is replaced.
//
//   if (!DatabaseRepair::testIntegritye(path) && !DatabaseRepair::repairDatabase(path)) fail();
//   installDatabaseRepairHost();   // at start-up, after the application's store host
//
// The rebuild keeps whatever can still be read: the fresh database is made anew beside the
// damaged one ("repairedDatabase.sql"), starting from the current empty profile database when the
// damaged file is a current one and from nothing for an older one; every table of the damaged
// file's schema is created from its own CREATE TABLE statement (run under an authorizer that
// allows nothing else) and its rows are copied by rowid, one transaction per table, with their
// values' own types. Rows that cannot be read are skipped and counted. The damaged file is moved
// aside and, once the rebuilt file has taken its place, deleted when every row was carried over;
// when rows were lost (or a journal could not be rolled back) it is kept beside the books as
// "database.sql.damaged", the newest one only. Both the test and the repair first let SQLite
// roll back a journal that a crash left behind.
#pragma once

#include "store/store_host.h"

#include <cstdint>
#include <string>

namespace ledrix {

class DatabaseRepair {
public:
    // Rows per read at the start of each table; halved while reads report a damaged page.
    static constexpr int kBatchSize = 50;

    // True when the file exists and passes SQLite's integrity check. The file is never
    // created; a hot journal beside it is rolled back first.
    static bool testIntegritye(const std::string& path);
    // The same with SQLite's quick check: every page, b-tree and record is read, but the
    // indexes are not compared with their tables. Several times faster on large books.
    static bool quickTestIntegrity(const std::string& path);
    // The whole test of books another connection holds open: on a copy in memory taken in one
    // read. Unknown when no consistent copy could be taken.
    static StoreHost::IntegrityVerdict testIntegrityOfOpenBooks(const std::string& path);

    // Rebuilds the file at `path` and puts the rebuilt file in its place; `lostRows` receives
    // the number of rows that could not be carried over. False, with the damaged file
    // untouched, when the file cannot be read at all or the rebuilt file could not be made or
    // moved into place.
    static bool repairDatabase(const std::string& path, std::uint64_t* lostRows = nullptr);

    // Where the damaged original is kept after a repair that lost rows.
    static std::string damagedCopyPath(const std::string& path);

    // The fresh database beside the damaged one.
    static std::string repearedDatabasePathWithDatabasePath(const std::string& path);
};

// Wraps the registered store host so that the store's open sequence runs the test and the repair
// above; everything else still goes to the wrapped host. Call after the host is registered.
void installDatabaseRepairHost();

} // namespace ledrix
