/*
 * Runs the reports tab: it loads the chosen report on a background queue, builds its view on the
 * main queue and lets the user drill into tree reports. A reload takes a snapshot of its inputs
 * with a generation number, and a result is shown if that number and the report kind are still
 * current. Data changes set a flag that the next appearance acts on, while currency and language
 * changes reload a visible report at once. The subviews of the report background form the
 * drill-down stack, with the report at the bottom and the current page on top.
 */
#include "reports/reports_view_controller.h"

#include "reports/cash_flow_report_view.h"
#include "reports/diagram_graph_view.h"
#include "reports/diagram_report_item_logic.h"
#include "reports/future_balance_report_view.h"
#include "reports/report_filter_future_balance.h"
#include "reports/report_output.h"
#include "reports/report_type_export_view_controller.h"

#include "shell/shell_screens.h"

#include "ui/app_delegate.h"
#include "ui/base_table_view.h"
#include "ui/ui_configuration.h"

#include "logic/accounts/balance_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/payee.h"
#include "store/plan_item.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/operation_queue.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/tab_bar_item.h"

#include <algorithm>
#include <mutex>

namespace ledrix {
namespace {

// The indicator type whose text is "WaitViewTypeGenerateReportString".
constexpr int kReportsIndicatorType = 5;
// The reports tab's second top bar line.
constexpr int kReportsBarLineType = 4;

// Built on first use, so registration from another file's static initialiser finds it ready.
std::mutex& reportKindViewMakersMutex() {
    static std::mutex mutex;
    return mutex;
}

// The cash-flow report view (graph and histogram) and the future-balance chart of this folder.
ReportKindViewMakers chartReportKindViewMakers() {
    ReportKindViewMakers makers;
    makers.cashFlow = [](const platform::Rect& frame, const std::vector<BudgetReportItem>& graph,
                         const std::vector<BudgetReportItem>& histogram) {
        return std::make_shared<CashFlowReportView>(frame, graph, histogram);
    };
    makers.switchCashFlow = [](platform::View& view) {
        // The view arrives as a plain View because the makers can be replaced; one of another
        // class is left unchanged.
        if (auto* report = dynamic_cast<CashFlowReportView*>(&view))
            report->setIsGraph(!report->isGraph());
    };
    makers.futureBalance = [](const platform::Rect& frame) {
        return std::make_shared<FutureBalanceReportView>(frame);
    };
    makers.setFutureBalanceItems = [](platform::View& view, const FutureBalanceSeries& series) {
        if (auto* chart = dynamic_cast<FutureBalanceReportView*>(&view))
            chart->setArrayItemsArray(series);
    };
    return makers;
}

// Starts with this folder's charts. The returned reference is to shared state, so callers hold the
// mutex while they use it.
ReportKindViewMakers& registeredReportKindViewMakers() {
    static ReportKindViewMakers makers = chartReportKindViewMakers();
    return makers;
}

std::shared_ptr<DatabaseProvider> reportsDataProvider() {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        return app->dataProvider();
    return nullptr;
}

std::shared_ptr<BaseSettingsHandler> reportsSettings() {
    // The store's settings come first; without an app delegate or a provider the default handler
    // is used.
    if (const auto store = reportsDataProvider())
        return store->settingsHandler();
    return BaseSettingsHandler::defaultBaseSettingHandler();
}

const char* reportsUsageEvent(int kind) {
    static const char* const events[] = {"ReportPlanFactTap", "ReportAssetsLiabilitiesTap",
                                         "ReportCashFlowTap", "ReportFutureBalanceTap",
                                         "ReportAllTransactionTap"};
    // The kind is the index, so the names must stay in the order of the kind numbers. A kind such
    // as -1 or 5 gives null, which sendUsageEvent ignores.
    return kind >= 0 && kind < 5 ? events[kind] : nullptr;
}

} // namespace

// Hands out a copy, so the makers themselves run without the lock and may call back into the
// registration functions.
ReportKindViewMakers reportKindViewMakers() {
    std::lock_guard lock(reportKindViewMakersMutex());
    return registeredReportKindViewMakers();
}

// Replaces the whole set. A function may be left empty, since the tab tests each one before
// calling it.
void setReportKindViewMakers(ReportKindViewMakers makers) {
    std::lock_guard lock(reportKindViewMakersMutex());
    registeredReportKindViewMakers() = std::move(makers);
}

void registerReportScreens() {
    // Works on a copy of the current set and writes it back, so the makers of the other screens
    // are kept.
    ShellScreens screens = shellScreens();
    screens.reports = [] { return ReportsViewController::make(); };
    setShellScreens(std::move(screens));
}

// --- Bar button ----------------------------------------------------------------------------------

ReportsBarButton::ReportsBarButton(const platform::Rect& frame) : platform::Button(frame) {}

void ReportsBarButton::setImageNames(const std::string& normal, const std::string& highlighted) {
    setNormalImageName(normal);
    highlightedImageName_ = highlighted;
    setBackgroundImage(platform::Image::imageNamed(highlighted), platform::ControlStateHighlighted);
}

// Changes the normal image and its recorded name but leaves the highlighted one as it was.
void ReportsBarButton::setNormalImageName(const std::string& normal) {
    normalImageName_ = normal;
    setBackgroundImage(platform::Image::imageNamed(normal), platform::ControlStateNormal);
}

void ReportsBarButton::describe(platform::ViewDescription& description) const {
    platform::Button::describe(description);
    // The image name stands in for a title, so a description shows which icon the button carries,
    // such as "MergeN.png" or "UnMergeN.png".
    if (!normalImageName_.empty())
        description.texts.push_back(normalImageName_);
}

// --- Drill-down page -----------------------------------------------------------------------------

ToggleView::ToggleView(const platform::Rect& frame, std::shared_ptr<platform::View> graphView,
                       std::shared_ptr<platform::View> diagramView)
    : platform::View(frame), graphView_(std::move(graphView)),
      diagramView_(std::move(diagramView)) {
    setBackgroundColor(platform::Color::clearColor());
    // A page opens on its graph; the diagram stays out of the view tree until the first toggle.
    if (graphView_)
        addSubview(graphView_);
}

bool ToggleView::showsDiagram() const {
    // Read from the view tree instead of a flag, so it cannot disagree with what is attached.
    return diagramView_ && diagramView_->superviewPointer() == this;
}

// True brings the diagram to the front and false the graph. The swap lies between the begin and
// commit calls so that it takes part in the flip.
void ToggleView::setToggle(bool toggle) {
    platform::View::beginAnimations();
    platform::View::setAnimationDuration(ReportsViewController::kFlipAnimation);
    // The flip is applied to the parent view. A page without a parent still swaps its content,
    // just without the transition.
    if (const auto container = superview())
        platform::View::setAnimationTransition(
            toggle ? platform::ViewAnimationTransition::FlipFromRight
                   : platform::ViewAnimationTransition::FlipFromLeft,
            container, true);
    const auto& hidden = toggle ? graphView_ : diagramView_;
    const auto& shown = toggle ? diagramView_ : graphView_;
    // Detaching does not destroy the view, since the member still owns it for the way back.
    if (hidden)
        hidden->removeFromSuperview();
    if (shown)
        addSubview(shown);
    platform::View::commitAnimations();
}

// --- The tab -------------------------------------------------------------------------------------

std::shared_ptr<ReportsViewController> ReportsViewController::make() {
    // Creation takes two steps because registering needs shared_from_this, which throws inside a
    // constructor, where no shared pointer owns the object yet. A tab made without this function
    // hears of no changes.
    auto tab = std::make_shared<ReportsViewController>();
    tab->registerObservers();
    return tab;
}

ReportsViewController::ReportsViewController() : UIBaseViewController(WithBackground{}) {
    setTabBarItem(std::make_shared<platform::TabBarItem>(
        localizedString("ReportsPageTitle"), platform::Image::imageNamed("report.png"), 0));
}

ReportsViewController::~ReportsViewController() {
    // Undoes registerObservers: the logics were collected there so that they can be released here
    // without asking the store again.
    for (const auto& logic : observedLogics_)
        logic->removeTarget(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void ReportsViewController::registerObservers() {
    const auto self = std::static_pointer_cast<ReportsViewController>(shared_from_this());
    if (const auto store = reportsDataProvider()) {
        // A change in one of these six merely marks the report as stale, so a burst of edits costs
        // one reload at the next appearance.
        const std::shared_ptr<BaseLogic> stale[] = {
            store->getLogicForType<Transaction>(), store->getLogicForType<Balance>(),
            store->getLogicForType<PlanItem>(),    store->getLogicForType<Categories>(),
            store->getLogicForType<ClassType>(),   store->getLogicForType<Payee>(),
        };
        for (const auto& logic : stale) {
            if (!logic)
                continue;
            logic->addTarget(self, &ReportsViewController::dataChanged);
            observedLogics_.push_back(logic);
        }
        // A currency change takes the forced path, which reloads at once if the report is on
        // screen.
        if (std::shared_ptr<BaseLogic> currencies = store->getLogicForType<Currency>()) {
            currencies->addTarget(self, &ReportsViewController::dataChangedForce);
            observedLogics_.push_back(currencies);
        }
        // Stays null when there is no store; the loading code then yields an empty report.
        diagramLogic_ = store->getLogicForType<DiagramReportItem>();
    }
    const std::weak_ptr<ReportsViewController> weakSelf = self;
    platform::NotificationCenter::defaultCenter().addObserver(
        self, "changeLanguage", nullptr, [weakSelf](const platform::Notification&) {
            // The handler touches views, so it is moved to the main queue. Both blocks hold the
            // tab weakly because they can outlive it.
            platform::OperationQueue::mainQueue().addOperationWithBlock([weakSelf] {
                if (const auto tab = weakSelf.lock()) {
                    tab->setLocalizedText();
                    // The report's rows carry names made in the former language ("Income"):
                    // they are made anew, now when the report shows, else when it next does.
                    tab->dataChangedForce();
                }
            });
        });
}

std::string ReportsViewController::titleKeyForReport(int kind) {
    switch (kind) {
    case kPlanActual:
        return "ReportTypePlanFactInOutcomeName";
    case kAssetsLiabilities:
        return "ReportTypeBalanceName";
    case kCashFlow:
        return "ReportTypeBudgetName";
    case kFutureBalance:
        return "FutureBalanceReportTitle";
    case kAllTransactions:
        return "TransactionsPageTitle";
    default:
        return "ReportsPageTitle";
    }
}

double ReportsViewController::drillGraphHeight(int kind, std::size_t count, double height) {
    const double available = height - 48;
    // Rows take 86 points each. At height 480 the area is 432: five rows need 430, so 432 is used,
    // while six need 516 and the page scrolls. For assets and liabilities 70 is added, so five
    // rows already need 500.
    const double rows = 86.0 * static_cast<double>(count) + (kind == kAssetsLiabilities ? 70 : 0);
    return available > rows ? available : rows;
}

std::shared_ptr<ReportsBarButton>
ReportsViewController::makeImageButton(const platform::Rect& frame, const std::string& normal,
                                       const std::string& highlighted,
                                       void (ReportsViewController::*action)()) {
    auto button = std::make_shared<ReportsBarButton>(frame);
    button->setImageNames(normal, highlighted);
    button->addTarget(std::static_pointer_cast<ReportsViewController>(shared_from_this()), action,
                      platform::ControlEventTouchUpInside);
    return button;
}

// Builds the fixed parts once. The order of addSubview calls is the stacking order: report area,
// then load indicator, then the decorative frame. The bar buttons are created here but enter the
// bar later through setLeftButton and setRightButton.
void ReportsViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    sendUsageEvent("ReportTabTap");
    const auto self = std::static_pointer_cast<ReportsViewController>(shared_from_this());
    const auto root = view();
    const platform::Rect bounds = root->bounds();

    if (titleLabel()) {
        root->addSubview(titleLabel());
        titleLabel()->setTextColor(UIConfiguration::systemWhiteColor());
        titleLabel()->setFont(platform::Font::boldSystemFontOfSize(16));
    }
    root->addSubview(
        UIConfiguration::topBarLineViewWithBackgroundFrame(bounds, kReportsBarLineType));
    root->addSubview(
        UIConfiguration::reportBackgroundViewWithFrame(reportFrame(bounds.size.height)));
    // Holds nothing but the report view and its drill-down pages, because their number tells how
    // deep the user is.
    reportBackgroundView_ = std::make_shared<platform::View>(bounds);
    reportBackgroundView_->setBackgroundColor(platform::Color::clearColor());
    root->addSubview(reportBackgroundView_);

    filterButton_ = UIConfiguration::buttonIPadWithFrame({237, 11, 70, 24},
                                                         localizedString("ReportFiltrTitle"));
    filterButton_->addTarget(self, &ReportsViewController::filterButtonClick,
                             platform::ControlEventTouchUpInside);
    detailBackButton_ =
        UIConfiguration::buttonIPadWithFrame({13, 11, 70, 24}, localizedString("BackButtonTitle"));
    detailBackButton_->addTarget(self, &ReportsViewController::detailBackButtonClick,
                                 platform::ControlEventTouchUpInside);
    // This button and the cash-flow button below share one handler, which tells them apart by the
    // current report kind.
    toggleButton_ = makeImageButton({252, 11, 54, 24}, "chartN.png", "chartH.png",
                                    &ReportsViewController::toggleButtonClick);
    chartButton_ = makeImageButton({10, 11, 54, 24}, "line_graphN.png", "line_graphH.png",
                                   &ReportsViewController::toggleButtonClick);
    futureBalanceFiltrButton_ = std::make_shared<ReportsBarButton>(platform::Rect{10, 11, 54, 24});
    // This icon is provisional; building the future-balance report sets the one that fits the
    // merge setting.
    futureBalanceFiltrButton_->setNormalImageName("MergeN.png");
    futureBalanceFiltrButton_->addTarget(self, &ReportsViewController::futureBalanceFilterTap,
                                         platform::ControlEventTouchUpInside);
    // Created without a title, since setLocalizedText gives it its picture.
    emailButton_ = UIConfiguration::buttonIPadWithFrame({13, 11, 54, 24}, "");
    emailButton_->addTarget(self, &ReportsViewController::emailButtonClick,
                            platform::ControlEventTouchUpInside);
    setRightButton(filterButton_);

    loadIndicatorView_ = std::make_shared<LoadIndicatorView>(reportBackgroundView_->frame());
    loadIndicatorView_->setIndicatorType(kReportsIndicatorType);
    loadIndicatorView_->setLoadIndicatorColor(platform::Color::brownColor());
    // The indicator covers the report area, so touches have to pass through it.
    loadIndicatorView_->setUserInteractionEnabled(false);
    root->addSubview(loadIndicatorView_);

    frameOverlay_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("reportsFrame.png"));
    frameOverlay_->setFrame(bounds);
    frameOverlay_->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                                       platform::ViewAutoresizingFlexibleHeight);
    // The overlay spans the whole screen on top of the other views and would otherwise swallow
    // their taps.
    frameOverlay_->setUserInteractionEnabled(false);
    root->addSubview(frameOverlay_);
    if (titleLabel())
        titleLabel()->setFrame({80, 7, 160, 30});

