/*
 * Lets the user pick a bank from the stored directory, and add, edit or delete own banks in a
 * second screen. The list keeps everything loaded in dataSource_ and the rows that pass the search
 * in tableData_, and reports the picked bank before it closes. The editor shares the bank object
 * with the list, but writes to it only after its checks have passed, then stores it and reports it
 * back. The list compares the reported object with the one it opened, and so tells an edit, which
 * needs a redraw, from a new bank, which needs a reload.
 */
#include "bank/bank_search_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"
#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/image.h"
#include "platform/services/analytics.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

#include <algorithm>
#include <cctype>

namespace ledrix {
namespace {

// Null when there is no application delegate or no store. Both screens keep that null and test it
// before use: the list is then empty, and the editor saves without storing.
std::shared_ptr<OfxBankInfoLogic> bankSearchDirectoryLogic() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto store = app ? app->dataProvider() : nullptr;
    return store ? store->getLogicForType<OfxBankInfo>() : nullptr;
}

std::string bankSearchLowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can become in a plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Spaces and tabs off both ends.
std::string bankEditorTrimmed(const std::string& text) {
    // Text of blanks alone has no first character to keep and must leave here, before npos could
    // reach substr. For two blanks, "ab" and one blank, first is 2 and last is 3, so substr(2, 2)
    // gives "ab".
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Puts the row's title in place of the first %@ of the localized text; a text without the mark is
// shown unchanged. With no field given, the keyboard focus is left alone.
void bankEditorAlert(const std::string& key, const std::string& rowTitle,
                     const std::shared_ptr<platform::TextField>& field = nullptr) {
    std::string text = localizedString(key);
    if (const auto mark = text.find("%@"); mark != std::string::npos)
        text.replace(mark, 2, rowTitle);
    showBankAlertThenFocus(text, field);
}

// Gives the focus back to a field once its alert is answered, whichever button was pressed. The
// field is held weakly, so an alert that outlives its screen does nothing on the click.
class FocusAfterBankAlert : public platform::AlertViewDelegate {
public:
    explicit FocusAfterBankAlert(std::weak_ptr<platform::TextField> field)
        : field_(std::move(field)) {}
    void alertViewClickedButtonAtIndex(platform::AlertView&, int) override {
        if (const auto field = field_.lock())
            field->becomeFirstResponder();
    }

private:
    std::weak_ptr<platform::TextField> field_;
};

// The first screen of a navigation stack has nothing beneath it to pop to, so there the whole
// stack is dismissed; a screen pushed later is popped. Both screens close through here and so work
// either way they were opened.
void bankScreenPopOrDismiss(platform::ViewController& screen) {
    const auto navigation = screen.navigationController();
    if (!navigation)
        return;
    if (!navigation->viewControllers().empty() &&
        navigation->viewControllers().front().get() == &screen)
        navigation->dismissModalViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

// The search bar on the screen's own top row: the bar's ground is left out, so the field sits on
// the textured top bar.
class BankSearchBar : public platform::SearchBar {
public:
    using platform::SearchBar::SearchBar;
    void drawRect(platform::GraphicsContext&, const platform::Rect&) override {}
};

} // namespace

void showBankAlertThenFocus(const std::string& message,
                            const std::shared_ptr<platform::TextField>& field) {
    // One alert at a time: the last one's focus helper is kept until the next.
    static std::shared_ptr<FocusAfterBankAlert> focus;
    // The field gives up the focus before the alert comes up, and the helper hands it back on the
    // click.
    if (field)
        field->resignFirstResponder();
    // An alert without a field replaces the earlier helper with null, so answering it cannot move
    // the focus to a field of a previous alert.
    focus = field ? std::make_shared<FocusAfterBankAlert>(field) : nullptr;
    UICustomAlertView::showAlertWithMessage(message, focus);
}

// A missing setting and one of blanks alone both come back empty, which the editor takes as having
// no help to offer.
std::string directConnectHelpAddress() {
    return bankEditorTrimmed(platform::UserDefaults::standardUserDefaults()
                                 ->stringForKey(kDirectConnectHelpAddressKey)
                                 .value_or(""));
}

// --- BankSearchViewController --------------------------------------------------------------------

BankSearchViewController::BankSearchViewController() : UIBaseTableViewController(1, 0) {
    setHidesBottomBarWhenPushed(true);
    ofxBankInfoLogic_ = bankSearchDirectoryLogic();
}

void BankSearchViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    // shared_from_this needs a shared_ptr that already owns the screen, so this cannot move to the
    // constructor. The search bar gets a weak pointer because the screen holds the bar, and a
    // strong one back would keep both alive.
    const std::weak_ptr<BankSearchViewController> weakSelf =
        std::static_pointer_cast<BankSearchViewController>(shared_from_this());
    setDrawnBackButton();
    setShowTitle(false);
    searchBar_ = std::make_shared<BankSearchBar>(platform::Rect{93, 3, 224, 42});
    searchBar_->setPlaceholder(localizedString("SearchType"));
    searchBar_->setDelegate(weakSelf);
    // On the textured top bar the field wears the program's own field look, as every other field
    // of the screens does, rather than the white system one.
    if (auto field = platform::Image::imageNamed("searchField.png"))
        searchBar_->setSearchFieldBackgroundImage(field->stretchableImage(12, 14));
    searchBar_->textField()->setTextColor(UIConfiguration::systemBraunColor());
    view()->addSubview(searchBar_);
}

void BankSearchViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    // The list stays in editing mode so that the insert and delete controls show without an edit
    // button; the editing style of each row decides which control it gets.
    tableView()->setEditing(true, false);
    // The directory is loaded once. Coming back from the editor leaves the list and its search as
    // they are, and loadScheduled_ stops a second timer if the screen appears again before the
    // first has fired.
    if (dataLoaded_ || loadScheduled_)
        return;
    loadScheduled_ = true;
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->showWaitWindowWithType(kWaitViewTypeSearch);
    const std::weak_ptr<BankSearchViewController> weakSelf =
        std::static_pointer_cast<BankSearchViewController>(shared_from_this());
    // The short delay lets the run loop draw the wait window before loadBankList occupies the main
    // thread. A direct call would have finished before the window was ever seen.
    platform::Timer::scheduledTimer(0.01, false, [weakSelf](platform::Timer&) {
        if (const auto screen = weakSelf.lock())
            screen->loadBankList();
    });
}

