/*
 * Shows a row of bars in a scroll view with a red line over them, and keeps one bar selected,
 * marked by an arrow below. The caller first sets the number of bars, which rebuilds them and
 * clears the maxima, and then fills in values and texts by index. A selection can come from a tap
 * on a bar, a drag of the arrow, a scroll that slides another bar over the arrow, or a direct
 * call. These paths highlight the bar, refresh the labels and send a value-changed event; a flag
 * tells the chart's own scrolling from the user's.
 */
#include "ui/chart_view.h"

#include "ui/button_clear_label.h"
#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

using platform::Color;
using platform::Font;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

namespace {

// `value` as a share of the chart's scale; 0 without a scale.
double chartShareOfScale(double value, const UIChartView* chart) {
    if (!chart)
        return 0;
    const double max = chart->maxValue();
    // Written as a negation so that a NaN maximum is refused along with zero and negative ones.
    if (!(max > 0) || !std::isfinite(max))
        return 0;
    // Not clamped: 50 on a scale of 200 gives 0.25, and a negative value gives a negative share,
    // which the bar's drawRect rejects by its height.
    const double share = value / max;
    return std::isfinite(share) ? share : 0;
}

// Fills `bar` with the linear gradient from `from` at its top-left corner to `to` at its
// bottom-right one, as bands of one colour across the gradient's direction, each the colour at
// the band's middle. The bands are finer than one colour level of the bar's two close colours, so
// the bar looks as the per-pixel gradient does, at a fraction of its cost. Each band reaches a
// point into the next one, which is drawn over it, so no seam lets the background through.
void fillDiagonalBands(GraphicsContext& context, const Rect& bar, const Color& from,
                       const Color& to) {
    const double dx = bar.size.width, dy = bar.size.height;
    const double length2 = dx * dx + dy * dy;
    // Guards the division below, and skips a bar without any extent.
    if (!(length2 > 0))
        return;
    // The largest channel difference in steps of 255 sets the number of bands. The two colours of
    // a normal bar differ by 10, 26 and 36 steps, so about 36 bands are drawn; equal colours still
    // get one.
    const double levels =
        255 * std::max({std::abs(to.red - from.red), std::abs(to.green - from.green),
                        std::abs(to.blue - from.blue)});
    const int bands = std::clamp(static_cast<int>(std::ceil(levels)), 1, 256);
    // Across the direction, as long as the bar's diagonal: enough to cover it from any point.
    const Point normal{-dy, dx};
    context.saveGState();
    context.clipToRect(bar);
    // One point as a fraction of the diagonal: a 30 by 40 bar has a diagonal of 50, so the overlap
    // is 0.02.
    const double overlap = 1 / std::sqrt(length2);
    for (int band = 0; band < bands; ++band) {
        const double t = (band + 0.5) / bands;
        context.setFillColor(Color::rgba(from.red + (to.red - from.red) * t,
                                         from.green + (to.green - from.green) * t,
                                         from.blue + (to.blue - from.blue) * t));
        // The first and last bands reach past the corners.
        const double a = band == 0 ? -1.0 : static_cast<double>(band) / bands;
        // Positions along the diagonal run from 0 at the top-left corner to 1 at the bottom-right
        // one, and the other two corners fall between them. Going from -1 to 2 therefore covers
        // the bar, and the clip cuts off the rest.
        const double b = band == bands - 1 ? 2.0 : static_cast<double>(band + 1) / bands + overlap;
        const Point start{bar.origin.x + dx * a, bar.origin.y + dy * a};
        const Point end{bar.origin.x + dx * b, bar.origin.y + dy * b};
        context.beginPath();
        context.moveToPoint(start.x + normal.x, start.y + normal.y);
        context.addLineToPoint(end.x + normal.x, end.y + normal.y);
        context.addLineToPoint(end.x - normal.x, end.y - normal.y);
        context.addLineToPoint(start.x - normal.x, start.y - normal.y);
        context.closePath();
        context.fillPath();
    }
    context.restoreGState();
}

} // namespace

// --- UIChartViewItem ---------------------------------------------------------------------------

UIChartViewItem::UIChartViewItem(const Rect& frame) : Control(frame) {
    setBackgroundColor(Color::clearColor());
    setClipsToBounds(false);
}

