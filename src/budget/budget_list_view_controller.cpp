/*
 * Shows the budget of one period as a table of categories, with income and expense in separate
 * lists and a segmented control choosing between them. Each category is a section whose header is
 * its row view, and its subcategories are the cells below while the row is open. A change of data
 * or period clears both lists, and loadArrays then asks for new ones and installArrays turns them
 * into rows and header sums. An unset list means not loaded yet, while an empty one means loaded
 * without categories. In edit mode an add row takes section 0, so every category section moves
 * down by one. Changes that arrive while the screen is covered only set needLoad_, and
 * viewDidAppear catches up on them.
 */
#include "budget/budget_list_view_controller.h"

#include "budget/budget_item_edit_view_controller.h"
#include "budget/budget_item_view_controller.h"

#include "lists/currency_language_observer.h"

#include "ui/app_delegate.h"
#include "ui/base_table_view.h"
#include "ui/section_header.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/budget_info.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/plan_item.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/tab_bar_item.h"

#include <algorithm>

namespace ledrix {
namespace {

// Zero-based position of this screen's tab, compared with the tab bar's selected index in
// isShownOnTop. If the tabs are reordered and this is not, data changes stop refreshing the
// visible screen.
constexpr int kBudgetTabIndex = 2;
// Height of both the category headers and the subcategory cells. makeRows also builds the header
// views with it, so the table and the views agree.
constexpr double kBudgetRowHeight = 70;
constexpr double kBudgetAddRowHeight = 65;

std::shared_ptr<DatabaseProvider> budgetListDataProvider() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

// The strip starts at y 128 and is 20 high, so it ends at 148, where the table begins. Both strips
// share this frame because only one of them is in the view at a time.
std::shared_ptr<UICustomSectionHeader> budgetListStrip(const std::string& titleKey) {
    auto strip = std::make_shared<UICustomSectionHeader>(platform::Rect{7, 128, 306, 20});
    strip->setShowSum(false);
    strip->setHelpButton(nullptr);
    strip->setText(localizedString(titleKey));
    return strip;
}

} // namespace

BudgetListViewController::BudgetListViewController() : UIBaseViewController(WithBackground{}) {
    setShowTitle(false);
    setHidesBottomBarWhenPushed(false);
    setTabBarItem(std::make_shared<platform::TabBarItem>(
        localizedString("InOutcomePageTitle"), platform::Image::imageNamed("budget.png"), 0));
    setTitleText(localizedString("InOutcomePageTitle"));
}

// The logic objects are held weakly and may be gone before this screen, so each is locked before
// its target is removed. Every target added in viewDidLoad needs its counterpart here.
BudgetListViewController::~BudgetListViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (const auto logic = categoryLogic_.lock())
        logic->removeTarget(this);
    if (const auto logic = planItemLogic_.lock())
        logic->removeTarget(this);
    if (const auto logic = currencyLogic_.lock())
        logic->removeTarget(this);
    if (const auto logic = transactionLogic_.lock())
        logic->removeTarget(this);
    if (const auto logic = balanceLogic_.lock())
        logic->removeTarget(this);
}