// Rebuilds both lists from the directory, which drops the current filter, so a caller that wants
// the filter kept must run searchBankNameWithText afterwards. It also serves as the reload after a
// change, when there may be no wait window to hide.
void BankSearchViewController::loadBankList() {
    dataSource_ = ofxBankInfoLogic_ ? ofxBankInfoLogic_->getDisplayArray()
                                    : std::vector<std::shared_ptr<OfxBankInfo>>{};
    tableData_ = dataSource_;
    tableView()->reloadData();
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
    dataLoaded_ = true;
}

// Filters dataSource_ afresh each time, never the previous result, so deleting a letter brings
// rows back. Case is ignored and the text may stand anywhere in the name: "ba" keeps "Alba" and
// drops "Nord". A bank with an empty name passes every search, and an empty text restores the full
// list.
void BankSearchViewController::searchBankNameWithText(const std::string& text) {
    if (text.empty()) {
        tableData_ = dataSource_;
    } else {
        const std::string wanted = bankSearchLowerCase(text);
        tableData_.clear();
        for (const auto& bank : dataSource_)
            if (bank->bankName.empty() ||
                bankSearchLowerCase(bank->bankName).find(wanted) != std::string::npos)
                tableData_.push_back(bank);
    }
    tableView()->reloadData();
}

void BankSearchViewController::searchBarTextDidChange(platform::SearchBar&,
                                                      const std::string& text) {
    searchBankNameWithText(text);
}

void BankSearchViewController::searchBarSearchButtonClicked(platform::SearchBar& bar) {
    bar.resignFirstResponder();
}

// Section 0 is the row for adding a bank and section 1 holds the banks. Rows count in the filtered
// list, so a path is good only until the next search or reload; one outside the list gives null,
// which the callers test.
std::shared_ptr<OfxBankInfo>
BankSearchViewController::bankAt(const platform::IndexPath& path) const {
    if (path.section != 1 || path.row < 0 || path.row >= static_cast<int>(tableData_.size()))
        return nullptr;
    return tableData_[static_cast<std::size_t>(path.row)];
}

