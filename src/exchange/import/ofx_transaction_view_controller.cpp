/*
 * Edits one imported entry before it is booked. The rows are built once in viewDidLoad and filled
 * from the entry's transaction whenever the screen appears; rowsOfSection decides which of them
 * the current kind shows. A tap pushes a picker, whose result comes back through
 * baseViewControllerItemSelected and is written to both the row and the transaction, so that the
 * next fillRows finds it there. For transfers the statement's amount stays fixed and the other
 * side is converted. Leaving through backButtonClick gathers the rows, compares them with the
 * entry, writes them and tells the delegate about changes.
 */
#include "exchange/import/ofx_transaction_view_controller.h"

#include "exchange/import/ofx_confirmation_source.h"
#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_file_parser.h"
#include "exchange/import/ofx_transaction_repeted_cell.h"
#include "exchange/import/ofx_transaction_type_list_view_controller.h"

#include "budget/transaction_list_view_controller.h"
#include "transactions/select_balance_list_view_controller.h"

#include "lists/category_list_view_controller.h"
#include "lists/icon_images.h"
#include "lists/payee_list_view_controller.h"

#include "ui/amount_cells.h"
#include "ui/custom_alert_view.h"
#include "ui/edit_cells.h"
#include "ui/image_button.h"
#include "ui/list_cells.h"
#include "ui/text_edit_view_controller.h"
#include "ui/ui_configuration.h"

#include "logic/import/ofx_transaction.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/payee.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/font.h"
#include "platform/uikit/button.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

namespace ledrix {

namespace {

constexpr int kOfxEditorBalanceQuestionTag = 0;
// The kind with two accounts and two amounts; it decides which rows appear, which amount can be
// typed and when amounts are converted.
constexpr int kOfxEditorTransferType = 2;

// An amount row for display: the user cannot type into it, but setValue from code still works.
std::shared_ptr<UICalculatorEditTableViewCell>
ofxEditorReadOnlyAmountRow(const std::string& identifier, const std::string& key) {
    auto cell = UICalculatorEditTableViewCell::amountRow(identifier, key);
    cell->textField()->setUserInteractionEnabled(false);
    return cell;
}

// Two missing currencies give equal keys, so refuseForeignCurrency lets such an account through
// instead of dereferencing a null currency.
std::string ofxEditorCurrencyKey(const std::shared_ptr<Currency>& currency) {
    return currency ? currency->primaryKey() : std::string();
}

bool ofxEditorSameRecord(const std::shared_ptr<BaseObject>& a,
                         const std::shared_ptr<BaseObject>& b) {
    return BaseObject::isEqual(a.get(), b.get());
}

} // namespace

OfxTransactionViewController::OfxTransactionViewController(std::shared_ptr<OfxTransaction> item,
                                                           std::shared_ptr<Balance> currentBalance)
    : UIBaseTableViewController(1, 0), item_(std::move(item)),
      currentBalance_(std::move(currentBalance)) {
    setHidesBottomBarWhenPushed(true);
    // An absent entry is replaced by an empty one, so the methods below use item_ without a null
    // test. Its transaction may still be null and is tested where it is needed.
    if (!item_)
        item_ = std::make_shared<OfxTransaction>();
    if (const auto provider = guideDataProvider())
        if (const auto settings = provider->settingsHandler())
            moreOpen_ = settings->openMoreSectionInTransaction();
}

OfxTransactionViewController::~OfxTransactionViewController() {
    // Covers the case where the screen is destroyed without viewWillDisappear having taken its
    // observers out.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<OfxTransactionViewController> OfxTransactionViewController::self() {
    // Needs the screen to be owned by a shared_ptr already, so it cannot be used in the
    // constructor; the rows and their handlers are set up in viewDidLoad instead.
    return std::static_pointer_cast<OfxTransactionViewController>(sharedFromThis());
}

int OfxTransactionViewController::typeIdentifier() const {
    // Goes by the kind on display, not by the transaction's. With none shown it gives 0, so the
    // screen is laid out like the plain outgoing kind.
    return shownType_ ? shownType_->identifier() : 0;
}

bool OfxTransactionViewController::hasConfirmationSection() const {
    // Depends on the entry having candidates, not on one being chosen, so the section remains
    // after the choice is cleared and another can be picked.
    return item_->hasConfirmation();
}

// --- Opening -------------------------------------------------------------------------------------

void OfxTransactionViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The handlers are stored in rows that this screen owns. A strong reference in them would form
    // a cycle and keep the screen alive for good, so they lock a weak one when they run.
    const std::weak_ptr<OfxTransactionViewController> weakSelf = self();
    setDrawnBackButton();

