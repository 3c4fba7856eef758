/*
 * Shows payees, classes and transaction types as rows to pick from and opens their editors. The
 * payee and class lists share a base: viewDidLoad registers for the logic's change notices,
 * loadItems fetches through the table's row installer, and installItems stores the records that
 * the table methods read. Their subclasses supply only the logic, the records, the result type and
 * the editor. The transaction-type list stands apart: it loads in place and spreads one array over
 * two sections around a row that opens and closes. Each constructor looks up the logic, so that
 * viewDidLoad can register with it.
 */
#include "lists/payee_list_view_controller.h"

#include "lists/icon_images.h"
#include "lists/payee_view_controller.h"

#include "ui/base_table_view.h"
#include "ui/edit_cells.h"
#include "ui/list_cells.h"
#include "ui/list_installer.h"
#include "ui/ui_configuration.h"

#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

namespace {

// The icon-and-name row of a reference record; a deleted record shows faded.
std::shared_ptr<UIImageTableViewCell> guideRecordCell(platform::TableView& table,
                                                      const std::string& identifier,
                                                      const BaseGuideObject& record,
                                                      const std::string& name) {
    // A reused cell still carries what its previous row set. Whatever differs between records is
    // therefore written on each call below, and only settings common to the rows belong in the
    // creation branch.
    auto cell = std::dynamic_pointer_cast<UIImageTableViewCell>(
        table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = std::make_shared<UIImageTableViewCell>(identifier);
        cell->setClearButtonHidden(true);
    }
    cell->setAccessoryButtonShow(true);
    cell->setImageValue(iconImageForName(record.imageName()));
    cell->setImageAlpha(record.isDeleted() ? 0.5 : 1);
    cell->setTextString(name);
    // The live case must pass "no colour" explicitly, or a cell last used for a deleted record
    // would keep its grey text.
    cell->setColorForText(record.isDeleted() ? std::optional(platform::Color::grayColor())
                                             : std::nullopt);
    return cell;
}

// Does nothing when the screen is in no navigation stack or there is no next screen, so callers
// need not check either.
void pushGuideScreen(const platform::ViewController& screen,
                     const std::shared_ptr<UIBaseViewController>& next) {
    if (const auto navigation = screen.navigationController(); navigation && next)
        navigation->pushViewController(next, true);
}

} // namespace

// --- GuideListViewController --------------------------------------------------------------------

GuideListViewController::GuideListViewController(std::string titleKey, std::string cellIdentifier)
    : UIBaseTableViewController(1, 0), cellIdentifier_(std::move(cellIdentifier)) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString(titleKey));
}

// Unregisters by raw pointer, because a shared pointer to this object can no longer be made once
// destruction has begun.
GuideListViewController::~GuideListViewController() {
    if (logic_)
        logic_->removeTarget(this);
}

void GuideListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The button and the logic take a shared pointer to this screen. None exists while the
    // constructor runs, so the hookup has to wait until here.
    const auto screen = std::static_pointer_cast<GuideListViewController>(sharedFromThis());
    addButton_ = UIConfiguration::addButtonWithFrame({253, 7, 60, 37}, true);
    addButton_->addTarget(screen, &GuideListViewController::addButtonClick,
                          platform::ControlEventTouchUpInside);
    setRightButton(addButton_);
    if (logic_)
        logic_->addTarget(screen, &GuideListViewController::loadItems);
    // Shown before the load is requested, because installItems hides it; the other way round, a
    // load that finished at once would leave the indicator standing.
    tableView()->showLoadIndicator();
    loadItems();
}

void GuideListViewController::loadItems() {
    if (!tableView())
        return;
    // Both steps hold the screen weakly, so a pending load does not keep a closed list alive. If
    // the screen is gone, the first step yields no records and the second does nothing.
    const std::weak_ptr<GuideListViewController> weakSelf =
        std::static_pointer_cast<GuideListViewController>(sharedFromThis());
    tableView()->rowInstaller().requestLoad(
        [weakSelf] {
            const auto screen = weakSelf.lock();
            return screen ? screen->loadRecords() : Records();
        },
        [weakSelf](Records items) {
            if (const auto screen = weakSelf.lock())
                screen->installItems(std::move(items));
        });
}

