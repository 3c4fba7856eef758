// DiagramReportItemLogic: the report data of the open profile. It turns the books into the trees
// and series of the report kinds (plan against actual, assets and liabilities), the pie slices of
// any list of items, and the report filter as a condition with bound values for the report
// queries. Results are built fresh on every call and handed over whole; nothing is stored.
//
//   auto reports = std::make_shared<DiagramReportItemLogic>(store);
//   auto roots = reports->dataPlanActual(settings->reportsBeginDate(), settings->reportsEndDate());
//   auto slices = DiagramReportItemLogic::sortedArrayByAsc(roots[0]->items, false);
//   ReportCondition condition = reports->conditionStringTransactionForReportOnlyRegister(true);
//   sql += " AND (" + condition.text + ")";        // registered-only: a conjunction to wrap
#pragma once

#include "logic/reference/category_logic.h"
#include "logic/rules/bound_parameters.h"
#include "logic/transactions/transaction_condition.h"
#include "logic/transactions/transaction_filter.h"
#include "reports/asset_report_items.h"
#include "reports/report_items.h"
#include "store/base_logic.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ledrix {

class BaseSettingsHandler;

class BaseGuideObject;
class Categories;
class Currency;
class Transaction;

// A condition on the table `transactions` and the values of its parameters, in order. Without
// its registered-only part it is a run of " AND ..." tests that follows an existing test of a
// query (the empty text for no filter); with it, a conjunction the caller wraps as one test.
struct ReportCondition {
    std::string text;
    BoundParameters values;
};

// The keys of the report filter's lists, as the settings hold them.
struct ReportFilterKeys {
    std::vector<std::string> categories;
    std::vector<std::string> payees;
    std::vector<std::string> classTypes;
    std::vector<std::string> cashFlows;
    std::vector<std::string> transactionTypes;
    // 0 every row, 1 cleared only, 2 uncleared only.
    std::int64_t clearedTransaction = 0;
};

class DiagramReportItemLogic : public BaseLogic {
public:
    using Items = std::vector<std::shared_ptr<ReportItem>>;
    using Nodes = std::vector<std::shared_ptr<DiagramReportItem>>;
    // Orders two items; true when the first goes before the second.
    using Order = std::function<bool(const ReportItem&, const ReportItem&)>;

    // Fixed keys of the report's own nodes, the same in every profile.
    static constexpr const char* kIncomeRootKey = "52B22FC3-E2D0-4F36-BFE7-6EE18D1330A5";
    static constexpr const char* kOutcomeRootKey = "FF4F0C7A-3EEF-46DB-B04A-A8E0944101C8";
    static constexpr const char* kAssetsRootKey = "81995467-E93A-4757-9A00-CAF96AE9A30A";
    static constexpr const char* kLiabilitiesRootKey = "CBEA098A-7F0A-481C-B73B-A85C1F9BCC66";
    static constexpr const char* kCashFlowGroupKey = "0339D489-BA54-44D8-8672-FA95C2E84FA3";
    static constexpr const char* kOtherAssetsGroupKey = "4B824375-FFCD-4466-8778-2A76DF9E35FC";
    static constexpr const char* kCreditCardGroupKey = "F2709B91-28EC-451A-94FA-5AC77480BBC3";
    static constexpr const char* kOtherLiabilitiesGroupKey = "A133BC65-FA20-491D-92C2-99289E09DAAC";

    explicit DiagramReportItemLogic(std::weak_ptr<BaseProvider> provider);

