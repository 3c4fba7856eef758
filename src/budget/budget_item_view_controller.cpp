/*
 * Shows one category's plan and fact sums for a year as a chart with statistics below, and opens
 * the line editor or the transaction list for the selected bar. loadData picks the year,
 * queueChartPeriods computes the bars on a background queue, and the result is installed on the
 * main queue. Editing and listing work only after an install has enabled them. Store changes
 * reload the chart at once if this screen is on top, otherwise when it next appears.
 */
#include "budget/budget_item_view_controller.h"

#include "budget/budget_item_edit_view_controller.h"
#include "budget/transaction_list_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/base_table_view.h"
#include "ui/chart_view.h"
#include "ui/ui_configuration.h"

#include "logic/plans/plan_item_logic.h"
#include "logic/plans/plan_item_periods.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/rules/formatters.h"
#include "logic/rules/period_methods.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/periodicity.h"
#include "store/plan_item.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <cmath>

namespace ledrix {
namespace {

// Below this an amount counts as none (the single-precision epsilon of the stored figures).
constexpr double kBudgetDetailZero = 1.1920928955078125e-7;
// The order fixes the row numbers used by the accessors: 0 average plan, 1 total plan, 2 average
// fact, 3 total fact. Reordering the keys means changing the accessors too.
constexpr const char* kBudgetStatisticTitleKeys[4] = {"AveragePlanTitle", "TotalPlanTitle",
                                                      "AverageFactTitle", "TotalFactTitle"};

std::shared_ptr<DatabaseProvider> budgetDetailDataProvider() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

// Both ends count as inside. Callers take the first match, so a date shared by two periods would
// go to the earlier bar.
bool budgetDetailPeriodHolds(const BudgetItemViewController::ChartPeriod& period,
                             platform::Date date) {
    return period.beginDate.timeIntervalSinceReferenceDate() <=
               date.timeIntervalSinceReferenceDate() &&
           date.timeIntervalSinceReferenceDate() <= period.endDate.timeIntervalSinceReferenceDate();
}

} // namespace

// --- Statistics cell -----------------------------------------------------------------------------

BudgetStatisticTableViewCell::BudgetStatisticTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    // Each pass appends one title and one value, so the same index reaches both labels of a row.
    // Titles are final here; the values get their text from installChartPeriods.
    for (int row = 0; row < 4; ++row) {
        auto title = std::make_shared<platform::Label>();
        title->setFont(platform::Font::boldSystemFontOfSize(Formatters::kSystemFontSize));
        title->setTextColor(UIConfiguration::systemBraunColor());
        title->setBackgroundColor(platform::Color::clearColor());
        title->setText(localizedString(kBudgetStatisticTitleKeys[row]));
        contentView()->addSubview(title);
        titleLabels_.push_back(title);
        auto value = std::make_shared<platform::Label>();
        value->setFont(platform::Font::systemFontOfSize(Formatters::kSystemFontSize));
        value->setTextColor(UIConfiguration::systemBraunColor());
        value->setBackgroundColor(platform::Color::clearColor());
        value->setTextAlignment(platform::TextAlignment::Right);
        contentView()->addSubview(value);
        valueLabels_.push_back(value);
    }
}

std::string BudgetStatisticTableViewCell::averagePlanText() const {
    return valueLabels_[0]->text();
}
void BudgetStatisticTableViewCell::setAveragePlanText(const std::string& text) {
    valueLabels_[0]->setText(text);
}
std::string BudgetStatisticTableViewCell::totalPlanText() const {
    return valueLabels_[1]->text();
}
void BudgetStatisticTableViewCell::setTotalPlanText(const std::string& text) {
    valueLabels_[1]->setText(text);
}
std::string BudgetStatisticTableViewCell::averageFactText() const {
    return valueLabels_[2]->text();
}
void BudgetStatisticTableViewCell::setAverageFactText(const std::string& text) {
    valueLabels_[2]->setText(text);
}
std::string BudgetStatisticTableViewCell::totalFactText() const {
    return valueLabels_[3]->text();
}
void BudgetStatisticTableViewCell::setTotalFactText(const std::string& text) {
    valueLabels_[3]->setText(text);
}

