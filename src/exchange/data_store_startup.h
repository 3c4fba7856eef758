// The start-up wiring of the profile data store and the backups: everything that must be
// registered before the first profile opens, in one call for the application shell (and for
// tests that open real profiles).
//
//   auto profiles = AccountDataProvider::create();
//   BaseSettingsHandler::setAccountProvider(profiles);
//   installProfileDataStoreServices();
//   auto store = DatabaseProvider::open(profiles->lastAccount()->primaryKey());
//
// It registers the archive classes of the records, the device defaults, the finance logic's
// settings lookup and data-store steps, the creation of a new profile's books, the automatic
// backups, the integrity test and repair, and the backup host below.
#pragma once

#include "exchange/backuper.h"

namespace ledrix {

// What a restore needs of the open books and the profiles store: the open profile's books are
// closed (after the statements running on them) when that profile is restored, and the restored
// profile becomes the current and last used one.
class DataStoreBackupHost : public BackupHost {
public:
    void closeProfileDatabaseIfOpen(const std::string& profileKey) override;
    void makeProfileCurrent(const std::string& profileKey) override;
};

// Once at start-up, after the application registered its store host and profile services (the
// wrappers installed here pass everything else on to them).
void installProfileDataStoreServices();

} // namespace ledrix
