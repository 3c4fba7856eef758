/*
 * Keeps one filter's period, five record restrictions and cleared state in members that the
 * constructor loads from the settings, and shows them on table rows. makeFilterCells has to run
 * before the rows can show anything; showDates and showRestrictions then copy the members onto
 * them. A change comes from the date panel, a clear button or a picker's answer, updates the
 * member and ends in filterChanged, where a subclass reacts. Period edits reach the settings only
 * when the panel closes, so each way out of the screen or into another panel goes through
 * closeDateView.
 */
#include "reports/restriction_filter_view_controller.h"

#include "reports/filter_rows.h"
#include "reports/select_category_list_view_controller.h"
#include "reports/select_guides_list_view_controller.h"

#include "lists/icon_images.h"

#include "ui/base_table_view.h"
#include "ui/image_button.h"
#include "ui/list_cells.h"

#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/database_provider.h"
#include "store/payee.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"

#include "platform/graphics/font.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <utility>

namespace ledrix {

namespace {

// The values stand out from the captions in a warmer tone that stays readable on the textured
// background.
platform::Color restrictionFilterValueColor() {
    return platform::Color::rgba255(234, 212, 166);
}

// Number of rows of the table behind a restriction, soft-deleted ones included; none for the
// accounts, whose "all" each filter counts its own way.
std::optional<int> restrictionTableTotal(RestrictionFilterViewController::FilterRow row) {
    // Without a provider there is no count to compare a choice with, so the caller gets none, just
    // as for the accounts and the cleared row.
    const auto provider = guideDataProvider();
    if (!provider)
        return std::nullopt;
    switch (row) {
    case RestrictionFilterViewController::kClassTypesFilterRow:
        return provider->getLogicForType<ClassType>()->reportsCount();
    case RestrictionFilterViewController::kPayeesFilterRow:
        return provider->getLogicForType<Payee>()->reportsCount();
    case RestrictionFilterViewController::kTransactionTypesFilterRow:
        return provider->getLogicForType<TransactionType>()->reportsCount();
    case RestrictionFilterViewController::kCategoriesFilterRow:
        return provider->getLogicForType<Categories>()->reportsCount();
    default:
        return std::nullopt;
    }
}

} // namespace

// The settings are read once, here; later changes made elsewhere reach the members only through
// takeFilterAnswer or the setters in this class's own handlers.
RestrictionFilterViewController::RestrictionFilterViewController(
    bool forExport, const std::shared_ptr<BaseSettingsHandler>& settings)
    : UIBaseTableViewController(0, 0), forExport_(forExport) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("ReportFiltrTitle"));
    dateFormatter_.setDateStyle(platform::DateFormatterStyle::longStyle);
    dateFormatter_.setTimeStyle(platform::DateFormatterStyle::noStyle);
    // With null settings the five restrictions stay unset and the cleared state stays 0. The title
    // and date styles are set above this line so that they hold in that case too.
    if (!settings)
        return;
    if (forExport_) {
        beginDate_ = settings->exportBeginDate();
        endDate_ = settings->exportEndDate();
        classTypes_ = settings->exportClassType();
        cashFlowArray_ = settings->exportCashFlow();
        payees_ = settings->exportPayee();
        transactionTypes_ = settings->exportTransactionType();
        categories_ = settings->exportCategory();
        reportClearedType_ = static_cast<int>(settings->exportClearedType());
    } else {
        beginDate_ = settings->reportsBeginDate();
        endDate_ = settings->reportsEndDate();
        classTypes_ = settings->reportsClassType();
        cashFlowArray_ = settings->reportsCashFlow();
        payees_ = settings->reportsPayee();
        transactionTypes_ = settings->reportsTransactionType();
        categories_ = settings->reportsCategory();
        reportClearedType_ = static_cast<int>(settings->reportsClearedType());
    }
}

// --- Rows --------------------------------------------------------------------------------------

std::shared_ptr<ItemTableViewCell>
RestrictionFilterViewController::makeValueCell(const std::string& key) const {
    // The key serves twice: "PayeeTitle" names the cell "PayeeTitleCell" and is also looked up for
    // the caption.
    auto cell = std::make_shared<ItemTableViewCell>(key + "Cell");
    cell->setColor(restrictionFilterValueColor());
    cell->setTitle(localizedString(key));
    return cell;
}