    showReportType_ = kPlanActual;
    toggle_ = true;
    // Makes the first viewDidAppear load a report. The kind above must be set before
    // setLocalizedText, which takes the title from it.
    dataChange_ = true;
    setLocalizedText();
}

void ReportsViewController::viewDidAppear(bool animated) {
    UIBaseViewController::viewDidAppear(animated);
    // Returning from a pushed screen with nothing changed keeps the built report and its open
    // pages.
    if (dataChange_)
        reloadReport();
    if (backgroundImageView())
        backgroundImageView()->setFrame(view()->bounds());
}

// Called both before and after the view is loaded: the tab titles are set in either case, the rest
// once the buttons exist.
void ReportsViewController::setLocalizedText() {
    const std::string title = localizedString("ReportsPageTitle");
    tabBarItem()->setTitle(title);
    if (const auto navigation = navigationController())
        navigation->tabBarItem()->setTitle(title);
    if (!isViewLoaded() || !filterButton_)
        return;
    filterButton_->setTitle(title, platform::ControlStateNormal);
    filterButton_->setTitle(title, platform::ControlStateHighlighted);
    const std::string back = localizedString("BackButtonTitle");
    detailBackButton_->setTitle(back, platform::ControlStateNormal);
    detailBackButton_->setTitle(back, platform::ControlStateHighlighted);
    const auto action = platform::Image::imageNamed("action.png");
    for (const unsigned state : {platform::ControlStateNormal, platform::ControlStateHighlighted,
                                 platform::ControlStateSelected})
        emailButton_->setBackgroundImage(action, state);
    // A drill-down page keeps its own title.
    if (reportBackgroundView_->subviews().size() < 2)
        setTitleForReport(showReportType_);
    // Lets the view draw its own texts again in the new language.
    if (reportView_)
        reportView_->setNeedsDisplay();
}