std::shared_ptr<platform::TableViewCell>
BankSearchViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                         const platform::IndexPath& path) {
    if (path.section == 0) {
        auto add = std::make_shared<UIBaseTableViewCell>("BankAddCell");
        customizeCell(*add, path);
        add->textLabel()->setText(localizedString("AddBankTitle"));
        return add;
    }
    auto cell = std::make_shared<UIBaseTableViewCell>("BankTableCell");
    const auto bank = bankAt(path);
    customizeCell(*cell, path);
    if (!bank)
        return cell;
    cell->textLabel()->setText(bank->bankName);
    // Every row opens its bank's details from its own button: a preset's read-only, an own
    // bank's to edit (the list stays in editing mode, where the built-in accessory of a preset
    // would be hidden).
    cell->setAccessoryButtonShow(true);
    // The tag packs the place into one number for accessoryButtonClick, which needs it when no
    // path comes with the click: section 1, row 7 becomes 1007. The packing can be undone for rows
    // below 1000.
    cell->accessoryButton()->setTag(path.section * 1000 + path.row);
    return cell;
}

void BankSearchViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.section == 0) {
        openEditorForBank(nullptr);
        return;
    }
    const auto bank = bankAt(path);
    if (!bank)
        return;
    // The delegate hears of the bank before the screen starts to close.
    notifyItemSelected(bank);
    closeScreen();
}

// The add row counts as editable because its insert control depends on it. Among the banks only
// own ones qualify; presets and the demo bank cannot be deleted. The editing style and the
// indentation both follow this answer.
bool BankSearchViewController::tableViewCanEditRowAtIndexPath(platform::TableView&,
                                                              const platform::IndexPath& path) {
    if (path.section == 0)
        return true;
    const auto bank = bankAt(path);
    return bank && !bank->isPreset() && !bank->isDemoBankInfo();
}

platform::TableViewCellEditingStyle
BankSearchViewController::tableViewEditingStyleForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) {
    if (path.section == 0)
        return platform::TableViewCellEditingStyle::Insert;
    return tableViewCanEditRowAtIndexPath(table, path) ? platform::TableViewCellEditingStyle::Delete
                                                       : platform::TableViewCellEditingStyle::None;
}

bool BankSearchViewController::tableViewShouldIndentWhileEditingRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    // Own banks make room for their delete control; presets have none.
    return tableViewCanEditRowAtIndexPath(table, path);
}

void BankSearchViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView&, platform::TableViewCellEditingStyle style,
    const platform::IndexPath& path) {
    // The insert control does the same as a tap on the add row.
    if (style == platform::TableViewCellEditingStyle::Insert) {
        openEditorForBank(nullptr);
        return;
    }
    if (style == platform::TableViewCellEditingStyle::Delete)
        if (const auto bank = bankAt(path))
            deleteBank(bank);
}

void BankSearchViewController::deleteBank(const std::shared_ptr<OfxBankInfo>& bank) {
    // Repeats the test of the editable rows, so a preset or the demo bank stays even if a delete
    // arrives by another way.
    if (!bank || bank->isPreset() || bank->isDemoBankInfo() || !ofxBankInfoLogic_)
        return;
    ofxBankInfoLogic_->deleteObject(*bank);
    // The directory is read again after the delete, so dataSource_ and tableData_ both lose the
    // bank together.
    loadBankList();
}

void BankSearchViewController::accessoryButtonClick(platform::Button& button,
                                                    std::optional<platform::IndexPath> path) {
    // Without a path the tag is taken apart again: 1007 gives section 1 and row 7.
    const platform::IndexPath place =
        path ? *path : platform::IndexPath{button.tag() / 1000, button.tag() % 1000};
    if (const auto bank = bankAt(place))
        openEditorForBank(bank);
}

