/*
 * Runs a short entry form for one expense: a category, an account and a sum, plus optional
 * sections for a description, images and sounds. The load step builds the cells, the account wheel
 * and a blank transaction, and the first appearance goes straight on to the category grid. Choices
 * made on pushed screens come back through one delegate method, which sorts them by the type of
 * the sender, while the wheel reports through its own callback. Category and account are written
 * to the shared transaction at once; sum and description stay in their cells until Save copies
 * them over and stores the transaction on a background queue.
 */
#include "transactions/quick_transaction_view_controller.h"

#include "transactions/select_balance_list_view_controller.h"
#include "transactions/transaction_attachments.h"
#include "transactions/transaction_edit_view_controller.h"

#include "lists/category_list_view_controller.h"
#include "lists/converter_view_controller.h"
#include "lists/icon_images.h"

#include "ui/amount_cells.h"
#include "ui/edit_cells.h"
#include "ui/text_edit_view_controller.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/attachment_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/form_alerts.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/uikit/button.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

namespace ledrix {

namespace {

constexpr double kQuickRowHeight = 45;
constexpr double kQuickMenuFooterHeight = 70;
constexpr double kQuickFooterHeight = 25;

// The values start at 1 because optionalSectionKind returns 0 for a section that does not exist.
// They name kinds of content, not section numbers: the section a kind appears in depends on which
// of the others are shown.
enum QuickSection { kQuickDescription = 1, kQuickImages = 2, kQuickSounds = 3 };

} // namespace

// Only fetches the logics; cells, picker and transaction are made in viewDidLoad. Without a data
// provider both logic pointers stay null, which is why their later uses check them first.
QuickTransactionViewController::QuickTransactionViewController() : UIBaseTableViewController(1, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("QuickTransactionDialogTitle"));
    if (const auto provider = guideDataProvider()) {
        transactionLogic_ = provider->getLogicForType<Transaction>();
        categoryLogic_ = provider->getLogicForType<Categories>();
    }
}

QuickTransactionViewController::~QuickTransactionViewController() {
    // The target is removed by raw pointer because a shared pointer to the screen can no longer be
    // taken once its destructor runs.
    if (categoryLogic_)
        categoryLogic_->removeTarget(this);
}

// Needs a shared_ptr that already owns the screen, so it must not be called from the constructor
// or the destructor. Registrations and delegates that need a shared pointer are therefore set up
// from viewDidLoad on.
std::shared_ptr<QuickTransactionViewController> QuickTransactionViewController::self() {
    return std::static_pointer_cast<QuickTransactionViewController>(sharedFromThis());
}