void ReportsViewController::setTitleForReport(int kind) {
    setTitleText(localizedString(titleKeyForReport(kind)));
}

std::shared_ptr<platform::Queue> ReportsViewController::loadQueue() {
    // Null until viewDidLoad has made the indicator, which owns the queue that the loads run on.
    return loadIndicatorView_ ? loadIndicatorView_->q_loadData() : nullptr;
}

void ReportsViewController::sendUsageEvent(const char* name) const {
    if (!name)
        return;
    if (const auto reporter = ZembraLedrixAppDelegate::analyticsReporter())
        reporter->logEvent(name);
}

// Clears the area and resets the bar to its basic state. It runs when a load is requested and
// again when the result is built, so whatever was put there in between is removed too.
void ReportsViewController::prepareShowReport() {
    // A copy of the list, because removing a page changes the original during the walk.
    const auto pages = reportBackgroundView_->subviews();
    for (const auto& page : pages)
        page->removeFromSuperview();
    reportView_.reset();
    setTitleForReport(showReportType_);
    loadIndicatorView_->showLoadIndicator();
    // No left button by default; buildReport adds the one that suits the report kind.
    setLeftButton(nullptr);
    setRightButton(filterButton_);
    dataChange_ = false;
}

void ReportsViewController::reloadReport() {
    // Before the view is loaded there is nowhere to show a report; the first appearance loads it.
    if (!isViewLoaded() || !loadIndicatorView_)
        return;
    prepareShowReport();
    // Everything read from settings and views is gathered here on the main thread, so the load
    // queue works on plain values.
    LoadRequest request;
    request.kind = showReportType_;
    // If loads 4 and 5 overlap, the counter stands at 5 when the result of 4 arrives, and that
    // result is dropped.
    request.generation = ++generation_;
    if (const auto settings = reportsSettings()) {
        request.beginDate = settings->reportsBeginDate();
        request.endDate = settings->reportsEndDate();
    }
    // The transaction rows are prepared for this width in the background, so it must be the width
    // of the table built later.
    request.allTransactionsWidth = reportFrame(view()->bounds().size.height).size.width;
    request.currencySymbol = AllTransactionView::defaultCurrencySymbol();
    const std::weak_ptr<ReportsViewController> weakSelf =
        std::static_pointer_cast<ReportsViewController>(shared_from_this());
    auto queue = loadQueue();
    auto diagramLogic = diagramLogic_;
    std::shared_ptr<CategoryLogic> categoryLogic;
    if (const auto store = reportsDataProvider())
        categoryLogic = store->getLogicForType<Categories>();
    // The block owns its logic objects and holds the tab weakly, so a running load does not keep a
    // closed tab alive.
    queue->async([weakSelf, request, diagramLogic, categoryLogic] {
        LoadedReport loaded = loadDataForReport(request, diagramLogic, categoryLogic);
        // Views are built on the main queue. The lambda is mutable because a const capture could
        // not be moved on into buildReport.
        platform::Queue::main().async([weakSelf, loaded = std::move(loaded)]() mutable {
            if (const auto tab = weakSelf.lock())
                tab->buildReport(std::move(loaded));
        });
    });
}

