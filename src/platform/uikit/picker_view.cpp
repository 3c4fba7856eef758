/*
 * Builds a picker from one private scroll view per component. Loading is lazy: a new data source
 * or delegate only clears the loaded flag, and the next layout or query runs load(), which makes
 * the wheels anew. A row chosen in code goes from the picker to its wheel; a turn by hand comes
 * back through wheelSettled, which stores the row and tells the delegate. Wheels make views just
 * for the rows near their visible part and reuse those that scroll out.
 */
#include "platform/uikit/picker_view.h"

#include "platform/graphics/graphics_context.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// One component: a scroll view whose content is the column of rows, inset so that the first and
// the last row can stand in the middle. It settles on the nearest row when a finger lets go.
class PickerWheel : public ScrollView, public ScrollViewDelegate {
public:
    PickerWheel(PickerView& picker, int component) : picker_(&picker), component_(component) {
        setShowsVerticalScrollIndicator(false);
        setShowsHorizontalScrollIndicator(false);
        setAlwaysBounceVertical(true);
        setClipsToBounds(true);
        setBackgroundColor(Color::whiteColor());
    }
    // The picker calls this before it lets a wheel go, since something else may still hold the
    // wheel and picker_ would then dangle. Code that uses picker_ after this must allow for null.
    void detach() { picker_ = nullptr; }

    void configure(int rows, double rowHeight) {
        rows_ = rows;
        rowHeight_ = rowHeight;
        // The old views were made for the former rows and height, so they go before the next
        // layout fills the wheel again.
        dropRowViews();
        applyGeometry();
    }
    void applyGeometry() {
        // The inset is what lets the end rows reach the middle: in a wheel 216 high with rows of
        // 44 it is (216 - 44) / 2 = 86. Row 0 then rests at offset -86 and row 3 at 3 * 44 - 86 =
        // 46.
        const double inset = std::max(0.0, (bounds().height() - rowHeight_) / 2);
        setContentInset({inset, 0, inset, 0});
        setContentSize({bounds().width(), rows_ * rowHeight_});
        setNeedsLayout();
    }
    double offsetForRow(int row) const { return row * rowHeight_ - contentInset().top; }
    int rowAtOffset(double y) const {
        if (rows_ == 0)
            return -1;
        // With an inset of 86, offset 60 gives (60 + 86) / 44 = 3.3, so row 3. The clamp covers a
        // wheel pulled past either end.
        const int row = static_cast<int>(std::lround((y + contentInset().top) / rowHeight_));
        return std::clamp(row, 0, rows_ - 1);
    }
    void showRow(int row, bool animated) {
        if (row < 0)
            return;
        // Clearing this keeps a move made by code from being reported when its animation ends.
        userMotion_ = false;
        // Set only when there is a distance to travel, or the next tap would be taken for one that
        // stopped a turning wheel.
        moving_ = animated && contentOffset().y != offsetForRow(row);
        setContentOffset({0, offsetForRow(row)}, animated);
    }
    std::shared_ptr<View> viewForRow(int row) const {
        auto it = rowViews_.find(row);
        return it == rowViews_.end() ? nullptr : it->second;
    }
    void dropRowViews() {
        for (auto& [row, view] : rowViews_)
            view->removeFromSuperview();
        rowViews_.clear();
        spare_.clear();
    }

    void layoutSubviews() override {
        ScrollView::layoutSubviews();
        if (!picker_)
            return;
        // The bounds move with the scroll offset, so they give the visible part of the column. At
        // offset 46, height 216 and rows of 44, first is 1 and last is 6; row 6 starts at 264,
        // just past the edge at 262, so the range can hold a row that does not show yet.
        const Rect b = bounds();
        const int first = std::max(0, static_cast<int>(std::floor(b.minY() / rowHeight_)));
        const int last = std::min(rows_ - 1, static_cast<int>(std::ceil(b.maxY() / rowHeight_)));
        // Rows that left the range are put aside first, so that makeRowView can reuse their views
        // in this same pass.
        for (auto it = rowViews_.begin(); it != rowViews_.end();) {
            if (it->first < first || it->first > last) {
                it->second->removeFromSuperview();
                spare_.push_back(it->second);
                it = rowViews_.erase(it);
            } else {
                ++it;
            }
        }
        for (int row = first; row <= last; ++row) {
            auto& view = rowViews_[row];
            if (!view)
                view = makeRowView(row);
            const Rect f = view->frame();
            // A view that comes with a width keeps it, up to the wheel's, and is centred; one of
            // width 0 gets the full width.
            const double width = f.width() > 0 ? std::min(f.width(), b.width()) : b.width();
            view->setFrame(
                {std::round((b.width() - width) / 2), row * rowHeight_, width, rowHeight_});
        }
    }

