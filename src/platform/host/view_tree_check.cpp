// How the check sees a screen: the views that show, in the order they are drawn (back to front),
// each with the part of the root it can be seen in (clipped by the scroll views and clipping
// views above it). A label's text and a control meet only where nothing opaque is drawn between
// them: the screen under an alert, a presented form or a balloon's panel, or the rows under the
// key panel, are covered, not overlapped.
#include "platform/host/view_tree_check.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_bar.h"
#include "platform/uikit/popup_overlay.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/search_bar.h"
#include "platform/uikit/segmented_control.h"
#include "platform/uikit/switch.h"
#include "platform/uikit/tab_bar.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/toolbar.h"
#include "platform/uikit/view.h"

#include <algorithm>
#include <sstream>

namespace platform {
namespace {

// The controls a label's text must keep clear of: what a finger taps or types into.
bool isControl(const View& view) {
    return dynamic_cast<const Button*>(&view) || dynamic_cast<const Switch*>(&view) ||
           dynamic_cast<const TextField*>(&view) || dynamic_cast<const SegmentedControl*>(&view);
}

// Whether the view hides what was drawn before it under its whole frame (an alert's overlay
// takes the screen under it out of reach; the bars draw backgrounds of their own).
bool coversWhatIsBehind(const View& view) {
    if (dynamic_cast<const PopupOverlay*>(&view) || dynamic_cast<const NavigationBar*>(&view) ||
        dynamic_cast<const SearchBar*>(&view) || dynamic_cast<const Toolbar*>(&view) ||
        dynamic_cast<const TabBar*>(&view))
        return true;
    if (const auto colour = view.backgroundColor(); colour && colour->alpha >= 0.99)
        return true;
    if (const auto* image = dynamic_cast<const ImageView*>(&view))
        return image->image() != nullptr;
    return false;
}

enum class Kind { Label, Control, Cover, Other };

// A view that shows, where it can be seen in the root, and its place in the drawing order. For
// a control, `visible` is the part it draws in: a button with neither a background nor a colour
// of its own shows only its image and title inside its larger touch area, and a plain button
// without either is only a touch area over what lies under it (an arrow image, a title), which
// nothing can be seen to touch.
struct Shown {
    const View* view;
    Rect visible;
    Kind kind;
};

// Where the label's text is drawn, in the root.
Rect textRectOf(const Label& label, const View& root) {
    const Rect area = label.textAreaForBounds(label.bounds());
    const Size used = label.textRectForBounds(area, label.numberOfLines()).size;
    double x = area.origin.x;
    if (label.textAlignment() == TextAlignment::Center)
        x += (area.size.width - used.width) / 2;
    else if (label.textAlignment() == TextAlignment::Right)
        x += area.size.width - used.width;
    const double y = area.origin.y + std::max(0.0, (area.size.height - used.height) / 2);
    return label.convertRectToView(Rect{x, y, used.width, used.height}, &root);
}

Shown drawnPartOfControl(Shown control, const View& root) {
    const auto* button = dynamic_cast<const Button*>(control.view);
    // A rounded or system button draws its own shape over the whole frame.
    if (!button || button->buttonType() != ButtonType::Custom || button->currentBackgroundImage())
        return control;
    if (const auto colour = button->backgroundColor(); colour && colour->alpha > 0.01)
        return control;
    const Rect content = button->contentRectForBounds(button->bounds());
    Rect drawn;
    bool drawsSomething = false;
    if (button->currentImage()) {
        drawn = button->convertRectToView(button->imageRectForContentRect(content), &root);
        drawsSomething = true;
    }
    if (const auto& title = button->titleLabel(); title && !title->text().empty()) {
        const Rect text = textRectOf(*title, root);
        drawn = drawsSomething ? drawn.unionWith(text) : text;
        drawsSomething = true;
    }
    if (!drawsSomething) {
        // Drawn by the button itself, or nothing but a touch area.
        if (button->className() == "Button")
            control.kind = Kind::Other;
        return control;
    }
    control.visible = drawn.intersection(control.visible);
    return control;
}

void collect(const View& view, const View& root, const Rect& clip, std::vector<Shown>& shown) {
    if (view.isHidden() || view.alpha() <= 0.01)
        return;
    const Rect inRoot = view.convertRectToView(view.bounds(), &root);
    const Rect visible = inRoot.intersection(clip);
    if (visible.isNull() || visible.size.width <= 0 || visible.size.height <= 0)
        return;
    Kind kind = Kind::Other;
    if (dynamic_cast<const Label*>(&view))
        kind = Kind::Label;
    else if (isControl(view) && view.isUserInteractionEnabled())
        kind = Kind::Control;
    else if (coversWhatIsBehind(view))
        kind = Kind::Cover;
    Shown entry{&view, visible, kind};
    if (kind == Kind::Control)
        entry = drawnPartOfControl(entry, root);
    else if (const Rect ground = view.opaqueDrawnRect(); kind == Kind::Other && !ground.isEmpty())
        // A panel the view draws itself (a balloon's ground) hides what lies behind it there.
        entry = {&view, view.convertRectToView(ground, &root).intersection(visible), Kind::Cover};
    shown.push_back(entry);
    const bool clips = view.clipsToBounds() || dynamic_cast<const ScrollView*>(&view);
    for (const auto& subview : view.subviews())
        collect(*subview, root, clips ? visible : clip, shown);
}

bool isInside(const View* view, const View* ancestor) {
    for (const View* at = view; at; at = at->superviewPointer())
        if (at == ancestor)
            return true;
    return false;
}

bool hasArea(const Rect& rect) {
    return !rect.isNull() && rect.size.width > 0.5 && rect.size.height > 0.5;
}

std::string describe(const View& view, const Rect& rect) {
    std::ostringstream text;
    text << view.className();
    if (const auto* label = dynamic_cast<const Label*>(&view))
        text << " \"" << label->text() << "\"";
    text << " (" << rect.origin.x << "," << rect.origin.y << "," << rect.size.width << ","
         << rect.size.height << ")";
    return text.str();
}

} // namespace

std::vector<std::string> viewTreeFaults(const View& root) {
    std::vector<Shown> shown;
    collect(root, root, root.bounds(), shown);
    // Whether something opaque drawn between the two places (not a part of the one behind) hides
    // `area` of the one behind.
    auto coveredBetween = [&](std::size_t behind, std::size_t front, const Rect& area) {
        for (std::size_t i = behind + 1; i < front; ++i)
            if (shown[i].kind == Kind::Cover && !isInside(shown[i].view, shown[behind].view) &&
                shown[i].visible.intersection(area) == area)
                return true;
        return false;
    };
    std::vector<std::string> faults;
    for (std::size_t l = 0; l < shown.size(); ++l) {
        if (shown[l].kind != Kind::Label)
            continue;
        const auto& label = static_cast<const Label&>(*shown[l].view);
        if (label.text().empty())
            continue;
        if (label.isTruncated())
            faults.push_back(describe(label, label.convertRectToView(label.bounds(), &root)) +
                             " is cut");
        const Rect text = textRectOf(label, root).intersection(shown[l].visible);
        if (!hasArea(text))
            continue;
        for (std::size_t c = 0; c < shown.size(); ++c) {
            if (shown[c].kind != Kind::Control || isInside(&label, shown[c].view))
                continue;
            const Rect overlap = text.intersection(shown[c].visible);
            if (!hasArea(overlap) || coveredBetween(std::min(l, c), std::max(l, c), overlap))
                continue;
            faults.push_back(describe(label, text) + " overlaps " +
                             describe(*shown[c].view, shown[c].visible));
        }
    }
    return faults;
}

} // namespace platform
