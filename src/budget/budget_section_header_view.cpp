/*
 * Shows a category's actual and planned sums over a period, as a section row or as a cell below
 * it. Both rows hand a category and its budget line to the same figure block, which turns them
 * into icon, title, amounts and progress bar. The category has to come first, because the amounts
 * take their currency symbol and colour rule from it. With sub-items in the line, the section row
 * shows an arrow and a tap opens or closes it; without them a tap on the figures goes to the
 * delegate.
 */
#include "budget/budget_section_header_view.h"

#include "lists/icon_images.h"

#include "ui/custom_progress_view.h"
#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/rules/description_methods.h"
#include "logic/rules/rounding_methods.h"
#include "store/budget_info.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/plan_item.h"
#include "store/text_lookup.h"

#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace ledrix {
namespace {

constexpr double kBudgetItemFontSize = 14;

// The symbol a category's budget figures are written with: that of its first plan line's
// currency, else that of its own currency.
std::string budgetItemCurrencySymbol(Categories& category) {
    // A null tree, line or line currency falls through to the category's own currency. A category
    // kept in dollars whose first plan line is in euros is therefore written with the euro symbol.
    if (const auto tree = category.checkLogic())
        if (const auto line = tree->firstPlanItemForCategory(category))
            if (line->currency())
                return line->currency()->symbol();
    const auto currency = category.currency();
    return currency ? currency->symbol() : std::string();
}

std::shared_ptr<platform::Label> budgetItemLabel(const platform::Font& font) {
    auto label = std::make_shared<platform::Label>();
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextColor(UIConfiguration::systemBlackColor());
    label->setFont(font);
    return label;
}

} // namespace

// --- Figure block --------------------------------------------------------------------------------

BudgetItemView::BudgetItemView(const platform::Rect& frame) : platform::Control(frame) {
    setBackgroundColor(platform::Color::clearColor());
    imageButton_ = std::make_shared<UIImageButton>();
    imageButton_->setShowBackground(false);
    // The icon, labels and bar let touches through, so a tap anywhere on the block reaches the
    // control itself and fires the action its row has attached.
    imageButton_->setUserInteractionEnabled(false);
    addSubview(imageButton_);
    titleLabel_ = budgetItemLabel(platform::Font::boldSystemFontOfSize(kBudgetItemFontSize));
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumFontSize(14);
    titleLabel_->setLineBreakMode(platform::LineBreakMode::TailTruncation);
    addSubview(titleLabel_);
    factSumLabel_ = budgetItemLabel(platform::Font::boldSystemFontOfSize(13));
    addSubview(factSumLabel_);
    planSumLabel_ = budgetItemLabel(platform::Font::boldSystemFontOfSize(kBudgetItemFontSize));
    addSubview(planSumLabel_);
    progressView_ = std::make_shared<UICustomProgressView>();
    progressView_->setUserInteractionEnabled(false);
    addSubview(progressView_);
    for (const auto& label : {titleLabel_, factSumLabel_, planSumLabel_})
        label->setUserInteractionEnabled(false);
}

// Fills icon and title but leaves the amounts alone, so a new category needs a setBudgetItem call
// after it. Null clears both. layoutSubviews calls this again with the same category, so it has to
// stay repeatable.
void BudgetItemView::setItem(std::shared_ptr<Categories> category) {
    item_ = std::move(category);
    if (!item_) {
        imageButton_->setImage(nullptr);
        titleLabel_->setText({});
        return;
    }
    std::shared_ptr<const platform::Image> icon = iconImageForName(item_->imageName());
    if (!icon)
        icon = platform::Image::imageNamed("empty.png");
    imageButton_->setImage(icon);
    titleLabel_->setText(DescriptionMethods::stringWithDescription(
        item_->name(), item_->description(), titleLabel_->font(), titleLabel_->frame().size.width));
}

// Reads item_ for symbol and flow type, so the category must be set before. Without a category or
// a line the amounts are blanked and the bar goes to 0, though the line itself is kept and
// budgetItem() returns it.
void BudgetItemView::setBudgetItem(std::shared_ptr<BudgetInfo> line) {
    budgetItem_ = std::move(line);
    if (!budgetItem_ || !item_) {
        factSumLabel_->setText({});
        planSumLabel_->setText({});
        progressView_->setProgress(0);
        setNeedsLayout();
        return;
    }
    const std::string symbol = budgetItemCurrencySymbol(*item_);
    const bool expense = item_->flowType() == Categories::kFlowExpense;
    factSumLabel_->setText(localizedString("FactTitle") + ": " +
                           RoundingMethods::bankingRoundingString(budgetItem_->factSum, symbol));
    // Red needs an expense strictly above its plan: 100 spent of 100 planned stays green, 101
    // turns dark red. Income stays green at any amount.
    factSumLabel_->setTextColor(expense && budgetItem_->factSum > budgetItem_->planSum
                                    ? platform::Color::rgba(115.0 / 255, 0, 0, 1)
                                    : platform::Color::rgba(0, 115.0 / 255, 0, 1));
    planSumLabel_->setText(RoundingMethods::bankingRoundingString(budgetItem_->planSum, symbol));
    progressView_->setAlertWhenFull(expense);
    progressView_->setProgress(budgetItem_->progressValue());
    setNeedsLayout();
}

