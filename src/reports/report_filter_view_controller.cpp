#include "reports/report_filter_view_controller.h"

#include "reports/filter_rows.h"
#include "reports/select_category_list_view_controller.h"
#include "reports/select_guides_list_view_controller.h"

#include "lists/icon_images.h"

#include "ui/app_delegate.h"
#include "ui/base_table_view.h"
#include "ui/image_button.h"
#include "ui/list_cells.h"
#include "ui/section_header.h"
#include "ui/ui_configuration.h"

#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/rules/formatters.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/database_provider.h"
#include "store/payee.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"

#include "platform/graphics/font.h"
#include "platform/uikit/button.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

namespace {

// Rows of the filter's section 1, and the grouping row after them.
enum FilterRow {
    kClassTypeRow = 0,
    kCashFlowRow = 1,
    kPayeeRow = 2,
    kTransactionTypeRow = 3,
    kClearedRow = 4,
    kCategoryRow = 5,
    kGroupRow = 6,
};

std::shared_ptr<SettingsHandler> reportFilterSettings() {
    const auto provider = guideDataProvider();
    return provider ? provider->settingsHandler() : nullptr;
}

// The values stand out from the captions in a warmer tone that stays readable on the textured
// background.
platform::Color reportFilterValueColor() {
    return platform::Color::rgba255(234, 212, 166);
}

std::shared_ptr<UICustomSectionHeader> reportListHeader(const std::string& key) {
    auto header = std::make_shared<UICustomSectionHeader>(platform::Rect{0, 0, 320, 25});
    header->setText(localizedString(key));
    header->setShowSum(false);
    return header;
}

// Number of rows of the table behind a restriction, soft-deleted ones included.
std::optional<int> reportFilterTotal(int row) {
    const auto provider = guideDataProvider();
    if (!provider)
        return std::nullopt;
    switch (row) {
    case kClassTypeRow:
        return provider->getLogicForType<ClassType>()->reportsCount();
    case kPayeeRow:
        return provider->getLogicForType<Payee>()->reportsCount();
    case kTransactionTypeRow:
        return provider->getLogicForType<TransactionType>()->reportsCount();
    case kCategoryRow:
        return provider->getLogicForType<Categories>()->reportsCount();
    default:
        return std::nullopt;
    }
}

void pushReportScreen(const platform::ViewController& screen,
                      const std::shared_ptr<platform::ViewController>& next) {
    if (const auto navigation = screen.navigationController())
        navigation->pushViewController(next, true);
}

} // namespace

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
    if (tableView())
        tableView()->reloadData();
}

std::string ReportsListViewController::filterSummaryText() const {
    const auto settings = reportFilterSettings();
    std::string period;
    if (settings) {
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
    if (path.section == 0) {
        auto cell = std::make_shared<UIBaseTableViewCell>("ReportFilterSummaryCell");
        cell->textLabel()->setText(filterSummaryText());
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        customizeCell(*cell, path);
        return cell;
    }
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
    const auto keep = sharedFromThis();
    if (path.section == 0) {
        auto filter = std::make_shared<ReportsFilterViewController>();
        filter->setDelegate(std::static_pointer_cast<ReportsListViewController>(sharedFromThis()));
        pushReportScreen(*this, filter);
        return;
    }
    table.deselectRowAtIndexPath(path, true);
    if (const auto listener = reportsListDelegate()) {
        listener->reportListSelectReports(path.row);
        if (const auto navigation = navigationController())
            navigation->popViewControllerAnimated(true);
    }
}

void ReportsListViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                               const std::any&) {
    if (dynamic_cast<ReportsFilterViewController*>(&sender))
        filterChanged_ = true;
}

void ReportsListViewController::backButtonClick() {
    const auto keep = sharedFromThis();
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    if (filterChanged_)
        if (const auto listener = reportsListDelegate())
            listener->reportsFilterDidChanged();
}

// --- ReportsFilterViewController -----------------------------------------------------------------

