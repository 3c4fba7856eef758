// PeriodicityLogic: the logic object of table `periodicity`, storing the repeat rules of
// transactions and plan lines. Rules live in the identity map only (there is no list) and write
// no change records: a rule travels inside the archive of the record that owns it.
//
//   auto rules = provider->getLogicForType<Periodicity>();
//   rules->saveObject(transaction->periodicity());    // inserted or updated by its key
//
// The end date is stored as whole seconds since 1970 (0 for none), bound as a 64-bit integer so
// that an end after 2038-01-19 is kept as given.
#pragma once

#include "logic/rules/bound_parameters.h"
#include "store/base_logic.h"
#include "store/periodicity.h"
#include "store/stored_date.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix {

class PeriodicityLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;

    // The mapped rule, else its row read and mapped; none for no row.
    Record getObject(const std::string& primaryKey) override;
    std::shared_ptr<Periodicity> periodicity(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<Periodicity>(getObject(primaryKey));
    }
    // Each writes the row, maps the rule and notifies; false (and nothing else) when the write
    // failed.
    bool addObject(const std::shared_ptr<Periodicity>& rule);
    bool editObject(const std::shared_ptr<Periodicity>& rule);
    bool deleteObject(const std::shared_ptr<Periodicity>& rule);
    // The same through a BaseLogic pointer; a record that is no rule writes nothing.
    bool addObject(const Record& record) override {
        auto rule = std::dynamic_pointer_cast<Periodicity>(record);
        return rule && addObject(rule);
    }
    bool editObject(const Record& record) override {
        auto rule = std::dynamic_pointer_cast<Periodicity>(record);
        return rule && editObject(rule);
    }
    bool deleteObject(const Record& record) override {
        auto rule = std::dynamic_pointer_cast<Periodicity>(record);
        return rule && deleteObject(rule);
    }
    // Stores the rule: its row is updated when one with its key is stored, else inserted.
    bool saveObject(const std::shared_ptr<Periodicity>& rule);
    using BaseLogic::reloadObject;
    bool reloadObject(Periodicity& rule);
    // Reads and maps, in one statement, the rules of the transactions that meet the condition (a
    // WHERE clause on `transactions` of fixed text and bound values), so that a long list of
    // transactions finds every rule mapped instead of reading each on its own.
    void mapRulesOfTransactions(const std::string& transactionCondition,
                                const BoundParameters& values);
    // Reads and maps the rules of these keys that are not mapped yet, in a few statements.
    void mapRules(const std::vector<std::string>& primaryKeys);
    // Sets a rule's fields (`periodicityType`, `isCustom`, `count`, `endDate`) from a row's
    // values in the columns after its key's column `keyColumn` (Row: store/step_functions.h), for
    // a statement that reads the rules beside the rows that name them.
    template <class Row>
    static void fillRuleFromRow(Periodicity& rule, const Row& row, int keyColumn);
    // Maps a rule so read unless a rule is mapped under its key already. Answers the rule mapped
    // under the key; none for none or a record of another kind mapped under the key.
    std::shared_ptr<Periodicity> mapRuleRead(const std::shared_ptr<Periodicity>& rule);
    bool checkForUse(const Record&) override { return false; }

private:
    enum class Write { insert, update, insertOrUpdate };
    bool write(const Periodicity& rule, Write kind);
    // Maps a rule just written and tells the observers.
    void written(const std::shared_ptr<Periodicity>& rule);
};

template <class Row>
void PeriodicityLogic::fillRuleFromRow(Periodicity& rule, const Row& row, int keyColumn) {
    rule.setPeriodicityType(row.integer32(keyColumn + 1));
    rule.setIsCustom(row.integer32(keyColumn + 2) != 0);
    rule.setCount(row.integer32(keyColumn + 3));
    rule.setEndDate(dateWithTimeInterval(row.real(keyColumn + 4)));
}

} // namespace ledrix
