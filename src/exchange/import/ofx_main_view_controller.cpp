/*
 * Shows the statement files in a table of up to three groups, opens a chosen one in its own screen
 * and deletes one after a confirmation. array_ holds the files as loaded, groups_ is derived from
 * it, and the table methods read groups_ through groupOfSection, so a change to array_ shows once
 * showList has run. loadArray fills array_ either at once or on a background queue that hands its
 * result to the main queue. A file name given to showThisFile waits in pendingFileName_ until a
 * load lists it. The help overlay and the "no data" label exclude each other.
 */
#include "exchange/import/ofx_main_view_controller.h"

#include "exchange/import/ofx_file.h"
#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_file_table_view_cell.h"
#include "exchange/import/ofx_file_view_controller.h"

#include "ui/help_view.h"
#include "ui/section_header.h"
#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"
#include "store/text_lookup.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <cmath>

namespace ledrix {

namespace {

// Observers are matched by this string, so it must stay equal to the name under which the
// notification is posted.
constexpr const char* kOfxListBecameActiveNotification = "iTunesUpdateDataNotification";

} // namespace

OfxMainViewController::OfxMainViewController() : UIBaseTableViewController(1, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("OfxTitle"));
    logic_ = OfxFileLogic::openStoreLogic();
    // Read once at construction and used just for the middle group's title; the grouping itself
    // takes no month from here. A missing month counts as 1.
    currentMonth_ = platform::Calendar::currentCalendar()
                        .components(platform::CalendarUnit::month, platform::Date::now())
                        .month.value_or(1);
    // Built hidden here and placed in viewDidLoad, where the view's bounds are at hand.
    noDateLabel_ = std::make_shared<platform::Label>();
    noDateLabel_->setBackgroundColor(platform::Color::clearColor());
    noDateLabel_->setText(localizedString("NoData"));
    noDateLabel_->setFont(platform::Font::boldSystemFontOfSize(22));
    noDateLabel_->setTextAlignment(platform::TextAlignment::Center);
    noDateLabel_->setTextColor(UIConfiguration::titleStringShadowColor());
    noDateLabel_->setShadowColor(UIConfiguration::titleStringColor());
    noDateLabel_->setShadowOffset({1, 1});
    noDateLabel_->setAlpha(0.7);
    noDateLabel_->setHidden(true);
}

OfxMainViewController::~OfxMainViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Needs the screen to be owned by a shared_ptr already, so it cannot be called from the
// constructor.
std::shared_ptr<OfxMainViewController> OfxMainViewController::self() {
    return std::static_pointer_cast<OfxMainViewController>(sharedFromThis());
}

void OfxMainViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const std::weak_ptr<OfxMainViewController> weakSelf = self();
    platform::NotificationCenter::defaultCenter().addObserver(
        self(), &OfxMainViewController::applicationBecameActive, kOfxListBecameActiveNotification);
    // Turns a member function into a button handler. The handler holds a weak pointer, because a
    // button inside the screen's own view would otherwise keep the screen alive; once the screen
    // is gone a click does nothing.
    const auto step = [weakSelf](void (OfxMainViewController::*action)()) {
        return [weakSelf, action](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                ((*screen).*action)();
        };
    };
    // Insets the table by 15 on both sides: a frame at x 0 with width 320 becomes x 15 with width
    // 290.
    platform::Rect frame = tableView()->frame();
    frame.origin.x += 15;
    frame.size.width -= 30;
    tableView()->setFrame(frame);
    tableView()->setAllowsSelectionDuringEditing(true);

    auto close =
        UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24}, localizedString("CloseButtonTitle"));
    close->addAction(step(&OfxMainViewController::closeButtonClick),
                     platform::ControlEventTouchUpInside, this);
    showBackButton(false);
    setLeftButton(close);

    const platform::Rect bounds = view()->bounds();
    auto info = platform::Button::buttonWithType(platform::ButtonType::InfoLight);
    // In a view 460 high the button starts at 410 and ends at 430, 30 above the bottom edge.
    info->setFrame({290, bounds.size.height - 50, 20, 20});
    info->addAction(step(&OfxMainViewController::infoButtonClick),
                    platform::ControlEventTouchUpInside, this);
    view()->addSubview(info);

    const std::vector<std::string> months = Formatters::monthsArray();
    // The order must match groups_: index 0 not imported, 1 this month, 2 earlier. Months count
    // from 1 and the array from 0, so March (3) takes months[2]; a month outside the array gives
    // an empty title instead of a read past its end.
    const std::array<std::string, 3> titles = {
        localizedString("NewOfxTitle"),
        currentMonth_ >= 1 && currentMonth_ <= static_cast<int>(months.size())
            ? months[static_cast<std::size_t>(currentMonth_ - 1)]
            : std::string(),
        localizedString("OfxImported")};
    for (std::size_t i = 0; i < sectionHeaders_.size(); ++i) {
        sectionHeaders_[i] = std::make_shared<UICustomSectionHeader>(platform::Rect{0, 0, 320, 25});
        sectionHeaders_[i]->setHelpButton(nullptr);
        sectionHeaders_[i]->setShowSum(false);
        sectionHeaders_[i]->setShowBackground(false);
        sectionHeaders_[i]->setText(titles[i]);
    }

    // The label is centred across, and its bottom edge lies on the vertical middle: a text of 100
    // by 27 in a view of 320 by 460 lands at x 110, y 203.
    const platform::Size text = platform::sizeWithFont(noDateLabel_->text(), noDateLabel_->font());
    noDateLabel_->setFrame({bounds.size.width / 2 - text.width / 2,
                            std::round(bounds.size.height / 2 - text.height),
                            std::round(text.width), text.height});
    view()->addSubview(noDateLabel_);

    helpView_ = std::make_shared<UIHelpView>(
        bounds, platform::Rect{20, 20, bounds.size.width - 40, bounds.size.height - 40});
    helpView_->setText(localizedString("iTunesImportHelpText"));
    helpView_->addCloseTarget(step(&OfxMainViewController::closeHelpView),
                              platform::ControlEventTouchUpInside, this);
    // Starts both transparent and hidden, so that infoButtonClick can unhide it and fade it in
    // from zero.
    helpView_->setAlpha(0);
    helpView_->setHidden(true);
    view()->addSubview(helpView_);
}

void OfxMainViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    loadArray();
}

void OfxMainViewController::applicationBecameActive(const platform::Notification&) {
    loadArray();
}

// --- Loading ---------------------------------------------------------------------------------

void OfxMainViewController::loadArray() {
    // Tries again when the constructor got no logic. If there is still none, or no table yet, the
    // load is skipped and a pending file name stays for a later one.
    if (!logic_)
        logic_ = OfxFileLogic::openStoreLogic();
    if (!logic_ || !tableView())
        return;
    // An unchanged folder needs no background work: the list is taken, shown and searched for the
    // pending file before this call returns.
    if (!OfxFileLogic::changedListOfOFXFiles()) {
        array_ = logic_->getArray();
        showList();
        openPendingFileIfListed();
        return;
    }
    // The queued job may outlive the screen, so it holds weak pointers and locks them when it
    // runs. The logic is then held for the length of the read.
    const std::weak_ptr<OfxMainViewController> weakSelf = self();
    const std::weak_ptr<OfxFileLogic> weakLogic = logic_;
    tableView()->q_loadTransactionData()->async([weakSelf, weakLogic] {
        const auto logic = weakLogic.lock();
        if (!logic)
            return;
        auto files = logic->getArray([weakSelf](std::shared_ptr<OfxFile> filled) {
            const auto screen = weakSelf.lock();
            if (!screen)
                return;
            // Regroups array_ as it stands at this moment; the new list replaces it in the main
            // queue block below.
            screen->showList();
            // The end marker may arrive before the list itself; the folder says whether it is
            // empty.
            if (!filled && screen->firstLoad_ && OfxFileLogic::countOfOFXFiles() == 0) {
                // Comes after showList, which may just have revealed the empty label;
                // infoButtonClick hides it again under the help.
                screen->infoButtonClick();
                screen->firstLoad_ = false;
            }
            screen->openPendingFileIfListed();
        });
        platform::Queue::main().async([weakSelf, files = std::move(files)] {
            if (const auto screen = weakSelf.lock()) {
                screen->array_ = files;
                screen->showList();
                screen->openPendingFileIfListed();
            }
        });
    });
}

// The order matters: reloadData makes the table ask for sections and rows, which are answered from
// groups_, so the groups must be rebuilt first.
void OfxMainViewController::showList() {
    getSortedArray();
    tableView()->reloadData();
    setEmptyLabel();
}

void OfxMainViewController::getSortedArray() {
    groups_ = OfxFileLogic::sortedCurrentMonthArray(array_);
}

void OfxMainViewController::setEmptyLabel() {
    // The label shows when there are no files and the help is not open. helpView_ is null until
    // viewDidLoad has made it.
    noDateLabel_->setHidden(!array_.empty() || (helpView_ && !helpView_->isHidden()));
    noDateLabel_->setNeedsDisplay();
}

// --- Opening ---------------------------------------------------------------------------------

void OfxMainViewController::openFile(const std::shared_ptr<OfxFile>& file) {
    if (const auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<OfxFileViewController>(file), true);
}

// If loadArray finishes at once it has already opened the file and cleared the name, so the last
// call does nothing. If the load went to the background, that call still finds a file the present
// list holds.
void OfxMainViewController::showThisFile(const std::string& fileName) {
    pendingFileName_ = fileName;
    loadArray();
    openPendingFileIfListed();
}

void OfxMainViewController::openPendingFileIfListed() {
    if (!pendingFileName_)
        return;
    for (const auto& file : array_)
        if (file && file->fileName() == *pendingFileName_) {
            // Cleared before the file opens, so that the next load does not push its screen a
            // second time.
            pendingFileName_.reset();
            openFile(file);
            return;
        }
}

