/*
 * Backs the screen that narrows an export by period, class type, account, payee, transaction type,
 * cleared state and category, and that picks the QIF date format and account type. The constructor
 * loads the choices from the shared settings, viewDidLoad builds a fixed set of cells, and
 * viewWillAppear writes the current choices into them. Tapping a row opens the date panel or
 * pushes a picker with this screen as its delegate; the picker's answer comes back through
 * baseViewControllerItemSelected, which updates the members. The cells are found by position, so
 * the row constants, the order of creation and exportFilterCellIndex have to agree.
 */
#include "exchange/export_filter_screen.h"

#include "exchange/export_screen.h"

#include "reports/filter_rows.h"
#include "reports/select_category_list_view_controller.h"
#include "reports/select_guides_list_view_controller.h"

#include "lists/icon_images.h"

#include "ui/base_table_view.h"
#include "ui/image_button.h"
#include "ui/list_cells.h"
#include "ui/section_header.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/balance.h"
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

using Row = ExportFilterViewController::Row;

// Index into the screen's item cells: section 0 rows 2..7, then section 1 rows 0..1.
std::size_t exportFilterCellIndex(const platform::IndexPath& path) {
    // The two date rows have no item cell, so {0, 2} gives 0, {0, 7} gives 5, {1, 0} gives 6 and
    // {1, 1} gives 7. Rows 0 and 1 of section 0 must be sorted out by the caller, since row - 2
    // would be negative and turn into a huge unsigned index.
    return path.section == 0 ? static_cast<std::size_t>(path.row - 2)
                             : static_cast<std::size_t>(6 + path.row);
}

// The handler may come back null, so callers test it before use and then carry on with the members
// alone.
std::shared_ptr<BaseSettingsHandler> exportFilterSettings() {
    return BaseSettingsHandler::defaultBaseSettingHandler();
}

// The values stand out from the captions in the warmer tone of the report filter.
platform::Color exportFilterValueColor() {
    return platform::Color::rgba255(234, 212, 166);
}

std::shared_ptr<UICustomSectionHeader> exportFilterHeader(const std::string& text) {
    auto header = std::make_shared<UICustomSectionHeader>(platform::Rect{0, 0, 320, 25});
    header->setText(text);
    header->setShowSum(false);
    return header;
}

// The number of records that makes a restriction "all": for accounts the cash accounts and
// credit cards the account list offers, for the others every record of the table.
std::optional<int> exportFilterTotal(int row) {
    const auto provider = guideDataProvider();
    // No value means that the total is unknown, which differs from a total of zero; a row without
    // a countable table, such as the cleared row, ends the same way in the default branch.
    if (!provider)
        return std::nullopt;
    switch (row) {
    case Row::kClassTypeRow:
        return provider->getLogicForType<ClassType>()->reportsCount();
    case Row::kCashFlowRow: {
        // Both kinds share one row, so their counts are added: 3 cash accounts and 2 credit cards
        // give a total of 5.
        const auto accounts = provider->getLogicForType<Balance>();
        return accounts->balanceItemCountType(Balance::kCash, true) +
               accounts->balanceItemCountType(Balance::kCreditCard, true);
    }
    case Row::kPayeeRow:
        return provider->getLogicForType<Payee>()->reportsCount();
    case Row::kTransactionTypeRow:
        return provider->getLogicForType<TransactionType>()->reportsCount();
    case Row::kCategoryRow:
        return provider->getLogicForType<Categories>()->reportsCount();
    default:
        return std::nullopt;
    }
}

// A code outside 0 to 2 gives an empty text, which showChoices takes as the sign to leave the cell
// as it is.
std::string exportClearedText(int clearedType) {
    switch (clearedType) {
    case 0:
        return localizedString("FiltrTypeAllTitle");
    case 1:
        return localizedString("IsClearedCellTitle");
    case 2:
        return localizedString("ReportTransactionClearedOffName");
    default:
        return {};
    }
}