// Builds everything the later callbacks rely on: viewDidAppear reads the item, the picker and the
// attachments without null checks, so they must all exist by the end of this method. The optional
// description cell is the exception; it is made when a text first comes back from the editor.
void QuickTransactionViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto screen = self();
    const std::weak_ptr<QuickTransactionViewController> weakSelf = screen;
    if (categoryLogic_)
        categoryLogic_->addTarget(screen, &QuickTransactionViewController::updateCategory);

    setCancelAndSaveButtons(screen, &QuickTransactionViewController::cancelButtonClick,
                            &QuickTransactionViewController::saveButtonClick);

    sumCell_ = std::make_shared<UICalculatorEditTableViewCell>("QuickSumCell");
    sumCell_->setTextString(localizedString("SumCellTitle"));
    sumCell_->setDecimalPlaces(2);
    sumCell_->setAllowNegative(false);
    sumCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    sumCell_->setAccessoryButtonShow(true);
    cashFlowCell_ = std::make_shared<UIImageTableViewCell>("QuickCashFlowCell");
    cashFlowCell_->setPlaceholder(localizedString("CashFlowCellName"));
    cashFlowCell_->setClearButtonHidden(true);
    cashFlowCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    categoryCell_ = UIImageTableViewCell::pickerRow("QuickCategoryCell", "CategoryTypeName");

    const auto frame = tableView()->frame();
    // The wheel starts one point below the bottom edge of the view, which is how this screen hides
    // it. With a view 480 high its y is 481, and isCashFlowPickerShown, which asks for y below
    // 480, answers false.
    cashFlowPicker_ = UICashFlowPicker::make(
        {frame.origin.x, view()->bounds().size.height + 1, frame.size.width, kWheelHeight});
    cashFlowPicker_->setCustomDelegate(std::static_pointer_cast<UICashFlowPickerDelegate>(screen));
    view()->addSubview(cashFlowPicker_);
    // The wheel must have its accounts before the screen appears, because viewDidAppear takes the
    // first of them as the default account.
    cashFlowPicker_->loadData();

    // The transaction starts with no category and no account. viewDidAppear depends on this: a
    // category that is still missing after the grid has closed means that the user chose nothing.
    item_ = std::make_shared<Transaction>();
    if (const auto provider = guideDataProvider()) {
        item_->setTransactionType(
            provider->getLogicForType<TransactionType>()->getTransactionTypeByIdentifier(0));
        item_->setClassType(provider->defaultClassType());
    }
    item_->setCount(0);
    item_->setCategory(nullptr);
    item_->setCashFlow(nullptr);
    item_->setSecondCashFlow(nullptr);
    item_->setAssets(nullptr);
    item_->setLiabilities(nullptr);
    item_->setTransactionClassType(Transaction::kRegistered);

    attachments_ = TransactionAttachments::make(screen);
    attachments_->setPreviewActions(false);
    // The attachment callbacks hold the screen weakly. The screen keeps the attachments object, so
    // a strong capture stored in it would form a cycle and neither would ever be freed.
    attachments_->setOnChange([weakSelf] {
        if (const auto quick = weakSelf.lock())
            quick->tableView()->reloadData();
    });
    attachments_->setOnMenuUsed([weakSelf] {
        if (const auto quick = weakSelf.lock()) {
            quick->sumCell_->resignFirstResponder();
            // Once the attachment menu has been used, viewDidAppear no longer gives the sum field
            // the focus by itself, so the keypad does not pop up again when the user returns from
            // adding something.
            quick->panelClick_ = true;
        }
    });
    attachments_->setOnText([weakSelf] {
        if (const auto quick = weakSelf.lock()) {
            auto editor = std::make_shared<UITextEditViewController>(
                quick->descriptionCell_ ? quick->descriptionCell_->textField()->text()
                                        : std::string(),
                true);
            editor->setDelegate(quick);
            if (const auto navigation = quick->navigationController())
                navigation->pushViewController(editor, true);
        }
    });
    menuFooterView_ = std::make_shared<platform::View>(
        platform::Rect{0, 0, frame.size.width, kQuickMenuFooterHeight});
    menuFooterView_->setBackgroundColor(platform::Color::clearColor());
    // The menu is 200 wide and centred: in a table 320 wide its x is (320 - 200) / 2 = 60. It ends
    // at 20 + 40 = 60, inside the footer's height of 70, so a taller menu needs a larger
    // kQuickMenuFooterHeight as well.
    menuFooterView_->addSubview(attachments_->menu({(frame.size.width - 200) / 2, 20, 200, 40}));
}

void QuickTransactionViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // Observed only between viewWillAppear and viewWillDisappear, so a keyboard opened on a pushed
    // screen, such as the text editor, does not move this form's picker or selection.
    platform::NotificationCenter::defaultCenter().addObserver(
        self(), &QuickTransactionViewController::keyboardWillShow,
        platform::KeyboardWillShowNotification);
}

void QuickTransactionViewController::viewWillDisappear(bool animated) {
    platform::NotificationCenter::defaultCenter().removeObserver(
        this, platform::KeyboardWillShowNotification);
    UIBaseTableViewController::viewWillDisappear(animated);
}

// The keyboard and the account wheel share the bottom of the screen, so the wheel gives way. The
// selection is cleared here too, because the account row stays selected while its wheel is open.
void QuickTransactionViewController::keyboardWillShow(const platform::Notification&) {
    if (const auto table = tableView()) {
        if (const auto selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*selected, true);
    }
    hideCashFlowPicker();
}

