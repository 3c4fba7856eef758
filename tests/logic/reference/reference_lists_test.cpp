// Classes, payees and transaction types over a real profile database: the rows of a new
// database, the lists, the delete rules with and without synchronisation, the default class and
// the payee search.
#include "logic/reference_test_support.h"

#include "logic/reference/class_type_logic.h"
#include "logic/reference/guide_image_use.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/periodicity_logic.h"
#include "logic/reference/transaction_type_logic.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

using testing::ReferenceTest;
using testing::Rows;

// The cast is unchecked, so pass only lists that hold transaction types. The order of the list is
// kept, which lets a comparison with the result check the sorting as well as the content.
std::vector<std::int32_t> identifiers(const BaseLogic::Records& records) {
    std::vector<std::int32_t> result;
    for (const auto& record : records) {
        result.push_back(static_cast<const TransactionType&>(*record).identifier());
    }
    return result;
}

// Works for a list of any record derived from BaseSyncObject, again with an unchecked cast and in
// list order; the class tests use it to compare both content and sorting.
std::vector<std::string> names(const BaseLogic::Records& records) {
    std::vector<std::string> result;
    for (const auto& record : records) {
        result.push_back(static_cast<const BaseSyncObject&>(*record).name());
    }
    return result;
}

// Each test starts from a new database that already holds the built-in transaction types, so the
// expected identifiers 0 to 8 can be written out as constants.
class TransactionTypesTest : public ReferenceTest {
protected:
    void SetUp() override {
        // The base set-up has to run first because it creates the store that the next line asks
        // for its logic object.
        ReferenceTest::SetUp();
        types = store->getLogicForType<TransactionType>();
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a half-filled table.
        ASSERT_TRUE(types->fillNewDatabase());
    }
    std::shared_ptr<TransactionTypeLogic> types;
};

// Keys, names, icons and identifiers are compared literally, so a change to any built-in row shows
// up here. Sorting by identifier keeps the comparison independent of the order in which the rows
// were inserted.
TEST_F(TransactionTypesTest, NewDatabaseHoldsTheNineFixedTypesWithoutChangeRecords) {
    EXPECT_EQ(rows("SELECT primaryKey, name, imageName, identifier FROM transactionType ORDER BY "
                   "identifier"),
              (Rows{{"CEAFD00D-D319-4311-B405-A58CC28848D6", "Expense", "134", "0"},
                    {"24715B86-D04C-48E5-9D64-97C7281ECDF4", "Income", "135", "1"},
                    {"544456D8-7DD7-4ED7-AB13-31FAB5A18E6E", "Transfer", "136", "2"},
                    {"18FA1777-6B4C-497D-83FE-8AA32E54D470", "Asset Purchase", "102", "3"},
                    {"8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC", "Asset Sale", "137", "4"},
                    {"09867C96-F234-4B34-8A3B-E907F087D318", "Loan Received", "135", "5"},
                    {"34B65126-F1C7-4093-B3A3-704AB4130CFC", "Loan Payment", "134", "6"},
                    {"F3A0E5DC-2BED-11DE-A1C2-7DA455D89593", "Opening Balance", "111", "7"},
                    {"F9EA3B78-2BED-11DE-829A-8CA455D89593", "Balance Adjustment", "111", "8"}}));
    // Filling a new database must queue nothing for synchronisation: the built-in rows are not
    // user changes.
    EXPECT_EQ(scalar("SELECT count(*) FROM sync"), "0");
}

