/*
 * Runs three linked screens: the list of report kinds, the filter opened from its first row, and
 * the grouping choice opened from the filter. Answers travel back through the delegate calls: the
 * filter stores the grouping it receives and notifies the list, and the list merely remembers that
 * something changed until its back button is pressed. The list makes or reuses cells as the table
 * asks for them, whereas the filter keeps one fixed set of cells, made in viewDidLoad and refilled
 * each time the screen appears. Settings may be absent throughout, in which case choices live only
 * in the screen's fields.
 */
#include "reports/report_filter_view_controller.h"

#include "reports/select_guides_list_view_controller.h"

#include "lists/icon_images.h"

#include "ui/app_delegate.h"
#include "ui/base_table_view.h"
#include "ui/list_cells.h"
#include "ui/section_header.h"
#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

namespace {

// The grouping row comes after the six filter rows.
constexpr std::size_t kGroupRow = RestrictionFilterViewController::kFilterRowCount;

std::shared_ptr<SettingsHandler> reportFilterSettings() {
    const auto provider = guideDataProvider();
    return provider ? provider->settingsHandler() : nullptr;
}

std::shared_ptr<UICustomSectionHeader> reportListHeader(const std::string& key) {
    auto header = std::make_shared<UICustomSectionHeader>(platform::Rect{0, 0, 320, 25});
    header->setText(localizedString(key));
    header->setShowSum(false);
    return header;
}

// Does nothing when the screen is not inside a navigation controller.
void pushReportScreen(const platform::ViewController& screen,
                      const std::shared_ptr<platform::ViewController>& next) {
    if (const auto navigation = screen.navigationController())
        navigation->pushViewController(next, true);
}

} // namespace

// Values other than 1 and 2 read as the category grouping, so an unknown stored number still
// yields a text.
std::string reportGroupText(int group) {
    switch (group) {
    case 1:
        return localizedString("PayeeTitle");
    case 2:
        return localizedString("ClassTypeName");
    default:
        return localizedString("CategoryTypeName");
    }
}

// --- ReportsListViewController -------------------------------------------------------------------

ReportsListViewController::ReportsListViewController() : UIBaseTableViewController(0, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("ReportsPageTitle"));
    // The order is part of the contract: a name's position is its row, and the row number is
    // handed to the listener as the report kind. Moving a key here without changing the listener
    // would open a different report under that name.
    for (const char* key :
         {"ReportTypePlanFactInOutcomeName", "ReportTypeBalanceName", "ReportTypeBudgetName",
          "FutureBalanceReportTitle", "TransactionsPageTitle"})
        reportsNameArray_.push_back(localizedString(key));
    sectionHeader1_ = reportListHeader("ReportFiltrTitle");
    sectionHeader2_ = reportListHeader("ReportListLabelTitle");
}

void ReportsListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const std::weak_ptr<ReportsListViewController> weakSelf =
        std::static_pointer_cast<ReportsListViewController>(sharedFromThis());
    setDrawnBackButton();
}

void ReportsListViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // Coming back from the filter passes through here, and the reload rebuilds the summary row
    // with the period now stored.
    if (tableView())
        tableView()->reloadData();
}

// Without settings the period stays empty and the title is followed by a bare pair of brackets.
std::string ReportsListViewController::filterSummaryText() const {
    const auto settings = reportFilterSettings();
    std::string period;
    if (settings) {
        // The formatter needs a width even when there is no table yet, hence the fixed fallback.
        const double width = tableView() ? tableView()->bounds().size.width : 306;
        period = Formatters::shared().stringFromBeginDate(
            std::optional(settings->reportsBeginDate()), std::optional(settings->reportsEndDate()),
            width);
    }
    return localizedString("ReportFiltrTitle") + " (" + period + ")";
}

int ReportsListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    return section == 0 ? 1 : static_cast<int>(reportsNameArray_.size());
}