void UIChartViewItem::drawRect(GraphicsContext& context, const Rect&) {
    const Rect area = bounds().inset({3, 2, 3, 2});
    const double share = chartShareOfScale(barValue_, chartView_);
    // The bar stands on the bottom of the area and grows upwards, so its top is measured back from
    // maxY. With an area 200 high, a share of 0.25 gives a bar 50 high.
    const Rect bar{area.origin.x, area.maxY() - share * area.size.height, area.size.width,
                   share * area.size.height};
    if (!(bar.size.height > 0))
        return;
    if (isHighlighted()) {
        context.saveGState();
        context.setShadowWithColor({0, 0}, 4, Color::rgba(1.0, 0.9, 0.5));
        context.setFillColor(Color::rgba255(214, 125, 49));
        context.fillRect(bar);
        context.restoreGState();
        return;
    }
    fillDiagonalBands(context, bar, Color::rgba255(224, 151, 85), Color::rgba255(214, 125, 49));
}

// Being highlighted means being the selected bar here, so a press leaves the flag alone and only
// sends touch-down. The action added in setItemsCount turns that into a selection, which sets the
// flag.
void UIChartViewItem::touchesBegan(const platform::TouchSet& touches, const platform::Event&) {
    if (isEnabled() && !touches.empty())
        sendActionsForControlEvents(platform::ControlEventTouchDown);
}

// --- UIChartViewLine ---------------------------------------------------------------------------

UIChartViewLine::UIChartViewLine(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clearColor());
}

void UIChartViewLine::drawRect(GraphicsContext& context, const Rect&) {
    if (!chartView_ || chartView_->itemsCount() == 0)
        return;
    const auto& items = chartView_->items();
    const Rect area = bounds().inset({3, 2, 3, 2});
    // The line view is as wide as all the bars together, so a step equals a bar's width and each
    // point lies over the middle of its bar. Four bars in 200 points give a step of 50 and points
    // at 25, 75, 125 and 175.
    const double step = bounds().size.width / static_cast<double>(items.size());
    auto pointOf = [&](std::size_t i) {
        return Point{step / 2 + step * static_cast<double>(i),
                     area.maxY() -
                         chartShareOfScale(items[i]->lineValue(), chartView_) * area.size.height};
    };
    const Color red = Color::rgba(0.8, 0, 0);
    context.saveGState();
    context.setStrokeColor(red);
    context.setLineWidth(2);
    context.setShadowWithColor({0, 0}, 3, red);
    context.beginPath();
    // A path of one point would stroke nothing, so a single item is drawn as a dot, whatever its
    // drawFact says.
    if (items.size() == 1) {
        const Point p = pointOf(0);
        context.addEllipseInRect({p.x - 1, p.y - 1, 2, 2});
    } else {
        bool begun = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // A skipped item leaves no gap: the line runs straight from the last drawn point to
            // the next one. The flag begun, not the index, picks the starting point, since the
            // first items may be skipped.
            if (!items[i]->drawFact())
                continue;
            const Point p = pointOf(i);
            if (begun) {
                context.addLineToPoint(p.x, p.y);
            } else {
                context.moveToPoint(p.x, p.y);
                begun = true;
            }
        }
    }
    context.strokePath();
    context.restoreGState();
    if (chartView_->textLabel())
        chartView_->textLabel()->setNeedsDisplay();
}

// --- UIChartView -------------------------------------------------------------------------------

class UIChartView::ScrollDelegate : public platform::ScrollViewDelegate {
public:
    explicit ScrollDelegate(UIChartView* chart) : chart_(chart) {}
    // Called by the chart's destructor. The pointer is not owning, and the scroll view may still
    // report to this object afterwards; each callback then finds null and does nothing.
    void forget() { chart_ = nullptr; }

    void scrollViewDidScroll(platform::ScrollView&) override {
        if (chart_)
            chart_->scrollViewDidScroll();
    }
    void scrollViewWillBeginDragging(platform::ScrollView&) override {
        // The finger takes over from a scroll the chart had started, so from here on the selection
        // follows the bars again.
        if (chart_)
            chart_->scrollingToSelection_ = false;
    }
    void scrollViewDidEndDragging(platform::ScrollView&, bool willDecelerate) override {
        // If the view is still going to coast, the snap waits for scrollViewDidEndDecelerating;
        // snapping now would fight that movement.
        if (chart_ && !willDecelerate)
            chart_->snapToWholeBar();
    }
    void scrollViewDidEndDecelerating(platform::ScrollView&) override {
        if (chart_)
            chart_->snapToWholeBar();
    }
    void scrollViewDidEndScrollingAnimation(platform::ScrollView&) override {
        if (chart_)
            chart_->scrollingAnimationDidEnd();
    }

private:
    UIChartView* chart_;
};

