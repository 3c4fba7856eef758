/*
 * Shows a balance chart or a per-step histogram in one scroll view, with a panel of amounts under
 * the histogram. Callbacks from the scroll view and the histogram go through a Forwarder, which
 * passes them on until the container's destructor cuts the link. The picked step travels between
 * the views as an index, so entry i has to stand for the same period in both item lists. isGraph_
 * decides which view layoutForFrame, drawRect and zooming deal with. The panel's four values
 * arrive through histogramReport, and texts turns them into positioned strings when the panel is
 * drawn.
 */
#include "reports/cash_flow_report_view.h"

#include "ui/app_delegate.h"

#include "logic/rules/rounding_methods.h"
#include "store/text_lookup.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"

#include <algorithm>

namespace ledrix {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// Without an app delegate or a default currency the symbol is empty, and the amounts are formatted
// with that.
std::string cashFlowPanelSymbol() {
    if (auto app = ZembraLedrixAppDelegate::appDelegate())
        return app->defaultCurrencySymbol().value_or("");
    return {};
}

// The number of characters (not bytes) of a UTF-8 text.
std::size_t cashFlowPanelLength(const std::string& text) {
    // A UTF-8 byte of the form 10xxxxxx continues a character, so counting the other bytes counts
    // characters: "5 €" takes five bytes, two of them continuation bytes of the euro sign, which
    // gives 3.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

// --- CashFlowGraphReportInfoView ---------------------------------------------------------------

CashFlowGraphReportInfoView::CashFlowGraphReportInfoView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clearColor());
}

// Built anew from the current values and bounds at each call. The setters do not ask for a redraw,
// so whoever changes a value has to call setNeedsDisplay as well.
std::vector<CashFlowGraphReportInfoView::Text> CashFlowGraphReportInfoView::texts() const {
    std::vector<Text> texts;
    const double w = bounds().size.width;
    const std::string symbol = cashFlowPanelSymbol();
    const Font big = Font::boldSystemFontOfSize(13);
    if (isGraph_) {
        texts.push_back({localizedString("FactTitle") + ": " +
                             RoundingMethods::bankingRoundingString(factValue_, symbol),
                         {10, 25},
                         w - 10,
                         13,
                         Color::rgba(0.835, 0.176, 0.137)});
        return texts;
    }
    const double half = w / 2;
    // A titled amount: "Title:" at (x, y), then the amount right after it, in the small font two
    // points lower when it has `longAt` characters or more.
    auto titled = [&](const std::string& key, double value, double x, double y, double width,
                      std::size_t longAt, const Color& color) {
        const std::string title = localizedString(key) + ":";
        texts.push_back({title, {x, y}, width, 13, color});
        // Measured in the 13-point bold font that drawRect uses for the title, so that the amount
        // starts where the title ends.
        const double titleWidth = platform::sizeWithFont(title, big).width;
        const std::string amount = RoundingMethods::bankingRoundingShortString(value, symbol);
        // With longAt 15 an amount of 16 characters is set in 11 points at y 22 instead of 13
        // points at y 20; with longAt 18 the same amount keeps the larger font.
        const bool isLong = cashFlowPanelLength(amount) >= longAt;
        texts.push_back({amount,
                         {x + titleWidth, isLong ? y + 2 : y},
                         width - titleWidth,
                         isLong ? 11.0 : 13.0,
                         color});
    };
    const Color planOutcome = CashFlowHistogramReportView::planOutcomeColor();
    const Color factOutcome = CashFlowHistogramReportView::factOutcomeColor();
    const Color planIncome = CashFlowHistogramReportView::planIncomeColor();
    const Color factIncome = CashFlowHistogramReportView::factIncomeColor();

    texts.push_back({localizedString("OutcomeTitle"), {2, 0}, half + 5, 13, planOutcome});
    // The left column's amounts start 2 points after their titles, as the titles start at 2.
    titled("PlanTitle", planOutcomeValue_, 2, 20, half + 5, 15, planOutcome);
    titled("FactTitle", factOutcomeValue_, 2, 35, half + 5, 18, factOutcome);
    texts.push_back({localizedString("IncomeTitle"), {half, 0}, half + 10, 13, planIncome});
    titled("PlanTitle", planValue_, half, 20, half + 10, 15, planIncome);
    titled("FactTitle", factValue_, half, 35, half + 10, 18, factIncome);
    return texts;
}