// Splits the content into two equal columns and four rows inside a 10 point margin. Bounds of 300
// by 100 give columns of floor(280 / 2) = 140 and rows of floor(80 / 4) = 20, so titles start at x
// 10, values at x 150, and rows at y 10, 30, 50 and 70.
void BudgetStatisticTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Rect area = contentView()->bounds();
    const double x = area.origin.x + 10;
    const double width = std::floor((area.size.width - 20) / 2);
    const double rowHeight = std::floor((area.size.height - 20) / 4);
    for (std::size_t row = 0; row < 4; ++row) {
        const double y = area.origin.y + 10 + std::floor(rowHeight * static_cast<double>(row));
        titleLabels_[row]->setFrame({x, y, width, rowHeight});
        valueLabels_[row]->setFrame({x + width, y, width, rowHeight});
    }
}

// --- Screen --------------------------------------------------------------------------------------

BudgetItemViewController::BudgetItemViewController(std::shared_ptr<Categories> category)
    : UIBaseTableViewController(1, 0), item_(std::move(category)) {
    setHidesBottomBarWhenPushed(true);
    if (item_) {
        // Gives periodicityType_ a value before the first load; installChartPeriods later replaces
        // it with the type the bars were built with.
        if (const auto line = item_->firstPlanItem(); line && line->periodicity())
            periodicityType_ = line->periodicity()->periodicityType();
    }
}

// Undoes the four registrations made in viewDidLoad. Pointers that were never set or have expired
// lock to null, so this also holds when the view was never loaded.
BudgetItemViewController::~BudgetItemViewController() {
    if (const auto logic = transactionLogic_.lock())
        logic->removeTarget(this);
    if (const auto logic = currencyLogic_.lock())
        logic->removeTarget(this);
    if (const auto logic = planItemLogic_.lock())
        logic->removeTarget(this);
    if (const auto logic = categoryLogic_.lock())
        logic->removeTarget(this);
}

void BudgetItemViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto self = std::static_pointer_cast<BudgetItemViewController>(sharedFromThis());
    if (const auto store = budgetDetailDataProvider()) {
        const auto transactions = store->getLogicForType<Transaction>();
        const auto currencies = store->getLogicForType<Currency>();
        const auto plans = store->getLogicForType<PlanItem>();
        const auto categories = store->getLogicForType<Categories>();
        transactionLogic_ = transactions;
        currencyLogic_ = currencies;
        planItemLogic_ = plans;
        categoryLogic_ = categories;
        // The four sources share one handler. They can call it before the chart exists, which is
        // why dataUpdated tests chartView_.
        if (transactions)
            transactions->addTarget(self, &BudgetItemViewController::dataUpdated);
        if (currencies)
            currencies->addTarget(self, &BudgetItemViewController::dataUpdated);
        if (plans)
            plans->addTarget(self, &BudgetItemViewController::dataUpdated);
        if (categories)
            categories->addTarget(self, &BudgetItemViewController::dataUpdated);
    }
    if (item_)
        setTitleText(item_->fullNameWithoutDescription());
    editButton_ =
        UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24}, localizedString("EditButtonTitle"));
    editButton_->addTarget(self, &BudgetItemViewController::editButtonClick,
                           platform::ControlEventTouchUpInside);
    setRightButton(editButton_);

    const platform::Rect chartFrame{9, 46, 302, 200};
    chartView_ = std::make_shared<UIChartView>(chartFrame);
    chartView_->setBarTitle(localizedString("PlanTitle"));
    chartView_->setLineTitle(localizedString("FactTitle"));
    chartView_->addLeftButtonTarget(self, &BudgetItemViewController::leftButtonClick,
                                    platform::ControlEventTouchUpInside);
    chartView_->addRightButtonTarget(self, &BudgetItemViewController::rightButtonClick,
                                     platform::ControlEventTouchUpInside);
    view()->addSubview(chartView_);

    tableView()->setFrame({7, 244, 306, view()->bounds().size.height - 273});
    tableView()->setScrollEnabled(false);
    statisticTableViewCell_ =
        std::make_shared<BudgetStatisticTableViewCell>("BudgetStatisticTableViewCell");
    transactionsCell_ = std::make_shared<UIBaseTableViewCell>(std::string());
    transactionsCell_->textLabel()->setText(localizedString("TransactionsPageTitle"));
    transactionsCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);

    loadIndicatorView_ = std::make_shared<LoadIndicatorView>(chartFrame);
    loadIndicatorView_->setIndicatorType(5);
    loadIndicatorView_->setLoadIndicatorColor(platform::Color::brownColor());
    view()->addSubview(loadIndicatorView_);

    noDateLabel_ = std::make_shared<platform::Label>();
    noDateLabel_->setBackgroundColor(platform::Color::clearColor());
    noDateLabel_->setTextColor(UIConfiguration::titleStringShadowColor());
    noDateLabel_->setShadowColor(UIConfiguration::titleStringColor());
    noDateLabel_->setTextAlignment(platform::TextAlignment::Center);
    noDateLabel_->setFont(platform::Font::systemFontOfSize(20));
    noDateLabel_->setText(localizedString("NoData"));
    // Text and font must be set before measuring. The label is a child of the chart, so its frame
    // counts from the chart's own corner, not from the origin of chartFrame: text of 80 by 24 in
    // the 302 by 200 chart lands at x 151 - 40 + 5 = 116 and y 100 - 12 = 88.
    const platform::Size text = platform::sizeWithFont(noDateLabel_->text(), noDateLabel_->font());
    noDateLabel_->setFrame({chartFrame.size.width / 2 - text.width / 2 + 5,
                            chartFrame.size.height / 2 - text.height / 2, text.width, text.height});
    noDateLabel_->setHidden(true);
    chartView_->addSubview(noDateLabel_);

    // Actions stay off until the first install. loadData comes last because it needs the indicator
    // and the chart made above.
    setActionsEnabled(false);
    loadData();
}