    // The rows are members, created once and handed out again on later reloads. They carry what
    // the user typed or chose, which is why they are not dequeued from the table.
    transactionTypeCell_ = UIImageTableViewCell::pickerRow("OfxTypeCell", "TransactionTypeName");
    categoryCell_ = UIImageTableViewCell::pickerRow("OfxCategoryCell", "CategoryTypeName");
    categoryCell_->addClearButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->categoryClear();
        },
        platform::ControlEventTouchUpInside, this);
    // The same row picks the other account of a transfer, so its title follows the direction: the
    // sending account for incoming money, the receiving one for outgoing.
    secondCashFlowCell_ = UIImageTableViewCell::pickerRow(
        "OfxSecondCashFlowCell", item_->isIncome ? "CashFlowCellName" : "SecondCachFlowCellName");
    sumCell_ = UICalculatorEditTableViewCell::amountRow("OfxSumCell", "SumCellTitle");
    secondSumCell_ =
        UICalculatorEditTableViewCell::amountRow("OfxSecondSumCell", "SecondSumCellTitle");
    assetsCell_ = UIImageTableViewCell::pickerRow("OfxAssetsCell", "AssetsCellName");
    liabilitiesCell_ = UIImageTableViewCell::pickerRow("OfxLiabilitiesCell", "LiabilitiesCellName");
    interestCell_ = ofxEditorReadOnlyAmountRow("OfxInterestCell", "InterestTitle");
    interestCell_->setValue(0);
    principalCell_ = ofxEditorReadOnlyAmountRow("OfxPrincipalCell", "PrincipalTitle");
    extraPaymentCell_ = ofxEditorReadOnlyAmountRow("OfxExtraPaymentCell", "ExtraPaymentTitle");
    extraPaymentCell_->setValue(0);

    dateCell_ = std::make_shared<UITextEditTableViewCell>("OfxDateCell");
    dateCell_->setTextString(localizedString("DateItem"));
    dateCell_->textField()->setUserInteractionEnabled(false);
    dateCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);

    moreCell_ = std::make_shared<MoreTableViewCell>("OfxMoreCell");
    moreCell_->textLabel()->setText(localizedString("MoreControllerTitle"));
    moreCell_->setOpen(moreOpen_);

    classTypeCell_ = UIImageTableViewCell::pickerRow("OfxClassTypeCell", "ClassTypeName");
    payeeCell_ =
        std::make_shared<PayeeTableViewCell>(platform::TableViewCellStyle::Default, "OfxPayeeCell");
    payeeCell_->setAccessoryButtonShow(true);
    auto payeeClear = std::make_shared<UICustomButton>(platform::Rect{}, UICustomButton::kDark);
    payeeClear->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->clearButtonClick();
        },
        platform::ControlEventTouchUpInside, this);
    payeeCell_->setClearButton(payeeClear);

    checkNumberCell_ = std::make_shared<UITextEditTableViewCell>("OfxCheckNumberCell");
    checkNumberCell_->setTextString(localizedString("CheckNumberCellTitle"));
    checkNumberCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    descriptionCell_ = std::make_shared<UITextEditTableViewCell>("OfxDescriptionCell");
    descriptionCell_->setTextString(localizedString("DescriptionCellTitle"));
    // The text is not typed in the row itself; a tap opens a text editor, whose result returns
    // through the delegate call.
    descriptionCell_->textField()->setUserInteractionEnabled(false);
    descriptionCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    descriptionCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);

    confirmationTransactionCell_ =
        std::make_shared<OfxTransactionRepetedTableViewCell>("OfxConfirmationCell");
    confirmationTransactionCell_->addClearButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->confirmationClear();
        },
        platform::ControlEventTouchUpInside, this);
    // Starts from the duplicate the entry already has. From here on the row itself holds the
    // choice, until backButtonClick reads it.
    confirmationTransactionCell_->setOfxItem(item_->confirmationObject());

    confirmationHeaderView_ = std::make_shared<platform::View>(platform::Rect{0, 0, 286, 40});
    confirmationHeaderView_->setBackgroundColor(platform::Color::clearColor());
    auto header = std::make_shared<platform::Label>(platform::Rect{10, 5, 286, 25});
    header->setBackgroundColor(platform::Color::clearColor());
    header->setTextColor(UIConfiguration::systemWhiteColor());
    header->setFont(UIConfiguration::systemFont());
    header->setText(localizedString("PossibleDuplicateTransactionTitle"));
    confirmationHeaderView_->addSubview(header);
}

void OfxTransactionViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // Runs on the first showing and again when a picker closes. Anything that should survive the
    // trip must therefore be in the transaction by then, as amounts, description and check number
    // are set from it again.
    fillRows();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Observers are added on appearing and removed on disappearing, so a screen covered by a
    // picker does not react to that picker's keyboard.
    center.addObserver(self(), &OfxTransactionViewController::keyboardWillShow,
                       platform::KeyboardWillShowNotification);
    center.addObserver(self(), &OfxTransactionViewController::keyboardWillHide,
                       platform::KeyboardWillHideNotification);
}

void OfxTransactionViewController::viewWillDisappear(bool animated) {
    // Ends editing in the amount and payee rows while the screen is still on its way out.
    for (const auto& cell : {sumCell_, secondSumCell_})
        if (cell)
            cell->resignFirstResponder();
    if (payeeCell_)
        payeeCell_->resignFirstResponder();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, platform::KeyboardWillShowNotification);
    center.removeObserver(this, platform::KeyboardWillHideNotification);
    UIBaseTableViewController::viewWillDisappear(animated);
}