    // A finger that lifts without dragging taps a row: the wheel turns it under the bar and
    // reports it as a turn by hand would. A tap that stopped a turning wheel only settles it.
    void touchesBegan(const TouchSet& touches, const Event& event) override {
        // Read before the base class handles the touch, which may itself end the motion.
        stoppedMotion_ = isDecelerating() || moving_;
        moving_ = false;
        ScrollView::touchesBegan(touches, event);
    }
    void touchesEnded(const TouchSet& touches, const Event& event) override {
        const bool dragged = isDragging();
        ScrollView::touchesEnded(touches, event);
        if (dragged || !picker_ || rows_ == 0 || touches.empty())
            return;
        if (stoppedMotion_) {
            stoppedMotion_ = false;
            settle();
            return;
        }
        // The touch is measured in the column of rows, not from the wheel's top edge. At offset 46
        // a tap 140 below that edge has y = 186, and 186 / 44 gives row 4. A tap in the blank
        // space beyond the rows is clamped to the first or last one.
        const double y = touches.front()->locationInView(this).y;
        const int row = std::clamp(static_cast<int>(std::floor(y / rowHeight_)), 0, rows_ - 1);
        if (row == rowAtOffset(contentOffset().y))
            return;
        // Marks the move as a person's, so that scrollViewDidEndScrollingAnimation reports it.
        userMotion_ = true;
        moving_ = true;
        setContentOffset({0, offsetForRow(row)}, true); // reported when the move ends
    }

    void scrollViewWillBeginDragging(ScrollView&) override { userMotion_ = true; }
    // When the wheel still has speed, settling waits for scrollViewDidEndDecelerating.
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override {
        if (!willDecelerate)
            settle();
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { settle(); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override {
        moving_ = false;
        if (!userMotion_)
            return;
        userMotion_ = false;
        if (picker_)
            picker_->wheelSettled(component_, rowAtOffset(contentOffset().y));
    }

    std::string className() const override { return "PickerComponent"; }

private:
    // Offers a spare view to the delegate first and falls back to a title label when no view comes
    // back. It needs picker_, which layoutSubviews has checked before calling.
    std::shared_ptr<View> makeRowView(int row) {
        auto delegate = picker_->delegate();
        std::shared_ptr<View> reusing;
        if (!spare_.empty()) {
            reusing = spare_.back();
            spare_.pop_back();
        }
        std::shared_ptr<View> view;
        if (delegate)
            view = delegate->pickerViewViewForRowForComponentReusingView(*picker_, row, component_,
                                                                         reusing);
        if (!view) {
            auto label = std::dynamic_pointer_cast<Label>(reusing);
            // The spare may be a label of the delegate's own; the tag picks out those made here,
            // so only they are given a new title.
            if (!label || label->tag() != kTitleTag) {
                label = std::make_shared<Label>();
                label->setTag(kTitleTag);
                label->setFont(Font::boldSystemFontOfSize(20));
                label->setTextAlignment(TextAlignment::Center);
                label->setBackgroundColor(Color::clearColor());
            }
            // Width 0 makes layoutSubviews stretch the label over the wheel, even a reused one
            // that still had its old width.
            label->setFrame({0, 0, 0, rowHeight_});
            label->setText(
                delegate ? delegate->pickerViewTitleForRowForComponent(*picker_, row, component_)
                               .value_or("?")
                         : "?");
            view = label;
        }
        // Touches on a row have to reach the wheel, which does the dragging and works out the
        // tapped row.
        view->setUserInteractionEnabled(false);
        addSubview(view);
        return view;
    }

    void settle() {
        const int row = rowAtOffset(contentOffset().y);
        if (row < 0)
            return;
        const double target = offsetForRow(row);
        // Within half a point the wheel jumps into place and reports at once, with no animation to
        // wait for. At offset 45.7 it jumps to 46; at 60 it is 14 away and animates.
        if (std::abs(contentOffset().y - target) < 0.5) {
            setContentOffset({0, target});
            userMotion_ = false;
            if (picker_)
                picker_->wheelSettled(component_, row);
            return;
        }
        moving_ = true;
        setContentOffset({0, target}, true); // reported when the move ends
    }

    static constexpr int kTitleTag = -7301;
    PickerView* picker_; // the picker owns the wheel
    int component_;
    int rows_ = 0;
    double rowHeight_ = PickerView::kDefaultRowHeight;
    // Whether a finger caused the current motion; decides if the end of an animation is reported.
    bool userMotion_ = false;
    bool moving_ = false;        // an animated move of this wheel is under way
    bool stoppedMotion_ = false; // the finger now down stopped the wheel
    // Views now in the wheel, by row number; spare_ holds those taken out and waiting for reuse.
    std::map<int, std::shared_ptr<View>> rowViews_;
    std::vector<std::shared_ptr<View>> spare_;
};

// The cast holds because load() stores nothing but a PickerWheel in Component::wheel. The pointer
// must not be empty.
PickerWheel& wheelOf(const std::shared_ptr<View>& view) {
    return static_cast<PickerWheel&>(*view);
}

} // namespace

PickerView::PickerView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::rgba(0.16, 0.17, 0.21));
    setClipsToBounds(true);
    setContentMode(ContentMode::Redraw);
}

