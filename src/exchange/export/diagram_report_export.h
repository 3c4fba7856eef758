// DiagramReportExport: the export half of the report logic. It turns a chunk of export rows into
// the text of one CSV or QIF file, collects the export rows of the report filter, and writes the
// HTML text reports. The report data itself (DiagramReportItemLogic) stays in the reports
// library; the export driver of this library calls the writers once per chunk of at most 1000
// rows and saves each text as one file.
//
//   DiagramReportExport writers(store);
//   std::string csv = writers.createReportCSV(rows);          // UTF-8 text, saved as UTF-16
//   std::string qif = writers.createReportQIF(rows, true);     // saved as UTF-8
//
// Rows come newest first (as the transaction queries list them); both writers emit them from
// the last to the first, so a file runs from the oldest transaction to the newest.
//
// Rules kept by the writers (each mended from the first form of the files and tested):
//  1. A CSV field that holds the separator, a double quote, CR or LF is quoted as RFC 4180 says,
//     inner quotes doubled; the header row follows the same rule.
//  2. The QIF amount of a balance adjustment is its signed amount as posted, so importing the
//     file moves the balance the way the books moved it.
//  3. QIF rows of several accounts are written per account, in each account's own currency, so
//     that a block's amounts add up to its account's worth: a transfer in both blocks, a card's
//     or liability's opening balance and adjustments as amounts owed. A category is written
//     "Parent:Child", without a blank after the colon.
//  4. The CSV running balance of a row is the balance of its account before the row's date, plus
//     the row, plus the rows of that account and date written before it. It is computed from one
//     pass over the account's rows in date order, starting from the balance the object found for
//     that account in the previous chunk (or from one balance query), never from one query per
//     row. A writer object therefore serves one export: make a new one for the next.
#pragma once

#include "platform/foundation/date.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

class BaseProvider;
class Categories;
class ReportTransaction;
class Transaction;
struct BudgetReportItem;

// An asset's cash-flow report item (its inflows and outflows by category), filled by the report
// data's asset cash-flow (DiagramReportItemLogic::dataAssetCashFlow).
class AssetsReportItem;

class DiagramReportExport {
public:
    using Rows = std::vector<std::shared_ptr<ReportTransaction>>;
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    // The balances of accounts from their rows dated before a point (whole seconds), at the
    // start and at the end of the last chunk written.
    struct KnownBalances {
        struct Point {
            double at = 0;
            std::map<std::string, double> before;
        };
        std::optional<Point> atStart;
        std::optional<Point> atEnd;
    };

    explicit DiagramReportExport(std::weak_ptr<BaseProvider> provider);

    // CSV and QIF writers ---------------------------------------------------------------------
    // The CSV text of the rows: a header line and one line per row, every field followed by the
    // separator (";" under a decimal-comma locale, else ","); empty text for no rows.
    std::string createReportCSV(const Rows& rows);
    // The QIF text of the rows; empty text for no rows. Rows of one account: the "!Type:" line and
    // a record of six lines per row; with `forExport` the account type comes from the export
    // settings, else from the report filter's single account. Rows of several accounts: one
    // block per account ("!Account" with its name and QIF type, then its "!Type:" line and
    // records), limited to the filter's accounts when it names some; a transfer is written in
    // both of its accounts' blocks with "L[other account]", signed as it moves each.
    std::string createReportQIF(const Rows& rows, bool forExport);
    // The field as it goes into a CSV line: quoted, with inner quotes doubled, when it holds the
    // separator, a double quote, CR or LF; otherwise unchanged.
    static std::string wrapperCSVString(std::string_view field, std::string_view separator);
    // True when the rows belong to more than one account (amounts then go into the default
    // currency), and for no rows; false when the first row has no account.
    static bool isDefaultCurrency(const Rows& rows);
    // The currency symbol of the first row's account; the default currency's for no rows or no
    // account.
    std::string getCurrencySymbol(const Rows& rows) const;

    // Export rows of the report filter, system transactions included, newest first; nothing in
    // the system calls them.
    Rows dataCSV();
    Rows dataQIF() { return dataCSV(); }

    // Text reports (HTML mail bodies that no screen offers) ------------------------------------
    // The transactions sorted into one table per type 0 to 6 with a total each.
    std::string createReportTransactions(const Transactions& transactions, platform::Date beginDate,
                                         platform::Date endDate);
    // One cash-flow step per day, week or month (0, 1, 2) of the report period, with the plan
    // and the actual amounts of the categories and their sub-categories.
    std::vector<BudgetReportItem>
    createCashFlowTextReportItemsWithData(const std::vector<std::shared_ptr<Categories>>& data,
                                          int periodType);
    // The cash-flow table of the steps.
    std::string createReportStringCashFlowTextReport(const std::vector<BudgetReportItem>& items,
                                                     bool showPlan, int periodType);
    // The statement of an asset's cash flow in the report period: its value, debt and equity,
    // its inflows and outflows (line by line with `detailAssets`) and the net total. Empty text
    // without an item or when building it fails.
    std::string createAssetsCashFlowReportString(const AssetsReportItem* item, bool detailAssets);

private:
    std::shared_ptr<BaseProvider> provider() const { return provider_.lock(); }
    // Default-currency mode, the currency symbol of the file.
    std::string fileCurrencySymbol(const Rows& rows, bool defaultCurrency) const;

    std::weak_ptr<BaseProvider> provider_;
    // Balances found by the CSV writer, the starting points of the next chunk's running balance.
    KnownBalances knownBalances_;
};

} // namespace ledrix
