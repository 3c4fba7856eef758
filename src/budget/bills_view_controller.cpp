/*
 * Shows the payments of a calendar window as overdue, planned and registered, and lets the user
 * tick, open and add them. loadData reads the window on the table's load queue and hands it to the
 * main queue; loadArrays narrows it to the selected days or period, and loadCells marks the days.
 * lists_ is never edited in place: a changed copy is installed whole, and table and headers are
 * refreshed from it. Calendar mode shows one section without header, list mode one section per
 * non-empty group plus the search. A tick is prepared at once, completed on the load queue and
 * merged by finishPayment.
 */
#include "budget/bills_view_controller.h"

#include "budget/pay_cue_section_header.h"
#include "budget/pay_cue_transaction_cell.h"

#include "transactions/quick_transaction_view_controller.h"
#include "transactions/system_transaction_view_controller.h"
#include "transactions/transaction_edit_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "logic/reference/category_logic.h"
#include "logic/rules/array_methods.h"
#include "logic/rules/period_methods.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/operation_queue.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/image.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/tab_bar_item.h"

#include <algorithm>

namespace ledrix {
namespace {

using platform::Date;
using Transactions = BillsViewController::Transactions;

// Seconds from the start of a 24-hour day to its last full second: 24 * 3600 - 1, so midnight
// becomes 23:59:59.
constexpr double kBillsDayLast = 86399;
constexpr platform::Rect kFilterLabelFrame{10, 260, 135, 20};

// Expects the start of a day. Given a later time, the limit would reach into the next day and pull
// that day's payments in.
Date billsDayEnd(Date day) {
    return Date(day.timeIntervalSince1970() + kBillsDayLast);
}

// Compares pointers, not records: a second object loaded for the same payment does not count as
// contained.
bool billsContainsObject(const Transactions& list, const std::shared_ptr<Transaction>& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Compares by key, so it also finds a payment that the list holds as a different object, as can
// happen with a search result. Null entries are skipped.
bool billsContainsPrimaryKey(const Transactions& list, const std::string& key) {
    return std::any_of(list.begin(), list.end(),
                       [&key](const auto& t) { return t && t->primaryKey() == key; });
}

// Removes every entry that points to this very object; a list without it stays as it is.
void billsRemoveObject(Transactions& list, const std::shared_ptr<Transaction>& item) {
    std::erase(list, item);
}

std::shared_ptr<DatabaseProvider> billsDataProvider() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

// Filter 0 shows the groups together and has no title of its own, so it falls to the default and
// leaves the label blank.
std::string billsFilterTitle(int filter) {
    switch (filter) {
    case 1:
        return localizedString("OverdueTitle");
    case 2:
        return localizedString("DuesoonTitle");
    case 3:
        return localizedString("PaidTitle");
    default:
        return {};
    }
}

} // namespace

// --- Creation ------------------------------------------------------------------------------------

BillsViewController::BillsViewController()
    : UIBaseViewController(WithBackground{}), lists_(std::make_shared<BillsLists>()) {
    // Set here rather than in viewDidLoad, so the tab has its title and picture before its view is
    // ever loaded.
    setTabBarItem(
        std::make_shared<platform::TabBarItem>(localizedString("TransactionsPageTitle"),
                                               platform::Image::imageNamed("transactions.png"), 0));
    // The logic is only fetched here. Registering as its target needs shared_from_this, which does
    // not work inside a constructor, so attachLogic has to be called once the object is owned by a
    // shared_ptr.
    if (const auto provider = billsDataProvider()) {
        transactionLogic_ = provider->getLogicForType<Transaction>();
        categoryLogic_ = provider->getLogicForType<Categories>();
    }
}

BillsViewController::~BillsViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (transactionLogic_)
        transactionLogic_->removeTarget(this);
    if (categoryLogic_)
        categoryLogic_->removeTarget(this);
    // A search still running would leave the whole application ignoring touches after this screen
    // is gone, since only this object knows that a block is open.
    if (touchesBlocked_)
        platform::Application::sharedApplication().endIgnoringInteractionEvents();
}

// Throws if no shared_ptr owns the object, so it must not be used in the constructor or the
// destructor.
std::shared_ptr<BillsViewController> BillsViewController::self() {
    return std::static_pointer_cast<BillsViewController>(shared_from_this());
}

// May be called again: each registration is removed before it is added, so one change does not
// call changed() twice.
void BillsViewController::attachLogic() {
    const auto me = self();
    if (transactionLogic_) {
        transactionLogic_->removeTarget(this);
        transactionLogic_->setDelegate(std::weak_ptr<TransactionLogicDelegate>(me));
        transactionLogic_->addTarget(me, &BillsViewController::changed);
    }
    if (categoryLogic_) {
        categoryLogic_->removeTarget(this);
        categoryLogic_->addTarget(me, &BillsViewController::changed);
    }
    const std::weak_ptr<BillsViewController> weak = me;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::NotificationCenter::defaultCenter().addObserver(
        me, "changeLanguage", nullptr, [weak](const platform::Notification&) {
            // The notice may be posted on another thread, and setLocalizedText touches views, so
            // the work moves to the main queue. The weak pointer is locked only there, because the
            // screen can go away in between.
            platform::OperationQueue::mainQueue().addOperationWithBlock([weak] {
                if (const auto screen = weak.lock())
                    screen->setLocalizedText();
            });
        });
}

// Later code tests both pointers: without the transaction logic loadData delivers empty lists and
// startSearch ends at once with an empty result.
void BillsViewController::clearLogic() {
    transactionLogic_.reset();
    categoryLogic_.reset();
}

// Empty when there is no open store or no default currency; the section totals are then formatted
// without a symbol being given.
std::optional<std::string> BillsViewController::defaultCurrencySymbol() const {
    const auto store = openDataStore();
    const auto currency = store ? store->defaultCurrency() : nullptr;
    return currency ? std::optional(currency->symbol()) : std::nullopt;
}

void BillsViewController::logEvent(const std::string& name) {
    if (const auto reporter = ZembraLedrixAppDelegate::analyticsReporter())
        reporter->logEvent(name);
}

// --- Layout --------------------------------------------------------------------------------------

double BillsViewController::tableTop() const {
    // Must agree with the frames in viewDidLoad and calendarFoldingButtonClick: 282 leaves room
    // for the open calendar and its bottom row, 100 for the segmented control.
    return calendarShow() ? 282 : 100;
}

// False until viewDidLoad has built the calendar, so early callers see list mode.
bool BillsViewController::calendarShow() const {
    return calendarView_ && calendarView_->calendarShow();
}

int BillsViewController::filter() const {
    // Index 0 stands for the groups together, 1 overdue, 2 planned and 3 registered; loadArrays
    // and sectionContent both rely on this numbering.
    return segmentedControl_ ? segmentedControl_->selectedIndex() : 0;
}

void BillsViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    const auto me = self();
    // The root view holds the controls and the controls hold their actions. A strong pointer to
    // the screen in an action would close a circle and keep the screen alive for good.
    const std::weak_ptr<BillsViewController> weak = me;
    const auto& root = view();
    const double height = root->bounds().size.height;
    const auto provider = billsDataProvider();
    const auto settings = provider ? provider->settingsHandler() : nullptr;
    // Without settings the screen starts with the calendar open. The choice is saved again when
    // the calendar is folded or unfolded.
    const bool calendarMode = settings ? settings->showPayCueCalendar() : true;

