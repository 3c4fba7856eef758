// A small synchronised reference record and its logic over the `payee` table, standing in for
// the real records in the tests of the logic base and the change journal.
#pragma once

#include "store/base_provider.h"
#include "store/base_sync_logic.h"
#include "store/system_info.h"

#include <atomic>

namespace ledrix::testing {

// Declared ahead because TestPayee names it in its Logic alias before the class is defined.
class TestPayeeLogic;

// Adds one field, email, to the base record and carries it through the coder. Constructors are
// inherited, so a payee can be made from its primary key alone.
class TestPayee : public BaseGuideObject {
public:
    using Logic = TestPayeeLogic;
    using BaseGuideObject::BaseGuideObject;
    std::string className() const override { return "Payee"; }
    // Encoding and decoding both let the base class go first and use the same "email" key; the two
    // must change together.
    void encodeWithCoder(platform::Coder& coder) const override {
        BaseGuideObject::encodeWithCoder(coder);
        coder.encodeObject(email, "email");
    }
    void initWithCoder(platform::Coder& coder) override {
        BaseGuideObject::initWithCoder(coder);
        // An archive without an email decodes to an empty string.
        email = coder.decodeStringForKey("email").value_or("");
    }
    std::string email;
};

// Maps payee records to table rows. Inserts and updates share one write method, and loading passes
// through the base class, which is counted on the way.
class TestPayeeLogic : public BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    std::string syncTableName() const override { return "payee"; }
    // Counts load attempts, raised before the base class does the work. Atomic, so loads on
    // several threads are counted correctly.
    std::atomic<int> loads{0};

    // Gives null when the key finds no object or one of another type.
    std::shared_ptr<TestPayee> payee(const std::string& key) {
        return std::dynamic_pointer_cast<TestPayee>(getObject(key));
    }

protected:
    Records fillArrayFromDatabase() override {
        ++loads;
        return BaseSyncLogic::fillArrayFromDatabase();
    }
    // Reads by position, so the statement must deliver the columns in table order: primaryKey,
    // name, imageName, email, description, isDeleted. Position 4, the description, is passed over.
    Record makeObjectWithStatement(const Statement& statement) override {
        auto payee = std::make_shared<TestPayee>(sqliteColumnString(statement, 0));
        payee->setName(sqliteColumnString(statement, 1));
        payee->setImageName(sqliteColumnString(statement, 2));
        payee->email = sqliteColumnString(statement, 3);
        payee->setIsDeleted(sqliteColumnInt(statement, 5) != 0);
        return payee;
    }
    bool insertRow(const BaseObject& record) override { return write(record, true); }
    bool updateRow(const BaseObject& record) override { return write(record, false); }
    bool isReferenceLogic() const override { return true; }
    // One matching transaction is enough, hence LIMIT 1. The query does not look at isDeleted, so
    // a transaction marked as deleted still counts as a use.
    bool checkForUse(const Record& record) override {
        auto store = provider();
        Statement statement = store->prepareStatement(
            "SELECT 1 FROM `transactions` WHERE `payeePrimaryKey` = ? LIMIT 1");
        sqliteBindString(statement, 1, record->primaryKey());
        return store->sqlite3Step(statement) == SQLITE_ROW;
    }

private:
    // Both statements place their five parameters in the same order, with primaryKey last, so one
    // list of values serves either. An insert stores an empty description and an update leaves the
    // existing one alone. A record of another type makes the reference cast throw std::bad_cast.
    bool write(const BaseObject& record, bool insert) {
        const auto& payee = dynamic_cast<const TestPayee&>(record);
        auto store = provider();
        Statement statement = store->prepareStatement(
            insert ? "INSERT INTO `payee` (`name`, `imageName`, `email`, `description`, "
                     "`isDeleted`, `primaryKey`) VALUES (?, ?, ?, '', ?, ?)"
                   : "UPDATE `payee` SET `name` = ?, `imageName` = ?, `email` = ?, `isDeleted` = "
                     "? WHERE `primaryKey` = ?");
        sqliteBindValues(statement, {payee.name(), payee.imageName(), payee.email,
                                     payee.isDeleted() ? 1 : 0, payee.primaryKey()});
        // An UPDATE that matches no row also ends in SQLITE_DONE, so true means the statement ran,
        // not that a row changed.
        return store->sqlite3Step(statement) == SQLITE_DONE;
    }
};

// A profile store over a version-54 file with a settable service row.
class TestProfileProvider : public BaseProvider {
public:
    explicit TestProfileProvider(std::string path) : path_(std::move(path)) {}
    std::string databasePath() const override { return path_; }
    // Returns a copy of the public field at each call, so a test can change info at any time and
    // the next call sees it.
    std::optional<SystemInfo> systemInfo() const override { return info; }
    // Without an image folder the path is empty instead of "/" plus the file name. With the folder
    // "images", "a.png" becomes "images/a.png".
    std::string getFullGuideImagePath(const std::string& fileName) const override {
        return imageFolder.empty() ? std::string() : imageFolder + "/" + fileName;
    }
    std::string imageFolder;
    SystemInfo info{54, std::nullopt, 0, false, 1, true, 0};

private:
    std::string path_;
};

} // namespace ledrix::testing