// Identifiers 0 to 6 form the list offered for picking, 7 and 8 the system list, and the combined
// list has 7 + 2 = 9 entries.
TEST_F(TransactionTypesTest, SystemTypesStayOutOfThePickedLists) {
    EXPECT_EQ(identifiers(types->arrayObject()), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(identifiers(types->arraySystemTransaction()), (std::vector<std::int32_t>{7, 8}));
    EXPECT_EQ(types->getArrayWithSystemTransaction().size(), 9u);
    // The report count follows the picked list and leaves the two system types out, hence 7 and
    // not 9.
    EXPECT_EQ(types->reportsCount(), 7);
    EXPECT_EQ(types->transactionTypeOpeningBalance()->identifier(), 7);
    EXPECT_EQ(types->transactionTypeBalanceAdjasment()->identifier(), 8);

    struct Case {
        const char* name;
        std::int32_t flowType;
        std::vector<std::int32_t> expected;
    };
    // Transfer, identifier 2, belongs to both directions. The flow type is a plain value and not a
    // set of bits: 3 would be 1 and 2 combined, yet it gives an empty list instead of the union.
    for (const Case& row : {Case{"income", 1, {1, 2, 4, 5}}, Case{"expense", 2, {0, 2, 3, 6}},
                            Case{"no direction", 0, {}}, Case{"retired value", 3, {}}}) {
        EXPECT_EQ(identifiers(types->getArrayByFlowType(row.flowType)), row.expected) << row.name;
    }
}

TEST_F(TransactionTypesTest, IconEditIsStoredWithoutChangeRecordAndNameFollowsIdentifier) {
    auto expense = types->getTransactionTypeByIdentifier(0);
    ASSERT_TRUE(expense);
    expense->setImageName("my-icon");
    // The qualified call goes straight to the base class's setter, past any version in
    // TransactionType. The name read back below is still "Expense", because it is derived from
    // identifier 0 and not from the text set here.
    expense->BaseSyncObject::setName("Spending");
    ASSERT_TRUE(types->editObject(expense));
    EXPECT_EQ(scalar("SELECT imageName FROM transactionType WHERE identifier = 0"), "my-icon");
    EXPECT_EQ(expense->name(), "Expense");
    EXPECT_EQ(scalar("SELECT count(*) FROM sync"), "0");
    // 9 is one past the highest built-in identifier; an unknown identifier gives a null pointer,
    // so callers have to check the result.
    EXPECT_EQ(types->getTransactionTypeByIdentifier(9), nullptr);
}

// Starts each test with the two built-in classes, Personal being the default. Tests that need a
// third class add it through addClass, so that it passes through the logic object like a user's
// class.
class ClassTypesTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        classes = store->getLogicForType<ClassType>();
        ASSERT_TRUE(classes->fillNewDatabase());
        // The result is dropped on purpose: the call makes sure the default has been looked up
        // before a test reads store->classType.
        classes->getDefaultClassType();
    }
    // Uses EXPECT_TRUE because the fatal ASSERT macros work only in functions that return void.
    // The object returned is the very one that was added, so tests can compare pointers with it.
    std::shared_ptr<ClassType> addClass(const std::string& name) {
        auto classType = std::make_shared<ClassType>();
        classType->setName(name);
        EXPECT_TRUE(classes->addObject(classType));
        return classType;
    }
    // Each key is closed with a semicolon, so the text shows how many defaults there are: none
    // gives an empty text, one gives "K;", two give "K1;K2;". Comparing with a single key plus
    // semicolon therefore proves that exactly one row is marked.
    std::string defaultKeys() {
        std::string keys;
        for (const auto& row : rows("SELECT primaryKey FROM classType WHERE isDefault = 1")) {
            keys += row[0] + ";";
        }
        return keys;
    }
    std::shared_ptr<ClassTypeLogic> classes;
};

TEST_F(ClassTypesTest, NewDatabaseHasPersonalAsDefaultAndBusiness) {
    EXPECT_EQ(rows("SELECT primaryKey, name, imageName, isDefault, isDeleted FROM classType "
                   "ORDER BY name"),
              (Rows{{"02A760C2-B192-4C5B-8AB4-4A2DB0BFBA21", "Business", "112", "0", "0"},
                    {"83910FBC-FFF0-4EE0-95CB-839DAABA7035", "Personal", "111", "1", "0"}}));
    // Fatal, because the next line dereferences the pointer.
    ASSERT_TRUE(store->classType);
    EXPECT_EQ(store->classType->primaryKey(), kPersonalClassTypeKey);
    // The check returns the key of the class with that name, or nothing. It respects letter case,
    // unlike the payee search further down: "business" does not find "Business".
    EXPECT_EQ(classes->checkForExisting("Business"), std::string(kBusinessClassTypeKey));
    EXPECT_EQ(classes->checkForExisting("business"), std::nullopt);
}