std::shared_ptr<platform::TableViewCell>
ReportsListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                          const platform::IndexPath& path) {
    // This cell is made anew on each request instead of being dequeued, so its text is computed
    // from the current settings.
    if (path.section == 0) {
        auto cell = std::make_shared<UIBaseTableViewCell>("ReportFilterSummaryCell");
        cell->textLabel()->setText(filterSummaryText());
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        customizeCell(*cell, path);
        return cell;
    }
    // The row number is part of the identifier, for example "3 ReportTableViewCell", so a reused
    // cell returns to the row it was made for. That is why the name is set only on creation; with
    // one shared identifier a reused cell would show another row's name.
    const std::string identifier = std::to_string(path.row) + " ReportTableViewCell";
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = std::make_shared<UIBaseTableViewCell>(identifier);
        cell->textLabel()->setText(reportsNameArray_.at(static_cast<std::size_t>(path.row)));
    }
    customizeCell(*cell, path);
    return cell;
}

std::shared_ptr<platform::View>
ReportsListViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? sectionHeader1_ : sectionHeader2_;
}

void ReportsListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) {
    // Popping the screen below may release the last other reference to it, so this one keeps it
    // valid until the method returns.
    const auto keep = sharedFromThis();
    if (path.section == 0) {
        auto filter = std::make_shared<ReportsFilterViewController>();
        // The filter reports its changes to this list, which is how filterChanged_ gets set.
        filter->setDelegate(std::static_pointer_cast<ReportsListViewController>(sharedFromThis()));
        pushReportScreen(*this, filter);
        return;
    }
    table.deselectRowAtIndexPath(path, true);
    // Without a listener a tap only removes the highlight and the list stays open. With one, the
    // kind is delivered before the screen is popped.
    if (const auto listener = reportsListDelegate()) {
        listener->reportListSelectReports(path.row);
        if (const auto navigation = navigationController())
            navigation->popViewControllerAnimated(true);
    }
}

// Checks the sender's type, not the item, which is empty for a filter change. Once set, the flag
// stays set for the life of this list, so several changes lead to a single report on leaving.
void ReportsListViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                               const std::any&) {
    if (dynamic_cast<ReportsFilterViewController*>(&sender))
        filterChanged_ = true;
}

void ReportsListViewController::backButtonClick() {
    const auto keep = sharedFromThis();
    // The pop comes first, so the listener is called when the list has already been told to leave;
    // the local reference above keeps the members usable for that call.
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    if (filterChanged_)
        if (const auto listener = reportsListDelegate())
            listener->reportsFilterDidChanged();
}

// --- ReportsFilterViewController -----------------------------------------------------------------

ReportsFilterViewController::ReportsFilterViewController()
    : RestrictionFilterViewController(false, reportFilterSettings()) {
    // The one place where the grouping is read from the store. Later it changes only when the
    // grouping screen answers, and is then written back.
    if (const auto settings = reportFilterSettings())
        group_ = static_cast<int>(settings->reportsGroup());
}

std::shared_ptr<BaseSettingsHandler> ReportsFilterViewController::filterSettings() const {
    return reportFilterSettings();
}

// Throws for a row outside the cells, which includes any row before viewDidLoad has made them.
const std::shared_ptr<ItemTableViewCell>& ReportsFilterViewController::valueCell(int row) const {
    return itemCells().at(static_cast<std::size_t>(row));
}

void ReportsFilterViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    makeFilterCells(true);
    // Has to come after makeFilterCells: appended behind the six filter cells, indices 0 to 5,
    // this one gets index 6, which is kGroupRow. Its text is a placeholder until showSummaries
    // puts in the chosen grouping.
    auto group = makeValueCell("ReportGroup");
    group->setTextAndImage(localizedString("FiltrTypeAllTitle"), nullptr);
    itemCells().push_back(std::move(group));
}

void ReportsFilterViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // The cells are refilled before the reload, so the table shows the new texts. A changed
    // grouping also reaches its row this way, when the grouping screen closes and this one appears
    // again.
    showDates();
    showSummaries();
    if (tableView())
        tableView()->reloadData();
}

