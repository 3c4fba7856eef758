// The reports tab in the shell's tab bar on an opened profile: each report kind built from its
// own load, reloads that overtake each other on the held load queue, stale marks from the books
// and immediate reloads from currency changes, the left buttons of each kind, and the drill-down
// pages with their toggle and back buttons.
#include "chart_test_support.h"

#include "reports/all_transaction_report_view.h"
#include "reports/cash_flow_report_view.h"
#include "reports/diagram_graph_view.h"
#include "reports/future_balance_report_view.h"
#include "reports/reports_view_controller.h"

#include "shell/shell_screens.h"
#include "shell/tab_bar_view_controller.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/host/script_runner.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/scroll_view.h"

#include <future>
#include <sstream>

namespace ledrix {
namespace {

// What the registered makers of the cash-flow and future-balance views were given.
class RecordedReportView : public platform::View {
public:
    RecordedReportView(const platform::Rect& frame, int kind) : platform::View(frame), kind(kind) {}
    // The kind test compares this string with the class name it expects for kinds 2 and 3, so it
    // has to match the text in that test's table.
    std::string className() const override { return "RecordedReportView"; }
    // Set by the maker that built the view: 2 from the cash-flow maker, 3 from the future-balance
    // maker. The overtaking test reads it to tell which request won.
    int kind;
    std::size_t graphPoints = 0;
    // Filled by the setFutureBalanceItems maker after the view is built. The merge test reads its
    // size to see how many lines the view was asked to draw.
    FutureBalanceSeries series;
    // Counts calls of switchCashFlow, so a test can tell a view that was flipped in place from one
    // that was built anew.
    int switches = 0;
};

// Opens a profile with one account and one expense category, and puts recording views in place of
// the cash-flow and future-balance charts. The other kinds keep their real views. A test adds its
// transactions first and then calls openTab when the first build should already contain them.
class ReportsTabTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        store = openProfile();
        ASSERT_TRUE(store);
        settings = store->settingsHandler();
        // Kept before the recording makers replace them, because TearDown puts them back and one
        // test reinstalls them to get the real charts.
        chartMakers = reportKindViewMakers();
        ReportKindViewMakers makers;
        // The second list is left unnamed because the recording view has no use for it; the size
        // of the first is kept.
        makers.cashFlow = [](const platform::Rect& frame,
                             const std::vector<BudgetReportItem>& graph,
                             const std::vector<BudgetReportItem>&) {
            auto view = std::make_shared<RecordedReportView>(frame, 2);
            view->graphPoints = graph.size();
            return view;
        };
        makers.switchCashFlow = [](platform::View& view) {
            // A cast to a reference throws std::bad_cast when the view is of another class, so a
            // switch sent to the wrong view fails the test instead of going uncounted.
            ++dynamic_cast<RecordedReportView&>(view).switches;
        };
        makers.futureBalance = [](const platform::Rect& frame) {
            return std::make_shared<RecordedReportView>(frame, 3);
        };
        makers.setFutureBalanceItems = [](platform::View& view, const FutureBalanceSeries& series) {
            dynamic_cast<RecordedReportView&>(view).series = series;
        };
        // The recording makers are in place before the screens are registered and before any test
        // creates the tab.
        setReportKindViewMakers(std::move(makers));
        registerReportScreens();
        account = addAccount("Wallet");
        food = addCategory("Groceries", Categories::kFlowExpense);
    }
    void TearDown() override {
        // The test's own references to the screens go first, then the makers are put back, and the
        // settings and store are released before the base fixture shuts down. Without the restored
        // makers the recording views would stay set beyond this test.
        tabs.reset();
        tab.reset();
        setReportKindViewMakers(chartMakers);
        settings.reset();
        store.reset();
        UiTest::TearDown();
    }

    // The makers the tab has by default: the folder's own chart views.
    ReportKindViewMakers chartMakers;