ReportsViewController::LoadedReport
ReportsViewController::loadDataForReport(const LoadRequest& request,
                                         const std::shared_ptr<DiagramReportItemLogic>& reports,
                                         const std::shared_ptr<CategoryLogic>& categories) {
    // Runs on the load queue and uses its arguments alone, no state of the tab. Just the fields of
    // the requested kind are filled; a missing logic leaves them empty, which still leads to a
    // finished report.
    LoadedReport loaded;
    loaded.kind = request.kind;
    loaded.generation = request.generation;
    switch (request.kind) {
    case kPlanActual:
        if (reports) {
            loaded.planFact = reports->dataPlanActual(request.beginDate, request.endDate);
            // Travels with the rows so that a drill-down page can later decide on it without
            // asking the logic again.
            loaded.reviewLevel = reports->needReviewAppear();
        }
        break;
    case kAssetsLiabilities:
        if (reports)
            loaded.assetsLiabilities = reports->dataAssetsLiabilities();
        break;
    case kCashFlow:
        if (categories) {
            loaded.cashFlowGraph =
                categories->getArrayForCashFlowGraphFrom(request.beginDate, request.endDate);
            // Derived from the graph steps just computed, so the order of these two calls matters.
            loaded.cashFlowAccumulative =
                categories->getArrayForCashFlowGraphFromAccumulativeFromArray(
                    loaded.cashFlowGraph, request.beginDate, request.endDate);
        }
        break;
    case kFutureBalance:
        if (reports)
            loaded.futureBalance = reports->dataFutureBalance();
        break;
    case kAllTransactions: {
        std::vector<std::shared_ptr<Transaction>> transactions;
        if (reports)
            transactions = reports->dataTransactions();
        // Also called with an empty list, so the table receives prepared items in either case.
        loaded.allTransactions = AllTransactionView::prepareItems(
            std::move(transactions), request.allTransactionsWidth, request.currencySymbol);
        break;
    }
    default:
        break;
    }
    return loaded;
}