void CashFlowGraphReportInfoView::drawRect(platform::GraphicsContext& context, const Rect&) {
    for (const Text& text : texts()) {
        context.setFillColor(text.color);
        // A title wider than its column leaves a negative width for its amount, which is raised to
        // 0 here.
        context.drawAtPoint(text.text, text.origin, std::max(text.width, 0.0),
                            Font::boldSystemFontOfSize(text.fontSize),
                            platform::LineBreakMode::TailTruncation);
    }
}

// --- CashFlowReportView ------------------------------------------------------------------------

// The container's delegate duties, held by the views it made; it forgets the container when that
// goes away, so nothing reaches a container that is gone.
class CashFlowReportView::Forwarder : public platform::ScrollViewDelegate,
                                      public CashFlowHistogramReportDelegate,
                                      public CashFlowGraphReportDelegate,
                                      public platform::ViewAnimationDelegate {
public:
    explicit Forwarder(CashFlowReportView* owner) : owner_(owner) {}
    void forget() { owner_ = nullptr; }

    void scrollViewDidScroll(platform::ScrollView&) override {
        if (!owner_)
            return;
        owner_->graphView_->refresh();
        // The histogram's canvas covers just the shown part, so without this call the columns
        // scrolled into view would stay undrawn.
        owner_->histogramView_->updateVisiblePart();
    }
    std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView&) override {
        // Only the chart zooms, and only while it is shown.
        if (!owner_ || !owner_->isGraph_)
            return nullptr;
        return owner_->graphView_;
    }
    void histogramReport(const std::optional<BudgetReportItem>& item) override {
        if (owner_)
            owner_->histogramReport(item);
    }
    // setIsGraph has put the final state in place by the time the flip ends, so nothing is left to
    // do.
    void animationDidStop(const std::string&, bool, void*) override {}

private:
    // A plain pointer that owns nothing: the container holds the forwarder, and a counted pointer
    // back would keep both alive. Null once forget has run.
    CashFlowReportView* owner_;
};

// The histogram is made and filled at once but stays out of the view tree until the first switch;
// histogramView_ keeps it alive meanwhile. layoutForFrame comes last because it uses each of the
// views made here.
CashFlowReportView::CashFlowReportView(const Rect& frame, std::vector<BudgetReportItem> graphItems,
                                       std::vector<BudgetReportItem> histogramItems)
    : View(frame), graphItems_(std::move(graphItems)), histogramItems_(std::move(histogramItems)) {
    const double w = frame.size.width, h = frame.size.height;
    setBackgroundColor(Color::clearColor());
    forwarder_ = std::make_shared<Forwarder>(this);

    scrollView_ = std::make_shared<platform::ScrollView>(Rect{0, 0, w, h - 50});
    scrollView_->setBackgroundColor(Color::clearColor());
    scrollView_->setMaximumZoomScale(3);
    scrollView_->setDelaysContentTouches(true);
    scrollView_->setIndicatorStyle(platform::ScrollViewIndicatorStyle::White);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setShowsHorizontalScrollIndicator(true);
    scrollView_->setDelegate(forwarder_);
    addSubview(scrollView_);

    graphView_ = std::make_shared<CashFlowGraphReportView>(bounds());
    graphView_->setDelegate(forwarder_);
    graphView_->setItemsArray(graphItems_);
    graphView_->setIsiPad(false);
    scrollView_->addSubview(graphView_);

    histogramView_ = std::make_shared<CashFlowHistogramReportView>(Rect{0, 0, w, h - 50});
    histogramView_->setItems(histogramItems_);
    histogramView_->setDelegate(forwarder_);
    histogramView_->moveToItemAtIndex(0);

    infoView_ = std::make_shared<CashFlowGraphReportInfoView>(Rect{0, h - 50, w, 50});
    addSubview(infoView_);
    layoutForFrame();
}

