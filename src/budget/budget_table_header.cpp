/*
 * Sums up planned and actual income and expenses on two pages of equal width: a table of figures,
 * and a bar showing how much of the plan is reached. reloadData turns the stored sums into texts,
 * colours and the bar's width, so the sums have to be in place before it runs. Two buttons slide
 * between the pages, and a see-through switch over the table reports a newly touched side to its
 * delegate. That switch belongs to neither page, so the sliding code hides and shows it
 * separately.
 */
#include "budget/budget_table_header.h"

#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/foundation/number_formatter.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"

namespace ledrix {
namespace {

const platform::Color kBudgetHeaderGreen = platform::Color::rgba(0, 0.5, 0, 1);
const platform::Color kBudgetHeaderRed = platform::Color::rgba(0.5, 0, 0, 1);

// Any null on the way from the application to its default currency gives an empty symbol; the row
// titles then end in "()".
std::string budgetHeaderCurrencySymbol() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto store = app ? app->dataProvider() : nullptr;
    const auto currency = store ? store->defaultCurrency() : nullptr;
    return currency ? currency->symbol() : std::string();
}

// Written without a symbol, as the row titles name the currency once for the whole table.
std::string budgetHeaderFigure(double value) {
    return RoundingMethods::bankingRoundingString(value, std::string());
}

} // namespace

// --- Switch --------------------------------------------------------------------------------------

BudgetHeaderSegmentedControl::BudgetHeaderSegmentedControl(const platform::Rect& frame)
    : platform::Control(frame) {
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
}

// Expects 0 or 1; another index would put the highlight outside the control. Unlike a touch, this
// does not tell the listener.
void BudgetHeaderSegmentedControl::setSelectedIndex(int index) {
    selectedIndex_ = index;
    setNeedsDisplay();
}

void BudgetHeaderSegmentedControl::drawRect(platform::GraphicsContext& context,
                                            const platform::Rect&) {
    const platform::Size size = bounds().size;
    context.setFillColor(platform::Color::rgba(0.737, 0.621, 0.490, 0.3));
    // In a control 130 wide, index 1 gives 130 * 1 / 2 = 65. The width comes first so that the
    // division is done in floating point; selectedIndex_ / 2 on its own would be 0.
    context.fillRect({size.width * selectedIndex_ / 2, 0, size.width / 2, size.height});
}

void BudgetHeaderSegmentedControl::touchesBegan(const platform::TouchSet& touches,
                                                const platform::Event&) {
    if (touches.empty())
        return;
    const platform::Point point = touches.front()->locationInView(this);
    const int index = point.x < bounds().size.width / 2 ? 0 : 1;
    const bool changed = index != selectedIndex_;
    // Stored before the call, so the listener reads the new side; touching the side already
    // selected tells nobody.
    selectedIndex_ = index;
    if (changed)
        if (const auto listener = delegate())
            listener->segmentedControlValueChanged();
    setNeedsDisplay();
}

// --- Header --------------------------------------------------------------------------------------

