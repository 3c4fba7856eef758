// The forgotten-password reset of the profiles store: an account named loosely, and the exact
// amount and day of one of its expenses or incomes, remove the current profile's password;
// anything else leaves it, and the books are only ever read.
#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/calendar.h"

#include "support/data_store_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ledrix {
namespace {

// Fixture that gives the last account the password "secret" and seeds its books with two accounts
// and five transactions, then lets each test offer proofs to resetLastAccountPassword. SetUp
// stores the password, writes the rows through its own database handle and drops the alerts raised
// so far, so a test starts with a known state. A test then checks three things: the returned
// result, the alerts drained by takeAlerts, and the password on the profile.
class PasswordResetTest : public test::DataStoreTest {
protected:
    void SetUp() override {
        test::DataStoreTest::SetUp();
        store = openProfilesStore();
        profile = store->lastAccount();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the
        // profile without checking it again.
        ASSERT_TRUE(profile);
        profile->setPassword("secret");
        ASSERT_TRUE(store->accountLogic()->editAccount(profile, false));
        // The books: first an account whose name has a blank (the one any wildcard would
        // find), then one whose name has a LIKE wildcard in it, and rows around the one expense
        // that proves knowledge of the books.
        auto books = DatabaseProvider::open(profile->primaryKey());
        ASSERT_TRUE(books);
        const std::string expense = *TransactionType::primaryKeyForIndentifier(0);
        const std::string income = *TransactionType::primaryKeyForIndentifier(1);
        const std::string transfer = *TransactionType::primaryKeyForIndentifier(2);
        // Gives the moment in March 2026 as text in whole seconds since 1970, ready to be put into
        // the SQL unquoted.
        const auto at = [](int day, int hour) {
            platform::DateComponents parts;
            parts.year = 2026;
            parts.month = 3;
            parts.day = day;
            parts.hour = hour;
            return std::to_string(static_cast<long long>(platform::Calendar::currentCalendar()
                                                             .dateFromComponents(parts)
                                                             ->timeIntervalSince1970()));
        };
        // An empty plan stands for a transaction that belongs to no plan; only T4 names one.
        const auto row = [&](const char* key, const char* account, double sum,
                             const std::string& date, const std::string& type, const char* plan) {
            return "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                   "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `planPrimaryKey`) VALUES "
                   "('" +
                   std::string(key) + "', " + std::to_string(sum) + ", " + date + ", '" + type +
                   "', '" + account + "', '" + plan + "')";
        };
        // B-CARD must stay the first insert after the DELETE, and sums must stay distinct, so that
        // a wrongly accepted proof points to one row: 20 can only be T3, 30 only T4.
        for (const std::string& sql :
             {std::string("DELETE FROM `balance`"),
              std::string("INSERT INTO `balance` (`primaryKey`, `name`) VALUES ('B-CARD', "
                          "'Travel Card')"),
              std::string("INSERT INTO `balance` (`primaryKey`, `name`) VALUES ('B-FUND', "
                          "'100_Fund')"),
              row("T1", "B-CARD", 12.5, at(10, 14), expense, ""),
              row("T2", "B-CARD", 40, at(10, 9), income, ""),
              row("T3", "B-CARD", 20, at(10, 11), transfer, ""),
              row("T4", "B-CARD", 30, at(10, 12), expense, "P-1"),
              row("T5", "B-FUND", 7, at(11, 10), expense, "")})
            ASSERT_TRUE(books->execute(sql)) << sql;
        // The handle is closed before any test asks the store to read the same books.
        books->closeDatabase();
        takeAlerts();
    }
    // Keeps the text after "alert: ", whose length is the 7 cut off, and discards other events
    // taken along with it.
    std::vector<std::string> takeAlerts() {
        std::vector<std::string> alerts;
        for (auto& event : host->takeEvents())
            if (event.starts_with("alert: "))
                alerts.push_back(event.substr(7));
        return alerts;
    }
    // One minute before midnight, while the rows lie between 09:00 and 14:00: a proof for T1 at
    // 14:00 matches only if the calendar day is compared, not the moment.
    static platform::Date day(int dayOfMonth) {
        platform::DateComponents parts;
        parts.year = 2026;
        parts.month = 3;
        parts.day = dayOfMonth;
        parts.hour = 23;
        parts.minute = 59;
        return *platform::Calendar::currentCalendar().dateFromComponents(parts);
    }