void BudgetItemView::layoutSubviews() {
    platform::Control::layoutSubviews();
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    const bool hasIcon = imageButton_->image() != nullptr;
    // In a block 263 by 60 the icon is 47 wide and ends at 50, so the text starts at 56 and is 205
    // wide. Without an icon it starts at 5 and is 258 wide. The text lines end at 51, just above
    // the bar at 53.
    imageButton_->setFrame({3, 3, h - 13, h - 13});
    imageButton_->setHidden(!hasIcon);
    const double iconRight = 3 + (h - 13);
    const double x = hasIcon ? iconRight + 6 : 5;
    const double width = hasIcon ? w - 5 - (iconRight + 3) : w - 5;
    titleLabel_->setFrame({x, 3, width, 16});
    factSumLabel_->setFrame({x, 19, width, 16});
    planSumLabel_->setFrame({x, 35, width, 16});
    progressView_->setFrame({0, h - 7, w, 7});
    imageButton_->setNeedsDisplay();
    progressView_->setNeedsLayout();
    // The title is fitted to the label's new width.
    if (!layingOut_ && item_) {
        // setItem changes the image and title, which can ask for layout again; the flag keeps a
        // layout pass begun inside it from calling setItem a second time.
        layingOut_ = true;
        setItem(item_);
        layingOut_ = false;
    }
}

// --- Category row --------------------------------------------------------------------------------

BudgetSectionHeaderView::BudgetSectionHeaderView(const platform::Rect& frame)
    : platform::View(frame) {
    const double W = frame.size.width;
    const double H = frame.size.height;
    setBackgroundColor(platform::Color::clearColor());
    auto rowBackground = std::make_shared<platform::ImageView>(
        platform::Image::imageNamed("balanceCellBackground.png"));
    rowBackground->setFrame({0, 0, W, H});
    addSubview(rowBackground);
    backgroundImage_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("cell.png"));
    // For a row 306 by 70 the card runs from 5 to 301 and is 60 high, leaving a gap of 10 below
    // it. The arrow takes 5 to 38 and the figure block 38 to 301.
    backgroundImage_->setFrame({5, 0, W - 10, H - 10});
    addSubview(backgroundImage_);
    toggleButtonBackground_ = std::make_shared<platform::ImageView>(
        platform::Image::imageNamed("budgetSectionButtonBackdgound.png"));
    toggleButtonBackground_->setFrame({5, 0, 33, H - 10});
    addSubview(toggleButtonBackground_);
    toggleButton_ = std::make_shared<platform::Button>(platform::Rect{5, 0, 33, H - 10});
    toggleButton_->addAction([this](platform::Control&) { toggleButtonClick(); },
                             platform::ControlEventTouchUpInside, this);
    addSubview(toggleButton_);
    itemView_ = std::make_shared<BudgetItemView>(platform::Rect{38, 0, W - 43, H - 10});
    itemView_->addAction([this](platform::Control&) { accessoryButtonClick(); },
                         platform::ControlEventTouchUpInside, this);
    addSubview(itemView_);
    setToggleImages();
}

const std::shared_ptr<Categories>& BudgetSectionHeaderView::item() const {
    return itemView_->item();
}

void BudgetSectionHeaderView::setItem(std::shared_ptr<Categories> category) {
    itemView_->setItem(std::move(category));
}

const std::shared_ptr<BudgetInfo>& BudgetSectionHeaderView::budgetItem() const {
    return itemView_->budgetItem();
}

// Expects setItem to have run, as the block formats the line with its category. The button is
// hidden or shown at once; its background and the block's position follow in layoutSubviews.
void BudgetSectionHeaderView::setBudgetItem(std::shared_ptr<BudgetInfo> line) {
    itemView_->setBudgetItem(std::move(line));
    toggleButton_->setHidden(!hasSubItems());
    setNeedsLayout();
}

// A row without a line counts as having no sub-categories, so it has no arrow and its taps go to
// the delegate's accessory call.
bool BudgetSectionHeaderView::hasSubItems() const {
    const auto& line = itemView_->budgetItem();
    return line && !line->subItems.empty();
}

void BudgetSectionHeaderView::setIsClosed(bool closed) {
    isClosed_ = closed;
    setToggleImages();
}

std::string BudgetSectionHeaderView::toggleImageName() const {
    return isClosed_ ? "budgetSectionButtonDownN.png" : "budgetSectionButtonUpN.png";
}