    // Plan against actual -----------------------------------------------------------------------
    // [income root, expense root] of the period under the report filter and grouping of the
    // settings, in the default currency; also sets needReviewAppear.
    Nodes dataPlanActual(platform::Date beginDate, platform::Date endDate);
    // The grouping of dataPlanActual with the grouping given (0 category, 1 payee, 2 class); a
    // filter given as a value (an export's) takes the place of the settings' report filter.
    Nodes dataPlanActual(platform::Date beginDate, platform::Date endDate, std::int64_t grouping,
                         const TransactionFilter* filter = nullptr);
    // Appends one node per category row of the side under the root and adds their figures to it.
    // `facts`, when given, are the side's facts already read in the category grouping,
    // `readAhead` the side's plan lines and the category rows already read.
    void
    fillDiagramReportItemGroupByCategory(DiagramReportItem& root, platform::Date beginDate,
                                         platform::Date endDate, bool isIncome,
                                         const TransactionFilter* filter = nullptr,
                                         const CategoryLogic::ReportFacts* facts = nullptr,
                                         const CategoryLogic::ReportReadAhead* readAhead = nullptr);
    // The payee (or, for a ClassType placeholder, class) nodes of one side, each holding its
    // category nodes; lines and transactions without a record count under the placeholder.
    // `facts`, when given, are the side's facts already read in the payee (class) grouping,
    // `readAhead` the side's plan lines and the category rows already read.
    Items subItems(const std::shared_ptr<BaseGuideObject>& placeholder, platform::Date beginDate,
                   platform::Date endDate, bool isIncome, const TransactionFilter* filter = nullptr,
                   const CategoryLogic::ReportFacts* facts = nullptr,
                   const CategoryLogic::ReportReadAhead* readAhead = nullptr);
    // The level of the store-rating request left by the last plan-against-actual computation:
    // 1 either side, 3 income side, 2 expense side, 0 neither.
    int needReviewAppear() const { return needReviewAppear_.load(); }
    // The level for I income and E expense nodes, PI and PE planned income and expense
    // categories.
    static int reviewLevel(int incomeCount, int outcomeCount, int planIncomeCount,
                           int planOutcomeCount);

    // Orders and totals -------------------------------------------------------------------------
    // `factValue` descending, then `planValue` descending.
    static Order sortedDescriptors();
    // `value` descending.
    static Order valueDescriptors();
    // Totals every inner node from its children (plan and fact) and sorts the children; stable.
    static void sortItem(ReportItem& node, const Order& order);
    static void reSortItem(ReportItem& node) { sortItem(node, sortedDescriptors()); }
    // The pie slices of a list: items above 4.5 % of the total in single precision, the others
    // gathered in one "OtherTitle" slice, sorted by plan or fact descending.
    static Nodes sortedArrayByAsc(const Items& items, bool isPlan);
    // Two nodes "IncomeTitle" and "OutcomeTitle" holding the sums of their sides' items.
    static Nodes arrayDiagramItemByPieViewWith(const Nodes& incomeItems, const Nodes& outcomeItems);
    // One node per category whose budget line of the period (filled here as the budget tab
    // fills it) has a plan or a fact, every one with `addZero`: its name, image and key, the
    // palette colour of its place in the list, its plan and fact in the given currency (none:
    // the default currency), income for flow type 1; in the standard order.
    Nodes
    arrayDiagramItemByCategoryArray(const std::vector<std::shared_ptr<Categories>>& categories,
                                    bool addZero, platform::Date beginDate, platform::Date endDate,
                                    const std::shared_ptr<Currency>& currency);

    // Assets and liabilities --------------------------------------------------------------------
    // [assets root, liabilities root], each only when it has accounts, under the report filter's
    // accounts.
    Items dataAssetsLiabilities();
    // The nodes of the accounts, all of them or those chosen.
    static Items arrayAssetsLiabilitiesForSourceBalanceArray(
        const std::vector<std::shared_ptr<Balance>>& accounts,
        const std::vector<std::string>& chosenKeys);
    // Sets every node's value to its total (its own value for a leaf, its children's otherwise).
    static double calcSumForReportSubItem(ReportItem& node);
    // Sorts the children and gives each the palette colour of its position, down the tree.
    static void setColorForReportSubItem(ReportItem& node, const Order& order);

    // Report filter conditions ------------------------------------------------------------------
    static ReportCondition conditionStringTransactionForReport(const ReportFilterKeys& filter,
                                                               bool allowEmptyCategory,
                                                               bool onlyRegister);
    // The whole report filter of the settings, empty categories allowed.
    ReportCondition conditionStringTransactionForReportOnlyRegister(bool onlyRegister) const;
    // The same without the accounts.
    ReportCondition
    conditionStringTransactionForReportOnlyRegisterWithOutCash(bool onlyRegister) const;
    // The report filter of the settings as keys.
    static ReportFilterKeys reportFilterKeys();
    // The transactions of the report period under the report filter: registered and imported
    // rows, with or without the system ones.
    static TransactionFilter reportTransactionFilter(const BaseSettingsHandler& settings,
                                                     bool showSystemTransaction);
    // The restrictions of the filter as the shared transaction condition builds them.
    static TransactionFilterKeys transactionFilterKeys(const ReportFilterKeys& filter,
                                                       bool allowEmptyCategory, bool onlyRegister);