// With Charity added there are three live classes. Once Personal is deleted, Business and Charity
// remain, and Business comes first by name, so it must take over as default both in the table and
// in store->classType.
TEST_F(ClassTypesTest, DeletingTheDefaultMovesItToTheFirstOtherLiveClassByName) {
    addClass("Charity");
    auto personal = classes->classType(std::string(kPersonalClassTypeKey));
    ASSERT_TRUE(classes->deleteObject(personal));
    EXPECT_EQ(defaultKeys(), std::string(kBusinessClassTypeKey) + ";");
    EXPECT_EQ(store->classType->primaryKey(), kBusinessClassTypeKey);
    // More than one class exists, so the class is only hidden and travels as an edit.
    EXPECT_EQ(scalar("SELECT isDeleted FROM classType WHERE primaryKey = '" +
                     std::string(kPersonalClassTypeKey) + "'"),
              "1");
    // Action 2 is the record of an edit. The payee test below shows the contrast: a row that is
    // really removed leaves action 3.
    EXPECT_EQ(scalar("SELECT action FROM sync WHERE itemId = '" +
                     std::string(kPersonalClassTypeKey) + "'"),
              "2");
    // Without an argument the list holds live classes only; with true it includes the hidden ones.
    // Both are sorted by name.
    EXPECT_EQ(names(classes->getArray()), (std::vector<std::string>{"Business", "Charity"}));
    EXPECT_EQ(names(classes->getArray(true)),
              (std::vector<std::string>{"Business", "Charity", "Personal"}));
}

// Business goes first and, not being the default, leaves the default alone. Deleting Personal then
// finds no live class to hand the mark to, so Personal is hidden but keeps it, and a default
// exists even when every class is hidden.
TEST_F(ClassTypesTest, TheLastLiveClassIsHiddenAndStaysTheDefault) {
    auto business = classes->classType(std::string(kBusinessClassTypeKey));
    ASSERT_TRUE(classes->deleteObject(business));
    auto personal = classes->classType(std::string(kPersonalClassTypeKey));
    ASSERT_TRUE(classes->deleteObject(personal));
    EXPECT_EQ(scalar("SELECT count(*) FROM classType"), "2");
    EXPECT_EQ(defaultKeys(), std::string(kPersonalClassTypeKey) + ";");
    ASSERT_TRUE(store->classType);
    EXPECT_EQ(store->classType->primaryKey(), kPersonalClassTypeKey);

    // Also when it is the only row of a never-synchronised profile and nothing refers to it.
    execute("DELETE FROM classType WHERE primaryKey = '" + std::string(kBusinessClassTypeKey) +
            "'");
    // These statements change the table behind the logic object. The object in memory and the
    // cached list still hold the old state, so the flag is reset on the object and the list is
    // reloaded before the next delete.
    execute("UPDATE classType SET isDeleted = 0");
    personal->setIsDeleted(false);
    classes->reloadArray();
    ASSERT_TRUE(classes->deleteObject(personal));
    EXPECT_EQ(scalar("SELECT isDeleted || isDefault FROM classType"), "11");
}

// Personal is the default at the start, so the single key found afterwards shows that its mark was
// cleared in the same call. The last two checks compare pointers: store and logic must hand out
// the same object that was passed in, not an equal copy.
TEST_F(ClassTypesTest, UpdateDefaultMarksExactlyOneRow) {
    auto charity = addClass("Charity");
    ASSERT_TRUE(classes->updateDefaultClassType(charity));
    EXPECT_EQ(defaultKeys(), charity->primaryKey() + ";");
    EXPECT_TRUE(classes->isDefault(*charity));
    EXPECT_EQ(store->classType, charity);
    EXPECT_EQ(classes->getDefaultClassType(), charity);
}

// The payee tests fill in no built-in rows; each one adds the payees it needs, which keeps the
// counts and the sort order in its own hands.
class PayeesTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        payees = store->getLogicForType<Payee>();
    }
    std::shared_ptr<Payee> addPayee(const std::string& name) {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        payee->setEmail(name + "@example.org");
        EXPECT_TRUE(payees->addObject(payee));
        return payee;
    }
    std::shared_ptr<PayeeLogic> payees;
};

