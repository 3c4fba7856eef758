// UICustomSegmentedControl: a segmented control drawn from the palette's button images, with
// vertical dividers and centred titles. A touch on another segment selects it, tells the delegate
// first and sends value-changed; setting the index in code tells the delegate but sends no event.
#pragma once

#include "platform/uikit/control.h"

#include <memory>
#include <string>
#include <vector>

namespace ledrix {

class UICustomSegmentedControlDelegate {
public:
    virtual ~UICustomSegmentedControlDelegate() = default;
    virtual void setSelectedIndex(int index) = 0;
};

class UICustomSegmentedControl : public platform::Control {
public:
    explicit UICustomSegmentedControl(const platform::Rect& frame = {});

    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items) { items_ = std::move(items); }
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    std::shared_ptr<UICustomSegmentedControlDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UICustomSegmentedControlDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "UICustomSegmentedControl"; }
    void describe(platform::ViewDescription& description) const override;

private:
    std::vector<std::string> items_;
    int selectedIndex_ = -1;
    std::shared_ptr<UICustomSegmentedControlDelegate> delegate_;
};

} // namespace ledrix