    // The shell's tab bar with the reports tab selected.
    void openTab() {
        // The reports tab is selected before the window shows the bar, so the first load belongs
        // to this call, and settle() lets it finish. The tab is the root of the navigation
        // controller in its slot. A failed ASSERT here returns from this helper alone, not from
        // the calling test.
        tabs = std::make_shared<TabBarViewController>();
        tabs->setViewControllers(tabs->viewControllerArray());
        tabs->setSelectedIndex(ReportsViewController::kReportsTab);
        show(tabs);
        settle();
        navigation = std::dynamic_pointer_cast<platform::NavigationController>(
            tabs->viewControllers()[ReportsViewController::kReportsTab]);
        ASSERT_TRUE(navigation);
        tab = std::dynamic_pointer_cast<ReportsViewController>(navigation->viewControllers()[0]);
        ASSERT_TRUE(tab);
    }
    // The first run drains queued work, which may start animations. Finishing those can queue more
    // work, so a second run is needed before a test looks at the result.
    void settle() {
        host->runUntilIdle();
        host->finishAnimations();
        host->runUntilIdle();
    }
    // A failed insert marks the test as failed but still returns the object, so callers need no
    // null check.
    std::shared_ptr<Balance> addAccount(const std::string& name) {
        auto added = std::make_shared<Balance>();
        added->setName(name);
        added->setBalanceType(Balance::kCash);
        added->setImageName("105");
        EXPECT_TRUE(store->getLogicForType<Balance>()->addObject(added));
        return added;
    }
    // With no parent given the category stays at the top level. The drill-down test passes
    // Groceries as the parent to get a second level.
    std::shared_ptr<Categories> addCategory(const std::string& name, std::int32_t flow,
                                            const std::shared_ptr<Categories>& parent = nullptr) {
        auto added = std::make_shared<Categories>();
        added->setName(name);
        added->setFlowType(flow);
        added->setImageName("1");
        if (parent)
            added->setParentCategory(parent);
        EXPECT_TRUE(store->getLogicForType<Categories>()->addObject(added));
        return added;
    }
    std::shared_ptr<Transaction> addExpense(double sum, platform::Date date,
                                            const std::shared_ptr<Categories>& category) {
        auto added = Transaction::initClear();
        auto types = store->getLogicForType<TransactionType>();
        // The expense type is found by its identifier 0 rather than by a fixed key. The static
        // cast relies on this logic holding TransactionType records.
        for (const auto& record : types->arrayObject()) {
            auto type = std::static_pointer_cast<TransactionType>(record);
            if (type->identifier() == 0)
                added->setTransactionType(type);
        }
        added->setCashFlow(account);
        added->setCategory(category);
        added->setSum(sum);
        added->setDate(date);
        EXPECT_TRUE(store->getLogicForType<Transaction>()->addObject(added));
        return added;
    }
    // Three days, 259200 seconds, after the start of the period, so an expense on this date counts
    // in the default report as long as the period is longer than that.
    platform::Date inReportPeriod() const {
        return settings->reportsBeginDate().addingTimeInterval(3 * 86400);
    }
    // Returns an empty string on success and the runner's message on failure. Comparing the result
    // with "" therefore prints the reason when a step fails. The text output replaces whatever
    // dumped held from the previous script.
    std::string runScript(const std::string& script) {
        std::ostringstream output;
        platform::ScriptRunner runner(*host, output);
        const auto result = runner.run(script);
        dumped = output.str();
        return result.ok ? std::string() : result.message;
    }
    // Holds the load queue until released; nothing may run the queues meanwhile.
    struct HeldQueue {
        std::promise<void> release;
        explicit HeldQueue(platform::Queue& queue) {
            // A shared future can be copied into the task and waited on through a const capture,
            // which a plain std::future does not allow. This local hides the member of the same
            // name inside the constructor.
            auto opened = release.get_future().share();
            queue.async([opened] { opened.wait(); });
        }
        // Leaving the scope releases the queue, even when an ASSERT returns early. That is why the
        // tests call settle() after the closing brace and not inside it.
        ~HeldQueue() { open(); }
        void open() {
            // Setting a promise twice throws std::future_error, so the flag lets an explicit
            // open() be followed by the one in the destructor.
            if (!opened) {
                opened = true;
                release.set_value();
            }
        }
        bool opened = false;
    };
    bool indicatorShown() const {
        return !tab->loadIndicatorView()->activityIndicator()->isHidden();
    }
    // Gives an empty string both when there is no left button and when the button is not a
    // ReportsBarButton. An empty result alone does not prove the side is bare, so the kind test
    // compares the email button separately.
    std::string leftImage() const {
        auto button = std::dynamic_pointer_cast<ReportsBarButton>(tab->leftButton());
        return button ? button->normalImageName() : std::string();
    }