// The one place that replaces itemsArray_, and it does so as a whole, so row count and row
// contents come from the same load.
void GuideListViewController::installItems(Records items) {
    itemsArray_ = std::move(items);
    tableView()->hideLoadIndicator();
}

int GuideListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int) {
    return static_cast<int>(itemsArray_.size());
}

std::shared_ptr<platform::TableViewCell>
GuideListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                        const platform::IndexPath& path) {
    // at() throws std::out_of_range for a row beyond the records, while the two tap handlers below
    // ignore such a row.
    const auto record = std::dynamic_pointer_cast<BaseGuideObject>(
        itemsArray_.at(static_cast<std::size_t>(path.row)));
    auto cell = guideRecordCell(table, cellIdentifier_, *record, record->name());
    customizeCell(*cell, path);
    return cell;
}

void GuideListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                               const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < itemsArray_.size())
        pickRecord(itemsArray_[static_cast<std::size_t>(path.row)]);
}

void GuideListViewController::accessoryButtonClick(platform::Button&,
                                                   std::optional<platform::IndexPath> path) {
    // A press without a path, or with a row outside the current records, is ignored.
    if (path && path->row >= 0 && static_cast<std::size_t>(path->row) < itemsArray_.size())
        editRecord(itemsArray_[static_cast<std::size_t>(path->row)]);
}

void GuideListViewController::addButtonClick() {
    // Null stands for a new record: it passes through editorFor unchanged, and the editor then
    // starts from a blank one.
    editRecord(nullptr);
}

void GuideListViewController::pickRecord(const std::shared_ptr<BaseObject>& record) {
    // The receiver or the pop may drop the last reference to this list, and navigationController()
    // is still called after the notice, so the list holds itself until the method returns.
    const auto keep = sharedFromThis();
    notifyItemSelected(resultFor(record));
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void GuideListViewController::editRecord(const std::shared_ptr<BaseObject>& record) {
    pushGuideScreen(*this, editorFor(record));
}

// --- Payees and classes
// ---------------------------------------------------------------------------

PayeeListViewController::PayeeListViewController()
    : GuideListViewController("PayeeTitle", "PayeeCell") {
    // Without a data provider the logic stays null; loadRecords then returns no records and the
    // list is simply empty.
    if (const auto provider = guideDataProvider())
        setLogic(provider->getLogicForType<Payee>());
}

GuideListViewController::Records PayeeListViewController::loadRecords() {
    // The static cast relies on the constructor, which stores the logic for Payee and no other.
    const auto payees = std::static_pointer_cast<PayeeLogic>(logic());
    return payees ? payees->getArray(false) : Records();
}

std::any PayeeListViewController::resultFor(const std::shared_ptr<BaseObject>& record) const {
    // std::any remembers the exact type, so the receiver must ask for std::shared_ptr<Payee>;
    // asking for a pointer to the base class would fail.
    return std::dynamic_pointer_cast<Payee>(record);
}

std::shared_ptr<UIBaseViewController>
PayeeListViewController::editorFor(const std::shared_ptr<BaseObject>& record) const {
    return std::make_shared<PayeeViewController>(std::dynamic_pointer_cast<Payee>(record));
}

ClassTypeListViewController::ClassTypeListViewController()
    : GuideListViewController("ClassTypeName", "ClassTypeCell") {
    if (const auto provider = guideDataProvider())
        setLogic(provider->getLogicForType<ClassType>());
}

GuideListViewController::Records ClassTypeListViewController::loadRecords() {
    return logic() ? logic()->arrayObject() : Records();
}

std::any ClassTypeListViewController::resultFor(const std::shared_ptr<BaseObject>& record) const {
    return std::dynamic_pointer_cast<ClassType>(record);
}

std::shared_ptr<UIBaseViewController>
ClassTypeListViewController::editorFor(const std::shared_ptr<BaseObject>& record) const {
    return std::make_shared<ClassTypeViewController>(std::dynamic_pointer_cast<ClassType>(record));
}

// --- Transaction types ---------------------------------------------------------------------

TransactionTypeListViewController::TransactionTypeListViewController()
    : UIBaseTableViewController(1, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("TransactionTypeName"));
    if (const auto provider = guideDataProvider())
        logic_ = provider->getLogicForType<TransactionType>();
    // Made once and kept, not dequeued, because its open state decides how many rows the second
    // section has. It must exist before the table first asks for a row count.
    moreCell_ = std::make_shared<MoreTableViewCell>("MoreCell");
    moreCell_->textLabel()->setText(localizedString("MoreControllerTitle"));
    moreCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
}

