/*
 * Draws an account as a table row and totals as a three-part selector. The row is driven by
 * setObject, which fills the icon, title and amount from the account and then asks for its bank
 * status, whose bits decide between an info button and a warning button. Layout feeds back into
 * this path: layoutSubviews sets the frames and calls setObject again, because the title has to be
 * fitted to a known width. The selector keeps its own selected index, swaps its backdrop picture
 * on a tap and reports the choice to its delegate.
 */
#include "transactions/balance_table_view_cell.h"

#include "lists/icon_images.h"

#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/rules/description_methods.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <cmath>

namespace ledrix {

namespace {

constexpr double kBalanceCellStatusButtonSize = 50;

std::shared_ptr<platform::Label> balanceCellLabel(const platform::Font& font) {
    auto label = std::make_shared<platform::Label>();
    label->setFont(font);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextColor(UIConfiguration::systemBraunColor());
    return label;
}

} // namespace

// setSum uses this for amounts that are still below zero after rounding.
platform::Color balanceNegativeColor() {
    return platform::Color::rgba255(150, 0, 0);
}

// --- BalanceTableViewCell ------------------------------------------------------------------------

BalanceTableViewCell::BalanceTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setShowLine(false);
    textLabel()->setTextColor(UIConfiguration::systemBraunColor());

    // The outer image view is the cell's background view, while the inner one is a child so that
    // layoutSubviews can inset it. The selected background is nested the same way.
    auto background = std::make_shared<platform::ImageView>(
        platform::Image::imageNamed("balanceCellBackground.png"));
    backgroundImage_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("cell.png"));
    background->addSubview(backgroundImage_);
    setBackgroundView(background);
    auto selected = std::make_shared<platform::View>();
    selectedBackgroundImage_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("cellSelected.png"));
    selected->addSubview(selectedBackgroundImage_);
    setSelectedBackgroundView(selected);

    imageButton_ = std::make_shared<UIImageButton>(platform::Rect{7, 10, 48, 48});
    imageButton_->setShowBackground(false);
    imageButton_->setUserInteractionEnabled(false);
    contentView()->addSubview(imageButton_);

    titleLabel_ = balanceCellLabel(platform::Font::boldSystemFontOfSize(15));
    contentView()->addSubview(titleLabel_);
    sumLabel_ = balanceCellLabel(platform::Font::boldSystemFontOfSize(15));
    contentView()->addSubview(sumLabel_);

    // The veil is white at 20% opacity and sits on the cell itself, not on the content view, so it
    // can cover the full bounds. setObject shows it for deleted accounts, and with interaction off
    // it takes no touches.
    grayView_ = std::make_shared<platform::View>();
    grayView_->setBackgroundColor(platform::Color::rgba(1, 1, 1, 0.2));
    grayView_->setUserInteractionEnabled(false);
    grayView_->setHidden(true);
    addSubview(grayView_);

    ofxInfoButton_ = platform::Button::buttonWithType(platform::ButtonType::InfoDark);
    ofxInfoButton_->setShowsTouchWhenHighlighted(false);
    ofxInfoButton_->setHidden(true);
    // The raw `this` capture relies on the button not outliving the cell that holds it. Both
    // status buttons lead to the same handler.
    ofxInfoButton_->addAction([this](platform::Control&) { ofxButtonTap(); },
                              platform::ControlEventTouchUpInside, this);
    contentView()->addSubview(ofxInfoButton_);
    ofxWarningButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
    const auto warning = platform::Image::imageNamed("warning");
    ofxWarningButton_->setImage(warning, platform::ControlStateNormal);
    ofxWarningButton_->setImage(warning, platform::ControlStateHighlighted);
    // In a button 50 points square these insets leave 50 - 14 - 14 = 22 points each way for the
    // picture, while the whole square still takes taps.
    ofxWarningButton_->setImageEdgeInsets({14, 14, 14, 14});
    ofxWarningButton_->setShowsTouchWhenHighlighted(false);
    ofxWarningButton_->setHidden(true);
    ofxWarningButton_->addAction([this](platform::Control&) { ofxButtonTap(); },
                                 platform::ControlEventTouchUpInside, this);
    contentView()->addSubview(ofxWarningButton_);
}

