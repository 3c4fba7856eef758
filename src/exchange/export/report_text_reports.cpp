// The HTML text reports of the report logic: mail bodies that no screen offers yet (the
// transactions by type, the cash-flow table and its steps, the asset statement). Every text that
// comes from the books is escaped, so a description such as "<b>" reads as typed in the mail.
#include "exchange/export/diagram_report_export.h"

#include "logic/budgets/budget_report_item.h"
#include "logic/reference/category_logic.h"
#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/posting_rules.h"
#include "reports/asset_report_items.h"
#include "reports/diagram_report_item_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/budget_info.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include <array>

namespace ledrix {

namespace {

// Works in one pass over the source, so the ampersands it writes are not escaped again: "A & B"
// becomes "A &amp; B". It expects raw text; escaping the same text twice would show the entity
// itself in the mail. Single quotes stay as they are, so the result suits element text and
// double-quoted attributes.
std::string htmlEscapedForReport(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        // Multi-byte UTF-8 characters come through intact, since none of their bytes equals one of
        // the four ASCII characters above.
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Empty when there is no open store or no default currency; the reports are still built then, with
// an empty symbol passed to the amount formatting.
std::string textReportDefaultSymbol() {
    auto store = openDataStore();
    auto currency = store ? store->defaultCurrency() : nullptr;
    return currency ? currency->symbol() : std::string();
}

// Returns unescaped text, which the callers pass through textReportCell. A name "Card" with the
// description "salary" gives "Card (salary)", and a missing account gives an empty cell, so the
// columns of the row stay aligned.
std::string textReportAccountName(const std::shared_ptr<Balance>& account) {
    if (!account)
        return {};
    if (account->description().empty())
        return account->name();
    return account->name() + " (" + account->description() + ")";
}

// Only text is escaped. The attributes go into the tag as given, so they must be markup written in
// the code and not words from the books.
std::string textReportCell(std::string_view text, std::string_view attributes = {}) {
    std::string cell = "<td";
    if (!attributes.empty())
        cell += " " + std::string(attributes);
    return cell + ">" + htmlEscapedForReport(text) + "</td>";
}

std::string textReportHeaderCell(const char* key) {
    return "<th>" + htmlEscapedForReport(localizedString(key)) + "</th>";
}

// The index is the transaction type identifier, so the order is fixed and the length must match
// the seven sections and the loop over them.
constexpr const char* kTypeTitleKeys[] = {
    "TransactionType_0", "TransactionType_1", "TransactionType_2", "TransactionType_3",
    "TransactionType_4", "TransactionType_5", "TransactionType_6"};

} // namespace

// Sorts the transactions into one bucket per type, then writes a table with its own total for each
// bucket that has rows. The two dates only appear in the heading; they filter nothing, so the
// caller passes the transactions already chosen for that period.
std::string DiagramReportExport::createReportTransactions(const Transactions& transactions,
                                                          platform::Date beginDate,
                                                          platform::Date endDate) {
    std::array<Transactions, 7> sections;
    // Walking backwards reverses the order of the input inside each section: a list with the
    // newest first is printed with the oldest first.
    for (auto t = transactions.rbegin(); t != transactions.rend(); ++t) {
        if (!*t)
            continue;
        const std::int32_t type = (*t)->typeIdentifier();
        // The range check protects the array index. A transaction of another type appears in no
        // table and in no total.
        if (type >= 0 && type < 7)
            sections[type].push_back(*t);
    }
    const Formatters& formatters = Formatters::shared();
    const std::string defaultSymbol = textReportDefaultSymbol();
    std::string html = "<html><body style=\"font-family: Tahoma, sans-serif; font-size: 11pt\">";
    html += "<h2>" + htmlEscapedForReport(localizedString("ReportMailHeader")) + "<br/>" +
            htmlEscapedForReport(formatters.stringFromBeginDate(std::optional(beginDate),
                                                                std::optional(endDate), 1000)) +
            "</h2>";
    for (int type = 0; type < 7; ++type) {
        const Transactions& rows = sections[type];
        if (rows.empty())
            continue;
        // A transfer has six columns: date, description, then account and sum for each side. The
        // other types have five: date, description, one column that depends on the type, account
        // and sum. The header, the rows and the colspan of the total must all agree on this.
        const bool transfer = type == PostingRules::kTransfer;
        html += "<h3>" + htmlEscapedForReport(localizedString(kTypeTitleKeys[type])) + "</h3>";
        html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>";
        html += textReportHeaderCell("DateItem");
        html += textReportHeaderCell("DescriptionCellTitle");
        switch (type) {
        case PostingRules::kExpense:
            html += textReportHeaderCell("ReportMailSubItemOutcome");
            break;
        case PostingRules::kIncome:
            html += textReportHeaderCell("IncomeTitle");
            break;
        case PostingRules::kTransfer:
            html += textReportHeaderCell("CashFlowCellName");
            html += textReportHeaderCell("SumCellTitle");
            html += textReportHeaderCell("SecondCachFlowCellName");
            html += textReportHeaderCell("SecondSumCellTitle");
            break;
        case PostingRules::kAssetPurchase:
        case PostingRules::kAssetSale:
            html += textReportHeaderCell("AssetsTitle");
            break;
        // Takes the types not named above, and the row switch below uses the same split, so a case
        // added to one must be added to the other.
        default:
            html += textReportHeaderCell("LiabilitiesCellName");
            break;
        }
        if (!transfer) {
            html += textReportHeaderCell("CashFlowCellName");
            html += textReportHeaderCell("SumCellTitle");
        }
        html += "</tr>";

        double total = 0;
        double secondTotal = 0;
        for (const auto& t : rows) {
            // Rows show amounts in the currency of their own account, falling back to the default
            // symbol when the account or its currency is missing.
            auto symbolOf = [](const std::shared_ptr<Balance>& account) {
                return account && account->currency() ? account->currency()->symbol()
                                                      : textReportDefaultSymbol();
            };
            html += "<tr>";
            // A transaction without a date is printed with the date value 0 rather than dropped,
            // so it still counts visibly towards the total.
            html += textReportCell(
                formatters.shortDateTimeString(t->date().value_or(platform::Date(0))));
            html += textReportCell(t->description());
            switch (type) {
            case PostingRules::kExpense:
            case PostingRules::kIncome:
                html += textReportCell(t->category() ? t->category()->fullName() : std::string());
                break;
            case PostingRules::kTransfer:
                html += textReportCell(textReportAccountName(t->cashFlow()));
                html += textReportCell(
                    RoundingMethods::bankingRoundingString(t->sum(), symbolOf(t->cashFlow())));
                html += textReportCell(textReportAccountName(t->secondCashFlow()));
                html += textReportCell(RoundingMethods::bankingRoundingString(
                    t->secondSum(), symbolOf(t->secondCashFlow())));
                break;
            case PostingRules::kAssetPurchase:
            case PostingRules::kAssetSale:
                html += textReportCell(textReportAccountName(t->assets()));
                break;
            default:
                html += textReportCell(textReportAccountName(t->liabilities()));
                break;
            }
            if (!transfer) {
                html += textReportCell(textReportAccountName(t->cashFlow()));
                html += textReportCell(
                    RoundingMethods::bankingRoundingString(t->sum(), symbolOf(t->cashFlow())));
            }
            html += "</tr>";
            // Rows of one table can be in different currencies, so the total adds the default
            // currency sums and not the figures printed in the rows.
            total += t->defaultCurrencySum();
            if (transfer)
                secondTotal += t->defaultCurrencySecondSum();
        }
        // Rounded once, after adding, so rounding differences of single rows do not build up in
        // the total.
        std::string totalText = RoundingMethods::bankingRoundingString(
            RoundingMethods::bankingRounding(total), defaultSymbol);
        // The two sides of a transfer are totalled apart and shown as "first / second", since
        // their default currency sums may differ.
        if (transfer)
            totalText += " / " + RoundingMethods::bankingRoundingString(
                                     RoundingMethods::bankingRounding(secondTotal), defaultSymbol);
        html += "<tr><td colspan=\"" + std::to_string(transfer ? 6 : 5) + "\" align=\"right\"><b>" +
                htmlEscapedForReport(localizedString("InOutcomeTotalTitle") + ": " + totalText) +
                "</b></td></tr></table>";
    }
    html += "</body></html>";
    return html;
}

// Cuts the report period from the settings into consecutive steps and adds up plan and fact of the
// given categories for each one. Without a provider or settings the result is empty, and so it is
// when the period begins after its end.
std::vector<BudgetReportItem> DiagramReportExport::createCashFlowTextReportItemsWithData(
    const std::vector<std::shared_ptr<Categories>>& data, int periodType) {
    std::vector<BudgetReportItem> items;
    auto store = provider();
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    if (!store || !settings)
        return items;
    auto categories = store->getLogicForType<Categories>();
    const platform::Date beginDate = settings->reportsBeginDate();
    const platform::Date endDate = settings->reportsEndDate();
    // 0 means days and 1 means weeks; any other value, negative ones included, falls through to
    // months.
    const int kind = periodType == 0   ? DiagramReportItemLogic::kDayStep
                     : periodType == 1 ? DiagramReportItemLogic::kWeekStep
                                       : DiagramReportItemLogic::kMonthStep;
    for (platform::Date start = beginDate; start <= endDate;) {
        platform::Date next = DiagramReportItemLogic::nextStepBoundary(start, endDate, kind);
        // A boundary that does not move forward would keep the loop on the same step forever, so
        // the steps collected so far are returned.
        if (next <= start)
            break;
        BudgetReportItem item;
        item.date = start;
        // Ends an interval of 1 before the next step starts, so neighbouring steps do not count
        // the same moment twice.
        item.endDate = next.addingTimeInterval(-1);
        // Sums stop at the end of the report even if the step reaches past it, while item.endDate
        // keeps the uncut end that is printed as the period.
        const platform::Date stepEnd = std::min(*item.endDate, endDate);
        double planIncome = 0, factIncome = 0, planOutcome = 0, factOutcome = 0;
        for (const auto& category : data) {
            if (!category)
                continue;
            // Plan and fact are filled for exactly the dates that budgetInfoFrom is then asked
            // for, so these calls must come first and use the same bounds. A category without a
            // line for the step adds nothing.
            categories->fillSubItemPlan(*category, start, stepEnd);
            categories->fillSubItemFact(*category, start, stepEnd);
            auto line = category->budgetInfoFrom(start, stepEnd);
            if (!line)
                continue;
            if (category->isIncome()) {
                planIncome += line->planDefaultCurrencySum();
                factIncome += line->factDefaultCurrencySum();
            } else {
                // Outcome sums are stored with the sign the line gives them; the table turns the
                // sign when it prints them.
                planOutcome += line->planDefaultCurrencySum();
                factOutcome += line->factDefaultCurrencySum();
            }
        }
        item.setPlanIncomeSum(planIncome);
        item.setFactIncomeSum(factIncome);
        item.setPlanOutcomeSum(planOutcome);
        item.setFactOutcomeSum(factOutcome);
        items.push_back(item);
        start = next;
    }
    return items;
}

// Prints one row per step with its income, outcome, total and running total, then a closing row.
// The heading takes its dates from the settings, not from the items, so both should come from the
// same report period. periodType only affects how the period of a row is written.
std::string DiagramReportExport::createReportStringCashFlowTextReport(
    const std::vector<BudgetReportItem>& items, bool showPlan, int periodType) {
    const Formatters& formatters = Formatters::shared();
    const std::string symbol = textReportDefaultSymbol();
    // The test for zero is on the unrounded value: exactly 0 prints as a dash, while a tiny amount
    // is still rounded and printed as a figure.
    auto amount = [&](double value) {
        return value == 0 ? std::string("-")
                          : RoundingMethods::bankingRoundingString(
                                RoundingMethods::bankingRounding(value), symbol);
    };
    auto factColour = [](double value) {
        return value > 0 ? "green" : value < 0 ? "#ff2222" : "black";
    };
    // Unlike facts, a positive plan stays black, so green marks only money that has really come
    // in.
    auto planColour = [](double value) { return value < 0 ? "#ee0000" : "black"; };
    // One cell: the plan above the fact when plans are shown.
    auto figures = [&](double plan, double fact) {
        std::string cell = "<td align=\"right\">";
        if (showPlan)
            cell += "<font color=\"" + std::string(planColour(plan)) + "\">" +
                    htmlEscapedForReport(amount(plan)) + "</font><br/>";
        cell += "<font color=\"" + std::string(factColour(fact)) + "\">" +
                htmlEscapedForReport(amount(fact)) + "</font></td>";
        return cell;
    };
    // Names the figures in the order in which a cell stacks them, plan first, and drops the plan
    // when it is not shown.
    const std::string columnNote =
        showPlan ? " (" + localizedString("PlanTitle") + "/" + localizedString("FactTitle") + ")"
                 : " (" + localizedString("FactTitle") + ")";

    std::string html = "<html><body style=\"font-family: Tahoma, sans-serif; font-size: 11pt\">";
    html += "<h2>" + htmlEscapedForReport(localizedString("CashFlowReportMailHeader"));
    if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler())
        html += "<br/>" + htmlEscapedForReport(formatters.stringFromBeginDate(
                              std::optional(settings->reportsBeginDate()),
                              std::optional(settings->reportsEndDate()), 1000));
    html += "</h2><table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">";
    html += "<tr bgcolor=\"gray\" style=\"color: white\"><th>" +
            htmlEscapedForReport(localizedString("DateItem")) + "</th>";
    for (const char* key : {"CashFlowSubItemIncome", "CashFlowSubItemOutcome",
                            "InOutcomeTotalTitle", "CashFlowSubItemCompoundedTotal"})
        html += "<th>" + htmlEscapedForReport(localizedString(key) + columnNote) + "</th>";
    html += "</tr>";

