// The future-balance data: for each cash and card account a series of dated points that start
// from the account's balance and add the planned and automatic transactions falling due, step by
// step through the report period.
#include "reports/diagram_report_item_logic.h"

#include "logic/accounts/balance_logic.h"
#include "logic/rules/period_methods.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/transaction_filter.h"
#include "logic/transactions/transaction_logic.h"
#include "logic/transactions/transaction_methods.h"
#include "platform/graphics/font.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/periodicity.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "ui/ui_configuration.h"

#include <algorithm>
#include <set>
#include <utility>

namespace ledrix {

namespace {

// A fixed day length for comparing spans and widening query limits; the step boundaries themselves
// go through PeriodMethods.
constexpr double kFutureDaySeconds = 86400;

// Gives no value when no store is open or it has no default currency; the callers hand that on to
// the rounding call as it is.
std::optional<std::string> defaultCurrencySymbol() {
    auto store = openDataStore();
    auto currency = store ? store->defaultCurrency() : nullptr;
    return currency ? std::optional<std::string>(currency->symbol()) : std::nullopt;
}

// Compares keys, not pointers, because the account of a transaction and the account of a series
// may be separate objects for one record. A null account matches nothing.
bool sameAccountKey(const std::shared_ptr<Balance>& account, const std::string& key) {
    return account && account->primaryKey() == key;
}

// The occurrence lists are shared between accounts, so fillSeries uses this to pick out its own.
// It must run before localChangeBalance, where several types add or subtract without looking at
// the account.
bool touchesAccount(const Transaction& t, const std::string& key) {
    return sameAccountKey(t.cashFlow(), key) || sameAccountKey(t.secondCashFlow(), key) ||
           sameAccountKey(t.liabilities(), key);
}

} // namespace

// Chooses the step by the length of the period, to keep the number of points moderate. Below 61
// days the steps are days, from 61 up to and including 217 they are weeks, beyond that months: a
// 60-day span gives days, 61 gives weeks, 218 gives months.
int DiagramReportItemLogic::stepKind(platform::Date beginDate, platform::Date endDate) {
    const double begin = static_cast<double>(storedSeconds(beginDate));
    const double end = static_cast<double>(storedSeconds(endDate));
    if (begin + 61 * kFutureDaySeconds > end) {
        return kDayStep;
    }
    if (begin + 217 * kFutureDaySeconds >= end) {
        return kWeekStep;
    }
    return kMonthStep;
}

// Returns the start of the following step, not the end of this one. Weeks are counted from the
// given start, not aligned to a weekday. Months run to the end of the calendar month or to endDate
// if that is sooner: from 10 January to 20 March the steps start on 10 January, 1 February and 1
// March, and the next boundary, 21 March, ends the loop in fillSeries.
platform::Date DiagramReportItemLogic::nextStepBoundary(platform::Date start,
                                                        platform::Date endDate, int kind) {
    switch (kind) {
    case kDayStep:
        return PeriodMethods::dateByAddingDays(start, 1);
    case kWeekStep:
        return PeriodMethods::dateByAddingDays(start, 7);
    default:
        return PeriodMethods::dateByAddingDays(
            std::min(PeriodMethods::monthEndDate(start), endDate), 1);
    }
}

DiagramReportItemLogic::Transactions DiagramReportItemLogic::arrayPlannedTransaction(
    const Balance& account, const ReportCondition& condition, std::optional<platform::Date> from,
    platform::Date to) {
    return arrayPlannedTransaction(std::vector<std::string>{account.primaryKey()}, condition, from,
                                   to);
}

// Works in two stages: reads the planned and automatic rows that touch one of the accounts, then
// expands each into its dated occurrences. The result is grouped by plan and not sorted by date
// across plans, so callers must not rely on date order.
DiagramReportItemLogic::Transactions DiagramReportItemLogic::arrayPlannedTransaction(
    const std::vector<std::string>& accountKeys, const ReportCondition& condition,
    std::optional<platform::Date> from, platform::Date to) {
    Transactions result;
    auto store = provider();
    // Without keys no row can match, so the query is skipped; dataFutureBalance gets here this way
    // when no account is checked.
    if (!store || accountKeys.empty()) {
        return result;
    }
    // The values are bound by position, so they must be added in the order of their placeholders
    // in the text: the date, the values of the condition, then the keys for each of the three
    // lists.
    BoundParameters values;
    // The class types are written out, not bound: only then does SQLite take the small index
    // of planned and automatic rows instead of reading every row of the accounts.
    static_assert(Transaction::kPlanned == 1 && Transaction::kAutomatic == 2);
    std::string sql = "SELECT * FROM `transactions` WHERE `isDeleted`=0 AND "
                      "`transactionClassType` IN (1, 2) AND `date`<=?";
    // The extra day lets in a plan stored with a time of day on the last date: with a limit of
    // midnight on 31 March, a plan at 15:00 that day is still read. There is no lower limit,
    // because a repeating plan that began long ago may still fall due in the period.
    values.add(static_cast<double>(storedSeconds(to)) + kFutureDaySeconds);
    // The condition is appended straight after the date test, so its text has to bring its own
    // leading AND.
    sql += condition.text;
    values.append(condition.values);
    // The outer brackets hold the three OR branches together; without them the deleted, type and
    // date tests would apply to the first branch only. Each list needs its own set of
    // placeholders, so two accounts take six.
    sql += " AND (`cashFlowPrimaryKey` IN (";
    sql += values.placeholders(accountKeys);
    sql += ") OR `secondCashFlowPrimaryKey` IN (";
    sql += values.placeholders(accountKeys);
    sql += ") OR `liabilitiesPrimaryKey` IN (";
    sql += values.placeholders(accountKeys);
    sql += "))";
    auto transactions = store->getLogicForType<Transaction>();
    Transactions plans;
    {
        // The inner block destroys the statement before the expansion below starts, so the query
        // is not held open while the occurrences are worked out.
        Statement statement = store->prepareStatement(sql);
        // A failed query gives the same empty list as having no plans; callers cannot tell the two
        // apart.
        if (!statement || values.bindTo(statement) != SQLITE_OK) {
            return result;
        }
        while (store->sqlite3Step(statement) == SQLITE_ROW) {
            if (auto plan = std::dynamic_pointer_cast<Transaction>(
                    transactions->getObjectWithStatement(statement))) {
                plans.push_back(std::move(plan));
            }
        }
    }
    for (const auto& plan : plans) {
        // Rows whose repeat rule is not stored give nothing.
        if (!plan->periodicity() || plan->periodicity()->primaryKey().empty()) {
            continue;
        }
        // An occurrence both overdue and coming counts once.
        std::set<std::int64_t> taken;
        // The overdue pass comes first, so its object is the one kept when both passes give the
        // same second. The set belongs to one plan, so two different plans due at the same second
        // both count.
        for (bool onlyOverdue : {true, false}) {
            for (auto& occurrence :
                 transactions->arrayChildPlanTransaction(*plan, from, to, onlyOverdue)) {
                if (occurrence && taken.insert(storedSeconds(occurrence->date())).second) {
                    result.push_back(std::move(occurrence));
                }
            }
        }
    }
    return result;
}

// Gives the signed change of this account's series in the default currency. Types 0, 1, 3 and 4 do
// not check the account, so the caller must know that the transaction touches it.
double DiagramReportItemLogic::localChangeBalance(const Transaction& t, const Balance& account) {
    const std::string& key = account.primaryKey();
    const bool own = sameAccountKey(t.cashFlow(), key);
    switch (t.typeIdentifier()) {
    case 1:
    case 4:
        return t.defaultCurrencySum();
    case 2:
        // Each side is tested separately: with a sum of 100 and a second sum of 98, the first
        // account changes by −100 and the second by +98. If both are the same account, the change
        // is −2.
        return (own ? -t.defaultCurrencySum() : 0) +
               (sameAccountKey(t.secondCashFlow(), key) ? t.defaultCurrencySecondSum() : 0);
    case 5:
        // A loan received into a card lowers the card's debt by the default-currency amount;
        // the series is in the default currency, so no further rate applies.
        return (own ? t.defaultCurrencySum() : 0) -
               (sameAccountKey(t.liabilities(), key) && t.isBalanceChange() ? t.defaultCurrencySum()
                                                                            : 0);
    case 6:
        // The paying account loses the whole sum, while the liability gains only the principal and
        // the extra payment. With a sum of 500, principal 400 and extra payment 50, the changes
        // are −500 and +450.
        return (own ? -t.defaultCurrencySum() : 0) +
               (sameAccountKey(t.liabilities(), key)
                    ? t.defaultCurrencyPrincipal() + t.defaultCurrencyExtraPayment()
                    : 0);
    case 0:
    case 3:
        return -t.defaultCurrencySum();
    default:
        return 0;
    }
}

// Takes the period from the settings; without settings the series stays as it was, with no points
// added.
void DiagramReportItemLogic::fillDataFutureBalanceItem(
    const std::shared_ptr<FutureBalanceReportItem>& series) {
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    if (settings) {
        fillDataFutureBalanceItem(series, settings->reportsBeginDate(), settings->reportsEndDate());
    }
}

void DiagramReportItemLogic::fillDataFutureBalanceItem(
    const std::shared_ptr<FutureBalanceReportItem>& series, platform::Date beginDate,
    platform::Date endDate) {
    if (!series || !series->item) {
        return;
    }
    const ReportCondition condition =
        conditionStringTransactionForReportOnlyRegisterWithOutCash(false);
    const std::vector<std::string> keys{series->item->primaryKey()};
    // The first list has no lower limit and stops a day before beginDate, the second starts at
    // beginDate. The split keeps an occurrence from entering both the opening balance and a step.
    auto before = arrayPlannedTransaction(keys, condition, std::nullopt,
                                          beginDate.addingTimeInterval(-kFutureDaySeconds));
    auto inPeriod = arrayPlannedTransaction(keys, condition, beginDate, endDate);
    fillSeries(series, beginDate, endDate, before, inPeriod);
}

// Turns one account into points: the opening balance takes in the earlier occurrences, then a
// running balance passes through the steps, and each point holds the balance after its step.
// Points are appended to those already in valueArray, so filling a series twice would repeat its
// steps.
void DiagramReportItemLogic::fillSeries(const std::shared_ptr<FutureBalanceReportItem>& owner,
                                        platform::Date beginDate, platform::Date endDate,
                                        const Transactions& before, const Transactions& inPeriod) {
    FutureBalanceReportItem& series = *owner;
    if (!series.valueArray) {
        series.valueArray.emplace();
    }
    if (!series.item) {
        return;
    }
    const Balance& account = *series.item;
    const std::string& key = account.primaryKey();
    const int kind = stepKind(beginDate, endDate);
    const auto symbol = defaultCurrencySymbol();

    // A credit card enters with its sign turned: a sum of 300 starts the series at −300, and a
    // positive change then moves it towards zero.
    double balance = account.defaultCurrencySum();
    if (account.balanceType() == Balance::kCreditCard) {
        balance = -balance;
    }
    // These occurrences only shift the opening balance; they get no point of their own.
    for (const auto& t : before) {
        if (t && touchesAccount(*t, key)) {
            balance += localChangeBalance(*t, account);
        }
    }

    // The steps first, then each occurrence into its step's bucket in one pass, in list order.
    struct Step {
        platform::Date start;
        platform::Date last; // N − 1 s
    };
    std::vector<Step> steps;
    // The start moves on before the next boundary is worked out from it, so the steps follow one
    // another without gaps or overlaps. If beginDate is after endDate there are no steps and the
    // series gets no points.
    for (platform::Date start = beginDate, next = nextStepBoundary(beginDate, endDate, kind);
         start <= endDate; start = next, next = nextStepBoundary(start, endDate, kind)) {
        steps.push_back({start, next.addingTimeInterval(-1)});
    }
    std::vector<Transactions> buckets(steps.size());
    for (const auto& t : inPeriod) {
        if (!t || !touchesAccount(*t, key)) {
            continue;
        }
        const std::int64_t when = storedSeconds(t->date());
        // Finds the first step whose last second is not before the occurrence, which relies on the
        // steps being in date order. With daily steps from 1 March, 15:00 on 2 March passes over
        // the first step and lands in the second. The check of the start then rejects dates before
        // the first step.
        auto found = std::lower_bound(steps.begin(), steps.end(), when,
                                      [](const Step& step, std::int64_t seconds) {
                                          return storedSeconds(step.last) < seconds;
                                      });
        if (found != steps.end() && storedSeconds(found->start) <= when) {
            buckets[static_cast<std::size_t>(found - steps.begin())].push_back(t);
        }
    }

    const double todayMidnight =
        PeriodMethods::calendarDate(platform::Date::now()).timeIntervalSince1970();
    const platform::Font font = platform::Font::systemFontOfSize(14);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        auto point = std::make_shared<FutureBalanceValueReportItem>();
        // The view reads this back with lock(), so the point refers to its series without owning
        // it; that is why the series arrives here as a shared pointer.
        point->balanceReportItem = owner;
        point->date = steps[i].start;
        // The last step may run past the period, as a week begun two days before the end does, so
        // its end is cut to endDate.
        point->endDate = steps[i].last < endDate ? steps[i].last : endDate;
        // Judged by the start of the step: one starting today is not past, while a week that began
        // two days ago is, even though it contains today. The hour of tolerance absorbs small
        // shifts in midnight, such as a clock change.
        point->isPast = todayMidnight - steps[i].start.timeIntervalSince1970() > 3600;
        int incomes = 0;
        int expenses = 0;
        for (const auto& t : buckets[i]) {
            balance += localChangeBalance(*t, account);
            const bool target = sameAccountKey(t->secondCashFlow(), key);
            // The two totals hold amounts by side, apart from the signed balance. A transfer
            // counts as income on the receiving account, with the second sum, and as an expense on
            // the sending one.
            if (t->isIncome() || target) {
                point->incomeValue +=
                    target ? t->defaultCurrencySecondSum() : t->defaultCurrencySum();
                ++incomes;
            } else {
                point->expenseValue +=
                    t->typeIdentifier() == 6 && sameAccountKey(t->liabilities(), key)
                        ? t->defaultCurrencyPrincipal() + t->defaultCurrencyExtraPayment()
                        : t->defaultCurrencySum();
                ++expenses;
            }
        }
        // A lone occurrence lends the point its own title; several share a general title for each
        // side that occurred. An empty step leaves both strings unset, which
        // dataMergeFutureBalance takes as nothing to add, and its point repeats the previous
        // balance.
        if (buckets[i].size() == 1) {
            (incomes ? point->incomeString : point->expenseString) =
                TransactionMethods::titleStringForWidth(*buckets[i].front(), font, 100);
        } else {
            if (incomes) {
                point->incomeString = localizedString("IncomeTitle");
            }
            if (expenses) {
                point->expenseString = localizedString("ReportItemOutcome");
            }
        }
        point->setValue(balance);
        point->setTitleString(account.name() + ": " +
                              RoundingMethods::bankingRoundingString(balance, symbol));
        series.valueArray->push_back(point);
    }
}

