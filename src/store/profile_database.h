// Opening a profile's books: the order of checks that keeps a file this program cannot handle
// untouched, the creation of a new database, the integrity test and repair, the migration chain
// and the fixed indexes. The profile data store calls it each time it opens or reopens its file.
//
//   ProfileOpenResult opened = openProfileDatabase(*provider);
//   if (!opened.systemInfo) return false;   // the user has been told why
//
// Order (each step only when the previous one succeeded):
//  1. A missing file is copied from the template (the empty version-54 database the build makes
//     from the schema). A copy that fails leaves no file behind, and a file of zero bytes is
//     refused as damaged books ("CantRepearedDatabaseMessage", restore a backup): SQLite would
//     take either for an empty database and the open would go on with no service row. Neither
//     goes to the integrity test or the repair.
//  2. The stored version is read through a read-only connection: a file written by a newer
//     program (above 54) or older than the oldest migration step (1 to 39) is refused before the
//     integrity test, the repair or any step can touch it.
//  0. Before any of the steps below reads the file, a hot journal that a crash left beside it is
//     rolled back (recoverInterruptedWrite), so a write cut short never makes whole books look
//     damaged.
//  3. The integrity test; a damaged file is repaired behind the wait window, and the open fails
//     with "CantRepearedDatabaseMessage" when the repair fails. A repair that could not carry
//     every row over says how many it lost ("RepairLostRowsMessage"); the damaged file is kept.
//  4. The connection opens, the migration chain runs (a failing step fails the open with the
//     database-error alert and keeps the copy taken before the chain), the fixed indexes are made.
#pragma once

#include "store/database_updater.h"
#include "store/system_info.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ledrix {

class BaseProvider;

enum class ProfileOpenFailure {
    None,
    CannotCreate, // the template could not be copied
    EmptyFile,    // a file of zero bytes
    TooNew,       // written by a newer program
    RepairFailed, // damaged and not repairable
    CannotOpen,   // SQLite could not open the file
    MigrationFailed,
    NoServiceRow, // no readable service row after the chain
};

struct ProfileOpenResult {
    std::optional<SystemInfo> systemInfo; // set when the books are open and current
    ProfileOpenFailure failure = ProfileOpenFailure::None;
    bool created = false; // a new database was made
    // The books passed the quick integrity test at open; the whole test is still due.
    bool fullIntegrityTestDue = false;
    MigrationResult migration;
};

// The wait window kind of the repair of a damaged database.
inline constexpr int kRepairWaitWindowKind = 17;

ProfileOpenResult openProfileDatabase(BaseProvider& provider);

// The alert after a repair that could not carry `lostRows` rows over.
std::string repairLossMessage(std::uint64_t lostRows);

// The template of a new profile database: the resource "database.sql" unless one was set.
std::string profileTemplatePath();
// Points new databases at another template file (empty: back to the resource).
void setProfileTemplatePath(std::string path);
// Copies the template to `path` atomically (written beside it, then renamed), so a failure
// leaves no file. False, with the reason in `error`, when it could not be copied.
bool copyProfileTemplate(const std::string& path, std::string* error = nullptr);

} // namespace ledrix