void ReportsViewController::buildReport(LoadedReport loaded) {
    // A newer reload is on its way and builds its own view.
    if (loaded.generation != generation_ || loaded.kind != showReportType_)
        return;
    // Removes the former view and any page opened while the load was running.
    prepareShowReport();
    // The icon and toggle_ are reset together, because the next tap chooses both the new icon and
    // the flip direction from toggle_.
    chartButton_->setImageNames("line_graphN.png", "line_graphH.png");
    toggle_ = true;
    // Counted when a report is really built, so results dropped above are not reported.
    sendUsageEvent(reportsUsageEvent(loaded.kind));

    const double height = view()->bounds().size.height;
    const platform::Rect chartFrame = pageFrame(height);
    const auto self = std::static_pointer_cast<ReportsViewController>(shared_from_this());
    // One copy serves the whole build, so a registration made meanwhile cannot mix two sets.
    const ReportKindViewMakers makers = reportKindViewMakers();
    std::shared_ptr<platform::View> built;
    switch (loaded.kind) {
    case kPlanActual: {
        // The rows are kept in the tab as well as handed to the graph.
        reportPlanFactItems_ = std::move(loaded.planFact);
        reviewLevel_ = loaded.reviewLevel;
        auto graph = std::make_shared<PlanActualGraphView>(chartFrame, reportPlanFactItems_);
        // The tab is the graph's delegate: a tap on a bar comes back through onPlanActualItemClick
        // and opens the next page.
        graph->setDelegate(std::static_pointer_cast<PlanActualGraphViewDelegate>(self));
        built = graph;
        break;
    }
    case kAssetsLiabilities: {
        reportAssetsLiabilitiesItems_ = std::move(loaded.assetsLiabilities);
        auto graph =
            std::make_shared<AssetsLiabilitiesGraphView>(chartFrame, reportAssetsLiabilitiesItems_);
        graph->setDelegate(std::static_pointer_cast<AssetsLiabilitiesGraphViewDelegate>(self));
        built = graph;
        break;
    }
    case kCashFlow:
        reportCashFlowGraphItems_ = std::move(loaded.cashFlowGraph);
        reportCashFlowGraphAccumulativeItems_ = std::move(loaded.cashFlowAccumulative);
        if (makers.cashFlow)
            built = makers.cashFlow(chartFrame, reportCashFlowGraphItems_,
                                    reportCashFlowGraphAccumulativeItems_);
        setLeftButton(chartButton_);
        break;
    case kFutureBalance:
        reportFutureBalanceItems_ = std::move(loaded.futureBalance);
        if (makers.futureBalance) {
            built = makers.futureBalance(chartFrame);
            // The chart gets the prepared series, not the loaded list, which stays complete for
            // the filter screen.
            if (built && makers.setFutureBalanceItems)
                makers.setFutureBalanceItems(*built, preparedFutureBalanceItems());
        }
        setFutureBalanceButtonImage();
        setLeftButton(futureBalanceFiltrButton_);
        break;
    case kAllTransactions: {
        reportAllTransactionItems_ = std::move(loaded.allTransactions);
        // Uses the full report frame, whose width the rows were prepared for, and not the page
        // frame of the charts.
        auto table = std::make_shared<AllTransactionReportView>(reportFrame(height));
        table->setPreparedItems(reportAllTransactionItems_);
        built = table;
        setLeftButton(emailButton_);
        break;
    }
    default:
        break;
    }
    // A kind whose view is not registered still gets its (empty) report area.
    if (!built) {
        built = std::make_shared<platform::View>(chartFrame);
        built->setBackgroundColor(platform::Color::clearColor());
    }
    reportView_ = built;
    setTitleForReport(loaded.kind);
    reportBackgroundView_->addSubview(reportView_);
    // Hidden last, once the view is in place. The empty area made for an unknown kind passes here
    // too, so the indicator does not stay on.
    loadIndicatorView_->hideLoadIndicator();
    ++buildCount_;
}