    double planIncome = 0, planOutcome = 0, factIncome = 0, factOutcome = 0;
    // Both running sums start at 0, so the last column shows the change since the start of the
    // report and includes no opening balance.
    double planRunning = 0;
    double factRunning = 0;
    for (const BudgetReportItem& item : items) {
        // All four sums are tested, not the total: a step with income 50 and outcome 50 is still
        // printed. Skipping an empty step leaves a gap in the dates but cannot change the sums.
        if (item.planIncomeSum() == 0 && item.planOutcomeSum() == 0 && item.factIncomeSum() == 0 &&
            item.factOutcomeSum() == 0)
            continue;
        const double planTotal = item.planSum();
        const double factTotal = item.factSum();
        // Updated before the row is written, so a row includes its own step: totals of 100, -30
        // and 20 show 100, 70 and 90.
        planRunning += planTotal;
        factRunning += factTotal;
        planIncome += item.planIncomeSum();
        planOutcome += item.planOutcomeSum();
        factIncome += item.factIncomeSum();
        factOutcome += item.factOutcomeSum();
        const platform::Date begin = item.date.value_or(platform::Date(0));
        // Step types 0 to 2 print as a range, and other values print the start date alone. An item
        // without an end repeats its start date.
        const std::string period =
            periodType >= 0 && periodType <= 2
                ? formatters.shortDateString(begin) + " - " +
                      formatters.shortDateString(item.endDate.value_or(begin))
                : formatters.mediumDateNoTimeString(begin);
        // Outcomes are negated so that they read as money leaving and take the red colour: an
        // outcome of 40 becomes -40. An outcome of 0 becomes -0.0, which still equals 0 and prints
        // as a dash.
        html += "<tr>" + textReportCell(period) +
                figures(item.planIncomeSum(), item.factIncomeSum()) +
                figures(-item.planOutcomeSum(), -item.factOutcomeSum()) +
                figures(planTotal, factTotal) + figures(planRunning, factRunning) + "</tr>";
    }
    // Written even when no step had figures, in which case its cells hold dashes. The last cell
    // repeats the final running total.
    html += "<tr bgcolor=\"gray\"><td>" +
            htmlEscapedForReport(localizedString("InOutcomeTotalTitle")) + "</td>" +
            figures(planIncome, factIncome) + figures(-planOutcome, -factOutcome) +
            figures(planIncome - planOutcome, factIncome - factOutcome) +
            figures(planRunning, factRunning) + "</tr></table></body></html>";
    return html;
}

// Builds the statement of one asset: its current value, debt and equity, then inflows and
// outflows, then the overall figure. An empty string means there is no statement, either because
// the item or its detail is missing or because a standard exception was thrown on the way.
std::string DiagramReportExport::createAssetsCashFlowReportString(const AssetsReportItem* item,
                                                                  bool detailAssets) {
    if (!item || !item->detail)
        return {};
    try {
        const DetailAssetsReportItem& detail = *item->detail;
        const std::string symbol = textReportDefaultSymbol();
        auto row = [&](const std::string& title, double value, bool strong) {
            const std::string colour = value < 0 ? "#FF0000" : "15760A";
            std::string figure = htmlEscapedForReport(RoundingMethods::bankingRoundingString(
                RoundingMethods::bankingRounding(value), symbol));
            std::string label = htmlEscapedForReport(title);
            // The bold tags are added after escaping; the other way round they would appear as
            // text in the mail.
            if (strong) {
                figure = "<b>" + figure + "</b>";
                label = "<b>" + label + "</b>";
            }
            return "<tr><td>" + label + "</td><td align=\"right\"><font color=\"" + colour + "\">" +
                   figure + "</font></td></tr>";
        };
        // A list of lines under its heading, with its total; the lines only in the detailed form.
        auto section = [&](const char* headingKey, const DetailAssetsReportItem::Lines& lines) {
            std::string html = "<tr><td colspan=\"2\"><h3>" +
                               htmlEscapedForReport(localizedString(headingKey)) +
                               "</h3></td></tr>";
            double total = 0;
            for (const auto& line : lines) {
                if (!line)
                    continue;
                // Added whether or not the line is printed, so both forms show the same total:
                // lines of 100 and 50 give 150 even when only the total row is written.
                total += line->sum;
                if (detailAssets)
                    html += row(line->name, line->sum, false);
            }
            return html + row(localizedString("InOutcomeTotalTitle"), total, true);
        };

        std::string html =
            "<html><body style=\"font-family: Tahoma, sans-serif; font-size: 11pt\"><h2>" +
            htmlEscapedForReport(item->name());
        // Without settings the heading simply has no dates; the level two heading is closed after
        // this branch, so the markup stays balanced either way.
        if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler())
            html += "<br/>" + htmlEscapedForReport(Formatters::shared().stringFromBeginDate(
                                  std::optional(settings->reportsBeginDate()),
                                  std::optional(settings->reportsEndDate()), 300));
        html += "<br/>" + htmlEscapedForReport(localizedString("ReportTypeBudgetName")) + "</h2>";
        html += "<table cellspacing=\"0\" cellpadding=\"2\">";
        html += row(localizedString("CurrentValue"), detail.currentValue, false);
        html += row(localizedString("CreditCardSumCellTitle"), detail.currentValueDebt, false);
        html += row(localizedString("Equity"), detail.currentValueEquity, false);
        html += section("Inflows", detail.incomeArray);
        html += section("Outflows", detail.outcomeArray);
        // Taken from the item as stored, not worked out from the two section totals above.
        html += row(localizedString("OverAllTotal"), item->cashFlow, true);
        return html + "</table></body></html>";
    } catch (const std::exception&) {
        // The text built so far is local to the try block and is discarded, so a half-written
        // statement is never returned.
        return {};
    }
}

} // namespace ledrix