    root->addSubview(UIConfiguration::topBarLineViewWithBackgroundFrame(root->bounds(), 1));

    auto makeImageButton = [&](const platform::Rect& frame, const char* image,
                               void (BillsViewController::*action)()) {
        auto button = std::make_shared<platform::Button>(frame);
        button->setImage(platform::Image::imageNamed(image), platform::ControlStateNormal);
        button->setImage(platform::Image::imageNamed(image), platform::ControlStateHighlighted);
        button->setShowsTouchWhenHighlighted(true);
        button->addAction(
            [weak, action](platform::Control&) {
                if (const auto screen = weak.lock())
                    ((*screen).*action)();
            },
            platform::ControlEventTouchUpInside);
        root->addSubview(button);
        return button;
    };
    quickTransactionButton_ = makeImageButton({0, 7, 60, 40}, "QTButton.png",
                                              &BillsViewController::quickTransactionButtonClick);
    addButton_ =
        makeImageButton({260, 7, 60, 40}, "addButton1.png", &BillsViewController::addButtonClick);

    periodView_ = PayCuePeriodView::make({65, 11, 190, 30});
    periodView_->setDelegate(std::weak_ptr<PayCuePeriodViewDelegate>(me));
    root->addSubview(periodView_);

    calendarView_ = UIBillsCalendarView::make({10, 49, 300, calendarMode ? 220.0 : 0.0});
    // The date is set before the delegate, so it cannot trigger calendarViewPeriodChanged while
    // the table, which that method clears, does not exist yet.
    calendarView_->setDate(PeriodMethods::today(), false);
    calendarView_->setDelegate(std::weak_ptr<UIBillsCalendarViewDelegate>(me));
    calendarView_->setCalendarShow(calendarMode);
    calendarView_->setCalendarShow(calendarMode, false);
    root->addSubview(calendarView_);

    segmentedControl_ = std::make_shared<PayCueSegmentedControll>(platform::Rect{7, 65, 306, 35});
    // The control stays in the view in both modes and is only made transparent, so filter() keeps
    // its answer while the calendar is open.
    segmentedControl_->setAlpha(calendarMode ? 0 : 1);
    segmentedControl_->addAction(
        [weak](platform::Control&) {
            if (const auto screen = weak.lock())
                screen->segmentedControlValueChanged();
        },
        platform::ControlEventValueChanged);
    root->addSubview(segmentedControl_);

    calendarBottomView_ = std::make_shared<platform::ImageView>(
        platform::Image::imageNamed(calendarMode ? "calendarRowUp.png" : "calendarRowDown.png"));
    calendarBottomView_->setFrame(calendarMode ? platform::Rect{0, 257, 320, 29}
                                               : platform::Rect{0, 42, 320, 29});
    calendarBottomView_->setContentMode(platform::ContentMode::ScaleToFill);
    root->addSubview(calendarBottomView_);

    calendarFoldingButton_ = std::make_shared<platform::Button>(
        calendarMode ? platform::Rect{135, 248, 50, 35} : platform::Rect{135, 42, 50, 25});
    calendarFoldingButton_->setShowsTouchWhenHighlighted(true);
    calendarFoldingButton_->addAction(
        [weak](platform::Control&) {
            if (const auto screen = weak.lock())
                screen->calendarFoldingButtonClick();
        },
        platform::ControlEventTouchUpInside);
    root->addSubview(calendarFoldingButton_);

    // An empty frame is how the label is hidden in list mode; loadArrays and the folding button
    // use the same means.
    filterLabel_ =
        std::make_shared<platform::Label>(calendarMode ? kFilterLabelFrame : platform::Rect{});
    filterLabel_->setTextColor(UIConfiguration::systemWhiteColor());
    filterLabel_->setBackgroundColor(platform::Color::clearColor());
    filterLabel_->setFont(platform::Font::boldSystemFontOfSize(13));
    root->addSubview(filterLabel_);

    // For a view 460 high the table gets 460 - 282 - 9 = 169 points under the calendar, or 351 in
    // list mode.
    const double top = calendarMode ? 282 : 100;
    table_ = std::make_shared<UIBaseTableView>(platform::Rect{0, top, 320, height - top - 9},
                                               platform::TableViewStyle::Plain);
    table_->setIndicatorType(kWaitViewTypeLoadTransactions);
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(me));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(me));
    table_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    root->addSubview(table_);

    plannedSectionHeader_ = std::make_shared<PayCueSectionHeader>(platform::Rect{0, 0, 320, 25});
    // The type numbers 0 registered, 1 planned and 2 overdue are the ones sectionTotal and
    // sectionContent work with. They differ from the filter indexes, where 1 is overdue and 3 is
    // registered.
    plannedSectionHeader_->setSectionType(1);
    overdueSectionHeader_ = std::make_shared<PayCueSectionHeader>(platform::Rect{0, 0, 320, 25});
    overdueSectionHeader_->setSectionType(2);
    registeredSectionHeader_ = std::make_shared<PayCueSectionHeader>(platform::Rect{0, 0, 320, 25});
    registeredSectionHeader_->setSectionType(0);
    registeredSectionHeader_->setTitle(localizedString("PaidTitle"));

    // Built here but not added to the root: the search methods use it without a null test, and
    // showNotFoundViewIfNeed adds it when a search has found nothing.
    notFoundView_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("searchBackground.png"));
    auto notFound = std::make_shared<platform::Label>(platform::Rect{60, 100, 200, 25});
    notFoundLabel_ = notFound;
    notFound->setText(localizedString("NotFoundMessage"));
    notFound->setTextAlignment(platform::TextAlignment::Center);
    notFound->setBackgroundColor(platform::Color::clearColor());
    notFound->setTextColor(UIConfiguration::systemWhiteColor());
    notFound->setFont(platform::Font::boldSystemFontOfSize(20));
    notFoundView_->addSubview(notFound);

    // Comes after the table, because createSearchBar does nothing without one.
    if (!calendarMode)
        createSearchBar();

    // This first load covers whatever changed before. Left set, the flag would make viewWillAppear
    // start a second load right away.
    changed_ = false;
    table_->showLoadIndicator();
    // The lists arrive later on the main queue, so setLocalizedText first writes the headers with
    // empty totals, and loadArrays writes them again when the data is there.
    loadData();
    setLocalizedText();
}