// The flag also blocks selectedPeriod, so taps on the transactions row are ignored along with the
// edit button until bars are installed.
void BudgetItemViewController::setActionsEnabled(bool enabled) {
    periodsLoaded_ = enabled;
    if (editButton_)
        editButton_->setEnabled(enabled);
}

// True when the line in planItem_ has not begun or has already ended. A line without an end date
// is never past, and without a line or begin date the answer is false. A line for January to March
// seen in June is outside, so its January begin decides the year shown and the bar selected.
bool BudgetItemViewController::lineOutsideToday() const {
    const platform::Date now = platform::Date::now();
    return planItem_ && planItem_->beginDate() &&
           ((*planItem_->beginDate() > now) ||
            (planItem_->endDate() && *planItem_->endDate() < now));
}

void BudgetItemViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    if (dataChanged_ && chartView_)
        loadData();
}

// Only the top screen reloads at once; a covered one records the change and leaves the work to
// viewWillAppear.
void BudgetItemViewController::dataUpdated() {
    dataChanged_ = true;
    const auto navigation = navigationController();
    if (chartView_ && navigation && navigation->topViewController().get() == this)
        loadData();
}

// Chooses the year by priority: the begin of a line outside today, then beginPeriodDate_, then
// now. The year is worked out anew each time, so a reload returns from a year reached with the
// arrows.
void BudgetItemViewController::loadData() {
    platform::Date reference = platform::Date::now();
    if (lineOutsideToday())
        reference = *planItem_->beginDate();
    else if (beginPeriodDate_)
        reference = *beginPeriodDate_;
    chartBeginDate_ = PeriodMethods::beginPeriodDate(reference, platform::CalendarUnit::year);
    chartEndDate_ = PeriodMethods::endPeriodDateFor(chartBeginDate_, platform::CalendarUnit::year);
    queueChartPeriods(true);
}

