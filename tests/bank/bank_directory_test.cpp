// The bank directory on an opened profile: the https rule of checkPrefix, the display list with
// the demo bank, the preset merge from the real resource and from a damaged one, and the demo
// bank's location setting.
#include "bank/ofx_bank_info.h"
#include "bank/ofx_statement_file_facts.h"

#include "logic/accounts/balance_logic.h"
#include "logic/accounts/direct_connect_hand_off.h"
#include "shell/usage_statistics.h"
#include "store/balance.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"

#include "platform/foundation/user_defaults.h"

#include "support/temporary_folder.h"
#include "support/ui_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ledrix {
namespace {

// Each test gets its own fixture object with a profile opened in SetUp; banks is the bank logic of
// that profile, so whatever a test adds through either member lands in the same store.
class BankDirectoryTest : public test::UiTest {
protected:
    void SetUp() override {
        test::UiTest::SetUp();
        store = openProfile();
        banks = store->getLogicForType<OfxBankInfo>();
    }
    // Keeps the list's order, so comparing the result checks the sorting as well as the contents.
    std::vector<std::string> names(const OfxBankInfoLogic::Banks& list) {
        std::vector<std::string> result;
        for (const auto& bank : list)
            result.push_back(bank->bankName);
        return result;
    }
    // Adds a bank the way a user would, outside the preset merge. The address is given without a
    // scheme, which saving accepts. EXPECT is used because a function that returns a value cannot
    // contain an ASSERT.
    std::shared_ptr<OfxBankInfo> userBank(const std::string& name, const std::string& fiId) {
        auto bank = std::make_shared<OfxBankInfo>();
        bank->bankName = name;
        bank->fiId = fiId;
        bank->fiUrl = "ofx." + fiId + ".example";
        EXPECT_TRUE(banks->addObject(*bank));
        return bank;
    }
    // Makes a preset count as in use: the account refers to the bank by its FID, not by its
    // primary key. A failed ASSERT leaves only this helper, not the calling test.
    void connectAccountTo(const std::string& fiId) {
        auto account = std::make_shared<Balance>();
        account->setName("Connected " + fiId);
        account->setUseDirectConnect(true);
        account->ofx().fiId = fiId;
        account->ofx().bankName = "Bank " + fiId;
        ASSERT_TRUE(store->getLogicForType<Balance>()->addObject(account));
    }