// Runs for a new account and again from layoutSubviews for the same one, so it must stay
// repeatable. currentBalance_ and primaryKey_ are set first because setSum and checkStatus read
// them instead of taking the account as an argument.
void BalanceTableViewCell::setObject(std::shared_ptr<Balance> account) {
    currentBalance_ = std::move(account);
    if (!currentBalance_) {
        // Clearing the key makes a status answer still pending for the previous account fail its
        // comparison in checkStatus.
        primaryKey_.clear();
        titleLabel_->setText("");
        sumLabel_->setText("");
        imageButton_->setImage(nullptr);
        ofxInfoButton_->setHidden(true);
        ofxWarningButton_->setHidden(true);
        grayView_->setHidden(true);
        return;
    }
    const auto& account_ = *currentBalance_;
    primaryKey_ = account_.primaryKey();
    imageButton_->setImage(iconImageForName(account_.imageName()));
    imageButton_->setHidden(!imageButton_->image());
    // The width is zero until the first layout, so the bare name is used as a stopgap. The layout
    // pass calls back here with a real width, and the description is then worked in.
    const double width = titleLabel_->frame().size.width;
    titleLabel_->setText(
        width > 0 ? DescriptionMethods::stringWithDescription(
                        account_.name(), account_.description(), titleLabel_->font(), width)
                  : account_.name());
    // A credit card can show what is left to spend: with a limit of 1000 and a sum of 300 the row
    // shows 700. Other accounts, and cards without that option, show the plain sum.
    const double amount = account_.balanceType() == Balance::kCreditCard && showAvailableBalance_
                              ? account_.limit() - account_.sum()
                              : account_.sum();
    setSum(amount, account_.currencySymbol());
    grayView_->setHidden(!account_.isDeleted());
    checkStatus();
}

// Needs an account whose calculateSum is set. Otherwise the passed sum is ignored and a dash is
// shown in the normal colour, which also removes any red left from an earlier amount.
void BalanceTableViewCell::setSum(double sum, const std::string& symbol) {
    const bool known = currentBalance_ && currentBalance_->calculateSum;
    if (!known) {
        sumLabel_->setText("-");
        sumLabel_->setTextColor(UIConfiguration::systemBraunColor());
        return;
    }
    sumLabel_->setText(RoundingMethods::bankingRoundingString(sum, symbol));
    // The sign is tested after rounding, so a tiny negative that rounds to zero is not painted
    // red.
    sumLabel_->setTextColor(RoundingMethods::bankingRounding(sum) < 0
                                ? balanceNegativeColor()
                                : UIConfiguration::systemBraunColor());
}

// Lasts only until the next setObject call, which every layout pass makes while the cell has an
// account.
void BalanceTableViewCell::setTitle(const std::string& title) {
    titleLabel_->setText(title);
}

void BalanceTableViewCell::ofxButtonTap() {
    if (actionOfx_)
        actionOfx_(*this);
}

// This is the info button's frame, in content view coordinates. The warning button has the same
// size and lies 2 points further left.
platform::Rect BalanceTableViewCell::rectOfxButton() const {
    return ofxInfoButton_->frame();
}

// sharedFromThis requires the cell to be owned by a shared_ptr already, so this can't be called
// from the constructor, nor can setObject with an account.
void BalanceTableViewCell::checkStatus() {
    if (!currentBalance_) {
        setStatusValue(0);
        return;
    }
    const std::weak_ptr<BalanceTableViewCell> weakSelf =
        std::static_pointer_cast<BalanceTableViewCell>(sharedFromThis());
    // The key is copied at the time of the request. The callback compares it with the cell's
    // current key, and the weak pointer lets the cell go away while the request is pending.
    const std::string key = primaryKey_;
    const auto bits = currentBalance_->statusWithCompletion([weakSelf, key](std::int32_t status) {
        // The row may show another account by the time the bits arrive.
        if (const auto cell = weakSelf.lock(); cell && cell->primaryKey_ == key)
            cell->setStatusValue(status);
    });
    // The bits returned by the call are shown at once, and the callback can replace them later.
    setStatusValue(bits);
}

// Shows at most one of the two buttons. Bit 0x02 or 0x08 selects the warning and any other nonzero
// status the info button: 0x04 gives info, 0x06 gives the warning because 0x02 is among its bits.
// Zero, editing mode or a cleared needShowOfxButton_ hides both.
void BalanceTableViewCell::setStatusValue(std::int32_t status) {
    bool info = false;
    bool warning = false;
    if (status != 0 && !isEditing() && needShowOfxButton_) {
        if ((status & 0x02) != 0 || (status & 0x08) != 0)
            warning = true;
        else
            info = true;
    }
    if (!currentBalance_)
        warning = false;
    // This flag is applied last and overrides everything above it, including a zero status,
    // editing mode and a missing account.
    if (showOfxWarning_) {
        info = false;
        warning = true;
    }
    ofxInfoButton_->setHidden(!info);
    ofxWarningButton_->setHidden(!warning);
}

void BalanceTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    if (const auto& background = backgroundView()) {
        const auto size = background->bounds().size;
        // The insets follow the artwork: a background 68 points high gives a picture 52 high
        // starting at 7, and a selected picture 2 points shorter.
        backgroundImage_->setFrame({4, 7, size.width - 8, size.height - 16});
        selectedBackgroundImage_->setFrame({4, 7, size.width - 8, size.height - 18});
    }
    const auto contentWidth = contentView()->bounds().size.width;
    const bool hasIcon = imageButton_->image() != nullptr;
    imageButton_->setFrame({7, 10, 48, 48});
    imageButton_->setHidden(!hasIcon);
    // With an icon the texts start at 7 + 48 + 6 = 61; without one they move left to 7.
    const double x = hasIcon ? std::floor(imageButton_->frame().maxX()) + 6 : 7;
    const bool hasAccessory = (isEditing() ? editingAccessoryType() : accessoryType()) !=
                              platform::TableViewCellAccessoryType::None;
    const double margin = hasAccessory ? 0 : 7;
    titleLabel_->setFrame({x, 10, contentWidth - x - margin, 18});
    sumLabel_->setFrame({x, 31, contentWidth - x - margin, 17});
    grayView_->setFrame(bounds());

    const auto imageFrame = backgroundImage_->frame();
    const double buttonY =
        imageFrame.origin.y + (imageFrame.size.height - kBalanceCellStatusButtonSize) / 2;
    // In a 320-point row the artwork ends at 316, so `right` is 266 and the warning button starts
    // at 277. Its 14-point inset puts the picture at 291 to 313, just inside the artwork's edge.
    const double right = std::round(imageFrame.maxX() - kBalanceCellStatusButtonSize);
    ofxInfoButton_->setFrame(
        {right + 13, buttonY, kBalanceCellStatusButtonSize, kBalanceCellStatusButtonSize});
    ofxWarningButton_->setFrame(
        {right + 11, buttonY, kBalanceCellStatusButtonSize, kBalanceCellStatusButtonSize});
    if (isEditing() && hasAccessory) {
        ofxInfoButton_->setHidden(true);
        ofxWarningButton_->setHidden(true);
    }
    // While rows can be reordered, a direct subview exactly 1 point wide is treated as a divider:
    // it is stretched to the artwork's vertical extent and given the text colour.
    if (showsReorderControl() && isEditing())
        for (const auto& subview : subviews())
            if (subview->frame().size.width == 1) {
                auto frame = subview->frame();
                frame.origin.y = imageFrame.origin.y;
                frame.size.height = imageFrame.size.height;
                subview->setFrame(frame);
                subview->setBackgroundColor(UIConfiguration::systemBraunColor());
            }
    // Texts, amount and status are fitted to the widths just laid out.
    if (!laidOutOnce_ || currentBalance_) {
        // The first pass calls setObject even without an account, which empties the labels. Later
        // passes without an account skip it, so text put in by setTitle then stays.
        laidOutOnce_ = true;
        auto account = currentBalance_;
        setObject(std::move(account));
        // Hidden again because setObject ends in checkStatus, and showOfxWarning_ can bring the
        // warning button back even in editing mode.
        if (isEditing() && hasAccessory) {
            ofxInfoButton_->setHidden(true);
            ofxWarningButton_->setHidden(true);
        }
    }
}

// --- BalanceSegmentedControl ---------------------------------------------------------------------

namespace {

// Both arrays are indexed by segment, 0 to 2 from left to right, so their order must match. The
// picture at an index is the whole backdrop for that selection.
constexpr const char* kSegmentTitleKeys[] = {"AssetsTitle", "LiabilitiesTitle",
                                             "BalanceTotalTitle"};
constexpr const char* kSegmentImages[] = {"balanceSegmentedControlLeft.png",
                                          "balanceSegmentedControlCenter.png",
                                          "balanceSegmentedControlRight.png"};

std::shared_ptr<platform::Label> balanceSegmentLabel() {
    auto label = std::make_shared<platform::Label>();
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setFont(platform::Font::systemFontOfSize(13));
    label->setTextColor(UIConfiguration::systemWhiteColor());
    return label;
}

} // namespace