// Registers for changes, builds the views and picks the stored period. Both lists stay unset here,
// which is what makes the first viewDidAppear load them.
void BudgetListViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    if (const auto reporter = ZembraLedrixAppDelegate::analyticsReporter())
        reporter->logEvent("BudgetTabTap");
    const auto self = std::static_pointer_cast<BudgetListViewController>(sharedFromThis());
    const std::weak_ptr<BudgetListViewController> weakSelf = self;

    if (const auto store = budgetListDataProvider()) {
        const auto categories = store->getLogicForType<Categories>();
        const auto plans = store->getLogicForType<PlanItem>();
        const auto currencies = store->getLogicForType<Currency>();
        const auto transactions = store->getLogicForType<Transaction>();
        const auto accounts = store->getLogicForType<Balance>();
        // The members are weak references, so this screen does not keep the logic objects alive.
        // Other methods must lock them and cope with null.
        categoryLogic_ = categories;
        planItemLogic_ = plans;
        currencyLogic_ = currencies;
        transactionLogic_ = transactions;
        balanceLogic_ = accounts;
        if (categories)
            categories->addTarget(self, &BudgetListViewController::reload);
        if (transactions)
            transactions->addTarget(self, &BudgetListViewController::reload);
        if (plans)
            plans->addTarget(self, &BudgetListViewController::reload);
        if (accounts)
            accounts->addTarget(self, &BudgetListViewController::reload);
        if (currencies)
            currencies->addTarget(self, &BudgetListViewController::currencyUpdate);
    }
    platform::NotificationCenter::defaultCenter().addObserver(
        self, "UpdateSettings", nullptr, [weakSelf](const platform::Notification&) {
            // reload touches views, so it is moved to the main queue whatever thread posts the
            // notification. The weak reference lets the screen go away before the block runs.
            platform::Queue::main().async([weakSelf] {
                if (const auto screen = weakSelf.lock())
                    screen->reload();
            });
        });
    observeLanguageChanges(self);
    incomeArray_.reset();
    outcomeArray_.reset();

    const auto root = view();
    const platform::Rect bounds = root->bounds();
    root->addSubview(UIConfiguration::topBarLineViewWithBackgroundFrame(bounds, 3));
    root->addSubview(UIConfiguration::bottomBarLineViewWithBackgroundFrame(bounds, 3));
    auto editStrip =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("budgetEdit.png"));
    editStrip->setFrame({7, 99, 306, 26});
    root->addSubview(editStrip);

    tableHeader_ = std::make_shared<BudgetTableViewHeader>(platform::Rect{7, 37, 306, 62});
    tableHeader_->segmentedControl()->setDelegate(self);
    root->addSubview(tableHeader_);

    periodView_ = std::make_shared<UIPeriodView>(platform::Rect{35, 10, 250, 25});
    periodView_->setItems(
        {UIPeriodView::kWeek, UIPeriodView::kMonth, UIPeriodView::kYear, UIPeriodView::kCustom});
    periodView_->addPeriodButtonTarget([weakSelf] {
        if (const auto screen = weakSelf.lock())
            screen->periodButtonClick();
    });
    periodView_->setDelegate(self);
    root->addSubview(periodView_);

    // The table starts right under the strip at 148 and leaves 9 points at the bottom: with a view
    // 460 high it is 303 high and ends at 451. viewDidAppear repeats the same numbers, so change
    // them together.
    table_ = BaseTableView::make<UIBaseTableView>({7, 148, 306, bounds.size.height - 157},
                                                  platform::TableViewStyle::Plain);
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    table_->setIndicatorType(4);
    root->addSubview(table_);
    // The installer takes its queue from the table, so the table must exist first. Until the
    // installer is set, loadArrays returns without doing anything.
    installer_ = std::make_unique<ListInstaller<LoadedLists>>(table_->q_loadTransactionData());

    sectionHeader1_ = budgetListStrip("OutcomeTitle");
    sectionHeader2_ = budgetListStrip("IncomeTitle");
    // Only the expense strip is added at first. segmentedControlValueChanged swaps it for the
    // income strip.
    root->addSubview(sectionHeader1_);

    editButton_ = std::make_shared<platform::Button>(platform::Rect{100, 98, 120, 25});
    editButton_->setTitle(localizedString("EditButtonTitle"), platform::ControlStateNormal);
    editButton_->setTitle(localizedString("EditButtonTitle"), platform::ControlStateHighlighted);
    editButton_->setTitleColor(UIConfiguration::systemBlackColor(), platform::ControlStateNormal);
    editButton_->titleLabel()->setFont(platform::Font::systemFontOfSize(15));
    editButton_->setShowsTouchWhenHighlighted(true);
    editButton_->addTarget(self, &BudgetListViewController::editButtonClick,
                           platform::ControlEventTouchUpInside);
    root->addSubview(editButton_);

    // Month is the fallback when there is no store or no settings object.
    int kind = UIPeriodView::kMonth;
    std::shared_ptr<SettingsHandler> settings;
    if (const auto store = budgetListDataProvider())
        settings = store->settingsHandler();
    if (settings)
        kind = static_cast<int>(settings->budgetFiltrPeriod());
    // Only the custom kind has stored dates to restore. The other kinds are selected without
    // dates.
    if (kind == UIPeriodView::kCustom && settings) {
        customBeginDate_ = settings->budgetPeriodBeginDate();
        customEndDate_ = settings->budgetPeriodEndDate();
        periodView_->selectPeriod(kind, customBeginDate_, customEndDate_);
    } else {
        periodView_->selectPeriod(kind, std::nullopt, std::nullopt);
    }
    // Must stay after the strips and the edit button are built, because setLocalizedText checks
    // only the table before it uses them.
    setLocalizedText();
}