void BudgetItemViewController::queueChartPeriods(bool selectBeginPeriod) {
    if (!loadIndicatorView_ || !item_)
        return;
    loadIndicatorView_->showLoadIndicator();
    const auto category = item_;
    const auto currency = item_->actualCurrency();
    const auto plans = planItemLogic_.lock();
    // The line supplies the repeat rule for the bars: the one given to the screen, else the
    // category's first, else one made from the settings.
    std::shared_ptr<PlanItem> line = planItem_ ? planItem_ : item_->firstPlanItem();
    if (!line) {
        // The settings' repeat rule from the start of its current period.
        line = std::make_shared<PlanItem>();
        std::shared_ptr<Periodicity> rule;
        if (const auto store = budgetDetailDataProvider())
            if (const auto settings = store->settingsHandler())
                rule = settings->periodicityType();
        if (!rule)
            rule = std::make_shared<Periodicity>();
        line->setPeriodicity(rule);
        const platform::Date begin = PeriodMethods::beginPeriodDate(
            platform::Date::now(), Periodicity::convertPeriodicityType(rule->periodicityType()));
        line->setBeginDate(begin);
        line->setEndDate(PlanItemPeriods(*line).getEndPeriondDateFor(begin));
    }
    // The job dereferences the periodicity, so a line without one gets a default before queuing.
    if (!line->periodicity())
        line->setPeriodicity(std::make_shared<Periodicity>());
    // The job works on these local copies, so turning to another year meanwhile cannot change the
    // dates it is using.
    const platform::Date chartBegin = chartBeginDate_;
    const platform::Date chartEnd = chartEndDate_;
    const double chartWidth = chartView_->bounds().size.width;
    // Weak, so that a queued job does not keep a closed screen alive; its result is then dropped.
    const std::weak_ptr<BudgetItemViewController> weakSelf =
        std::static_pointer_cast<BudgetItemViewController>(sharedFromThis());
    const std::weak_ptr<PlanItemLogic> weakPlans = plans;
    loadIndicatorView_->q_loadData()->async([=] {
        // The temporary from lock() lives until the end of this whole expression, so the plan
        // logic stays alive during the build. If it is already gone, null is passed and the sums
        // are skipped.
        auto loaded = std::make_shared<ChartPeriods>(
            buildChartPeriods(weakPlans.lock().get(), category, currency, *line->periodicity(),
                              chartBegin, chartEnd, chartWidth));
        // Views are touched only on the main queue, so the finished periods travel there in a
        // shared pointer. selectBeginPeriod must follow the install, which sets a selection of its
        // own.
        platform::Queue::main().async([weakSelf, loaded, selectBeginPeriod] {
            const auto screen = weakSelf.lock();
            if (!screen)
                return;
            screen->installChartPeriods(std::move(*loaded));
            if (selectBeginPeriod)
                screen->selectBeginPeriod();
        });
    });
}

BudgetItemViewController::ChartPeriods BudgetItemViewController::buildChartPeriods(
    PlanItemLogic* plans, const std::shared_ptr<Categories>& category,
    const std::shared_ptr<Currency>& currency, const Periodicity& rule, platform::Date chartBegin,
    platform::Date chartEnd, double chartWidth) {
    // Works from its arguments alone and touches no member of the screen, which lets it run on the
    // background queue.
    ChartPeriods loaded;
    loaded.caption = Formatters::shared().stringFromBeginDate(chartBegin, chartEnd, chartWidth);
    loaded.periodicityType = rule.periodicityType();
    const auto unit = Periodicity::convertPeriodicityType(rule.periodicityType());
    const int filtr = rule.convertPeriodicityTypeToFiltr();
    const platform::Date now = platform::Date::now();
    const PlanItemLogic::CategoryList list{category};
    // Starts with the period that holds chartBegin, which for weeks can begin before the year
    // does, and goes on while a begin is not past chartEnd. A monthly rule over a year that opens
    // on the first of a month gives twelve bars.
    for (platform::Date begin = PeriodMethods::beginPeriodDate(chartBegin, unit); begin <= chartEnd;
         begin = PeriodMethods::nextPeriodDate(begin, unit)) {
        ChartPeriod period;
        period.beginDate = begin;
        period.endDate = PeriodMethods::endPeriodDateFor(begin, unit);
        period.text = Formatters::shared().stringFromBeginDate(begin, period.endDate, filtr, 260);
        // Without logic, currency or category the bars still get their dates and text; only the
        // sums are left at their initial values.
        if (plans && currency && category) {
            period.planSum = plans->planSumForCategoryArray(list, begin, period.endDate, *currency,
                                                            PlanItemLogic::kContentCategories);
            period.factSum = plans->factSumForCategoryArray(list, begin, period.endDate, *currency,
                                                            PlanItemLogic::kContentCategories);
        }
        // lastShown is the begin of the last bar whose fact is drawn. Begins rise, so it ends at
        // the last period begun before now unless a later one has a fact sum. With monthly bars,
        // today in mid June and a transaction in September, it moves from June to September, and
        // July and August are drawn too, at zero.
        if (begin < now || ((!loaded.lastShown || begin > *loaded.lastShown) &&
                            std::fabs(period.factSum) >= kBudgetDetailZero))
            loaded.lastShown = begin;
        loaded.periods.push_back(std::move(period));
    }
    return loaded;
}