std::vector<std::shared_ptr<FutureBalanceReportItem>> DiagramReportItemLogic::dataFutureBalance() {
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    if (!settings) {
        return {};
    }
    return dataFutureBalance(settings->reportsBeginDate(), settings->reportsEndDate());
}

// Returns a series for each cash account and then each card, but fills only the checked ones; the
// others are there to be offered for choice. dataOnlyCheckedFutureBalance narrows the list for
// drawing.
std::vector<std::shared_ptr<FutureBalanceReportItem>>
DiagramReportItemLogic::dataFutureBalance(platform::Date beginDate, platform::Date endDate) {
    std::vector<std::shared_ptr<FutureBalanceReportItem>> result;
    auto store = provider();
    if (!store) {
        return result;
    }
    auto balances = store->getLogicForType<Balance>();
    auto accounts = balances->arrayCashAssets();
    auto cards = balances->arrayCashLiabilities();
    accounts.insert(accounts.end(), cards.begin(), cards.end());
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    // No value means that no choice is stored, and then each account is checked. A stored but
    // empty list checks none.
    std::optional<std::vector<std::string>> chosen;
    if (settings) {
        if (auto records = settings->futureBalanceArray()) {
            chosen = primaryKeysOf(*records);
        }
    }
    std::vector<std::string> checkedKeys;
    for (std::size_t k = 0; k < accounts.size(); ++k) {
        if (!accounts[k]) {
            continue;
        }
        auto series = std::make_shared<FutureBalanceReportItem>();
        series->item = accounts[k];
        // The colour follows the position in the joined list, not the checked state, so an account
        // keeps its colour when others are switched off.
        series->color = UIConfiguration::reportItemContrastColorAtIndex(static_cast<int>(k));
        series->lightColor = UIConfiguration::lightColor(series->color);
        series->isChecked = !chosen || std::find(chosen->begin(), chosen->end(),
                                                 accounts[k]->primaryKey()) != chosen->end();
        if (series->isChecked) {
            checkedKeys.push_back(accounts[k]->primaryKey());
        }
        result.push_back(series);
    }
    // One query and one expansion for every shown account, per part of the period.
    const ReportCondition condition =
        conditionStringTransactionForReportOnlyRegisterWithOutCash(false);
    // An occurrence between two checked accounts is in the list once, and fillSeries books it on
    // each of them from its own side.
    auto before = arrayPlannedTransaction(checkedKeys, condition, std::nullopt,
                                          beginDate.addingTimeInterval(-kFutureDaySeconds));
    auto inPeriod = arrayPlannedTransaction(checkedKeys, condition, beginDate, endDate);
    for (const auto& series : result) {
        if (series->isChecked) {
            fillSeries(series, beginDate, endDate, before, inPeriod);
        }
    }
    return result;
}