// Also runs on a screen whose view was never loaded: the page and tab titles are set in any case,
// and the rest is skipped until there is a table.
void BudgetListViewController::setLocalizedText() {
    setTitleText(localizedString("InOutcomePageTitle"));
    if (const auto& item = tabBarItem())
        item->setTitle(localizedString("InOutcomePageTitle"));
    if (!isViewLoaded() || !table_)
        return;
    sectionHeader1_->setText(localizedString("OutcomeTitle"));
    sectionHeader1_->setNeedsDisplay();
    sectionHeader2_->setText(localizedString("IncomeTitle"));
    sectionHeader2_->setNeedsDisplay();
    // The button's text depends on the edit mode, so a language change during editing must keep
    // the Done title. editButtonClick applies the same choice.
    const std::string title =
        localizedString(table_->isEditing() ? "DoneButtonTitle" : "EditButtonTitle");
    editButton_->setTitle(title, platform::ControlStateNormal);
    editButton_->setTitle(title, platform::ControlStateHighlighted);
    table_->reloadData();
    tableHeader_->reloadData();
    periodView_->reloadText();
    // The category rows took their texts ("Actual: ...") when they were built: after a language
    // change they are built again.
    if (incomeArray_ || outcomeArray_)
        reload();
}

// Before the view is loaded there is no period view, and a default-constructed date is returned.
// The same holds for endDate.
platform::Date BudgetListViewController::beginDate() const {
    return periodView_ ? periodView_->beginDate() : platform::Date();
}

platform::Date BudgetListViewController::endDate() const {
    return periodView_ ? periodView_->endDate() : platform::Date();
}

// True when the budget tab is selected and this screen is the top of its navigation stack. A
// missing app delegate, tab bar or navigation controller does not count as hidden, but a tab bar
// with no selection does.
bool BudgetListViewController::isShownOnTop() const {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        if (const auto& tabs = app->tabBarController()) {
            const auto selected = tabs->selectedIndex();
            if (!selected || *selected != kBudgetTabIndex)
                return false;
        }
    const auto navigation = navigationController();
    return !navigation || navigation->topViewController().get() == this;
}

// The flag is set before the visibility check, so a change that arrives while another tab or a
// pushed screen is in front is remembered. viewDidAppear sees the flag and loads once, however
// many changes came in between.
void BudgetListViewController::reload() {
    needLoad_ = true;
    if (!table_ || !isShownOnTop())
        return;
    clearArrays();
    loadArrays();
}

void BudgetListViewController::currencyUpdate() {
    reload();
}

void BudgetListViewController::viewDidAppear(bool animated) {
    UIBaseViewController::viewDidAppear(animated);
    if (!table_)
        return;
    // The lists are also unset while a load is still running, so coming back to the screen during
    // a load asks for another one.
    if (!incomeArray_ || !outcomeArray_ || needLoad_) {
        clearArrays();
        loadArrays();
    }
    // The frame is set again from the bounds the view has now, which may differ from those it had
    // in viewDidLoad.
    table_->setFrame({7, 148, 306, view()->bounds().size.height - 157});
    if (const auto& background = backgroundImageView())
        background->setFrame(view()->bounds());
}

// Leaves the table with no category sections and the header with zero sums while the load
// indicator shows, so rows of the former period cannot be tapped. Callers follow it with
// loadArrays, whose install step hides the indicator again.
void BudgetListViewController::clearArrays() {
    incomeArray_.reset();
    outcomeArray_.reset();
    if (!table_)
        return;
    table_->reloadData();
    reloadTableHeader();
    table_->showLoadIndicator();
}