void BudgetSectionHeaderView::setToggleImages() {
    toggleButton_->setImage(platform::Image::imageNamed(toggleImageName()),
                            platform::ControlStateNormal);
    toggleButton_->setImage(platform::Image::imageNamed(isClosed_ ? "budgetSectionButtonDownH.png"
                                                                  : "budgetSectionButtonUpH.png"),
                            platform::ControlStateHighlighted);
}

void BudgetSectionHeaderView::layoutSubviews() {
    platform::View::layoutSubviews();
    const double W = bounds().size.width;
    const double H = bounds().size.height;
    const bool arrow = hasSubItems();
    toggleButton_->setHidden(!arrow);
    toggleButtonBackground_->setHidden(!arrow);
    // Without an arrow the block moves to the row's left edge: in a row 306 wide it gets 296
    // points from 0 instead of 263 from 38.
    itemView_->setFrame(arrow ? platform::Rect{38, 0, W - 43, H - 10}
                              : platform::Rect{0, 0, W - 10, H - 10});
    itemView_->setNeedsDisplay();
}

void BudgetSectionHeaderView::toggleButtonClick() {
    // The state flips first, so the picture names below and the delegate both see the new one.
    isClosed_ = !isClosed_;
    const auto button = toggleButton_;
    const std::string normal = toggleImageName();
    const std::string highlighted =
        isClosed_ ? "budgetSectionButtonDownH.png" : "budgetSectionButtonUpH.png";
    // The pictures change between fade out and fade in, while the button is invisible. The blocks
    // copy the button and the names rather than this, so they can finish after the row is gone.
    platform::View::animateWithDuration(
        0.3, 0, platform::ViewAnimationOptionCurveLinear, [button] { button->setAlpha(0); },
        [button, normal, highlighted](bool) {
            button->setImage(platform::Image::imageNamed(normal), platform::ControlStateNormal);
            button->setImage(platform::Image::imageNamed(highlighted),
                             platform::ControlStateHighlighted);
            platform::View::animateWithDuration(0.3, 0, platform::ViewAnimationOptionCurveLinear,
                                                [button] { button->setAlpha(1); });
        });
    // Called as the fade starts, not when it ends, so the listener can open or close the section
    // alongside it. The delegate is held weakly; once it has gone the tap still flips the arrow.
    if (const auto listener = delegate())
        listener->toggleBudgetSectionHeaderView(*this);
}

void BudgetSectionHeaderView::accessoryButtonClick() {
    if (!hasSubItems()) {
        if (const auto listener = delegate())
            listener->budgetSectionHeaderViewAccessoryButtonClick(*this);
        return;
    }
    toggleButtonClick();
}

// --- Sub-category row ----------------------------------------------------------------------------

BudgetItemTableViewCell::BudgetItemTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setShowLine(false);
    auto background = std::make_shared<platform::ImageView>(
        platform::Image::imageNamed("balanceCellBackground.png"));
    backgroundImage_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("cell.png"));
    background->addSubview(backgroundImage_);
    setBackgroundView(background);
    auto selectedBackground = std::make_shared<platform::ImageView>(
        platform::Image::imageNamed("balanceCellBackground.png"));
    selectedBackgroundImage_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("cellSelected.png"));
    selectedBackground->addSubview(selectedBackgroundImage_);
    setSelectedBackgroundView(selectedBackground);
    itemView_ = std::make_shared<BudgetItemView>();
    // Taps have to reach the cell so the table can select it; in the section row the same block
    // takes them itself.
    itemView_->setUserInteractionEnabled(false);
    contentView()->addSubview(itemView_);
}

const std::shared_ptr<Categories>& BudgetItemTableViewCell::category() const {
    return itemView_->item();
}

void BudgetItemTableViewCell::setCategory(std::shared_ptr<Categories> category) {
    itemView_->setItem(std::move(category));
}

const std::shared_ptr<BudgetInfo>& BudgetItemTableViewCell::budgetItem() const {
    return itemView_->budgetItem();
}

// On a reused cell setCategory must come first, or the amounts would get the symbol and colour
// rule of the former category.
void BudgetItemTableViewCell::setBudgetItem(std::shared_ptr<BudgetInfo> line) {
    itemView_->setBudgetItem(std::move(line));
}

void BudgetItemTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    if (const auto& background = backgroundView()) {
        const platform::Size size = background->bounds().size;
        backgroundImage_->setFrame({40, 0, size.width - 45, size.height - 10});
    }
    if (const auto& selected = selectedBackgroundView()) {
        const platform::Size size = selected->bounds().size;
        selectedBackgroundImage_->setFrame({40, 0, size.width - 45, size.height - 10});
    }
    const platform::Size content = contentView()->bounds().size;
    // Uses the same insets as the card pictures above, which sit in other parents, so these
    // numbers must change together. With a parent of 320 by 70 the block is 275 wide and 60 high,
    // leaving 5 points on the right.
    itemView_->setFrame({40, 0, content.width - 45, content.height - 10});
}

} // namespace ledrix
