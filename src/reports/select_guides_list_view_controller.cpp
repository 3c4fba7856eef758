/*
 * Lets the user narrow a report or an export by picking from lists, and hands each outcome to the
 * opener through notifyItemSelected. The two multi-select screens load their records in
 * viewDidLoad and keep the choice in a RecordChoice, which draws the ticks and goes to the
 * settings store. On a tap they change the choice, store it, notify the opener and then reload the
 * table, in that order. The single-choice screen stores nothing: it reports the tapped row and
 * leaves. The guides screen reads its tag both when loading and when storing, so the tag must be
 * set before the view loads and stay unchanged.
 */
#include "reports/select_guides_list_view_controller.h"

#include "lists/icon_images.h"

#include "ui/base_table_view.h"
#include "ui/edit_cells.h"
#include "ui/list_installer.h"
#include "ui/section_header.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/balance.h"
#include "store/class_type.h"
#include "store/database_provider.h"
#include "store/payee.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"

#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <algorithm>

namespace ledrix {

// Calls name() through the TransactionType type, so that type's own version is used even if the
// base method is not virtual.
std::string restrictionRecordName(const BaseGuideObject& record) {
    if (const auto* type = dynamic_cast<const TransactionType*>(&record))
        return type->name();
    return record.name();
}

namespace {

// Null when there is no data provider. The callers test for that, so a tap still changes the ticks
// and notifies the opener, but nothing is stored.
std::shared_ptr<SettingsHandler> reportPickerSettings() {
    const auto provider = guideDataProvider();
    return provider ? provider->settingsHandler() : nullptr;
}

// The icon-and-name row of the pickers; the All row has neither icon nor record.
std::shared_ptr<UIImageTableViewCell>
reportPickerCell(platform::TableView& table, const BaseGuideObject* record, bool checked) {
    static const std::string identifier = "BalanceTableViewCell";
    auto cell = std::dynamic_pointer_cast<UIImageTableViewCell>(
        table.dequeueReusableCellWithIdentifier(identifier));
    // Null here means that no cell was waiting for reuse or that the waiting one has another type.
    // What is the same for every row is set once, at creation.
    if (!cell) {
        cell = std::make_shared<UIImageTableViewCell>(identifier);
        cell->setClearButtonHidden(true);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    }
    // Both branches set image, alpha and text, because a reused cell still carries its previous
    // row. A cell that last showed a deleted record at alpha 0.5 must go back to 1 for the next
    // live one.
    if (record) {
        cell->setImageValue(iconImageForName(record->imageName()));
        cell->setImageAlpha(record->isDeleted() ? 0.5 : 1);
        cell->setTextString(restrictionRecordName(*record));
    } else {
        cell->setImageValue(nullptr);
        cell->setImageAlpha(1);
        cell->setTextString(localizedString("FiltrTypeAllTitle"));
    }
    cell->setAccessoryType(checked ? platform::TableViewCellAccessoryType::Checkmark
                                   : platform::TableViewCellAccessoryType::None);
    return cell;
}

// Changes the tick of a row already on screen. A row without a cell is skipped; it gets its tick
// from the choice when its cell is next built.
void setReportPickerCheck(platform::TableView& table, const platform::IndexPath& path,
                          bool checked) {
    if (const auto cell = table.cellForRowAtIndexPath(path))
        cell->setAccessoryType(checked ? platform::TableViewCellAccessoryType::Checkmark
                                       : platform::TableViewCellAccessoryType::None);
}

// Popping may drop the last outside reference to the screen, so callers hold a shared pointer to
// it across this call.
void popReportPicker(const platform::ViewController& screen) {
    if (const auto navigation = screen.navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace

// --- RecordChoice ----------------------------------------------------------------------------

RecordChoice::RecordChoice(const Records& records) {
    // Skips nulls and repeated keys, checking against the part of records_ built so far. Keys A,
    // null, B, A leave A, B, with the first A kept.
    for (const auto& record : records)
        if (record && !contains(record->primaryKey()))
            records_.push_back(record);
}

// Dereferences each entry unchecked, which holds because neither the constructor nor toggle lets a
// null in.
bool RecordChoice::contains(const std::string& primaryKey) const {
    return std::any_of(records_.begin(), records_.end(),
                       [&](const Record& record) { return record->primaryKey() == primaryKey; });
}

// A null record changes nothing and gives false. The argument must not refer to an element of
// records_ itself, since the erase moves elements while the comparison still reads it.
bool RecordChoice::toggle(const Record& record) {
    if (!record)
        return false;
    const auto before = records_.size();
    // The size tells whether the key was present. With A, B chosen, toggling B shrinks the list
    // from 2 to 1 and returns false; toggling C leaves it at 2, so C is appended and the result is
    // true.
    std::erase_if(records_, [&](const Record& chosen) {
        return chosen->primaryKey() == record->primaryKey();
    });
    if (records_.size() != before)
        return false;
    records_.push_back(record);
    return true;
}

// --- SelectGuidesListViewController ------------------------------------------------------------

SelectGuidesListViewController::SelectGuidesListViewController(const Records& selected)
    : UIBaseTableViewController(1, 0), selectedItems_(selected) {
    // Set in the constructor because the navigation controller looks at it when the screen is
    // pushed.
    setHidesBottomBarWhenPushed(true);
}

void SelectGuidesListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    std::shared_ptr<BaseLogic> logic;
    if (const auto provider = guideDataProvider()) {
        // The tag picks the kind of record, and storeChoice must map the same numbers to the same
        // kinds. Another tag leaves logic null, which loads an empty list under the All row.
        switch (tag()) {
        case 0:
            logic = provider->getLogicForType<ClassType>();
            break;
        case 1:
            logic = provider->getLogicForType<Payee>();
            break;
        case 2:
            logic = provider->getLogicForType<TransactionType>();
            break;
        default:
            break;
        }
    }
    // Shown before the request, so that the hide in the install step cannot come first.
    tableView()->showLoadIndicator();
    // The load may outlast the screen, so the install step holds it weakly. sharedFromThis needs
    // the screen to be owned by a shared pointer already.
    const std::weak_ptr<SelectGuidesListViewController> weakSelf =
        std::static_pointer_cast<SelectGuidesListViewController>(sharedFromThis());
    // The loading function captures the logic object alone and touches no member of the screen;
    // members change in the second function.
    tableView()->rowInstaller().requestLoad(
        [logic] { return logic ? logic->arrayObject() : Records(); },
        [weakSelf](Records items) {
            const auto screen = weakSelf.lock();
            if (!screen || !screen->tableView())
                return;
            // The items go in before the reload, which asks for the row count and the cells again.
            screen->items_ = std::move(items);
            screen->tableView()->hideLoadIndicator();
            screen->tableView()->reloadData();
        });
}

int SelectGuidesListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int) {
    // One more for the All row: no records give 1 row, 12 records give 13.
    return static_cast<int>(items_.size()) + 1;
}

std::shared_ptr<platform::TableViewCell>
SelectGuidesListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                               const platform::IndexPath& path) {
    std::shared_ptr<UIImageTableViewCell> cell;
    if (path.row == 0) {
        cell = reportPickerCell(table, nullptr, selectedItems_.empty());
    } else {
        // Row 0 is All, so row 3 shows items_[2]. at() throws on a row past the end instead of
        // reading beyond the list.
        const auto& record = items_.at(static_cast<std::size_t>(path.row - 1));
        cell = reportPickerCell(table, dynamic_cast<const BaseGuideObject*>(record.get()),
                                selectedItems_.contains(record->primaryKey()));
    }
    customizeCell(*cell, path);
    return cell;
}

void SelectGuidesListViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    // The opener may let go of this screen while it handles the notification; this reference keeps
    // the members valid until the method ends.
    const auto keep = sharedFromThis();
    table.deselectRowAtIndexPath(path, true);
    if (path.row == 0) {
        // An empty choice is how All is represented, so there is no separate flag to keep in step.
        selectedItems_.clear();
    } else if (static_cast<std::size_t>(path.row) <= items_.size()) {
        // With 3 items, rows 1 to 3 reach indexes 0 to 2. A row beyond that leaves the choice as
        // it was.
        const bool chosen = selectedItems_.toggle(items_[static_cast<std::size_t>(path.row - 1)]);
        setReportPickerCheck(table, path, chosen);
    }
    // Stored before the notification, so an opener that reads the settings in response finds the
    // new choice.
    storeChoice();
    notifyItemSelected(selectedItems_.records());
    // The All row depends on the whole choice: the first record chosen removes its tick and
    // dropping the last one brings it back, so updating the tapped row is not enough.
    table.reloadData();
}

