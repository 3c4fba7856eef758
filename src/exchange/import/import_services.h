// What the statement import registers at start-up: the import's records for the change journal,
// its answers to the account status (the bank balance of an account, duplicates in its last
// import), the import-log row that goes with a deleted transaction, and the statement scan of the
// refresh after start.
//
//   ledrix::registerImportServices();   // main.cpp, after the profile data store services
//
// The bank download extends ImportDirectConnectServices with its own operations and registers
// the combined object in its place.
#pragma once

#include "logic/accounts/direct_connect_hand_off.h"

namespace ledrix {

class ImportDirectConnectServices : public DirectConnectServices {
public:
    std::optional<OfxBalanceRecord>
    getObjectByBalancePrimaryKey(const std::string& accountPrimaryKey) override;
    bool hasLastImportedTransactionsDuplicatesForCashFlow(const Balance& account) override;
};

// Registers the archive classes of the import log and bank balance rows, an
// ImportDirectConnectServices, the import's transaction neighbour and the statement scan of the
// refresh after start. Running it again replaces, never stacks, what it registered.
void registerImportServices();

} // namespace ledrix