    std::shared_ptr<DatabaseProvider> store;
    std::shared_ptr<OfxBankInfoLogic> banks;
};

TEST_F(BankDirectoryTest, AddressesAreMadeHttps) {
    struct Case {
        const char* name;
        const char* given;
        const char* stored;
    };
    const Case cases[] = {
        {"no scheme", "ofx.bank.example/ofx", "https://ofx.bank.example/ofx"},
        {"empty", "", "https://"},
        {"https in capitals kept", "HTTPS://Ofx.Bank.example", "HTTPS://Ofx.Bank.example"},
        {"plain http made https", "http://ofx.bank.example/ofx", "https://ofx.bank.example/ofx"},
        {"plain http in capitals", "HTTP://ofx.bank.example", "https://ofx.bank.example"},
    };
    for (const Case& row : cases) {
        OfxBankInfo bank;
        // The row's name doubles as the bank name, which the lookups after the loop rely on.
        bank.bankName = row.name;
        bank.fiUrl = row.given;
        ASSERT_TRUE(banks->addObject(bank)) << row.name;
        EXPECT_EQ(bank.fiUrl, row.stored) << row.name; // the caller's record shows it
        // Filled from the primary key alone, so the values checked come from the store and not
        // from the caller's object.
        OfxBankInfo reloaded;
        reloaded.primaryKey = bank.primaryKey;
        ASSERT_TRUE(banks->reloadObject(reloaded));
        EXPECT_EQ(reloaded.fiUrl, row.stored) << row.name;
        EXPECT_EQ(reloaded.institutionId, -1);
    }
    EXPECT_TRUE(banks->isExistBankInfoWithBankName("empty"));
    // The name lookup distinguishes capitals.
    EXPECT_FALSE(banks->isExistBankInfoWithBankName("Empty"));
}

TEST_F(BankDirectoryTest, PresetMergeKeepsBanksInUseAndUserBanksAndOrdersByName) {
    // Before any merge: the demo bank alone.
    EXPECT_EQ(names(banks->getDisplayArray()), std::vector<std::string>{"Demo Bank"});

    ASSERT_TRUE(banks->updateDatabase());
    // Six presets and the demo bank, which is sorted in among them by name.
    EXPECT_EQ(names(banks->getDisplayArray()),
              (std::vector<std::string>{"Bluewater Card Services", "Cedar Valley Bank", "Demo Bank",
                                        "Harbor Savings Bank", "Maple Street Credit Union",
                                        "Northfield National", "Summit Brokerage"}));
    const auto presets = banks->getPresetBankInfoArray();
    // The demo bank is not counted as a preset here, although the display list shows it.
    ASSERT_EQ(presets.size(), 6u);
    EXPECT_EQ(presets[4]->fiBrokerId, "summit.example");

    // A user bank with a preset's FID, and an account using another preset.
    userBank("My Harbor", "4321");
    connectAccountTo("5502");
    // The keys are noted before the second merge, because the key is what tells a kept record from
    // one made again with the same contents.
    std::string mapleKey, cedarKey;
    for (const auto& bank : banks->getPresetBankInfoArray()) {
        if (bank->fiId == "5502")
            mapleKey = bank->primaryKey;
        if (bank->fiId == "3305")
            cedarKey = bank->primaryKey;
    }
    ASSERT_TRUE(banks->updateDatabase());
    const auto display = banks->getDisplayArray();
    EXPECT_EQ(display.front()->bankName, "My Harbor"); // user banks first
    // Six presets, the demo bank and the user's bank: sharing FID 4321 neither replaces the preset
    // nor removes the user's entry.
    EXPECT_EQ(display.size(), 8u);
    for (const auto& bank : banks->getPresetBankInfoArray()) {
        if (bank->fiId == "5502") {
            EXPECT_EQ(bank->primaryKey, mapleKey) << "a preset in use keeps its key";
        }
        if (bank->fiId == "3305") {
            EXPECT_NE(bank->primaryKey, cedarKey) << "an unused preset is made anew";
        }
    }
    EXPECT_EQ(banks->getUserBankInfoArray().size(), 1u);
}

TEST_F(BankDirectoryTest, DamagedOrMissingPresetListChangesNothing) {
    ASSERT_TRUE(banks->updateDatabase());
    const auto before = names(banks->getDisplayArray());
    test::TemporaryFolder folder;
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before the merge reads it.
    std::ofstream(folder.path("bankinfos.sql")) << "this is no database";
    std::ofstream(folder.path("other.sql")); // an empty file: SQLite opens it, no table
    // Three ways to fail: contents that are no database, a database without the table, and no file
    // at all. Each has to return false and leave the earlier merge as it was.
    EXPECT_FALSE(banks->updateDatabase(folder.path("bankinfos.sql")));
    EXPECT_FALSE(banks->updateDatabase(folder.path("other.sql")));
    EXPECT_FALSE(banks->updateDatabase(folder.path("missing.sql")));
    EXPECT_EQ(names(banks->getDisplayArray()), before);
}

TEST_F(BankDirectoryTest, RefreshRecordsTheVersionOnlyAfterAMergeThatRan) {
    // A copy of the registered services in which only the bank merge is replaced, first by one
    // that must fail and later by the real one.
    DataStoreServices services = dataStoreServices();
    services.updateBankInfoDatabase = [](DatabaseProvider& provider) {
        return provider.getLogicForType<OfxBankInfo>()->updateDatabase(
            std::string("/nonexistent/bankinfos.sql"));
    };
    setDataStoreServices(services);
    // A known start value: finding "0" again afterwards means that no version was recorded, so a
    // later start can try the merge again.
    store->settingsHandler()->setLastUpdateBankInfoAppVersion("0");
    store->updateDataAfterBackgroundOrStartApplication();
    runUntilIdle();
    EXPECT_EQ(store->settingsHandler()->lastUpdateBankInfoAppVersion(), "0");
    services.updateBankInfoDatabase = [](DatabaseProvider& provider) {
        return provider.getLogicForType<OfxBankInfo>()->updateDatabase();
    };
    setDataStoreServices(services);
    store->updateDataAfterBackgroundOrStartApplication();
    runUntilIdle();
    // Compared with "0" and not with a version number, so the test need not change with the
    // application's version.
    EXPECT_NE(store->settingsHandler()->lastUpdateBankInfoAppVersion(), "0");
    EXPECT_EQ(banks->getPresetBankInfoArray().size(), 6u);
}

TEST_F(BankDirectoryTest, DemoBankFollowsItsLocationSetting) {
    auto demo = OfxBankInfo::demoBankInfo();
    EXPECT_TRUE(demo->fiUrl.starts_with("file://"));
    EXPECT_TRUE(demo->fiUrl.ends_with("DemoBankStatement.ofx"));
    // A copy by value, so it keeps the file address when the setting changes further down.
    OfxBankInfo stored = *demo; // what an account connected to it keeps
    EXPECT_TRUE(stored.isDemoBankInfo());
    EXPECT_TRUE(stored.isPreset());

    OfxBankInfo renamedFid = stored;
    // The FID alone decides here; the address is still the demo bank's.
    renamedFid.fiId = "other";
    EXPECT_FALSE(renamedFid.isDemoBankInfo());

    platform::UserDefaults::standardUserDefaults()->setObject(
        platform::PropertyListValue(std::string("https://demo.example/statement.ofx")),
        "ofxDemoBankLocation");
    // The copy still holds the old file address, while the setting now names another one.
    EXPECT_FALSE(stored.isDemoBankInfo()); // an ordinary bank from now on
    EXPECT_EQ(OfxBankInfo::demoBankInfo()->fiUrl, "https://demo.example/statement.ofx");
    EXPECT_TRUE(OfxBankInfo::demoBankInfo()->isDemoBankInfo());
    // Removed again because the standard user defaults are shared, and a leftover value would move
    // the demo bank for other tests.
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey("ofxDemoBankLocation");
}

TEST_F(BankDirectoryTest, BankOfAnAccountAndTheTestBankOfTheUserDefaults) {
    auto account = std::make_shared<Balance>();
    // An account with no bank data yields no bank, not an empty record.
    EXPECT_EQ(OfxBankInfo::ofxBankInfoFromCashFlow(account), nullptr);
    account->ofx().bankName = "Harbor Savings Bank";
    account->ofx().fiId = "4321";
    account->ofx().appId = "";
    auto bank = OfxBankInfo::ofxBankInfoFromCashFlow(account);
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->fiId, "4321");
    EXPECT_EQ(bank->ofxAppId, ""); // the account's identity replaces the defaults
    EXPECT_EQ(bank->institutionId, -1);