void BudgetListViewController::loadArrays() {
    if (!installer_ || !periodView_)
        return;
    // The dates are read here and copied into both closures. The lists and the row sums built from
    // them thus belong to the same period, even if another one is selected before the load ends.
    const platform::Date begin = periodView_->beginDate();
    const platform::Date end = periodView_->endDate();
    const std::weak_ptr<CategoryLogic> weakLogic = categoryLogic_;
    const std::weak_ptr<BudgetListViewController> weakSelf =
        std::static_pointer_cast<BudgetListViewController>(sharedFromThis());
    // Cleared before the load is requested, not after it ends: a change that arrives during the
    // load while the screen is covered sets it again and is not lost.
    needLoad_ = false;
    installer_->requestLoad(
        [weakLogic, begin, end] {
            LoadedLists lists;
            if (const auto logic = weakLogic.lock()) {
                // The two list calls take no dates, so the period has to be set on the logic
                // before them.
                logic->setBudgetPeriod(begin, end);
                // A missing result becomes an empty list, as it does when the logic is already
                // gone. The installed lists are therefore always set, and viewDidAppear does not
                // take them for unloaded.
                lists.first =
                    logic->arrayIncomeBudgetOfPeriod().value_or(LoadedLists::first_type{});
                lists.second =
                    logic->arrayExpenseBudgetOfPeriod().value_or(LoadedLists::second_type{});
            }
            return lists;
        },
        [weakSelf, begin, end](LoadedLists lists) {
            if (const auto screen = weakSelf.lock())
                screen->installArrays(std::move(lists), begin, end);
        });
}