void BillsViewController::viewWillAppear(bool animated) {
    UIBaseViewController::viewWillAppear(animated);
    // Picks up a change that changed() noted while the screen was covered or on another tab.
    if (changed_)
        dataChanged();
}

void BillsViewController::viewDidAppear(bool animated) {
    UIBaseViewController::viewDidAppear(animated);
    refreshGui();
}

void BillsViewController::refreshGui() {
    if (!isViewLoaded())
        return;
    const double height = view()->bounds().size.height;
    // During a search the table has been stretched to the full height by
    // searchDisplayControllerWillBeginSearch; resetting the frame now would undo that under the
    // open search.
    if (!isSearchActive())
        table_->setFrame({0, tableTop(), 320, height - tableTop() - 9});
    if (const auto& background = backgroundImageView())
        background->setFrame(view()->bounds());
}

void BillsViewController::setLocalizedText() {
    // The tab title shows even if this screen was never opened, so it is renewed before the test
    // for a loaded view.
    if (tabBarItem())
        tabBarItem()->setTitle(localizedString("TransactionsPageTitle"));
    if (!isViewLoaded())
        return;
    if (searchBar_)
        searchBar_->setPlaceholder(localizedString("SearchType"));
    if (notFoundLabel_)
        notFoundLabel_->setText(localizedString("NotFoundMessage"));
    // The headers carry translated titles inside their totals and have to be composed anew before
    // the table shows them.
    reloadSectionHeaders();
    table_->reloadData();
    calendarView_->redraw();
    segmentedControl_->setNeedsDisplay();
    periodView_->reloadText();
}

// --- Loading -------------------------------------------------------------------------------------

void BillsViewController::changed() {
    // Stays set if the screen cannot be seen now, and viewWillAppear loads then. A hidden screen
    // thus loads once, however many changes arrive.
    changed_ = true;
    // Shown now: the first tab is selected (or the screen is in no tab bar) and nothing was
    // pushed over it.
    bool onTop = isViewLoaded();
    if (const auto tabs = tabBarController())
        onTop = onTop && tabs->selectedIndex() == std::optional<std::size_t>(0);
    if (const auto navigation = navigationController())
        onTop = onTop && navigation->topViewController().get() == this;
    if (onTop)
        dataChanged();
    // The found rows are a separate list that loadData does not touch, so an open search is run
    // again with the text in the bar.
    if (isSearchActive() && searchBar_) {
        startSearch(searchBar_->text());
        if (searchController_)
            searchController_->searchResultsTableView()->reloadData();
    }
}

void BillsViewController::dataChanged() {
    loadData();
}

// Runs in three steps: take the window's dates on the main thread, read the lists on the load
// queue, then install them on the main queue. Before the view is loaded it does nothing;
// viewDidLoad makes the first call itself.
void BillsViewController::loadData() {
    if (!isViewLoaded())
        return;
    const Date first = calendarView_->firstCalendarDate();
    const Date last = calendarView_->lastCalendarDate();
    const std::weak_ptr<BillsViewController> weak = self();
    // The block owns the logic through this copy, so the reading can finish even if the screen is
    // released meanwhile. The screen itself is held weakly.
    const std::shared_ptr<TransactionLogic> logic = transactionLogic_;
    table_->q_loadTransactionData()->async([weak, logic, first, last] {
        // The lists of the window, read from the books on the load queue.
        auto loaded = std::make_shared<BillsLists>();
        if (logic) {
            // The period has to be set before the lists are read, as the two period calls take no
            // dates of their own.
            logic->setBillsPeriod(first, last);
            loaded->calendarPlanned = logic->arrayPlannedTransactionOfPeriod();
            loaded->calendarRegistered = logic->arrayRegisteredTransactionOfPeriod();
            loaded->calendarOverdue = logic->arrayAllOverdue();
        }
        platform::Queue::main().async([weak, loaded, first] {
            const auto screen = weak.lock();
            if (!screen || !screen->isViewLoaded())
                return;
            // The calendar may have moved while the books were read. If a load for a window
            // starting on 1 March ends when the calendar already starts on 29 March, its lists are
            // dropped and the wait indicator stays for the load that belongs to the new window.
            const bool current = screen->calendarView_->firstCalendarDate() == first;
            if (current) {
                // Starts from the current lists so that only the three calendar lists change;
                // loadArrays rebuilds the narrowed ones from them just below.
                BillsLists lists = *screen->lists_;
                lists.calendarOverdue = std::move(loaded->calendarOverdue);
                lists.calendarPlanned = std::move(loaded->calendarPlanned);
                lists.calendarRegistered = std::move(loaded->calendarRegistered);
                screen->installLists(std::move(lists));
            }
            screen->loadArrays();
            screen->loadCells();
            if (current)
                screen->table_->hideLoadIndicator();
            else
                screen->table_->reloadData();
            screen->changed_ = false;
        });
    });
}

// The lists are published as a new const object. Pointers taken from the former lists_, such as
// those in a SectionContent, are valid only while something still holds it, so fetch them anew
// after each install.
void BillsViewController::installLists(BillsLists lists) {
    lists_ = std::make_shared<const BillsLists>(std::move(lists));
}

// Both ends count, and the end day counts in full. For the 3rd to the 5th, a payment on the 5th at
// 18:00 is taken and one on the 6th at 00:00 is not. Entries without a date are left out.
Transactions BillsViewController::getTransactionsFrom(Date begin, Date end,
                                                      const Transactions& list) {
    const Date limit = billsDayEnd(end);
    Transactions found;
    for (const auto& t : list) {
        if (!t || !t->date())
            continue;
        // The list must run from early to late: the first payment past the limit ends the scan. In
        // an unsorted list, matching payments behind it would be lost.
        if (limit < *t->date())
            break;
        if (!(*t->date() < begin))
            found.push_back(t);
    }
    return sortedByDate(found, false);
}