void ReportsViewController::dataChanged() {
    dataChange_ = true;
}

// The flag is set first, so the change is remembered even when the checks below find the report
// out of sight.
void ReportsViewController::dataChangedForce() {
    dataChange_ = true;
    if (!isViewLoaded())
        return;
    const auto tabs = tabBarController();
    const auto navigation = navigationController();
    // Reloads when this tab is selected and no other screen lies over it; otherwise viewDidAppear
    // picks up the flag.
    if (!tabs || tabs->selectedIndex() != kReportsTab || !navigation ||
        navigation->topViewController().get() != this)
        return;
    reloadReport();
}

void ReportsViewController::filterButtonClick() {
    auto list = std::make_shared<ReportsListViewController>();
    // The cast goes through the concrete class because shared_from_this yields a base type that is
    // not related to the delegate interface.
    list->setReportsListDelegate(std::static_pointer_cast<ReportsListViewControllerDelegate>(
        std::static_pointer_cast<ReportsViewController>(shared_from_this())));
    if (const auto navigation = navigationController())
        navigation->pushViewController(list, true);
}

void ReportsViewController::reportListSelectReports(int reportKind) {
    // Set before the reload, which copies it into the request. A load still running for the former
    // kind is then rejected on arrival.
    showReportType_ = reportKind;
    reloadReport();
}

void ReportsViewController::reportsFilterDidChanged() {
    reloadReport();
}

void ReportsViewController::futureBalanceFilterTap() {
    auto filter = std::make_shared<FutureBalanceFiltrViewController>();
    // The filter gets the complete list, unchecked series included, so that they can be switched
    // on.
    filter->setItemsArray(reportFutureBalanceItems_);
    filter->setDelegate(std::static_pointer_cast<UIBaseViewControllerDelegate>(
        std::static_pointer_cast<ReportsViewController>(shared_from_this())));
    if (const auto navigation = navigationController())
        navigation->pushViewController(filter, true);
}

FutureBalanceSeries ReportsViewController::preparedFutureBalanceItems() const {
    // Selection comes before merging, so unchecked accounts do not enter the merged sum.
    auto checked = DiagramReportItemLogic::dataOnlyCheckedFutureBalance(reportFutureBalanceItems_);
    const auto settings = reportsSettings();
    if (settings && settings->futureBalanceShowMergedData())
        return DiagramReportItemLogic::dataMergeFutureBalance(checked);
    return checked;
}

void ReportsViewController::setFutureBalanceButtonImage() {
    const auto settings = reportsSettings();
    // Without settings the unmerged icon is shown, in line with preparedFutureBalanceItems, which
    // then does not merge.
    futureBalanceFiltrButton_->setNormalImageName(
        settings && settings->futureBalanceShowMergedData() ? "MergeN.png" : "UnMergeN.png");
}

// Both pushed screens report here, so the sender's class decides what the item means; senders of
// other classes are ignored.
void ReportsViewController::baseViewControllerItemSelected(UIBaseViewController& sender,
                                                           const std::any& item) {
    if (dynamic_cast<ReportTypeExportViewController*>(&sender)) {
        // The pointer form of any_cast gives null for another type instead of throwing.
        const int* choice = std::any_cast<int>(&item);
        const auto self = std::static_pointer_cast<platform::ViewController>(shared_from_this());
        // Printing is absent here because the export screen runs it by itself.
        if (choice && *choice == ReportOutputSheet::kEmail)
            ReportOutputSheet::subEmailButtonClick(self);
        else if (choice && *choice == ReportOutputSheet::kFileSharing)
            ReportOutputSheet::iTunesButtonClick(self);
        return;
    }
    if (!dynamic_cast<FutureBalanceFiltrViewController*>(&sender))
        return;
    const ReportKindViewMakers makers = reportKindViewMakers();
    // Capturing the raw pointer is fine for this lambda because it is called within this function
    // alone and not stored.
    auto refresh = [this, makers] {
        if (reportView_ && makers.setFutureBalanceItems && showReportType_ == kFutureBalance)
            makers.setFutureBalanceItems(*reportView_, preparedFutureBalanceItems());
    };
    std::shared_ptr<FutureBalanceReportItem> series;
    if (const auto* chosen = std::any_cast<std::shared_ptr<FutureBalanceReportItem>>(&item))
        series = *chosen;
    // An item without a series means that no single account was changed, so redrawing from the
    // loaded data is enough.
    if (!series) {
        refresh();
        setTitleForReport(showReportType_);
    } else if (series->isChecked && !series->valueArray && diagramLogic_) {
        // The series is filled on a copy off the main thread, so that nothing drawing the
        // original sees it half made; its points then move over to the original.
        loadIndicatorView_->showLoadIndicator();
        // Copies the account and colours; the points are still absent and are filled into the
        // copy.
        auto copy = std::make_shared<FutureBalanceReportItem>(*series);
        const std::weak_ptr<ReportsViewController> weakSelf =
            std::static_pointer_cast<ReportsViewController>(shared_from_this());
        auto logic = diagramLogic_;
        loadQueue()->async([weakSelf, logic, copy, series] {
            logic->fillDataFutureBalanceItem(copy);
            platform::Queue::main().async([weakSelf, copy, series] {
                // Runs on the main queue and before the tab is checked, so the series gets its
                // points even if the tab has closed.
                series->valueArray = std::move(copy->valueArray);
                // The points refer to their series weakly. The copy dies with this block, so they
                // are tied to the original, from which they then take their colours.
                if (series->valueArray)
                    for (const auto& point : *series->valueArray)
                        point->balanceReportItem = series;
                const auto tab = weakSelf.lock();
                if (!tab)
                    return;
                // Makers and report kind are looked up again because both may have changed during
                // the fill.
                const ReportKindViewMakers current = reportKindViewMakers();
                if (tab->reportView_ && current.setFutureBalanceItems &&
                    tab->showReportType_ == kFutureBalance)
                    current.setFutureBalanceItems(*tab->reportView_,
                                                  tab->preparedFutureBalanceItems());
                tab->loadIndicatorView_->hideLoadIndicator();
            });
        });
    } else {
        // An unchecked series needs no points, and one already filled keeps them, so a redraw is
        // enough.
        refresh();
    }
    // Runs for each outcome of a filter choice, without waiting for a background fill.
    setFutureBalanceButtonImage();
}

