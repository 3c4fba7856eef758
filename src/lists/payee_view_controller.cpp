/*
 * Edits one payee, class or transaction type and writes it through its logic. The payee and class
 * editors work on a copy: the cells and the pushed icon and text screens change the copy, and Save
 * checks the name, then moves the values to the stored record or adds the copy as a new one.
 * Delete and Restore act on the stored record directly. The transaction-type editor changes only
 * the icon and keeps just the chosen name until Save. The helpers at the top hold the steps the
 * editors share; an editor closes itself only after a successful write or on Cancel.
 */
#include "lists/payee_view_controller.h"

#include "lists/icon_chooser_view_controller.h"
#include "lists/icon_images.h"

#include "ui/custom_alert_view.h"
#include "ui/edit_cells.h"
#include "ui/text_edit_view_controller.h"
#include "ui/ui_configuration.h"

#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/uikit/button.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

namespace ledrix {

namespace {

// Set on the sheet for others to read; the answer handling below recognises the sheet by its
// address, not by this tag.
constexpr int kGuideDeleteSheetTag = 1;

// Takes a text key, not a finished text. The alert has a single OK button and an empty delegate,
// so no answer comes back to the editor.
void showGuideRefusal(const std::string& key) {
    auto alert = std::make_shared<UICustomAlertView>(
        std::nullopt, localizedString(key), std::weak_ptr<platform::AlertViewDelegate>(),
        std::nullopt, std::vector<std::string>{localizedString("OkButtonTitle")});
    alert->show();
}

// The refusal of a name typed for a record, or none: empty, or the name of another record.
std::optional<std::string> guideNameRefusal(const std::string& name,
                                            const std::optional<std::string>& namesakeKey,
                                            const std::string& ownKey, bool existing) {
    // Checked first, so an empty name gets its own message and not the one for a repeated name.
    if (name.empty())
        return std::string("ErrorEmptyGuideItem");
    // A stored record may keep its own name: if the record found under "Shop" has the key of the
    // one being edited, the name passes. For a new record a namesake is refused whatever its key.
    if (namesakeKey && (!existing || *namesakeKey != ownKey))
        return std::string("ErrorRepeatGuideItem");
    return std::nullopt;
}

// Builds a fresh cell, not a dequeued one, because the editor keeps it and reads the typed name
// from it on Save. The callers' chooseIcon holds the editor weakly; a strong pointer would make
// editor and cell keep each other alive.
std::shared_ptr<UIImageAndTextEditTableViewCell>
guideNameCell(const std::string& identifier, const BaseGuideObject& record,
              const std::function<void()>& chooseIcon, const void* owner) {
    auto cell = std::make_shared<UIImageAndTextEditTableViewCell>(identifier);
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    cell->setImageValue(iconImageForName(record.imageName()));
    cell->setTextString(record.name());
    cell->setPlaceholder(localizedString("GuideNameTitle"));
    cell->setEditable(true);
    cell->addImageButtonAction([chooseIcon](platform::Control&) { chooseIcon(); },
                               platform::ControlEventTouchUpInside, owner);
    return cell;
}

// The receiver is the editor itself: the chosen icon name comes back as a std::string through its
// baseViewControllerItemSelected. Without a navigation controller nothing is opened.
void pushGuideIconChooser(UIBaseViewController& editor,
                          const std::shared_ptr<UIBaseViewControllerDelegate>& receiver) {
    const auto navigation = editor.navigationController();
    if (!navigation)
        return;
    auto chooser = std::make_shared<SelectImageViewController>();
    chooser->setDelegate(receiver);
    navigation->pushViewController(chooser, true);
}

// The caller must keep the returned sheet, since deleteOnGuideSheetAnswer accepts an answer only
// from the sheet it was given.
std::shared_ptr<platform::ActionSheet>
showGuideDeleteSheet(platform::View& view,
                     const std::shared_ptr<platform::ActionSheetDelegate>& delegate) {
    auto sheet = std::make_shared<platform::ActionSheet>(std::nullopt, delegate,
                                                         localizedString("CancelButtonTitle"),
                                                         localizedString("DeleteItemButtonTitle"));
    sheet->setTag(kGuideDeleteSheetTag);
    sheet->showInView(view);
    return sheet;
}

void popGuideEditor(const platform::ViewController& editor) {
    if (const auto navigation = editor.navigationController())
        navigation->popViewControllerAnimated(true);
}

// Wraps a method as a button action that holds the screen weakly, so the button does not keep its
// own editor alive. During the call the locked pointer does keep it, even if the method closes the
// screen.
template <class Screen>
platform::Control::Action guideEditorAction(const std::weak_ptr<Screen>& weak,
                                            void (Screen::*action)()) {
    return [weak, action](platform::Control&) {
        if (const auto screen = weak.lock())
            ((*screen).*action)();
    };
}

// The footer button of an editor opened on a stored record: Restore when it is deleted (its width
// differs between the editors), else Delete.
std::shared_ptr<platform::Button> guideFooterButton(bool isDeleted, double restoreWidth,
                                                    platform::Control::Action restore,
                                                    platform::Control::Action remove) {
    // In the 306 by 57 footer the Delete button runs from 10 to 296, leaving 10 points on either
    // side, and its bottom edge, 20 + 37, meets the footer's.
    auto button = isDeleted
                      ? UIConfiguration::buttonWithFrame({10, 20, restoreWidth, 37},
                                                         localizedString("RestoreItemButtonTitle"))
                      : UIConfiguration::deleteButtonWithFrame(
                            {10, 20, 286, 37}, localizedString("DeleteItemButtonTitle"));
    // The same flag picks caption and action, so they agree. It is read once, when the footer is
    // built, and the button does not follow later changes.
    button->addAction(isDeleted ? std::move(restore) : std::move(remove),
                      platform::ControlEventTouchUpInside);
    return button;
}

// The delete sheet's answer: its first button deletes the stored record. True when it was deleted.
template <class Logic, class Record>
bool deleteOnGuideSheetAnswer(std::shared_ptr<platform::ActionSheet>& shown,
                              const platform::ActionSheet& answered, int index,
                              const std::shared_ptr<Logic>& logic,
                              const std::shared_ptr<Record>& stored) {
    // An answer from another sheet is ignored, and so is a second answer from the same one, since
    // the pointer is cleared by then.
    if (&answered != shown.get())
        return false;
    // This is a reference to the editor's own member, so the sheet is forgotten whichever button
    // was pressed.
    shown.reset();
    // The tests run left to right: with another index, no logic or no stored record, deleteObject
    // is not called at all.
    return index == 0 && logic && stored && logic->deleteObject(stored);
}

// Makes a deleted record live again; a refused write leaves it as stored. True when written.
template <class Logic, class Record>
bool restoreGuideRecord(const std::shared_ptr<Logic>& logic,
                        const std::shared_ptr<Record>& stored) {
    if (!logic || !stored)
        return false;
    // The flag has to be cleared on the object before the write, because editObject is handed the
    // object itself.
    stored->setIsDeleted(false);
    if (logic->editObject(stored))
        return true;
    // The list that opened the editor shares this object. Without reading it back, a record whose
    // write was refused would look live there.
    logic->reloadObject(*stored);
    return false;
}

// Saves an editor's copy of a record. A refused name (see guideNameRefusal; `findNamesake` gives
// the key of the record bearing a name) is shown and nothing is written. Otherwise `takeValues`
// puts the copy's values on the stored record, which is written (and read back when the write is
// refused), or the copy is added as a new record. True when written.
template <class Logic, class Record>
bool saveGuideRecord(
    Logic& logic, const std::function<std::optional<std::string>(const std::string&)>& findNamesake,
    const std::shared_ptr<Record>& stored, const std::shared_ptr<Record>& edited,
    const std::function<void(Record&, const Record&)>& takeValues) {
    // An empty name is refused without a lookup, so findNamesake gets only names with text in
    // them.
    const auto refusal = guideNameRefusal(
        edited->name(), edited->name().empty() ? std::nullopt : findNamesake(edited->name()),
        edited->primaryKey(), stored != nullptr);
    if (refusal) {
        showGuideRefusal(*refusal);
        return false;
    }
    // Returning the result directly leaves the editor open when adding is refused, with the typed
    // values still in its copy.
    if (!stored)
        return logic.addObject(edited);
    // Values are copied onto the stored object instead of replacing it, so other holders of the
    // pointer see them, and fields the editor does not handle, such as the deleted flag, keep
    // their stored state.
    takeValues(*stored, *edited);
    if (logic.editObject(stored))
        return true;
    logic.reloadObject(*stored);
    return false;
}

} // namespace

// --- PayeeViewController ----------------------------------------------------------------------

PayeeViewController::PayeeViewController(std::shared_ptr<Payee> payee)
    : UIBaseTableViewController(1, 0), stored_(std::move(payee)), canDelete_(stored_ != nullptr) {
    setHidesBottomBarWhenPushed(true);
    if (const auto provider = guideDataProvider())
        logic_ = provider->getLogicForType<Payee>();
    // The copy takes the edits made before Save, so the stored payee, which the list shares, stays
    // as it was if the user cancels or the name is refused.
    item_ = stored_ ? std::make_shared<Payee>(*stored_) : std::make_shared<Payee>();
    setTitleText(stored_ ? stored_->name() : localizedString("NewGuideItemDialogTitle"));
}

std::shared_ptr<PayeeViewController> PayeeViewController::self() {
    return std::static_pointer_cast<PayeeViewController>(sharedFromThis());
}

void PayeeViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // The icon action and the footer button are owned by the editor, so they get this weak pointer
    // and not a shared one.
    const std::weak_ptr<PayeeViewController> weakSelf = self();
    setCancelAndSaveButtons(self(), &PayeeViewController::cancelButtonClick,
                            &PayeeViewController::saveButtonClick);
    // A new payee has nothing to delete or restore, so it gets no footer.
    if (stored_) {
        auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, 306, 57});
        footerButton_ =
            guideFooterButton(stored_->isDeleted(), 106,
                              guideEditorAction(weakSelf, &PayeeViewController::restoreButtonClick),
                              guideEditorAction(weakSelf, &PayeeViewController::deleteButtonClick));
        footer->addSubview(footerButton_);
        tableView()->setTableFooterView(footer);
    }
    itemCell_ = guideNameCell(
        "PayeeCell", *item_,
        [weakSelf] {
            if (const auto screen = weakSelf.lock())
                pushGuideIconChooser(*screen, screen);
        },
        this);
    emailCell_ = std::make_shared<UITextEditTableViewCell>("PayeeEmailCell");
    emailCell_->setTextString(localizedString("EmailButtonClick"));
    emailCell_->textField()->setText(item_->email().value_or(""));
    emailCell_->textField()->setKeyboardType(platform::KeyboardType::EmailAddress);
    descriptionCell_ = std::make_shared<UITextEditTableViewCell>("PayeeDescriptionCell");
    descriptionCell_->setTextString(localizedString("DescriptionCellTitle"));
    descriptionCell_->textField()->setText(item_->description().value_or(""));
    // The field only displays the text. With its touches switched off, a tap falls to the row,
    // which opens the text editor.
    descriptionCell_->textField()->setUserInteractionEnabled(false);
    descriptionCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    descriptionCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
}

void PayeeViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    // The screen appears again after the icon chooser or the text editor closes. Only the first
    // time does the name field take the focus, so returning does not bring up the keyboard.
    if (!first_)
        return;
    first_ = false;
    itemCell_->becomeFirstResponder();
}

std::shared_ptr<platform::TableViewCell>
PayeeViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                    const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell = itemCell_;
    // Section 1 holds the email in row 0 and the description in the row after it; any other
    // section gets the name cell. The casts give both arms of the conditional one common type.
    if (path.section == 1)
        cell = path.row == 0 ? std::static_pointer_cast<UIBaseTableViewCell>(emailCell_)
                             : std::static_pointer_cast<UIBaseTableViewCell>(descriptionCell_);
    customizeCell(*cell, path);
    return cell;
}

void PayeeViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                           const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // Only the description row leads anywhere; the name and email are typed in their cells.
    if (path.section != 1 || path.row != 1)
        return;
    const auto navigation = navigationController();
    if (!navigation)
        return;
    // Starts from the copy, not the stored payee, so a description changed earlier in this visit
    // and not yet saved is shown again.
    auto editor =
        std::make_shared<UITextEditViewController>(item_->description().value_or(""), true);
    editor->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(self()));
    navigation->pushViewController(editor, true);
}

void PayeeViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                         const std::any& item) {
    // The pointer form of any_cast gives null for another type instead of throwing, so an answer
    // that is not a string is ignored.
    const auto* text = std::any_cast<std::string>(&item);
    if (!text)
        return;
    // The icon chooser and the text editor both answer with a std::string, so only the sender's
    // type tells a description from an icon name.
    if (dynamic_cast<UITextEditViewController*>(&sender)) {
        // Both places need the text: Save takes the description from item_ and never reads this
        // field, while the field is what the user sees.
        item_->setDescription(*text);
        descriptionCell_->textField()->setText(*text);
        return;
    }
    item_->setImageName(*text);
    itemCell_->setImageValue(iconImageForName(*text));
}

void PayeeViewController::saveButtonClick() {
    if (!logic_)
        return;
    // A successful save pops this screen, which may release the last outside reference while the
    // method is still running.
    const auto keep = self();
    itemCell_->resignFirstResponder();
    emailCell_->resignFirstResponder();
    // Name and email are collected from the cells only now. The icon and the description are
    // already in item_, put there when their screens answered.
    item_->setName(itemCell_->textString());
    item_->setEmail(emailCell_->textField()->text());
    // The template arguments are spelled out because the compiler cannot deduce Record from a
    // lambda passed as a std::function.
    const bool written = saveGuideRecord<PayeeLogic, Payee>(
        *logic_, [this](const std::string& name) { return logic_->checkPayeeForExisting(name); },
        stored_, item_,
        [](Payee& stored, const Payee& edited) {
            // An editable field added to this screen must be listed here too; otherwise it is
            // saved for new payees, where the copy itself is added, but lost for stored ones.
            stored.setName(edited.name());
            stored.setImageName(edited.imageName());
            stored.setEmail(edited.email());
            stored.setDescription(edited.description());
        });
    // After a refusal the editor stays open with the typed values, so the user can correct them
    // and press Save again.
    if (written)
        leave();
}