void BudgetItemViewController::installChartPeriods(ChartPeriods loaded) {
    // Only the periods are moved out; caption, type and lastShown are still read below. The item
    // count is set before the per-item calls because those address bars by index.
    chartItems_ = std::move(loaded.periods);
    periodicityType_ = loaded.periodicityType;
    chartView_->setText(loaded.caption);
    chartView_->setItemsCount(chartItems_.size());
    // The bar holding today is the usual selection; a line outside today selects the bar of its
    // own begin instead.
    const platform::Date reference =
        lineOutsideToday() ? *planItem_->beginDate() : platform::Date::now();
    std::size_t selected = UIChartView::kNoIndex;
    double planTotal = 0;
    double factTotal = 0;
    for (std::size_t index = 0; index < chartItems_.size(); ++index) {
        const ChartPeriod& period = chartItems_[index];
        chartView_->setForItemAtIndexText(index, period.text);
        chartView_->setForItemAtIndexDrawFact(index, loaded.lastShown &&
                                                         period.beginDate <= *loaded.lastShown);
        chartView_->setForItemAtIndexBarValue(index, period.planSum);
        chartView_->setForItemAtIndexLineValue(index, period.factSum);
        if (selected == UIChartView::kNoIndex && budgetDetailPeriodHolds(period, reference))
            selected = index;
        planTotal += period.planSum;
        factTotal += period.factSum;
    }
    // Both totals must be near zero for the label to show, so a plan without transactions still
    // counts as data.
    noDateLabel_->setHidden(
        !(std::fabs(planTotal) < kBudgetDetailZero && std::fabs(factTotal) < kBudgetDetailZero));
    std::string symbol;
    if (item_)
        if (const auto currency = item_->actualCurrency())
            symbol = currency->symbol();
    chartView_->setCurrencySymbol(symbol);
    // If no bar holds the reference date, as when another year is shown, the first bar is
    // selected.
    if (!chartItems_.empty())
        chartView_->setSelectedIndex(selected == UIChartView::kNoIndex ? 0 : selected);
    // Averages over every bar shown, future and empty ones included.
    const double count = chartItems_.empty() ? 1 : static_cast<double>(chartItems_.size());
    // A plan total of 1200 over twelve bars gives an average of 100. An empty chart divides by 1,
    // so its averages are 0.
    statisticTableViewCell_->setAveragePlanText(
        RoundingMethods::bankingRoundingString(planTotal / count, symbol));
    statisticTableViewCell_->setTotalPlanText(
        RoundingMethods::bankingRoundingString(planTotal, symbol));
    statisticTableViewCell_->setAverageFactText(
        RoundingMethods::bankingRoundingString(factTotal / count, symbol));
    statisticTableViewCell_->setTotalFactText(
        RoundingMethods::bankingRoundingString(factTotal, symbol));
    // Hides the indicator shown by queueChartPeriods. Actions are enabled last, once bars and
    // selection are in place, and stay off for an empty chart.
    loadIndicatorView_->hideLoadIndicator();
    setActionsEnabled(!chartItems_.empty());
}

// Replaces the selection made by the install with the first bar holding beginPeriodDate_. If none
// holds it, the earlier selection stays.
void BudgetItemViewController::selectBeginPeriod() {
    if (!beginPeriodDate_ || chartItems_.empty())
        return;
    for (std::size_t index = 0; index < chartItems_.size(); ++index)
        if (budgetDetailPeriodHolds(chartItems_[index], *beginPeriodDate_)) {
            chartView_->setSelectedIndex(index);
            return;
        }
}

