// The account side of OFX Direct Connect: whether bank download is offered, which accounts are
// connected, finding the account of a statement, and the downloads, run one at a time on
// "DirectConnectQueue". The download itself is the bank download's (DirectConnectServices); here
// a failed download keeps its error and a copy of the exchange log for the account, every
// download recounts its account, and the delegate hears once the last queued download is done.
#include "logic/accounts/balance_logic.h"
#include "logic/accounts/balance_logic_queues.h"
#include "logic/accounts/direct_connect_hand_off.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/record_keys.h"
#include "store/stored_date.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/reachability.h"
#include "store/profile_schema.h"

#include <set>

namespace ledrix {

bool BalanceLogic::isDirectConnectSupportedCountry() {
    static const std::set<std::string> countries = {"US", "CA"};
    return countries.contains(platform::Locale::currentLocale().countryCode());
}

// Outside the supported countries the answer is still yes as soon as one account uses Direct
// Connect, so a change of the device's region does not take the feature from somebody who has it
// set up.
bool BalanceLogic::isDirectConnectSupported() {
    if (isDirectConnectSupportedCountry())
        return true;
    auto store = provider();
    if (!store)
        return false;
    Statement statement = store->prepareStatement(
        "SELECT count(`primaryKey`) FROM `balance` WHERE `useDirectConnect`=1");
    return store->sqlite3Step(statement) == SQLITE_ROW && sqliteColumnInt(statement, 0) > 0;
}

std::vector<std::shared_ptr<Balance>> BalanceLogic::getArrayDirectConnect() {
    std::vector<std::shared_ptr<Balance>> accounts;
    auto store = provider();
    if (!store)
        return accounts;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `balance` WHERE `isDeleted`=0 AND `useDirectConnect`=1");
    // A row that does not come back as a Balance is left out, so the list holds no null entries.
    while (store->sqlite3Step(statement) == SQLITE_ROW)
        if (auto account = std::dynamic_pointer_cast<Balance>(getObjectWithStatement(statement)))
            accounts.push_back(account);
    return accounts;
}

// Uses the same filter as getArrayDirectConnect but only counts, without building the accounts.
bool BalanceLogic::existUseDirectConnect() {
    auto store = provider();
    if (!store)
        return false;
    Statement statement = store->prepareStatement(
        "SELECT count(`primaryKey`) FROM `balance` WHERE `isDeleted`=0 AND `useDirectConnect`=1");
    return store->sqlite3Step(statement) == SQLITE_ROW && sqliteColumnInt(statement, 0) > 0;
}

// Finds the connected account whose connection agrees in all six fields; one difference, such as
// another user at the same institution, gives null.
std::shared_ptr<Balance> BalanceLogic::cashFlowWithOfxAccount(const OfxConnection& connection) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `balance` WHERE `isDeleted`=0 AND `useDirectConnect`=1 AND `ofxFIId`=? "
        "AND `ofxFIOrganization`=? AND `ofxFIUrl`=? AND `ofxUser`=? AND `ofxServiceType`=? AND "
        "`ofxAccountId`=? LIMIT 1");
    sqliteBindString(statement, 1, connection.fiId);
    sqliteBindString(statement, 2, connection.fiOrganization);
    sqliteBindString(statement, 3, connection.fiUrl);
    sqliteBindString(statement, 4, connection.user);
    sqliteBindInt(statement, 5, connection.serviceType);
    sqliteBindString(statement, 6, connection.accountId);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Balance>(getObjectWithStatement(statement));
}

// A looser search than cashFlowWithOfxAccount: the account number decides, narrowed by the bank
// when that is known, and the account need not have Direct Connect switched on.
std::shared_ptr<Balance> BalanceLogic::getCashFlowByOfxAccountId(const std::string& accountId,
                                                                 const std::string& bankId) {
    auto store = provider();
    // Accounts without a bank account number all have the empty one: it names none of them.
    if (!store || accountId.empty())
        return nullptr;
    Statement statement = store->prepareStatement(
        bankId.empty() ? "SELECT * FROM `balance` WHERE `isDeleted`=0 AND `ofxAccountId`=? LIMIT 1"
                       : "SELECT * FROM `balance` WHERE `isDeleted`=0 AND `ofxAccountId`=? AND "
                         "`ofxBankId`=? LIMIT 1");
    sqliteBindString(statement, 1, accountId);
    // The shorter statement has no second placeholder, so binding one there would fail.
    if (!bankId.empty())
        sqliteBindString(statement, 2, bankId);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Balance>(getObjectWithStatement(statement));
}