TransactionTypeListViewController::~TransactionTypeListViewController() {
    if (logic_)
        logic_->removeTarget(this);
}

void TransactionTypeListViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    if (logic_)
        logic_->addTarget(
            std::static_pointer_cast<TransactionTypeListViewController>(sharedFromThis()),
            &TransactionTypeListViewController::loadItems);
    loadItems();
}

// Loads directly in the calling thread, unlike the payee and class lists. The records are taken
// even when there is no table yet to reload.
void TransactionTypeListViewController::loadItems() {
    const auto types = std::static_pointer_cast<TransactionTypeLogic>(logic_);
    itemsArray_ = types ? types->arrayObject() : Records();
    if (tableView())
        tableView()->reloadData();
}

std::shared_ptr<BaseObject>
TransactionTypeListViewController::recordAt(const platform::IndexPath& path) const {
    // The first section shows positions 0 to 2. In the second, row 0 is the "more" row and gives
    // -1, hence no record; row 1 gives position 3 and, with seven types, row 4 gives position 6,
    // the last.
    const int position = path.section == 0 ? path.row : (path.row == 0 ? -1 : path.row + 2);
    if (position < 0 || static_cast<std::size_t>(position) >= itemsArray_.size())
        return nullptr;
    return itemsArray_[static_cast<std::size_t>(position)];
}

int TransactionTypeListViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                      int section) {
    const int count = static_cast<int>(itemsArray_.size());
    if (section == 0)
        return std::min(count, 3);
    // With seven types the second section has 1 row when closed and 1 + 4 = 5 when open. With
    // fewer than three, max() keeps the difference from going negative, so the "more" row still
    // counts as 1.
    return moreCell_->open() ? 1 + std::max(0, count - 3) : 1;
}

std::shared_ptr<platform::TableViewCell>
TransactionTypeListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                  const platform::IndexPath& path) {
    // A type's name comes from its identifier, in the chosen language.
    const auto record = std::dynamic_pointer_cast<TransactionType>(recordAt(path));
    // The "more" cell is the fallback: it is shown wherever recordAt finds no record.
    std::shared_ptr<UIBaseTableViewCell> cell = moreCell_;
    if (record)
        cell = guideRecordCell(table, "ClassTypeCell", *record, record->name());
    customizeCell(*cell, path);
    return cell;
}

void TransactionTypeListViewController::toggleMore() {
    moreCell_->setOpen(!moreCell_->open());
    // The row count depends on the open state just changed, so the table has to ask for its rows
    // again.
    tableView()->reloadData();
}

void TransactionTypeListViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    const auto record = recordAt(path);
    // No record means the "more" row: the tap opens or closes it, the list stays on screen and the
    // receiver hears nothing.
    if (!record) {
        toggleMore();
        return;
    }
    const auto keep = sharedFromThis();
    notifyItemSelected(std::dynamic_pointer_cast<TransactionType>(record));
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void TransactionTypeListViewController::accessoryButtonClick(
    platform::Button&, std::optional<platform::IndexPath> path) {
    if (!path)
        return;
    const auto record = std::dynamic_pointer_cast<TransactionType>(recordAt(*path));
    if (!record) {
        // The accessory button of the "more" row acts like a tap on the row, since there is no
        // type to edit.
        toggleMore();
        return;
    }
    pushGuideScreen(*this, std::make_shared<TransactionTypeViewController>(record));
}

} // namespace ledrix