// The pointer leads into chartItems_, so it must be used before the next install replaces the
// vector. Null means that no bars are enabled or that the chart's index is out of range.
const BudgetItemViewController::ChartPeriod* BudgetItemViewController::selectedPeriod() const {
    if (!periodsLoaded_ || !chartView_)
        return nullptr;
    const std::size_t index = chartView_->selectedIndex();
    return index < chartItems_.size() ? &chartItems_[index] : nullptr;
}

void BudgetItemViewController::leftButtonClick() {
    // The end is computed from the new begin rather than shifted on its own, so both stay in one
    // year. Passing false below keeps beginPeriodDate_ from deciding the selection in the year
    // being loaded.
    chartBeginDate_ =
        PeriodMethods::previuosPeriodDate(chartBeginDate_, platform::CalendarUnit::year);
    chartEndDate_ = PeriodMethods::endPeriodDateFor(chartBeginDate_, platform::CalendarUnit::year);
    queueChartPeriods(false);
    if (chartView_->itemsCount() > 0)
        chartView_->setSelectedIndex(chartView_->itemsCount() - 1);
}

void BudgetItemViewController::rightButtonClick() {
    chartBeginDate_ = PeriodMethods::nextPeriodDate(chartBeginDate_, platform::CalendarUnit::year);
    chartEndDate_ = PeriodMethods::endPeriodDateFor(chartBeginDate_, platform::CalendarUnit::year);
    queueChartPeriods(false);
    if (chartView_->itemsCount() > 0)
        chartView_->setSelectedIndex(0);
}

void BudgetItemViewController::editButtonClick() {
    const ChartPeriod* period = selectedPeriod();
    const auto plans = planItemLogic_.lock();
    const auto navigation = navigationController();
    if (!period || !plans || !item_ || !navigation)
        return;
    // The line is asked for at the begin of the selected bar, so with the September bar chosen the
    // editor starts from September and not from today.
    auto line = plans->planItemForCategory(*item_, period->beginDate);
    navigation->pushViewController(std::make_shared<BudgetItemEditViewController>(line, item_),
                                   true);
}

void BudgetItemViewController::openTransactions() {
    const ChartPeriod* period = selectedPeriod();
    const auto navigation = navigationController();
    if (!period || !item_ || !navigation)
        return;
    if (const auto reporter = ZembraLedrixAppDelegate::analyticsReporter())
        reporter->logEvent("BudgetShowTransactionList");
    auto list = std::make_shared<TransactionListViewController>();
    list->setCategory(item_);
    list->setIsIncome(item_->flowType() == Categories::kFlowIncome);
    // The list gets a period only for weekly and monthly rules; with another rule setPeriod is not
    // called. periodicityType_ was installed together with the bars, so it matches the dates
    // passed here.
    if (periodicityType_ == Periodicity::kWeekly || periodicityType_ == Periodicity::kMonthly)
        list->setPeriod(periodicityType_ == Periodicity::kWeekly ? UIPeriodView::kWeek
                                                                 : UIPeriodView::kMonth,
                        period->beginDate, period->endDate);
    navigation->pushViewController(list, true);
}

void BudgetItemViewController::backButtonClick() {
    // Goes back to the root of the stack, not to the previous screen.
    if (const auto navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

std::shared_ptr<platform::TableViewCell>
BudgetItemViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                         const platform::IndexPath& path) {
    const std::shared_ptr<UIBaseTableViewCell> cell =
        path.section == 0 ? std::static_pointer_cast<UIBaseTableViewCell>(statisticTableViewCell_)
                          : transactionsCell_;
    customizeCell(*cell, path);
    return cell;
}

std::optional<double>
BudgetItemViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath& path) {
    // A content height of 100 leaves layoutSubviews 80 points for its four rows after the margins.
    return path.section == 0 ? 100.0 : 46.0;
}

void BudgetItemViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // The statistics section has no action, and openTransactions itself ignores the tap until bars
    // are installed.
    if (path.section == 1)
        openTransactions();
}

} // namespace ledrix