    std::shared_ptr<DatabaseProvider> store;
    std::shared_ptr<BaseSettingsHandler> settings;
    std::shared_ptr<Balance> account;
    std::shared_ptr<Categories> food;
    std::shared_ptr<TabBarViewController> tabs;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<ReportsViewController> tab;
    std::string dumped;
};

TEST_F(ReportsTabTest, EachKindIsBuiltFromTheReportList) {
    addExpense(42.5, inReportPeriod(), food);
    openTab();
    // Showing the tab for the first time must load once, not once for appearing and again for
    // being selected.
    EXPECT_EQ(tab->buildCount(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<PlanActualGraphView>(tab->reportView()));
    EXPECT_EQ(tab->titleText(), localizedString("ReportTypePlanFactInOutcomeName"));
    EXPECT_EQ(tab->rightButton(), tab->filterButton());
    EXPECT_FALSE(tab->leftButton());
    EXPECT_FALSE(indicatorShown());
    // Index 1 is the expense side: the single expense of 42.5 shows up there as its actual value.
    ASSERT_EQ(tab->reportPlanFactItems().size(), 2u);
    EXPECT_DOUBLE_EQ(tab->reportPlanFactItems()[1]->factValue, 42.5);
    test::writeScreenshotIfAsked(*host, "reports_tab_kind0");

    struct Case {
        const char* rowKey;
        int kind;
        const char* viewClass;
        std::string leftImage;
    };
    // The tab starts on kind 0 and the rows go 1, 2, 3, 4 and back to 0, so each row is a real
    // change of kind and the starting kind is also rebuilt after the others.
    const Case cases[] = {
        {"ReportTypeBalanceName", 1, "ledrix::AssetsLiabilitiesGraphView", ""},
        {"ReportTypeBudgetName", 2, "RecordedReportView", "line_graphN.png"},
        {"FutureBalanceReportTitle", 3, "RecordedReportView", "UnMergeN.png"},
        {"TransactionsPageTitle", 4, "AllTransactionReportView", ""},
        {"ReportTypePlanFactInOutcomeName", 0, "ledrix::PlanActualGraphView", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.rowKey);
        // Taken anew for each row, so the later check asks for exactly one build per choice
        // whatever the earlier rows added.
        const int builds = tab->buildCount();
        ASSERT_TRUE(host->tap(*tab->filterButton()));
        settle();
        // The script picks the row in the list by its localized text and then expects the title of
        // the chosen kind. The dump it ends with is what the checks on dumped read below.
        ASSERT_EQ(runScript(std::string("tap @") + row.rowKey + "\nwait 1\nexpect @" +
                            ReportsViewController::titleKeyForReport(row.kind) + "\ndump\n"),
                  "");
        settle();
        // One controller on the stack means that picking a row has also closed the list.
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_EQ(tab->showReportType(), row.kind);
        EXPECT_EQ(tab->buildCount(), builds + 1);
        ASSERT_TRUE(tab->reportView());
        EXPECT_EQ(tab->reportView()->className(), row.viewClass);
        EXPECT_EQ(leftImage(), row.leftImage);
        EXPECT_FALSE(indicatorShown());
        if (!row.leftImage.empty()) {
            EXPECT_NE(dumped.find(row.leftImage), std::string::npos);
        }
        // The transaction list is laid out with reportFrame, while the other kinds fill pageFrame.
        // Finding the category name in the dump shows that the expense row was really drawn.
        if (row.kind == 4) {
            EXPECT_EQ(tab->leftButton(), tab->emailButton());
            EXPECT_EQ(tab->reportView()->frame(),
                      ReportsViewController::reportFrame(tab->view()->bounds().size.height));
            EXPECT_NE(dumped.find("Groceries"), std::string::npos);
            test::writeScreenshotIfAsked(*host, "reports_tab_kind4");
        } else {
            EXPECT_EQ(tab->reportView()->frame(),
                      ReportsViewController::pageFrame(tab->view()->bounds().size.height));
        }
        if (row.kind == 1)
            test::writeScreenshotIfAsked(*host, "reports_tab_kind1");
        if (row.kind == 2)
            test::writeScreenshotIfAsked(*host, "reports_tab_kind2");
        if (row.kind == 3)
            test::writeScreenshotIfAsked(*host, "reports_tab_kind3");
    }
}

TEST_F(ReportsTabTest, ALaterRequestOvertakesALoadStillRunning) {
    openTab();
    const int builds = tab->buildCount();
    {
        // With the queue blocked neither load can finish, so both requests are certain to be
        // pending together. The first must already have removed the old view and shown the
        // indicator before any data arrives.
        HeldQueue held(*tab->loadQueue());
        tab->reportListSelectReports(ReportsViewController::kPlanActual);
        EXPECT_TRUE(indicatorShown());
        EXPECT_FALSE(tab->reportView());
        tab->reportListSelectReports(ReportsViewController::kFutureBalance);
    }
    settle();
    // Two requests but one build: the result of the plan and actual load has to be dropped when it
    // arrives late. A result that was not dropped would raise the count to two or leave a second
    // subview behind.
    EXPECT_EQ(tab->buildCount(), builds + 1);
    ASSERT_EQ(tab->reportBackgroundView()->subviews().size(), 1u);
    auto shown = std::dynamic_pointer_cast<RecordedReportView>(tab->reportView());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, 3);
    EXPECT_FALSE(indicatorShown());
}

