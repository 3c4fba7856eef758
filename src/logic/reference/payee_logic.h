// PayeeLogic: the logic object of table `payee`: rows, lists and change records of the
// synchronised base, the reference delete rule, and the prefix search behind the payee field of
// the transaction form.
//
//   auto payees = provider->getLogicForType<Payee>();
//   std::shared_ptr<Payee> match = payees->searchPayee("co", true);   // first "Co..." by name
#pragma once

#include "store/base_sync_logic.h"
#include "store/payee.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class PayeeLogic : public BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    std::string syncTableName() const override { return "payee"; }

    std::shared_ptr<Payee> payee(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<Payee>(getObject(primaryKey));
    }
    // Every payee (soft-deleted ones only when asked), by name.
    Records getArray(bool withDeleted = false);
    // Re-reads the payee's row into the object; false when it has no row.
    bool reloadObject(Payee& payee);
    // Reads the row into a fresh payee whose values the object takes on the main queue, then is
    // placed in the lists there.
    void reloadObject(const Record& record) override;

    // The first payee by name whose name is LIKE the typed text (ASCII letters in any case), a
    // prefix match when `increment`; "%" and "_" typed by the user match only themselves. Not
    // entered into the identity map. None for an empty pattern or no match.
    std::shared_ptr<Payee> searchPayee(const std::string& text, bool increment);
    // The key of the first payee named exactly so, or none.
    std::optional<std::string> checkPayeeForExisting(const std::string& name);
    bool existPayee(const Payee& payee);

    int reportsCount() override;
    // A plan line or a transaction refers to the payee.
    bool checkForUse(const Record& record) override;

protected:
    Records fillArrayFromDatabase() override;
    Record makeObjectWithStatement(const Statement& statement) override;
    bool insertRow(const BaseObject& record) override;
    bool updateRow(const BaseObject& record) override;
    bool isReferenceLogic() const override { return true; }
};

} // namespace ledrix