// toggle_ tells what the next tap will do. The first tap finds true, turns the page to the
// diagram, shows the "diagramN.png" icon and leaves false; the second finds false, returns to the
// graph, restores "chartN.png" and leaves true.
void ReportsViewController::toggleButtonClick() {
    const bool pages = showReportType_ == kPlanActual || showReportType_ == kAssetsLiabilities;
    // The other report kinds have no second form to switch to.
    if (!pages && showReportType_ != kCashFlow)
        return;
    const auto& button = pages ? toggleButton_ : chartButton_;
    button->setUserInteractionEnabled(false);
    if (pages) {
        // The last subview is the page on top. The bottom report is not a ToggleView, so the cast
        // gives null and nothing turns.
        if (const auto page = std::dynamic_pointer_cast<ToggleView>(
                reportBackgroundView_->subviews().empty()
                    ? nullptr
                    : reportBackgroundView_->subviews().back()))
            page->setToggle(toggle_);
    } else if (reportView_) {
        // The cash-flow view is told to switch, not what to show: it inverts its own state, which
        // is why a rebuild resets toggle_ along with the view.
        if (const auto makers = reportKindViewMakers(); makers.switchCashFlow)
            makers.switchCashFlow(*reportView_);
    }
    platform::View::beginAnimations();
    platform::View::setAnimationDuration(kFlipAnimation);
    platform::View::setAnimationTransition(toggle_
                                               ? platform::ViewAnimationTransition::FlipFromRight
                                               : platform::ViewAnimationTransition::FlipFromLeft,
                                           button, true);
    if (pages) {
        if (toggle_)
            button->setImageNames("diagramN.png", "diagramH.png");
        else
            button->setImageNames("chartN.png", "chartH.png");
    } else {
        if (toggle_)
            button->setImageNames("chartButtonN.png", "chartButtonH.png");
        else
            button->setImageNames("line_graphN.png", "line_graphH.png");
    }
    platform::View::commitAnimations();
    // Inverted last, because the page, the flip direction and the icon above must agree on the old
    // value.
    toggle_ = !toggle_;
    button->setUserInteractionEnabled(true);
}

void ReportsViewController::emailButtonClick() {
    ReportOutputSheet::showInScreen(
        std::static_pointer_cast<platform::ViewController>(shared_from_this()));
}

void ReportsViewController::onPlanActualItemClick(const std::shared_ptr<DiagramReportItem>& item) {
    // The item's income mark is passed along, since the page's own rows are built from its
    // children.
    if (item)
        openPage(item, kPlanActual, item->isIncome);
}

void ReportsViewController::onAssetsLiabilitiesItemClick(const std::shared_ptr<ReportItem>& item) {
    if (item)
        openPage(item, kAssetsLiabilities, false);
}

