/*
 * Builds and lays out three kinds of table cell: a captioned value with optional icon and
 * controls, a label above a segmented control, and a row with an open/closed arrow. Setters store
 * state and, where positions or images depend on it, ask for a layout; layoutSubviews then does
 * the placing. Each layoutSubviews runs the base class first and adjusts the result, so that order
 * must stay. A choice in the segmented control travels through ControlListener to the cell and on
 * to the cell's delegate.
 */
#include "ui/list_cells.h"

#include "ui/check_button.h"
#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include <cmath>

namespace ledrix {

// --- ItemTableViewCell
// -----------------------------------------------------------------------------

ItemTableViewCell::ItemTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)), color_(UIConfiguration::systemBlackColor()) {
    setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    imageButton_ = std::make_shared<UIImageButton>();
    imageButton_->setUserInteractionEnabled(false);
    imageButton_->setShowBackground(false);
    contentView()->addSubview(imageButton_);
    title_ = std::make_shared<platform::Label>(platform::Rect{10, 5, 80, 30});
    title_->setBackgroundColor(platform::Color::clearColor());
    title_->setFont(platform::Font::boldSystemFontOfSize(15));
    contentView()->addSubview(title_);
    name_ = std::make_shared<platform::Label>();
    name_->setBackgroundColor(platform::Color::clearColor());
    name_->setFont(platform::Font::systemFontOfSize(15));
    contentView()->addSubview(name_);
}

const std::shared_ptr<UICustomButton>& ItemTableViewCell::clearButton() {
    // The button is made on first use, so merely calling this getter adds it to the cell. It goes
    // on the cell itself, not the content view, because layoutSubviews lets it reach 10 points
    // past the content width.
    if (!clearButton_) {
        clearButton_ = std::make_shared<UICustomButton>(platform::Rect{}, UICustomButton::kDark);
        clearButton_->setShowsTouchWhenHighlighted(false);
        addSubview(clearButton_);
        setNeedsLayout();
    }
    return clearButton_;
}

const std::shared_ptr<UICheckButton>& ItemTableViewCell::checkButton() {
    if (!checkButton_) {
        checkButton_ = UICheckButton::make();
        contentView()->addSubview(checkButton_);
        setNeedsLayout();
    }
    return checkButton_;
}

const std::shared_ptr<platform::ActivityIndicatorView>& ItemTableViewCell::activityIndicator() {
    if (!activityIndicator_) {
        activityIndicator_ = std::make_shared<platform::ActivityIndicatorView>(
            platform::ActivityIndicatorViewStyle::Gray);
        activityIndicator_->setHidden(true);
        contentView()->addSubview(activityIndicator_);
    }
    return activityIndicator_;
}

void ItemTableViewCell::setColor(const platform::Color& color) {
    color_ = color;
    name_->setTextColor(color);
    title_->setTextColor(color);
    // The layout requested here colours the caption again from the table style, so the colour set
    // on title_ above lasts until then.
    setNeedsLayout();
}

void ItemTableViewCell::setTitle(const std::string& text) {
    title_->setText(text + ":");
    setNeedsLayout();
}

void ItemTableViewCell::setTextAndImage(const std::string& text,
                                        std::shared_ptr<const platform::Image> image) {
    name_->setText(text);
    // Without an image the tile is hidden but keeps its previous picture, and layoutSubviews moves
    // the value left into the free space. The test must come before the move below, which empties
    // the pointer.
    imageButton_->setHidden(!image);
    if (image)
        imageButton_->setImage(std::move(image));
    setNeedsLayout();
}

void ItemTableViewCell::setClearButtonHidden(bool hidden) {
    // A missing button is not created, and the request is not remembered: a button made later
    // starts with its own default visibility.
    if (clearButton_)
        clearButton_->setHidden(hidden);
    setNeedsLayout();
}

void ItemTableViewCell::setCheckButtonHidden(bool hidden) {
    if (checkButton_)
        checkButton_->setHidden(hidden);
    setNeedsLayout();
}

void ItemTableViewCell::setSelected(bool selected, bool animated) {
    UIBaseTableViewCell::setSelected(selected, animated);
    name_->setTextColor(selected ? platform::Color::whiteColor() : color_);
}

void ItemTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Size content = contentView()->bounds().size;
    const double W = content.width;
    const double H = content.height;
    platform::Rect caption = title_->frame();
    caption.origin.y = 5;
    // The caption is as wide as its text, colon included, plus 3 points, so everything to its
    // right shifts with the title's length.
    caption.size.width = platform::sizeWithFont(title_->text(), title_->font()).width + 3;
    caption.size.height = 30;
    title_->setFrame(caption);
    const double end = caption.maxX();
    imageButton_->setFrame({end + 3, 3, 34, 34});
    const double iconWidth = imageButton_->isHidden() ? 0 : 37;
    // A hidden button gives its 30 points back to the value. A button that was never created still
    // has them reserved.
    const double clearWidth = clearButton_ && clearButton_->isHidden() ? 0 : 30;
    const double valueX = end + 3 + iconWidth;
    // With a cell width of 320, a caption ending at 60 and a visible icon, the value starts at 60
    // + 3 + 37 = 100. Its width is 320 - (100 + 30 + 30) = 160, or 190 when the clear button is
    // hidden.
    name_->setFrame({valueX, 5, bounds().size.width - (valueX + clearWidth + 30), 30});
    if (clearButton_)
        clearButton_->setFrame({W - H + 10, 0, H, H});
    // Computed even without a check button, since the activity indicator is placed 5 points to its
    // left. With W = 300 and H = 44 the box is at 260,5, and a 20-point indicator lands at x =
    // 235.
    const platform::Rect check{W - 40, std::round((H - 35) / 2), 35, 35};
    if (checkButton_)
        checkButton_->setFrame(check);
    if (activityIndicator_) {
        const platform::Size size = activityIndicator_->frame().size;
        activityIndicator_->setFrame({check.origin.x - size.width - 5,
                                      check.midY() - size.height / 2, size.width, size.height});
    }
    if (tableStyle() != 0) {
        title_->setTextColor(UIConfiguration::modalDarkBraunColor());
        // This does not recolour the value at once; setSelected applies color_ the next time the
        // cell is deselected.
        color_ = UIConfiguration::systemBraunColor();
    } else {
        title_->setTextColor(UIConfiguration::systemWhiteColor());
        name_->setFont(platform::Font::boldSystemFontOfSize(15));
    }
}

// --- UISegmentedControlCell
// ---------------------------------------------------------------------------

// Hears the control's choices for the cell without keeping the cell alive.
class UISegmentedControlCell::ControlListener : public UICustomSegmentedControlDelegate {
public:
    explicit ControlListener(std::weak_ptr<UISegmentedControlCell> cell) : cell_(std::move(cell)) {}
    void setSelectedIndex(int index) override {
        // A choice that arrives after the cell has gone is dropped.
        if (auto cell = cell_.lock())
            cell->setSelectedIndex(index);
    }

private:
    std::weak_ptr<UISegmentedControlCell> cell_;
};

UISegmentedControlCell::UISegmentedControlCell(platform::TableViewCellStyle style,
                                               std::string reuseIdentifier)
    : UIBaseTableViewCell(style, std::move(reuseIdentifier)) {
    segmentedControl_ = std::make_shared<UICustomSegmentedControl>();
    contentView()->addSubview(segmentedControl_);
    textLabel()->setTextAlignment(platform::TextAlignment::Center);
    textLabel()->setTextColor(platform::Color::blackColor());
}

std::shared_ptr<UISegmentedControlCell>
UISegmentedControlCell::make(platform::TableViewCellStyle style, std::string reuseIdentifier) {
    auto cell = std::make_shared<UISegmentedControlCell>(style, std::move(reuseIdentifier));
    // The listener needs a weak pointer to the cell, which exists only once a shared pointer owns
    // it. That is why this step is here and not in the constructor; a cell built directly has no
    // listener.
    cell->segmentedControl_->setDelegate(std::make_shared<ControlListener>(cell));
    return cell;
}

void UISegmentedControlCell::setSegmentedControl(
    std::shared_ptr<UICustomSegmentedControl> control) {
    // The old control must leave the view tree first, or it would stay visible under the new one.
    // Null is accepted and leaves the cell without a control. The new control's delegate is left
    // as the caller set it.
    if (segmentedControl_)
        segmentedControl_->removeFromSuperview();
    segmentedControl_ = std::move(control);
    if (segmentedControl_)
        contentView()->addSubview(segmentedControl_);
}

void UISegmentedControlCell::setSelectedIndex(int index) {
    // The index is passed on, not stored, and the control's own selection is not touched. Without
    // a delegate the choice has no effect here.
    if (auto delegate = cellDelegate())
        delegate->setSelectedIndex(index);
}

void UISegmentedControlCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    platform::Rect label = textLabel()->frame();
    // The base layout supplies x and width; the fixed y and height end the label at 30, 5 points
    // above the control.
    textLabel()->setFrame({label.origin.x, 5, label.size.width, 25});
    if (segmentedControl_) {
        segmentedControl_->setFrame(
            {(bounds().size.width - kControlWidth) / 2, 35, kControlWidth, 30});
        contentView()->bringSubviewToFront(segmentedControl_.get());
    }
}

// --- MoreTableViewCell
// -----------------------------------------------------------------------------------

MoreTableViewCell::MoreTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setAccessoryButtonShow(true);
}

void MoreTableViewCell::setOpen(bool open) {
    open_ = open;
    setNeedsLayout();
    // Forces the layout now, so the arrow images match the new state when this method returns.
    layoutIfNeeded();
}

void MoreTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    if (accessoryButton()) {
        // Both images are chosen on each layout, the up pair when open and the down pair when
        // closed, so normal and highlighted states stay matched.
        accessoryButton()->setImage(
            platform::Image::imageNamed(open_ ? "budgetSectionButtonUpN.png"
                                              : "budgetSectionButtonDownN.png"),
            platform::ControlStateNormal);
        accessoryButton()->setImage(
            platform::Image::imageNamed(open_ ? "budgetSectionButtonUpH.png"
                                              : "budgetSectionButtonDownH.png"),
            platform::ControlStateHighlighted);
    }
    textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
}

} // namespace ledrix