// A row is physically removed only if no transaction uses the payee and the profile has a sync
// count of 0; then the sync record carries action 3. If either condition fails, the row stays and
// the delete is recorded as an edit, action 2. The expected values are texts because scalar
// returns text.
TEST_F(PayeesTest, DeleteRemovesTheRowOnlyWhenUnusedAndNeverSynchronised) {
    struct Case {
        const char* name;
        bool used;
        std::int32_t syncCount;
        const char* rowsLeft;
        const char* action;
    };
    for (const Case& row : {Case{"unused, never synchronised", false, 0, "0", "3"},
                            Case{"used by a transaction", true, 0, "1", "2"},
                            Case{"synchronised once", false, 1, "1", "2"}}) {
        SCOPED_TRACE(row.name);
        // The count is set before the payee is added, so adding and deleting both see the same
        // state. Every case adds another "Shop", which is harmless because the checks go by
        // primary key.
        store->info.syncCount = row.syncCount;
        auto payee = addPayee("Shop");
        if (row.used) {
            execute("INSERT INTO transactions (primaryKey, payeePrimaryKey) VALUES ('T1', '" +
                    payee->primaryKey() + "')");
        }
        ASSERT_TRUE(payees->deleteObject(payee));
        EXPECT_EQ(
            scalar("SELECT count(*) FROM payee WHERE primaryKey = '" + payee->primaryKey() + "'"),
            row.rowsLeft);
        EXPECT_EQ(scalar("SELECT action FROM sync WHERE itemId = '" + payee->primaryKey() + "'"),
                  row.action);
        execute("DELETE FROM transactions");
    }
}

// The names come in pairs chosen so that an unescaped wildcard would give the wrong payee. With
// "100%" as a pattern, "100 Percent" would match too and come first, since a space sorts before a
// percent sign; "corner_" would likewise reach "Cornershop".
TEST_F(PayeesTest, SearchMatchesTypedWildcardsLiterally) {
    addPayee("Cornershop");
    addPayee("corner_shop");
    addPayee("100% Organic");
    addPayee("100 Percent");
    addPayee("Back\\slash");
    struct Case {
        const char* name;
        std::string text;
        bool increment;
        std::optional<std::string> expected;
    };
    // With increment true the text is matched as a prefix, with false as the whole name; both
    // ignore letter case. Several hits give the first by name: "co" fits "Cornershop" and
    // "corner_shop", and the capital C sorts first. The doubled backslashes are C++ escapes for a
    // single one.
    const Case cases[] = {
        {"prefix in any letter case", "co", true, "Cornershop"},
        {"underscore is no wildcard", "corner_", true, "corner_shop"},
        {"percent is no wildcard", "100%", true, "100% Organic"},
        {"percent alone matches only itself", "%", true, std::nullopt},
        {"backslash is literal", "Back\\", true, "Back\\slash"},
        {"whole name without increment", "cornershop", false, "Cornershop"},
        {"no prefix without increment", "corner", false, std::nullopt},
        {"empty text without increment", "", false, std::nullopt},
        {"empty text with increment gives the first by name", "", true, "100 Percent"},
    };
    for (const Case& row : cases) {
        auto found = payees->searchPayee(row.text, row.increment);
        EXPECT_EQ(found ? std::optional<std::string>(found->name()) : std::nullopt, row.expected)
            << row.name;
    }
    // A payee found by the search is not entered into the identity map.
    auto mapped = payees->searchPayee("Corners", true);
    ASSERT_TRUE(mapped);
    // The key is taken out of the map first, so an entry found at the end could only have come
    // from the second search.
    store->removeObjectForKey(mapped->primaryKey());
    auto found = payees->searchPayee("Corners", true);
    ASSERT_TRUE(found);
    EXPECT_EQ(store->getObject(found->primaryKey()), nullptr);
}

// The e-mail address is written by the insert and the description by the later edit, so the
// read-back covers both ways of storing columns.
TEST_F(PayeesTest, ReadBackKeepsAllColumnsAndExistenceChecks) {
    auto payee = addPayee("Shop");
    payee->setDescription("weekly");
    ASSERT_TRUE(payees->editObject(payee));
    // Without this the lookup could answer with the object still in memory and prove nothing about
    // the table. That a different pointer comes back confirms the row was really read.
    store->removeObjectForKey(payee->primaryKey());
    auto loaded = payees->payee(payee->primaryKey());
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded, payee);
    EXPECT_EQ(loaded->email(), std::optional<std::string>("Shop@example.org"));
    EXPECT_EQ(loaded->description(), std::optional<std::string>("weekly"));
    EXPECT_TRUE(payees->existPayee(*payee));
    EXPECT_EQ(payees->checkPayeeForExisting("Shop"), payee->primaryKey());
    EXPECT_EQ(payees->reportsCount(), 1);
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