// Writes the complete choice each time, so an empty list replaces whatever was stored before. A
// tag outside 0 to 2 stores nothing.
void SelectGuidesListViewController::storeChoice() {
    const auto settings = reportPickerSettings();
    if (!settings)
        return;
    const auto& chosen = selectedItems_.records();
    switch (tag()) {
    case 0:
        forExport_ ? settings->setExportClassType(chosen) : settings->setReportsClassType(chosen);
        break;
    case 1:
        forExport_ ? settings->setExportPayee(chosen) : settings->setReportsPayee(chosen);
        break;
    case 2:
        forExport_ ? settings->setExportTransactionType(chosen)
                   : settings->setReportsTransactionType(chosen);
        break;
    default:
        break;
    }
}

void SelectGuidesListViewController::closeButtonClick() {
    const auto keep = sharedFromThis();
    // Sends the choice even if it did not change. No storing is needed here, as each tap has done
    // it.
    notifyItemSelected(selectedItems_.records());
    popReportPicker(*this);
}

// --- CashFlowReportListViewController ------------------------------------------------------------

CashFlowReportListViewController::CashFlowReportListViewController(const Records& selected)
    : UIBaseTableViewController(0, 0), selectedItems_(selected) {
    setHidesBottomBarWhenPushed(true);
}

void CashFlowReportListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const double width = tableView()->bounds().size.width;
    const auto makeHeader = [width](const std::string& key) {
        auto header = std::make_shared<UICustomSectionHeader>(platform::Rect{0, 0, width, 20});
        header->setText(localizedString(key));
        header->setShowSum(false);
        if (const auto& help = header->helpButton())
            help->setHidden(true);
        return header;
    };
    // The headers are built once, at the table's width at load time, and handed out again whenever
    // the table asks for them.
    sectionHeader1_ = makeHeader("BalanceCategoryCashFlow");
    sectionHeader2_ = makeHeader("BalanceCategoryCreditCard");

    std::shared_ptr<BalanceLogic> logic;
    if (const auto provider = guideDataProvider())
        logic = provider->getLogicForType<Balance>();
    tableView()->showLoadIndicator();
    // Both lists travel as one: the cash accounts, then the credit cards.
    const std::weak_ptr<CashFlowReportListViewController> weakSelf =
        std::static_pointer_cast<CashFlowReportListViewController>(sharedFromThis());
    tableView()->rowInstaller().requestLoad(
        [logic] {
            Records rows;
            if (!logic)
                return rows;
            for (const auto kind : {Balance::kCash, Balance::kCreditCard}) {
                // value_or turns a missing list into an empty one and returns it by value, so the
                // loop runs over a list that lives until it ends.
                for (const auto& account :
                     logic->getArrayByBalanceTypeIsList(kind, true).value_or(Accounts()))
                    rows.push_back(account);
                // A null closes each kind. Two cash accounts a, b and one card c travel as a, b,
                // null, c, null. The split relies on the accounts themselves not being null.
                rows.push_back(nullptr);
            }
            return rows;
        },
        [weakSelf](Records rows) {
            const auto screen = weakSelf.lock();
            if (!screen || !screen->tableView())
                return;
            screen->assetsArray_.clear();
            screen->liabilitiesArray_.clear();
            // Starts on the cash list; the first null moves on to the credit cards. The closing
            // null sets the same target again and has no effect. An empty result, as when there is
            // no logic object, leaves both lists empty.
            auto* list = &screen->assetsArray_;
            for (const auto& row : rows) {
                if (!row) {
                    list = &screen->liabilitiesArray_;
                    continue;
                }
                if (auto account = std::dynamic_pointer_cast<Balance>(row))
                    list->push_back(std::move(account));
            }
            screen->tableView()->hideLoadIndicator();
            screen->tableView()->reloadData();
        });
}

int CashFlowReportListViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                     int section) {
    // Section 0 holds the All row, section 1 the cash accounts and section 2 the credit cards;
    // accountAt uses the same numbering.
    if (section == 0)
        return 1;
    return static_cast<int>(section == 1 ? assetsArray_.size() : liabilitiesArray_.size());
}

std::optional<double>
CashFlowReportListViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                    int section) {
    // Depends on the section alone, so a header keeps its height even when its list is empty.
    return section == 0 ? 0 : kHeaderHeight;
}