// Builds one row view per category, with its plan and actual figures for the given dates. Null
// categories are skipped.
BudgetListViewController::Rows
BudgetListViewController::makeRows(const Categories::CategoryList& categories, platform::Date begin,
                                   platform::Date end) {
    Rows rows;
    const auto self = std::static_pointer_cast<BudgetListViewController>(sharedFromThis());
    const double width = table_ ? table_->frame().size.width : 306;
    for (const auto& category : categories) {
        if (!category)
            continue;
        auto row = std::make_shared<BudgetSectionHeaderView>(
            platform::Rect{0, 0, width, kBudgetRowHeight});
        row->setItem(category);
        row->setBudgetItem(category->budgetInfoFrom(begin, end));
        row->setDelegate(self);
        // The tag is the row's index in its own list, taken before the row is appended. Skipped
        // nulls leave no gap: for categories A, null, B the tags are 0 and 1. sectionOfRow relies
        // on this to find the section.
        row->setTag(static_cast<int>(rows.size()));
        // Rows are new objects after every load, so the open state is kept outside them by primary
        // key. A category that was open before a reload is open again after it.
        const bool open = std::find(openItemsArray_.begin(), openItemsArray_.end(),
                                    category->primaryKey()) != openItemsArray_.end();
        row->setIsClosed(!open);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Both lists must be in place before the header is reloaded, since its sums are added up from the
// rows.
void BudgetListViewController::installArrays(LoadedLists lists, platform::Date begin,
                                             platform::Date end) {
    incomeArray_ = makeRows(lists.first, begin, end);
    outcomeArray_ = makeRows(lists.second, begin, end);
    view()->setNeedsDisplay();
    reloadTableHeader();
    table_->hideLoadIndicator();
    table_->reloadData();
}

// Adds up the plan and actual sums of both lists, whichever is shown. An unset list gives zero and
// a row without a budget is left out: income rows planned at 100 and 250 give a planned income of
// 350. The sums are in the default currency, so categories kept in different currencies can be
// added. It also reloads the table.
void BudgetListViewController::reloadTableHeader() {
    if (!tableHeader_)
        return;
    double planIncome = 0, factIncome = 0, planOutcome = 0, factOutcome = 0;
    const auto add = [](const std::optional<Rows>& rows, double& plan, double& fact) {
        if (!rows)
            return;
        for (const auto& row : *rows)
            if (const auto& line = row->budgetItem()) {
                plan += line->planDefaultCurrencySum();
                fact += line->factDefaultCurrencySum();
            }
    };
    add(incomeArray_, planIncome, factIncome);
    add(outcomeArray_, planOutcome, factOutcome);
    tableHeader_->setPlanIncomeSum(planIncome);
    tableHeader_->setFactIncomeSum(factIncome);
    tableHeader_->setPlanOutcomeSum(planOutcome);
    tableHeader_->setFactOutcomeSum(factOutcome);
    tableHeader_->setIsIncomeView(showsIncome());
    if (table_)
        table_->reloadData();
    tableHeader_->reloadData();
}

// Segment 0 is income, and every other state counts as expense, including a header that does not
// exist yet.
bool BudgetListViewController::showsIncome() const {
    return tableHeader_ && tableHeader_->segmentedControl()->selectedIndex() == 0;
}

// Returns null while the shown list is not loaded. The pointer refers into the member list, so it
// must not be kept across clearArrays or installArrays.
const BudgetListViewController::Rows* BudgetListViewController::shownArray() const {
    const auto& rows = showsIncome() ? incomeArray_ : outcomeArray_;
    return rows ? &*rows : nullptr;
}

bool BudgetListViewController::isEditingList() const {
    return table_ && table_->isEditing();
}

// Maps a table section to its row view. In edit mode section 1 is row 0, and section 0, the add
// row, becomes index -1 and gives null. Null is also returned for a section past the end or a list
// that is not loaded.
std::shared_ptr<BudgetSectionHeaderView> BudgetListViewController::rowOfSection(int section) const {
    const Rows* rows = shownArray();
    const int index = isEditingList() ? section - 1 : section;
    if (!rows || index < 0 || index >= static_cast<int>(rows->size()))
        return nullptr;
    return (*rows)[static_cast<std::size_t>(index)];
}

// The inverse of rowOfSection for a row of the shown list: tag 2 is section 2 normally and section
// 3 in edit mode.
int BudgetListViewController::sectionOfRow(const BudgetSectionHeaderView& row) const {
    return row.tag() + (isEditingList() ? 1 : 0);
}

// --- Table ---------------------------------------------------------------------------------------

int BudgetListViewController::numberOfSectionsInTableView(platform::TableView&) {
    // Four categories give four sections, or five in edit mode. While the list is unset the add
    // section is the only one, and only in edit mode.
    const Rows* rows = shownArray();
    const int count = rows ? static_cast<int>(rows->size()) : 0;
    return isEditingList() ? count + 1 : count;
}

int BudgetListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    if (isEditingList() && section == 0)
        return 1;
    // A closed category keeps its section and header but has no cells.
    // toggleBudgetSectionHeaderView depends on this count when it inserts or deletes rows.
    const auto row = rowOfSection(section);
    if (!row || row->isClosed() || !row->budgetItem())
        return 0;
    return static_cast<int>(row->budgetItem()->subItems.size());
}

std::shared_ptr<platform::TableViewCell>
BudgetListViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) {
    // The add row is built anew each time under an empty reuse identifier, so it never mixes with
    // the subcategory cells dequeued below.
    if (isEditingList() && path.section == 0) {
        auto add = std::make_shared<UIBaseTableViewCell>(std::string());
        add->setBackgroundView(std::make_shared<platform::ImageView>(
            platform::Image::imageNamed("balanceCellBackground.png")));
        add->setShowLine(false);
        auto button = UIConfiguration::addButtonWithFrame({5, 17, 30, 30}, false);
        // The closure ends up in a button inside this screen's own table. Capturing the screen
        // strongly could form a cycle that keeps it alive.
        const std::weak_ptr<BudgetListViewController> weakSelf =
            std::static_pointer_cast<BudgetListViewController>(sharedFromThis());
        button->addAction(
            [weakSelf](platform::Control&) {
                if (const auto screen = weakSelf.lock())
                    screen->addButtonClick();
            },
            platform::ControlEventTouchUpInside, this);
        add->contentView()->addSubview(button);
        auto title = std::make_shared<platform::Label>(platform::Rect{45, 17, 200, 30});
        title->setText(localizedString("AddButtonTitle"));
        title->setFont(UIConfiguration::systemFont());
        title->setTextColor(UIConfiguration::systemWhiteColor());
        title->setBackgroundColor(platform::Color::clearColor());
        add->contentView()->addSubview(title);
        return add;
    }
    auto cell = std::dynamic_pointer_cast<BudgetItemTableViewCell>(
        table.dequeueReusableCellWithIdentifier("BudgetItemTableViewCell"));
    if (!cell)
        cell = std::make_shared<BudgetItemTableViewCell>("BudgetItemTableViewCell");
    const auto row = rowOfSection(path.section);
    if (row && row->budgetItem() &&
        path.row < static_cast<int>(row->budgetItem()->subItems.size())) {
        const auto& sub = row->budgetItem()->subItems[static_cast<std::size_t>(path.row)];
        cell->setCategory(sub);
        // The figures are worked out for the current period each time a cell is requested. A null
        // subcategory gets a null budget.
        cell->setBudgetItem(sub ? sub->budgetInfoFrom(beginDate(), endDate()) : nullptr);
    }
    return cell;
}

