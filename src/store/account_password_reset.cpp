// The forgotten-password reset of the profiles store: the user proves knowledge of the books by
// naming an account and one of its expenses or incomes.
#include "store/account_data_provider.h"

#include "store/database_provider.h"
#include "store/store_host.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/services/analytics.h"

#include <sqlite3.h>

#include <cmath>

namespace ledrix {
namespace {

constexpr const char* kRecoveryQuery =
    "SELECT count(`transactions`.`primaryKey`) FROM `transactions` WHERE "
    "`transactions`.`sum` = ? AND `transactions`.`date` >= ? AND `transactions`.`date` < ? AND "
    "`transactions`.`planPrimaryKey` = '' AND (`transactions`.`transactionTypePrimaryKey` = ? "
    "OR `transactions`.`transactionTypePrimaryKey` = ?) AND `transactions`.`cashflowprimarykey` "
    "= (SELECT `balance`.`primaryKey` FROM `balance` WHERE replace(`balance`.`name`, ' ', '') "
    "LIKE ? ESCAPE '\\' LIMIT 1)";

// "%text%" for LIKE with the blanks of the text removed and its own "%", "_" and "\" escaped.
std::string recoveryAccountPattern(const std::string& accountName) {
    std::string pattern = "%";
    for (const char c : accountName) {
        if (c == ' ')
            continue;
        if (c == '%' || c == '_' || c == '\\')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    pattern.push_back('%');
    return pattern;
}

// True when the books at `path` hold a matching transaction. A missing or unreadable file, or
// any SQL error, is no match.
bool recoveryTransactionExists(const std::string& path, const std::string& accountName, double sum,
                               platform::Date dayStart, platform::Date dayEnd) {
    const auto expense = TransactionType::primaryKeyForIndentifier(0);
    const auto income = TransactionType::primaryKeyForIndentifier(1);
    if (!expense || !income)
        return false;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        return false;
    }
    bool found = false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, kRecoveryQuery, -1, &statement, nullptr) == SQLITE_OK) {
        const std::string pattern = recoveryAccountPattern(accountName);
        sqlite3_bind_double(statement, 1, sum);
        sqlite3_bind_double(statement, 2, std::floor(dayStart.timeIntervalSince1970()));
        sqlite3_bind_double(statement, 3, std::floor(dayEnd.timeIntervalSince1970()));
        sqlite3_bind_text(statement, 4, expense->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 5, income->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 6, pattern.c_str(), -1, SQLITE_TRANSIENT);
        found = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int64(statement, 0) > 0;
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return found;
}

} // namespace

bool AccountDataProvider::resetLastAccountPassword(const std::string& accountName, double sum,
                                                   std::optional<platform::Date> date) {
    const auto profile = lastAccount();
    bool found = false;
    if (!accountName.empty() && date && profile) {
        // accountPath is none for a key that is not of the path-safe form.
        if (const auto folder = profile->accountPath()) {
            const std::string books =
                platform::appendingPathComponent(*folder, DatabaseProvider::databaseFileName());
            const auto calendar = platform::Calendar::currentCalendar();
            const platform::Date dayStart = calendar.startOfDayForDate(*date);
            platform::DateComponents oneDay;
            oneDay.day = 1;
            const auto dayEnd = calendar.dateByAddingComponents(oneDay, dayStart);
            found = dayEnd && recoveryTransactionExists(books, accountName, sum, dayStart, *dayEnd);
        }
    }
    if (found) {
        profile->setPassword("");
        if (!accountLogic()->editAccount(profile, true)) {
            // The row could not be written: the profile keeps the password it has on disk.
            accountLogic()->reloadFromDataBase(profile);
            found = false;
        }
    }
    if (!found) {
        storeHost()->showErrorAlert(localizedString("ForgotMessageTransactionNotFound"));
        return false;
    }
    storeHost()->showErrorAlert(localizedString("ForgotPasswordSuccessful"));
    platform::Analytics::shared().logEvent("Forgot Password - Successfully Reset Password");
    return true;
}

} // namespace ledrix