ReportsFilterViewController::ReportsFilterViewController() : UIBaseTableViewController(0, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("ReportFiltrTitle"));
    dateFormatter_.setDateStyle(platform::DateFormatterStyle::longStyle);
    dateFormatter_.setTimeStyle(platform::DateFormatterStyle::noStyle);
    if (const auto settings = reportFilterSettings()) {
        beginDate_ = settings->reportsBeginDate();
        endDate_ = settings->reportsEndDate();
        classTypes_ = settings->reportsClassType();
        cashFlowArray_ = settings->reportsCashFlow();
        payees_ = settings->reportsPayee();
        transactionTypes_ = settings->reportsTransactionType();
        categories_ = settings->reportsCategory();
        group_ = static_cast<int>(settings->reportsGroup());
        reportClearedType_ = static_cast<int>(settings->reportsClearedType());
    }
}

const std::shared_ptr<ItemTableViewCell>& ReportsFilterViewController::valueCell(int row) const {
    return valueCells_.at(static_cast<std::size_t>(row));
}

void ReportsFilterViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto screen = std::static_pointer_cast<ReportsFilterViewController>(sharedFromThis());
    const std::weak_ptr<ReportsFilterViewController> weakSelf = screen;

    const auto makeDateCell = [](const std::string& key) {
        auto cell = std::make_shared<UIBaseTableViewCell>(platform::TableViewCellStyle::Value1,
                                                          key + "Cell");
        cell->textLabel()->setText(localizedString(key));
        cell->detailTextLabel()->setFont(platform::Font::boldSystemFontOfSize(15));
        cell->detailTextLabel()->setTextColor(reportFilterValueColor());
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    };
    beginPeriodCell_ = makeDateCell("BeginPeriodTitle");
    endPeriodCell_ = makeDateCell("EndPeriodTitle");

    using Action = void (ReportsFilterViewController::*)();
    const std::vector<std::pair<const char*, Action>> rows = {
        {"ClassTypeName", &ReportsFilterViewController::classTypeClearButtonClick},
        {"CashFlowCellName", &ReportsFilterViewController::cashFlowClearButtonClick},
        {"PayeeTitle", &ReportsFilterViewController::payeeClearButtonClick},
        {"TransactionTypeName", &ReportsFilterViewController::transactionTypeClearButtonClick},
        {"ReportTransactionClearedCellName",
         &ReportsFilterViewController::transactionClearedClearButtonClick},
        {"CategoryTypeName", &ReportsFilterViewController::categoryClearButtonClick},
        {"ReportGroup", nullptr},
    };
    valueCells_.clear();
    for (const auto& [key, action] : rows) {
        auto cell = std::make_shared<ItemTableViewCell>(std::string(key) + "Cell");
        cell->setColor(reportFilterValueColor());
        cell->setTitle(localizedString(key));
        cell->setTextAndImage(localizedString("FiltrTypeAllTitle"), nullptr);
        if (action) {
            cell->clearButton()->setHidden(true);
            cell->clearButton()->addAction(
                [weakSelf, action = action](platform::Control&) {
                    if (const auto filter = weakSelf.lock())
                        ((*filter).*action)();
                },
                platform::ControlEventTouchUpInside);
        }
        valueCells_.push_back(std::move(cell));
    }
}

void ReportsFilterViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    showDates();
    showSummaries();
    if (tableView())
        tableView()->reloadData();
}

void ReportsFilterViewController::showDates() {
    if (!beginPeriodCell_)
        return;
    beginPeriodCell_->detailTextLabel()->setText(dateFormatter_.stringFromDate(beginDate_));
    endPeriodCell_->detailTextLabel()->setText(dateFormatter_.stringFromDate(endDate_));
    beginPeriodCell_->setNeedsLayout();
    endPeriodCell_->setNeedsLayout();
}

void ReportsFilterViewController::showSummaries() {
    if (valueCells_.empty())
        return;
    showFilterRowList(*valueCells_[kClassTypeRow], classTypes_, reportFilterTotal(kClassTypeRow));
    showFilterRowList(*valueCells_[kCashFlowRow], cashFlowArray_, std::nullopt);
    showFilterRowList(*valueCells_[kPayeeRow], payees_, reportFilterTotal(kPayeeRow));
    showFilterRowList(*valueCells_[kTransactionTypeRow], transactionTypes_,
                      reportFilterTotal(kTransactionTypeRow));
    showFilterRowList(*valueCells_[kCategoryRow], categories_, reportFilterTotal(kCategoryRow));
    valueCells_[kGroupRow]->setTextAndImage(reportGroupText(group_), nullptr);
    auto& cleared = *valueCells_[kClearedRow];
    cleared.setTextAndImage(reportClearedText(reportClearedType_), nullptr);
    // A cleared-state restriction can be lifted from its row like the others.
    cleared.setClearButtonHidden(reportClearedType_ == 0);
}

int ReportsFilterViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    switch (section) {
    case 0:
        return 2;
    case 1:
        return 6;
    default:
        return 1;
    }
}

std::shared_ptr<platform::TableViewCell>
ReportsFilterViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                            const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    if (path.section == 0)
        cell = path.row == 0 ? beginPeriodCell_ : endPeriodCell_;
    else if (path.section == 1)
        cell = valueCells_.at(static_cast<std::size_t>(path.row));
    else
        cell = valueCells_.at(kGroupRow);
    customizeCell(*cell, path);
    return cell;
}

void ReportsFilterViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    const auto keep = sharedFromThis();
    closeDateView();
    table.deselectRowAtIndexPath(path, false);
    if (path.section == 0) {
        openDateView(path.row);
        return;
    }
    const auto self = std::static_pointer_cast<ReportsFilterViewController>(sharedFromThis());
    std::shared_ptr<UIBaseViewController> next;
    const auto guides = [](const std::optional<Records>& chosen, int tag, const char* title) {
        auto picker = std::make_shared<SelectGuidesListViewController>(chosen.value_or(Records()));
        picker->setTag(tag);
        picker->setTitleText(localizedString(title));
        return picker;
    };
    if (path.section == 2) {
        next = std::make_shared<ReportGroupViewController>(group_);
    } else {
        switch (path.row) {
        case kClassTypeRow:
            next = guides(classTypes_, 0, "ClassTypeName");
            break;
        case kCashFlowRow:
            next = std::make_shared<CashFlowReportListViewController>(
                cashFlowArray_.value_or(Records()));
            break;
        case kPayeeRow:
            next = guides(payees_, 1, "PayeeTitle");
            break;
        case kTransactionTypeRow:
            next = guides(transactionTypes_, 2, "TransactionTypeName");
            break;
        case kClearedRow:
            next = std::make_shared<ReportClearedViewController>(reportClearedType_);
            break;
        case kCategoryRow: {
            Categories::CategoryList chosen;
            for (const auto& record : categories_.value_or(Records()))
                if (auto category = std::dynamic_pointer_cast<Categories>(record))
                    chosen.push_back(std::move(category));
            next = std::make_shared<SelectCategoryListViewController>(nullptr, 0, chosen);
            break;
        }
        default:
            return;
        }
    }
    next->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self));
    pushReportScreen(*this, next);
}

// --- Date panel --------------------------------------------------------------------------------

void ReportsFilterViewController::openDateView(int tag) {
    closeDateView();
    dateView_ =
        openFilterDatePanel(*view(), tableView()->frame(),
                            std::static_pointer_cast<ReportsFilterViewController>(sharedFromThis()),
                            tag, beginDate_, endDate_);
}

void ReportsFilterViewController::dateTimeValueChanges(UIDateTimeEditView& panel,
                                                       platform::Date date) {
    if (panel.tag() == 0)
        beginDate_ = date;
    else
        endDate_ = date;
    showDates();
}

void ReportsFilterViewController::closeDateView() {
    if (!closeFilterDatePanel(dateView_))
        return;
    if (const auto settings = reportFilterSettings()) {
        settings->setReportsBeginDate(beginDate_);
        settings->setReportsEndDate(endDate_);
    }
    tellDelegate();
}

void ReportsFilterViewController::scrollViewDidScroll(platform::ScrollView&) {
    closeDateView();
}

