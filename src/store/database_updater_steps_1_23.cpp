// Migration steps 1 to 23 of the legacy data model.
#include "store/database_updater.h"

#include "store/migration_sql.h"

namespace ledrix {

// Not yet written: a file below version 24 stops at its first step with a clear failure.
#define LEDRIX_PENDING_STEP(n)                                                                     \
    void DatabaseUpdater::updateDatabaseFromVersion##n() {                                         \
        throw migration::MigrationFailure("migration step " #n " is not available");               \
    }
LEDRIX_PENDING_STEP(1)
LEDRIX_PENDING_STEP(2)
LEDRIX_PENDING_STEP(3)
LEDRIX_PENDING_STEP(4)
LEDRIX_PENDING_STEP(5)
LEDRIX_PENDING_STEP(6)
LEDRIX_PENDING_STEP(7)
LEDRIX_PENDING_STEP(8)
LEDRIX_PENDING_STEP(9)
LEDRIX_PENDING_STEP(10)
LEDRIX_PENDING_STEP(11)
LEDRIX_PENDING_STEP(12)
LEDRIX_PENDING_STEP(13)
LEDRIX_PENDING_STEP(15)
LEDRIX_PENDING_STEP(16)
LEDRIX_PENDING_STEP(17)
LEDRIX_PENDING_STEP(18)
LEDRIX_PENDING_STEP(19)
LEDRIX_PENDING_STEP(20)
LEDRIX_PENDING_STEP(21)
LEDRIX_PENDING_STEP(23)
#undef LEDRIX_PENDING_STEP

} // namespace ledrix