BalanceSegmentedControl::BalanceSegmentedControl(const platform::Rect& frame)
    : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
    backgroundImageName_ = kSegmentImages[0];
    backgroundView_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed(backgroundImageName_));
    addSubview(backgroundView_);
    ropeView_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("verevka.png"));
    ropeView_->setFrame({0, std::round((frame.size.height - 3) / 2), frame.size.width - 1, 3});
    addSubview(ropeView_);
    // Each segment is a tap area holding its two labels.
    for (std::size_t index = 0; index < 3; ++index) {
        buttons_[index] = platform::Button::buttonWithType(platform::ButtonType::Custom);
        const int segment = static_cast<int>(index);
        // `segment` is captured by value, so each button keeps its own index after the loop ends.
        buttons_[index]->addAction([this, segment](platform::Control&) { selectSegment(segment); },
                                   platform::ControlEventTouchUpInside, this);
        addSubview(buttons_[index]);
    }
    for (std::size_t index = 0; index < 3; ++index) {
        titleLabels_[index] = balanceSegmentLabel();
        // The labels are children of their button, so layoutSubviews places them in the button's
        // coordinates.
        buttons_[index]->addSubview(titleLabels_[index]);
        valueLabels_[index] = balanceSegmentLabel();
        valueLabels_[index]->setAdjustsFontSizeToFitWidth(true);
        valueLabels_[index]->setMinimumFontSize(8);
        valueLabels_[index]->setText("-");
        buttons_[index]->addSubview(valueLabels_[index]);
    }
    setLocalizedText();
}

void BalanceSegmentedControl::setLocalizedText() {
    for (std::size_t index = 0; index < 3; ++index)
        titleLabels_[index]->setText(localizedString(kSegmentTitleKeys[index]));
}

// `segment` must be 0 to 2, as it is not checked. Without a data provider or a default currency
// the symbol stays empty and the amount is still shown.
void BalanceSegmentedControl::setValue(int segment, bool known, double value) {
    auto& label = *valueLabels_[static_cast<std::size_t>(segment)];
    if (!known) {
        label.setText("-");
        return;
    }
    std::string symbol;
    if (const auto app = guideDataProvider())
        if (const auto currency = app->defaultCurrency())
            symbol = currency->symbol();
    label.setText(RoundingMethods::bankingRoundingString(value, symbol));
}

// The three setters read their calculate flag at the moment of the call, so changing a flag shows
// only after the value is set again.
void BalanceSegmentedControl::setLeftValue(double value) {
    setValue(0, calculateLeftValue_, value);
}
void BalanceSegmentedControl::setCenterValue(double value) {
    setValue(1, calculateCenterValue_, value);
}
void BalanceSegmentedControl::setRightValue(double value) {
    setValue(2, calculateRightValue_, value);
}

// Notifies the delegate on every call, even when the segment is already selected. selectedIndex_
// is updated first so that the delegate sees the new selection, and `index` must be 0 to 2.
void BalanceSegmentedControl::selectSegment(int index) {
    backgroundImageName_ = kSegmentImages[index];
    backgroundView_->setImage(platform::Image::imageNamed(backgroundImageName_));
    sendSubviewToBack(backgroundView_.get());
    selectedIndex_ = index;
    if (const auto listener = delegate())
        listener->segmentedControlSelectedIndex(*this, index);
}

void BalanceSegmentedControl::layoutSubviews() {
    platform::View::layoutSubviews();
    const auto size = bounds().size;
    // The 300-point strip is centred: at a width of 320 it starts at 10, with columns at 10–110,
    // 111–211 and 212–310, leaving 1-point gaps.
    const double x0 = (size.width - 300) / 2;
    backgroundView_->setFrame({x0, 0, 300, size.height});
    const double columns[3][2] = {{x0, 100}, {x0 + 101, 100}, {x0 + 202, 98}};
    // At a height of 44 each label is 19 high: the title spans 2 to 21 and the value 23 to 42, so
    // 2 points stay free above, between and below.
    const double h = (size.height - 6) / 2;
    for (std::size_t index = 0; index < 3; ++index) {
        const double x = columns[index][0];
        const double width = columns[index][1];
        buttons_[index]->setFrame({x, 0, width, size.height});
        titleLabels_[index]->setFrame({0, 2, width, h});
        valueLabels_[index]->setFrame({0, h + 4, width, h});
    }
}

} // namespace ledrix