void ReportsFilterViewController::showSummaries() {
    // Before viewDidLoad there are no cells, and the at() below would throw.
    if (itemCells().empty())
        return;
    // Accounts are never compared with a total.
    showRestrictions(std::nullopt);
    itemCells().at(kGroupRow)->setTextAndImage(reportGroupText(group_), nullptr);
    auto& cleared = filterCell(kClearedFilterRow);
    cleared.setTextAndImage(reportClearedText(reportClearedType()), nullptr);
    // A cleared-state restriction can be lifted from its row like the others.
    cleared.setClearButtonHidden(reportClearedType() == 0);
}

// Section 0 holds the two period ends, section 1 the filter rows and section 2 the grouping. The
// cell and selection methods below rely on the same split, so the three must change together.
int ReportsFilterViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    switch (section) {
    case 0:
        return 2;
    case 1:
        return kFilterRowCount;
    default:
        return 1;
    }
}

std::shared_ptr<platform::TableViewCell>
ReportsFilterViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                            const platform::IndexPath& path) {
    // The screen's own cells are handed out without the table's reuse queue, so each row keeps its
    // cell and what was last written to it.
    std::shared_ptr<UIBaseTableViewCell> cell;
    if (path.section == 0)
        cell = path.row == 0 ? beginPeriodCell() : endPeriodCell();
    else if (path.section == 1)
        cell = itemCells().at(static_cast<std::size_t>(path.row));
    else
        cell = itemCells().at(kGroupRow);
    customizeCell(*cell, path);
    return cell;
}

void ReportsFilterViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    const auto keep = sharedFromThis();
    // Closing the date panel stores its dates, so this happens before another picker or the other
    // date opens.
    closeDateView();
    table.deselectRowAtIndexPath(path, false);
    if (path.section == 0)
        openDateView(path.row);
    else if (path.section == 2)
        pushFilterScreen(std::make_shared<ReportGroupViewController>(group_));
    else if (path.row >= 0 && path.row < kFilterRowCount)
        openFilterPicker(static_cast<FilterRow>(path.row));
}

void ReportsFilterViewController::filterChanged() {
    // The list tells this change by the type of the sender, so the item stays empty.
    notifyItemSelected(std::any());
}

void ReportsFilterViewController::transactionClearedClearButtonClick() {
    clearFilterRow(kClearedFilterRow);
}

void ReportsFilterViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                 const std::any& item) {
    const auto keep = sharedFromThis();
    // The shared filter rows get the first look at an answer; only one they do not take can be the
    // grouping.
    if (takeFilterAnswer(sender, item))
        return;
    if (dynamic_cast<ReportGroupViewController*>(&sender)) {
        // The pointer form of any_cast gives null instead of throwing when the answer holds no
        // int. The grouping then stays as it was, while the change is still reported.
        if (const auto* value = std::any_cast<int>(&item)) {
            group_ = *value;
            if (const auto settings = reportFilterSettings())
                settings->setReportsGroup(group_);
        }
        filterChanged();
    }
}

// --- ReportGroupViewController -----------------------------------------------------------------

void ReportGroupViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) {
    const auto keep = sharedFromThis();
    // Indexed by row, in the same order as reportGroupText: row 2 shows the class text and logs
    // "ReportGroupByClassTypeTap". A new grouping needs an entry in both, and the bound of 3 below
    // raised.
    static const char* const events[] = {"ReportGroupByCategoryTap", "ReportGroupByPayeeTap",
                                         "ReportGroupByClassTypeTap"};
    if (path.row >= 0 && path.row < 3)
        if (const auto analytics = ZembraLedrixAppDelegate::analyticsReporter())
            analytics->logEvent(events[path.row]);
    // The choice itself is handled by the base class, also when there is no analytics reporter or
    // the row has no event.
    ReportChoiceListViewController::tableViewDidSelectRowAtIndexPath(table, path);
}

} // namespace ledrix