// Acts as a small state machine over the appearances. The first one pushes the category grid and
// stops; firstLaunch_ is still true then and is cleared by viewDidDisappear when the grid covers
// the form. The next one either ends quick entry, when no category was chosen, or completes the
// form with an account and the focus.
void QuickTransactionViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    if (firstLaunch_) {
        auto grid = std::make_shared<CategoryListViewController>(nullptr, Categories::kFlowExpense);
        grid->setCanSelectParentCategory(false);
        grid->setDelegate(self());
        if (const auto navigation = navigationController())
            navigation->pushViewController(grid, true);
        return;
    }
    if (!item_->category() && !categoryDidSelected_) {
        // The user backed out of the category grid: quick entry ends with nothing stored.
        attachments_->clear();
        close();
        return;
    }
    // An account that is already set wins and the wheel is moved to it; otherwise the wheel's
    // first account becomes the default. With no accounts in the wheel the account stays null, and
    // Save will refuse until one is chosen.
    if (item_->cashFlow())
        cashFlowPicker_->setSelectedCashFlow(item_->cashFlow());
    else
        setCashFlowValue(cashFlowPicker_->getFirstCashFlow());
    sumCell_->setAccessoryButtonShow(item_->cashFlow() != nullptr);
    tableView()->reloadData();
    // The keypad opens by itself only while the sum is still 0, so returning from the converter
    // with a value, or from a later category change, does not bring it up again.
    if (sumCell_->value() == 0 && !sumCell_->textField()->isFirstResponder() && !panelClick_)
        sumCell_->becomeFirstResponder();
}

void QuickTransactionViewController::viewDidDisappear(bool animated) {
    UIBaseTableViewController::viewDidDisappear(animated);
    // The first disappearance is the category grid covering the form, before the sum field was
    // ever focused, so it only ends the first-launch state. Later ones close the keypad.
    if (firstLaunch_)
        firstLaunch_ = false;
    else
        sumCell_->resignFirstResponder();
}

void QuickTransactionViewController::close() {
    // Quick entry is presented inside a navigation controller of its own.
    if (const auto navigation = navigationController();
        navigation && navigation->presentingViewController())
        navigation->dismissModalViewControllerAnimated(true);
    else
        dismissModalViewControllerAnimated(true);
}

// --- Rows ---------------------------------------------------------------------------------------

void QuickTransactionViewController::showCategory() {
    const auto& category = item_->category();
    categoryCell_->setImageValue(category ? iconImageForName(category->imageName()) : nullptr);
    categoryCell_->setTextString(category ? std::optional<std::string>(category->fullName())
                                          : std::nullopt);
}

// Stores the chosen category and, only if no account is set yet, the account the balance logic
// proposes for it. An account the user picked earlier therefore survives a change of category. A
// deleted proposal counts as none, and viewDidAppear then falls back to the wheel's first account.
void QuickTransactionViewController::categorySelected(const std::shared_ptr<Categories>& category) {
    categoryDidSelected_ = true;
    if (const auto provider = guideDataProvider())
        item_->setClassType(provider->defaultClassType());
    item_->setCategory(category);
    showCategory();
    if (!item_->cashFlow()) {
        std::shared_ptr<Balance> account;
        if (const auto provider = guideDataProvider())
            account = provider->getLogicForType<Balance>()->substituteObjectForCategory(category);
        if (account && account->isDeleted())
            account = nullptr;
        setCashFlowValue(account);
    }
    if (item_->cashFlow())
        cashFlowPicker_->setSelectedCashFlow(item_->cashFlow());
    tableView()->reloadData();
}

// The one place that changes the account, so that the transaction, the row's icon and text, and
// the converter button stay in step. Null is allowed: it empties the row and hides the button,
// since the converter needs the account's currency.
void QuickTransactionViewController::setCashFlowValue(std::shared_ptr<Balance> account) {
    item_->setCashFlow(account);
    cashFlowCell_->setImageValue(account ? iconImageForName(account->imageName()) : nullptr);
    cashFlowCell_->setTextString(
        account ? std::optional<std::string>(
                      TransactionEditViewController::accountText(*account, false))
                : std::nullopt);
    sumCell_->setValue(sumCell_->value());
    sumCell_->setAccessoryButtonShow(account != nullptr);
}