std::optional<double>
BudgetListViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath& path) {
    if (isEditingList() && path.section == 0)
        return kBudgetAddRowHeight;
    return kBudgetRowHeight;
}

std::optional<double>
BudgetListViewController::tableViewHeightForHeaderInSection(platform::TableView&, int section) {
    // The add section has no header view, so its header takes no height.
    if (isEditingList() && section == 0)
        return 0;
    return kBudgetRowHeight;
}

std::shared_ptr<platform::View>
BudgetListViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    if (isEditingList() && section == 0)
        return nullptr;
    // The row view itself serves as the section header, so its state, such as being closed, is
    // what the table shows.
    return rowOfSection(section);
}

platform::TableViewCellEditingStyle
BudgetListViewController::tableViewEditingStyleForRowAtIndexPath(platform::TableView&,
                                                                 const platform::IndexPath&) {
    // No cell gets the table's own insert or delete control, as the add row draws its own button.
    return platform::TableViewCellEditingStyle::None;
}

bool BudgetListViewController::tableViewShouldIndentWhileEditingRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
    return isEditingList() && path.section == 0;
}

void BudgetListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
    // A tap anywhere on the add row does the same as its plus button.
    if (isEditingList() && path.section == 0) {
        addButtonClick();
        return;
    }
    const auto row = rowOfSection(path.section);
    if (!row || !row->budgetItem() ||
        path.row >= static_cast<int>(row->budgetItem()->subItems.size()))
        return;
    const auto& sub = row->budgetItem()->subItems[static_cast<std::size_t>(path.row)];
    if (!sub)
        return;
    openCategory(sub, sub->budgetInfoFrom(beginDate(), endDate()));
}

// --- Opening the editor and the detail
// -------------------------------------------------------------

std::shared_ptr<PlanItem>
BudgetListViewController::planItemToEdit(const std::shared_ptr<Categories>& category,
                                         const std::shared_ptr<BudgetInfo>& line) {
    // Finds the budget line that openCategory hands to the next screen. Null is a normal result
    // and means that no line was found.
    const auto plans = planItemLogic_.lock();
    if (!category || !plans)
        return nullptr;
    // In edit mode the line is looked up through the logic by the category and the start of the
    // period, and the row's own budget is not used.
    if (isEditingList())
        return plans->planItemForCategory(*category, beginDate());
    if (plans->waitPerform()) {
        // Cloud changes are being merged: the line in view may be gone; ask the store.
        if (auto stored = plans->existBudget(*category, beginDate(), endDate()))
            return stored;
        // The pending work is started a little later on the main queue, so this call returns first
        // and the next screen can open without a line. The logic is held weakly in case it goes
        // away within that delay.
        const std::weak_ptr<PlanItemLogic> weakPlans = plans;
        platform::Queue::main().after(0.1, [weakPlans] {
            if (const auto logic = weakPlans.lock())
                logic->perform();
        });
        return nullptr;
    }
    // A category can have several lines in the period, and the first one stands for it.
    if (line && !line->planItems.empty())
        return line->planItems.front();
    return nullptr;
}

// Edit mode leads to the line editor, normal mode to the year view of the category. Both are
// opened even when no line was found.
void BudgetListViewController::openCategory(const std::shared_ptr<Categories>& category,
                                            const std::shared_ptr<BudgetInfo>& line) {
    const auto navigation = navigationController();
    if (!navigation || !category)
        return;
    const auto planItem = planItemToEdit(category, line);
    if (isEditingList()) {
        navigation->pushViewController(
            std::make_shared<BudgetItemEditViewController>(planItem, category), true);
        return;
    }
    auto detail = std::make_shared<BudgetItemViewController>(category);
    detail->setPlanItem(planItem);
    detail->setCurrentPlanItem(planItem);
    // The year view selects this period once its chart is loaded, so it opens on the dates shown
    // here.
    detail->setBeginPeriodDate(beginDate());
    navigation->pushViewController(detail, true);
}