// A null bank opens an empty editor for a new one. The raw pointer is kept only to compare
// identities later and is never followed; it must be read before std::move empties the shared
// pointer.
void BankSearchViewController::openEditorForBank(std::shared_ptr<OfxBankInfo> bank) {
    selectedItem_ = bank.get();
    auto editor = std::make_shared<BankInfoViewController>(std::move(bank));
    editor->setDelegate(std::static_pointer_cast<BankSearchViewController>(shared_from_this()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(editor, true);
}

void BankSearchViewController::baseViewControllerItemSelected(UIBaseViewController&,
                                                              const std::any& item) {
    const auto* bank = std::any_cast<std::shared_ptr<OfxBankInfo>>(&item);
    // For a new bank selectedItem_ is null, so the reported object differs and the directory is
    // read again, with the search text applied anew since loading drops it. After an edit the
    // object is the very one the rows hold, already changed, and a redraw is enough. An item of
    // another type makes any_cast give null and also leads to the reload.
    if (!bank || bank->get() != selectedItem_) {
        loadBankList();
        searchBankNameWithText(searchBar_ ? searchBar_->text() : std::string());
    }
    tableView()->reloadData();
    selectedItem_ = nullptr;
}

void BankSearchViewController::backButtonClick() {
    closeScreen();
}

void BankSearchViewController::closeScreen() {
    bankScreenPopOrDismiss(*this);
}

// --- BankInfoViewController ----------------------------------------------------------------------

BankInfoViewController::BankInfoViewController(std::shared_ptr<OfxBankInfo> bank)
    : UIBaseTableViewController(1, 0), ofxBankInfo_(std::move(bank)) {
    setHidesBottomBarWhenPushed(true);
    ofxBankInfoLogic_ = bankSearchDirectoryLogic();
}

void BankInfoViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto self = std::static_pointer_cast<BankInfoViewController>(shared_from_this());
    setCancelAndSaveButtons(self, &BankInfoViewController::closeButtonClick,
                            &BankInfoViewController::saveButtonClick);

    // The localized title is stored in the cell, and the alerts of the checks read it back through
    // textString to name the row at fault.
    auto makeCell = [](const std::string& key, const std::string& value) {
        auto cell = std::make_shared<UITextEditTableViewCell>("BankInfoCell");
        cell->setTextString(localizedString(key));
        cell->textLabel()->setFont(platform::Font::boldSystemFontOfSize(17));
        cell->textField()->setAutocorrectionType(platform::TextAutocorrectionType::No);
        cell->textField()->setText(value);
        return cell;
    };
    // A new bank takes its starting values from a default object. The fields get copies of the
    // text, so typing changes no bank until the save.
    const OfxBankInfo shown = ofxBankInfo_ ? *ofxBankInfo_ : OfxBankInfo();
    bankNameCell_ = makeCell("BankCellTitle", shown.bankName);
    fiidCell_ = makeCell("FIIDCellTitle", shown.fiId);
    fiOrganizationCell_ = makeCell("FIOrgCellTitle", shown.fiOrg);
    fiUrlCell_ = makeCell("FIUrlCellTitle", shown.fiUrl);
    fiBrokerIdCell_ = makeCell("FIBrokerIdCellTitle", shown.fiBrokerId);
    // The order here is the order of the rows: both the cell lookup and the keyboard handling use
    // the index in cells_ as the row number.
    cells_ = {bankNameCell_, fiidCell_, fiOrganizationCell_, fiUrlCell_, fiBrokerIdCell_};
    // Starts at 1 to leave the bank name its automatic capitals; the identifiers and the address
    // after it must stay as typed.
    for (std::size_t index = 1; index < cells_.size(); ++index)
        cells_[index]->textField()->setAutocapitalizationType(
            platform::TextAutocapitalizationType::None);
    fiUrlCell_->textField()->setKeyboardType(platform::KeyboardType::URL);

    const bool preset =
        ofxBankInfo_ && (ofxBankInfo_->isPreset() || ofxBankInfo_->isDemoBankInfo());
    // A preset or the demo bank is shown read-only: without Save, with Cancel retitled as Back
    // since nothing can be cancelled, and with fields that take no touch. The cells must exist by
    // now, as the last step goes through them.
    if (preset) {
        if (const auto& save = rightButton())
            save->setHidden(true);
        if (const auto& cancel = leftButton()) {
            cancel->setTitle(localizedString("BackButtonTitle"), platform::ControlStateNormal);
            cancel->setTitle(localizedString("BackButtonTitle"), platform::ControlStateHighlighted);
        }
        for (const auto& cell : cells_)
            cell->textField()->setUserInteractionEnabled(false);
    }

    // The help button exists only if an address is set when the view loads.
    if (!directConnectHelpAddress().empty()) {
        helpButton_ = platform::Button::buttonWithType(platform::ButtonType::InfoLight);
        helpButton_->setShowsTouchWhenHighlighted(true);
        // The screen's view holds the button and the button holds this action, so a strong pointer
        // here would keep the screen alive for good.
        const std::weak_ptr<BankInfoViewController> weakSelf = self;
        helpButton_->addAction(
            [weakSelf](platform::Control&) {
                if (const auto screen = weakSelf.lock())
                    screen->helpButtonClick();
            },
            platform::ControlEventTouchUpInside);
        const platform::Size size = helpButton_->frame().size;
        const platform::Rect bounds = view()->bounds();
        helpButton_->setFrame({bounds.size.width - 32, bounds.size.height - size.width - 10,
                               size.width, size.height});
        // With the left and top margins flexible, the button keeps its distance from the lower
        // right corner when the view changes size.
        helpButton_->setAutoresizingMask(platform::ViewAutoresizingFlexibleLeftMargin |
                                         platform::ViewAutoresizingFlexibleTopMargin);
        view()->addSubview(helpButton_);
    }
}

void BankInfoViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    // Observers are added on each appearance and removed on each disappearance, so the editor
    // reacts to the keyboard only while it is on screen and is not registered twice.
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto self = std::static_pointer_cast<BankInfoViewController>(shared_from_this());
    center.addObserver(self, &BankInfoViewController::keyboardWillShow,
                       platform::KeyboardWillShowNotification);
    center.addObserver(self, &BankInfoViewController::keyboardDidHide,
                       platform::KeyboardDidHideNotification);
}

