// Ready-made rows of the form screens, on the base cell.
//
// ItemTableViewCell: the caption-and-value row of forms and filters: a bold caption with a colon,
// an optional icon, the value, and at the right an optional clear button, check box and spinner
// (each made on first use).
// UISegmentedControlCell: a caption above a centred 249-point segmented control; the choice is
// passed on to the cell's delegate.
// MoreTableViewCell: the expandable "more" row whose accessory button shows an up arrow while
// open and a down arrow while closed.
#pragma once

#include "ui/base_table_view.h"
#include "ui/custom_segmented_control.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class ActivityIndicatorView;
class Image;
class Label;
} // namespace platform

namespace ledrix {

class UICheckButton;
class UICustomButton;
class UIImageButton;

class ItemTableViewCell : public UIBaseTableViewCell {
public:
    explicit ItemTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<UIImageButton>& imageButton() const { return imageButton_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Label>& name() const { return name_; }
    const std::shared_ptr<UICustomButton>& clearButton();
    bool hasClearButton() const { return clearButton_ != nullptr; }
    const std::shared_ptr<UICheckButton>& checkButton();
    const std::shared_ptr<platform::ActivityIndicatorView>& activityIndicator();
    const platform::Color& color() const { return color_; }
    void setColor(const platform::Color& color);

    void clearButtonClick() { setNeedsLayout(); }
    // The caption followed by a colon.
    void setTitle(const std::string& text);
    void setTextAndImage(const std::string& text, std::shared_ptr<const platform::Image> image);
    void setClearButtonHidden(bool hidden);
    void setCheckButtonHidden(bool hidden);

    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;
    std::string className() const override { return "ItemTableViewCell"; }

private:
    std::shared_ptr<UIImageButton> imageButton_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> name_;
    std::shared_ptr<UICustomButton> clearButton_;
    platform::Color color_;
    std::shared_ptr<UICheckButton> checkButton_;
    std::shared_ptr<platform::ActivityIndicatorView> activityIndicator_;
};

class UISegmentedControlCellDelegate {
public:
    virtual ~UISegmentedControlCellDelegate() = default;
    virtual void setSelectedIndex(int index) = 0;
};

class UISegmentedControlCell : public UIBaseTableViewCell {
public:
    static constexpr double kControlWidth = 249;

    // Made through make(), which makes the cell its control's delegate.
    UISegmentedControlCell(platform::TableViewCellStyle style, std::string reuseIdentifier);
    static std::shared_ptr<UISegmentedControlCell> make(platform::TableViewCellStyle style,
                                                        std::string reuseIdentifier);

    const std::shared_ptr<UICustomSegmentedControl>& segmentedControl() const {
        return segmentedControl_;
    }
    void setSegmentedControl(std::shared_ptr<UICustomSegmentedControl> control);
    std::shared_ptr<UISegmentedControlCellDelegate> cellDelegate() const {
        return cellDelegate_.lock();
    }
    void setCellDelegate(std::weak_ptr<UISegmentedControlCellDelegate> delegate) {
        cellDelegate_ = std::move(delegate);
    }
    // The control's choice, passed on.
    void setSelectedIndex(int index);

    void layoutSubviews() override;
    std::string className() const override { return "UISegmentedControlCell"; }

private:
    class ControlListener;
    std::shared_ptr<UICustomSegmentedControl> segmentedControl_;
    std::weak_ptr<UISegmentedControlCellDelegate> cellDelegate_;
};

class MoreTableViewCell : public UIBaseTableViewCell {
public:
    explicit MoreTableViewCell(std::string reuseIdentifier);
    bool open() const { return open_; }
    void setOpen(bool open);
    void layoutSubviews() override;
    std::string className() const override { return "MoreTableViewCell"; }

private:
    bool open_ = false;
};

} // namespace ledrix