// The regional short date's pattern in the letters people read: "M/d/yy" becomes "M/D/YY".
std::string regionalQifDatePattern() {
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::shortStyle);
    // Without a time style the pattern holds the date part alone.
    formatter.setTimeStyle(platform::DateFormatterStyle::noStyle);
    std::string pattern;
    // Text between apostrophes is literal: it keeps its case and loses the apostrophes. For
    // example "d 'de' M yy" becomes "D de M YY", where the d of "de" stays small because quoted is
    // true at that point.
    bool quoted = false;
    for (const char c : formatter.dateFormat()) {
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        // Only y and d need raising, because the month letter M is a capital in the pattern
        // already; separators pass through unchanged.
        if (!quoted && (c == 'y' || c == 'd'))
            pattern += static_cast<char>(c - 'a' + 'A');
        else
            pattern += c;
    }
    return pattern;
}

std::string replaceFirstPlaceholderOfExportFilter(std::string format, const std::string& value) {
    // Replaces the first "%@" and no later one; a text without the placeholder is returned whole,
    // so a translation that lacks it still shows.
    const auto at = format.find("%@");
    if (at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

} // namespace

// Zero selects the Quicken text and every other number the regional one, so this never fails on an
// unexpected stored value. With a regional pattern of "M/d/yy" the placeholder is filled with
// "M/D/YY".
std::string qifDateFormatText(int dateFormat) {
    if (dateFormat == 0)
        return localizedString("QuickenDateFormatType");
    return replaceFirstPlaceholderOfExportFilter(localizedString("RegionalSettingsDateFormatType"),
                                                 regionalQifDatePattern());
}

// --- ExportFilterViewController ----------------------------------------------------------------

ExportFilterViewController::ExportFilterViewController() : UIBaseTableViewController(0, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("ReportFiltrTitle"));
    dateFormatter_.setDateStyle(platform::DateFormatterStyle::longStyle);
    dateFormatter_.setTimeStyle(platform::DateFormatterStyle::noStyle);
    // Without settings the members keep their initial values and the screen still opens.
    if (const auto settings = exportFilterSettings()) {
        beginDate_ = settings->exportBeginDate();
        endDate_ = settings->exportEndDate();
        classTypes_ = settings->exportClassType();
        cashFlowArray_ = settings->exportCashFlow();
        payees_ = settings->exportPayee();
        transactionTypes_ = settings->exportTransactionType();
        categories_ = settings->exportCategory();
        // The three enumerated choices are held as int, the same type that
        // baseViewControllerItemSelected expects in the pickers' answers.
        qifDateFormat_ = static_cast<int>(settings->qifDateFormatType());
        accountType_ = static_cast<int>(settings->qifAccountType());
        reportClearedType_ = static_cast<int>(settings->exportClearedType());
    }
}

std::shared_ptr<ItemTableViewCell>
ExportFilterViewController::itemCell(const platform::IndexPath& path) const {
    // This test has to come before the index is computed, because the date rows would wrap around.
    // A lookup made before viewDidLoad finds itemCells_ empty and gives null instead of failing.
    if (path.section == 0 && path.row < 2)
        return nullptr;
    const std::size_t index = exportFilterCellIndex(path);
    return index < itemCells_.size() ? itemCells_[index] : nullptr;
}

void ExportFilterViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The button handlers live in cells that this screen owns, so a strong pointer in them would
    // form a cycle and the screen would never be freed.
    const std::weak_ptr<ExportFilterViewController> weakSelf =
        std::static_pointer_cast<ExportFilterViewController>(sharedFromThis());

    const auto makeDateCell = [](const std::string& key) {
        auto cell = std::make_shared<UIBaseTableViewCell>(platform::TableViewCellStyle::Value1,
                                                          key + "Cell");
        cell->textLabel()->setText(localizedString(key));
        cell->detailTextLabel()->setFont(platform::Font::boldSystemFontOfSize(15));
        cell->detailTextLabel()->setTextColor(exportFilterValueColor());
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    };
    beginPeriodCell_ = makeDateCell("BeginPeriodTitle");
    endPeriodCell_ = makeDateCell("EndPeriodTitle");

    using Action = void (ExportFilterViewController::*)();
    struct RowSpec {
        const char* key;
        Action clear;     // the row's clear button, or none
        bool restriction; // shows "All" until its choice is known; the QIF rows always show theirs
    };
    // The order of these entries sets each cell's place in itemCells_: the first six are rows 2 to
    // 7 of section 0, the last two are section 1. Moving or inserting an entry requires the same
    // change in the row constants, exportFilterCellIndex and the row counts.
    const RowSpec rows[] = {
        {"ClassTypeName", &ExportFilterViewController::classTypeClearButtonClick, true},
        {"CashFlowCellName", &ExportFilterViewController::cashFlowClearButtonClick, true},
        {"PayeeTitle", &ExportFilterViewController::payeeClearButtonClick, true},
        {"TransactionTypeName", &ExportFilterViewController::transactionTypeClearButtonClick, true},
        {"ReportTransactionClearedCellName", nullptr, true},
        {"CategoryTypeName", &ExportFilterViewController::categoryClearButtonClick, true},
        {"QIFDateFormatType", nullptr, false},
        {"AccountTypeCellName", nullptr, false},
    };
    // Starting from an empty list keeps the positions right if the view is loaded a second time;
    // appended cells would land at 8 and beyond, where no row looks.
    itemCells_.clear();
    for (const RowSpec& row : rows) {
        auto cell = std::make_shared<ItemTableViewCell>(std::string(row.key) + "Cell");
        cell->setColor(exportFilterValueColor());
        cell->setTitle(localizedString(row.key));
        if (row.restriction)
            cell->setTextAndImage(localizedString("FiltrTypeAllTitle"), nullptr);
        if (row.clear) {
            // Starts hidden to match the "All" text set above, as there is no restriction to clear
            // yet.
            cell->clearButton()->setHidden(true);
            cell->clearButton()->addAction(
                [weakSelf, action = row.clear](platform::Control&) {
                    if (const auto filter = weakSelf.lock())
                        ((*filter).*action)();
                },
                platform::ControlEventTouchUpInside);
        }
        itemCells_.push_back(std::move(cell));
    }
    sectionHeader1_ = exportFilterHeader(localizedString("ReportFiltrTitle"));
    sectionHeader2_ = exportFilterHeader(localizedString("ReportFiltrTitle") + " QIF");
}

void ExportFilterViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // This also runs on the way back from a picker, and it is what makes a new choice visible:
    // baseViewControllerItemSelected changes the members but does not touch the cells.
    showDates();
    showChoices();
    if (tableView())
        tableView()->reloadData();
}

void ExportFilterViewController::showDates() {
    // The two date cells are created together in viewDidLoad, so testing one covers both.
    if (!beginPeriodCell_)
        return;
    beginPeriodCell_->detailTextLabel()->setText(dateFormatter_.stringFromDate(beginDate_));
    endPeriodCell_->detailTextLabel()->setText(dateFormatter_.stringFromDate(endDate_));
    beginPeriodCell_->setNeedsLayout();
    endPeriodCell_->setNeedsLayout();
}

void ExportFilterViewController::showChoices() {
    // The cells don't exist before viewDidLoad, and the lookups below use at(), which would throw
    // on an empty list.
    if (itemCells_.empty())
        return;
    const auto cell = [this](int row) -> ItemTableViewCell& {
        return *itemCells_.at(exportFilterCellIndex({0, row}));
    };
    // The total goes along with the chosen records so that a list holding all of them can be told
    // from a real restriction.
    showFilterRowList(cell(kClassTypeRow), classTypes_, exportFilterTotal(kClassTypeRow));
    showFilterRowList(cell(kCashFlowRow), cashFlowArray_, exportFilterTotal(kCashFlowRow));
    showFilterRowList(cell(kPayeeRow), payees_, exportFilterTotal(kPayeeRow));
    showFilterRowList(cell(kTransactionTypeRow), transactionTypes_,
                      exportFilterTotal(kTransactionTypeRow));
    showFilterRowList(cell(kCategoryRow), categories_, exportFilterTotal(kCategoryRow));
    // An unknown code keeps the text the cell already has, at first the "All" from viewDidLoad.
    if (const std::string text = exportClearedText(reportClearedType_); !text.empty())
        cell(kClearedRow).setTextAndImage(text, nullptr);
    itemCells_.at(exportFilterCellIndex({1, kQifDateFormatRow}))
        ->setTextAndImage(qifDateFormatText(qifDateFormat_), nullptr);
    if (const std::string text = qifAccountTypeText(accountType_); !text.empty())
        itemCells_.at(exportFilterCellIndex({1, kAccountTypeRow}))->setTextAndImage(text, nullptr);
}

int ExportFilterViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    // Section 0 has the two date rows and six restrictions, section 1 the two QIF rows; together
    // they use the 2 date cells and the 8 entries of itemCells_.
    return section == 0 ? 8 : 2;
}