void PayeeViewController::cancelButtonClick() {
    // The stored payee never took the typed values: nothing to undo.
    itemCell_->resignFirstResponder();
    emailCell_->resignFirstResponder();
    leave();
}

void PayeeViewController::deleteButtonClick() {
    itemCell_->resignFirstResponder();
    emailCell_->resignFirstResponder();
    // Nothing is deleted yet. The sheet is remembered so that its answer, which arrives in
    // actionSheetClickedButtonAtIndex, can be matched to it.
    deleteSheet_ = showGuideDeleteSheet(
        *view(), std::static_pointer_cast<platform::ActionSheetDelegate>(self()));
}

void PayeeViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
    const auto keep = self();
    // Closes only when the record was really deleted; Cancel or a refused delete leaves the editor
    // open.
    if (deleteOnGuideSheetAnswer(deleteSheet_, sheet, index, logic_, stored_))
        leave();
}

void PayeeViewController::restoreButtonClick() {
    const auto keep = self();
    // Only the deleted flag is written. Values typed before pressing Restore stay in the copy and
    // are dropped with the screen.
    if (restoreGuideRecord(logic_, stored_))
        leave();
}

void PayeeViewController::leave() {
    popGuideEditor(*this);
}

// --- ClassTypeViewController
// ----------------------------------------------------------------------