UIChartView::UIChartView(const Rect& frame) : Control(frame) {
    const double width = frame.size.width, height = frame.size.height;
    setBackgroundColor(Color::clearColor());
    setMultipleTouchEnabled(false);

    // Subviews added later lie on top, so the background comes first and the arrow after the
    // scroll view it partly covers. In a chart of 320 by 240 the bars end at y = 215, while the
    // arrow spans 205 to 225 and the item's text starts at 225.
    auto background = std::make_shared<platform::ImageView>(Rect{0, 0, width, height});
    background->setImage(platform::Image::imageNamed("ReportFon.png"));
    addSubview(background);

    scrollDelegate_ = std::make_shared<ScrollDelegate>(this);
    scrollView_ = std::make_shared<platform::ScrollView>(Rect{10, 40, width - 20, height - 65});
    scrollView_->setDelegate(scrollDelegate_);
    scrollView_->setIndicatorStyle(platform::ScrollViewIndicatorStyle::White);
    addSubview(scrollView_);

    textLabel_ = std::make_shared<platform::Label>(Rect{30, 0, 260, 30});
    textLabel_->setTextAlignment(platform::TextAlignment::Center);
    textLabel_->setTextColor(UIConfiguration::systemBraunColor());
    textLabel_->setFont(Font::boldSystemFontOfSize(14));
    textLabel_->setBackgroundColor(Color::clearColor());
    addSubview(textLabel_);

    chartViewLine_ = std::make_shared<UIChartViewLine>(Rect{});
    chartViewLine_->setChartView(this);
    // The line covers the bars, so it must let touches through for the bars to be tapped.
    chartViewLine_->setUserInteractionEnabled(false);
    scrollView_->addSubview(chartViewLine_);

    leftButton_ = std::make_shared<platform::Button>(Rect{0, 0, 30, 30});
    leftButton_->setImage(platform::Image::imageNamed("buttonChartLeft.png"),
                          platform::ControlStateNormal);
    leftButton_->setImage(platform::Image::imageNamed("buttonChartLeftH.png"),
                          platform::ControlStateHighlighted);
    addSubview(leftButton_);
    rightButton_ = std::make_shared<platform::Button>(Rect{width - 30, 0, 30, 30});
    rightButton_->setImage(platform::Image::imageNamed("buttonChartRight.png"),
                           platform::ControlStateNormal);
    rightButton_->setImage(platform::Image::imageNamed("buttonChartRightH.png"),
                           platform::ControlStateHighlighted);
    addSubview(rightButton_);

    arrowButton_ = std::make_shared<UIDiagrammButton>(Rect{width / 2, height - 35, 30, 20});
    // Touches on the arrow go to the chart, whose own touch handlers carry out the drag.
    arrowButton_->setUserInteractionEnabled(false);
    addSubview(arrowButton_);

    auto makeLabel = [&](const Rect& labelFrame, platform::TextAlignment alignment, double size,
                         const Color& color) {
        // The value labels begin under the corner buttons: their texts keep clear of them.
        auto label = std::make_shared<ButtonClearLabel>(labelFrame);
        label->setTextAlignment(alignment);
        label->setFont(Font::boldSystemFontOfSize(size));
        label->setBackgroundColor(Color::clearColor());
        label->setTextColor(color);
        addSubview(label);
        return label;
    };
    barValueLabel_ = makeLabel({width / 2, 25, width / 2 - 10, 15}, platform::TextAlignment::Right,
                               11, UIConfiguration::systemBraunColor());
    lineValueLabel_ = makeLabel({10, 25, width / 2 - 10, 15}, platform::TextAlignment::Left, 11,
                                Color::rgba(0.9, 0, 0));
    itemTextLabel_ = makeLabel({30, height - 15, 260, 15}, platform::TextAlignment::Center, 11,
                               UIConfiguration::systemBraunColor());
}

UIChartView::~UIChartView() {
    // The delegate, the line and the bars point back to the chart without owning it. Someone else
    // may hold on to them longer, so their pointers are cleared before the chart goes.
    scrollDelegate_->forget();
    chartViewLine_->setChartView(nullptr);
    for (const auto& item : items_)
        item->setChartView(nullptr);
}