// Same range rule and same need for an ascending list as getTransactionsFrom, but it stops at the
// first hit, which matters because it runs up to three times per calendar day.
bool BillsViewController::isContainedTransactionFrom(Date begin, Date end,
                                                     const Transactions& list) {
    const Date limit = billsDayEnd(end);
    for (const auto& t : list) {
        if (!t || !t->date())
            continue;
        if (limit < *t->date())
            break;
        // Types 7 and 8 do not mark a day, although getTransactionsFrom does list them; a day with
        // nothing else stays unmarked.
        if (!(*t->date() < begin) && t->typeIdentifier() != 7 && t->typeIdentifier() != 8)
            return true;
    }
    return false;
}

// Derives what the table shows from the calendar lists, without reading the books. It can
// therefore run after each change of selection, mode or data, and it leaves the calendar lists as
// they were.
void BillsViewController::loadArrays() {
    if (!isViewLoaded())
        return;
    BillsLists lists = *lists_;
    const auto selected = calendarView_->selectedCells();
    Date begin = calendarView_->beginPeriodDate();
    Date end = calendarView_->endPeriodDate();
    // Without a selection the overdue payments stay complete, whatever period is shown: one from
    // January still appears in March. Once days are selected, only those due on these days remain.
    Transactions overdueSource = lists.calendarOverdue;
    if (!selected.empty()) {
        // The selected cells are taken to be in date order, so the first and last give the range.
        // A single selected day is both its begin and its end.
        begin = selected.front()->date();
        end = selected.back()->date();
        overdueSource = getTransactionsFrom(begin, end, lists.calendarOverdue);
    }
    // Overdue and planned are sorted with true, registered with false. replaceTransactionFromArray
    // has to use the same flags, or a ticked payment would change the order of its group.
    lists.overdue = sortedByDate(overdueSource, true);
    lists.registered =
        sortedByDate(getTransactionsFrom(begin, end, lists.calendarRegistered), false);
    lists.planned = sortedByDate(getTransactionsFrom(begin, end, lists.calendarPlanned), true);
    // Filled only for the calendar's single section; in list mode it stays empty and
    // sectionContent reads the three groups directly.
    lists.all.clear();
    if (calendarShow()) {
        switch (filter()) {
        case 0:
            lists.all = lists.overdue;
            lists.all.insert(lists.all.end(), lists.planned.begin(), lists.planned.end());
            lists.all.insert(lists.all.end(), lists.registered.begin(), lists.registered.end());
            break;
        case 1:
            lists.all = lists.overdue;
            break;
        case 2:
            lists.all = lists.planned;
            break;
        case 3:
            lists.all = lists.registered;
            break;
        default:
            break;
        }
    }
    // Must come before the header and table refresh, since both read lists_.
    installLists(std::move(lists));
    filterLabel_->setFrame(calendarShow() ? kFilterLabelFrame : platform::Rect{});
    reloadSectionHeaders();
    table_->reloadData();
}

// Adds up one group for its header. An entry has to fit the group by its class and date as well as
// being in the list, so a planned payment whose time has passed since the last load no longer
// counts as due soon.
BillsViewController::SectionTotal BillsViewController::sectionTotal(const Transactions& list,
                                                                    int sectionType, Date now) {
    SectionTotal total;
    for (const auto& t : list) {
        if (!t)
            continue;
        const std::int32_t classType = t->transactionClassType();
        // False for a payment without a date, which puts an undated planned one in the overdue
        // total.
        const bool afterNow = t->date() && now < *t->date();
        bool inGroup = false;
        switch (sectionType) {
        case 0:
            inGroup = classType == Transaction::kRegistered || classType == Transaction::kImported;
            break;
        case 1:
            // An automatic payment counts here whatever its date; only a planned one must still
            // lie ahead.
            inGroup = (classType == Transaction::kPlanned && afterNow) ||
                      classType == Transaction::kAutomatic;
            break;
        case 2:
            inGroup = classType == Transaction::kPlanned && !afterNow;
            break;
        default:
            break;
        }
        if (!inGroup)
            continue;
        // Types 1, 4 and 5 add to income, 0, 3 and 6 to expense, and others are neither counted
        // nor summed. With 100 of type 1, 30 of type 0 and one entry of type 7, the count is 2 and
        // the net 70, though the table has three rows.
        switch (t->typeIdentifier()) {
        case 1:
        case 4:
        case 5:
            ++total.count;
            total.income += t->defaultCurrencySum();
            break;
        case 0:
        case 3:
        case 6:
            ++total.count;
            total.expense += t->defaultCurrencySum();
            break;
        default:
            break;
        }
    }
    return total;
}

// Three payments with an income of 500 and an expense of 120 give the title, then " (3): ", then
// 380 as bankingRoundingString writes it. When expenses prevail the net is negative.
std::string BillsViewController::stringWithTitle(const std::string& title,
                                                 const SectionTotal& total,
                                                 const std::optional<std::string>& symbol) {
    // The net stays in double precision and is rounded once, half to even: a total of
    // 1,234,567.89 must not pass through a 32-bit float (which would show 1,234,567.88).
    const double net = RoundingMethods::bankingRounding(total.income - total.expense);
    return title + " (" + std::to_string(total.count) +
           "): " + RoundingMethods::bankingRoundingString(net, symbol);
}

void BillsViewController::reloadSectionHeaders() {
    if (!isViewLoaded())
        return;
    // One reading of the clock serves the three totals, so a payment falling due right now is
    // judged the same way in each group.
    const Date now = Date::now();
    const auto symbol = defaultCurrencySymbol();
    overdueSectionHeader_->setTitle(stringWithTitle(localizedString("OverdueTitle"),
                                                    sectionTotal(lists_->overdue, 2, now), symbol));
    plannedSectionHeader_->setTitle(stringWithTitle(localizedString("DuesoonTitle"),
                                                    sectionTotal(lists_->planned, 1, now), symbol));
    registeredSectionHeader_->setTitle(stringWithTitle(
        localizedString("PaidTitle"), sectionTotal(lists_->registered, 0, now), symbol));
}