void OfxTransactionViewController::keyboardWillShow(const platform::Notification& notification) {
    if (!tableView())
        return;
    // Looks for the row whose text field has the focus by walking through the table's own sections
    // and rows. tableViewCellForRowAtIndexPath returns the stored rows, so the walk finds the live
    // field. Both loops stop at the first hit; with none, the path stays empty and is passed on
    // that way.
    std::optional<platform::IndexPath> editing;
    const int sections = numberOfSectionsInTableView(*tableView());
    for (int section = 0; section < sections && !editing; ++section) {
        const int rows = tableViewNumberOfRowsInSection(*tableView(), section);
        for (int row = 0; row < rows && !editing; ++row) {
            const auto cell = std::dynamic_pointer_cast<UITextEditTableViewCell>(
                tableViewCellForRowAtIndexPath(*tableView(), {section, row}));
            if (cell && cell->textField()->isFirstResponder())
                editing = platform::IndexPath{section, row};
        }
    }
    makeRoomForKeyboard(notification, editing);
}

void OfxTransactionViewController::keyboardWillHide(const platform::Notification& notification) {
    releaseRoomOfKeyboard(notification);
}

// --- Filling the rows ----------------------------------------------------------------------------

void OfxTransactionViewController::showAccountRow(UIImageTableViewCell& cell,
                                                  const std::shared_ptr<Balance>& account,
                                                  bool withCardLimit) {
    // No account empties the row completely, so an account shown before does not linger.
    if (!account) {
        cell.setImageValue(nullptr);
        cell.setTextString(std::nullopt);
        return;
    }
    // A credit card in the transfer row shows what can still be spent instead of its balance: with
    // a limit of 1000 and a sum of 300 it reads 700. Asset and loan rows pass false and show the
    // sum itself.
    double shown = account->sum();
    if (withCardLimit && account->balanceType() == Balance::kCreditCard)
        shown = account->limit() - account->sum();
    cell.setImageValue(iconImageForName(account->imageName()));
    cell.setTextString(account->name() + " (" +
                       RoundingMethods::bankingRoundingString(
                           RoundingMethods::bankingRounding(shown), account->currencySymbol()) +
                       ")");
}

void OfxTransactionViewController::fillRows() {
    // Without a transaction there is nothing to fill from. Below, a field that is not set leaves
    // its row as it was, so choosing nothing must clear the row in the place where that choice is
    // handled.
    const auto& t = item_->transaction;
    if (!t)
        return;
    if (const auto& type = t->transactionType()) {
        shownType_ = type;
        transactionTypeCell_->setImageValue(iconImageForName(type->imageName()));
        transactionTypeCell_->setTextString(type->name());
        setTitleText(type->name());
    }
    if (const auto& category = t->category()) {
        shownCategory_ = category;
        categoryCell_->setImageValue(iconImageForName(category->imageName()));
        categoryCell_->setTextString(category->fullNameWithoutDescription());
    }
    if (const auto& classType = t->classType()) {
        shownClassType_ = classType;
        classTypeCell_->setImageValue(iconImageForName(classType->imageName()));
        classTypeCell_->setTextString(classType->name());
    }
    // In an incoming transfer the second account is the statement's own, so the row shows the
    // first account, the one the money came from.
    if (t->secondCashFlow()) {
        shownSecondCashFlow_ = item_->isIncome ? t->cashFlow() : t->secondCashFlow();
        showAccountRow(*secondCashFlowCell_, shownSecondCashFlow_, true);
    }
    // An incoming transfer that has only its first account set takes that as the other account. It
    // stands before the amounts are shown because selectSecondCashFlow writes both sums to the
    // transaction, and the lines below read them back.
    if (typeIdentifier() == kOfxEditorTransferType && item_->isIncome && t->cashFlow() &&
        !shownSecondCashFlow_)
        selectSecondCashFlow(t->cashFlow());
    sumCell_->setValue(t->sum());
    secondSumCell_->setValue(t->secondSum());
    principalCell_->setValue(t->principal());
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::longStyle);
    formatter.setTimeStyle(platform::DateFormatterStyle::shortStyle);
    dateCell_->textField()->setText(t->date() ? formatter.stringFromDate(*t->date())
                                              : std::string());
    if (t->payee())
        payeeCell_->setPayee(t->payee());
    descriptionCell_->textField()->setText(t->description());
    checkNumberCell_->textField()->setText(t->checkNumber());
    if (t->assets()) {
        shownAssets_ = t->assets();
        showAccountRow(*assetsCell_, shownAssets_, false);
    }
    if (t->liabilities()) {
        shownLiabilities_ = t->liabilities();
        showAccountRow(*liabilitiesCell_, shownLiabilities_, false);
    }
    // Relies on shownType_ having been set above, as does the clear button, which appears only for
    // kind 6 with a category.
    setAmountRowsEditable();
    categoryCell_->setClearButtonHidden(!(typeIdentifier() == 6 && shownCategory_));
    // Hands the row its own item again to rebuild its texts from the record. Taking the entry's
    // duplicate here instead would undo a choice or a clearing made on this screen.
    if (hasConfirmationSection())
        confirmationTransactionCell_->setOfxItem(confirmationTransactionCell_->ofxItem());
    tableView()->reloadData();
}