// Call this once the screen is owned by a shared pointer, so not from a constructor, because it
// takes a pointer to itself. It empties itemCells_ first, so a subclass must append its own rows
// after the call, not before.
void RestrictionFilterViewController::makeFilterCells(bool clearableClearedRow) {
    // The screen owns the cells and the cells own their button actions. A shared pointer in the
    // action would close that circle and the screen would never be freed.
    const std::weak_ptr<RestrictionFilterViewController> weakSelf =
        std::static_pointer_cast<RestrictionFilterViewController>(sharedFromThis());

    const auto makeDateCell = [](const std::string& key) {
        auto cell = std::make_shared<UIBaseTableViewCell>(platform::TableViewCellStyle::Value1,
                                                          key + "Cell");
        cell->textLabel()->setText(localizedString(key));
        cell->detailTextLabel()->setFont(platform::Font::boldSystemFontOfSize(15));
        cell->detailTextLabel()->setTextColor(restrictionFilterValueColor());
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    };
    beginPeriodCell_ = makeDateCell("BeginPeriodTitle");
    endPeriodCell_ = makeDateCell("EndPeriodTitle");

    // The position in this table is the FilterRow value: index 2, "PayeeTitle", is
    // kPayeesFilterRow. The loop casts the index back to the enum for the clear button, so
    // reordering one without the other would clear the wrong restriction.
    const std::pair<const char*, bool> rows[kFilterRowCount] = {
        {"ClassTypeName", true},
        {"CashFlowCellName", true},
        {"PayeeTitle", true},
        {"TransactionTypeName", true},
        {"ReportTransactionClearedCellName", clearableClearedRow},
        {"CategoryTypeName", true},
    };
    itemCells_.clear();
    for (int row = 0; row < kFilterRowCount; ++row) {
        const auto& [key, clearable] = rows[row];
        auto cell = makeValueCell(key);
        // Each row starts as "All". showRestrictions later overwrites the five record rows but not
        // the cleared row, which the subclass has to update itself.
        cell->setTextAndImage(localizedString("FiltrTypeAllTitle"), nullptr);
        if (clearable) {
            // Hidden at first, since a row that reads "All" has nothing to clear.
            cell->clearButton()->setHidden(true);
            cell->clearButton()->addAction(
                [weakSelf, row](platform::Control&) {
                    if (const auto filter = weakSelf.lock())
                        filter->clearFilterRow(static_cast<FilterRow>(row));
                },
                platform::ControlEventTouchUpInside);
        }
        itemCells_.push_back(std::move(cell));
    }
}

// Throws std::out_of_range when the rows have not been made yet, because at() checks the index
// against an empty vector.
ItemTableViewCell& RestrictionFilterViewController::filterCell(FilterRow row) const {
    return *itemCells_.at(static_cast<std::size_t>(row));
}

void RestrictionFilterViewController::showDates() {
    // Both date cells are made together in makeFilterCells, so testing the first one covers the
    // second.
    if (!beginPeriodCell_)
        return;
    beginPeriodCell_->detailTextLabel()->setText(dateFormatter_.stringFromDate(beginDate_));
    endPeriodCell_->detailTextLabel()->setText(dateFormatter_.stringFromDate(endDate_));
    beginPeriodCell_->setNeedsLayout();
    endPeriodCell_->setNeedsLayout();
}

// Does nothing before makeFilterCells. Four of the totals are asked from the database logic again
// on each call, so the rows follow records added or removed in the meantime; the account total is
// the caller's.
void RestrictionFilterViewController::showRestrictions(std::optional<int> accountTotal) {
    if (itemCells_.empty())
        return;
    showFilterRowList(filterCell(kClassTypesFilterRow), classTypes_,
                      restrictionTableTotal(kClassTypesFilterRow));
    showFilterRowList(filterCell(kCashFlowFilterRow), cashFlowArray_, accountTotal);
    showFilterRowList(filterCell(kPayeesFilterRow), payees_,
                      restrictionTableTotal(kPayeesFilterRow));
    showFilterRowList(filterCell(kTransactionTypesFilterRow), transactionTypes_,
                      restrictionTableTotal(kTransactionTypesFilterRow));
    showFilterRowList(filterCell(kCategoriesFilterRow), categories_,
                      restrictionTableTotal(kCategoriesFilterRow));
}

// --- Date panel --------------------------------------------------------------------------------

void RestrictionFilterViewController::openDateView(int tag) {
    // Closing first stores the edit of a panel that is still open and calls filterChanged. Going
    // straight from the begin date to the end date therefore keeps the first edit, and the new
    // panel opens with current dates.
    closeDateView();
    dateView_ = openFilterDatePanel(
        *view(), tableView()->frame(),
        std::static_pointer_cast<RestrictionFilterViewController>(sharedFromThis()), tag,
        beginDate_, endDate_);
}