// The new line starts with the direction of the segment in view, income or expense.
void BudgetListViewController::addButtonClick() {
    if (const auto navigation = navigationController())
        navigation->pushViewController(
            std::make_shared<BudgetItemEditViewController>(
                showsIncome() ? Categories::kFlowIncome : Categories::kFlowExpense),
            true);
}

// --- Buttons and delegates
// -------------------------------------------------------------------------

void BudgetListViewController::toggleBudgetSectionHeaderView(BudgetSectionHeaderView& row) {
    // Called after the row has flipped its state: isClosed already tells the new state, so closed
    // means delete the cells and open means insert them. The table asks for its row counts again
    // during the update, and they must match. In edit mode a row with tag 2 and three
    // subcategories gives paths 0 to 2 in section 3.
    const int section = sectionOfRow(row);
    std::vector<platform::IndexPath> paths;
    if (const auto& line = row.budgetItem())
        for (std::size_t index = 0; index < line->subItems.size(); ++index)
            paths.push_back({section, static_cast<int>(index)});
    // The open keys are updated before the table is, and a key is stored only once. makeRows reads
    // them at the next load.
    const std::string key = row.item() ? row.item()->primaryKey() : std::string();
    if (row.isClosed()) {
        openItemsArray_.erase(std::remove(openItemsArray_.begin(), openItemsArray_.end(), key),
                              openItemsArray_.end());
        if (table_)
            table_->deleteRowsAtIndexPaths(paths, platform::TableViewRowAnimation::Top);
    } else {
        if (std::find(openItemsArray_.begin(), openItemsArray_.end(), key) == openItemsArray_.end())
            openItemsArray_.push_back(key);
        if (table_)
            table_->insertRowsAtIndexPaths(paths, platform::TableViewRowAnimation::Top);
    }
}

void BudgetListViewController::budgetSectionHeaderViewAccessoryButtonClick(
    BudgetSectionHeaderView& row) {
    openCategory(row.item(), row.budgetItem());
}

void BudgetListViewController::editButtonClick() {
    if (!table_)
        return;
    table_->setEditing(!table_->isEditing());
    const std::string title =
        localizedString(table_->isEditing() ? "DoneButtonTitle" : "EditButtonTitle");
    editButton_->setTitle(title, platform::ControlStateNormal);
    editButton_->setTitle(title, platform::ControlStateHighlighted);
    // A full reload is needed because the add section appears or disappears and every category
    // section number shifts by one.
    table_->reloadData();
}

void BudgetListViewController::segmentedControlValueChanged() {
    const bool income = showsIncome();
    tableHeader_->setIsIncomeView(income);
    // The second strip is the income one, the first the expense one. The superview check avoids
    // adding a strip that is already in place.
    const auto& shown = income ? sectionHeader2_ : sectionHeader1_;
    const auto& hidden = income ? sectionHeader1_ : sectionHeader2_;
    hidden->removeFromSuperview();
    if (!shown->superview())
        view()->addSubview(shown);
    tableHeader_->reloadData();
    // Both lists are already loaded, so changing the segment only redraws and needs no new load.
    table_->reloadData();
}

void BudgetListViewController::periodButtonClick() {
    const auto navigation = navigationController();
    if (!navigation || !periodView_)
        return;
    // The chooser starts with the kinds and the selection of the period view. Its answer comes
    // back through didSelectPeriod, which passes it on to that view.
    auto kinds = std::make_shared<UISelectPeriodTypeViewController>();
    kinds->setPeriodDelegate(std::static_pointer_cast<BudgetListViewController>(sharedFromThis()));
    kinds->setItems(periodView_->items());
    kinds->setSelectedIndex(periodView_->selectedIndex());
    navigation->pushViewController(kinds, true);
}

void BudgetListViewController::didSelectPeriod(int kind, std::optional<platform::Date> beginDate,
                                               std::optional<platform::Date> endDate) {
    if (periodView_)
        periodView_->selectPeriod(kind, beginDate, endDate);
}

// Unlike reload, this does not check whether the screen is on top, because the period can be
// changed from the chooser pushed above it.
void BudgetListViewController::periodValueChange() {
    if (!table_)
        return;
    clearArrays();
    loadArrays();
}

} // namespace ledrix
