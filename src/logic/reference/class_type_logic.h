// ClassTypeLogic: the logic object of table `classType`. Besides the rows, the lists and the
// change records of the synchronised base it keeps exactly one default class, the one new
// transactions and plan lines receive, in the table (`isDefault`) and in the open data store.
//
//   auto classes = provider->getLogicForType<ClassType>();
//   classes->updateDefaultClassType(business);   // the one row marked default, the store told
//
// Design notes (invariants):
//  1. After any change made here at most one row has `isDefault` = 1.
//  2. There is always a class to give a new transaction: deleting the default moves the default
//     to the first other live class by name, and the last live class is only ever soft-deleted,
//     so it keeps its row and stays the default.
#pragma once

#include "store/base_sync_logic.h"
#include "store/class_type.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class ClassTypeLogic : public BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    std::string syncTableName() const override { return "classType"; }

    std::shared_ptr<ClassType> classType(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<ClassType>(getObject(primaryKey));
    }

    // Every class, each re-read from its row, soft-deleted ones only when asked; by name.
    Records getArray(bool withDeleted = false);

    // The delete rule: see the design notes; the rest is the reference rule of the base.
    using BaseSyncLogic::deleteObject;
    bool deleteObject(const Record& record, const SyncWriteOptions& options) override;

    // Re-reads the class's row into the object; false when it has no row.
    bool reloadObject(ClassType& classType);
    // Reads the row into a fresh class whose values the object takes on the main queue, then is
    // placed in the lists there.
    void reloadObject(const Record& record) override;
    bool isDefault(const ClassType& classType);
    // Hands the first row by `isDefault` descending (none for an empty table) to the data store.
    std::shared_ptr<ClassType> getDefaultClassType();
    // Marks only this class's row default and tells the data store. False when the write failed.
    bool updateDefaultClassType(const std::shared_ptr<ClassType>& classType);
    // Replaces every row by the two built-in classes, "personal" the default.
    bool fillNewDatabase();

    int reportsCount() override;
    bool checkForUse(const Record& record) override;
    // The key of the first class named exactly so, or none.
    std::optional<std::string> checkForExisting(const std::string& name);

protected:
    Record makeObjectWithStatement(const Statement& statement) override;
    bool insertRow(const BaseObject& record) override;
    bool updateRow(const BaseObject& record) override;
    bool isReferenceLogic() const override { return true; }
};

} // namespace ledrix