// Gives the date of the newest transaction that has the account on either side, limited to types
// with an identifier below 7, or nothing when there is none. The key is bound once for both
// columns.
std::optional<platform::Date> BalanceLogic::getDateLastTransactions(const Balance& account) {
    auto store = provider();
    if (!store)
        return std::nullopt;
    Statement statement = store->prepareStatement(
        "SELECT `transactions`.`date` FROM `transactions`, `transactionType` WHERE "
        "`transactions`.`isDeleted`=0 AND "
        "`transactions`.`transactionTypePrimaryKey`=`transactionType`.`primaryKey` AND "
        "`transactionType`.`identifier`<7 AND (`transactions`.`cashFlowPrimaryKey`=?1 OR " +
        keyedLookup("`transactions`.`secondCashFlowPrimaryKey`", "=?1",
                    !account.primaryKey().empty()) +
        ") ORDER BY `transactions`.`date` DESC LIMIT 1");
    sqliteBindString(statement, 1, account.primaryKey());
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return std::nullopt;
    return dateWithTimeInterval(sqliteColumnDouble(statement, 0));
}

// Does one download from start to end and returns the number of imported transactions; a missing
// store or account gives 0. The queued operations below call it, so that downloads follow one
// another.
int BalanceLogic::downloadOfxTransactionsForCashFlow(const std::shared_ptr<Balance>& account) {
    auto store = provider();
    if (!store || !account)
        return 0;
    auto services = directConnectServices();
    // Cleared before the request, so an error from an earlier download does not stay on the
    // account after a good one.
    account->updateError.reset();
    DirectConnectDownload download = services->loadTransactionsFromBankForCashFlow(account);
    auto& files = platform::FileManager::defaultManager();
    if (download.error) {
        // Works on a copy, because the path of the log is added to it before the account and the
        // services receive it.
        DirectConnectError error = *download.error;
        const std::string log =
            download.logPath.empty() ? BaseProvider::getOfxLogFilePath(false) : download.logPath;
        // The account's key becomes part of a file name only in the key form; a key of any other
        // form (received from elsewhere) gets no copy of the log.
        if (files.fileExistsAtPath(log) && isPathSafeKey(account->primaryKey())) {
            const std::string copy =
                BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey(account->primaryKey());
            // The path is set only when the copy succeeded, so the error does not point to a log
            // that was not written.
            if (files.copyItemAtPath(log, copy))
                error.userInfo["logPath"] = copy;
        }
        account->updateError = error;
        services->handleError(error);
    }
    // The request's own log has served (its copy, when one was made, is the account's).
    if (!download.logPath.empty())
        files.removeItemAtPath(download.logPath);
    // The sum and the status are brought up to date before the delegate is told.
    recountNow(*account);
    account->refreshStatus();
    sendDelegate();
    store->getLogicForType<Transaction>()->perform();
    return download.countImportedTransaction;
}

// Runs one download on the queue and passes its count to report on the main queue. The logic is
// held weakly, so a waiting download does not keep it alive; the account is held strongly until
// the report is done.
void BalanceLogic::queueDownload(const std::shared_ptr<Balance>& account,
                                 std::function<void(int count, bool last)> report) {
    auto state = queues();
    // Raised before the operation is added, so a download that finishes meanwhile already sees
    // this one as pending and does not take itself for the last.
    ++state->pendingDownloads;
    std::weak_ptr<BaseLogic> weak = weak_from_this();
    state->directConnectQueue->addOperation(
        [weak, account, report](platform::Operation& operation) {
            if (operation.isCancelled())
                return;
            auto self = std::static_pointer_cast<BalanceLogic>(weak.lock());
            if (!self)
                return;
            const int count = self->downloadOfxTransactionsForCashFlow(account);
            // Lowering and testing in one expression gives a single download the last place: with
            // two pending, the first to finish gets 1 and the second 0.
            const bool last = --self->queues()->pendingDownloads == 0;
            platform::Queue::main().async([report, count, last] { report(count, last); });
        });
}

// The value of idle was worked out on the download queue and may be old once the main queue gets
// here. If a new download was queued in between, the count is no longer 0, this report is dropped
// and the later download makes its own.
void BalanceLogic::reportToDelegateWhenIdle(
    bool idle, const std::function<void(BalanceLogicDelegate&)>& call) {
    // Only the last of several downloads reports: nothing may be queued or running by now.
    if (!idle || queues()->pendingDownloads.load() != 0)
        return;
    if (auto target = delegate())
        call(*target);
}

