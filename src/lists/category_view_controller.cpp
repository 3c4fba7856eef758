/*
 * Edits one category, new or existing, in a table of fixed cells and writes it through the
 * category logic. The screen changes item_, which is a copy of stored_ when editing and the same
 * object when creating, so an existing category keeps its values until the save. Tapped rows push
 * pickers with the editor as delegate; their results come back through
 * baseViewControllerItemSelected, go into item_ and refresh the cell. The direction list is the
 * exception: it writes into item_ directly, and viewWillAppear shows the result. A successful save
 * updates a sub-grid lying below and then pops the editor.
 */
#include "lists/category_view_controller.h"

#include "lists/category_list_view_controller.h"
#include "lists/currency_list_view_controller.h"
#include "lists/currency_table_view_cell.h"
#include "lists/icon_chooser_view_controller.h"
#include "lists/icon_images.h"

#include "ui/custom_alert_view.h"
#include "ui/edit_cells.h"
#include "ui/image_button.h"
#include "ui/text_edit_view_controller.h"
#include "ui/ui_configuration.h"

#include "logic/reference/category_logic.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

#include <algorithm>
#include <mutex>

namespace ledrix {

namespace {

constexpr double kCategoryNameRowHeight = 60;
constexpr double kCategoryRowHeight = 40;
constexpr double kCategoryAccountRowHeight = 55;

// A function-local static is created on first use, so the pickers can be registered at any point
// of start-up, even from another static initializer.
std::mutex& categoryPickersMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers must hold categoryPickersMutex() while they use the reference.
CategoryEditorPickers& registeredCategoryPickers() {
    static CategoryEditorPickers pickers;
    return pickers;
}

// Builds a row that opens a picker. Its clear button starts hidden and is shown by the code that
// fills in a value.
std::shared_ptr<UIImageTableViewCell> categoryPickRow(const std::string& identifier,
                                                      const std::string& placeholderKey) {
    auto cell = std::make_shared<UIImageTableViewCell>(identifier);
    cell->setPlaceholder(localizedString(placeholderKey));
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setClearButtonHidden(true);
    return cell;
}

} // namespace

std::shared_ptr<CategoryViewController>
CategoryViewController::newCategoryEditor(const std::shared_ptr<Categories>& parent,
                                          std::int32_t flowType) {
    auto editor = std::make_shared<CategoryViewController>(nullptr);
    // A parent decides the direction and flowType is then ignored: under an expense parent the new
    // category is an expense, whatever was passed. The parent itself reaches the item later, in
    // viewDidLoad.
    if (parent) {
        editor->item()->setFlowType(parent->flowType());
        editor->setParentCategory(parent);
    } else {
        editor->item()->setFlowType(flowType);
    }
    return editor;
}

CategoryEditorPickers categoryEditorPickers() {
    // Returns a copy made under the lock, so the factories are called later without holding it.
    std::lock_guard lock(categoryPickersMutex());
    return registeredCategoryPickers();
}

void setCategoryEditorPickers(CategoryEditorPickers pickers) {
    std::lock_guard lock(categoryPickersMutex());
    registeredCategoryPickers() = std::move(pickers);
}

// --- CategoryViewController -------------------------------------------------------------------

CategoryViewController::CategoryViewController(std::shared_ptr<Categories> category)
    : UIBaseTableViewController(1, 0), isEditing_(category != nullptr) {
    setHidesBottomBarWhenPushed(true);
    // Without a provider logic_ stays null; the screen still opens, but save, restore and delete
    // then do nothing.
    if (const auto provider = guideDataProvider())
        logic_ = provider->getLogicForType<Categories>();
    if (category) {
        stored_ = std::move(category);
        // All edits go into this copy, so leaving without saving needs no undo.
        item_ = stored_->editingCopy();
    } else {
        item_ = std::make_shared<Categories>();
        if (logic_)
            item_->setLogic(std::static_pointer_cast<CategoryTreeSource>(logic_));
        // For a new category both names mean one object; saveWithSubcategoryDirection relies on
        // this when it compares them.
        stored_ = item_;
    }
}

CategoryViewController::~CategoryViewController() = default;

std::shared_ptr<CategoryViewController> CategoryViewController::self() {
    return std::static_pointer_cast<CategoryViewController>(sharedFromThis());
}

bool CategoryViewController::hasLiveSubcategories() const {
    // Asks the stored category, not the edited copy. The answer selects the row table and the row
    // count, and decides whether a delete button is offered.
    return isEditing_ && stored_->hasSubcategories();
}

// Maps a row of section 1 to its meaning. A category with sub-categories has no parent row, which
// keeps the tree at two levels, and its order differs: row 2 is the parent for a leaf but the
// description here. The table lengths, 5 and 4, must match tableViewNumberOfRowsInSection.
CategoryViewController::Row CategoryViewController::rowAt(int row) const {
    static constexpr Row kLeaf[] = {Row::flowType, Row::defaultAccount, Row::parent, Row::currency,
                                    Row::description};
    static constexpr Row kParent[] = {Row::flowType, Row::defaultAccount, Row::description,
                                      Row::currency};
    if (hasLiveSubcategories())
        return row >= 0 && row < 4 ? kParent[row] : Row::none;
    return row >= 0 && row < 5 ? kLeaf[row] : Row::none;
}

void CategoryViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto screen = self();
    setCancelAndSaveButtons(screen, &CategoryViewController::cancelButtonClick,
                            &CategoryViewController::saveButtonClick);

