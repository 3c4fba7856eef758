// The pie side of a report drill-down page. DiagramGraphView shows the sub-items of one report
// item as a pie (UIReportDiagram) with a bubble under it (DiagramInfoView) that details the slice
// under the pie's marker. For the plan-against-actual report a title and two arrows switch the
// pie between actual and planned values and the bubble shows both as bars; for the assets and
// liabilities it shows one value per slice and no arrows.
//
//   auto page = DiagramGraphView::make({0, 0, 303, 412}, item->items, true);
//   page->setNeedReviewAppear(settings->needReviewAppearNow(qualifies));  // rating popup once
//   toggleView->addSubview(page);
//
// When asked, the page's first drawing hides the bubble and, half a second later, points the
// rating popup (AskReviewViewController in a balloon) at the pie; the bubble returns when the
// popup posts "popupOfReviewDisappear".
#pragma once

#include "reports/report_diagram.h"
#include "reports/report_items.h"
#include "reports/volume_diagram.h"

#include "platform/uikit/view.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Button;
class Label;
} // namespace platform

namespace ledrix {

class AskReviewViewController;
class BalloonTipView;

class DiagramInfoView : public platform::View {
public:
    // The state colours of the plan bar: within plan (or income), and an expense over its plan.
    static platform::Color withinPlanColor() { return platform::Color::rgba255(20, 130, 147, 0.8); }
    static platform::Color overPlanColor() { return platform::Color::rgba255(152, 28, 22, 0.8); }

    // 91 with the actual and plan bars, 73 with one amount.
    static double heightWithShowFact(bool showFact) { return 55 + (showFact ? 36 : 18); }

    explicit DiagramInfoView(const platform::Rect& frame = {});

    const std::shared_ptr<DiagramReportItem>& item() const { return item_; }
    void setItem(std::shared_ptr<DiagramReportItem> item) { item_ = std::move(item); }
    bool showFact() const { return showFact_; }
    void setShowFact(bool show) { showFact_ = show; }
    bool isPlanValue() const { return isPlanValue_; }
    void setIsPlanValue(bool isPlan) { isPlanValue_ = isPlan; }

    // What the bubble draws for its item: the bars and their colours, and the texts.
    struct Figures {
        platform::Rect factBar;
        platform::Rect planBar;
        platform::Color factColor;
        platform::Color planColor;
        std::string name;
        std::vector<std::string> lines;
    };
    // None without an item or with nothing above 0 to show.
    std::optional<Figures> figures() const;

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void describe(platform::ViewDescription& description) const override;
    std::string className() const override { return "DiagramInfoView"; }

private:
    std::shared_ptr<DiagramReportItem> item_;
    bool showFact_ = true;
    bool isPlanValue_ = false;
};

class DiagramGraphView : public platform::View,
                         public UIReportDiagramDelegate,
                         public VolumeDiagramDelegate {
public:
    static constexpr double kReviewDelay = 0.5;

    // Builds the page; the items are DiagramReportItems (plan and actual) when
    // `showSegmentControl`, else plain items whose value the pie shows.
    DiagramGraphView(const platform::Rect& frame, std::vector<std::shared_ptr<ReportItem>> items,
                     bool showSegmentControl);
    static std::shared_ptr<DiagramGraphView> make(const platform::Rect& frame,
                                                  std::vector<std::shared_ptr<ReportItem>> items,
                                                  bool showSegmentControl);
    ~DiagramGraphView() override;

    const std::vector<std::shared_ptr<ReportItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<ReportItem>> items) { items_ = std::move(items); }
    bool needReviewAppear() const { return needReviewAppear_; }
    void setNeedReviewAppear(bool need) { needReviewAppear_ = need; }
    bool showSegmentControl() const { return showSegmentControl_; }

    const std::shared_ptr<UIReportDiagram>& diagram() const { return diagram_; }
    const std::shared_ptr<DiagramInfoView>& infoView() const { return infoView_; }
    const std::shared_ptr<platform::Label>& titleLable() const { return titleLable_; }
    const std::shared_ptr<platform::Button>& leftButton() const { return leftButton_; }
    const std::shared_ptr<platform::Button>& rightButton() const { return rightButton_; }
    const std::shared_ptr<BalloonTipView>& popup() const { return popup_; }

    void layoutSubviews() override;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "DiagramGraphView"; }

    void reportDiagram(const std::shared_ptr<DiagramReportItem>& slice) override;
    void didSelectItem(const std::shared_ptr<ReportItem>& item) override;

    void leftButtonClick();
    void rightButtonClick();
    void appearingOfReviewView();
    void infoViewAppear();

private:
    void setUp();

    std::vector<std::shared_ptr<ReportItem>> items_;
    std::shared_ptr<UIReportDiagram> diagram_;
    std::shared_ptr<DiagramInfoView> infoView_;
    std::shared_ptr<platform::Label> titleLable_;
    std::shared_ptr<platform::Button> leftButton_;
    std::shared_ptr<platform::Button> rightButton_;
    bool showSegmentControl_ = false;
    std::shared_ptr<AskReviewViewController> popupViewController_;
    std::shared_ptr<BalloonTipView> popup_;
    bool needReviewAppear_ = false;
    bool reviewScheduled_ = false;
};

} // namespace ledrix