TEST_F(ReportsTabTest, TwoReloadsOfOneKindBuildOnceFromTheLaterData) {
    // Last month holds an expense; this month is empty.
    const platform::Date thisBegin = settings->reportsBeginDate();
    const platform::Date thisEnd = settings->reportsEndDate();
    // Forty days back is well before the current period. The expense one day later falls 39 days
    // before thisBegin, outside the current period but inside the one from lastBegin to thisBegin.
    const platform::Date lastBegin = thisBegin.addingTimeInterval(-40 * 86400);
    addExpense(75, lastBegin.addingTimeInterval(86400), food);
    openTab();
    const int builds = tab->buildCount();
    {
        HeldQueue held(*tab->loadQueue());
        // Both reloads are for the same kind, so the kind cannot tell them apart. The amounts can:
        // the first request was made for a period without expenses, the second for the one holding
        // 75.
        tab->reportsFilterDidChanged();
        settings->setReportsBeginDate(lastBegin);
        settings->setReportsEndDate(thisBegin);
        tab->reportsFilterDidChanged();
    }
    settle();
    EXPECT_EQ(tab->buildCount(), builds + 1);
    ASSERT_EQ(tab->reportPlanFactItems().size(), 2u);
    EXPECT_DOUBLE_EQ(tab->reportPlanFactItems()[1]->factValue, 75);
    auto graph = std::dynamic_pointer_cast<PlanActualGraphView>(tab->reportView());
    ASSERT_TRUE(graph);
    // The view is checked as well as the tab's own items, since a late result could have reached
    // one and not the other.
    EXPECT_DOUBLE_EQ(graph->items()[1]->factValue, 75);
    // The period is kept in the settings handler and not in the tab, so the original bounds are
    // written back.
    settings->setReportsBeginDate(thisBegin);
    settings->setReportsEndDate(thisEnd);
}

