/*
 * Walks a view tree, picks out the labels and controls a user could see, and reports text that is
 * cut off or lies over a control. One recursive pass gathers both kinds with their visible part,
 * clipped on the way down. The drawn text of the labels, usually smaller than their frames, is
 * then compared with those controls. Rectangles are converted to the root's coordinates first,
 * since views with different parents can't be compared otherwise.
 */
#include "support/view_tree_check.h"

#include "platform/uikit/control.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view.h"

#include <sstream>

namespace ledrix::test {
namespace {

using platform::Rect;

// A view and the part of the root it can be seen in (clipped by the scroll views above it).
struct Shown {
    const platform::View* view;
    Rect visible;
};

void collect(const platform::View& view, const platform::View& root, const Rect& clip,
             std::vector<Shown>& labels, std::vector<Shown>& controls) {
    // A hidden or nearly transparent view ends the walk here, so its subviews are left out with
    // it.
    if (view.isHidden() || view.alpha() <= 0.01)
        return;
    const Rect inRoot = view.convertRectToView(view.bounds(), &root);
    const Rect visible = inRoot.intersection(clip);
    if (visible.isNull() || visible.size.width <= 0 || visible.size.height <= 0)
        return;
    if (dynamic_cast<const platform::Label*>(&view))
        labels.push_back({&view, visible});
    else if (dynamic_cast<const platform::Control*>(&view) && view.isUserInteractionEnabled())
        controls.push_back({&view, visible});
    // A view that doesn't clip hands on the clip it was given, not its own bounds, so subviews
    // that stick out of it still count as visible.
    const bool clips = view.clipsToBounds() || dynamic_cast<const platform::ScrollView*>(&view);
    for (const auto& subview : view.subviews())
        collect(*subview, root, clips ? visible : clip, labels, controls);
}

bool isInside(const platform::View* view, const platform::View* ancestor) {
    for (const platform::View* at = view; at; at = at->superviewPointer())
        if (at == ancestor)
            return true;
    return false;
}

// Where the label's text is drawn, in the root.
Rect textRectOf(const platform::Label& label, const platform::View& root) {
    const Rect area = label.textAreaForBounds(label.bounds());
    const platform::Size used = label.textRectForBounds(area, label.numberOfLines()).size;
    double x = area.origin.x;
    // In an area 100 wide, text 40 wide starts 30 further right when centred and 60 when
    // right-aligned; other alignments keep the left edge.
    if (label.textAlignment() == platform::TextAlignment::Center)
        x += (area.size.width - used.width) / 2;
    else if (label.textAlignment() == platform::TextAlignment::Right)
        x += area.size.width - used.width;
    // Text taller than the area starts at its top instead of above it.
    const double y = area.origin.y + std::max(0.0, (area.size.height - used.height) / 2);
    return label.convertRectToView(Rect{x, y, used.width, used.height}, &root);
}

std::string describe(const platform::View& view, const Rect& rect) {
    std::ostringstream text;
    text << view.className();
    if (const auto* label = dynamic_cast<const platform::Label*>(&view))
        text << " \"" << label->text() << "\"";
    text << " (" << rect.origin.x << "," << rect.origin.y << "," << rect.size.width << ","
         << rect.size.height << ")";
    return text.str();
}

} // namespace

std::vector<std::string> viewTreeFaults(const platform::View& root) {
    std::vector<Shown> labels, controls;
    collect(root, root, root.bounds(), labels, controls);
    std::vector<std::string> faults;
    for (const auto& shown : labels) {
        const auto& label = static_cast<const platform::Label&>(*shown.view);
        if (label.text().empty())
            continue;
        const Rect frame = label.convertRectToView(label.bounds(), &root);
        if (label.isTruncated())
            faults.push_back(describe(label, frame) + " is cut");
        // Text scrolled out of sight can't cover anything, so the overlap test takes just the
        // visible part of it.
        const Rect text = textRectOf(label, root).intersection(shown.visible);
        if (text.isNull() || text.size.width <= 0.5 || text.size.height <= 0.5)
            continue;
        for (const auto& control : controls) {
            // A control's own title lies over the control by design.
            if (isInside(&label, control.view))
                continue;
            const Rect overlap = text.intersection(control.visible);
            // Both sides must exceed 0.5, so text that reaches 0.4 into a control is let pass.
            if (!overlap.isNull() && overlap.size.width > 0.5 && overlap.size.height > 0.5)
                faults.push_back(describe(label, text) + " overlaps " +
                                 describe(*control.view, control.visible));
        }
    }
    return faults;
}

} // namespace ledrix::test