std::shared_ptr<platform::View>
CashFlowReportListViewController::tableViewViewForHeaderInSection(platform::TableView&,
                                                                  int section) {
    if (section == 1)
        return sectionHeader1_;
    if (section == 2)
        return sectionHeader2_;
    return nullptr;
}

// Returns null both for the All row and for a row outside its list, so a caller that must tell the
// two apart has to look at the section as well.
std::shared_ptr<Balance>
CashFlowReportListViewController::accountAt(const platform::IndexPath& path) const {
    // Section 0 also lands on the liabilities list here, but the next check rejects it before the
    // list is read.
    const auto& list = path.section == 1 ? assetsArray_ : liabilitiesArray_;
    if (path.section == 0 || path.row < 0 || static_cast<std::size_t>(path.row) >= list.size())
        return nullptr;
    return list[static_cast<std::size_t>(path.row)];
}

std::shared_ptr<platform::TableViewCell>
CashFlowReportListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) {
    // The account rows use the icon-and-name row until the accounts' balance cell is shared.
    const auto account = accountAt(path);
    // Without an account the cell becomes the All row, ticked while nothing is chosen.
    auto cell = reportPickerCell(table, account.get(),
                                 account ? selectedItems_.contains(account->primaryKey())
                                         : selectedItems_.empty());
    cell->textLabel()->setTextColor(platform::Color::blackColor());
    customizeCell(*cell, path);
    return cell;
}

void CashFlowReportListViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    const auto keep = sharedFromThis();
    table.deselectRowAtIndexPath(path, true);
    if (const auto account = accountAt(path)) {
        // toggle runs first, as an argument, and its result is the new state of the tick.
        setReportPickerCheck(table, path, selectedItems_.toggle(account));
    } else if (path.section == 0) {
        // Clearing is tied to section 0, not just to a null account, so a row outside the account
        // lists cannot wipe the choice.
        selectedItems_.clear();
    }
    if (const auto settings = reportPickerSettings())
        forExport_ ? settings->setExportCashFlow(selectedItems_.records())
                   : settings->setReportsCashFlow(selectedItems_.records());
    // The value is empty, so the receiver must not cast it to records; those come from
    // backButtonClick.
    notifyItemSelected(std::any());
    table.reloadData();
}

void CashFlowReportListViewController::backButtonClick() {
    const auto keep = sharedFromThis();
    // Sent before the pop, while the screen is still in place.
    notifyItemSelected(selectedItems_.records());
    popReportPicker(*this);
}

// --- The cleared state ----------------------------------------------------------------------

std::string reportClearedText(int clearedType) {
    // The numbers double as row indexes in ReportClearedViewController, so the order here is the
    // order on screen. 0 and any unlisted number give the All text.
    switch (clearedType) {
    case 1:
        return localizedString("IsClearedCellTitle");
    case 2:
        return localizedString("ReportTransactionClearedOffName");
    default:
        return localizedString("FiltrTypeAllTitle");
    }
}

// --- ReportChoiceListViewController ------------------------------------------------------------

ReportChoiceListViewController::ReportChoiceListViewController(const char* titleKey, int count,
                                                               int chosen,
                                                               std::string (*textOf)(int))
    : UIBaseTableViewController(0, 0), count_(count), chosen_(chosen), textOf_(textOf) {
    setHidesBottomBarWhenPushed(true);
    // titleKey is read here and not kept, whereas textOf is kept and called for each row, so it
    // must be non-null and accept 0 to count - 1.
    setTitleText(localizedString(titleKey));
}

std::shared_ptr<platform::TableViewCell>
ReportChoiceListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                               const platform::IndexPath& path) {
    static const std::string identifier = "SearchTypeTableViewCell";
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>(identifier);
    cell->textLabel()->setText(textOf_(path.row));
    // A chosen number outside the rows leaves every row without a tick.
    cell->setAccessoryType(path.row == chosen_ ? platform::TableViewCellAccessoryType::Checkmark
                                               : platform::TableViewCellAccessoryType::None);
    customizeCell(*cell, path);
    return cell;
}

void ReportChoiceListViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
    const auto keep = sharedFromThis();
    // The cast fixes the type inside the std::any, as any_cast<int> succeeds on an exact int
    // alone. chosen_ keeps its old value, since the screen leaves at once.
    notifyItemSelected(static_cast<int>(path.row));
    popReportPicker(*this);
}

} // namespace ledrix