void BankInfoViewController::viewWillDisappear(bool animated) {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, platform::KeyboardWillShowNotification);
    center.removeObserver(this, platform::KeyboardDidHideNotification);
    UIBaseTableViewController::viewWillDisappear(animated);
}

void BankInfoViewController::keyboardWillShow(const platform::Notification& notification) {
    std::optional<platform::IndexPath> editing;
    // Stops at the first row whose field has the focus. If none has it, the path stays empty and
    // is passed on so.
    for (std::size_t row = 0; row < cells_.size() && !editing; ++row)
        if (cells_[row]->textField()->isFirstResponder())
            editing = platform::IndexPath{0, static_cast<int>(row)};
    makeRoomForKeyboard(notification, editing);
}

void BankInfoViewController::keyboardDidHide(const platform::Notification& notification) {
    releaseRoomOfKeyboard(notification);
}

std::shared_ptr<platform::TableViewCell>
BankInfoViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                       const platform::IndexPath& path) {
    std::shared_ptr<UIBaseTableViewCell> cell;
    // Rows reuse the cells made in viewDidLoad instead of making new ones, so typed text survives
    // scrolling and reloads. A row beyond them gets an empty cell.
    if (path.row >= 0 && path.row < static_cast<int>(cells_.size()))
        cell = cells_[static_cast<std::size_t>(path.row)];
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>("BankInfoEmptyCell");
    customizeCell(*cell, path);
    return cell;
}

void BankInfoViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
}

void BankInfoViewController::textFieldsResignFirstResponder() {
    for (const auto& cell : cells_)
        cell->resignFirstResponder();
}

// Writes the trimmed text back into the field, so the later checks and the save read the same
// cleaned value. Blanks alone count as empty; the alert then names the row and returns the focus
// to its field.
bool BankInfoViewController::checkNotEmpty(UITextEditTableViewCell& cell) {
    const std::string trimmed = bankEditorTrimmed(cell.textField()->text());
    cell.textField()->setText(trimmed);
    if (!trimmed.empty())
        return true;
    bankEditorAlert("ErrorEmptyItem", cell.textString(), cell.textField());
    return false;
}

