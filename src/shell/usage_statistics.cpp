/*
 * Collects usage counts from a profile's store, turns them into coarse range texts and logs them
 * as analytics events. sendStatoraStatisticsDataIfNeed checks the stored report date and recent
 * use, lets buildReport gather the events on the calling thread, and then posts the logging and
 * the new date to the main queue. The bank counter is shared state, registered from elsewhere and
 * guarded by its own mutex. Building a report also resets a stored tap count, so buildReport is
 * not a plain read.
 */
#include "shell/usage_statistics.h"

#include "logic/accounts/balance_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/transactions/transaction_logic.h"

#include "store/account_data_provider.h"
#include "store/balance.h"
#include "store/database_provider.h"
#include "store/plan_item.h"
#include "store/settings_handler.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "store/transaction.h"

#include "platform/foundation/queue.h"
#include "platform/services/analytics.h"

#include <array>
#include <ctime>
#include <mutex>

namespace ledrix {

namespace {

std::mutex& bankCounterMutex() {
    static std::mutex mutex;
    return mutex;
}

// An empty function means that no counter is registered, and the report then shows "0" for added
// banks.
std::function<int(DatabaseProvider&)>& registeredBankCounter() {
    static std::function<int(DatabaseProvider&)> counter;
    return counter;
}

// The date of the oldest change record as the analytics log shows it (UTC, ISO 8601).
std::string statisticsDateText(platform::Date date) {
    // The cast drops fractions of a second. As an example, 86400 gives "1970-01-02T00:00:00Z", 20
    // characters, which fits the 32-byte buffer with its end mark.
    const std::time_t seconds = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace

std::string UsageStatistics::transactionStatoraString(long long count) {
    struct Bucket {
        long long upTo;
        const char* text;
    };
    // The limits must stay in rising order because the first bucket that fits wins: 35 passes over
    // 30 and stops at 40, giving "31-40". A negative count lands in the first bucket, "0".
    static constexpr std::array<Bucket, 12> kBuckets{{{0, "0"},
                                                      {10, "1-10"},
                                                      {20, "11-20"},
                                                      {30, "21-30"},
                                                      {40, "31-40"},
                                                      {70, "41-70"},
                                                      {100, "71-100"},
                                                      {200, "101-200"},
                                                      {300, "201-300"},
                                                      {400, "301-400"},
                                                      {500, "401-500"},
                                                      {1000, "501-1000"}}};
    for (const Bucket& bucket : kBuckets)
        if (count <= bucket.upTo)
            return bucket.text;
    return ">1000";
}

std::string UsageStatistics::balanceStatoraString(long long count) {
    if (count <= 0)
        return "0";
    if (count <= 5)
        return std::to_string(count);
    if (count <= 7)
        return "6-7";
    if (count <= 10)
        return "8-10";
    // Only counts above 10 get here, so the bucket "1-10" does not come out of this method; 11
    // gives "11-20".
    return transactionStatoraString(count);
}

// Replaces the earlier counter; an empty function takes it away again.
void UsageStatistics::setUserBankInfoCounter(std::function<int(DatabaseProvider&)> counter) {
    const std::lock_guard lock(bankCounterMutex());
    registeredBankCounter() = std::move(counter);
}

std::vector<UsageStatistics::Event> UsageStatistics::buildReport(DatabaseProvider& store,
                                                                 double now) {
    const auto settings = store.settingsHandler();
    const auto transactions = store.getLogicForType<Transaction>();
    const auto accounts = store.getLogicForType<Balance>();
    const auto plans = store.getLogicForType<PlanItem>();
    const auto journal = store.getLogicForType<Sync>();
    const platform::Date to(now);
    const platform::Date from(now - kReportInterval);
    // Accounts are counted by kind, and a store without account logic counts as 0 for each kind.
    const auto accountCount = [&](std::int32_t kind) {
        return accounts ? accounts->getStatisticBalanceCount(kind) : 0;
    };

    Event data{"Statistics data", {}};
    // Without transaction logic these four parameters are left out altogether, while the account
    // and budget counts below are still written as "0".
    if (transactions) {
        data.parameters["Number of Planned Transactions (all)"] =
            plannedTransactionStatoraString(transactions->getStatisticPlannedTransactionsCount());
        data.parameters["Number of Automatic Transactions (all)"] =
            plannedTransactionStatoraString(transactions->getStatisticAutomaticTransactionsCount());
        data.parameters["Number of Transactions (last month)"] = transactionStatoraString(
            transactions->getStatisticRegisteredTransactionsCount(from, to));
        data.parameters["Number of Imported Transactions (last month)"] =
            transactionStatoraString(transactions->getStatisticImportedTransactionsCount(from, to));
    }
    data.parameters["Number of Accounts(Cash Assets)"] = balanceStatoraString(accountCount(0));
    data.parameters["Number of Accounts(Credit card)"] = balanceStatoraString(accountCount(1));
    data.parameters["Number of Accounts(Assets)"] = balanceStatoraString(accountCount(2));
    data.parameters["Number of Accounts(Liabilities)"] = balanceStatoraString(accountCount(3));
    // Kept in a variable because the event for a single cash account reports the same number
    // again.
    const int planLines = plans ? plans->getStatisticPlanItemCount() : 0;
    data.parameters["Number of Budget"] = balanceStatoraString(planLines);
    data.parameters["Number of Budgeted Category"] =
        balanceStatoraString(plans ? plans->getStatisticDifferentPlanItemCount() : 0);

    // Without a journal or a change record the date stays empty, and the date parameter is left
    // out of both events that would carry it.
    const std::optional<platform::Date> firstChange =
        journal ? journal->earlySystemDate() : std::nullopt;
    Event directConnect{"Statistics Direct Connect data", {}};
    if (accounts) {
        directConnect.parameters["Number of Accounts(Cash Assets) use direct connect"] =
            balanceStatoraString(accounts->getStatisticDirectConnectBalanceCount(0));
        directConnect.parameters["Number of Accounts(Credit card) use direct connect"] =
            balanceStatoraString(accounts->getStatisticDirectConnectBalanceCount(1));
    }
    directConnect.parameters["Count Direct Connect Sync"] =
        balanceStatoraString(settings ? settings->countDirectConnectButtonTap() : 0);
    // The reset must follow the reading above, or the report would show "0". It takes effect while
    // the report is built, before the events are logged.
    if (settings)
        settings->setCountDirectConnectButtonTap(0);
    if (firstChange)
        directConnect.parameters["System Date First Transactions"] =
            statisticsDateText(*firstChange);
    // The counter is copied under the lock and called after it, so a slow counter does not hold up
    // registration and one that registers another does not deadlock.
    std::function<int(DatabaseProvider&)> bankCounter;
    {
        const std::lock_guard lock(bankCounterMutex());
        bankCounter = registeredBankCounter();
    }
    directConnect.parameters["Count User Add Bank"] =
        balanceStatoraString(bankCounter ? bankCounter(store) : 0);

    // This event is part of the report even when it has no parameters.
    Event banks{"Statistics Direct Connect Bank data", {}};
    if (accounts && transactions)
        for (const auto& account : accounts->getArrayDirectConnect())
            banks.parameters[account->ofx().bankName] = transactionStatoraString(
                transactions->transactionsImportedCountForBalance(*account, from, to));

    std::vector<Event> events{std::move(data), std::move(directConnect), std::move(banks)};
    // The event is added only for exactly one account of kind 0; with none or with two the report
    // has four events instead of five.
    if (accountCount(0) == 1) {
        Event oneCash{"Statistics One Cash Account", {}};
        oneCash.parameters["Number of Transactions (all)"] =
            transactionStatoraString(transactions ? transactions->getTransactionsCount() : 0);
        if (firstChange)
            oneCash.parameters["System Date First Transactions"] = statisticsDateText(*firstChange);
        oneCash.parameters["Number of Budget"] = balanceStatoraString(planLines);
        events.push_back(std::move(oneCash));
    }
    // The number of profiles comes from the shared profiles store, not from the store of the open
    // profile.
    const auto profiles = BaseSettingsHandler::profilesStore();
    events.push_back(
        {"Statistics data 2",
         {{"Count of Profiles",
           balanceStatoraString(profiles ? profiles->getStatisticProfileCount() : 0)}}});
    return events;
}

void UsageStatistics::sendStatoraStatisticsDataIfNeed(DatabaseProvider& store) {
    const auto settings = store.settingsHandler();
    if (!settings)
        return;
    const double now = platform::Date::now().timeIntervalSince1970();
    const std::optional<platform::Date> last = settings->dateSendStatoraStatistics();
    // The first run starts the waiting time from now, so the first report covers a period that
    // began after the date was stored.
    if (!last) {
        settings->setDateSendStatoraStatistics(platform::Date(now));
        return;
    }
    // With a last report at 1000000, a run at 3591999 still waits and a run at 3592000 goes on,
    // since the difference is then exactly 2592000 seconds.
    if (now - last->timeIntervalSince1970() < kReportInterval)
        return;
    const auto transactions = store.getLogicForType<Transaction>();
    const platform::Date from(now - kReportInterval);
    const platform::Date to(now);
    const int used = transactions
                         ? transactions->getStatisticRegisteredTransactionsCount(from, to) +
                               transactions->getStatisticImportedTransactionsCount(from, to)
                         : 0;
    // The stored date is left alone here, so the next call checks again instead of waiting another
    // 30 days.
    if (used < 1)
        return;
    std::vector<Event> events = buildReport(store, now);
    // The block owns its events and its copy of the settings handler and does not refer to the
    // store, which is only a reference in this method.
    platform::Queue::main().async([events = std::move(events), settings, now] {
        for (const Event& event : events)
            platform::Analytics::shared().logEvent(event.name, event.parameters);
        // Stores the time the report was built for, not the time it is logged, so the next
        // interval joins on to this one.
        settings->setDateSendStatoraStatistics(platform::Date(now));
    });
}

} // namespace ledrix