TEST_F(ReportsTabTest, AFilterChangedInTheReportListRecomputesTheReport) {
    const platform::Date thisBegin = settings->reportsBeginDate();
    const platform::Date thisEnd = settings->reportsEndDate();
    const platform::Date lastBegin = thisBegin.addingTimeInterval(-40 * 86400);
    addExpense(33, lastBegin.addingTimeInterval(86400), food);
    openTab();
    // The 33 was booked 39 days before the period begins, so the report starts at zero and any
    // later change must come from the new filter.
    EXPECT_DOUBLE_EQ(tab->reportPlanFactItems()[1]->factValue, 0);
    const int builds = tab->buildCount();
    ASSERT_TRUE(host->tap(*tab->filterButton()));
    settle();
    auto list =
        std::dynamic_pointer_cast<ReportsListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    // The filter screen stores the new period and tells the list.
    auto filter = std::make_shared<ReportsFilterViewController>();
    // Only the start moves. The period now runs from lastBegin to the unchanged end and takes in
    // the expense.
    settings->setReportsBeginDate(lastBegin);
    // The filter object is never shown; it merely serves as the sender that the list's callback
    // expects.
    list->baseViewControllerItemSelected(*filter, {});
    // Leaving the list without picking a kind recomputes the same kind.
    list->backButtonClick();
    settle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // Exactly one build: the change is noted while the list is open and the report is computed
    // when the list closes.
    EXPECT_EQ(tab->buildCount(), builds + 1);
    EXPECT_EQ(tab->showReportType(), ReportsViewController::kPlanActual);
    EXPECT_DOUBLE_EQ(tab->reportPlanFactItems()[1]->factValue, 33);
    settings->setReportsBeginDate(thisBegin);
    settings->setReportsEndDate(thisEnd);
}

TEST_F(ReportsTabTest, AnEmptyPeriodStillBuildsItsViewAndHidesTheIndicator) {
    openTab();
    // No transaction was added, so the load returns no rows. The view must still be built, because
    // it is what shows the empty text the script looks for.
    tab->reportListSelectReports(ReportsViewController::kAllTransactions);
    settle();
    auto report = std::dynamic_pointer_cast<AllTransactionReportView>(tab->reportView());
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->items().empty());
    EXPECT_FALSE(indicatorShown());
    EXPECT_EQ(runScript("expect @EmptyTitle\n"), "");
}

TEST_F(ReportsTabTest, TheCashFlowSwitchStartsAgainOnTheGraphAfterAReload) {
    openTab();
    tab->reportListSelectReports(ReportsViewController::kCashFlow);
    settle();
    ASSERT_EQ(tab->leftButton(), tab->chartButton());
    ASSERT_TRUE(host->tap(*tab->chartButton()));
    settle();
    EXPECT_EQ(tab->chartButton()->normalImageName(), "chartButtonN.png");
    // The tap flips the existing view through the maker's switch function; it does not load or
    // build again.
    EXPECT_EQ(dynamic_cast<RecordedReportView&>(*tab->reportView()).switches, 1);
    EXPECT_FALSE(tab->toggle());
    // The reload is made while the histogram is showing. The new view starts on its graph, so the
    // toggle flag and the button image must return to their first state too, or the next tap would
    // leave them one step out.
    tab->reportsFilterDidChanged();
    settle();
    EXPECT_EQ(tab->chartButton()->normalImageName(), "line_graphN.png");
    EXPECT_TRUE(tab->toggle());
    EXPECT_EQ(runScript("expect \"line_graphN.png\"\n"), "");
    ASSERT_TRUE(host->tap(*tab->chartButton()));
    settle();
    EXPECT_EQ(tab->chartButton()->normalImageName(), "chartButtonN.png");
}

TEST_F(ReportsTabTest, ByDefaultCashFlowAndFutureBalanceAreTheChartViews) {
    addExpense(42.5, inReportPeriod(), food);
    // Puts the real chart makers back over the recording ones before the tab is opened, so its
    // builds use them.
    setReportKindViewMakers(chartMakers);
    openTab();
    tab->reportListSelectReports(ReportsViewController::kCashFlow);
    settle();
    auto cashFlow = std::dynamic_pointer_cast<CashFlowReportView>(tab->reportView());
    ASSERT_TRUE(cashFlow);
    EXPECT_FALSE(cashFlow->graphItems().empty());
    EXPECT_TRUE(cashFlow->isGraph());
    test::writeScreenshotIfAsked(*host, "reports_tab_cash_flow");
    ASSERT_TRUE(host->tap(*tab->chartButton()));
    settle();
    // Read through the pointer taken before the tap, which shows that the same view changed its
    // mode.
    EXPECT_FALSE(cashFlow->isGraph());
    test::writeScreenshotIfAsked(*host, "reports_tab_cash_flow_histogram");

    tab->reportListSelectReports(ReportsViewController::kFutureBalance);
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<FutureBalanceReportView>(tab->reportView()));
    test::writeScreenshotIfAsked(*host, "reports_tab_future_balance");
}