ClassTypeViewController::ClassTypeViewController(std::shared_ptr<ClassType> classType)
    : UIBaseTableViewController(1, 0), stored_(std::move(classType)),
      canDelete_(stored_ != nullptr) {
    setHidesBottomBarWhenPushed(true);
    if (const auto provider = guideDataProvider())
        logic_ = provider->getLogicForType<ClassType>();
    // As with payees, edits go to a copy; without a stored class the copy is a blank one that Save
    // adds.
    item_ = stored_ ? std::make_shared<ClassType>(*stored_) : std::make_shared<ClassType>();
    setTitleText(stored_ ? stored_->name() : localizedString("NewGuideItemDialogTitle"));
}

std::shared_ptr<ClassTypeViewController> ClassTypeViewController::self() {
    return std::static_pointer_cast<ClassTypeViewController>(sharedFromThis());
}

void ClassTypeViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const std::weak_ptr<ClassTypeViewController> weakSelf = self();
    setCancelAndSaveButtons(self(), &ClassTypeViewController::cancelButtonClick,
                            &ClassTypeViewController::saveButtonClick);
    // The footer view is set for a new class as well, just without a button in it.
    auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, 306, 57});
    if (stored_)
        footerButton_ = guideFooterButton(
            stored_->isDeleted(), 286,
            guideEditorAction(weakSelf, &ClassTypeViewController::restoreButtonClick),
            guideEditorAction(weakSelf, &ClassTypeViewController::deleteButtonClick));
    if (footerButton_)
        footer->addSubview(footerButton_);
    tableView()->setTableFooterView(footer);
    itemCell_ = guideNameCell(
        "ClassTypeCell", *item_,
        [weakSelf] {
            if (const auto screen = weakSelf.lock())
                pushGuideIconChooser(*screen, screen);
        },
        this);
}

void ClassTypeViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    // There is no first-time check as in the payee editor, so the name field takes the focus again
    // on return from the icon chooser.
    itemCell_->becomeFirstResponder();
}

std::shared_ptr<platform::TableViewCell>
ClassTypeViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                        const platform::IndexPath& path) {
    customizeCell(*itemCell_, path);
    return itemCell_;
}

void ClassTypeViewController::baseViewControllerItemSelected(UIBaseViewController&,
                                                             const std::any& item) {
    // The icon chooser is the only screen opened from here that answers, so a string is taken as
    // an icon name without looking at the sender.
    if (const auto* name = std::any_cast<std::string>(&item)) {
        item_->setImageName(*name);
        itemCell_->setImageValue(iconImageForName(*name));
    }
}

void ClassTypeViewController::saveButtonClick() {
    if (!logic_)
        return;
    const auto keep = self();
    itemCell_->resignFirstResponder();
    // Only the name is read from the cell; a chosen icon is already in item_.
    item_->setName(itemCell_->textString());
    const bool written = saveGuideRecord<ClassTypeLogic, ClassType>(
        *logic_, [this](const std::string& name) { return logic_->checkForExisting(name); },
        stored_, item_,
        [](ClassType& stored, const ClassType& edited) {
            // Name and icon are all this editor changes, so nothing else is carried over to the
            // stored class.
            stored.setName(edited.name());
            stored.setImageName(edited.imageName());
        });
    if (written)
        leave();
}

void ClassTypeViewController::cancelButtonClick() {
    itemCell_->resignFirstResponder();
    leave();
}