// Answers a notice of the category logic by swapping the held category for the logic's current
// object with the same key, so a new name or icon shows up. If the key is not found, the old
// object stays. The checks matter because the screen registers before the item and the cells are
// made.
void QuickTransactionViewController::updateCategory() {
    if (item_ && item_->category() && categoryLogic_)
        if (auto fresh = categoryLogic_->category(item_->category()->primaryKey()))
            item_->setCategory(fresh);
    if (categoryCell_)
        showCategory();
    if (tableView())
        tableView()->reloadData();
}

bool QuickTransactionViewController::isCashFlowPickerShown() {
    return cashFlowPicker_ && cashFlowPicker_->frame().origin.y < view()->bounds().size.height;
}

void QuickTransactionViewController::showCashFlowPicker() {
    if (isCashFlowPickerShown())
        return;
    const auto picker = cashFlowPicker_;
    const auto table = tableView()->frame();
    // Lines up the wheel's bottom edge with the table's: for a table at y 0 and 416 high, the
    // wheel's top goes to 416 - kWheelHeight.
    const double y = table.origin.y + table.size.height - kWheelHeight;
    platform::View::animateWithDuration(0.3, [picker, y] {
        auto frame = picker->frame();
        frame.origin.y = y;
        picker->setFrame(frame);
    });
}

void QuickTransactionViewController::hideCashFlowPicker() {
    if (!isCashFlowPickerShown())
        return;
    const auto picker = cashFlowPicker_;
    const double y = view()->bounds().size.height + 1;
    platform::View::animateWithDuration(0.3, [picker, y] {
        auto frame = picker->frame();
        frame.origin.y = y;
        picker->setFrame(frame);
    });
}

// Maps a section number to the kind of content shown there by counting only the kinds that have
// something to show. With no description, two images and one sound, section 1 gives images,
// section 2 gives sounds and section 3 gives 0. Section 0 also gives 0, because the count is
// raised before it is compared. The table methods use this mapping, so a new kind must be added to
// the loop and to its test.
int QuickTransactionViewController::optionalSectionKind(int section) const {
    int index = 0;
    for (int kind : {kQuickDescription, kQuickImages, kQuickSounds}) {
        const bool shown = kind == kQuickDescription ? descriptionCell_ != nullptr
                           : kind == kQuickImages    ? !attachments_->images().empty()
                                                     : !attachments_->sounds().empty();
        if (shown && ++index == section)
            return kind;
    }
    return 0;
}

int QuickTransactionViewController::numberOfSectionsInTableView(platform::TableView&) {
    int count = 1;
    // Section 0 is always there; the loop then goes on to the first number without a kind. With
    // images and sounds it passes 1 and 2, stops at 3 and returns 3 sections.
    while (optionalSectionKind(count) != 0)
        ++count;
    return count;
}

int QuickTransactionViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                   int section) {
    if (section == 0)
        return 3;
    // Sounds take one row each, while the description and all the images together take a single
    // row.
    if (optionalSectionKind(section) == kQuickSounds)
        return static_cast<int>(attachments_->sounds().size());
    return optionalSectionKind(section) == 0 ? 0 : 1;
}

std::shared_ptr<platform::TableViewCell>
QuickTransactionViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                               const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    if (path.section == 0) {
        cell = path.row == 0   ? std::static_pointer_cast<UIBaseTableViewCell>(categoryCell_)
               : path.row == 1 ? std::static_pointer_cast<UIBaseTableViewCell>(cashFlowCell_)
                               : std::static_pointer_cast<UIBaseTableViewCell>(sumCell_);
    } else {
        switch (optionalSectionKind(path.section)) {
        case kQuickDescription:
            cell = descriptionCell_;
            break;
        case kQuickImages:
            cell = attachments_->imagesCell();
            break;
        default:
            cell = attachments_->soundCell(static_cast<std::size_t>(path.row));
            break;
        }
    }
    customizeCell(*cell, path);
    if (cell == attachments_->imagesCell())
        attachments_->attachImagesCell();
    return cell;
}