TEST_F(ReportsTabTest, WithMergeOnTheFirstFutureBalanceBuildIsMerged) {
    // A second account gives at least two balance lines to merge. With the fixture's single
    // account the merged and unmerged results could look alike.
    addAccount("Savings");
    // Set before the tab opens, so the first build has to read the stored setting rather than
    // react to a tap on the merge button.
    settings->setFutureBalanceShowMergedData(true);
    openTab();
    tab->reportListSelectReports(ReportsViewController::kFutureBalance);
    settle();
    auto shown = std::dynamic_pointer_cast<RecordedReportView>(tab->reportView());
    ASSERT_TRUE(shown);
    // The tab keeps its unmerged items while the view is handed a single merged line, so merging
    // happens between the two.
    EXPECT_GE(tab->reportFutureBalanceItems().size(), 2u);
    EXPECT_EQ(shown->series.size(), 1u);
    // Compared as a whole name, because the image for the unmerged state, UnMergeN.png, ends in
    // the same letters.
    EXPECT_EQ(leftImage(), "MergeN.png");
    EXPECT_EQ(runScript("expect \"MergeN.png\"\n"), "");
    settings->setFutureBalanceShowMergedData(false);
}

TEST_F(ReportsTabTest, BookChangesMarkTheReportStaleAndCurrencyChangesReloadAVisibleTab) {
    openTab();
    const int builds = tab->buildCount();
    addExpense(12, inReportPeriod(), food);
    settle();
    // A change in the books marks the visible report but does not rebuild it; the mark is used up
    // when the tab next appears.
    EXPECT_TRUE(tab->dataChange());
    EXPECT_EQ(tab->buildCount(), builds);
    // Back on the tab: recomputed once.
    tabs->setSelectedIndex(0);
    settle();
    tabs->setSelectedIndex(ReportsViewController::kReportsTab);
    settle();
    EXPECT_EQ(tab->buildCount(), builds + 1);
    EXPECT_FALSE(tab->dataChange());
    EXPECT_DOUBLE_EQ(tab->reportPlanFactItems()[1]->factValue, 12);

    const auto currencies = store->getLogicForType<Currency>();
    // Notifies the observers of the currency logic without changing a currency. The tab is visible
    // here, so it reloads at once, unlike after the booked expense.
    currencies->perform();
    settle();
    EXPECT_EQ(tab->buildCount(), builds + 2);
    // Another tab on top: only marked.
    tabs->setSelectedIndex(0);
    settle();
    currencies->perform();
    settle();
    // The count stays while another tab is selected, and the mark carries the change until the tab
    // is selected again.
    EXPECT_EQ(tab->buildCount(), builds + 2);
    EXPECT_TRUE(tab->dataChange());
    tabs->setSelectedIndex(ReportsViewController::kReportsTab);
    settle();
    EXPECT_EQ(tab->buildCount(), builds + 3);
    // The report list pushed over the tab: only marked.
    ASSERT_TRUE(host->tap(*tab->filterButton()));
    settle();
    currencies->perform();
    settle();
    // Here the reports tab is still selected but its root is covered by the list. Being the
    // selected tab is not enough for an immediate reload; the report itself has to be on top.
    EXPECT_EQ(tab->buildCount(), builds + 3);
    EXPECT_TRUE(tab->dataChange());
}