void OfxTransactionViewController::setAmountRowsEditable() {
    // Locks both amounts first and then opens one, so switching from a transfer to another kind
    // leaves no field open.
    for (const auto& cell : {sumCell_, secondSumCell_}) {
        cell->textField()->setUserInteractionEnabled(false);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    }
    if (typeIdentifier() != kOfxEditorTransferType)
        return;
    // The statement fixes the amount on its own account; only the other side may differ, for
    // instance through the exchange rate. Incoming, that is the sum sent; outgoing, the second sum
    // received.
    const auto& editable = item_->isIncome ? sumCell_ : secondSumCell_;
    editable->textField()->setUserInteractionEnabled(true);
    editable->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
}

// --- Sections and rows ---------------------------------------------------------------------------

std::vector<OfxTransactionViewController::Row>
OfxTransactionViewController::rowsOfSection(int section) const {
    // The one place that defines the table. Row counts, cells, taps and accessory buttons all go
    // through it, so a new row needs a place here and a cell in tableViewCellForRowAtIndexPath.
    const int t = typeIdentifier();
    switch (section) {
    case 0:
        if (t == kOfxEditorTransferType)
            return {Row::type, Row::secondCashFlow};
        if (t == 3 || t == 4)
            return {Row::type, Row::category, Row::assets};
        if (t == 5 || t == 6)
            return {Row::type, Row::category, Row::liabilities};
        return {Row::type, Row::category};
    case 1:
        if (t == kOfxEditorTransferType)
            return {Row::sum, Row::secondSum, Row::date};
        // Kind 6 splits its payment into interest, principal and extra payment, and these rows
        // take the place of the single sum.
        if (t == 6)
            return {Row::interest, Row::principal, Row::extraPayment, Row::date};
        return {Row::sum, Row::date};
    case 2:
        // Counts as closed while the row does not exist yet, that is before viewDidLoad has run.
        if (moreCell_ && moreCell_->open())
            return {Row::more, Row::classType, Row::payee, Row::checkNumber, Row::description};
        return {Row::more};
    case 3:
        if (hasConfirmationSection())
            return {Row::confirmation};
        return {};
    default:
        return {};
    }
}

std::optional<platform::IndexPath> OfxTransactionViewController::indexPathOfRow(Row row) const {
    // Searches the current layout, so the answer changes with the kind: the date is at section 1,
    // row 1 for kind 0 but at row 2 for a transfer. A row the kind does not show gives nullopt.
    for (int section = 0; section < 4; ++section) {
        const auto rows = rowsOfSection(section);
        for (std::size_t index = 0; index < rows.size(); ++index)
            if (rows[index] == row)
                return platform::IndexPath{section, static_cast<int>(index)};
    }
    return std::nullopt;
}

int OfxTransactionViewController::numberOfSectionsInTableView(platform::TableView&) {
    // Must agree with case 3 of rowsOfSection, which is empty under the same condition.
    return hasConfirmationSection() ? 4 : 3;
}

int OfxTransactionViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                 int section) {
    return static_cast<int>(rowsOfSection(section).size());
}

std::shared_ptr<platform::TableViewCell>
OfxTransactionViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                             const platform::IndexPath& path) {
    const auto rows = rowsOfSection(path.section);
    std::shared_ptr<UIBaseTableViewCell> cell;
    // A path outside the section falls back to the row that opens the extra fields, so that
    // customizeCell below has a cell to work on.
    const Row row = path.row >= 0 && path.row < static_cast<int>(rows.size())
                        ? rows[static_cast<std::size_t>(path.row)]
                        : Row::more;
    switch (row) {
    case Row::type:
        cell = transactionTypeCell_;
        break;
    case Row::category:
        cell = categoryCell_;
        break;
    case Row::secondCashFlow:
        cell = secondCashFlowCell_;
        break;
    case Row::sum:
        cell = sumCell_;
        break;
    case Row::secondSum:
        cell = secondSumCell_;
        break;
    case Row::assets:
        cell = assetsCell_;
        break;
    case Row::liabilities:
        cell = liabilitiesCell_;
        break;
    case Row::interest:
        cell = interestCell_;
        break;
    case Row::principal:
        cell = principalCell_;
        break;
    case Row::extraPayment:
        cell = extraPaymentCell_;
        break;
    case Row::date:
        cell = dateCell_;
        break;
    case Row::more:
        cell = moreCell_;
        break;
    case Row::classType:
        cell = classTypeCell_;
        break;
    case Row::payee:
        cell = payeeCell_;
        break;
    case Row::checkNumber:
        cell = checkNumberCell_;
        break;
    case Row::description:
        cell = descriptionCell_;
        break;
    case Row::confirmation:
        cell = confirmationTransactionCell_;
        break;
    }
    customizeCell(*cell, path);
    return cell;
}