// Tag 0 edits the begin date and any other tag the end date, matching the tag given to
// openDateView. Only the member and the row change here; the settings are written once, when the
// panel closes, rather than at each turn of the picker.
void RestrictionFilterViewController::dateTimeValueChanges(UIDateTimeEditView& panel,
                                                           platform::Date date) {
    if (panel.tag() == 0)
        beginDate_ = date;
    else
        endDate_ = date;
    showDates();
}

// Writes both dates even if one was edited; the other goes back with the value it had. Without
// settings the period lives on in the members only.
void RestrictionFilterViewController::storePeriod() {
    const auto settings = filterSettings();
    if (!settings)
        return;
    if (forExport_) {
        settings->setExportBeginDate(beginDate_);
        settings->setExportEndDate(endDate_);
    } else {
        settings->setReportsBeginDate(beginDate_);
        settings->setReportsEndDate(endDate_);
    }
}

void RestrictionFilterViewController::closeDateView() {
    // False means no panel was open. Leaving here keeps the callers that close just in case, such
    // as scrolling, from storing and announcing a change that did not happen.
    if (!closePeriodDatePanel(dateView_))
        return;
    // Stored before filterChanged, so that an override reading the settings finds the new period.
    storePeriod();
    filterChanged();
}

// Scrolling the table counts as finishing the date edit, and the period is stored. This runs for
// each scroll event, but after the first one there is no panel left to close.
void RestrictionFilterViewController::scrollViewDidScroll(platform::ScrollView&) {
    closeDateView();
}