TEST_F(ReportsTabTest, DrillDownPagesStackFlipAndReturnOneAtATime) {
    // Groceries with five subcategories, each with an expense.
    const char* names[] = {"Bakery", "Dairy", "Fruit", "Meat", "Drinks"};
    double sum = 10;
    for (const char* name : names) {
        // The sums run 10, 20, 30, 40, 50 under Groceries, so the expense side has one bar at the
        // first level and five at the next.
        auto child = addCategory(name, Categories::kFlowExpense, food);
        addExpense(sum, inReportPeriod(), child);
        sum += 10;
    }
    openTab();
    const double height = tab->view()->bounds().size.height;
    auto graph = std::dynamic_pointer_cast<PlanActualGraphView>(tab->reportView());
    ASSERT_TRUE(graph);
    const auto expenses = tab->reportPlanFactItems()[1];
    ASSERT_EQ(expenses->items.size(), 1u);
    const auto groceries = std::dynamic_pointer_cast<DiagramReportItem>(expenses->items[0]);
    ASSERT_EQ(groceries->items.size(), 5u);

    // A bar without sub-items changes nothing.
    const auto bakery = std::dynamic_pointer_cast<DiagramReportItem>(groceries->items[0]);
    // The step needs an item without children, which this checks; which of the five subcategories
    // comes first does not matter.
    ASSERT_TRUE(bakery->items.empty());
    tab->onPlanActualItemClick(bakery);
    EXPECT_EQ(tab->reportBackgroundView()->subviews().size(), 1u);
    EXPECT_EQ(tab->rightButton(), tab->filterButton());

    // The graph reports its touched bar to the tab.
    ASSERT_TRUE(graph->delegate());
    graph->delegate()->onPlanActualItemClick(expenses);
    settle();
    // The report stays at index 0 and each page is added above it, so the subview count is the
    // drill depth plus one.
    ASSERT_EQ(tab->reportBackgroundView()->subviews().size(), 2u);
    auto first = std::dynamic_pointer_cast<ToggleView>(tab->reportBackgroundView()->subviews()[1]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), expenses->name);
    EXPECT_EQ(first->frame(), ReportsViewController::pageFrame(height));
    // The covered view is faded out but kept in the hierarchy, which lets the way back show it
    // again without a build.
    EXPECT_EQ(tab->reportView()->alpha(), 0);
    EXPECT_EQ(tab->leftButton(), tab->detailBackButton());
    EXPECT_EQ(tab->rightButton(), tab->toggleButton());
    EXPECT_EQ(tab->titleText(), expenses->name);
    EXPECT_FALSE(first->showsDiagram());

    // A bar in the page opens a further page, whose graph scrolls for five rows.
    auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(first->graphView());
    ASSERT_TRUE(scroll);
    // The graph is the last subview of the scroll view. Its delegate leads to the tab as well, so
    // a touch inside a page takes the same path as one in the report.
    auto pageGraph = std::dynamic_pointer_cast<PlanActualGraphView>(scroll->subviews().back());
    ASSERT_TRUE(pageGraph);
    pageGraph->delegate()->onPlanActualItemClick(groceries);
    settle();
    ASSERT_EQ(tab->reportBackgroundView()->subviews().size(), 3u);
    auto second = std::dynamic_pointer_cast<ToggleView>(tab->reportBackgroundView()->subviews()[2]);
    ASSERT_TRUE(second);
    EXPECT_EQ(tab->titleText(), "Groceries");
    EXPECT_EQ(first->alpha(), 0);
    auto secondScroll = std::dynamic_pointer_cast<platform::ScrollView>(second->graphView());
    EXPECT_EQ(secondScroll->contentSize().height,
              ReportsViewController::drillGraphHeight(0, 5, height));
    // For five rows the graph needs 430 points, and it is stretched to the page height less 48
    // when that is larger. At a height of 460 that is max(412, 430) = 430.
    EXPECT_EQ(secondScroll->contentSize().height, std::max(height - 48, 430.0));
    test::writeScreenshotIfAsked(*host, "reports_tab_drill_graph");

    // The toggle shows the pie, and the button the way back to the bars.
    ASSERT_TRUE(host->tap(*tab->toggleButton()));
    settle();
    EXPECT_TRUE(second->showsDiagram());
    // The image names what the next tap will do, not what is showing: diagramN.png while the pie
    // is up, chartN.png while the bars are.
    EXPECT_EQ(tab->toggleButton()->normalImageName(), "diagramN.png");
    auto pie = std::dynamic_pointer_cast<DiagramGraphView>(second->diagramView());
    ASSERT_TRUE(pie);
    EXPECT_TRUE(pie->showSegmentControl());
    // No cloud folder: the page never offers the rating prompt.
    EXPECT_FALSE(pie->needReviewAppear());
    EXPECT_EQ(runScript("expect @FactTitle\nexpect \"diagramN.png\"\ndump\n"), "");
    test::writeScreenshotIfAsked(*host, "reports_tab_drill_diagram");

    // Back, one page at a time.
    ASSERT_TRUE(host->tap(*tab->detailBackButton()));
    settle();
    EXPECT_EQ(tab->reportBackgroundView()->subviews().size(), 2u);
    EXPECT_EQ(tab->titleText(), expenses->name);
    EXPECT_EQ(first->alpha(), 1);
    EXPECT_EQ(first->frame(), ReportsViewController::pageFrame(height));
    // The first page was never flipped, so returning to it must also return the button to its
    // image for the bars.
    EXPECT_EQ(tab->toggleButton()->normalImageName(), "chartN.png");
    EXPECT_EQ(tab->leftButton(), tab->detailBackButton());
    ASSERT_TRUE(host->tap(*tab->detailBackButton()));
    settle();
    EXPECT_EQ(tab->reportBackgroundView()->subviews().size(), 1u);
    EXPECT_EQ(tab->titleText(), localizedString("ReportTypePlanFactInOutcomeName"));
    EXPECT_FALSE(tab->leftButton());
    EXPECT_EQ(tab->rightButton(), tab->filterButton());
    EXPECT_EQ(tab->reportView()->alpha(), 1);

    // Another page starts on its graph again.
    tab->onPlanActualItemClick(expenses);
    settle();
    auto again = std::dynamic_pointer_cast<ToggleView>(tab->reportBackgroundView()->subviews()[1]);
    ASSERT_TRUE(again);
    // The earlier page was left on its pie, yet a new page is a new object and must not inherit
    // that state.
    EXPECT_FALSE(again->showsDiagram());
    EXPECT_EQ(tab->toggleButton()->normalImageName(), "chartN.png");
    // A reload empties the stack.
    tab->reportsFilterDidChanged();
    settle();
    EXPECT_EQ(tab->reportBackgroundView()->subviews().size(), 1u);
    EXPECT_FALSE(tab->leftButton());
}