    imageAndTextCell_ = std::make_shared<UIImageAndTextEditTableViewCell>("CategoryNameCell");
    imageAndTextCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    imageAndTextCell_->setImageValue(iconImageForName(item_->imageName()));
    imageAndTextCell_->setTextString(item_->name());
    imageAndTextCell_->setPlaceholder(localizedString("GuideNameTitle"));
    imageAndTextCell_->setEditable(true);
    // The editor owns the cells and the cells own these actions, so a strong pointer in them would
    // form a cycle and keep the editor alive.
    const std::weak_ptr<CategoryViewController> weakSelf = screen;
    imageAndTextCell_->addImageButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto editor = weakSelf.lock())
                editor->imageButtonClick();
        },
        platform::ControlEventTouchUpInside, this);

    flowTypeCell_ = std::make_shared<UIBaseTableViewCell>("CategoryFlowTypeCell");
    flowTypeCell_->textLabel()->setFont(platform::Font::boldSystemFontOfSize(15));
    // The direction can be chosen only while creating. The row selection checks isEditing_ again,
    // so both places must change together.
    if (!isEditing_)
        flowTypeCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    else
        flowTypeCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);

    cashFlowCell_ = categoryPickRow("CategoryCashFlowCell", "DefaultCashFlowTitle");
    cashFlowCell_->addClearButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto editor = weakSelf.lock())
                editor->clearCashButtonClick();
        },
        platform::ControlEventTouchUpInside, this);
    parentCategoryCell_ = categoryPickRow("CategoryParentCell", "ParentCategoryTitle");
    parentCategoryCell_->addClearButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto editor = weakSelf.lock())
                editor->clearButtonClick();
        },
        platform::ControlEventTouchUpInside, this);

    descriptionCell_ = std::make_shared<UITextEditTableViewCell>("CategoryDescriptionCell");
    descriptionCell_->setTextString(localizedString("DescriptionCellTitle"));
    // The field only displays the text. With its touches off, a tap reaches the row, which opens
    // the text editor.
    descriptionCell_->textField()->setUserInteractionEnabled(false);
    descriptionCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    descriptionCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);

    currencyCell_ = std::make_shared<CurrencyTableViewCell>("CategoryCurrencyCell");
    currencyCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);

    // A deleted category gets a restore button, a live one without sub-categories a delete button.
    // A live one with sub-categories gets neither, and then no footer is installed.
    if (isEditing_) {
        const double width = tableView()->bounds().size.width;
        auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, width, 57});
        footer->setBackgroundColor(platform::Color::clearColor());
        if (stored_->isDeleted()) {
            footerButton_ = UIConfiguration::deleteButtonWithFrame(
                {10, 0, width - 20, 37}, localizedString("RestoreItemButtonTitle"));
            footerButton_->addTarget(screen, &CategoryViewController::restoreButtonClick,
                                     platform::ControlEventTouchUpInside);
        } else if (!hasLiveSubcategories()) {
            footerButton_ = UIConfiguration::deleteButtonWithFrame(
                {10, 0, width - 20, 37}, localizedString("DeleteItemButtonTitle"));
            footerButton_->addTarget(screen, &CategoryViewController::deleteButtonClick,
                                     platform::ControlEventTouchUpInside);
        }
        if (footerButton_) {
            footer->addSubview(footerButton_);
            tableView()->setTableFooterView(footer);
        }
    }

    // An existing category brings its parent with it. A new one takes the parent handed to
    // newCategoryEditor, along with that parent's direction; this must happen before showParent,
    // which reads the item.
    if (isEditing_ && item_->hasParent()) {
        parentCategory_ = item_->parentCategory();
    } else if (!isEditing_ && parentCategory_) {
        item_->setParentCategory(parentCategory_);
        item_->setFlowType(parentCategory_->flowType());
    }
    showParent();
}

void CategoryViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // Runs on each return from a picker as well. The direction list reports nothing to the
    // delegate, so this is where its choice becomes visible.
    showFlowType();
    descriptionCell_->textField()->setText(item_->description());
    if (item_->defaultCashFlow())
        setDefaultCashFlow();
    showCurrency();
    // Row heights depend on whether a default account is set, so the table has to ask for them
    // again.
    tableView()->reloadData();
}

void CategoryViewController::showFlowType() {
    switch (item_->flowType()) {
    case Categories::kFlowExpense:
        flowTypeCell_->textLabel()->setText(localizedString("FlowTypeOutTitle"));
        break;
    case Categories::kFlowIncome:
        flowTypeCell_->textLabel()->setText(localizedString("FlowTypeInTitle"));
        break;
    default:
        flowTypeCell_->textLabel()->setText(localizedString("FlowTypeBothTitle"));
        break;
    }
}

// Sets image, text and clear button together, so the same call serves both a chosen and a removed
// parent.
void CategoryViewController::showParent() {
    const auto parent = item_->hasParent() ? item_->parentCategory() : nullptr;
    parentCategoryCell_->setImageValue(parent ? iconImageForName(parent->imageName()) : nullptr);
    parentCategoryCell_->setTextString(parent ? std::optional(parent->name()) : std::nullopt);
    parentCategoryCell_->setClearButtonHidden(parent == nullptr);
}

void CategoryViewController::setDefaultCashFlow() {
    const auto& account = item_->defaultCashFlow();
    // Does not empty the row when there is no account; clearCashButtonClick does that itself.
    if (!account)
        return;
    cashFlowCell_->setItem(account);
    cashFlowCell_->setImageValue(iconImageForName(account->imageName()));
    // A credit card shows its limit less its sum: with limit 1000 and sum 300 the row reads 700,
    // while another type of account with that sum reads 300.
    const double amount = account->balanceType() == Balance::kCreditCard
                              ? account->limit() - account->sum()
                              : account->sum();
    cashFlowCell_->setTextString(
        account->name() + ": " +
        RoundingMethods::bankingRoundingString(RoundingMethods::bankingRounding(amount),
                                               account->currencySymbol()));
    cashFlowCell_->setClearButtonHidden(false);
}

void CategoryViewController::showCurrency() {
    currencyCell_->setCurrency(item_->currency());
}

// --- Table -------------------------------------------------------------------------------------

int CategoryViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    if (section == 0)
        return 1;
    return hasLiveSubcategories() ? 4 : 5;
}

