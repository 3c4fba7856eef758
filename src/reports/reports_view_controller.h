// The reports tab: one report at a time, of the kind, period and filter the user chose in the
// report list that its right-hand button opens.
//
//   kind 0  plan against actual   PlanActualGraphView (bars drill down)
//   kind 1  assets, liabilities    AssetsLiabilitiesGraphView (bars drill down)
//   kind 2  cash flow              the cash-flow report view (graph and histogram)
//   kind 3  future balance         the future-balance chart (with its series filter)
//   kind 4  all transactions       AllTransactionReportView
//
// Design notes (invariants):
//  1. Report data is never computed on the main thread. A reload clears the report area and shows
//     the load indicator on the main thread, loads on the indicator's serial queue, and builds the
//     view back on the main queue.
//  2. Every reload takes the next generation number. A build runs only when its generation is
//     still the latest, so of several reloads only the last one's view is built; it builds from
//     the data its own load handed it, never from data another load may be writing.
//  3. The item properties (the last data of each kind) are written on the main thread only.
//  4. Book changes only mark the report stale (it is rebuilt when the tab is shown again); a
//     currency change reloads at once when the tab is on screen with nothing pushed over it.
//  5. The report container holds the report view first, then the drill-down pages; only the top
//     one is visible. A reload empties it.
//
// The cash-flow and future-balance views are made through ReportKindViewMakers: by default the
// cash-flow report view and the future-balance chart; tests may register others, and a kind
// without its maker shows an empty report area.
#pragma once

#include "reports/all_transaction_report_view.h"
#include "reports/diagram_report_item_logic.h"
#include "reports/line_graph_view.h"
#include "reports/report_filter_view_controller.h"
#include "reports/report_items.h"

#include "ui/base_view_controller.h"

#include "logic/budgets/budget_report_item.h"

#include "platform/foundation/date.h"
#include "platform/uikit/button.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ImageView;
class ScrollView;
} // namespace platform