void RestrictionFilterViewController::backButtonClick() {
    // Popping may release the last owner of this screen; the local pointer keeps it alive until
    // the method returns.
    const auto keep = sharedFromThis();
    // Must come before the pop, or the period edited in an open panel would not be stored.
    closeDateView();
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Saving needs no more than going back: clears are stored as they happen, and the period is stored
// when backButtonClick closes the panel.
void RestrictionFilterViewController::saveButtonClick() {
    backButtonClick();
}

// --- Clear buttons -----------------------------------------------------------------------------

void RestrictionFilterViewController::clearFilterRow(FilterRow row) {
    // Held because closeDateView and filterChanged can run subclass code before the members below
    // are used again.
    const auto keep = sharedFromThis();
    // With a panel open, one tap on a clear button calls filterChanged twice: here for the period,
    // and at the end for the cleared row.
    closeDateView();
    const auto settings = filterSettings();
    // Without settings the restriction is still emptied in the member and on its row; just the
    // storing is left out.
    const bool store = settings != nullptr;
    const bool exporting = forExport_;
    switch (row) {
    case kClassTypesFilterRow:
        // This sets an empty list rather than an unset optional. openFilterPicker treats both
        // alike through value_or, so the picker opens with nothing chosen either way.
        classTypes_ = Records();
        if (store)
            exporting ? settings->setExportClassType({}) : settings->setReportsClassType({});
        break;
    case kCashFlowFilterRow:
        cashFlowArray_ = Records();
        if (store)
            exporting ? settings->setExportCashFlow({}) : settings->setReportsCashFlow({});
        break;
    case kPayeesFilterRow:
        payees_ = Records();
        if (store)
            exporting ? settings->setExportPayee({}) : settings->setReportsPayee({});
        break;
    case kTransactionTypesFilterRow:
        transactionTypes_ = Records();
        if (store)
            exporting ? settings->setExportTransactionType({})
                      : settings->setReportsTransactionType({});
        break;
    case kCategoriesFilterRow:
        categories_ = Records();
        if (store)
            exporting ? settings->setExportCategory({}) : settings->setReportsCategory({});
        break;
    case kClearedFilterRow:
        // 0 is the state that the row shows as "All"; it is also what the member holds when there
        // were no settings to read.
        reportClearedType_ = 0;
        if (store)
            exporting ? settings->setExportClearedType(0) : settings->setReportsClearedType(0);
        break;
    // A value outside the six rows changes nothing and does not call filterChanged, though an open
    // date panel has been closed by now.
    default:
        return;
    }
    showFilterRowAll(filterCell(row));
    filterChanged();
}

// This and the four methods below take the same path as a tap on the row's clear button. The
// cleared row has no such method and goes through clearFilterRow directly.
void RestrictionFilterViewController::classTypeClearButtonClick() {
    clearFilterRow(kClassTypesFilterRow);
}
void RestrictionFilterViewController::cashFlowClearButtonClick() {
    clearFilterRow(kCashFlowFilterRow);
}
void RestrictionFilterViewController::payeeClearButtonClick() {
    clearFilterRow(kPayeesFilterRow);
}
void RestrictionFilterViewController::transactionTypeClearButtonClick() {
    clearFilterRow(kTransactionTypesFilterRow);
}
void RestrictionFilterViewController::categoryClearButtonClick() {
    clearFilterRow(kCategoriesFilterRow);
}

// --- Pickers and their answers -----------------------------------------------------------------

void RestrictionFilterViewController::openFilterPicker(FilterRow row) {
    // Three restrictions share one picker class, so the tag tells them apart: 0 for classes, 1 for
    // payees, 2 for transaction types. takeFilterAnswer reads the same numbers, and both places
    // must change together.
    const auto guides = [this](const std::optional<Records>& chosen, int tag, const char* title) {
        auto picker = std::make_shared<SelectGuidesListViewController>(chosen.value_or(Records()));
        picker->setTag(tag);
        picker->setTitleText(localizedString(title));
        picker->setForExport(forExport_);
        return picker;
    };
    std::shared_ptr<UIBaseViewController> next;
    switch (row) {
    case kClassTypesFilterRow:
        next = guides(classTypes_, 0, "ClassTypeName");
        break;
    case kCashFlowFilterRow: {
        auto accounts =
            std::make_shared<CashFlowReportListViewController>(cashFlowArray_.value_or(Records()));
        accounts->setForExport(forExport_);
        next = accounts;
        break;
    }
    case kPayeesFilterRow:
        next = guides(payees_, 1, "PayeeTitle");
        break;
    case kTransactionTypesFilterRow:
        next = guides(transactionTypes_, 2, "TransactionTypeName");
        break;
    case kClearedFilterRow:
        // This picker gets no export flag, unlike the others, because takeFilterAnswer stores the
        // cleared state for it under the right key.
        next = std::make_shared<ReportClearedViewController>(reportClearedType_);
        break;
    case kCategoriesFilterRow: {
        // The restriction holds general records while the grid wants categories, so each one is
        // cast; a null or a record of another type is left out.
        Categories::CategoryList chosen;
        for (const auto& record : categories_.value_or(Records()))
            if (auto category = std::dynamic_pointer_cast<Categories>(record))
                chosen.push_back(std::move(category));
        // A null category with flow type 0 asks for the top-level grid, the one that shows the
        // flow switch in place of its title.
        auto grid = std::make_shared<SelectCategoryListViewController>(nullptr, 0, chosen);
        grid->setForExport(forExport_);
        next = grid;
        break;
    }
    default:
        return;
    }
    pushFilterScreen(next);
}

void RestrictionFilterViewController::pushFilterScreen(
    const std::shared_ptr<UIBaseViewController>& next) {
    // Set before the push, so that the picker has its receiver from the first tap on.
    next->setDelegate(std::static_pointer_cast<RestrictionFilterViewController>(sharedFromThis()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(next, true);
}

// The sender's class, and for the shared list its tag, decides which member takes the answer.
// Except for the cleared state, only the member is updated here, and no row is redrawn: that is
// left to filterChanged.
bool RestrictionFilterViewController::takeFilterAnswer(UIBaseViewController& sender,
                                                       const std::any& item) {
    if (dynamic_cast<SelectGuidesListViewController*>(&sender)) {
        // The pointer form of any_cast gives null for another type instead of throwing, and that
        // case counts as an empty choice. A tag other than 0 to 2 changes no member, yet still
        // ends in filterChanged.
        const auto* list = std::any_cast<Records>(&item);
        const Records chosen = list ? *list : Records();
        if (sender.tag() == 0)
            classTypes_ = chosen;
        else if (sender.tag() == 1)
            payees_ = chosen;
        else if (sender.tag() == 2)
            transactionTypes_ = chosen;
    } else if (dynamic_cast<SelectCategoryListViewController*>(&sender)) {
        // The category grid answers with a CategoryList, not Records, so asking for Records here
        // would yield null. The pointers are copied into a Records list that refers to the same
        // category objects.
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
    } else if (dynamic_cast<ReportClearedViewController*>(&sender)) {
        // An answer that is not an int leaves the state and the settings as they were.
        if (const auto* value = std::any_cast<int>(&item)) {
            reportClearedType_ = *value;
            if (const auto settings = filterSettings())
                forExport_ ? settings->setExportClearedType(reportClearedType_)
                           : settings->setReportsClearedType(reportClearedType_);
        }
    } else {
        // Returning before filterChanged lets a subclass try the answer against pickers of its
        // own.
        return false;
    }
    filterChanged();
    return true;
}

} // namespace ledrix