    std::shared_ptr<AccountDataProvider> store;
    std::shared_ptr<UserAccount> profile;
};

TEST_F(PasswordResetTest, WrongProofsLeaveThePassword) {
    struct Case {
        const char* name;
        std::string account;
        double sum;
        std::optional<platform::Date> date;
    };
    // Each case spoils one part of an otherwise good proof. The transfer and the plan row give the
    // exact sum and day of T3 and T4, so only the kind of row can reject them; "100_Fund" exists,
    // but its one expense is 7 on the 11th.
    const Case cases[] = {
        {"cents differ", "Travel Card", 12.49, day(10)},
        {"the day before", "Travel Card", 12.5, day(9)},
        {"the day after", "Travel Card", 12.5, day(11)},
        {"a transfer", "Travel Card", 20, day(10)},
        {"a row of a plan", "Travel Card", 30, day(10)},
        {"a wildcard for any account", "%", 12.5, day(10)},
        {"a one-letter wildcard", "Travel_Card", 12.5, day(10)},
        {"another account", "100_Fund", 12.5, day(10)},
        {"no account text", "", 12.5, day(10)},
        {"no date", "Travel Card", 12.5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(store->resetLastAccountPassword(c.account, c.sum, c.date));
        // Comparing the whole vector demands exactly one alert, with the same text whichever part
        // was wrong.
        EXPECT_EQ(takeAlerts(),
                  std::vector<std::string>{localizedString("ForgotMessageTransactionNotFound")});
        EXPECT_TRUE(profile->accountPasswordEqual("secret"));
    }
    // An underscore typed is a plain character: the account whose name has one is found.
    EXPECT_TRUE(store->resetLastAccountPassword("100_fund", 7, day(11)));
}

TEST_F(PasswordResetTest, TheAccountNameMatchesWithoutBlanksAndInAnyCase) {
    // The last entry is a mere fragment: without its blank, "velCa" lies inside "TravelCard".
    for (const char* typed : {"TRAVELCARD", "travel  card", "vel Ca"}) {
        SCOPED_TRACE(typed);
        // The previous round removed the password, so without setting it again the later rounds
        // would pass even if the reset did nothing.
        profile->setPassword("secret");
        ASSERT_TRUE(store->accountLogic()->editAccount(profile, false));
        takeAlerts();
        EXPECT_TRUE(store->resetLastAccountPassword(typed, 12.5, day(10)));
        EXPECT_EQ(takeAlerts(),
                  std::vector<std::string>{localizedString("ForgotPasswordSuccessful")});
        // Checked before the reload, this shows that the reset also changes the profile object
        // already held in memory.
        EXPECT_FALSE(profile->hasPassword());
        // The removal is stored: the profile read again has no password either.
        ASSERT_TRUE(store->accountLogic()->reloadFromDataBase(profile));
        EXPECT_FALSE(profile->hasPassword());
        EXPECT_TRUE(profile->accountPasswordEqual(""));
    }
    // An income counts as well as an expense.
    profile->setPassword("secret");
    ASSERT_TRUE(store->accountLogic()->editAccount(profile, false));
    // The proof is T2, entered at 09:00 on the 10th.
    EXPECT_TRUE(store->resetLastAccountPassword("travelcard", 40, day(10)));
}

TEST_F(PasswordResetTest, AProfileWithoutBooksFailsAndNoFileIsMade) {
    auto other = std::make_shared<UserAccount>();
    other->setName("Holiday");
    other->setPassword("secret");
    ASSERT_TRUE(store->accountLogic()->addAccount(other, false));
    // The reset works on the last account. Without this call it would use the fixture's profile,
    // whose books contain T1, and the proof below would succeed.
    store->setLastAccount(other);
    const auto folder = *other->accountPath();
    // With the folder in place, a database file could be created there, so its absence at the end
    // means something.
    std::filesystem::create_directories(folder);
    takeAlerts();
    EXPECT_FALSE(store->resetLastAccountPassword("Travel Card", 12.5, day(10)));
    EXPECT_EQ(takeAlerts(),
              std::vector<std::string>{localizedString("ForgotMessageTransactionNotFound")});
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + DatabaseProvider::databaseFileName()));
    EXPECT_TRUE(other->hasPassword());
}

} // namespace
} // namespace ledrix