// Sets the three marks independently, so one day can carry several. It reads the calendar lists
// and not the narrowed ones, which keeps the marks of other days in place when the user selects a
// few.
void BillsViewController::loadCells() {
    if (!isViewLoaded())
        return;
    const Date today = PeriodMethods::today();
    for (const auto& cell : calendarView_->cells()) {
        const Date day = cell->date();
        // Red is limited to today and earlier. The same day serves as begin and end of the range,
        // which covers it up to 23:59:59.
        cell->setShowRed(!(today < day) &&
                         isContainedTransactionFrom(day, day, lists_->calendarOverdue));
        cell->setShowBlue(isContainedTransactionFrom(day, day, lists_->calendarPlanned));
        cell->setShowGreen(isContainedTransactionFrom(day, day, lists_->calendarRegistered));
    }
    calendarView_->redraw();
}

// Unlike loadCells, this gives the marks a rank: blue is worked out only if red is off, and green
// only if both are off. A mark that is passed over keeps its former value.
void BillsViewController::reloadCells() {
    if (!isViewLoaded())
        return;
    const Date today = PeriodMethods::today();
    for (const auto& cell : calendarView_->cells()) {
        const Date day = cell->date();
        cell->setShowRed(!(today < day) &&
                         isContainedTransactionFrom(day, day, lists_->calendarOverdue));
        if (!cell->showRed())
            cell->setShowBlue(isContainedTransactionFrom(day, day, lists_->calendarPlanned));
        if (!cell->showRed() && !cell->showBlue())
            cell->setShowGreen(isContainedTransactionFrom(day, day, lists_->calendarRegistered));
    }
    calendarView_->redraw();
    table_->reloadData();
}

// Empties rows and marks at once, so the old period's payments do not stand under the new dates
// while the next load runs. The indicator shown here is hidden by loadData when the lists for the
// current window arrive.
void BillsViewController::clearData() {
    installLists({});
    for (const auto& cell : calendarView_->cells()) {
        cell->setShowRed(false);
        cell->setShowBlue(false);
        cell->setShowGreen(false);
    }
    calendarView_->redraw();
    table_->reloadData();
    table_->showLoadIndicator();
}

// --- Controls ------------------------------------------------------------------------------------

void BillsViewController::segmentedControlValueChanged() {
    // In list mode no lists need rebuilding: sectionContent applies the filter each time the table
    // asks.
    table_->reloadData();
    const int index = filter();
    calendarView_->setCalendarCellType(index);
    // Keeps the label text unchanged for an index outside 0 to 3.
    if (index >= 0 && index <= 3)
        filterLabel_->setText(billsFilterTitle(index));
}

void BillsViewController::calendarFoldingButtonClick() {
    // Read before the calendar is switched and then handed to the blocks, so they follow the
    // direction of this tap whatever calendarShow() answers later.
    const bool opening = !calendarShow();
    // What belongs to the old mode disappears before the movement starts: the segmented control
    // when opening, the filter label when folding.
    if (opening)
        segmentedControl_->setAlpha(0);
    else
        filterLabel_->setFrame({});
    calendarView_->setCalendarShow(opening, false);
    const std::weak_ptr<BillsViewController> weak = self();
    const double height = view()->bounds().size.height;
    platform::View::animateWithDuration(
        0.5, 0, platform::ViewAnimationOptionCurveLinear,
        [weak, opening, height] {
            const auto screen = weak.lock();
            if (!screen)
                return;
            const double calendarHeight = opening ? 220 : 0;
            screen->calendarView_->setFrame({10, 49, 300, calendarHeight});
            screen->calendarView_->backgroundView()->setFrame({0, 0, 300, calendarHeight});
            screen->calendarBottomView_->setImage(
                platform::Image::imageNamed(opening ? "calendarRowUp.png" : "calendarRowDown.png"));
            screen->calendarBottomView_->setFrame(opening ? platform::Rect{0, 257, 320, 29}
                                                          : platform::Rect{0, 42, 320, 29});
            screen->calendarFoldingButton_->setFrame(opening ? platform::Rect{135, 248, 50, 35}
                                                             : platform::Rect{135, 42, 50, 25});
            const double top = opening ? 282 : 100;
            screen->table_->setFrame({0, top, 320, height - top - 9});
            // The search exists only in list mode. The bar goes or comes with the table's new
            // frame, and createSearchBar takes its width from that table.
            if (opening)
                screen->deleteSearchBar();
            else
                screen->createSearchBar();
        },
        [weak, opening](bool) {
            const auto screen = weak.lock();
            if (!screen)
                return;
            screen->calendarView_->setCalendarShow(opening, true);
            // Saved once the movement has ended; viewDidLoad reads it to choose the mode the
            // screen starts in.
            if (const auto provider = billsDataProvider())
                if (const auto settings = provider->settingsHandler())
                    settings->setShowPayCueCalendar(opening);
            screen->table_->showLoadIndicator();
            // Nothing is read here. The way over the load queue lets loadArrays run in a later
            // turn of the main queue, after this completion has returned. It is needed because the
            // list called all is filled only in calendar mode.
            screen->table_->q_loadTransactionData()->async([weak] {
                platform::Queue::main().async([weak] {
                    if (const auto later = weak.lock()) {
                        later->loadArrays();
                        later->table_->hideLoadIndicator();
                    }
                });
            });
            // The control fades in only after the calendar has folded, because its frame from 65
            // to 100 lies where the open calendar was.
            if (!opening)
                platform::View::animateWithDuration(
                    0.5, 0, platform::ViewAnimationOptionCurveLinear, [weak] {
                        if (const auto later = weak.lock())
                            later->segmentedControl_->setAlpha(1);
                    });
        });
}

void BillsViewController::periodValueChange() {
    // Only moves the calendar. Clearing and loading belong to calendarViewPeriodChanged, so both
    // ways of changing the period share one path.
    calendarView_->setDate(periodView_->beginDate(), true);
}

void BillsViewController::calendarViewPeriodChanged(UIBillsCalendarView& calendar) {
    // The period bar follows the calendar first; the old lists are then cleared before the new
    // load is queued, as clearing afterwards would belong to no load.
    periodView_->selectPeriodWithBeginDate(calendar.beginPeriodDate(), calendar.endPeriodDate());
    clearData();
    loadData();
}