// Adds the series up position by position, without comparing dates, so they must be built over the
// same period. The first one sets the number of steps, the dates and the colours. The checked flag
// is not looked at here, so the list has to be narrowed beforehand. The merged series has no
// account of its own.
std::vector<std::shared_ptr<FutureBalanceReportItem>>
DiagramReportItemLogic::dataMergeFutureBalance(
    const std::vector<std::shared_ptr<FutureBalanceReportItem>>& series) {
    if (series.empty() || !series.front()) {
        return {};
    }
    const auto& first = *series.front();
    auto merged = std::make_shared<FutureBalanceReportItem>();
    merged->color = first.color;
    merged->lightColor = first.lightColor;
    merged->isChecked = true;
    merged->valueArray.emplace();
    const auto symbol = defaultCurrencySymbol();
    const std::size_t count = first.valueArray ? first.valueArray->size() : 0;
    for (std::size_t j = 0; j < count; ++j) {
        const auto& model = *(*first.valueArray)[j];
        auto point = std::make_shared<FutureBalanceValueReportItem>();
        point->date = model.date;
        point->endDate = model.endDate;
        point->isPast = model.isPast;
        point->balanceReportItem = merged;
        int incomes = 0;
        int expenses = 0;
        for (const auto& each : series) {
            if (!each || !each->valueArray || j >= each->valueArray->size()) {
                continue;
            }
            const auto& other = *(*each->valueArray)[j];
            point->setValue(point->value() + other.value());
            // The presence of the string, not a nonzero amount, marks a side as used. A transfer
            // of 100 out and 98 in between two merged accounts adds to both sides, while the total
            // moves by −2.
            if (other.incomeString) {
                point->incomeValue += other.incomeValue;
                point->incomeString = other.incomeString;
                ++incomes;
            }
            if (other.expenseString) {
                point->expenseValue += other.expenseValue;
                point->expenseString = other.expenseString;
                ++expenses;
            }
        }
        // When one series alone has an income, its title stays, so a single named payment is still
        // readable after merging; from two on the general title replaces the last one copied.
        if (incomes >= 2) {
            point->incomeString = localizedString("IncomeTitle");
        }
        if (expenses >= 2) {
            point->expenseString = localizedString("ReportItemOutcome");
        }
        point->setTitleString(localizedString("FiltrTypeAllTitle") + ": " +
                              RoundingMethods::bankingRoundingString(point->value(), symbol));
        merged->valueArray->push_back(point);
    }
    return {merged};
}

// Keeps the order and shares the series objects instead of copying them. Null entries are dropped,
// so the first entry that dataMergeFutureBalance sees is valid whenever the list is not empty.
std::vector<std::shared_ptr<FutureBalanceReportItem>>
DiagramReportItemLogic::dataOnlyCheckedFutureBalance(
    const std::vector<std::shared_ptr<FutureBalanceReportItem>>& series) {
    std::vector<std::shared_ptr<FutureBalanceReportItem>> checked;
    for (const auto& each : series) {
        if (each && each->isChecked) {
            checked.push_back(each);
        }
    }
    return checked;
}

} // namespace ledrix