// --- Table -----------------------------------------------------------------------------------

std::optional<int> OfxMainViewController::groupOfSection(int section) const {
    // Counts non-empty groups until the wanted section is reached; an empty group stops the test
    // before shown is raised. With group sizes 2, 0 and 3, section 0 gives group 0, section 1
    // gives group 2 and section 2 gives none.
    int shown = -1;
    for (int group = 0; group < 3; ++group)
        if (!groups_[static_cast<std::size_t>(group)].empty() && ++shown == section)
            return group;
    return std::nullopt;
}

// Returns null for a section or row outside the present groups, so callers must check the result
// before using it as a file.
std::shared_ptr<OfxFile> OfxMainViewController::fileAt(const platform::IndexPath& path) const {
    const auto group = groupOfSection(path.section);
    if (!group)
        return nullptr;
    const auto& files = groups_[static_cast<std::size_t>(*group)];
    if (path.row < 0 || path.row >= static_cast<int>(files.size()))
        return nullptr;
    return files[static_cast<std::size_t>(path.row)];
}

// Must agree with groupOfSection, which gives a group for exactly the sections counted here.
int OfxMainViewController::numberOfSectionsInTableView(platform::TableView&) {
    int count = 0;
    for (const auto& files : groups_)
        count += files.empty() ? 0 : 1;
    return count;
}

int OfxMainViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    const auto group = groupOfSection(section);
    return group ? static_cast<int>(groups_[static_cast<std::size_t>(*group)].size()) : 0;
}

std::shared_ptr<platform::TableViewCell>
OfxMainViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                      const platform::IndexPath& path) {
    // The cast gives null both when no cell is free for reuse and when the cell has another type;
    // a new one is made in either case.
    auto cell = std::dynamic_pointer_cast<OfxFileTableViewCell>(
        table.dequeueReusableCellWithIdentifier("OfxFileTableViewCell"));
    if (!cell)
        cell = std::make_shared<OfxFileTableViewCell>("OfxFileTableViewCell");
    // A reused cell still carries its former row's file, so the file is set on each pass.
    cell->setFile(fileAt(path));
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    customizeCell(*cell, path);
    return cell;
}

std::optional<double> OfxMainViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                               int section) {
    return groupOfSection(section) ? 40.0 : 0.0;
}

// Headers belong to groups, not to section numbers: when just the third group has files, section 0
// gets sectionHeaders_[2].
std::shared_ptr<platform::View>
OfxMainViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    const auto group = groupOfSection(section);
    return group ? sectionHeaders_[static_cast<std::size_t>(*group)] : nullptr;
}

void OfxMainViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                             const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (const auto file = fileAt(path))
        openFile(file);
}

// Deletes nothing yet, whatever the editing style: it keeps the path and asks, and the answer
// arrives later in alertViewClickedButtonAtIndex.
void OfxMainViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    platform::TableView&, platform::TableViewCellEditingStyle, const platform::IndexPath& path) {
    indexPathOfSelectedItem_ = path;
    alert_ = std::make_shared<platform::AlertView>(
        std::nullopt, localizedString("DeleteItemButtonTitle"),
        std::static_pointer_cast<platform::AlertViewDelegate>(self()),
        localizedString("CancelButtonTitle"),
        std::vector<std::string>{localizedString("OkButtonTitle")});
    alert_->show();
}

void OfxMainViewController::alertViewClickedButtonAtIndex(platform::AlertView&, int index) {
    // Index 0 is the cancel button. Its path stays stored, but the next commit overwrites it
    // before another alert is shown.
    if (index == 0 || !indexPathOfSelectedItem_)
        return;
    const auto file = fileAt(*indexPathOfSelectedItem_);
    indexPathOfSelectedItem_.reset();
    if (!file)
        return;
    // Shared pointers compare by address, so this removes that very object from whichever group
    // holds it. The local pointer keeps the file alive for deleteObject.
    for (auto& files : groups_)
        std::erase(files, file);
    if (logic_)
        logic_->deleteObject(file);
    loadArray();
}

// --- Buttons and help ------------------------------------------------------------------------

void OfxMainViewController::closeButtonClick() {
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void OfxMainViewController::infoButtonClick() {
    if (!helpView_)
        return;
    // Unhidden before the animation, since a hidden view would not show the fade. The lambda holds
    // its own pointer to the help view.
    helpView_->setHidden(false);
    platform::View::animateWithDuration(0.1, [help = helpView_] { help->setAlpha(1); });
    noDateLabel_->setHidden(true);
}

void OfxMainViewController::closeHelpView() {
    if (!helpView_)
        return;
    platform::View::animateWithDuration(0.1, [help = helpView_] { help->setAlpha(0); });
    helpView_->setHidden(true);
    // Brings back the label that infoButtonClick hid, provided there is still no file to list.
    if (array_.empty())
        noDateLabel_->setHidden(false);
}

} // namespace ledrix