// Keeps calendar, period bar and table on the same days. An empty selection passes no dates to the
// bar, and loadArrays then falls back to the whole period.
void BillsViewController::calendarViewSelectedCellsChanged(UIBillsCalendarView& calendar) {
    const auto selected = calendar.selectedCells();
    if (!selected.empty()) {
        const Date first = selected.front()->date();
        const Date last = selected.back()->date();
        // The grid can show days outside the period. With a period of 1 to 31 March, selecting 2
        // to 3 April moves the calendar to April, while 31 March to 1 April still overlaps and
        // leaves it in place.
        if (!PeriodMethods::intersectPeriod(first, last, calendar.beginPeriodDate(),
                                            calendar.endPeriodDate())) {
            calendar.setDate(first, true);
            // The days are selected again after the move, since the new date brings a different
            // period into the grid.
            calendar.gridView()->selectCellsFrom(first, last);
        }
        periodView_->selectCalendarPeriodWithBeginDate(first, last);
    } else {
        periodView_->selectCalendarPeriodWithBeginDate(std::nullopt, std::nullopt);
    }
    const std::weak_ptr<BillsViewController> weak = self();
    // loadArrays asks for the selection when it runs, not now, so several quick changes all end
    // with the latest days in the table.
    platform::Queue::main().after(0.01, [weak] {
        if (const auto screen = weak.lock())
            screen->loadArrays();
    });
}

void BillsViewController::clearCalendarPeriod() {
    // With the selection gone, loadArrays takes the period's own ends again and the full overdue
    // list.
    calendarView_->gridView()->clearSelectedArray();
    const std::weak_ptr<BillsViewController> weak = self();
    table_->q_loadTransactionData()->async([weak] {
        platform::Queue::main().async([weak] {
            if (const auto screen = weak.lock()) {
                screen->loadArrays();
                screen->reloadCells();
            }
        });
    });
}

// --- Actions -------------------------------------------------------------------------------------

void BillsViewController::checkButtonClick(PayCueCheckButton& button) {
    // The payment is read from the button at the moment of the tap, because a cell is reused for
    // different rows.
    const auto item = std::dynamic_pointer_cast<Transaction>(button.item());
    if (!item || !transactionLogic_)
        return;
    const std::int32_t classType = item->transactionClassType();
    // Planned and automatic payments are carried out; one of another class is taken back. The same
    // choice picks the matching second half on the load queue.
    const bool conduct = classType == Transaction::kPlanned || classType == Transaction::kAutomatic;
    logEvent(conduct ? "ConductTransactionFromBillsForm" : "RollbackTransactionFromBillsForm");
    // Stays off until the work is done, so a second tap cannot start the opposite action on a
    // half-finished payment.
    button.setUserInteractionEnabled(false);
    // Counts payments under way. While it is above zero the screen is no target of the logic, so
    // its own changes do not start a full reload; finishPayment joins it again after the last one.
    ++countRemoveTransactionTarget_;
    transactionLogic_->removeTarget(this);
    // First half, on the main thread, so the table can show the result before the books are
    // written. It may return null, and then the second half is skipped.
    const auto prepared = conduct ? transactionLogic_->prepareConductTransaction(item)
                                  : transactionLogic_->prepareRollbackTransaction(item);
    const auto& all = lists_->all;
    const auto at = std::find(all.begin(), all.end(), prepared);
    // Calendar mode has one section over the list called all, so the position in that list is the
    // row and a single fade is enough. In list mode, or if the object is not found, the whole
    // table is reloaded.
    if (calendarShow() && prepared && at != all.end())
        table_->reloadRowsAtIndexPaths({{0, static_cast<int>(at - all.begin())}},
                                       platform::TableViewRowAnimation::Fade);
    else
        table_->reloadData();
    if (isSearchActive() && searchController_)
        searchController_->searchResultsTableView()->reloadData();

    const std::weak_ptr<BillsViewController> weak = self();
    const std::shared_ptr<TransactionLogic> logic = transactionLogic_;
    const std::weak_ptr<platform::Button> weakButton =
        std::static_pointer_cast<platform::Button>(button.sharedFromThis());
    table_->q_loadTransactionData()->async([weak, logic, prepared, conduct, weakButton] {
        // Second half, off the main thread. The result can be the prepared object, another object
        // in its place, or null when none remains.
        const auto final = !prepared ? nullptr
                           : conduct ? logic->conductTransactionAfterPrepare(prepared)
                                     : logic->rollbackTransactionAfterPrepare(prepared);
        // Reading the overdue list sets the overdue count and the badge from it.
        logic->arrayAllOverdue();
        platform::Queue::main().async([weak, prepared, final, weakButton] {
            // If the screen is gone there are no lists to patch, but a button that still lives
            // must not stay disabled.
            if (const auto screen = weak.lock())
                screen->finishPayment(prepared, final, weakButton);
            else if (const auto button = weakButton.lock())
                button->setUserInteractionEnabled(true);
        });
    });
}

// Merges a finished payment on the main queue. The count and the button are settled even if
// nothing was prepared, otherwise the screen would stay cut off from the logic.
void BillsViewController::finishPayment(const std::shared_ptr<Transaction>& prepared,
                                        const std::shared_ptr<Transaction>& final,
                                        std::weak_ptr<platform::Button> weakButton) {
    if (prepared) {
        bool patch = true;
        if (isSearchActive()) {
            const auto at =
                std::find(searchResultArray_.begin(), searchResultArray_.end(), prepared);
            if (at != searchResultArray_.end()) {
                // Null removes the row from the results and a new object takes the same place, so
                // the other found rows keep their order.
                if (!final)
                    searchResultArray_.erase(at);
                else if (final != prepared)
                    *at = final;
            }
            // A search can find payments outside the shown period. They are merged only if the
            // lists already hold the key; otherwise a payment from another month would turn up in
            // this one. Keys are compared because the search may hold its own objects.
            patch = billsContainsPrimaryKey(lists_->all, prepared->primaryKey()) ||
                    billsContainsPrimaryKey(lists_->registered, prepared->primaryKey());
        }
        if (patch)
            replaceTransactionFromArray(prepared, final);
    }
    reloadSectionHeaders();
    loadCells();
    if (isSearchActive() && searchController_)
        searchController_->searchResultsTableView()->reloadData();
    table_->reloadData();
    // With two ticks under way the first to finish brings the count from 2 to 1 and leaves the
    // screen detached; the second reaches 0 and attaches it again.
    if (--countRemoveTransactionTarget_ <= 0) {
        countRemoveTransactionTarget_ = 0;
        if (transactionLogic_) {
            transactionLogic_->removeTarget(this);
            transactionLogic_->addTarget(self(), &BillsViewController::changed);
        }
    }
    if (const auto button = weakButton.lock())
        button->setUserInteractionEnabled(true);
}