std::shared_ptr<platform::TableViewCell>
CategoryViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                       const platform::IndexPath& path) {
    // The cells are single instances built in viewDidLoad and not taken from the reuse queue, so a
    // typed name survives a reload.
    std::shared_ptr<UIBaseTableViewCell> cell;
    if (path.section == 0) {
        cell = imageAndTextCell_;
    } else {
        switch (rowAt(path.row)) {
        case Row::flowType:
            cell = flowTypeCell_;
            break;
        case Row::defaultAccount:
            cell = cashFlowCell_;
            break;
        case Row::parent:
            cell = parentCategoryCell_;
            break;
        case Row::currency:
            cell = currencyCell_;
            break;
        case Row::description:
        // An unknown row falls back to the description cell, so the table gets a cell in every
        // case.
        case Row::none:
            cell = descriptionCell_;
            break;
        }
    }
    customizeCell(*cell, path);
    return cell;
}

std::optional<double>
CategoryViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                         const platform::IndexPath& path) {
    if (path.section == 0)
        return kCategoryNameRowHeight;
    // The account row grows from 40 to 55 points while an account is set, which is why setting or
    // clearing one reloads the table.
    if (rowAt(path.row) == Row::defaultAccount && item_->defaultCashFlow())
        return kCategoryAccountRowHeight;
    return kCategoryRowHeight;
}

void CategoryViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.section != 1)
        return;
    const auto pickers = categoryEditorPickers();
    switch (rowAt(path.row)) {
    case Row::flowType:
        if (!isEditing_)
            pushPicker(std::make_shared<FlowTypeViewController>(item_));
        break;
    case Row::parent: {
        // The picker offers top-level categories only, in the direction the item has now.
        auto grid = std::make_shared<CategoryListViewController>(nullptr, item_->flowType());
        grid->setCanOpenCategory(false);
        // Leaves out the category being edited, so that it cannot be picked as its own parent.
        grid->setDontShowCategory(stored_);
        pushPicker(grid);
        break;
    }
    case Row::description:
        pushPicker(std::make_shared<UITextEditViewController>(item_->description(), true));
        break;
    case Row::defaultAccount:
        // Without a registered account picker the tap does nothing, whereas the currency row falls
        // back to the built-in list.
        if (pickers.accountPicker)
            pushPicker(pickers.accountPicker());
        break;
    case Row::currency:
        pushPicker(pickers.currencyPicker ? pickers.currencyPicker()
                                          : std::make_shared<CurrencyListViewController>());
        break;
    case Row::none:
        break;
    }
}

void CategoryViewController::pushPicker(const std::shared_ptr<UIBaseViewController>& picker) {
    const auto navigation = navigationController();
    if (!picker || !navigation)
        return;
    // The delegate is set before the push, so the picker has its receiver from the moment it is on
    // screen. A null picker, as a factory may return, is ignored above.
    picker->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
    navigation->pushViewController(picker, true);
}

void CategoryViewController::imageButtonClick() {
    pushPicker(std::make_shared<SelectImageViewController>());
}

// --- Results -----------------------------------------------------------------------------------

void CategoryViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                            const std::any& item) {
    // Image names and descriptions both arrive as std::string, so these results are told apart by
    // their sender. The pointer form of any_cast yields null for an unexpected type instead of
    // throwing.
    if (dynamic_cast<SelectImageViewController*>(&sender)) {
        if (const auto* name = std::any_cast<std::string>(&item)) {
            item_->setImageName(*name);
            imageAndTextCell_->setImageValue(iconImageForName(*name));
        }
        return;
    }
    if (dynamic_cast<CategoryListViewController*>(&sender)) {
        if (const auto* parent = std::any_cast<std::shared_ptr<Categories>>(&item)) {
            item_->setParentCategory(*parent);
            showParent();
        }
        return;
    }
    if (dynamic_cast<UITextEditViewController*>(&sender)) {
        if (const auto* text = std::any_cast<std::string>(&item)) {
            item_->setDescription(*text);
            descriptionCell_->textField()->setText(*text);
        }
        return;
    }
    // Accounts and currencies are recognized by type, since their pickers may come from registered
    // factories. The any must hold exactly std::shared_ptr<Balance>; a pointer to a derived class
    // would not match.
    if (const auto* account = std::any_cast<std::shared_ptr<Balance>>(&item)) {
        item_->setDefaultCashFlow(*account);
        setDefaultCashFlow();
        tableView()->reloadData();
        return;
    }
    if (const auto* currency = std::any_cast<std::shared_ptr<Currency>>(&item)) {
        item_->setCurrency(*currency);
        showCurrency();
        tableView()->reloadData();
    }
}