CashFlowReportView::~CashFlowReportView() {
    // Done first, so that callbacks set off by the rest of the teardown find no container. The
    // views are shared pointers that the accessors hand out, so they may outlive it.
    forwarder_->forget();
    histogramView_->setDelegate({});
    scrollView_->layer().removeAllAnimations();
    infoView_->layer().removeAllAnimations();
}

// Twelve steps need 300 points, so a container 320 wide keeps 320; thirty steps need 750 and make
// the content scroll.
double CashFlowReportView::histogramWidth() const {
    const double w = frame().size.width;
    const double needed = 25.0 * static_cast<double>(histogramItems_.size());
    return w > needed ? w : needed;
}

void CashFlowReportView::layoutForFrame() {
    const Rect f = frame();
    const double w = f.size.width, h = f.size.height;
    const double histogramW = histogramWidth();
    if (isGraph_) {
        scrollView_->setFrame(bounds());
        // Content as large as the frame leaves the chart nothing to scroll at its normal scale.
        scrollView_->setContentSize(scrollView_->frame().size);
    } else {
        scrollView_->setFrame(Rect{0, 0, w, h - 50});
        scrollView_->setContentSize({histogramW, h - 50});
    }
    graphView_->setFrame(bounds());
    histogramView_->setFrame(Rect{0, 0, histogramW, h - 50});
    // Comes after the frames of the scroll view and the histogram, because the canvas is placed
    // over what the one shows of the other.
    histogramView_->updateVisiblePart();
    infoView_->setHidden(isGraph_);
    infoView_->setFrame(Rect{0, h - 50, w, 50});
}

void CashFlowReportView::layoutSubviews() {
    layoutForFrame();
}

void CashFlowReportView::setItems(std::vector<BudgetReportItem> graphItems,
                                  std::vector<BudgetReportItem> histogramItems) {
    // Stored before the layout, since histogramWidth counts the stored steps. The members stay
    // filled after the views get their lists, as openHistogramOnItsDay looks steps up in them.
    graphItems_ = std::move(graphItems);
    histogramItems_ = std::move(histogramItems);
    graphView_->setItemsArray(graphItems_);
    histogramView_->setItems(histogramItems_);
    layoutForFrame();
    setNeedsDisplay();
}

// isGraph_ keeps the old mode through both branches and is turned over after them, so the first
// branch leaves the chart and the second returns to it. The lines that follow read the new mode.
void CashFlowReportView::setIsGraph(bool) {
    const double histogramW = histogramWidth();
    platform::View::beginAnimations();
    platform::View::setAnimationDuration(0.75);
    platform::View::setAnimationDelegate(forwarder_);
    if (isGraph_) {
        // The wide content size goes in first, as openHistogramOnItsDay limits its scroll offset
        // by it.
        scrollView_->setContentSize({histogramW, frame().size.height - 70});
        platform::View::setAnimationTransition(platform::ViewAnimationTransition::FlipFromRight,
                                               scrollView_, true);
        graphView_->removeFromSuperview();
        scrollView_->addSubview(histogramView_);
        openHistogramOnItsDay();
    } else {
        platform::View::setAnimationTransition(platform::ViewAnimationTransition::FlipFromLeft,
                                               scrollView_, true);
        // The step is handed over by number, not by marker x, as the two views space their steps
        // differently.
        graphView_->moveToItemAtIndex(histogramView_->selectedIndex());
        histogramView_->removeFromSuperview();
        scrollView_->setContentSize(frame().size);
        scrollView_->addSubview(graphView_);
    }
    isGraph_ = !isGraph_;
    // Set inside the animation block, so that the panel fades along with the flip.
    infoView_->setAlpha(isGraph_ ? 0 : 1);
    platform::View::commitAnimations();
    infoView_->setIsGraph(isGraph_);
    infoView_->setHidden(isGraph_);
    histogramView_->updateVisiblePart();
    // The marker was placed by code and not by a touch, so the panel's amounts are fetched here.
    if (!isGraph_)
        histogramReport(histogramView_->getSelectedItem());
}