class RepeatRulesTest : public testing::ReferenceTest {};

// Follows one rule through insert, update, delete and a second insert. Saving decides between
// insert and update by whether the key has a row.
TEST_F(RepeatRulesTest, SaveInsertsOrUpdatesByKeyAndKeepsLateEndDates) {
    auto rules = store->getLogicForType<Periodicity>();
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(Periodicity::kWeekly);
    rule->setIsCustom(true);
    rule->setCount(2);
    rule->setEndDate(platform::Date(4102444800)); // 2100-01-01, past the 32-bit limit
    ASSERT_TRUE(rules->saveObject(rule));
    // The cast gives the date as a whole number, so the text compared has no decimal part, however
    // the column stores it.
    EXPECT_EQ(rows("SELECT periodicityType, isCustom, count, CAST(endDate AS INTEGER) FROM "
                   "periodicity"),
              (testing::Rows{{"2", "1", "2", "4102444800"}}));
    EXPECT_EQ(scalar("SELECT count(*) FROM sync"), "0");

    rule->setCount(3);
    ASSERT_TRUE(rules->saveObject(rule));
    // "1/3" reads as one row whose count is 3: the second save updated the row instead of adding
    // another.
    EXPECT_EQ(scalar("SELECT count(*) || '/' || max(count) FROM periodicity"), "1/3");

    // A rule whose row was deleted is inserted again under the same key.
    ASSERT_TRUE(rules->deleteObject(rule));
    EXPECT_EQ(rules->getObject(rule->primaryKey()), nullptr);
    ASSERT_TRUE(rules->saveObject(rule));
    // Forces the lookup below to read the new row rather than return the object in memory.
    store->removeObjectForKey(rule->primaryKey());
    auto loaded = rules->periodicity(rule->primaryKey());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->count(), 3);
    EXPECT_EQ(loaded->endDate(), platform::Date(4102444800));
    // The general list stays empty although a rule is stored; rules are reached by key.
    EXPECT_TRUE(rules->arrayObject().empty());
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

class GuideImageUseTest : public testing::ReferenceTest {};

// Goes through the five tables one at a time, each with a single row naming the icon, so a table
// left out of the check fails under its own label.
TEST_F(GuideImageUseTest, ACustomIconIsInUseWhereverARecordNamesIt) {
    const std::string icon = "0D3F8E2A-1C44-4B7E-9E51-7A3C2B1D0F99";
    struct Case {
        const char* table;
        std::string insert;
    };
    // Each statement has one placeholder, for the icon. The class is inserted as deleted, so a
    // hidden class still counts as using its icon.
    const Case cases[] = {
        {"account", "INSERT INTO balance (primaryKey, imageName) VALUES ('A', ?)"},
        {"category", "INSERT INTO category (primaryKey, name, imageName) VALUES ('C', 'c', ?)"},
        {"payee", "INSERT INTO payee (primaryKey, name, imageName) VALUES ('P', 'p', ?)"},
        {"class", "INSERT INTO classType (primaryKey, name, imageName, isDeleted) VALUES ('K', "
                  "'k', ?, 1)"},
        {"transaction type", "INSERT INTO transactionType (primaryKey, imageName) VALUES ('T', ?)"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.table);
        // Must be false before the insert: it shows that the previous case was cleared away and
        // that the new row alone turns the answer to true.
        EXPECT_FALSE(checkGuideImageForUse(*store, icon));
        Statement insert = store->prepareUncachedStatement(row.insert);
        sqliteBindString(insert, 1, icon);
        ASSERT_EQ(store->sqlite3Step(insert), SQLITE_DONE);
        insert.finalize();
        EXPECT_TRUE(checkGuideImageForUse(*store, icon));
        // As a LIKE pattern this text would match the stored icon; false shows that names are
        // compared literally.
        EXPECT_FALSE(checkGuideImageForUse(*store, "0D3F8E2A%"));
        for (const char* table : {"balance", "category", "payee", "classType", "transactionType"}) {
            execute(std::string("DELETE FROM ") + table);
        }
    }
    EXPECT_FALSE(checkGuideImageForUse(*store, ""));
}

} // namespace
} // namespace ledrix