// --- Buttons -----------------------------------------------------------------------------------

void CategoryViewController::saveButtonClick() {
    if (!logic_)
        return;
    // Leaving pops this screen, which may release the navigation stack's reference to it; the
    // local pointer keeps the editor alive until the method returns.
    const auto keep = self();
    imageAndTextCell_->resignFirstResponder();
    // The name is taken from the cell only here; unlike the picked values, it is not in item_
    // while the user types.
    item_->setName(imageAndTextCell_->textString());
    switch (logic_->saveCategory(item_, isEditing_)) {
    case CategoryLogic::kSaved:
        finishSaved();
        break;
    // Nothing is finished yet: the user is asked first, and the answer arrives in
    // alertViewClickedButtonAtIndex.
    case CategoryLogic::kSubcategoryDirectionDiffers:
        directionAlert_ = std::make_shared<UICustomAlertView>(
            std::nullopt, localizedString("SubCategoryNotComplite"),
            std::static_pointer_cast<platform::AlertViewDelegate>(self()),
            localizedString("CancelButtonTitle"),
            std::vector<std::string>{localizedString("OkButtonTitle")});
        directionAlert_->show();
        break;
    // With any other result the editor stays open and keeps the entered values.
    default:
        break;
    }
}

void CategoryViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) {
    if (&alert != directionAlert_.get())
        return;
    directionAlert_.reset();
    // Index 1 is OK. Any other answer returns to the editor with nothing written.
    if (index == 1)
        saveWithSubcategoryDirection();
}

// Saves after the user agreed to bring the sub-categories into line. With direction 2 and children
// of 1 and 2, only the first is changed and written. Direction 0 leaves the children as they are.
void CategoryViewController::saveWithSubcategoryDirection() {
    if (!logic_)
        return;
    const auto keep = self();
    const std::int32_t direction = item_->flowType();
    if (direction != 0) {
        for (const auto& child : stored_->categoryArray()) {
            if (child->flowType() == direction)
                continue;
            child->setFlowType(direction);
            logic_->editObject(child);
        }
    }
    // When editing, the copy's values move into the stored object, which is the one written next.
    // A new category is a single object and has nothing to copy.
    if (stored_ != item_)
        stored_->takeEditedFields(*item_);
    const bool written = isEditing_ ? logic_->editObject(stored_) : logic_->addObject(stored_);
    // If the write fails the editor stays open.
    if (written)
        finishSaved();
}

void CategoryViewController::finishSaved() {
    const auto navigation = navigationController();
    if (navigation) {
        const auto& stack = navigation->viewControllers();
        const auto mine = std::find_if(stack.begin(), stack.end(),
                                       [this](const auto& screen) { return screen.get() == this; });
        // Excluding the first position keeps mine - 1 inside the stack.
        if (mine != stack.end() && mine != stack.begin()) {
            const auto grid = std::dynamic_pointer_cast<CategoryListViewController>(*(mine - 1));
            // Only a sub-grid has a category. If the edited category moved from parent A to parent
            // B, the grid below is switched to B before it reappears; with no parent left it shows
            // the top level.
            if (grid && grid->category()) {
                grid->setCategory(stored_->hasParent() ? stored_->parentCategory() : nullptr);
                grid->loadItemsTarget();
            }
        }
    }
    // Comes last, because popping changes the stack that was searched above.
    leave();
}