bool BankInfoViewController::checkBankName() {
    if (!checkNotEmpty(*bankNameCell_))
        return false;
    const std::string name = bankNameCell_->textField()->text();
    // The directory is asked only when the name is new or changed, because a bank saved under its
    // old name would otherwise find itself and be refused. Keeping "Alba" skips the lookup;
    // changing it to "Nord" is refused if "Nord" is already there.
    const bool renamed = !ofxBankInfo_ || ofxBankInfo_->bankName != name;
    if (renamed && ofxBankInfoLogic_ && ofxBankInfoLogic_->isExistBankInfoWithBankName(name)) {
        bankEditorAlert("ErrorDublicateItem", bankNameCell_->textString());
        return false;
    }
    return true;
}

bool BankInfoViewController::checkFIId() {
    return checkNotEmpty(*fiidCell_);
}

bool BankInfoViewController::checkFIOrg() {
    return checkNotEmpty(*fiOrganizationCell_);
}

bool BankInfoViewController::checkFIUrl() {
    if (!checkNotEmpty(*fiUrlCell_))
        return false;
    const std::string address = fiUrlCell_->textField()->text();
    const std::string lower = bankSearchLowerCase(address);
    if (lower.starts_with("https://"))
        return true;
    if (lower.find("://") != std::string::npos) {
        bankEditorAlert("ErrorBankAddressNotSecure", fiUrlCell_->textString(),
                        fiUrlCell_->textField());
        return false;
    }
    fiUrlCell_->textField()->setText("https://" + address);
    return true;
}

// Stops at the first check that fails, so one save raises at most one alert. The broker id is not
// checked and may stay empty.
bool BankInfoViewController::checkData() {
    return checkBankName() && checkFIId() && checkFIOrg() && checkFIUrl();
}

void BankInfoViewController::saveButtonClick() {
    // The hidden Save button already keeps presets from being changed; this holds the rule for any
    // other call.
    if (ofxBankInfo_ && (ofxBankInfo_->isPreset() || ofxBankInfo_->isDemoBankInfo()))
        return;
    // No check covers the broker id, so it is trimmed here.
    fiBrokerIdCell_->textField()->setText(bankEditorTrimmed(fiBrokerIdCell_->textField()->text()));
    if (!checkData())
        return;
    // The keyboard goes only after the checks, as a failed one may want the focus in its field.
    textFieldsResignFirstResponder();
    // Must be noted before the object is made below; afterwards a new bank could not be told from
    // an edited one, and the choice between adding and editing would be lost.
    const bool isNew = !ofxBankInfo_;
    if (isNew)
        ofxBankInfo_ = std::make_shared<OfxBankInfo>();
    // For an existing bank this changes the object the list's rows hold as well, so the list needs
    // no reload.
    ofxBankInfo_->bankName = bankNameCell_->textField()->text();
    ofxBankInfo_->fiId = fiidCell_->textField()->text();
    ofxBankInfo_->fiOrg = fiOrganizationCell_->textField()->text();
    ofxBankInfo_->fiUrl = fiUrlCell_->textField()->text();
    ofxBankInfo_->fiBrokerId = fiBrokerIdCell_->textField()->text();
    // No bank data leaves the device with the usage event.
    platform::Analytics::shared().logEvent("Add New OfxBank");
    if (ofxBankInfoLogic_) {
        if (isNew)
            ofxBankInfoLogic_->addObject(*ofxBankInfo_);
        else
            ofxBankInfoLogic_->editObject(*ofxBankInfo_);
    }
    // Comes after the store has been updated, because the list answers a new bank by reading the
    // directory again and would miss it otherwise.
    notifyItemSelected(ofxBankInfo_);
    closeScreen();
}

// Leaves without saving: the typed text lives only in the fields, so there is nothing to undo in
// the bank.
void BankInfoViewController::closeButtonClick() {
    textFieldsResignFirstResponder();
    closeScreen();
}

void BankInfoViewController::helpButtonClick() {
    // Read again at the tap, as the setting may have changed or been emptied since the button was
    // made.
    const std::string address = directConnectHelpAddress();
    if (!address.empty())
        platform::Application::sharedApplication().openURL(address);
}

void BankInfoViewController::closeScreen() {
    bankScreenPopOrDismiss(*this);
}

} // namespace ledrix
