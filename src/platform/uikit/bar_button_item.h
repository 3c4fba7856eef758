// A button of a navigation bar or a toolbar: a system item (a standard word or picture, or a
// fixed or flexible space), a title or a picture in one of three styles, or a view of one's own.
// A tap runs the item's action; a disabled item is drawn dimmed and takes no taps.
//
//   auto close = std::make_shared<platform::BarButtonItem>("Close",
//   platform::BarButtonItemStyle::Bordered); close->setTarget(screen,
//   &WebScreen::closeButtonClick); auto space =
//   std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace); auto
//   fixed = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FixedSpace);
//   fixed->setWidth(10);
//   toolbar->setItems({close, space, fixed});
#pragma once

#include "platform/uikit/bar_item.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class View;

enum class BarButtonItemStyle { Plain, Bordered, Done };

enum class BarButtonSystemItem {
    Done,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
    Undo,
    Redo,
};

class BarButtonItem : public BarItem {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    BarButtonItem(BarButtonSystemItem systemItem, Action action = {});
    BarButtonItem(std::string title, BarButtonItemStyle style, Action action = {});
    BarButtonItem(std::shared_ptr<const Image> image, BarButtonItemStyle style, Action action = {});
    explicit BarButtonItem(std::shared_ptr<View> customView);

    // The action runs `action` of `target`, held weakly (a gone target is skipped).
    template <class Target>
    void setTarget(const std::shared_ptr<Target>& target, void (Target::*action)()) {
        std::weak_ptr<Target> weak = target;
        action_ = [weak, action](BarButtonItem&) {
            if (auto t = weak.lock())
                ((*t).*action)();
        };
    }
    template <class Target>
    void setTarget(const std::shared_ptr<Target>& target, void (Target::*action)(BarButtonItem&)) {
        std::weak_ptr<Target> weak = target;
        action_ = [weak, action](BarButtonItem& sender) {
            if (auto t = weak.lock())
                ((*t).*action)(sender);
        };
    }
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return static_cast<bool>(action_); }
    // What a tap does: the action, when the item is enabled.
    void performAction();

    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    // The item's width; 0 lets the bar size it to its content (a fixed space of 0 is empty).
    double width() const { return width_; }
    void setWidth(double width);
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);
    const std::optional<BarButtonSystemItem>& systemItem() const { return systemItem_; }

    bool isFlexibleSpace() const { return systemItem_ == BarButtonSystemItem::FlexibleSpace; }
    bool isFixedSpace() const { return systemItem_ == BarButtonSystemItem::FixedSpace; }
    bool isSpace() const { return isFlexibleSpace() || isFixedSpace(); }
    // The word a system item shows ("Done", "Edit"), empty for the pictured ones.
    static std::optional<std::string> systemItemTitle(BarButtonSystemItem item);

private:
    std::optional<BarButtonSystemItem> systemItem_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    double width_ = 0;
    std::shared_ptr<View> customView_;
    Action action_;
};

} // namespace platform