TEST_F(ReportsTabTest, TheTabLeavesNoObserverBehind) {
    const auto transactions = store->getLogicForType<Transaction>();
    const auto currencies = store->getLogicForType<Currency>();
    // Other objects may already observe these logics, so the test compares with a count taken
    // beforehand instead of with zero.
    const std::size_t before = transactions->observerCount();
    const std::size_t currencyBefore = currencies->observerCount();
    auto screen = ReportsViewController::make();
    EXPECT_EQ(transactions->observerCount(), before + 1);
    EXPECT_EQ(currencies->observerCount(), currencyBefore + 1);
    // Changes before the view loads only mark the report stale.
    transactions->perform();
    host->runUntilIdle();
    EXPECT_TRUE(screen->dataChange());
    // Drops the test's reference. The counts return to their starting values only if the screen is
    // really destroyed, which an observer holding it strongly would prevent.
    screen.reset();
    EXPECT_EQ(transactions->observerCount(), before);
    EXPECT_EQ(currencies->observerCount(), currencyBefore);
    // Posted after the screen is gone. No expectation follows, because the check is that nothing
    // still registered for this notification is called on a dead object.
    platform::NotificationCenter::defaultCenter().postNotificationName("changeLanguage");
    host->runUntilIdle();
}

TEST(ReportsTabGeometry, DrillGraphHeightsFollowTheRowCount) {
    struct Case {
        int kind;
        std::size_t count;
        // Height of the whole page; the graph's share of it is 48 less, so 412 for the 460 used in
        // each row.
        double height;
        double graph;
    };
    // A result above 412 makes the page scroll: 430 by 18 points, 500 by 88 and 414 by 2. Kind 0
    // with four rows needs no more than the 412 available and is given exactly that.
    const Case cases[] = {
        {0, 5, 460, 430}, // scrolls
        {1, 5, 460, 500},
        {0, 4, 460, 412}, // fits the page
        {1, 4, 460, 414}, // scrolls by 2 points
    };
    for (const auto& row : cases)
        EXPECT_EQ(ReportsViewController::drillGraphHeight(row.kind, row.count, row.height),
                  row.graph)
            << row.kind << " " << row.count;
}

} // namespace
} // namespace ledrix