std::shared_ptr<platform::TableViewCell>
ExportFilterViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    // The cells are handed out from the members and not recycled, so their texts and button states
    // survive scrolling. An item row past the end throws in at().
    if (path.section == 0 && path.row < 2)
        cell = path.row == 0 ? beginPeriodCell_ : endPeriodCell_;
    else
        cell = itemCells_.at(exportFilterCellIndex(path));
    customizeCell(*cell, path);
    return cell;
}

std::shared_ptr<platform::View>
ExportFilterViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? sectionHeader1_ : sectionHeader2_;
}

void ExportFilterViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                  const platform::IndexPath& path) {
    // Holds the screen until the method returns, since the calls below reach out to the panel, the
    // delegate and the navigation stack.
    const auto keep = sharedFromThis();
    closeDateView();
    table.deselectRowAtIndexPath(path, false);
    if (path.section == 0 && path.row < 2) {
        // The row doubles as the panel's tag: 0 edits the begin date and 1 the end date, and
        // dateTimeValueChanges reads it back to know which one changed.
        openDateView(path.row);
        return;
    }
    // Three rows share one picker class, so the tag is what tells their answers apart later: 0 is
    // class types, 1 payees, 2 transaction types. A choice that is not set opens the picker with
    // an empty list.
    const auto guides = [](const std::optional<Records>& chosen, int tag, const char* title) {
        auto picker = std::make_shared<SelectGuidesListViewController>(chosen.value_or(Records()));
        picker->setTag(tag);
        picker->setTitleText(localizedString(title));
        picker->setForExport(true);
        return picker;
    };
    std::shared_ptr<UIBaseViewController> next;
    if (path.section == 1) {
        if (path.row == kQifDateFormatRow)
            next = std::make_shared<QIFDateFormatListViewController>(qifDateFormat_);
        else
            next = std::make_shared<QifAccountTypeListViewController>(accountType_);
    } else {
        switch (path.row) {
        case kClassTypeRow:
            next = guides(classTypes_, 0, "ClassTypeName");
            break;
        case kCashFlowRow: {
            auto accounts = std::make_shared<CashFlowReportListViewController>(
                cashFlowArray_.value_or(Records()));
            accounts->setForExport(true);
            next = accounts;
            break;
        }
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
            // The choice is kept as general records while the grid wants categories, so each is
            // cast down and a record of another type is left out.
            Categories::CategoryList chosen;
            for (const auto& record : categories_.value_or(Records()))
                if (auto category = std::dynamic_pointer_cast<Categories>(record))
                    chosen.push_back(std::move(category));
            auto grid = std::make_shared<SelectCategoryListViewController>(nullptr, 0, chosen);
            grid->setForExport(true);
            next = grid;
            break;
        }
        default:
            // Leaving here for a row without a picker guarantees that next is set when the
            // delegate is assigned below.
            return;
        }
    }
    // The delegate is set before the push, so the picker can already report its choice as soon as
    // it is on screen.
    next->setDelegate(std::static_pointer_cast<ExportFilterViewController>(sharedFromThis()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(next, true);
}

// --- Date panel --------------------------------------------------------------------------------

void ExportFilterViewController::openDateView(int tag) {
    // Closing first keeps at most one panel open and stores the dates of the previous one before
    // dateView_ is overwritten.
    closeDateView();
    dateView_ =
        openFilterDatePanel(*view(), tableView()->frame(),
                            std::static_pointer_cast<ExportFilterViewController>(sharedFromThis()),
                            tag, beginDate_, endDate_);
}

void ExportFilterViewController::storeDates() {
    if (const auto settings = exportFilterSettings()) {
        settings->setExportBeginDate(beginDate_);
        settings->setExportEndDate(endDate_);
    }
}

void ExportFilterViewController::dateTimeValueChanges(UIDateTimeEditView& panel,
                                                      platform::Date date) {
    // Each change is written to the member and the settings at once, so the date is kept even if
    // the panel is never closed by a tap. Tag 0 is the begin date, any other tag the end date.
    if (panel.tag() == 0) {
        beginDate_ = date;
        if (const auto settings = exportFilterSettings())
            settings->setExportBeginDate(beginDate_);
    } else {
        endDate_ = date;
        if (const auto settings = exportFilterSettings())
            settings->setExportEndDate(endDate_);
    }
    showDates();
}

void ExportFilterViewController::closeDateView() {
    // When the helper reports that it closed nothing, the settings are left alone. That lets
    // callers run this method freely without asking first whether a panel is open.
    if (!closeFilterDatePanel(dateView_))
        return;
    storeDates();
}

void ExportFilterViewController::scrollViewDidScroll(platform::ScrollView&) {
    closeDateView();
}

void ExportFilterViewController::backButtonClick() {
    // Popping may drop the navigation stack's reference to this screen, so one is held here until
    // the method ends.
    const auto keep = sharedFromThis();
    closeDateView();
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ExportFilterViewController::saveButtonClick() {
    backButtonClick();
}

// --- Clear buttons -----------------------------------------------------------------------------

void ExportFilterViewController::clearRestriction(int row) {
    // Resets one restriction in the member and in the settings alike, so the cleared state
    // outlives the screen. The member becomes an empty list, not an unset one; a row that has no
    // list returns early and changes nothing.
    const auto keep = sharedFromThis();
    closeDateView();
    const auto settings = exportFilterSettings();
    switch (row) {
    case kClassTypeRow:
        classTypes_ = Records();
        if (settings)
            settings->setExportClassType({});
        break;
    case kCashFlowRow:
        cashFlowArray_ = Records();
        if (settings)
            settings->setExportCashFlow({});
        break;
    case kPayeeRow:
        payees_ = Records();
        if (settings)
            settings->setExportPayee({});
        break;
    case kTransactionTypeRow:
        transactionTypes_ = Records();
        if (settings)
            settings->setExportTransactionType({});
        break;
    case kCategoryRow:
        categories_ = Records();
        if (settings)
            settings->setExportCategory({});
        break;
    default:
        return;
    }
    // A tap on the clear button does not make the screen appear again, so the cell is updated here
    // directly.
    showFilterRowAll(*itemCells_.at(exportFilterCellIndex({0, row})));
}

// This and the four methods below give the button table in viewDidLoad a member function without
// parameters for each clearable row.
void ExportFilterViewController::classTypeClearButtonClick() {
    clearRestriction(kClassTypeRow);
}
void ExportFilterViewController::cashFlowClearButtonClick() {
    clearRestriction(kCashFlowRow);
}
void ExportFilterViewController::payeeClearButtonClick() {
    clearRestriction(kPayeeRow);
}
void ExportFilterViewController::transactionTypeClearButtonClick() {
    clearRestriction(kTransactionTypeRow);
}
void ExportFilterViewController::categoryClearButtonClick() {
    clearRestriction(kCategoryRow);
}

// --- Results -----------------------------------------------------------------------------------

void ExportFilterViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                const std::any& item) {
    const auto keep = sharedFromThis();
    const auto settings = exportFilterSettings();
    // The pointer is null unless the item holds exactly an int; the three branches that use it
    // then keep the old choice.
    const auto* number = std::any_cast<int>(&item);
    if (dynamic_cast<SelectGuidesListViewController*>(&sender)) {
        // An answer that holds no record list counts as an empty choice, which replaces the
        // earlier one.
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
        // The grid answers with its own list type, so the categories are copied into general
        // records, the form the member and the settings take.
        if (const auto* list = std::any_cast<Categories::CategoryList>(&item))
            chosen.assign(list->begin(), list->end());
        categories_ = chosen;
        if (settings)
            settings->setExportCategory(chosen);
    } else if (dynamic_cast<CashFlowReportListViewController*>(&sender)) {
        // Taps hand over nothing (the row keeps what it shows); the list comes when it goes back.
        if (const auto* list = std::any_cast<Records>(&item))
            cashFlowArray_ = *list;
        else
            cashFlowArray_.reset();
    } else if (dynamic_cast<QIFDateFormatListViewController*>(&sender)) {
        if (number) {
            qifDateFormat_ = *number;
            if (settings)
                settings->setQifDateFormatType(qifDateFormat_);
        }
    } else if (dynamic_cast<QifAccountTypeListViewController*>(&sender)) {
        if (number) {
            accountType_ = *number;
            if (settings)
                settings->setQifAccountType(accountType_);
        }
    } else if (dynamic_cast<ReportClearedViewController*>(&sender)) {
        if (number) {
            reportClearedType_ = *number;
            if (settings)
                settings->setExportClearedType(reportClearedType_);
        }
    }
}

} // namespace ledrix
