// The labels of the dated line chart: the round values of the scale at the left, and in the marker
// row under the frame the today label, the selected step's date and as many step dates as fit
// between them without overlapping.
#include "reports/chart_line_graph_view.h"

#include "ui/chart_buttons.h"
#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"
#include "store/text_lookup.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"

#include <cmath>
#include <cstdint>

namespace ledrix {

using platform::GraphicsContext;
using platform::Rect;
using platform::Size;

namespace {

// A rectangle grown by `dy` above and below.
Rect chartLineGrownVertically(const Rect& rect, double dy) {
    return Rect{rect.origin.x, rect.origin.y - dy, rect.size.width, rect.size.height + 2 * dy};
}

// Whether `candidate` collides with a label of the marker row: any horizontal overlap counts.
bool chartLineSignCollides(const Rect& candidate, const std::optional<Rect>& placed) {
    // Labels in the marker row start at different heights, so a plain intersection test could miss
    // two that share a horizontal range; the 40 points added above and below make up for that. An
    // absent label collides with nothing.
    return placed && candidate.intersects(chartLineGrownVertically(*placed, 40));
}

// The whole part of a double as a 64-bit integer, saturated at the integer's range.
std::int64_t chartLineTruncated(double value) {
    // The limit lies just under 2^63 (about 9.22e18), so the casts below stay within what the
    // integer can hold.
    constexpr double limit = 9.0e18;
    // Infinities give 0 here as NaN does; only finite values saturate.
    if (!std::isfinite(value))
        return 0;
    if (value >= limit)
        return static_cast<std::int64_t>(limit);
    if (value <= -limit)
        return -static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(value);
}

} // namespace

// Finds the power of ten under the total, then rounds the ideal gap between labels to a multiple
// of it. With total 1234 and countScale 5, e ends at 1 and b at 1000; 1 is below 4, so b drops to
// 100, k is round(3.085) = 3 and the step is 300.
ChartLineGraphView::LabelStep ChartLineGraphView::labelStepForTotal(double total, int countScale) {
    // The base is a double: with a whole-number base every total below 5 would give a base of
    // 0 and labels of 0 × ∞.
    std::int64_t e = chartLineTruncated(total);
    double b = 1;
    while (e >= 10 || e <= -10) {
        e /= 10;
        b *= 10;
    }
    // A small leading digit would leave too coarse a base: for 1234 and five labels, 1234 / 4 /
    // 1000 rounds to 0, while a base of 100 gives 3.
    if (e < countScale - 1)
        b /= 10;
    const float k = static_cast<float>(std::round(total / (countScale - 1) / b));
    double step = b * k;
    // Falls back to the base when the multiple vanishes or is not finite. A total of 0.1 with five
    // labels has base 0.1 and k = round(0.25) = 0, so the step becomes 0.1; a countScale of 1
    // divides by zero and ends here too.
    if (k == 0 || std::fabs(step) < kEpsilon || !std::isfinite(step))
        step = b;
    if (std::fabs(step) < kEpsilon)
        step = 1;
    return {b, step};
}

std::vector<ChartLineGraphView::ValueLabel> ChartLineGraphView::valueLabels(double left) const {
    std::vector<ValueLabel> labels;
    auto label = [&](double value) {
        ValueLabel l;
        l.value = value;
        l.text = RoundingMethods::bankingRoundingString(value, std::string());
        const Size size = textSize(l.text, smallTextFont_);
        // The bottom edge of the text rests on the height of its value.
        l.rect = Rect{left, currentY(value) - size.height, size.width, size.height};
        labels.push_back(std::move(l));
    };
    // With equal extremes there is no range to divide, so one label at the middle stands for the
    // scale.
    if (equalMaxMin_) {
        label(static_cast<float>(totalMin_ + (totalMax_ - totalMin_) / 2));
        return labels;
    }
    const LabelStep step = labelStepForTotal(total_, countScale_);
    // The top label is the largest multiple of the base, not of the step, within the maximum. For
    // a maximum of 1234, base 100 and step 300 it is 1200, and a minimum of 0 gives 1200, 900,
    // 600, 300, 0; a maximum of 1300 would end at 100 instead.
    const double top = step.base * std::floor(static_cast<float>(totalMax_ / step.base));
    // The step may be lost in the precision of large values: the count is bounded too (the rule
    // never needs more than countScale + 2 labels).
    const int most = countScale_ + 2;
    for (double v = top; v >= totalMin_ && static_cast<int>(labels.size()) < most; v -= step.step)
        label(v);
    return labels;
}

// Text and size are worked out on the first request for an index and then served from signCache_.
// Nothing here refreshes an entry, so a changed label text shows only after its entry has been
// removed.
const ChartLineGraphView::SignText& ChartLineGraphView::signText(long long index) const {
    auto found = signCache_.find(index);
    if (found != signCache_.end())
        return found->second;
    SignText sign;
    sign.hasPoint = anyReportItemForIndex(index) != nullptr;
    sign.text = signStringForIndex(index);
    // New items over the same steps (the book changed) bring the same labels again.
    sign.size = textSize(sign.text, smallTextFont_);
    return signCache_.emplace(index, std::move(sign)).first->second;
}

// Each of the two usual fonts has its own map, since the same text measures differently in each;
// any other font is measured on every call.
Size ChartLineGraphView::textSize(const std::string& text, const platform::Font& font) const {
    auto* sizes = font == smallTextFont_ ? &signSizes_ : font == textFont_ ? &textSizes_ : nullptr;
    if (!sizes)
        return platform::sizeWithFont(text, font);
    auto measured = sizes->find(text);
    if (measured == sizes->end()) {
        // Bounds the memory by dropping the whole map before the new entry goes in. Callers get
        // the size by value, so a later clear does not affect them.
        if (sizes->size() >= 4096)
            sizes->clear();
        measured = sizes->emplace(text, platform::sizeWithFont(text, font)).first;
    }
    return measured->second;
}

// Centres the label on its step, then shifts it inside the bounds. The right edge is checked last
// and so wins for a label too wide for both. An index without an item gives an empty rectangle.
Rect ChartLineGraphView::rectBottomSignForIndex(long long index) const {
    const SignText& sign = signText(index);
    if (!sign.hasPoint)
        return Rect{};
    const Size size = sign.size;
    const double s = sideIndent_;
    Rect rect{s + static_cast<double>(index) * kSize_ - size.width / 2, arrowButton_->center().y,
              size.width, size.height};
    const Rect b = bounds();
    if (rect.minX() < b.minX())
        rect.origin.x = s - 2;
    if (rect.maxX() > b.maxX())
        rect.origin.x = b.maxX() - 2 - size.width;
    return rect;
}

// Places the two labels that take precedence; bottomSignIndexes then fits the other dates around
// them. A label that is not wanted stays empty in the result.
ChartLineGraphView::SignPlacement
ChartLineGraphView::placeTodayAndSelected(const Rect& rect, std::uint32_t today,
                                          long long select) const {
    SignPlacement placement;
    const Rect b = bounds();
    const double s = sideIndent_;
    const int halfIndent = sideIndent_ / 2;
    if (today != kNoIndex) {
        const Size size = textSize(localizedString("Today"), smallTextFont_);
        Rect label{rect.minX() + today * kSize_ - size.width / 2, 0, size.width, size.height};
        if (label.minX() < b.minX())
            label.origin.x = rect.minX() - halfIndent;
        if (label.maxX() > b.maxX())
            label.origin.x = rect.maxX() + halfIndent - size.width;
        // When today is the selected step no separate date is placed, and the today label moves to
        // the bottom of the bounds.
        label.origin.y =
            static_cast<long long>(today) == select ? b.maxY() - size.height : rect.maxY() + s + 10;
        placement.today = label;
    }
    // Widening today, rather than narrowing select, keeps a negative select from ever equalling
    // it.
    if (select >= 0 && select < countItem_ && static_cast<long long>(today) != select) {
        Rect label = rectBottomSignForIndex(select);
        label.origin.y = rect.maxY();
        placement.selected = label;
    }
    if (placement.today && placement.selected && placement.today->intersects(*placement.selected)) {
        Rect& t = *placement.today;
        Rect& c = *placement.selected;
        // The date starts left of the today label, so it moves to end 5 points before it. With
        // today at 100 to 130 and the date at 80 to 110, the date goes to 65 to 95.
        if (c.maxX() > t.minX() && c.minX() < t.minX()) {
            c.origin.x = t.minX() - 5 - c.size.width;
            // No room at the left: the date is pinned 2 points inside the bounds and the today
            // label gives way instead. With bounds from 70, that date takes 72 to 102 and today
            // starts at 107.
            if (c.minX() < b.minX()) {
                c.origin.x = b.minX() + 2;
                t.origin.x = c.maxX() + 5;
            }
        }
        // The mirror case. It cannot follow the branch above, which leaves the date left of the
        // today label.
        if (c.minX() > t.minX() && t.maxX() > c.minX()) {
            c.origin.x = t.maxX() + 5;
            if (c.maxX() > b.maxX()) {
                c.origin.x = rect.maxX() + halfIndent - c.size.width;
                t.origin.x = c.minX() - 5 - t.size.width;
            }
        }
    }
    return placement;
}

// Returns the indexes by priority, not in ascending order: first step, last step, then those
// between.
std::vector<long long> ChartLineGraphView::bottomSignIndexes(const SignPlacement& placement) const {
    std::vector<long long> drawn;
    std::optional<Rect> previous;
    std::optional<Rect> last;
    auto collidesWithMarks = [&](const Rect& candidate) {
        return chartLineSignCollides(candidate, placement.today) ||
               chartLineSignCollides(candidate, placement.selected);
    };

    const Rect first = rectBottomSignForIndex(0);
    if (!signText(0).text.empty()) {
        if (!collidesWithMarks(first))
            drawn.push_back(0);
        // The first label's place counts as taken even if a mark kept it from being drawn; the
        // last one's is treated alike.
        previous = first;
    }
    if (hasItems() && countItem_ > 0) {
        const long long lastIndex = countItem_ - 1;
        const Rect rect = rectBottomSignForIndex(lastIndex);
        if (!signText(lastIndex).text.empty()) {
            last = rect;
            // With a single step both ends are index 0, and the overlap with itself keeps it from
            // being listed twice.
            if (!collidesWithMarks(rect) && !(previous && rect.intersects(first)))
                drawn.push_back(lastIndex);
        }
    }

    std::vector<long long> candidates;
    const auto firstPoint = anyReportItemForIndex(0);
    // A step counts as a day if its item spans less than 86400 seconds; without both dates the
    // chart is divided into fifths.
    const bool daySteps = firstPoint && firstPoint->date && firstPoint->endDate &&
                          firstPoint->endDate->timeIntervalSinceDate(*firstPoint->date) < 86400;
    if (daySteps) {
        const long long every = isiPad_ ? 5 : 10;
        // Starting at every - 1 picks the 5th, 10th, 15th day (indexes 4, 9, 14) or the 10th,
        // 20th, 30th.
        for (long long i = every - 1; i < countItem_; i += every)
            candidates.push_back(i);
    } else {
        // Whole-number division: 12 steps give q = 2 and candidates 2, 4, 6, 8. Under five steps
        // all four are index 0, which collides with the first label.
        const long long q = countItem_ / 5;
        candidates = {q, 2 * q, 3 * q, 4 * q};
    }
    for (long long index : candidates) {
        if (signText(index).text.empty())
            continue;
        const Rect rect = rectBottomSignForIndex(index);
        if (!collidesWithMarks(rect) && !chartLineSignCollides(rect, previous) &&
            !chartLineSignCollides(rect, last))
            drawn.push_back(index);
        // Set even for a candidate left out, so the next one must clear that place too.
        previous = rect;
    }
    return drawn;
}

void ChartLineGraphView::drawSigninRect(GraphicsContext& context, const Rect& rect,
                                        std::uint32_t today, long long select) {
    context.setFillColor(UIConfiguration::reportTextUIColor());
    for (const ValueLabel& label : valueLabels(rect.minX() + 5))
        context.drawAtPoint(label.text, label.rect.origin, smallTextFont_);

    const std::string symbol = scaleCurrencySymbol();
    if (!symbol.empty()) {
        const double width = textSize(symbol, smallTextFont_).width;
        context.drawAtPoint(symbol, {std::round(sideIndent_ - width / 2), 2}, smallTextFont_);
    }

    // Must come before the step dates, which are chosen by what these two labels leave free.
    const SignPlacement placement = placeTodayAndSelected(rect, today, select);
    if (today != kNoIndex) {
        const double x = rect.minX() + today * kSize_;
        context.setLineWidth(0.25);
        context.setStrokeColor(UIConfiguration::reportTextLightColor());
        context.beginPath();
        context.moveToPoint(x, rect.minY() - sideIndent_);
        context.addLineToPoint(x, rect.maxY() + sideIndent_);
        context.strokePath();
    }
    if (placement.today) {
        context.setFillColor(UIConfiguration::reportRedColor());
        context.drawAtPoint(localizedString("Today"), placement.today->origin, smallTextFont_);
    }
    // The today label may have left the fill colour red.
    context.setFillColor(UIConfiguration::reportTextUIColor());
    if (placement.selected)
        context.drawAtPoint(selectedIndexDateString(), placement.selected->origin, smallTextFont_);
    for (long long index : bottomSignIndexes(placement))
        context.drawAtPoint(signText(index).text, rectBottomSignForIndex(index).origin,
                            smallTextFont_);
}

} // namespace ledrix
