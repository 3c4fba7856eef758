// ledrix_crash_writer: the child process of the crash test. It opens a profile's books through the
// program's own open path (with the integrity test and the repair installed, as at start-up) and
// then either keeps adding transactions until it is killed, or checks the books after a kill.
//
//   ledrix_crash_writer DOCUMENTS write FIRST   adds transactions FIRST, FIRST+1, ... printing
//                                               "committed KEY SUM" once each one is stored
//   ledrix_crash_writer DOCUMENTS check KILLS   reads "KEY SUM" lines on its input (the ones the
//                                               killed writers reported) and prints "ok" when each
//                                               is stored with its sum, at most one more row per
//                                               kill is stored (committed, killed before it was
//                                               reported), and the account's sum equals a recount
//                                               of its rows
//
// Every alert the store raises is printed as "alert: TEXT"; a profile the open refuses ends the
// run with "refused" and status 3.
#include "exchange/database_repair.h"
#include "logic/accounts/balance_logic.h"
#include "logic/reference/data_store_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/reference_archive_classes.h"
#include "store/settings_handler.h"
#include "store/store_host.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/run_loop.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

namespace {

constexpr const char* kProfileKey = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

class PrintingStoreHost : public ledrix::StoreHost {
public:
    void showErrorAlert(const std::string& message) override {
        std::printf("alert: %s\n", message.c_str());
        std::fflush(stdout);
    }
};

void setUpLikeTheProgram(const std::string& documents) {
    platform::FileManager::defaultManager().setDocumentsDirectory(documents);
    platform::FileManager::defaultManager().documentsDirectory();
    ledrix::BaseSettingsHandler::registerDeviceDefaults();
    ledrix::registerReferenceArchiveClasses();
    ledrix::registerSyncArchiveClass();
    ledrix::SyncLogic::setCloudLogicFactory({});
    ledrix::setStoreHost(std::make_shared<PrintingStoreHost>());
    ledrix::installDatabaseRepairHost();
    ledrix::setDataStoreServices({});
    ledrix::installLogicSettingsLookup();
    ledrix::installDataStoreLogic();
    ledrix::DataStoreServices services = ledrix::dataStoreServices();
    services.updateCurrencyRatesIfNeed = nullptr;
    ledrix::setDataStoreServices(std::move(services));
}

// The stored transactions of the default account of one type (key to sum), read on a connection
// of its own.
std::map<std::string, double> storedRows(const std::string& path, std::int32_t type) {
    std::map<std::string, double> rows;
    const std::string typeKey = *ledrix::TransactionType::primaryKeyForIndentifier(type);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT primaryKey, sum FROM transactions WHERE cashFlowPrimaryKey = ? "
                           "AND transactionTypePrimaryKey = ?",
                           -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, ledrix::BalanceLogic::kDefaultAccountKey, -1,
                          SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, typeKey.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            rows[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] =
                sqlite3_column_double(statement, 1);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

int write(ledrix::DatabaseProvider& store, long first) {
    auto accounts = store.getLogicForType<ledrix::Balance>();
    auto transactions = store.getLogicForType<ledrix::Transaction>();
    auto types = store.getLogicForType<ledrix::TransactionType>();
    auto cash = accounts->account(ledrix::BalanceLogic::kDefaultAccountKey);
    if (!cash) {
        std::printf("no default account\n");
        return 4;
    }
    auto expense = types->transactionType(*ledrix::TransactionType::primaryKeyForIndentifier(0));
    std::printf("writing\n");
    std::fflush(stdout);
    for (long number = first; number < first + 1000000; ++number) {
        auto t = ledrix::Transaction::initClear();
        t->setTransactionType(expense);
        t->setSum(static_cast<double>(number % 997) + 0.25);
        t->setDate(platform::Date(1356998400.0 + static_cast<double>(number) * 60));
        t->setCashFlow(cash);
        if (!transactions->addWithRegisteredObject(t, false)) {
            std::printf("failed %ld\n", number);
            std::fflush(stdout);
            return 5;
        }
        std::printf("committed %s %.2f\n", t->primaryKey().c_str(), t->sum());
        std::fflush(stdout);
    }
    return 0;
}

int check(ledrix::DatabaseProvider& store, long kills) {
    const auto stored = storedRows(store.databasePath(), 0);
    std::string key;
    double sum = 0;
    long reported = 0;
    while (std::cin >> key >> sum) {
        ++reported;
        auto found = stored.find(key);
        if (found == stored.end()) {
            std::printf("lost %s\n", key.c_str());
            return 6;
        }
        if (std::fabs(found->second - sum) > 0.001) {
            std::printf("changed %s\n", key.c_str());
            return 6;
        }
    }
    // At most one transaction per kill more than reported: the one committed just before it.
    if (static_cast<long>(stored.size()) > reported + kills) {
        std::printf("extra rows: %zu stored, %ld reported\n", stored.size(), reported);
        return 6;
    }
    auto accounts = store.getLogicForType<ledrix::Balance>();
    auto cash = accounts->account(ledrix::BalanceLogic::kDefaultAccountKey);
    if (!cash) {
        std::printf("no default account\n");
        return 4;
    }
    // Expenses lower the account from its opening balance; the recount must come to the same.
    double expected = 0;
    for (const auto& [rowKey, rowSum] : storedRows(store.databasePath(), 7))
        expected += rowSum;
    for (const auto& [rowKey, rowSum] : stored)
        expected -= rowSum;
    accounts->recountNow(*cash);
    const double recounted = cash->sum();
    if (std::fabs(recounted - expected) > 0.001) {
        std::printf("sums differ: recount %.2f, rows %.2f\n", recounted, expected);
        return 7;
    }
    std::printf("ok %ld %zu\n", reported, stored.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ledrix_crash_writer DOCUMENTS write FIRST | check KILLS\n");
        return 2;
    }
    const std::string mode = argv[2];
    setUpLikeTheProgram(argv[1]);
    auto store = ledrix::DatabaseProvider::open(kProfileKey);
    if (!store) {
        std::printf("refused\n");
        return 3;
    }
    int status = mode == "write" && argc > 3   ? write(*store, std::atol(argv[3]))
                 : mode == "check" && argc > 3 ? check(*store, std::atol(argv[3]))
                                               : 2;
    platform::RunLoop::main().runUntilIdle();
    store->closeDatabase();
    ledrix::setOpenDataStore({});
    return status;
}