BudgetTableViewHeader::BudgetTableViewHeader(const platform::Rect& frame) : platform::View(frame) {
    const double w = frame.size.width;
    const double h = frame.size.height;
    setClipsToBounds(true);
    setBackgroundColor(platform::Color::clearColor());

    leftView_ = std::make_shared<platform::View>(platform::Rect{0, 0, w, h});
    leftView_->setBackgroundColor(platform::Color::clearColor());
    addSubview(leftView_);
    // The second page waits just right of the first, and clipping keeps it out of sight until
    // toggleButtonClick slides it in.
    rightView_ = std::make_shared<platform::View>(platform::Rect{w, 0, w, h});
    rightView_->setBackgroundColor(platform::Color::clearColor());
    addSubview(rightView_);

    auto figuresBackground =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("budgetTable.png"));
    figuresBackground->setFrame({0, 0, w, h});
    leftView_->addSubview(figuresBackground);

    auto toBarButton = std::make_shared<platform::Button>(platform::Rect{w - 33, 0, 32, h});
    toBarButton->setBackgroundImage(platform::Image::imageNamed("budgetButtonN.png"),
                                    platform::ControlStateNormal);
    toBarButton->setBackgroundImage(platform::Image::imageNamed("budgetButtonH.png"),
                                    platform::ControlStateHighlighted);
    toBarButton->addAction([this](platform::Control&) { toggleButtonClick(); },
                           platform::ControlEventTouchUpInside, this);
    leftView_->addSubview(toBarButton);

    // Columns start at 1, 81, 146 and 210 and rows at 0, 21 and 42. The switch created below
    // relies on these numbers, so move them together.
    incomeLabel_ = createLabelWithText(localizedString("IncomeTitle"), {81, 0, 64, 20});
    outcomeLabel_ = createLabelWithText(localizedString("OutcomeCellName"), {146, 0, 64, 20});
    totalLabel_ = createLabelWithText(localizedString("InOutcomeTotalTitle"), {210, 0, 64, 20});
    planLabel_ = createLabelWithText({}, {1, 21, 80, 20});
    factLabel_ = createLabelWithText({}, {1, 42, 80, 20});
    planIncomeSumLabel_ = createLabelWithText({}, {81, 21, 64, 20});
    factIncomeSumLabel_ = createLabelWithText({}, {81, 42, 64, 20});
    planOutcomeSumLabel_ = createLabelWithText({}, {146, 21, 64, 20});
    factOutcomeSumLabel_ = createLabelWithText({}, {146, 42, 64, 20});
    planTotalSumLabel_ = createLabelWithText({}, {210, 21, 64, 20});
    factTotalSumLabel_ = createLabelWithText({}, {210, 42, 64, 20});
    for (const auto& label : {incomeLabel_, outcomeLabel_, totalLabel_, planLabel_, factLabel_,
                              planIncomeSumLabel_, factIncomeSumLabel_, planOutcomeSumLabel_,
                              factOutcomeSumLabel_, planTotalSumLabel_, factTotalSumLabel_})
        leftView_->addSubview(label);
    setRowTitles();

    auto barPageBackground = std::make_shared<platform::ImageView>(
        platform::Image::imageNamed("budgetTableBackground.png"));
    barPageBackground->setFrame({0, 0, w, h});
    rightView_->addSubview(barPageBackground);
    auto toFiguresButton = std::make_shared<platform::Button>(platform::Rect{0, 0, 32, h});
    toFiguresButton->setBackgroundImage(platform::Image::imageNamed("budgetButtonRightN.png"),
                                        platform::ControlStateNormal);
    toFiguresButton->setBackgroundImage(platform::Image::imageNamed("budgetButtonRightH.png"),
                                        platform::ControlStateHighlighted);
    toFiguresButton->addAction([this](platform::Control&) { toggleButtonClick(); },
                               platform::ControlEventTouchUpInside, this);
    rightView_->addSubview(toFiguresButton);
    barBackground_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("barBackDark.png"));
    barBackground_->setFrame({40, 5, w - 48, h - 10});
    rightView_->addSubview(barBackground_);
    barImageName_ = "barGreen.png";
    bar_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed(barImageName_));
    bar_->setFrame({40, 5, 50, h - 10});
    rightView_->addSubview(bar_);
    // The label covers the whole track rather than the filled part, so the percentage stays
    // centred whatever the bar's width, and it is added last to be drawn on top.
    barLabel_ = std::make_shared<platform::Label>(barBackground_->frame());
    barLabel_->setBackgroundColor(platform::Color::clearColor());
    barLabel_->setFont(platform::Font::boldSystemFontOfSize(17));
    barLabel_->setTextColor(platform::Color::whiteColor());
    barLabel_->setShadowColor(platform::Color::rgba(0, 0, 0, 0.75));
    barLabel_->setShadowOffset({1, 1});
    barLabel_->setTextAlignment(platform::TextAlignment::Center);
    rightView_->addSubview(barLabel_);

    // Spans 80 to 210, two halves of 65 that match the income column at 81 and the expense column
    // at 146. It is a child of the header and not of leftView_, so it stays put while the pages
    // slide.
    segmentedControl_ =
        std::make_shared<BudgetHeaderSegmentedControl>(platform::Rect{80, 0, 130, h});
    addSubview(segmentedControl_);
}

std::shared_ptr<platform::Label>
BudgetTableViewHeader::createLabelWithText(const std::string& text, const platform::Rect& frame) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setText(text);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(platform::Font::boldSystemFontOfSize(11));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(10);
    label->setTextColor(UIConfiguration::systemBlackColor());
    return label;
}

void BudgetTableViewHeader::setRowTitles() {
    incomeLabel_->setText(localizedString("IncomeTitle"));
    outcomeLabel_->setText(localizedString("OutcomeCellName"));
    totalLabel_->setText(localizedString("InOutcomeTotalTitle"));
    const std::string symbol = budgetHeaderCurrencySymbol();
    planLabel_->setText(localizedString("PlanTitle") + " (" + symbol + ")");
    factLabel_->setText(localizedString("FactTitle") + " (" + symbol + ")");
}

// Planned 200 and spent 250 give 1.25. A plan of 0 gives 0 whatever the actual sum, so the
// division yields no infinity or NaN for the bar's frame or the percentage.
double BudgetTableViewHeader::barRatio() const {
    const double plan = isIncomeView_ ? planIncomeSum_ : planOutcomeSum_;
    const double fact = isIncomeView_ ? factIncomeSum_ : factOutcomeSum_;
    return plan == 0 ? 0 : fact / plan;
}