void UIChartView::setItemsCount(std::size_t count) {
    // The maxima only grow while values are set, so this is where the scale starts afresh.
    maxBarValue_ = 0;
    maxLineValue_ = 0;
    for (const auto& item : items_) {
        item->setChartView(nullptr);
        item->removeFromSuperview();
    }
    items_.clear();

    const Rect scrollFrame = scrollView_->frame();
    const double width = scrollFrame.size.width, height = scrollFrame.size.height;
    // Bars share the width in whole points but never go below the minimum, beyond which the
    // content scrolls. A width of 300 and 7 bars gives 42 each if the minimum allows it, with 6
    // points left over. No bars would mean dividing by zero, hence the separate case.
    const double barWidth =
        count == 0 ? kMinimumBarWidth
                   : std::max(std::floor(width / static_cast<double>(count)), kMinimumBarWidth);
    for (std::size_t i = 0; i < count; ++i) {
        auto item = std::make_shared<UIChartViewItem>(
            Rect{barWidth * static_cast<double>(i), 0, barWidth, height});
        // The tag carries the index back to itemClick.
        item->setTag(static_cast<int>(i));
        item->setChartView(this);
        item->addAction(
            [](platform::Control& sender) {
                auto& bar = static_cast<UIChartViewItem&>(sender);
                // The chart is asked from the bar, not captured, so a bar dropped by a rebuild or
                // outliving the chart has null here and the tap does nothing.
                if (auto* chart = bar.chartView())
                    chart->itemClick(bar);
            },
            platform::ControlEventTouchDown);
        items_.push_back(item);
        scrollView_->addSubview(item);
    }
    const double contentWidth = barWidth * static_cast<double>(count);
    scrollView_->setContentSize({contentWidth, height});
    chartViewLine_->setFrame({0, 0, contentWidth, height});
    chartViewLine_->setNeedsDisplay();
    // The new bars were added after the line view and would hide it.
    scrollView_->bringSubviewToFront(chartViewLine_.get());
    // The labels now show what the new bars start with. The value setters do not refresh them, so
    // the caller selects a bar again once the values are in. With no bars this empties the text
    // and shows zero amounts.
    setSelectedIndex(0);
}

void UIChartView::setForItemAtIndexBarValue(std::size_t index, double value) {
    auto item = getItemFromIndex(index);
    if (!item)
        return;
    // Setting a bar to 80 and later to 50 leaves the maximum at 80 until the bars are rebuilt.
    if (value > maxBarValue_)
        maxBarValue_ = value;
    item->setBarValue(value);
}

void UIChartView::setForItemAtIndexLineValue(std::size_t index, double value) {
    auto item = getItemFromIndex(index);
    if (!item)
        return;
    if (value > maxLineValue_)
        maxLineValue_ = value;
    item->setLineValue(value);
    chartViewLine_->setNeedsDisplay();
}

void UIChartView::setForItemAtIndexDrawFact(std::size_t index, bool drawFact) {
    if (auto item = getItemFromIndex(index))
        item->setDrawFact(drawFact);
}

void UIChartView::setForItemAtIndexText(std::size_t index, std::string text) {
    if (auto item = getItemFromIndex(index))
        item->setText(std::move(text));
}

double UIChartView::barValueForItemAtIndex(std::size_t index) const {
    auto item = getItemFromIndex(index);
    return item ? item->barValue() : 0;
}

double UIChartView::lineValueForItemAtIndex(std::size_t index) const {
    auto item = getItemFromIndex(index);
    return item ? item->lineValue() : 0;
}

std::string UIChartView::textForItemAtIndex(std::size_t index) const {
    auto item = getItemFromIndex(index);
    return item ? item->text() : std::string();
}

std::shared_ptr<UIChartViewItem> UIChartView::getItemFromIndex(std::size_t index) const {
    // Gives null past the end, which the accessors turn into zero, an empty text or an empty
    // frame. The arrow drag relies on it too, passing kNoIndex on to showItem and unhighlightItem
    // without a test.
    return index < items_.size() ? items_[index] : nullptr;
}

Rect UIChartView::itemFrameAtIndex(std::size_t index) const {
    auto item = getItemFromIndex(index);
    return item ? item->frame() : Rect{};
}

Point UIChartView::itemCenterAtIndex(std::size_t index) const {
    auto item = getItemFromIndex(index);
    return item ? item->center() : Point{};
}

