// The finance logic's side of the profile data store: the defaults of a new database, the
// default currency and class, and the logic steps of the refresh after start. Installed at
// start-up (tests too), before the first profile opens.
//
//   installDataStoreLogic();
//   auto store = DatabaseProvider::open(key);   // a new database gets its defaults
//
// The reminders' rescheduling is not here: the reminders fill in that step of the refresh
// themselves (installReminderLogic).
#pragma once

namespace ledrix {

class DatabaseProvider;

// Fills a new database in one fixed order: the nine transaction types, the two classes, the
// category tree, the currencies (then the store's default currency), the default account.
// False at the first step that failed; the caller's savepoint rolls everything back.
bool fillNewProfileDatabase(DatabaseProvider& store);

void installDataStoreLogic();

} // namespace ledrix