void CategoryViewController::leave() {
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void CategoryViewController::cancelButtonClick() {
    // The editor worked on a copy: the stored category never took the unsaved values.
    imageAndTextCell_->resignFirstResponder();
    leave();
}

// Going back counts as cancelling: unsaved changes are dropped without a question.
void CategoryViewController::backButtonClick() {
    cancelButtonClick();
}

// Empties the row by hand, the reverse of setDefaultCashFlow. The reload brings the row back from
// 55 to 40 points.
void CategoryViewController::clearCashButtonClick() {
    item_->setDefaultCashFlow(nullptr);
    cashFlowCell_->setItem(nullptr);
    cashFlowCell_->setTextString(std::nullopt);
    cashFlowCell_->setImageValue(nullptr);
    cashFlowCell_->setClearButtonHidden(true);
    tableView()->reloadData();
}

void CategoryViewController::clearButtonClick() {
    item_->setParentCategory(nullptr);
    // No reload is needed here, as the parent row is 40 points high with or without a parent.
    showParent();
}

void CategoryViewController::restoreButtonClick() {
    if (!logic_)
        return;
    const auto keep = self();
    // Works on stored_ and not on item_, so edits made on this screen are not saved along with the
    // restore.
    stored_->setIsDeleted(false);
    logic_->editObject(stored_);
    // A deleted parent is restored too, since the grids do not show deleted categories and the
    // restored one could not be reached beneath it. Only the direct parent is handled.
    if (const auto parent = stored_->hasParent() ? stored_->parentCategory() : nullptr;
        parent && parent->isDeleted()) {
        parent->setIsDeleted(false);
        logic_->editObject(parent);
    }
    leave();
}

void CategoryViewController::deleteButtonClick() {
    imageAndTextCell_->resignFirstResponder();
    // Deletes nothing yet; the sheet asks first, and actionSheetClickedButtonAtIndex acts on the
    // answer.
    deleteSheet_ = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::static_pointer_cast<platform::ActionSheetDelegate>(self()),
        localizedString("CancelButtonTitle"), localizedString("DeleteItemButtonTitle"));
    deleteSheet_->setTag(kDeleteSheetTag);
    deleteSheet_->showInView(*view());
}

void CategoryViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet,
                                                             int index) {
    if (sheet.tag() != kDeleteSheetTag)
        return;
    deleteSheet_.reset();
    // Index 0 is the delete button; every other answer leaves the category alone.
    if (index != 0 || !logic_)
        return;
    const auto keep = self();
    // The editor closes only when the deletion succeeded.
    if (logic_->deleteObject(stored_))
        leave();
}

// --- FlowTypeViewController ------------------------------------------------------------------

FlowTypeViewController::FlowTypeViewController(std::weak_ptr<Categories> category)
    : UIBaseTableViewController(1, 0), item_(std::move(category)) {
    setTitleText(localizedString("FlowTypeDialogTitle"));
    setHidesBottomBarWhenPushed(true);
}

std::shared_ptr<platform::TableViewCell>
FlowTypeViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                       const platform::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier("FlowTypeCell"));
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>("FlowTypeCell");
    cell->textLabel()->setText(
        localizedString(path.row == 0 ? "FlowTypeInDialogItem" : "FlowTypeOutDialogItem"));
    const auto category = item();
    // Row 0 stands for direction 1 (income) and row 1 for direction 2 (expense). A category with
    // direction 0 has no checkmark.
    const bool checked = category && category->flowType() == path.row + 1;
    // Both cases are set explicitly, because a reused cell may still carry the checkmark of its
    // earlier row.
    cell->setAccessoryType(checked ? platform::TableViewCellAccessoryType::Checkmark
                                   : platform::TableViewCellAccessoryType::None);
    customizeCell(*cell, path);
    return cell;
}

void FlowTypeViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (const auto category = item())
        category->setFlowType(path.row + 1);
    table.reloadData();
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
