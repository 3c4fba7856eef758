// TransactionTypeLogic: the logic object of table `transactionType`, serving the nine built-in
// types. The types are never added or deleted and their changes (icon, name) write no change
// records. The live list holds the seven types a user picks (identifiers 0 to 6, ascending); the
// two system types (opening balance, balance adjustment) are kept in their own list.
//
//   auto types = provider->getLogicForType<TransactionType>();
//   auto expense = types->getTransactionTypeByIdentifier(0);
//   for (const auto& type : types->getArrayByFlowType(2)) ...   // what an expense may be
#pragma once

#include "store/base_logic.h"
#include "store/transaction_type.h"

#include <memory>
#include <mutex>
#include <string>

namespace ledrix {

class TransactionTypeLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;

    // The mapped record, else the row read, mapped and filed; none for no row.
    Record getObject(const std::string& primaryKey) override;
    std::shared_ptr<TransactionType> transactionType(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<TransactionType>(getObject(primaryKey));
    }
    std::shared_ptr<TransactionType> getTransactionTypeByIdentifier(std::int32_t identifier);
    std::optional<std::string> getTransactionTypePrimaryKeyByIndentifier(std::int32_t identifier) {
        return TransactionType::primaryKeyForIndentifier(identifier);
    }
    std::shared_ptr<TransactionType> transactionTypeOpeningBalance();
    std::shared_ptr<TransactionType> transactionTypeBalanceAdjasment();

    // The seven types a user picks, by identifier (the base's live list holds all nine rows; this
    // is the list the pickers and screens read).
    Records arrayObject();
    Records getArray() { return arrayObject(); }
    Records getArrayWithSystemTransaction();
    Records arrayWithoutSystem() { return arrayObject(); }
    Records arraySystemTransaction();
    // 1 (income): identifiers 1, 2, 4, 5; 2 (expense): 0, 2, 3, 6; nothing for other values.
    Records getArrayByFlowType(std::int32_t flowType);

    // Writes name, icon and identifier; notifies; no change record. False when nothing was written.
    bool editObject(const std::shared_ptr<TransactionType>& type);
    // The same through a BaseLogic pointer; a record that is no type writes nothing.
    bool editObject(const Record& record) override {
        auto type = std::dynamic_pointer_cast<TransactionType>(record);
        return type && editObject(type);
    }
    using BaseLogic::reloadObject;
    bool reloadObject(TransactionType& type);
    // The number of types a user can pick.
    int reportsCount() override { return 7; }
    // Replaces every row by the nine built-in types, named in the chosen language.
    bool fillNewDatabase();

protected:
    Records fillArrayFromDatabase() override;

private:
    std::shared_ptr<TransactionType> makeType(const Statement& statement);
};

} // namespace ledrix