std::optional<double>
OfxTransactionViewController::tableViewHeightForHeaderInSection(platform::TableView&, int section) {
    // The height matches the 40 point view built in viewDidLoad; the other sections have no
    // header.
    return section == 3 ? 40.0 : 0.0;
}

std::shared_ptr<platform::View>
OfxTransactionViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    return section == 3 ? confirmationHeaderView_ : nullptr;
}

// --- Taps ----------------------------------------------------------------------------------------

void OfxTransactionViewController::pushScreen(const std::shared_ptr<UIBaseViewController>& screen,
                                              int tag) {
    // Tag and delegate are set before the push so that a result finds its way back. The tag
    // matters for the account lists: three rows open the same class, and only the tag tells which
    // row a picked account is meant for.
    screen->setTag(tag);
    screen->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(screen, true);
}

void OfxTransactionViewController::keepTypedAmount() {
    // The editable amount of a transfer survives the pickers: the amount sent of an incoming
    // transfer, the amount received of an outgoing one.
    const auto& t = item_->transaction;
    // Without this the fillRows call after a picker closes would overwrite the typed amount with
    // the transaction's old one. Other kinds have no editable amount and nothing to save.
    if (!t || typeIdentifier() != kOfxEditorTransferType)
        return;
    if (item_->isIncome)
        t->setSum(sumCell_->value());
    else
        t->setSecondSum(secondSumCell_->value());
}

void OfxTransactionViewController::toggleMore() {
    moreCell_->setOpen(!moreCell_->open());
    // Saves the state, which the constructor of the next editor reads, so the extra fields open
    // the way they were left.
    if (const auto provider = guideDataProvider())
        if (const auto settings = provider->settingsHandler())
            settings->setOpenMoreSectionInTransaction(moreCell_->open());
    tableView()->reloadData();
}

void OfxTransactionViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // Comes before the switch because many of its cases push a screen, and the typed amount must
    // be in the transaction by then.
    keepTypedAmount();
    const auto rows = rowsOfSection(path.section);
    if (path.row < 0 || path.row >= static_cast<int>(rows.size()))
        return;
    switch (rows[static_cast<std::size_t>(path.row)]) {
    case Row::more:
        toggleMore();
        break;
    case Row::assets:
        pushScreen(std::make_shared<SelectBalanceListViewController>(1), kAssetsTag);
        break;
    case Row::liabilities:
        pushScreen(std::make_shared<SelectBalanceListViewController>(2), kLiabilitiesTag);
        break;
    case Row::secondCashFlow:
        pushScreen(std::make_shared<SelectBalanceListViewController>(0), kSecondCashFlowTag);
        break;
    case Row::type:
        pushScreen(std::make_shared<OfxTransactionTypeListViewController>(item_->isIncome));
        break;
    case Row::category:
        // Asks for categories by direction, with 1 for incoming and 2 for outgoing entries.
        pushScreen(std::make_shared<CategoryListViewController>(nullptr, item_->isIncome ? 1 : 2));
        break;
    case Row::classType:
        pushScreen(std::make_shared<ClassTypeListViewController>());
        break;
    case Row::description:
        pushScreen(std::make_shared<UITextEditViewController>(descriptionCell_->textField()->text(),
                                                              true));
        break;
    case Row::confirmation:
        // The duplicates list gets the entry and a source that can have the reader rebuild its
        // candidates; what is picked there comes back as an import row, not as a bare transaction.
        pushScreen(std::make_shared<TransactionListViewController>(
            item_, std::make_shared<OfxParserConfirmationSource>(parser_)));
        break;
    // Amounts, date, payee and check number push no screen when tapped.
    default:
        break;
    }
}

void OfxTransactionViewController::accessoryButtonClick(platform::Button&,
                                                        std::optional<platform::IndexPath> path) {
    if (!path)
        return;
    const auto rows = rowsOfSection(path->section);
    if (path->row < 0 || path->row >= static_cast<int>(rows.size()))
        return;
    const Row row = rows[static_cast<std::size_t>(path->row)];
    // The payee list opens only from this button, as a tap on the row itself does nothing, while
    // the row of extra fields can be toggled both ways.
    if (row == Row::payee)
        pushScreen(std::make_shared<PayeeListViewController>());
    else if (row == Row::more)
        toggleMore();
}

// --- Results -------------------------------------------------------------------------------------

bool OfxTransactionViewController::refuseForeignCurrency(const std::shared_ptr<Balance>& account,
                                                         const std::string& messageKey) {
    const auto& t = item_->transaction;
    // True means the account was refused and the user has been told. Callers check this before
    // they touch the row or the transaction, so a refused account leaves both as they were. The
    // account must not be null.
    if (ofxEditorCurrencyKey(account->currency()) == ofxEditorCurrencyKey(t->currency()))
        return false;
    alert_ = UICustomAlertView::showAlertWithMessage(localizedString(messageKey));
    return true;
}