// The point is in the scroll view's content coordinates, like the bars' frames, not in the
// chart's. Beyond the bars the result is kNoIndex.
std::size_t UIChartView::itemIndexAtPoint(Point point) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->frame().contains(point))
            return i;
    return kNoIndex;
}

void UIChartView::unhighlightItem(std::size_t index) {
    if (auto item = getItemFromIndex(index)) {
        item->setHighlighted(false);
        item->setNeedsDisplay();
    }
}

// Marks the bar and fills the labels, but neither changes selectedIndex_ nor sends an event, so a
// drag can use it as a preview. Without a bar the text is emptied and the amounts are zero.
void UIChartView::showItem(std::size_t index) {
    auto item = getItemFromIndex(index);
    itemTextLabel_->setText(item ? item->text() : std::string());
    if (item) {
        item->setHighlighted(true);
        item->setNeedsDisplay();
    }
    auto valueText = [&](const std::string& title, double value) {
        const std::string amount = RoundingMethods::bankingRoundingString(value, currencySymbol_);
        return title.empty() ? amount : title + ": " + amount;
    };
    barValueLabel_->setText(valueText(barTitle_, item ? item->barValue() : 0));
    lineValueLabel_->setText(valueText(lineTitle_, item ? item->lineValue() : 0));
}

void UIChartView::setSelectedIndex(std::size_t index, bool animated) {
    if (index == kNoIndex)
        return;
    // The old bar is unmarked before the new one is marked; the other way round, selecting the
    // same bar again would leave it unmarked.
    unhighlightItem(selectedIndex_);
    selectedIndex_ = index;
    showItem(index);
    if (auto item = getItemFromIndex(index)) {
        moveArrowToSelectedItem(animated);
        const double offset = scrollView_->contentOffset().x;
        const Rect bar = item->frame();
        const bool visible =
            bar.minX() >= offset && bar.maxX() <= offset + scrollView_->bounds().size.width;
        // Set before scrolling starts, because scrollViewDidScroll would otherwise select whatever
        // bar passes over the arrow. A bar already in full view needs no scroll, so no animation
        // would end and clear the flag.
        scrollingToSelection_ = animated && !visible;
        scrollView_->scrollRectToVisible(bar, animated);
        // An unanimated scroll has already changed the offset, so the arrow's place is worked out
        // again from the new one.
        moveArrowToSelectedItem(animated);
    }
    // Sent even when the index is the one already selected.
    sendActionsForControlEvents(platform::ControlEventValueChanged);
}

void UIChartView::moveArrowToSelectedItem(bool animated) {
    auto item = getItemFromIndex(selectedIndex_);
    if (!item)
        return;
    // From content to chart coordinates: a bar centred at 325, with an offset of 50 and the scroll
    // view at x = 10, puts the arrow at 285. itemIndexUnderArrow does the reverse.
    const double x =
        item->center().x - scrollView_->contentOffset().x + scrollView_->frame().origin.x;
    auto place = [arrow = arrowButton_, x] { arrow->setCenter({x, arrow->center().y}); };
    if (animated)
        View::animateWithDuration(0.1, 0, platform::ViewAnimationOptionCurveLinear, place);
    else
        place();
}

void UIChartView::itemClick(UIChartViewItem& item) {
    setSelectedIndex(static_cast<std::size_t>(item.tag()), true);
}

std::string UIChartView::text() const {
    return textLabel_->text();
}

void UIChartView::setText(std::string text) {
    textLabel_->setText(std::move(text));
}

void UIChartView::setTextLabel(std::shared_ptr<platform::Label> label) {
    // Null is ignored, so text() and setText() can use the label without a check.
    if (label)
        textLabel_ = std::move(label);
}

void UIChartView::flashScrollIndicators() {
    scrollView_->flashScrollIndicators();
}

std::size_t UIChartView::itemIndexUnderArrow() const {
    // The middle height of the bars, which every bar covers.
    const Point point{arrowButton_->center().x + scrollView_->contentOffset().x -
                          scrollView_->frame().origin.x,
                      scrollView_->frame().size.height / 2};
    return itemIndexAtPoint(point);
}

