// The usage statistics of the open profile: once every 30 days, and only while the profile is
// in use, its counts go to the usage-analytics log as bucket texts such as "11-20" (no amount,
// name or key other than bank names). The refresh after start runs it on the store's load
// queue; the events are logged and the report date stored on the main queue.
//
//   UsageStatistics::sendStatoraStatisticsDataIfNeed(*store);
//
// States per profile: never reported (no date; the first run stores the date and sends nothing),
// waiting (date younger than 30 days), due (a report is sent at the first refresh that finds
// registered or imported transactions in the last 30 days). The date moves only when a report
// is handed to the analytics log, and the Direct Connect count restarts at 0 with every report.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ledrix {

class DatabaseProvider;

class UsageStatistics {
public:
    static constexpr double kReportInterval = 2592000; // 30 days

    // One analytics event: its name and its text parameters.
    struct Event {
        std::string name;
        std::map<std::string, std::string> parameters;
    };

    // Decides and builds the report; logs it on the main queue.
    static void sendStatoraStatisticsDataIfNeed(DatabaseProvider& store);
    // The events of a report over the 30 days before `now`, in the order they are logged.
    // Reads and resets the stored Direct Connect count.
    static std::vector<Event> buildReport(DatabaseProvider& store, double now);

    // The transaction bucket: "0", "1-10", "11-20" ... "501-1000", ">1000".
    static std::string transactionStatoraString(long long count);
    // The account bucket: the count itself up to 5, then "6-7", "8-10" and the transaction
    // bucket above 10.
    static std::string balanceStatoraString(long long count);
    static std::string plannedTransactionStatoraString(long long count) {
        return balanceStatoraString(count);
    }

    // The banks the user added to the bank directory (OfxBankInfoLogic::getUserBankInfoArray),
    // registered by the bank download; 0 until it is.
    static void setUserBankInfoCounter(std::function<int(DatabaseProvider&)> counter);
};

} // namespace ledrix