void OfxTransactionViewController::askBalanceChange(const std::string& messageKey) {
    // The question does not block: the account is already set when it appears, and the answer
    // arrives later in alertViewClickedButtonAtIndex.
    alert_ = std::make_shared<UICustomAlertView>(
        std::nullopt, localizedString(messageKey),
        std::static_pointer_cast<platform::AlertViewDelegate>(self()),
        localizedString("YesButtonTitle"),
        std::vector<std::string>{localizedString("NoButtonTitle")});
    alert_->setTag(kOfxEditorBalanceQuestionTag);
    alert_->show();
}

void OfxTransactionViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                                 int index) {
    if (alert.tag() == kOfxEditorBalanceQuestionTag && item_->transaction)
        item_->transaction->setIsBalanceChange(index == 0);
}

void OfxTransactionViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                                  const std::any& result) {
    const auto& t = item_->transaction;
    if (!t)
        return;
    // The sender's class tells which type the result holds. The pointer form of any_cast yields
    // null for a different type instead of throwing, so an unexpected result is ignored.
    if (dynamic_cast<SelectBalanceListViewController*>(&sender)) {
        const auto* picked = std::any_cast<std::shared_ptr<Balance>>(&result);
        // An empty account is ignored here, unlike the class and payee branches below, where an
        // empty record is a valid choice that clears the row.
        if (!picked || !*picked)
            return;
        const auto& account = *picked;
        if (sender.tag() == kSecondCashFlowTag) {
            selectSecondCashFlow(account);
        } else if (sender.tag() == kAssetsTag) {
            if (refuseForeignCurrency(account, "TransactionErrorAssetsCurrencyText"))
                return;
            shownAssets_ = account;
            showAccountRow(*assetsCell_, account, false);
            t->setAssets(account);
            secondSumCell_->setValue(0);
            if (typeIdentifier() == 3)
                askBalanceChange("ChangeBalanceMessageAssets");
        } else if (sender.tag() == kLiabilitiesTag) {
            if (refuseForeignCurrency(account, "TransactionErrorLiabilitiesCurrencyText"))
                return;
            shownLiabilities_ = account;
            showAccountRow(*liabilitiesCell_, account, false);
            t->setLiabilities(account);
            // A newly picked loan starts without a split: second sum and count go to 0 and the
            // whole amount becomes principal, so an entry of 250 gives a principal of 250.
            t->setSecondSum(0);
            t->setCount(0);
            t->setPrincipal(t->sum());
            if (typeIdentifier() == 5)
                askBalanceChange("ChangeBalanceMessageLiabilities");
        }
    } else if (dynamic_cast<OfxTransactionTypeListViewController*>(&sender)) {
        if (const auto* picked = std::any_cast<std::shared_ptr<TransactionType>>(&result))
            if (*picked)
                selectTransactionType(*picked);
        // Another kind can mean other rows, so the table is built anew after the choice.
        tableView()->reloadData();
    } else if (dynamic_cast<CategoryListViewController*>(&sender)) {
        if (const auto* picked = std::any_cast<std::shared_ptr<Categories>>(&result))
            if (*picked)
                selectCategory(*picked);
    } else if (dynamic_cast<ClassTypeListViewController*>(&sender)) {
        const auto* picked = std::any_cast<std::shared_ptr<ClassType>>(&result);
        if (!picked)
            return;
        // Compared with the class shown before it is replaced, so picking the same one again does
        // not mark the entry as changed.
        if (!ofxEditorSameRecord(*picked, shownClassType_))
            isChanged_ = true;
        shownClassType_ = *picked;
        classTypeCell_->setImageValue(*picked ? iconImageForName((*picked)->imageName()) : nullptr);
        classTypeCell_->setTextString(*picked ? std::optional((*picked)->name()) : std::nullopt);
        t->setClassType(*picked);
    } else if (dynamic_cast<PayeeListViewController*>(&sender)) {
        const auto* picked = std::any_cast<std::shared_ptr<Payee>>(&result);
        if (!picked)
            return;
        if (!ofxEditorSameRecord(*picked, payeeCell_->payee()))
            isChanged_ = true;
        payeeCell_->setPayee(*picked);
        t->setPayee(*picked);
        tableView()->reloadData();
    } else if (dynamic_cast<UITextEditViewController*>(&sender)) {
        const auto* text = std::any_cast<std::string>(&result);
        if (!text)
            return;
        if (*text != descriptionCell_->textField()->text())
            isChanged_ = true;
        descriptionCell_->textField()->setText(*text);
        // The entry keeps the memo as it came.
        item_->takeBackMemo();
        t->setDescription(*text);
    } else if (dynamic_cast<TransactionListViewController*>(&sender)) {
        const auto* picked = std::any_cast<std::shared_ptr<OfxTransaction>>(&result);
        // Both the import row and the transaction in it are needed, since kind, category and
        // second account are copied from that transaction.
        if (!picked || !*picked || !(*picked)->transaction)
            return;
        const auto& chosen = *picked;
        confirmationTransactionCell_->setOfxItem(chosen);
        // The kind goes first: selecting one that is not a transfer clears the second account, and
        // selectSecondCashFlow looks at the kind to set editCash.
        selectTransactionType(chosen->transaction->transactionType());
        selectCategory(chosen->transaction->category());
        if (const auto& other = chosen->transaction->secondCashFlow()) {
            selectSecondCashFlow(other);
            // Stands after selectSecondCashFlow, which has just stored its own second sum. If that
            // came to 90 while the stored duplicate says 88, 88 is what remains.
            t->setSecondSum(chosen->transaction->secondSum());
            isChanged_ = true;
        }
        tableView()->reloadData();
    }
}

