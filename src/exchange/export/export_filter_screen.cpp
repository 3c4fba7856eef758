/*
 * Shows the export filter as a two-section table and stores each choice in the export settings.
 * The dates and the restriction rows come from the base class, while the two QIF rows, their
 * values and their pickers are handled here. A tap opens the date panel or pushes a picker; the
 * picker answers through baseViewControllerItemSelected, and the rows are filled again when the
 * screen reappears. The item cells live in one flat list, so the order in which viewDidLoad makes
 * them has to agree with exportFilterCellIndex.
 */
#include "exchange/export/export_filter_screen.h"

#include "exchange/export/export_screen.h"

#include "reports/select_category_list_view_controller.h"
#include "reports/select_guides_list_view_controller.h"

#include "lists/icon_images.h"

#include "ui/base_table_view.h"
#include "ui/list_cells.h"
#include "ui/section_header.h"

#include "logic/accounts/balance_logic.h"
#include "store/balance.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

namespace ledrix {

namespace {

// Index into the screen's item cells: section 0 rows 2..7, then section 1 rows 0..1.
std::size_t exportFilterCellIndex(const platform::IndexPath& path) {
    // Section 0 rows 2 to 7 give 0 to 5, and section 1 rows 0 and 1 give 6 and 7. The date rows
    // have no item cell: row 0 would become -2 and wrap to a huge unsigned index, so callers sort
    // them out first.
    return path.section == 0 ? static_cast<std::size_t>(path.row - 2)
                             : static_cast<std::size_t>(6 + path.row);
}

std::shared_ptr<BaseSettingsHandler> exportFilterSettings() {
    return BaseSettingsHandler::defaultBaseSettingHandler();
}

std::shared_ptr<UICustomSectionHeader> exportFilterHeader(const std::string& text) {
    auto header = std::make_shared<UICustomSectionHeader>(platform::Rect{0, 0, 320, 25});
    header->setText(text);
    header->setShowSum(false);
    return header;
}

// The number of accounts that makes the account restriction "all": the cash accounts and credit
// cards the account list offers.
std::optional<int> exportFilterAccountTotal() {
    // Without a provider the total is unknown, which is passed on as no value and not as zero
    // accounts.
    const auto provider = guideDataProvider();
    if (!provider)
        return std::nullopt;
    const auto accounts = provider->getLogicForType<Balance>();
    return accounts->balanceItemCountType(Balance::kCash, true) +
           accounts->balanceItemCountType(Balance::kCreditCard, true);
}

// The regional short date's pattern in the letters people read: "M/d/yy" becomes "M/D/YY".
std::string regionalQifDatePattern() {
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::shortStyle);
    formatter.setTimeStyle(platform::DateFormatterStyle::noStyle);
    std::string pattern;
    bool quoted = false;
    // Text between single quotes is literal: the quotes are dropped and its letters keep their
    // case. "d 'de' MMM yy" becomes "D de MMM YY", with the "d" of "de" untouched.
    for (const char c : formatter.dateFormat()) {
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == 'y' || c == 'd'))
            pattern += static_cast<char>(c - 'a' + 'A');
        else
            pattern += c;
    }
    return pattern;
}

std::string replaceFirstPlaceholderOfExportFilter(std::string format, const std::string& value) {
    const auto at = format.find("%@");
    if (at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

} // namespace

std::string qifDateFormatText(int dateFormat) {
    // Only 0 selects the fixed form; any other number falls through to the regional pattern, so an
    // unexpected stored value still gets a text.
    if (dateFormat == 0)
        return localizedString("QuickenDateFormatType");
    return replaceFirstPlaceholderOfExportFilter(localizedString("RegionalSettingsDateFormatType"),
                                                 regionalQifDatePattern());
}

// --- ExportFilterViewController ----------------------------------------------------------------

ExportFilterViewController::ExportFilterViewController()
    : RestrictionFilterViewController(true, exportFilterSettings()) {
    // Without settings both fields keep their initial 0. They are not read from the settings again
    // later; baseViewControllerItemSelected keeps field and setting in step.
    if (const auto settings = exportFilterSettings()) {
        qifDateFormat_ = static_cast<int>(settings->qifDateFormatType());
        accountType_ = static_cast<int>(settings->qifAccountType());
    }
}

std::shared_ptr<BaseSettingsHandler> ExportFilterViewController::filterSettings() const {
    return exportFilterSettings();
}

std::shared_ptr<ItemTableViewCell>
ExportFilterViewController::itemCell(const platform::IndexPath& path) const {
    // The date rows are turned away before the index is computed, since it would wrap for them.
    // Before viewDidLoad the cell list is empty, and the bounds check below answers null as well.
    if (path.section == 0 && path.row < 2)
        return nullptr;
    const std::size_t index = exportFilterCellIndex(path);
    return index < itemCells().size() ? itemCells()[index] : nullptr;
}

void ExportFilterViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The cleared state has no clear button here: its list offers "All".
    makeFilterCells(false);
    // The QIF rows always show their choice.
    itemCells().push_back(makeValueCell("QIFDateFormatType"));
    // The two QIF cells have to be appended after the filter cells and in this order, because
    // exportFilterCellIndex expects the date form at 6 and the account type at 7.
    itemCells().push_back(makeValueCell("AccountTypeCellName"));
    sectionHeader1_ = exportFilterHeader(localizedString("ReportFiltrTitle"));
    sectionHeader2_ = exportFilterHeader(localizedString("ReportFiltrTitle") + " QIF");
}

void ExportFilterViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // Runs on every appearance, so a choice taken while a picker covered this screen is shown on
    // the way back; baseViewControllerItemSelected only changes values and redraws nothing itself.
    showDates();
    showChoices();
    if (tableView())
        tableView()->reloadData();
}

void ExportFilterViewController::showChoices() {
    // The cells do not exist before viewDidLoad, and the at() calls below would throw on an empty
    // list.
    if (itemCells().empty())
        return;
    showRestrictions(exportFilterAccountTotal());
    filterCell(kClearedFilterRow).setTextAndImage(reportClearedText(reportClearedType()), nullptr);
    itemCells()
        .at(exportFilterCellIndex({1, kQifDateFormatRow}))
        ->setTextAndImage(qifDateFormatText(qifDateFormat_), nullptr);
    // An account type without a text leaves the cell as it was.
    if (const std::string text = qifAccountTypeText(accountType_); !text.empty())
        itemCells().at(exportFilterCellIndex({1, kAccountTypeRow}))->setTextAndImage(text, nullptr);
}

int ExportFilterViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    return section == 0 ? 8 : 2;
}

std::shared_ptr<platform::TableViewCell>
ExportFilterViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    // The two date cells belong to the base class and are not in the item list, so they must be
    // picked before the index is computed.
    if (path.section == 0 && path.row < 2)
        cell = path.row == 0 ? beginPeriodCell() : endPeriodCell();
    else
        cell = itemCells().at(exportFilterCellIndex(path));
    customizeCell(*cell, path);
    return cell;
}

std::shared_ptr<platform::View>
ExportFilterViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? sectionHeader1_ : sectionHeader2_;
}

void ExportFilterViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                  const platform::IndexPath& path) {
    // Holds the screen until the method returns, whatever the calls below release.
    const auto keep = sharedFromThis();
    closeDateView();
    table.deselectRowAtIndexPath(path, false);
    if (path.section == 0 && path.row < 2) {
        openDateView(path.row);
        return;
    }
    if (path.section == 1) {
        if (path.row == kQifDateFormatRow)
            pushFilterScreen(std::make_shared<QIFDateFormatListViewController>(qifDateFormat_));
        else
            pushFilterScreen(std::make_shared<QifAccountTypeListViewController>(accountType_));
        return;
    }
    // The cell index, 0 for the class row up to 5 for the category row, is also used as the
    // FilterRow value. Reordering the rows of section 0 therefore means changing that enumeration
    // and the order of the cells together.
    if (path.row >= kClassTypeRow && path.row <= kCategoryRow)
        openFilterPicker(static_cast<FilterRow>(exportFilterCellIndex(path)));
}

void ExportFilterViewController::dateTimeValueChanges(UIDateTimeEditView& panel,
                                                      platform::Date date) {
    // The base class has to handle the new date first, because what is stored below is read back
    // through beginDate() and endDate() and not taken from the argument.
    RestrictionFilterViewController::dateTimeValueChanges(panel, date);
    const auto settings = exportFilterSettings();
    if (!settings)
        return;
    // Tag 0 marks the panel of the begin date; any other tag is stored as the end date.
    if (panel.tag() == 0)
        settings->setExportBeginDate(beginDate());
    else
        settings->setExportEndDate(endDate());
}

void ExportFilterViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                const std::any& item) {
    const auto keep = sharedFromThis();
    const auto settings = exportFilterSettings();
    // The base class gets the first look at every answer. Of those it takes, only the category
    // choice is stored here, with no choice written as an empty record list.
    if (takeFilterAnswer(sender, item)) {
        if (dynamic_cast<SelectCategoryListViewController*>(&sender) && settings)
            settings->setExportCategory(categories().value_or(Records()));
        return;
    }
    // The pointer form of any_cast gives null instead of throwing when the answer is not an int;
    // such an answer changes neither the field nor the setting.
    const auto* number = std::any_cast<int>(&item);
    if (dynamic_cast<QIFDateFormatListViewController*>(&sender)) {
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
    }
}

} // namespace ledrix