void ClassTypeViewController::deleteButtonClick() {
    itemCell_->resignFirstResponder();
    deleteSheet_ = showGuideDeleteSheet(
        *view(), std::static_pointer_cast<platform::ActionSheetDelegate>(self()));
}

void ClassTypeViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet,
                                                              int index) {
    const auto keep = self();
    // The helper clears deleteSheet_ and reports true only for a completed delete, so the editor
    // closes in that case alone.
    if (deleteOnGuideSheetAnswer(deleteSheet_, sheet, index, logic_, stored_))
        leave();
}

void ClassTypeViewController::restoreButtonClick() {
    const auto keep = self();
    if (restoreGuideRecord(logic_, stored_))
        leave();
}

void ClassTypeViewController::leave() {
    popGuideEditor(*this);
}

// --- TransactionTypeViewController -------------------------------------------------------------

TransactionTypeViewController::TransactionTypeViewController(std::shared_ptr<TransactionType> type)
    : UIBaseTableViewController(1, 0), stored_(std::move(type)) {
    setHidesBottomBarWhenPushed(true);
    if (const auto provider = guideDataProvider())
        logic_ = provider->getLogicForType<TransactionType>();
    // The icon is the one thing edited here, so its name is held by itself instead of in a copy of
    // the whole type.
    imageName_ = stored_ ? stored_->imageName() : std::string();
    setTitleText(stored_ ? stored_->name() : std::string());
}

std::shared_ptr<TransactionTypeViewController> TransactionTypeViewController::self() {
    return std::static_pointer_cast<TransactionTypeViewController>(sharedFromThis());
}

void TransactionTypeViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const std::weak_ptr<TransactionTypeViewController> weakSelf = self();
    setCancelAndSaveButtons(self(), &TransactionTypeViewController::cancelButtonClick,
                            &TransactionTypeViewController::saveButtonClick);
    itemCell_ = std::make_shared<UIImageAndTextEditTableViewCell>("TransactionTypeCell");
    itemCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    itemCell_->setImageValue(iconImageForName(imageName_));
    itemCell_->setTextString(stored_ ? stored_->name() : std::string());
    itemCell_->setImageEditable(true);
    // Only the icon button works in this cell. The name is shown but cannot be typed over, and
    // Save never reads it.
    itemCell_->setTextEditable(false);
    itemCell_->addImageButtonAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                pushGuideIconChooser(*screen, screen);
        },
        platform::ControlEventTouchUpInside, this);
}

std::shared_ptr<platform::TableViewCell>
TransactionTypeViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                              const platform::IndexPath& path) {
    customizeCell(*itemCell_, path);
    return itemCell_;
}

void TransactionTypeViewController::baseViewControllerItemSelected(UIBaseViewController&,
                                                                   const std::any& item) {
    if (const auto* name = std::any_cast<std::string>(&item)) {
        // Kept aside until Save, so the stored type, which the list shares, does not change when
        // the user cancels.
        imageName_ = *name;
        itemCell_->setImageValue(iconImageForName(*name));
    }
}

void TransactionTypeViewController::saveButtonClick() {
    // An editor opened without a type shows empty texts, and its Save does nothing: types are
    // changed here, not added.
    if (!logic_ || !stored_)
        return;
    const auto keep = self();
    // editObject writes the stored object itself, so the new icon must be on it first; the former
    // name is kept to undo that.
    const std::string former = stored_->imageName();
    stored_->setImageName(imageName_);
    if (logic_->editObject(stored_)) {
        leave();
        return;
    }
    // The write was refused: the old icon name goes back on the shared object, and imageName_
    // keeps the choice for another try.
    stored_->setImageName(former);
}

void TransactionTypeViewController::cancelButtonClick() {
    leave();
}

void TransactionTypeViewController::leave() {
    popGuideEditor(*this);
}

} // namespace ledrix