// --- Choices -------------------------------------------------------------------------------------

void OfxTransactionViewController::selectTransactionType(
    const std::shared_ptr<TransactionType>& type) {
    const auto& t = item_->transaction;
    if (!t || !type)
        return;
    // Read before shownType_ changes, as typeIdentifier answers from it and the old kind is needed
    // twice below.
    const int former = typeIdentifier();
    const int identifier = type->identifier();
    // When an entry becomes an incoming transfer, the statement's account is copied to the second,
    // receiving side. The first side is then free for the account the money came from.
    if (identifier != former && identifier == kOfxEditorTransferType && item_->isIncome &&
        !t->secondCashFlow())
        t->setSecondCashFlow(t->cashFlow());
    shownType_ = type;
    transactionTypeCell_->setImageValue(iconImageForName(type->imageName()));
    transactionTypeCell_->setTextString(type->name());
    t->setTransactionType(type);
    if (identifier == kOfxEditorTransferType) {
        // Both sides start with the same amount; choosing the other account converts it
        // afterwards.
        t->setSecondSum(t->sum());
        (item_->isIncome ? secondSumCell_ : sumCell_)->setValue(t->sum());
        // An account is proposed when none is shown or when the one shown is the current account
        // itself, which cannot be the other side of its own transfer. An account the user already
        // picked is kept.
        const bool proposeOther =
            !shownSecondCashFlow_ || (currentBalance_ && shownSecondCashFlow_->primaryKey() ==
                                                             currentBalance_->primaryKey());
        if (proposeOther) {
            if (const auto logic = OfxFileLogic::openStoreLogic()) {
                std::shared_ptr<Balance> lastIncoming, lastOutgoing;
                logic->fillCashFlowForTransfer(*item_, currentBalance_, lastIncoming, lastOutgoing);
            }
            // The proposal goes through the same path as a picked account, so row, amounts and
            // transaction stay in step. The account may still be null here, which leaves the row
            // empty and the amount unconverted.
            selectSecondCashFlow(item_->isIncome ? t->cashFlow() : t->secondCashFlow());
        }
    } else {
        // An incoming transfer kept the statement's account as its second account; the entry's
        // own kinds book it on the first.
        if (former == kOfxEditorTransferType && item_->isIncome && t->secondCashFlow())
            t->setCashFlow(t->secondCashFlow());
        // Comes after the move above, which still needs the second account. Clearing the shown
        // account as well keeps a later return to transfer from reusing it, so a fresh one is
        // proposed.
        t->setSecondSum(0);
        t->setSecondCashFlow(nullptr);
        shownSecondCashFlow_ = nullptr;
        showAccountRow(*secondCashFlowCell_, nullptr, true);
        item_->editCash = false;
        // The principal row stands in for the sum in kind 6, so it takes over the whole amount.
        if (identifier == 6)
            t->setPrincipal(t->sum());
    }
    // Uses typeIdentifier, so it has to follow the change of shownType_.
    setAmountRowsEditable();
    categoryCell_->setClearButtonHidden(!(identifier == 6 && shownCategory_));
    setTitleText(type->name());
}

void OfxTransactionViewController::selectSecondCashFlow(const std::shared_ptr<Balance>& account) {
    const auto& t = item_->transaction;
    if (!t)
        return;
    // Keeps the statement's amount on the statement's side and works out the other one. The amount
    // is divided by the rate of the statement's account and multiplied by the rate of the chosen
    // one: 100 with rates 2 and 4 gives 100 / 2 * 4 = 200. If either account is missing, both
    // sides get the same amount.
    isChanged_ = true;
    shownSecondCashFlow_ = account;
    showAccountRow(*secondCashFlowCell_, account, true);
    if (item_->isIncome) {
        // Starts from the entry's own sum, not from the transaction's, so picking several accounts
        // in turn does not convert an already converted amount. A sum typed by hand is replaced as
        // well.
        secondSumCell_->setValue(item_->sum);
        t->setCashFlow(account);
        double value = secondSumCell_->value();
        if (t->secondCashFlow() && account)
            value = value / Currency::usableRateOf(t->secondCashFlow()->currency()) *
                    Currency::usableRateOf(account->currency());
        sumCell_->setValue(value);
        // The sums are read back from the rows, so the transaction stores exactly what the rows
        // hold.
        t->setSum(sumCell_->value());
        t->setSecondSum(secondSumCell_->value());
    } else {
        // The mirror image for outgoing money: the first sum is fixed, and the second account
        // receives the converted amount.
        sumCell_->setValue(item_->sum);
        t->setSecondCashFlow(account);
        double value = sumCell_->value();
        if (t->cashFlow() && account)
            value = value / Currency::usableRateOf(t->cashFlow()->currency()) *
                    Currency::usableRateOf(account->currency());
        secondSumCell_->setValue(value);
        t->setSecondSum(secondSumCell_->value());
    }
    // Set only for transfers and taken back in selectTransactionType when the entry becomes
    // another kind.
    if (typeIdentifier() == kOfxEditorTransferType)
        item_->editCash = true;
}