void ReportsFilterViewController::backButtonClick() {
    const auto keep = sharedFromThis();
    closeDateView();
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ReportsFilterViewController::saveButtonClick() {
    backButtonClick();
}

void ReportsFilterViewController::tellDelegate() {
    notifyItemSelected(std::any());
}

// --- Clear buttons -----------------------------------------------------------------------------

void ReportsFilterViewController::clearRestriction(int row) {
    const auto keep = sharedFromThis();
    closeDateView();
    const auto settings = reportFilterSettings();
    switch (row) {
    case kClassTypeRow:
        classTypes_ = Records();
        if (settings)
            settings->setReportsClassType({});
        break;
    case kCashFlowRow:
        cashFlowArray_ = Records();
        if (settings)
            settings->setReportsCashFlow({});
        break;
    case kPayeeRow:
        payees_ = Records();
        if (settings)
            settings->setReportsPayee({});
        break;
    case kTransactionTypeRow:
        transactionTypes_ = Records();
        if (settings)
            settings->setReportsTransactionType({});
        break;
    case kCategoryRow:
        categories_ = Records();
        if (settings)
            settings->setReportsCategory({});
        break;
    case kClearedRow:
        reportClearedType_ = 0;
        if (settings)
            settings->setReportsClearedType(0);
        break;
    default:
        return;
    }
    showFilterRowAll(*valueCells_.at(static_cast<std::size_t>(row)));
    tellDelegate();
}

void ReportsFilterViewController::classTypeClearButtonClick() {
    clearRestriction(kClassTypeRow);
}
void ReportsFilterViewController::cashFlowClearButtonClick() {
    clearRestriction(kCashFlowRow);
}
void ReportsFilterViewController::payeeClearButtonClick() {
    clearRestriction(kPayeeRow);
}
void ReportsFilterViewController::transactionTypeClearButtonClick() {
    clearRestriction(kTransactionTypeRow);
}
void ReportsFilterViewController::categoryClearButtonClick() {
    clearRestriction(kCategoryRow);
}
void ReportsFilterViewController::transactionClearedClearButtonClick() {
    clearRestriction(kClearedRow);
}

// --- Results -----------------------------------------------------------------------------------

void ReportsFilterViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                 const std::any& item) {
    const auto keep = sharedFromThis();
    const auto settings = reportFilterSettings();
    if (dynamic_cast<SelectGuidesListViewController*>(&sender)) {
        const auto* list = std::any_cast<Records>(&item);
        const Records chosen = list ? *list : Records();
        if (sender.tag() == 0)
            classTypes_ = chosen;
        else if (sender.tag() == 1)
            payees_ = chosen;
        else if (sender.tag() == 2)
            transactionTypes_ = chosen;
    } else if (dynamic_cast<SelectCategoryListViewController*>(&sender)) {
        Records chosen;
        if (const auto* list = std::any_cast<Categories::CategoryList>(&item))
            chosen.assign(list->begin(), list->end());
        categories_ = chosen;
    } else if (dynamic_cast<CashFlowReportListViewController*>(&sender)) {
        // Taps hand over nothing (the row keeps what it shows); the list comes when it goes back.
        if (const auto* list = std::any_cast<Records>(&item))
            cashFlowArray_ = *list;
        else
            cashFlowArray_.reset();
    } else if (dynamic_cast<ReportGroupViewController*>(&sender)) {
        if (const auto* value = std::any_cast<int>(&item)) {
            group_ = *value;
            if (settings)
                settings->setReportsGroup(group_);
        }
    } else if (dynamic_cast<ReportClearedViewController*>(&sender)) {
        if (const auto* value = std::any_cast<int>(&item)) {
            reportClearedType_ = *value;
            if (settings)
                settings->setReportsClearedType(reportClearedType_);
        }
    } else {
        return;
    }
    tellDelegate();
}

// --- ReportGroupViewController -----------------------------------------------------------------

ReportGroupViewController::ReportGroupViewController(int selectGroup)
    : UIBaseTableViewController(0, 0), selectGroup_(selectGroup) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("ReportGroup"));
}

std::shared_ptr<platform::TableViewCell>
ReportGroupViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                          const platform::IndexPath& path) {
    static const std::string identifier = "SearchTypeTableViewCell";
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>(identifier);
    cell->textLabel()->setText(reportGroupText(path.row));
    cell->setAccessoryType(path.row == selectGroup_
                               ? platform::TableViewCellAccessoryType::Checkmark
                               : platform::TableViewCellAccessoryType::None);
    customizeCell(*cell, path);
    return cell;
}

void ReportGroupViewController::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                                 const platform::IndexPath& path) {
    const auto keep = sharedFromThis();
    static const char* const events[] = {"ReportGroupByCategoryTap", "ReportGroupByPayeeTap",
                                         "ReportGroupByClassTypeTap"};
    if (path.row >= 0 && path.row < 3)
        if (const auto analytics = ZembraLedrixAppDelegate::analyticsReporter())
            analytics->logEvent(events[path.row]);
    notifyItemSelected(static_cast<int>(path.row));
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