    EXPECT_EQ(OfxBankInfo::testOfxBankInfo(), nullptr);
    OfxBankInfo::setTestOfxBankInfo(*bank);
    auto test = OfxBankInfo::testOfxBankInfo();
    ASSERT_TRUE(test);
    EXPECT_EQ(test->bankName, "Harbor Savings Bank");
    // The institution id is not carried through the user defaults: the -1 above comes back as 0.
    EXPECT_EQ(test->institutionId, 0);
}

TEST_F(BankDirectoryTest, UsageStatisticsCountTheBanksTheUserAdded) {
    // Builds a new report on each call, so every check sees the current banks. The text "no event"
    // separates a missing event from a wrong count when a check fails.
    const auto userBanks = [&] {
        for (const auto& event :
             UsageStatistics::buildReport(*store, platform::Date::now().timeIntervalSince1970()))
            if (event.name == "Statistics Direct Connect data")
                return event.parameters.at("Count User Add Bank");
        return std::string("no event");
    };
    EXPECT_EQ(userBanks(), "0"); // nothing registered yet
    registerBankServices();
    ASSERT_TRUE(banks->updateDatabase()); // presets are not the user's
    EXPECT_EQ(userBanks(), "0");
    userBank("My Harbor", "4321");
    userBank("Credit Union", "8888");
    // Just the two added here; the six presets from the merge stay out of the count.
    EXPECT_EQ(userBanks(), "2");

    // The counter and the services are registered globally, so they are taken out again for the
    // tests that follow.
    UsageStatistics::setUserBankInfoCounter({});
    setDirectConnectServices(nullptr);
}

} // namespace
} // namespace ledrix