// With an account it downloads that one; with null it downloads all connected accounts that have a
// password, as one operation. The delegate is told the outcome in both cases, also when there is
// no network or nothing to download.
void BalanceLogic::downloadOfxTransactionsForItem(const std::shared_ptr<Balance>& account) {
    auto services = directConnectServices();
    std::weak_ptr<BaseLogic> weak = weak_from_this();
    // Looks the text up at once and returns a call for reportToDelegateWhenIdle that carries its
    // own copy of it.
    auto showText = [](const char* key) {
        return [text = localizedString(key)](BalanceLogicDelegate& target) {
            target.directConnectSyncCompleteAndShowText(text);
        };
    };
    if (!platform::Reachability::isNetworkReachable()) {
        services->showAlertWithMessage(localizedString("NoInternetConnection"));
        reportToDelegateWhenIdle(true, showText("DirectConnectNoUpdateDataMessage"));
        return;
    }
    if (account) {
        account->ofxPassword(); // read from the keychain once, here, into the account's cache
        queueDownload(account, [weak, account, showText](int count, bool last) {
            auto self = std::static_pointer_cast<BalanceLogic>(weak.lock());
            if (!self)
                return;
            if (count != 0)
                self->reportToDelegateWhenIdle(last, [account](BalanceLogicDelegate& target) {
                    target.directConnectSyncCompleteAndShowItem(account);
                });
            else
                self->reportToDelegateWhenIdle(last, showText("DirectConnectNoUpdateDataMessage"));
        });
        return;
    }
    std::vector<std::shared_ptr<Balance>> withPassword;
    std::vector<std::shared_ptr<Balance>> withoutPassword;
    // Reading the password here also fills each account's cache before the download queue needs
    // it. Accounts without one are passed to requestPasswords and do not hold up the others.
    for (const auto& connected : getArrayDirectConnect())
        (connected->ofxPassword().empty() ? withoutPassword : withPassword).push_back(connected);
    if (!withoutPassword.empty())
        services->requestPasswords(withoutPassword);
    if (withPassword.empty()) {
        reportToDelegateWhenIdle(true, showText("DirectConnectNoUpdateDataMessage"));
        return;
    }
    auto state = queues();
    // The whole group counts as one pending download, however many accounts it has, and is taken
    // off once after the loop.
    ++state->pendingDownloads;
    state->directConnectQueue->addOperation([weak, withPassword,
                                             showText](platform::Operation& operation) {
        if (operation.isCancelled())
            return;
        auto self = std::static_pointer_cast<BalanceLogic>(weak.lock());
        if (!self)
            return;
        int total = 0;
        std::vector<std::shared_ptr<Balance>> received;
        for (const auto& connected : withPassword) {
            // Leaves the loop but not the operation, so what has arrived from the earlier accounts
            // is still counted and reported.
            if (operation.isCancelled())
                break;
            const int count = self->downloadOfxTransactionsForCashFlow(connected);
            total += count;
            if (count > 0)
                received.push_back(connected);
        }
        const bool last = --self->queues()->pendingDownloads == 0;
        platform::Queue::main().async([weak, total, received, last, showText] {
            auto logic = std::static_pointer_cast<BalanceLogic>(weak.lock());
            if (!logic)
                return;
            if (total == 0) {
                logic->reportToDelegateWhenIdle(last, showText("DirectConnectNoUpdateDataMessage"));
                return;
            }
            logic->perform();
            // When a single account received something, the delegate is shown that account; with
            // more it gets a general text. Counts of 0, 5 and 0 show the second account, 3 and 2
            // show the text.
            if (received.size() == 1)
                logic->reportToDelegateWhenIdle(
                    last, [account = received.front()](BalanceLogicDelegate& target) {
                        target.directConnectSyncCompleteAndShowItem(account);
                    });
            else
                logic->reportToDelegateWhenIdle(last, showText("DirectConnectUpdateDataMessage"));
        });
    });
}

// The delegate hears of the start at once, before anything is queued, and of the end with a text
// once no download is pending. No account means no start message either.
void BalanceLogic::downloadFirstOfxTransactionsForCashFlow(
    const std::shared_ptr<Balance>& account) {
    if (!account)
        return;
    if (auto target = delegate())
        target->directConnectSyncBegin();
    std::weak_ptr<BaseLogic> weak = weak_from_this();
    queueDownload(account, [weak](int count, bool last) {
        auto self = std::static_pointer_cast<BalanceLogic>(weak.lock());
        if (!self)
            return;
        // Done for each finished download, even when others are pending and the report below stays
        // silent.
        self->perform();
        const std::string text = localizedString(count != 0 ? "DirectConnectUpdateDataMessage"
                                                            : "DirectConnectNoUpdateDataMessage");
        self->reportToDelegateWhenIdle(last, [text](BalanceLogicDelegate& target) {
            target.directConnectSyncCompleteAndShowText(text);
        });
    });
}

} // namespace ledrix