void CashFlowReportView::openHistogramOnItsDay() {
    // The marker takes the chart's step (today's, when the period holds today) unless that step
    // is an empty one of another day: then the latest step with bars, so the bars never open on
    // an empty stretch.
    const auto steps = static_cast<long long>(histogramItems_.size());
    // Can lie outside the list, for instance 0 when there are no steps, so it is checked before it
    // serves as an index.
    const long long chosen = graphView_->selectedIndex();
    const int opening = histogramView_->openingIndex(platform::Date::now());
    int index = opening;
    if (chosen >= 0 && chosen < steps) {
        const auto& step = histogramItems_[static_cast<std::size_t>(chosen)];
        const bool hasBars = step.planIncomeSum() != 0 || step.factIncomeSum() != 0 ||
                             step.planOutcomeSum() != 0 || step.factOutcomeSum() != 0;
        // If the chart stands on an empty step 4 and the opening step is 9, the marker goes to 9;
        // an empty step 9 picked in the chart is kept.
        if (hasBars || chosen == opening)
            index = static_cast<int>(chosen);
    }
    histogramView_->moveToItemAtIndex(index);
    // That column in the middle of the shown part, as far as the content allows.
    const double shown = scrollView_->frame().size.width;
    // Held at 0 or above because std::clamp requires a lower bound that does not exceed the upper
    // one.
    const double widest = std::max(0.0, scrollView_->contentSize().width - shown);
    // With 1000 points of content and 320 shown the offset runs from 0 to 680: a marker at 500
    // gives 340, one at 900 gives 740 and is cut to 680, one at 100 gives -60 and becomes 0.
    const double x = std::clamp(histogramView_->markerXOfIndex(index) - shown / 2, 0.0, widest);
    scrollView_->setContentOffset({x, scrollView_->contentOffset().y});
}

void CashFlowReportView::histogramReport(const std::optional<BudgetReportItem>& item) {
    // No item, as when the marker stands between columns, shows as four zeros instead of leaving
    // the previous step's amounts in the panel.
    infoView_->setPlanValue(item ? item->planIncomeSum() : 0);
    infoView_->setFactValue(item ? item->factIncomeSum() : 0);
    infoView_->setPlanOutcomeValue(item ? item->planOutcomeSum() : 0);
    infoView_->setFactOutcomeValue(item ? item->factOutcomeSum() : 0);
    infoView_->setIsGraph(false);
    infoView_->setNeedsDisplay();
    // drawRect calls this method too, and a redraw request from there would set off one pass after
    // another.
    if (!drawing_)
        setNeedsDisplay();
}

void CashFlowReportView::drawRect(platform::GraphicsContext&, const Rect&) {
    drawing_ = true;
    // Taken before the views are refreshed and set again afterwards, so that what survives the
    // pass is the step and not a raw marker position.
    const long long index =
        isGraph_ ? graphView_->selectedIndex() : histogramView_->selectedIndex();
    graphView_->setNeedsDisplay();
    histogramView_->updateVisiblePart();
    if (isGraph_) {
        graphView_->moveToItemAtIndex(index);
    } else {
        histogramView_->moveToItemAtIndex(static_cast<int>(index));
        histogramReport(histogramView_->getSelectedItem());
    }
    infoView_->setNeedsDisplay();
    scrollView_->flashScrollIndicators();
    drawing_ = false;
}

} // namespace ledrix