void ReportsViewController::openPage(const std::shared_ptr<ReportItem>& item, int kind,
                                     bool isIncome) {
    // A leaf has nothing to break down, so a tap on it leaves the page as it is.
    if (item->items.empty() || !isViewLoaded())
        return;
    // A new page opens on its graph, so button and state start over, whatever the last page
    // showed.
    toggle_ = true;
    toggleButton_->setImageNames("chartN.png", "chartH.png");
    const double height = view()->bounds().size.height;
    const double pageWidth = pageFrame(height).size.width;
    const double pageHeight = pageFrame(height).size.height;
    const double graphHeight = drillGraphHeight(kind, item->items.size(), height);
    const auto self = std::static_pointer_cast<ReportsViewController>(shared_from_this());

    std::shared_ptr<platform::View> graph;
    if (kind == kPlanActual) {
        PlanActualGraphView::Items nodes;
        // Children without plan and fact figures are left out of the bars, while the diagram below
        // still receives the full list.
        for (const auto& child : item->items)
            if (auto node = std::dynamic_pointer_cast<DiagramReportItem>(child))
                nodes.push_back(std::move(node));
        auto bars = std::make_shared<PlanActualGraphView>(
            platform::Rect{0, 0, pageWidth, graphHeight}, std::move(nodes));
        // The same delegate as on the report itself, so a tap on a child opens a further page, as
        // deep as the tree goes.
        bars->setDelegate(std::static_pointer_cast<PlanActualGraphViewDelegate>(self));
        graph = bars;
    } else {
        auto bars = std::make_shared<AssetsLiabilitiesGraphView>(
            platform::Rect{0, 0, pageWidth, graphHeight}, item->items);
        bars->setDelegate(std::static_pointer_cast<AssetsLiabilitiesGraphViewDelegate>(self));
        graph = bars;
    }
    auto scroll =
        std::make_shared<platform::ScrollView>(platform::Rect{0, 0, pageWidth, pageHeight});
    scroll->setBackgroundColor(platform::Color::clearColor());
    scroll->setIndicatorStyle(platform::ScrollViewIndicatorStyle::White);
    // The scroll view is as high as the page and its content as high as the graph; the difference
    // is what scrolls.
    scroll->setContentSize(graph->frame().size);
    scroll->addSubview(graph);

    auto diagram =
        DiagramGraphView::make({0, 0, pageWidth, pageHeight}, item->items, kind == kPlanActual);
    if (kind == kPlanActual) {
        const int level = reviewLevel_;
        // Level 1 qualifies for both sides, 2 for expenses and 3 for income. With level 3 an
        // income page qualifies and an expense page does not.
        const bool qualifies = level == 1 || (level == 3 && isIncome) || (level == 2 && !isIncome);
        // The settings have the last word; without them the diagram keeps its own default.
        if (const auto settings = reportsSettings())
            diagram->setNeedReviewAppear(settings->needReviewAppearNow(qualifies));
    }
    toggleNavigationWithTitle(item->name, scroll, diagram);
}

void ReportsViewController::toggleNavigationWithTitle(const std::string& title,
                                                      std::shared_ptr<platform::View> graphView,
                                                      std::shared_ptr<platform::View> diagramView) {
    const double height = view()->bounds().size.height;
    const platform::Rect page = pageFrame(height);
    auto toggleView =
        std::make_shared<ToggleView>(page, std::move(graphView), std::move(diagramView));
    toggleView->setTitle(title);
    // Placed just beyond the right edge before the animation begins, so that the frame set inside
    // it makes the page slide in.
    toggleView->setFrame({reportBackgroundView_->frame().size.width, page.minY(), page.size.width,
                          page.size.height});
    platform::View::beginAnimations();
    platform::View::setAnimationDuration(kPageAnimation);
    platform::View::setAnimationCurve(platform::ViewAnimationCurve::EaseOut);
    reportBackgroundView_->addSubview(toggleView);
    setLeftButton(detailBackButton_);
    setRightButton(toggleButton_);
    setTitleText(title);
    toggleView->setFrame(page);
    platform::View::commitAnimations();
    // The pages below are made transparent but stay attached, because going back finds them by
    // their place in the list.
    for (const auto& subview : reportBackgroundView_->subviews())
        if (subview != toggleView)
            subview->setAlpha(0);
}

void ReportsViewController::detailBackButtonClick() {
    if (showReportType_ != kPlanActual && showReportType_ != kAssetsLiabilities)
        return;
    // With one subview the report itself is on top, and removing it would leave the area empty.
    if (reportBackgroundView_->subviews().size() < 2)
        return;
    // Fits the revealed page: pages are opened from bars, as the diagram gets no delegate here, so
    // that page was left showing its graph.
    toggle_ = true;
    toggleButton_->setImageNames("chartN.png", "chartH.png");
    reportBackgroundView_->subviews().back()->removeFromSuperview();
    // Taken after the removal, so the last subview is now the page beneath.
    const auto revealed = reportBackgroundView_->subviews().back();
    const double height = view()->bounds().size.height;
    // Starts to the left of the screen and slides in from there, the reverse of opening a page.
    revealed->setFrame({-320, 39, reportFrame(height).size.width, height - 48});
    // Undoes the transparency it was given when the next page opened over it.
    revealed->setAlpha(1);
    platform::View::beginAnimations();
    platform::View::setAnimationDuration(kPageAnimation);
    platform::View::setAnimationCurve(platform::ViewAnimationCurve::EaseOut);
    revealed->setFrame(pageFrame(height));
    // The bottom report is not a ToggleView and has no title of its own; the branch below sets it
    // from the report kind.
    if (const auto page = std::dynamic_pointer_cast<ToggleView>(revealed))
        setTitleText(page->title());
    // Back at the report itself, the bar returns to the state prepareShowReport gives it: no left
    // button, and the filter on the right.
    if (reportBackgroundView_->subviews().size() < 2) {
        setLeftButton(nullptr);
        if (reportView_)
            reportView_->setAlpha(1);
        setRightButton(filterButton_);
        setTitleForReport(showReportType_);
    }
    platform::View::commitAnimations();
}

} // namespace ledrix