PickerView::~PickerView() {
    for (auto& component : components_)
        if (component.wheel)
            wheelOf(component.wheel).detach();
}

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    loaded_ = false;
    setNeedsLayout();
}

// Lets const queries load the data, so counts and frames can be asked for before the first layout.
// The const_cast requires that the picker object itself is not declared const.
void PickerView::ensureLoaded() const {
    if (!loaded_)
        const_cast<PickerView*>(this)->load();
}

void PickerView::readComponent(int component, Component& entry) {
    auto source = dataSource();
    auto delegate = this->delegate();
    entry.rows =
        source ? std::max(0, source->pickerViewNumberOfRowsInComponent(*this, component)) : 0;
    entry.rowHeight = kDefaultRowHeight;
    // A floor of 1 keeps the wheel from dividing by a zero row height.
    if (delegate)
        entry.rowHeight = std::max(1.0, delegate->pickerViewRowHeightForComponent(*this, component)
                                            .value_or(kDefaultRowHeight));
    if (entry.rows == 0)
        entry.selected = -1;
    else
        entry.selected = std::clamp(entry.selected, 0, entry.rows - 1);
}

void PickerView::load() {
    // Set before the data source and delegate are called: if they query the picker from there,
    // ensureLoaded must not start another load.
    loaded_ = true;
    auto source = dataSource();
    const int count = source ? std::max(0, source->numberOfComponentsInPickerView(*this)) : 0;
    std::vector<int> selections;
    for (auto& component : components_) {
        // Selections are carried over by position; components beyond the old count start at row 0.
        selections.push_back(component.selected);
        wheelOf(component.wheel).detach();
        component.wheel->removeFromSuperview();
    }
    components_.assign(static_cast<std::size_t>(count), {});
    for (int c = 0; c < count; ++c) {
        auto& entry = components_[static_cast<std::size_t>(c)];
        entry.selected =
            c < static_cast<int>(selections.size()) ? selections[static_cast<std::size_t>(c)] : 0;
        readComponent(c, entry);
        auto wheel = std::make_shared<PickerWheel>(*this, c);
        // The wheel is its own scroll delegate, through a weak pointer so that it does not keep
        // itself alive.
        wheel->setDelegate(std::weak_ptr<ScrollViewDelegate>(wheel));
        entry.wheel = wheel;
        addSubview(wheel);
    }
    // Frames come first because configure derives the inset from the wheel's bounds, and showRow
    // in turn needs that inset.
    layoutComponents();
    for (int c = 0; c < count; ++c) {
        auto& entry = components_[static_cast<std::size_t>(c)];
        wheelOf(entry.wheel).configure(entry.rows, entry.rowHeight);
        wheelOf(entry.wheel).showRow(entry.selected, false);
    }
    // The new wheels were added above the selection bar, so it is raised again.
    if (indicator_)
        bringSubviewToFront(indicator_.get());
}

void PickerView::layoutComponents() {
    const Rect b = bounds();
    const int count = static_cast<int>(components_.size());
    if (count == 0)
        return;
    auto delegate = this->delegate();
    // For a width of 320 and three components: (320 - 18 - 8) / 3 = 98 each. The total is then
    // 302, and the first wheel starts at x = 9, the next at 9 + 98 + 4 = 111.
    const double shared =
        std::max(0.0, (b.width() - 2 * kSideInset - (count - 1) * kComponentGap) / count);
    double total = (count - 1) * kComponentGap;
    for (int c = 0; c < count; ++c) {
        auto& entry = components_[static_cast<std::size_t>(c)];
        entry.width =
            delegate ? delegate->pickerViewWidthForComponent(*this, c).value_or(shared) : shared;
        total += entry.width;
    }
    double x = std::round((b.width() - total) / 2);
    for (auto& entry : components_) {
        const Rect frame{x, 0, entry.width, b.height()};
        // Wheels whose frame is unchanged are left alone; showRow here would otherwise throw a
        // turning wheel back to its stored row on every layout.
        if (entry.wheel->frame() != frame) {
            entry.wheel->setFrame(frame);
            wheelOf(entry.wheel).applyGeometry();
            wheelOf(entry.wheel).showRow(entry.selected, false);
        }
        x += entry.width + kComponentGap;
    }
}