// Moves a payment to the group it now belongs to without reading the books. A null final only
// removes it. The work is done on a copy, which replaces lists_ in one step at the end.
void BillsViewController::replaceTransactionFromArray(const std::shared_ptr<Transaction>& prepared,
                                                      const std::shared_ptr<Transaction>& final) {
    BillsLists lists = *lists_;
    // In the calendar's single list the payment keeps its row, so it does not jump away under the
    // finger; the next loadArrays puts it in its sorted place.
    const auto at = std::find(lists.all.begin(), lists.all.end(), prepared);
    if (at != lists.all.end() && final != prepared) {
        if (final)
            *at = final;
        else
            lists.all.erase(at);
    }
    // The payment is taken out of the six lists first, whichever held it, so it cannot remain in
    // its old group beside the new one.
    for (auto* list : {&lists.calendarOverdue, &lists.calendarPlanned, &lists.calendarRegistered,
                       &lists.overdue, &lists.planned, &lists.registered})
        billsRemoveObject(*list, prepared);
    if (final) {
        const bool paid = final->transactionClassType() == Transaction::kRegistered;
        // A planned payment due at 10:00 and taken back at 12:00 is overdue, and so is one due
        // exactly now. One that lies ahead, has no date or is automatic goes to planned.
        const bool overdue = !paid && final->transactionClassType() == Transaction::kPlanned &&
                             final->date() && !(Date::now() < *final->date());
        if (paid) {
            lists.calendarRegistered.push_back(final);
            // Sorted from early to late again, because getTransactionsFrom and
            // isContainedTransactionFrom stop at the first date past their limit.
            lists.calendarRegistered = sortedByDate(lists.calendarRegistered, true);
            // final can be an object the list already holds; without this test it would appear
            // twice.
            if (!billsContainsObject(lists.registered, final)) {
                lists.registered.push_back(final);
                lists.registered = sortedByDate(lists.registered, false);
            }
        } else if (overdue) {
            lists.calendarOverdue.push_back(final);
            lists.calendarOverdue = sortedByDate(lists.calendarOverdue, true);
            if (!billsContainsObject(lists.overdue, final)) {
                lists.overdue.push_back(final);
                lists.overdue = sortedByDate(lists.overdue, true);
            }
        } else {
            lists.calendarPlanned.push_back(final);
            lists.calendarPlanned = sortedByDate(lists.calendarPlanned, true);
            if (!billsContainsObject(lists.planned, final)) {
                lists.planned.push_back(final);
                lists.planned = sortedByDate(lists.planned, true);
            }
        }
    }
    installLists(std::move(lists));
}

// Picks the date for a new payment in this order: a selected day other than today, the present
// moment if the calendar's window contains it, and otherwise today's day and time in the month of
// the period bar.
Date BillsViewController::newTransactionDate() const {
    const Date now = Date::now();
    const auto selected = calendarView_->selectedCells();
    // Today is left to the next step, which returns the actual moment with its time. For a range
    // only the first day counts.
    if (!selected.empty() && selected.front()->date() != PeriodMethods::today())
        return PeriodMethods::dateFromCalendarDate(selected.front()->date());
    if (PeriodMethods::periodContainDate(now, calendarView_->firstCalendarDate(),
                                         calendarView_->lastCalendarDate()))
        return now;
    // Today's day and time taken into the month of the period bar; a day past the end of that
    // month runs on into the next one.
    const platform::Calendar calendar = platform::Calendar::currentCalendar();
    const auto units = platform::CalendarUnit::year | platform::CalendarUnit::month |
                       platform::CalendarUnit::day | platform::CalendarUnit::hour |
                       platform::CalendarUnit::minute | platform::CalendarUnit::second;
    // On 31 January at 14:20 with April in the bar, the parts become 31 April 14:20, which is 1
    // May at 14:20.
    platform::DateComponents parts = calendar.components(units, now);
    const platform::DateComponents month = calendar.components(
        platform::CalendarUnit::year | platform::CalendarUnit::month, periodView_->beginDate());
    parts.year = month.year;
    parts.month = month.month;
    // Falls back to the present moment if the calendar cannot make a date from the parts.
    return calendar.dateFromComponents(parts).value_or(now);
}

void BillsViewController::addButtonClick() {
    logEvent("AddTransactionFromBills");
    auto transaction = std::make_shared<Transaction>();
    // If the new payment has no account yet, its category's default account is taken, but not one
    // that was deleted, so the form does not open with an account no longer in use.
    if (!transaction->cashFlow() && transaction->category())
        if (const auto& account = transaction->category()->defaultCashFlow())
            if (!account->isDeleted())
                transaction->setCashFlow(account);
    transaction->setTransactionClassType(Transaction::kRegistered);
    transaction->setDate(newTransactionDate());
    // The second argument is false for a new payment and true when showTransactionWindowController
    // opens an existing one.
    auto form = std::make_shared<TransactionEditViewController>(transaction, false);
    form->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self()));
    if (const auto navigation = navigationController())
        navigation->pushViewController(form, true);
}

void BillsViewController::quickTransactionButtonClick() {
    auto quick = std::make_shared<QuickTransactionViewController>();
    quick->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self()));
    // The form gets a navigation controller of its own because it is presented modally, outside
    // this tab's stack.
    auto navigation = std::make_shared<platform::NavigationController>(quick);
    navigation->setNavigationBarHidden(true);
    presentModalViewController(navigation, true);
}

void BillsViewController::showTransactionWindowController(
    const std::shared_ptr<Transaction>& item) {
    const auto navigation = navigationController();
    if (!item || !navigation)
        return;
    // System payments open in their own form, which gets no delegate here, so nothing it reports
    // can move the calendar.
    if (item->transactionType() && item->transactionType()->isSystemTransactionType()) {
        navigation->pushViewController(std::make_shared<SystemTransactionViewController>(item),
                                       true);
        return;
    }
    auto form = std::make_shared<TransactionEditViewController>(item, true);
    form->setDelegate(std::weak_ptr<UIBaseViewControllerDelegate>(self()));
    navigation->pushViewController(form, true);
}

void BillsViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                         const std::any& item) {
    // The quick form has this screen as delegate too, but only a date sent by the edit form is
    // used here.
    if (!dynamic_cast<TransactionEditViewController*>(&sender))
        return;
    // The pointer form of any_cast gives null for an item of another type instead of throwing, so
    // other messages are passed over.
    const Date* date = std::any_cast<Date>(&item);
    if (!date || !isViewLoaded())
        return;
    // Cut to the start of the day before the comparison. A payment saved for 15 April at 18:00
    // while March is shown moves the calendar to 15 April; one inside the period leaves it alone.
    const Date day = PeriodMethods::beginPeriodDate(*date, CalendarUnit::day);
    if (!PeriodMethods::periodContainDate(day, calendarView_->beginPeriodDate(),
                                          calendarView_->endPeriodDate()))
        calendarView_->setDate(day, true);
}

// --- Table ---------------------------------------------------------------------------------------

BillsViewController::SectionContent BillsViewController::sectionContent(int section) const {
    // Maps a section number to its list and type. The type -1 matches no header, and an empty
    // SectionContent means there is no such section. The list pointer leads into lists_, so it
    // must not be kept past the next install.
    if (calendarShow())
        return section == 0 ? SectionContent{&lists_->all, -1} : SectionContent{};
    std::vector<SectionContent> sections;
    const int index = filter();
    // Empty groups get no section, so the numbers shift: with no overdue payments and filter 0,
    // planned is section 0 and registered section 1. The order of these tests is the order on
    // screen.
    if ((index == 0 || index == 1) && !lists_->overdue.empty())
        sections.push_back({&lists_->overdue, 2});
    if ((index == 0 || index == 2) && !lists_->planned.empty())
        sections.push_back({&lists_->planned, 1});
    if ((index == 0 || index == 3) && !lists_->registered.empty())
        sections.push_back({&lists_->registered, 0});
    if (section < 0 || section >= static_cast<int>(sections.size()))
        return {};
    return sections[static_cast<std::size_t>(section)];
}

std::shared_ptr<Transaction> BillsViewController::getItem(const platform::IndexPath& path) const {
    const SectionContent content = sectionContent(path.section);
    // A path can be older than the lists, so a row out of range gives null and callers must test
    // for it.
    if (!content.list || path.row < 0 || path.row >= static_cast<int>(content.list->size()))
        return nullptr;
    return (*content.list)[static_cast<std::size_t>(path.row)];
}

int BillsViewController::numberOfSectionsInTableView(platform::TableView& table) {
    // A table other than table_ is the search results table, which has one section over
    // searchResultArray_. The other table methods make the same distinction.
    if (&table != table_.get())
        return 1;
    if (calendarShow())
        return 1;
    int count = 0;
    // Ends because sectionContent returns no list for the first number past the last group; it
    // relies on the groups being numbered without gaps.
    while (sectionContent(count).list)
        ++count;
    return count;
}

int BillsViewController::tableViewNumberOfRowsInSection(platform::TableView& table, int section) {
    if (&table != table_.get())
        return static_cast<int>(searchResultArray_.size());
    const SectionContent content = sectionContent(section);
    return content.list ? static_cast<int>(content.list->size()) : 0;
}

std::optional<double>
BillsViewController::tableViewHeightForHeaderInSection(platform::TableView& table, int section) {
    // Search results, the calendar's single section and unknown sections have no header, which a
    // height of 0 expresses.
    if (&table != table_.get() || calendarShow() || !sectionContent(section).list)
        return 0;
    return 25;
}

std::shared_ptr<platform::View>
BillsViewController::tableViewViewForHeaderInSection(platform::TableView& table, int section) {
    if (&table != table_.get() || calendarShow())
        return nullptr;
    // The three header views are kept and handed out again. That works because a group fills at
    // most one section, and reloadSectionHeaders has already written their titles.
    switch (sectionContent(section).sectionType) {
    case 0:
        return registeredSectionHeader_;
    case 1:
        return plannedSectionHeader_;
    case 2:
        return overdueSectionHeader_;
    default:
        return nullptr;
    }
}

std::shared_ptr<platform::TableViewCell>
BillsViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                    const platform::IndexPath& path) {
    std::shared_ptr<Transaction> item;
    if (&table != table_.get()) {
        if (path.row >= 0 && path.row < static_cast<int>(searchResultArray_.size()))
            item = searchResultArray_[static_cast<std::size_t>(path.row)];
    } else {
        item = getItem(path);
    }
    const bool system = item && (item->typeIdentifier() == 7 || item->typeIdentifier() == 8);
    // The two kinds of cell have separate reuse names, so a dequeued system cell never serves a
    // row that needs a check button, or the other way round.
    const std::string identifier =
        system ? "PayCueTransactionBalanceTableViewCell" : "PayCueTransactionTableViewCell";
    auto cell = std::dynamic_pointer_cast<PayCueTransactionTableViewCell>(
        table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        if (system) {
            cell = std::make_shared<PayCueSystemTransactionTableViewCell>(identifier);
        } else {
            cell = std::make_shared<PayCueTransactionTableViewCell>(identifier);
            const std::weak_ptr<BillsViewController> weak = self();
            // Added only when the cell is made. Done on each reuse, the actions would pile up and
            // one tap would run checkButtonClick several times.
            cell->registerCheckButton()->addAction(
                [weak](platform::Control& sender) {
                    const auto screen = weak.lock();
                    auto* button = dynamic_cast<PayCueCheckButton*>(&sender);
                    if (screen && button)
                        screen->checkButtonClick(*button);
                },
                platform::ControlEventTouchUpInside);
        }
        cell->setTransactionLogic(transactionLogic_);
    }
    // Off while a tick is still being completed, as the load queue is then updating the overdue
    // list itself; back on when the count is zero.
    cell->setRecalculateOverdueTransactionsIfNeed(countRemoveTransactionTarget_ == 0);
    // Also called with null for a row out of range, so a reused cell does not keep showing its
    // former payment.
    cell->setItem(item);
    return cell;
}

void BillsViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                           const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    std::shared_ptr<Transaction> item;
    if (&table != table_.get()) {
        if (path.row >= 0 && path.row < static_cast<int>(searchResultArray_.size()))
            item = searchResultArray_[static_cast<std::size_t>(path.row)];
    } else {
        item = getItem(path);
    }
    if (!item)
        return;
    // While the logic reports waitPerform, the row's object is exchanged for the one
    // existTransactionByTransaction finds. If it finds none there is nothing to open: perform()
    // runs and the tap ends there.
    if (transactionLogic_ && transactionLogic_->waitPerform()) {
        item = transactionLogic_->existTransactionByTransaction(item);
        if (!item) {
            transactionLogic_->perform();
            return;
        }
    }
    showTransactionWindowController(item);
}

} // namespace ledrix
