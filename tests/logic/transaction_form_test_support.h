// Fixture of the transaction form tests: a profile with the built-in types and classes, the
// remembered choices in a settings file, alerts that record what they would show (and on which
// thread), an observer that counts full and light notices, and helpers that make accounts,
// categories and the form's values.
#pragma once

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/transactions/form_alerts.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/periodicity_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "logic/transactions/transaction_form_save.h"
#include "logic/transactions/transaction_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/reference_test_support.h"
#include "store/periodicity.h"
#include "store/settings_handler.h"
#include "store/settings_lookup.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/queue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace ledrix::testing {

struct RecordedFormAlert {
    std::string shape; // "error" (Messager) or "alert" (plain, without title)
    std::string text;
    bool onMainThread = false;
    bool operator==(const RecordedFormAlert&) const = default;
};

class RecordingFormAlerts : public FormAlerts {
public:
    void showErrorAlertWihMessage(const std::string& message) override { record("error", message); }
    void showAlertWithMessage(const std::string& message) override { record("alert", message); }
    std::vector<RecordedFormAlert> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    void record(const char* shape, const std::string& text) {
        std::lock_guard lock(mutex_);
        shown_.push_back({shape, text, platform::Queue::isMainThread()});
    }
    std::mutex mutex_;
    std::vector<RecordedFormAlert> shown_;
};

class FormNoticeCounter {
public:
    void reload() { ++full; }
    void liteSelectorPerformLogic() { ++lite; }
    int full = 0;
    int lite = 0;
};

class TransactionFormTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        installLogicSettingsLookup();
        ASSERT_TRUE(store->getLogicForType<TransactionType>()->fillNewDatabase());
        ASSERT_TRUE(store->getLogicForType<ClassType>()->fillNewDatabase());
        settings = std::make_shared<SettingsHandler>(folder.path("SettingsData.plist"), store);
        BaseSettingsHandler::setDefaultBaseSettingHandler(settings);
        alerts = std::make_shared<RecordingFormAlerts>();
        setFormAlerts(alerts);
        logic = store->getLogicForType<Transaction>();
        balances = store->getLogicForType<Balance>();
        categories = store->getLogicForType<Categories>();
        personal =
            store->getLogicForType<ClassType>()->classType(std::string(kPersonalClassTypeKey));
        notices = std::make_shared<FormNoticeCounter>();
        logic->addTarget(notices, &FormNoticeCounter::reload);
    }
    void TearDown() override {
        runUntilIdle();
        setFormAlerts(nullptr);
        BaseSettingsHandler::setDefaultBaseSettingHandler({});
        setSettingsLookup(nullptr);
        ReferenceTest::TearDown();
    }

    std::shared_ptr<TransactionType> type(std::int32_t identifier) {
        return store->getLogicForType<TransactionType>()->getTransactionTypeByIdentifier(
            identifier);
    }
    std::shared_ptr<Balance> addAccount(const std::string& name, std::int32_t kind,
                                        bool reconcile = false) {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setBalanceType(kind);
        account->setUseReconcile(reconcile);
        EXPECT_TRUE(balances->addObject(account));
        return account;
    }
    std::shared_ptr<Categories> addCategory(const std::string& name, std::int32_t flowType,
                                            const std::shared_ptr<Categories>& parent = nullptr) {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setFlowType(flowType);
        if (parent)
            category->setParentCategory(parent);
        EXPECT_TRUE(categories->addObject(category));
        return category;
    }
    // The form's values of a registered transaction of the type, dated at the start of the test.
    TransactionFormValues form(std::int32_t identifier, double sum) {
        TransactionFormValues values;
        values.transactionType = type(identifier);
        values.classType = personal;
        values.sum = sum;
        values.date = ledrix::test::kTestStartDate;
        values.periodicity = std::make_shared<Periodicity>();
        values.periodicity->setPeriodicityType(Periodicity::kNone);
        return values;
    }
    // The values the stored transaction shows in the form.
    static TransactionFormValues formOf(const Transaction& t) {
        TransactionFormValues values;
        values.transactionType = t.transactionType();
        values.category = t.category();
        values.cashFlow = t.cashFlow();
        values.secondCashFlow = t.secondCashFlow();
        values.assets = t.assets();
        values.liabilities = t.liabilities();
        values.transactionClassType = t.transactionClassType();
        values.sum = t.sum();
        values.secondSum = t.secondSum();
        values.interest = t.interest();
        values.principal = t.principal();
        values.extraPayment = t.extraPayment();
        values.date = t.date();
        values.periodicity = std::make_shared<Periodicity>();
        if (t.periodicity()) {
            values.periodicity->setPeriodicityType(t.periodicity()->periodicityType());
            values.periodicity->setIsCustom(t.periodicity()->isCustom());
            values.periodicity->setCount(t.periodicity()->count());
            values.periodicity->setEndDate(t.periodicity()->endDate());
        }
        values.payee = t.payee();
        values.description = t.description();
        values.classType = t.classType();
        values.isBalanceChange = t.isBalanceChange();
        values.isCleared = t.isCleared();
        values.checkNumber = t.checkNumber();
        return values;
    }
    // Saves a new transaction through the form and waits for the background save; the stored
    // transaction (none when nothing was stored).
    std::shared_ptr<Transaction> saveNew(const TransactionFormValues& values) {
        auto working = std::make_shared<Transaction>();
        EXPECT_TRUE(logic->saveTransaction(working, working, values, false));
        runUntilIdle();
        return logic->getObjectFromBase(working->primaryKey())
                   ? logic->transaction(working->primaryKey())
                   : nullptr;
    }
    // Saves the form's values over a stored transaction, as the form does: a working copy and
    // the stored instance as the old reference.
    void saveEdit(const std::shared_ptr<Transaction>& stored, const TransactionFormValues& values) {
        EXPECT_TRUE(logic->saveTransaction(stored->copyTransaction(), stored, values, true));
        runUntilIdle();
    }
    std::string column(const std::string& name, const std::string& primaryKey) {
        return scalar("SELECT `" + name + "` FROM `transactions` WHERE `primaryKey`='" +
                      primaryKey + "'");
    }
    // The stored transactions other than the opening balances the store makes by itself.
    std::string transactionCount() {
        return scalar("SELECT COUNT(*) FROM `transactions` WHERE `transactionTypePrimaryKey`<>'" +
                      *TransactionType::primaryKeyForIndentifier(7) + "'");
    }
    // Makes every later write of the table fail, as a full disk would.
    void failWrites(const std::string& statement) {
        execute("CREATE TRIGGER `failing` BEFORE " + statement +
                " ON `transactions` BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    RecordedFormAlert databaseError() {
        return {"error", localizedString("ErrorWorkDatabaseMessage"), true};
    }

    std::shared_ptr<SettingsHandler> settings;
    std::shared_ptr<RecordingFormAlerts> alerts;
    std::shared_ptr<TransactionLogic> logic;
    std::shared_ptr<BalanceLogic> balances;
    std::shared_ptr<CategoryLogic> categories;
    std::shared_ptr<ClassType> personal;
    std::shared_ptr<FormNoticeCounter> notices;
};

} // namespace ledrix::testing
