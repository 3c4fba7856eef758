// The marker of the dated line chart: the arrow under the frame that selects a step. Dragging
// moves it with the finger and releasing snaps it to the nearest step; a tap in the chart moves
// it to the tapped step and keeps the tap's height for picking the points near it.
#include "reports/chart_line_graph_view.h"

#include "ui/chart_buttons.h"

#include "platform/uikit/touch.h"

#include <cmath>

namespace ledrix {

using platform::Point;
using platform::Rect;

void ChartLineGraphView::moveToItemAtIndex(long long index) {
    if (index < 0 || index > countItem_ - 1)
        return;
    const double s = sideIndent_;
    if (countItem_ > 1)
        kSize_ = (frame().size.width - 2 * s) / (countItem_ - 1);
    setMarkerCenterX(std::trunc(static_cast<double>(index) * kSize_ + s));
    askForRedraw();
}

double ChartLineGraphView::pointToGo(Point point) const {
    const double s = sideIndent_;
    const double a = point.x - s;
    if (!(kSize_ > 0))
        return s;
    const double r = std::fmod(a, kSize_);
    return r > kSize_ / 2 ? a - r + kSize_ + s : a - r + s;
}

void ChartLineGraphView::refresh() {
    if (!needToDraw_)
        return;
    needToDraw_ = false;
    setNeedsDisplay();
}

void ChartLineGraphView::touchesBegan(const platform::TouchSet& touches,
                                      const platform::Event& event) {
    Control::touchesBegan(touches, event);
    isMoved_ = true;
    askForRedraw();
}

void ChartLineGraphView::touchesMoved(const platform::TouchSet& touches,
                                      const platform::Event& event) {
    Control::touchesMoved(touches, event);
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    const double s = sideIndent_;
    if (p.x >= s && p.x <= bounds().maxX() - s)
        setMarkerCenterX(p.x);
    arrowButtonCenter_ = arrowButton_->center();
    const Rect marker = arrowButton_->frame();
    // The marker's reach: the marker grown by the side indent above and below.
    const Rect reach{marker.origin.x, marker.origin.y - s, marker.size.width,
                     marker.size.height + 2 * s};
    if (reach.contains(p) || p.y > marker.maxY()) {
        upPoint_.x = p.x;
        isMoved_ = true;
    } else {
        upPoint_ = p;
        isMoved_ = false;
    }
    askForRedraw();
}

void ChartLineGraphView::touchesEnded(const platform::TouchSet& touches,
                                      const platform::Event& event) {
    Control::touchesEnded(touches, event);
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    const double x = pointToGo(p);
    const double s = sideIndent_;
    if (x >= s && x <= bounds().maxX() - s)
        setMarkerCenterX(x);
    arrowButtonCenter_ = arrowButton_->center();
    if (arrowButton_->frame().contains(p))
        upPoint_.x = p.x;
    else
        upPoint_ = p;
    isMoved_ = false;
    askForRedraw();
}

} // namespace ledrix
