// StoreHost: what the store needs from the layers above it (alerts, the wait window, the backup
// part's integrity test and repair, the profiles store). The application registers its host at
// start-up; until then, and in tests, a host that does nothing stands in.
//
//   class AppStoreHost : public ledrix::StoreHost { ... };
//   ledrix::setStoreHost(std::make_shared<AppStoreHost>());
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ledrix {

class StoreHost {
public:
    virtual ~StoreHost() = default;
    // Messager: an error alert with an already localised text.
    virtual void showErrorAlert(const std::string& /*message*/) {}
    // The wait window of the given kind (17: the repair of a damaged database) and its end.
    virtual void showWaitWindow(int /*kind*/) {}
    virtual void hideWaitWindow() {}
    // The profiles store forgets the last opened profile (after a failed repair or refusal).
    virtual void forgetLastProfile() {}
    // The profiles database cannot be read: its message, with the offer to rebuild the list from
    // the profile folders (AccountDataProvider::rebuildProfileList). Hosts without the offer show
    // the message alone.
    virtual void offerProfileListRebuild(const std::string& message) { showErrorAlert(message); }
    // The application reloads the open profile (after a repair during migration).
    virtual void reloadAccount() {}
    // Backup part: "pragma integrity_check" on its own connection; and the rebuild of a damaged
    // file into a fresh copy put in its place.
    virtual bool testIntegrity(const std::string& /*path*/) { return true; }
    // The quick form of the test ("pragma quick_check": every page, b-tree and record, but not
    // whether the indexes agree with their tables), run at open before anything reads the books.
    // Hosts without one run the whole test.
    virtual bool quickTestIntegrity(const std::string& path) { return testIntegrity(path); }
    // The whole test of books that are open (and may be written meanwhile), on a consistent copy
    // taken on a connection of its own; Unknown when it could not run to its end. Hosts without
    // one answer Unknown.
    enum class IntegrityVerdict { Intact, Damaged, Unknown };
    virtual IntegrityVerdict testIntegrityOfOpenBooks(const std::string& /*path*/) {
        return IntegrityVerdict::Unknown;
    }
    virtual bool repairDatabase(const std::string& /*path*/) { return false; }
    // The same, also answering how many rows the rebuild could not carry over.
    virtual bool repairDatabaseCountingLostRows(const std::string& path, std::uint64_t& lostRows) {
        lostRows = 0;
        return repairDatabase(path);
    }
};

void setStoreHost(std::shared_ptr<StoreHost> host);
// The registered host (never null).
std::shared_ptr<StoreHost> storeHost();

} // namespace ledrix