void UIChartView::scrollViewDidScroll() {
    // The chart is scrolling to a chosen bar, so the selection is fixed and the arrow rides along
    // with it. In a user's scroll the arrow stands still instead and the selection changes.
    if (scrollingToSelection_) {
        moveArrowToSelectedItem(false);
        return;
    }
    const std::size_t index = itemIndexUnderArrow();
    // Scrolls report many small moves; an event is sent only when another bar reaches the arrow.
    // Beyond the bars the last selection stays.
    if (index == kNoIndex || index == selectedIndex_)
        return;
    unhighlightItem(selectedIndex_);
    selectedIndex_ = index;
    showItem(index);
    sendActionsForControlEvents(platform::ControlEventValueChanged);
}

void UIChartView::snapToWholeBar() {
    // Finds the bar cut by the left edge and scrolls back to its start: with bars of 50 and an
    // offset of 130, bar 2 begins at 100, so the offset becomes 100.
    const std::size_t index =
        itemIndexAtPoint({scrollView_->contentOffset().x, scrollView_->frame().size.height / 2});
    if (auto item = getItemFromIndex(index))
        scrollView_->scrollRectToVisible(item->frame(), true);
}

void UIChartView::scrollingAnimationDidEnd() {
    if (scrollingToSelection_) {
        scrollingToSelection_ = false;
        moveArrowToSelectedItem(false);
        return;
    }
    // This was a snap, not a scroll to a selection. Selecting the bar under the arrow also centres
    // the arrow on it; should that start another scroll, the flag is set and the branch above ends
    // it.
    const std::size_t index = itemIndexUnderArrow();
    if (index != kNoIndex)
        setSelectedIndex(index, true);
}

void UIChartView::touchesBegan(const platform::TouchSet& touches, const platform::Event& event) {
    Control::touchesBegan(touches, event);
    if (touches.empty())
        return;
    const Point point = touches.front()->locationInView(this);
    // The arrow's frame grows by 10 on each side, so 30 by 20 points become a target of 50 by 40.
    // Its highlighted flag then stands for a drag in progress in the other touch handlers.
    if (arrowButton_->frame().insetBy(-10, -10).contains(point)) {
        arrowButton_->setHighlighted(true);
        arrowButton_->setNeedsDisplay();
        // The first move unmarks this bar; selectedIndex_ itself stays as it is until the finger
        // lifts, so a cancelled drag can return to it.
        tempIndex_ = selectedIndex_;
    }
}

void UIChartView::touchesMoved(const platform::TouchSet& touches, const platform::Event& event) {
    Control::touchesMoved(touches, event);
    if (touches.empty() || !arrowButton_->isHighlighted())
        return;
    const Point point = touches.front()->locationInView(this);
    const Rect scrollFrame = scrollView_->frame();
    // The arrow stops following outside the bars' area: with a scroll view from 10 to 310, only x
    // between 10 and 304 moves it.
    if (!(point.x > scrollFrame.minX() && point.x < scrollFrame.maxX() - 6))
        return;
    arrowButton_->setCenter({point.x, arrowButton_->center().y});
    const std::size_t index = itemIndexUnderArrow();
    unhighlightItem(tempIndex_);
    tempIndex_ = index;
    showItem(index);
    sendActionsForControlEvents(platform::ControlEventValueChanged);
}

void UIChartView::touchesEnded(const platform::TouchSet& touches, const platform::Event& event) {
    Control::touchesEnded(touches, event);
    if (!arrowButton_->isHighlighted())
        return;
    arrowButton_->setHighlighted(false);
    arrowButton_->setNeedsDisplay();
    const std::size_t index = itemIndexUnderArrow();
    // Released where no bar lies: the arrow goes back under the selected bar, which the drag
    // had unmarked.
    setSelectedIndex(index == kNoIndex ? selectedIndex_ : index, true);
    tempIndex_ = kNoIndex;
}

void UIChartView::touchesCancelled(const platform::TouchSet& touches,
                                   const platform::Event& event) {
    Control::touchesCancelled(touches, event);
    if (!arrowButton_->isHighlighted())
        return;
    arrowButton_->setHighlighted(false);
    arrowButton_->setNeedsDisplay();
    // Removes the mark of the previewed bar. Selecting the old index below then brings back its
    // highlight, labels and arrow position, and sends an event so that listeners drop the preview
    // as well.
    if (tempIndex_ != selectedIndex_)
        unhighlightItem(tempIndex_);
    tempIndex_ = kNoIndex;
    setSelectedIndex(selectedIndex_, true);
}

} // namespace ledrix
