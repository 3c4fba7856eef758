// Writes the plan-against-actual trees of the generated book to standard output, every figure at
// full precision, so that two builds can be compared byte for byte after a change meant to keep
// the results:
//
//   build/bench/report_dump > before.txt     # ... change, rebuild ...
//   build/bench/report_dump > after.txt && cmp before.txt after.txt
//
// It covers five windows (a month, a year, the whole book, a window that cuts two months, one past
// the book's today), the groupings 0 to 3 and four filters (none, one account's cleared rows,
// chosen categories and payees, system rows shown), each on a freshly opened profile and again on
// the same profile. The key of the "no payee" / "no class" node is new on every run and is left
// out.
#include "book_store.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/settings_lookup_logic.h"
#include "logic/rules/period_methods.h"
#include "reports/diagram_report_item_logic.h"
#include "store/balance.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/foundation/run_loop.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using ledrix::Date;
using ledrix::DiagramReportItem;
using ledrix::DiagramReportItemLogic;
using ledrix::PeriodMethods;
using ledrix::ReportItem;
using ledrix::TransactionFilter;

void dumpNode(const ReportItem& node, int depth, const std::vector<std::string>& maskedNames) {
    bool masked = false;
    for (const auto& name : maskedNames)
        masked = masked || node.name == name;
    std::printf("%*s%s [%s] value=%a", depth * 2, "", node.name.c_str(),
                masked ? "-" : node.primaryKey().c_str(), node.value);
    if (const auto* diagram = dynamic_cast<const DiagramReportItem*>(&node))
        std::printf(" plan=%a fact=%a income=%d", diagram->planValue, diagram->factValue,
                    diagram->isIncome ? 1 : 0);
    std::printf(" color=%a,%a,%a,%a image=%s others=%d\n", node.color.red, node.color.green,
                node.color.blue, node.color.alpha, node.imageName.c_str(), node.isOthers ? 1 : 0);
    for (const auto& child : node.items)
        if (child)
            dumpNode(*child, depth + 1, maskedNames);
}

Date dayBefore(Date date) {
    return Date(date.timeIntervalSince1970() - 86400);
}

Date monthStart(Date date) {
    return PeriodMethods::beginPeriodDate(date, platform::CalendarUnit::month);
}

} // namespace

int main() {
    const bench::GeneratedBook& book = bench::largeBook();
    const Date today(static_cast<double>(book.lastDate));
    const Date thisMonth = monthStart(today);
    const Date lastMonth = monthStart(dayBefore(thisMonth));
    Date yearAgo = thisMonth;
    for (int i = 0; i < 12; ++i)
        yearAgo = monthStart(dayBefore(yearAgo));
    const std::vector<std::pair<Date, Date>> windows = {
        {lastMonth, dayBefore(thisMonth)},
        {yearAgo, dayBefore(thisMonth)},
        {Date(static_cast<double>(book.firstDate)), today},
        {Date(lastMonth.timeIntervalSince1970() + 14 * 86400),
         Date(thisMonth.timeIntervalSince1970() + 9 * 86400)},
        {Date(today.timeIntervalSince1970() + 86400),
         Date(today.timeIntervalSince1970() + 95 * 86400)},
    };

    std::vector<std::pair<std::string, std::optional<TransactionFilter>>> filters;
    filters.emplace_back("none", std::nullopt);
    TransactionFilter base;
    base.classTypes = {ledrix::Transaction::kRegistered, ledrix::Transaction::kImported};
    TransactionFilter oneAccount = base;
    oneAccount.cashFlow = {book.accounts.front().primaryKey};
    oneAccount.clearedTransaction = 1;
    filters.emplace_back("one account, cleared", oneAccount);
    TransactionFilter chosen = base;
    for (std::size_t i = 0; i < book.categoryKeys.size(); i += 3)
        chosen.category.push_back(book.categoryKeys[i]);
    for (std::size_t i = 0; i < book.payeeKeys.size(); i += 4)
        chosen.payee.push_back(book.payeeKeys[i]);
    filters.emplace_back("categories and payees", chosen);
    TransactionFilter system = base;
    system.showSystemTransaction = true;
    filters.emplace_back("system rows", system);

    const std::vector<std::string> maskedNames = {ledrix::localizedString("NotPayee"),
                                                  ledrix::localizedString("NotClassType")};
    for (const auto& [name, filter] : filters) {
        for (const auto& [begin, end] : windows) {
            for (std::int64_t grouping = 0; grouping <= 3; ++grouping) {
                auto store = bench::BookStore::open(book);
                ledrix::installLogicSettingsLookup();
                auto settings = std::make_shared<ledrix::BaseSettingsHandler>(
                    book.profileFolder + "/SettingsData.plist", store);
                ledrix::BaseSettingsHandler::setDefaultBaseSettingHandler(settings);
                auto balances = store->getLogicForType<ledrix::Balance>();
                for (std::int32_t kind = ledrix::Balance::kCash;
                     kind <= ledrix::Balance::kLiability; ++kind)
                    balances->getArrayByBalanceTypeIsList(kind, true);
                platform::RunLoop::main().runUntilIdle();
                auto reports = store->getLogicForType<DiagramReportItem>();
                for (const char* round : {"fresh", "reused"}) {
                    TransactionFilter windowed;
                    if (filter) {
                        windowed = *filter;
                        windowed.from = begin;
                        windowed.to = end;
                    }
                    const auto roots =
                        reports->dataPlanActual(begin, end, grouping, filter ? &windowed : nullptr);
                    std::printf("== filter %s, %.0f..%.0f, grouping %lld, %s: review %d\n",
                                name.c_str(), begin.timeIntervalSince1970(),
                                end.timeIntervalSince1970(), static_cast<long long>(grouping),
                                round, reports->needReviewAppear());
                    for (const auto& root : roots)
                        if (root)
                            dumpNode(*root, 0, maskedNames);
                }
                ledrix::BaseSettingsHandler::setDefaultBaseSettingHandler({});
                ledrix::setSettingsLookup(nullptr);
                ledrix::setOpenDataStore({});
            }
        }
    }
    return 0;
}