    // Transactions of the report --------------------------------------------------------------
    // The registered and imported transactions of the report period under the report filter,
    // system transactions left out, newest first; read-only rows, not the identity map's
    // records, without repeat rules.
    std::vector<std::shared_ptr<Transaction>> dataTransactions();

    // Future balance ----------------------------------------------------------------------------
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    // Step kinds of a series.
    static constexpr int kDayStep = 0;
    static constexpr int kWeekStep = 1;
    static constexpr int kMonthStep = 2;
    // Day steps below 61 days, week steps up to 217 days, month steps beyond.
    static int stepKind(platform::Date beginDate, platform::Date endDate);
    // The start of the step after the one starting at `start`.
    static platform::Date nextStepBoundary(platform::Date start, platform::Date endDate, int kind);
    // The occurrences from `from` (none: from the first) to `to` of the planned and automatic
    // transactions of the account that meet the condition: each plan's overdue occurrences,
    // then its coming ones, an occurrence listed in both counted once.
    Transactions arrayPlannedTransaction(const Balance& account, const ReportCondition& condition,
                                         std::optional<platform::Date> from, platform::Date to);
    // The same for several accounts in one query and one expansion.
    Transactions arrayPlannedTransaction(const std::vector<std::string>& accountKeys,
                                         const ReportCondition& condition,
                                         std::optional<platform::Date> from, platform::Date to);
    // The change the transaction makes to the account's balance, in the default currency.
    static double localChangeBalance(const Transaction& t, const Balance& account);
    // Computes the points of the series over the report period of the settings.
    void fillDataFutureBalanceItem(const std::shared_ptr<FutureBalanceReportItem>& series);
    // The same over a given period.
    void fillDataFutureBalanceItem(const std::shared_ptr<FutureBalanceReportItem>& series,
                                   platform::Date beginDate, platform::Date endDate);
    // One series per live cash account, then per live credit card; the chosen ones (all when the
    // future-balance list is none) are checked and filled.
    std::vector<std::shared_ptr<FutureBalanceReportItem>> dataFutureBalance();
    std::vector<std::shared_ptr<FutureBalanceReportItem>>
    dataFutureBalance(platform::Date beginDate, platform::Date endDate);
    // One series summing the points of all, by position; empty for none.
    static std::vector<std::shared_ptr<FutureBalanceReportItem>>
    dataMergeFutureBalance(const std::vector<std::shared_ptr<FutureBalanceReportItem>>& series);
    static std::vector<std::shared_ptr<FutureBalanceReportItem>> dataOnlyCheckedFutureBalance(
        const std::vector<std::shared_ptr<FutureBalanceReportItem>>& series);

    // Asset cash flow ---------------------------------------------------------------------------
    using AssetLines = DetailAssetsReportItem::Lines;
    // One item per live asset account: its value, debt and equity, and what flowed in and out of
    // it in the report period through its linked liabilities and categories, under the report
    // filter and the report context's class; largest whole-number cash flow first.
    std::vector<std::shared_ptr<AssetsReportItem>> dataAssetCashFlow();
    // The registered and imported transactions of the category (or, below, of the liability
    // account) in the report period under the report filter, system transactions left out,
    // newest first.
    Transactions getTransactionArrayByCategoryPrimaryKeyForReportAssets(const std::string& key);
    Transactions getTransactionArrayByLiabilitesPrimaryKeyForReport(const std::string& key);
    // The first line standing for the category key; none when no line does.
    static std::shared_ptr<AssetIncomeOutcomeReportItem>
    getAsetsIncomeOutcomeReportItemAtPrimaryKey(const std::string& key, const AssetLines& lines);

private:
    // The report-period transactions whose column (a fixed name) holds the key.
    Transactions reportTransactionsWithKey(const char* column, const std::string& key);
    // Fills the series from the occurrences before the period and those in it (both over any
    // accounts; those of other accounts are skipped).
    void fillSeries(const std::shared_ptr<FutureBalanceReportItem>& series,
                    platform::Date beginDate, platform::Date endDate, const Transactions& before,
                    const Transactions& inPeriod);

    std::atomic<int> needReviewAppear_{0};
};

} // namespace ledrix