int PickerView::numberOfComponents() const {
    ensureLoaded();
    return static_cast<int>(components_.size());
}

int PickerView::numberOfRowsInComponent(int component) const {
    if (component < 0 || component >= numberOfComponents())
        return 0;
    return components_[static_cast<std::size_t>(component)].rows;
}

Size PickerView::rowSizeForComponent(int component) const {
    if (component < 0 || component >= numberOfComponents())
        return {};
    const auto& entry = components_[static_cast<std::size_t>(component)];
    return {entry.width, entry.rowHeight};
}

Rect PickerView::frameOfComponent(int component) const {
    if (component < 0 || component >= numberOfComponents())
        return {};
    return components_[static_cast<std::size_t>(component)].wheel->frame();
}

std::shared_ptr<View> PickerView::viewForRowForComponent(int row, int component) const {
    if (component < 0 || component >= numberOfComponents())
        return nullptr;
    return wheelOf(components_[static_cast<std::size_t>(component)].wheel).viewForRow(row);
}

void PickerView::reloadAllComponents() {
    load();
}

void PickerView::reloadComponent(int component) {
    if (component < 0 || component >= numberOfComponents())
        return;
    auto& entry = components_[static_cast<std::size_t>(component)];
    readComponent(component, entry);
    // All components are laid out, since a new width for this one shifts its neighbours.
    layoutComponents();
    wheelOf(entry.wheel).configure(entry.rows, entry.rowHeight);
    wheelOf(entry.wheel).showRow(entry.selected, false);
}

void PickerView::selectRowInComponent(int row, int component, bool animated) {
    if (component < 0 || component >= numberOfComponents())
        return;
    auto& entry = components_[static_cast<std::size_t>(component)];
    // A row out of range is ignored, not clamped.
    if (row < 0 || row >= entry.rows)
        return;
    // Stored at once, so selectedRowInComponent gives the new row while the wheel is still moving.
    entry.selected = row;
    wheelOf(entry.wheel).showRow(row, animated);
}

int PickerView::selectedRowInComponent(int component) const {
    if (component < 0 || component >= numberOfComponents())
        return -1;
    return components_[static_cast<std::size_t>(component)].selected;
}

void PickerView::wheelSettled(int component, int row) {
    if (component < 0 || component >= static_cast<int>(components_.size()) || row < 0)
        return;
    // Stored before the call, so the delegate can already read the new selection from the picker.
    components_[static_cast<std::size_t>(component)].selected = row;
    // Keeps the picker alive if the delegate drops the last reference to it during the call.
    auto keep = sharedFromThis();
    if (auto delegate = this->delegate())
        delegate->pickerViewDidSelectRowInComponent(*this, row, component);
}

void PickerView::setShowsSelectionIndicator(bool shows) {
    showsSelectionIndicator_ = shows;
    if (shows && !indicator_) {
        indicator_ = std::make_shared<View>();
        indicator_->setBackgroundColor(Color::rgba(0.55, 0.60, 0.78, 0.35));
        // Lets touches through to the wheels under the bar.
        indicator_->setUserInteractionEnabled(false);
    }
    if (shows)
        addSubview(indicator_);
    else if (indicator_)
        indicator_->removeFromSuperview();
    setNeedsLayout();
}

Rect PickerView::selectionIndicatorFrame() const {
    if (!showsSelectionIndicator_)
        return {};
    const Rect b = bounds();
    double height = kDefaultRowHeight;
    // The first component sets the bar's height for all. With rows of 44 in a height of 216 the
    // bar starts at 86, the same as the wheel's inset, and so covers the selected row.
    if (numberOfComponents() > 0)
        height = components_.front().rowHeight;
    return {0, std::round((b.height() - height) / 2), b.width(), height};
}

void PickerView::layoutSubviews() {
    ensureLoaded();
    layoutComponents();
    if (indicator_ && showsSelectionIndicator_) {
        indicator_->setFrame(selectionIndicatorFrame());
        bringSubviewToFront(indicator_.get());
    }
}

void PickerView::drawRect(GraphicsContext& context, const Rect& rect) {
    // The gradient runs over the full height whatever part is asked for, so a partial redraw gets
    // matching colours.
    context.drawLinearGradient(
        Gradient::twoColor(Color::rgba(0.30, 0.31, 0.36), Color::rgba(0.12, 0.13, 0.16)), {0, 0},
        {0, bounds().height()});
    (void)rect;
}

} // namespace platform