std::optional<double>
QuickTransactionViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                 const platform::IndexPath& path) {
    // The images share one row, so its height has to grow with their number; the other rows have a
    // fixed height.
    if (path.section > 0 && optionalSectionKind(path.section) == kQuickImages)
        return AttachmentsCell::rowHeightForCount(attachments_->images().size());
    return kQuickRowHeight;
}

std::shared_ptr<platform::View>
QuickTransactionViewController::tableViewViewForFooterInSection(platform::TableView&, int section) {
    return section == 0 ? menuFooterView_ : nullptr;
}

std::optional<double>
QuickTransactionViewController::tableViewHeightForFooterInSection(platform::TableView&,
                                                                  int section) {
    return section == 0 ? kQuickMenuFooterHeight : kQuickFooterHeight;
}

void QuickTransactionViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    const auto navigation = navigationController();
    if (path.section == 0 && path.row == 0) {
        table.deselectRowAtIndexPath(path, true);
        hideCashFlowPicker();
        auto grid = std::make_shared<CategoryListViewController>(nullptr, Categories::kFlowExpense);
        grid->setCanSelectParentCategory(false);
        grid->setDelegate(self());
        if (navigation)
            navigation->pushViewController(grid, true);
    } else if (path.section == 0 && path.row == 1) {
        sumCell_->resignFirstResponder();
        // The wheel is of use only when it has an account to offer. If it is empty, the full
        // account list is pushed instead and the row is deselected at once; with the wheel open
        // the row stays selected until the keyboard comes up.
        if (cashFlowPicker_->getFirstCashFlow()) {
            showCashFlowPicker();
        } else {
            table.deselectRowAtIndexPath(path, true);
            auto picker = std::make_shared<SelectBalanceListViewController>(
                SelectBalanceListViewController::kCashAccounts);
            picker->setDelegate(self());
            if (navigation)
                navigation->pushViewController(picker, true);
        }
    } else if (path.section == 0 && path.row == 2) {
        table.deselectRowAtIndexPath(path, true);
        if (!sumCell_->textField()->isFirstResponder()) {
            hideCashFlowPicker();
            sumCell_->becomeFirstResponder();
        }
    } else {
        table.deselectRowAtIndexPath(path, true);
        const int kind = optionalSectionKind(path.section);
        if (kind == kQuickSounds) {
            attachments_->openPlayer(path.row);
        } else if (kind == kQuickDescription && navigation) {
            auto editor = std::make_shared<UITextEditViewController>(
                descriptionCell_->textField()->text(), true);
            editor->setDelegate(self());
            navigation->pushViewController(editor, true);
        }
    }
}

void QuickTransactionViewController::accessoryButtonClick(platform::Button&,
                                                          std::optional<platform::IndexPath> path) {
    // Only the button of the sum row opens the converter, and only with an account, because the
    // result must be in that account's currency. The amount typed so far goes in as a sum in the
    // default currency, and the converted value comes back through baseViewControllerItemSelected.
    if (!path || path->section != 0 || path->row != 2 || !item_->cashFlow())
        return;
    auto converter = std::make_shared<CurrencyConverterViewController>();
    converter->setOutputCurrency(item_->cashFlow()->currency());
    if (const auto provider = guideDataProvider())
        converter->setInputCurrency(provider->defaultCurrency());
    converter->setInputSum(sumCell_->value());
    converter->setOutputSum(0);
    converter->setTag(0);
    converter->setDelegate(self());
    if (const auto navigation = navigationController())
        navigation->pushViewController(converter, true);
}