void BudgetTableViewHeader::reloadData() {
    setRowTitles();
    planIncomeSumLabel_->setText(budgetHeaderFigure(planIncomeSum_));
    factIncomeSumLabel_->setText(budgetHeaderFigure(factIncomeSum_));
    planOutcomeSumLabel_->setText(budgetHeaderFigure(planOutcomeSum_));
    factOutcomeSumLabel_->setText(budgetHeaderFigure(factOutcomeSum_));
    planTotalSumLabel_->setText(budgetHeaderFigure(planIncomeSum_ - planOutcomeSum_));
    factTotalSumLabel_->setText(budgetHeaderFigure(factIncomeSum_ - factOutcomeSum_));
    factIncomeSumLabel_->setTextColor(kBudgetHeaderGreen);
    // Spending equal to the plan is still green, and so is a total of exactly 0; red starts above
    // the plan and below 0.
    factOutcomeSumLabel_->setTextColor(factOutcomeSum_ > planOutcomeSum_ ? kBudgetHeaderRed
                                                                         : kBudgetHeaderGreen);
    factTotalSumLabel_->setTextColor(factIncomeSum_ < factOutcomeSum_ ? kBudgetHeaderRed
                                                                      : kBudgetHeaderGreen);

    const double ratio = barRatio();
    // Red needs the expense side and a ratio above 1; income of 1.25 times the plan stays green.
    barImageName_ = !isIncomeView_ && ratio > 1 ? "barRed.png" : "barGreen.png";
    if (const auto image = platform::Image::imageNamed(barImageName_))
        bar_->setImage(image->stretchableImage(1, 0));
    platform::Rect frame = bar_->frame();
    const double fullWidth = barBackground_->frame().size.width;
    // The filled part is held between 0 and the track's width: on a track of 258, a ratio of 0.5
    // gives 129, 1.25 gives 258 and a negative ratio gives 0.
    frame.size.width = ratio > 1 ? fullWidth : std::max(0.0, ratio) * fullWidth;
    const auto bar = bar_;
    platform::View::animateWithDuration(0.2, 0, platform::ViewAnimationOptionCurveLinear,
                                        [bar, frame] { bar->setFrame(frame); });

    platform::NumberFormatter percent(platform::NumberFormatterStyle::percentStyle);
    percent.setRoundingIncrement(0.0001);
    percent.setRoundingMode(platform::RoundingMode::halfEven);
    // Gets the unlimited ratio, so 1.25 reads as 125% beside a bar that is merely full.
    barLabel_->setText(percent.stringFromNumber(ratio));
}

void BudgetTableViewHeader::toggleButtonClick() {
    const double w = bounds().size.width;
    // tableView_ is true while the figures page is in front; its old value gives the direction of
    // this slide, as both buttons end up here.
    const bool toBarPage = tableView_;
    tableView_ = !tableView_;
    // Hidden before the slide, since it would otherwise hang over the bar page and take its
    // touches.
    if (toBarPage)
        segmentedControl_->setHidden(true);
    const auto left = leftView_;
    const auto right = rightView_;
    // The delayed call below may come after the header is gone, so it holds the header weakly.
    // shared_from_this needs the header to be owned by a shared_ptr.
    const std::weak_ptr<BudgetTableViewHeader> weakSelf =
        std::static_pointer_cast<BudgetTableViewHeader>(shared_from_this());
    platform::View::animateWithDuration(
        0.3, 0, platform::ViewAnimationOptionCurveLinear,
        [left, right, toBarPage, w] {
            platform::Rect leftFrame = left->frame();
            platform::Rect rightFrame = right->frame();
            // Both pages go to fixed places, not by an offset, so a second tap during a slide
            // still ends with one page at 0.
            leftFrame.origin.x = toBarPage ? -w : 0;
            rightFrame.origin.x = toBarPage ? 0 : w;
            left->setFrame(leftFrame);
            right->setFrame(rightFrame);
        },
        [weakSelf, toBarPage](bool) {
            if (toBarPage)
                return;
            // On the way back the switch returns 0.1 seconds after the slide has ended.
            platform::Queue::main().after(0.1, [weakSelf] {
                if (const auto self = weakSelf.lock())
                    self->endScroll();
            });
        });
}

void BudgetTableViewHeader::endScroll() {
    // The user may have gone to the bar page again during the delay; without this check the switch
    // would appear over it.
    if (tableView_)
        segmentedControl_->setHidden(false);
}

} // namespace ledrix