namespace ledrix {

class BaseLogic;
class CategoryLogic;
class DiagramGraphView;
class DiagramReportItemLogic;
class LoadIndicatorView;

using FutureBalanceSeries = std::vector<std::shared_ptr<FutureBalanceReportItem>>;

// The report views of kinds 2 and 3.
struct ReportKindViewMakers {
    // The cash-flow view at `frame` with the running (graph) and per-step (histogram) series.
    std::function<std::shared_ptr<platform::View>(const platform::Rect& frame,
                                                  const std::vector<BudgetReportItem>& graph,
                                                  const std::vector<BudgetReportItem>& histogram)>
        cashFlow;
    // Switches a cash-flow view between its graph and its histogram.
    std::function<void(platform::View& view)> switchCashFlow;
    // The future-balance chart at `frame`, and its series.
    std::function<std::shared_ptr<platform::View>(const platform::Rect& frame)> futureBalance;
    std::function<void(platform::View& view, const FutureBalanceSeries& series)>
        setFutureBalanceItems;
};
ReportKindViewMakers reportKindViewMakers();
void setReportKindViewMakers(ReportKindViewMakers makers);

// Registers the reports tab with the shell.
void registerReportScreens();

// A top-bar button that shows pictures and remembers their names (the dump lists the normal
// one, so scripts can check which picture a button shows).
class ReportsBarButton : public platform::Button {
public:
    explicit ReportsBarButton(const platform::Rect& frame);
    void setImageNames(const std::string& normal, const std::string& highlighted);
    // The normal state only; the highlighted picture stays.
    void setNormalImageName(const std::string& normal);
    const std::string& normalImageName() const { return normalImageName_; }
    const std::string& highlightedImageName() const { return highlightedImageName_; }
    void describe(platform::ViewDescription& description) const override;
    std::string className() const override { return "ReportsBarButton"; }

private:
    std::string normalImageName_;
    std::string highlightedImageName_;
};

// One drill-down page: a bar graph side and a pie side, one of them shown.
class ToggleView : public platform::View {
public:
    ToggleView(const platform::Rect& frame, std::shared_ptr<platform::View> graphView,
               std::shared_ptr<platform::View> diagramView);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::shared_ptr<platform::View>& graphView() const { return graphView_; }
    const std::shared_ptr<platform::View>& diagramView() const { return diagramView_; }
    // YES shows the diagram side, NO the graph side; the container flips.
    void setToggle(bool toggle);
    bool showsDiagram() const;
    std::string className() const override { return "ToggleView"; }

private:
    std::string title_;
    std::shared_ptr<platform::View> graphView_;
    std::shared_ptr<platform::View> diagramView_;
};

class ReportsViewController : public UIBaseViewController,
                              public ReportsListViewControllerDelegate,
                              public UIBaseViewControllerDelegate,
                              public PlanActualGraphViewDelegate,
                              public AssetsLiabilitiesGraphViewDelegate {
public:
    static constexpr int kPlanActual = 0;
    static constexpr int kAssetsLiabilities = 1;
    static constexpr int kCashFlow = 2;
    static constexpr int kFutureBalance = 3;
    static constexpr int kAllTransactions = 4;
    static constexpr std::size_t kReportsTab = 3;
    static constexpr double kPageAnimation = 0.3;
    static constexpr double kFlipAnimation = 0.75;

    // The tab with its observers registered.
    static std::shared_ptr<ReportsViewController> make();
    ReportsViewController();
    ~ReportsViewController() override;

    // The title key of a report kind.
    static std::string titleKeyForReport(int kind);
    // The report area R and a page or chart frame in a view `height` high.
    static platform::Rect reportFrame(double height) { return {7, 39, 306, height - 48}; }
    static platform::Rect pageFrame(double height) { return {9, 39, 303, height - 48}; }
    // The drill-down bar graph's height for `count` sub-items.
    static double drillGraphHeight(int kind, std::size_t count, double height);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void setLocalizedText();
    void setTitleForReport(int kind);
    void prepareShowReport();
    // Starts a reload of the current kind.
    void reloadReport();
    void dataChanged();
    void dataChangedForce();

    void filterButtonClick();
    void reportListSelectReports(int reportKind) override;
    void reportsFilterDidChanged() override;
    void futureBalanceFilterTap();
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void toggleButtonClick();
    // The report output sheet: print, e-mail or save to the documents folder.
    void emailButtonClick();

    void onPlanActualItemClick(const std::shared_ptr<DiagramReportItem>& item) override;
    void onAssetsLiabilitiesItemClick(const std::shared_ptr<ReportItem>& item) override;
    void toggleNavigationWithTitle(const std::string& title,
                                   std::shared_ptr<platform::View> graphView,
                                   std::shared_ptr<platform::View> diagramView);
    void detailBackButtonClick();

    int showReportType() const { return showReportType_; }
    bool toggle() const { return toggle_; }
    bool dataChange() const { return dataChange_; }
    const std::shared_ptr<platform::View>& reportView() const { return reportView_; }
    const std::shared_ptr<platform::View>& reportBackgroundView() const {
        return reportBackgroundView_;
    }
    const std::shared_ptr<LoadIndicatorView>& loadIndicatorView() const {
        return loadIndicatorView_;
    }
    // The load queue (the load indicator's serial queue).
    std::shared_ptr<platform::Queue> loadQueue();
    const std::shared_ptr<platform::Button>& filterButton() const { return filterButton_; }
    const std::shared_ptr<platform::Button>& detailBackButton() const { return detailBackButton_; }
    const std::shared_ptr<ReportsBarButton>& toggleButton() const { return toggleButton_; }
    const std::shared_ptr<ReportsBarButton>& chartButton() const { return chartButton_; }
    const std::shared_ptr<ReportsBarButton>& futureBalanceFiltrButton() const {
        return futureBalanceFiltrButton_;
    }
    const std::shared_ptr<platform::Button>& emailButton() const { return emailButton_; }

    const DiagramReportItemLogic::Nodes& reportPlanFactItems() const {
        return reportPlanFactItems_;
    }
    const DiagramReportItemLogic::Items& reportAssetsLiabilitiesItems() const {
        return reportAssetsLiabilitiesItems_;
    }
    const std::vector<BudgetReportItem>& reportCashFlowGraphItems() const {
        return reportCashFlowGraphItems_;
    }
    const std::vector<BudgetReportItem>& reportCashFlowGraphAccumulativeItems() const {
        return reportCashFlowGraphAccumulativeItems_;
    }
    const FutureBalanceSeries& reportFutureBalanceItems() const {
        return reportFutureBalanceItems_;
    }
    const std::vector<std::shared_ptr<Transaction>>& reportAllTransactionItems() const {
        return reportAllTransactionItems_.items;
    }
    // The number of reports built so far (each reload that was not overtaken builds one).
    int buildCount() const { return buildCount_; }

private:
    // What one load computed, handed whole to its build.
    struct LoadedReport {
        int kind = 0;
        std::uint64_t generation = 0;
        DiagramReportItemLogic::Nodes planFact;
        DiagramReportItemLogic::Items assetsLiabilities;
        std::vector<BudgetReportItem> cashFlowGraph;
        std::vector<BudgetReportItem> cashFlowAccumulative;
        FutureBalanceSeries futureBalance;
        AllTransactionReportData allTransactions;
        int reviewLevel = 0;
    };
    // The request of one load, read on the main thread.
    struct LoadRequest {
        int kind = 0;
        std::uint64_t generation = 0;
        platform::Date beginDate;
        platform::Date endDate;
        double allTransactionsWidth = 0;
        std::optional<std::string> currencySymbol;
    };
    void registerObservers();
    // Computes the data of the request's kind; runs on the load queue.
    static LoadedReport loadDataForReport(const LoadRequest& request,
                                          const std::shared_ptr<DiagramReportItemLogic>& reports,
                                          const std::shared_ptr<CategoryLogic>& categories);
    void buildReport(LoadedReport loaded);
    void sendUsageEvent(const char* name) const;
    FutureBalanceSeries preparedFutureBalanceItems() const;
    void setFutureBalanceButtonImage();
    void openPage(const std::shared_ptr<ReportItem>& item, int kind, bool isIncome);
    std::shared_ptr<ReportsBarButton> makeImageButton(const platform::Rect& frame,
                                                      const std::string& normal,
                                                      const std::string& highlighted,
                                                      void (ReportsViewController::*action)());

    int showReportType_ = 0;
    bool toggle_ = false;
    bool dataChange_ = false;
    std::uint64_t generation_ = 0;
    int buildCount_ = 0;
    int reviewLevel_ = 0;
    std::shared_ptr<platform::View> reportView_;
    std::shared_ptr<platform::View> reportBackgroundView_;
    std::shared_ptr<LoadIndicatorView> loadIndicatorView_;
    std::shared_ptr<platform::Button> filterButton_;
    std::shared_ptr<platform::Button> detailBackButton_;
    std::shared_ptr<ReportsBarButton> toggleButton_;
    std::shared_ptr<ReportsBarButton> chartButton_;
    std::shared_ptr<ReportsBarButton> futureBalanceFiltrButton_;
    std::shared_ptr<platform::Button> emailButton_;
    std::shared_ptr<platform::ImageView> frameOverlay_;

    DiagramReportItemLogic::Nodes reportPlanFactItems_;
    DiagramReportItemLogic::Items reportAssetsLiabilitiesItems_;
    std::vector<BudgetReportItem> reportCashFlowGraphItems_;
    std::vector<BudgetReportItem> reportCashFlowGraphAccumulativeItems_;
    FutureBalanceSeries reportFutureBalanceItems_;
    AllTransactionReportData reportAllTransactionItems_;

    std::vector<std::shared_ptr<BaseLogic>> observedLogics_;
    std::shared_ptr<DiagramReportItemLogic> diagramLogic_;
};

} // namespace ledrix