// The sender's type decides what the result means. The pointer form of any_cast gives null for
// another type, so an unexpected result is ignored instead of throwing. A null category is
// dropped, whereas a null account is passed on and clears the account row.
void QuickTransactionViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                    const std::any& result) {
    if (dynamic_cast<CategoryListViewController*>(&sender)) {
        if (const auto* category = std::any_cast<std::shared_ptr<Categories>>(&result))
            if (*category)
                categorySelected(*category);
    } else if (dynamic_cast<SelectBalanceListViewController*>(&sender)) {
        if (const auto* account = std::any_cast<std::shared_ptr<Balance>>(&result))
            setCashFlowValue(*account);
    } else if (dynamic_cast<CurrencyConverterViewController*>(&sender)) {
        if (const auto* value = std::any_cast<double>(&result))
            sumCell_->setValue(*value);
    } else if (dynamic_cast<UITextEditViewController*>(&sender)) {
        if (const auto* text = std::any_cast<std::string>(&result)) {
            // Making this cell is what brings the description section into being, as
            // optionalSectionKind tests the pointer and not the text. Its field takes no touches,
            // so a tap selects the row and reopens the text editor.
            if (!descriptionCell_) {
                descriptionCell_ =
                    std::make_shared<UITextEditTableViewCell>("QuickDescriptionCell");
                descriptionCell_->setTextString(localizedString("DescriptionCellTitle"));
                descriptionCell_->textField()->setUserInteractionEnabled(false);
                descriptionCell_->setAccessoryType(
                    platform::TableViewCellAccessoryType::DisclosureIndicator);
                descriptionCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
            }
            descriptionCell_->textField()->setText(*text);
        }
    }
    tableView()->reloadData();
}

void QuickTransactionViewController::cashFlowSelected(const std::shared_ptr<Balance>& account) {
    setCashFlowValue(account);
    tableView()->reloadData();
}

// --- Save and cancel -----------------------------------------------------------------------------

void QuickTransactionViewController::saveButtonClick() {
    // An account is the one thing Save insists on; without it the form stays open with an alert
    // and nothing is changed. Otherwise the fields are copied to the transaction, storing is
    // queued, the opener is told and the form closes without waiting for the store.
    sumCell_->resignFirstResponder();
    if (!item_->cashFlow()) {
        formAlerts()->showAlertWithMessage(localizedString("TransactionErrorCashFlowText"));
        return;
    }
    // Stored in cents by the banker's rule, as the transaction form stores its amounts.
    item_->setSum(RoundingMethods::bankingRounding(sumCell_->value()));
    item_->setDate(platform::Date::now());
    // A quick entry has one account and one sum, so the second account, the asset, the liability
    // and the payment parts are all emptied before storing.
    item_->setSecondCashFlow(nullptr);
    item_->setAssets(nullptr);
    item_->setLiabilities(nullptr);
    item_->setInterest(0);
    item_->setPrincipal(0);
    item_->setExtraPayment(0);
    item_->setSecondSum(0);
    if (descriptionCell_)
        item_->setDescription(descriptionCell_->textField()->text());
    // The queued work gets its own copies and shared pointers and never touches the screen, which
    // may be gone by the time it runs.
    const auto logic = transactionLogic_;
    const auto transaction = item_;
    const auto images = attachments_->images();
    const auto sounds = attachments_->sounds();
    const auto session = attachments_->session();
    platform::Queue::global().async([logic, transaction, images, sounds, session] {
        // The transaction has to be stored first: attachments are added to it only after that
        // succeeded, and a failure skips them.
        if (!logic || !logic->addWithRegisteredObject(transaction, true))
            return;
        if ((!images.empty() || !sounds.empty()) && session)
            AttachmentLogic::addAttachmentsAtObject(transaction, images, sounds, *session);
    });
    if (const auto opener = delegate())
        opener->baseViewControllerItemSelected(*this, std::any(item_));
    close();
}

void QuickTransactionViewController::cancelButtonClick() {
    sumCell_->resignFirstResponder();
    // The transaction reaches the logic only through Save, so on cancel the attachments are all
    // there is to drop.
    attachments_->clear();
    close();
}

} // namespace ledrix