void OfxTransactionViewController::selectCategory(const std::shared_ptr<Categories>& category) {
    const auto& t = item_->transaction;
    if (!t)
        return;
    // Has to be compared before shownCategory_ is replaced. A null category is accepted and
    // empties the row.
    if (!ofxEditorSameRecord(category, shownCategory_))
        isChanged_ = true;
    shownCategory_ = category;
    categoryCell_->setImageValue(category ? iconImageForName(category->imageName()) : nullptr);
    categoryCell_->setTextString(category ? std::optional(category->fullNameWithoutDescription())
                                          : std::nullopt);
    categoryCell_->setClearButtonHidden(!(typeIdentifier() == 6 && category));
    t->setCategory(category);
    // Passes the choice on to the import logic, which needs the reader. Without one the category
    // is still set on this transaction.
    if (const auto reader = parser())
        OfxFileLogic::changeTransactionCategory(*item_, *reader);
}

void OfxTransactionViewController::categoryClear() {
    // Unlike selectCategory, this touches only the row and this transaction and does not call the
    // import logic. The button that leads here is shown for kind 6 with a category set.
    isChanged_ = true;
    shownCategory_ = nullptr;
    categoryCell_->setImageValue(nullptr);
    categoryCell_->setTextString(std::nullopt);
    categoryCell_->setClearButtonHidden(true);
    if (item_->transaction)
        item_->transaction->setCategory(nullptr);
}

void OfxTransactionViewController::clearButtonClick() {
    // The transaction must lose the payee too, because fillRows would otherwise put it back into
    // the row the next time the screen appears.
    if (item_->transaction)
        item_->transaction->setPayee(nullptr);
    payeeCell_->setPayee(nullptr);
}

void OfxTransactionViewController::confirmationClear() {
    // Only the row forgets the duplicate; the entry learns of it when backButtonClick collects the
    // values.
    confirmationTransactionCell_->setOfxItem(nullptr);
}

// --- Leaving -------------------------------------------------------------------------------------

void OfxTransactionViewController::backButtonClick() {
    // Keeps the screen alive to the end of the method, as the delegate or the pop may release the
    // last reference held elsewhere.
    const auto keep = sharedFromThis();
    std::shared_ptr<Payee> payee = payeeCell_->payee();
    // A name typed without picking a record becomes a new payee that carries just that name. An
    // empty name leaves the payee null.
    if (!payee && !payeeCell_->payeeName().empty()) {
        payee = std::make_shared<Payee>();
        payee->setName(payeeCell_->payeeName());
    }
    // Collects what the rows and the shown records hold now, including fields such as the check
    // number that are typed in place and have not reached the transaction yet.
    OfxEntryEditorValues values;
    values.sum = sumCell_->value();
    values.secondSum = secondSumCell_->value();
    values.secondCashFlow = shownSecondCashFlow_;
    values.assets = shownAssets_;
    values.liabilities = shownLiabilities_;
    values.description = descriptionCell_->textField()->text();
    values.payee = payee;
    values.classType = std::dynamic_pointer_cast<ClassType>(shownClassType_);
    values.checkNumber = checkNumberCell_->textField()->text();
    values.confirmationTransaction = confirmationTransactionCell_->ofxItem();
    // Must run before the values are written, because afterwards the transaction would match them
    // and no difference could be found. It is skipped when a picker has already marked a change.
    if (!isChanged_)
        isChanged_ = OfxFileLogic::checkIsChangedDataToTransaction(*item_, values);
    // Writes the values even when nothing counts as changed, but only while there is a reader to
    // work with.
    if (const auto reader = parser())
        OfxFileLogic::insertDataToTransaction(*item_, values, *reader);
    // The delegate hears of the entry only after the values are in it, and only if something
    // changed; the screen closes in either case.
    if (delegate() && isChanged_)
        notifyItemSelected(item_);
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// --- The reader as the duplicates list's source
// ----------------------------------------------------

void OfxParserConfirmationSource::reloadConfirmationTransactionsArray() {
    // The source does not keep the reader alive. Once the reader is gone, the request does
    // nothing.
    if (const auto parser = parser_.lock())
        parser->reloadConfirmationTransactionsArray();
}

} // namespace ledrix
