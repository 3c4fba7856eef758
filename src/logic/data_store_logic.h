// The finance logic's side of the profile data store: the defaults of a new database, the
// default currency and class, and the logic steps of the refresh after start. Installed at
// start-up (tests too), before the first profile opens.
//
//   installDataStoreLogic();
//   auto store = DatabaseProvider::open(key);   // a new database gets its defaults
//
// The refresh steps that belong to logic not built yet are left to it: the reminders'
// rescheduling, the one-off repair of daylight-saving duplicates, the posting of automatic
// transactions and the overdue list. Until they are filled in the refresh skips them, and the
// one-off repair counter stays where it is (so the second repair, which follows the first, waits
// too).
#pragma once

namespace ledrix {

class DatabaseProvider;

// Fills a new database in one fixed order: the nine transaction types, the two classes, the
// category tree, the currencies (then the store's default currency), the default account.
// False at the first step that failed; the caller's savepoint rolls everything back.
bool fillNewProfileDatabase(DatabaseProvider& store);

void installDataStoreLogic();

} // namespace ledrix
