/*
 * Draws one page of a report drill-down: a pie, an optional title with two arrows, and a bubble
 * that details one slice. The page is built in two steps, construction and then setUp, which
 * creates and wires the children. The pie reports a slice through reportDiagram or didSelectItem,
 * which store it in the bubble, and the bubble works out its figures again at each drawing. The
 * rating popup is driven by drawing: drawRect hides the bubble and queues the popup,
 * appearingOfReviewView presents it, and infoViewAppear shows the bubble again.
 */
#include "reports/diagram_graph_view.h"

#include "shell/rating_screens.h"

#include "ui/app_delegate.h"
#include "ui/balloon_tip_view.h"
#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/date.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

#include <algorithm>
#include <cmath>

namespace ledrix {
namespace {

// Names the delayed popup call for the run loop. The destructor cancels by owner alone, so it does
// not need this name.
constexpr const char* kDiagramReviewSelector = "appearingOfReviewView";

// Gives an empty optional when there is no app delegate, so an amount can still be formatted
// without a symbol being supplied.
std::optional<std::string> diagramCurrencySymbol() {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        return app->defaultCurrencySymbol();
    return std::nullopt;
}

std::string diagramAmount(double value) {
    return RoundingMethods::bankingRoundingString(value, diagramCurrencySymbol());
}

} // namespace

// --- Info bubble -------------------------------------------------------------------------------

DiagramInfoView::DiagramInfoView(const platform::Rect& frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
}

// Works out everything the bubble shows, for drawRect and describe alike, so the drawn and the
// described texts cannot differ. It is computed from the item and the current bounds at each call,
// and nothing is cached.
std::optional<DiagramInfoView::Figures> DiagramInfoView::figures() const {
    if (!item_)
        return std::nullopt;
    const double top = std::max(item_->planValue, item_->factValue);
    // Written as a negation so that a NaN maximum is refused along with zero and negative ones.
    // Past this point top is a valid divisor for the bars.
    if (!(top > 0))
        return std::nullopt;
    Figures figures;
    figures.name = item_->name;
    // The single amount is the plan value, because setUp copies a plain item's value there. The
    // bars stay empty in this mode.
    if (!showFact_) {
        figures.lines.push_back(diagramAmount(item_->planValue));
        return figures;
    }
    const platform::Size size = bounds().size;
    // Both bars are scaled to the larger value, which fills the whole width. In a view 300 wide
    // and 91 high, an actual 50 against a plan of 200 gives a bar 75 wide at y 55 above one 300
    // wide at y 73.
    if (item_->factValue > 0)
        figures.factBar = {0, size.height - 36, size.width * item_->factValue / top, 18};
    if (item_->planValue > 0)
        figures.planBar = {0, size.height - 18, size.width * item_->planValue / top, 18};
    // An expense of 120 against a plan of 100 takes the over-plan colour. Income of 120 against
    // 100 keeps the within-plan one, since earning more than planned is no overrun.
    const platform::Color state = item_->factValue <= item_->planValue || item_->isIncome
                                      ? withinPlanColor()
                                      : overPlanColor();
    const platform::Color slice = item_->color.withAlphaComponent(0.75);
    // One bar carries the slice's own colour and the other the state colour; isPlanValue_ decides
    // which is which.
    figures.factColor = isPlanValue_ ? state : slice;
    figures.planColor = isPlanValue_ ? slice : state;
    // The order matters: drawRect puts the first line on the upper bar and the second on the lower
    // one.
    figures.lines.push_back(localizedString("FactTitle") + ": " + diagramAmount(item_->factValue));
    figures.lines.push_back(localizedString("PlanTitle") + ": " + diagramAmount(item_->planValue));
    return figures;
}

void DiagramInfoView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    // With no figures the view stays blank. Past this check item_ is set, because figures() gives
    // nothing without it, so the code below reads it directly.
    const auto shown = figures();
    if (!shown)
        return;
    const platform::Size size = bounds().size;
    const double w = size.width;
    // The toolkit's bubble is a light wash; laid twice it carries white text on the light panel.
    for (int layer = 0; layer < 2; ++layer)
        UIConfiguration::drawBuble(context, {0, 25, size.width, size.height - 25},
                                   {size.width / 2, 0}, 7, 45, true);
    double nameX = 4;
    if (item_->image) {
        context.drawImage(*item_->image, {3, 28, 25, 25});
        nameX = 31;
    }
    const platform::Font bold = platform::Font::boldSystemFontOfSize(13);
    const platform::Font plain = platform::Font::systemFontOfSize(13);
    context.setFillColor(platform::Color::whiteColor());
    const double nameHeight = platform::sizeWithFont(shown->name, bold).height;
    // Centres the name on the 25 high icon row that starts at y 28: a text 16 high is moved down
    // by round(4.5) = 5, to y 33. The width left shrinks by the icon's space, and a longer name is
    // cut at its tail.
    context.drawAtPoint(shown->name, {nameX, 28 + std::round((25 - nameHeight) / 2)}, w - nameX,
                        bold, platform::LineBreakMode::TailTruncation);
    if (!showFact_) {
        const double x = item_->image ? 6 : 3;
        context.drawAtPoint(shown->lines[0], {x, 53}, w - 3, plain,
                            platform::LineBreakMode::TailTruncation);
        return;
    }
    // The bars are filled before the amounts because the texts lie on top of them. The fill colour
    // then has to go back to white.
    if (shown->factBar.size.width > 0) {
        context.setFillColor(shown->factColor);
        context.fillRect(shown->factBar);
    }
    if (shown->planBar.size.width > 0) {
        context.setFillColor(shown->planColor);
        context.fillRect(shown->planBar);
    }
    context.setFillColor(platform::Color::whiteColor());
    context.drawAtPoint(shown->lines[0], {5, size.height - 36}, w - 5, plain,
                        platform::LineBreakMode::TailTruncation);
    context.drawAtPoint(shown->lines[1], {5, size.height - 18}, w - 5, plain,
                        platform::LineBreakMode::TailTruncation);
}

void DiagramInfoView::describe(platform::ViewDescription& description) const {
    platform::View::describe(description);
    if (const auto shown = figures()) {
        description.texts.push_back(shown->name);
        for (const auto& line : shown->lines)
            description.texts.push_back(line);
    }
}

// --- The page ----------------------------------------------------------------------------------

DiagramGraphView::DiagramGraphView(const platform::Rect& frame,
                                   std::vector<std::shared_ptr<ReportItem>> items,
                                   bool showSegmentControl)
    : platform::View(frame), items_(std::move(items)), showSegmentControl_(showSegmentControl) {
    setBackgroundColor(platform::Color::clearColor());
}

std::shared_ptr<DiagramGraphView>
DiagramGraphView::make(const platform::Rect& frame, std::vector<std::shared_ptr<ReportItem>> items,
                       bool showSegmentControl) {
    // setUp calls sharedFromThis, which needs a shared_ptr that already owns the page, so it
    // cannot run in the constructor. A page must come from here: layoutSubviews and drawRect use
    // the children without checking them.
    auto page = std::make_shared<DiagramGraphView>(frame, std::move(items), showSegmentControl);
    page->setUp();
    return page;
}

// Both registrations are keyed by the page's address, so they are withdrawn before that address
// can belong to another object.
DiagramGraphView::~DiagramGraphView() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::RunLoop::main().cancelPreviousPerformRequests(this);
}

void DiagramGraphView::setUp() {
    // The callbacks hold the page weakly. The page owns the buttons, and a strong reference in
    // their actions would keep both alive for good.
    const std::weak_ptr<DiagramGraphView> weakSelf =
        std::static_pointer_cast<DiagramGraphView>(sharedFromThis());
    titleLable_ = std::make_shared<platform::Label>();
    titleLable_->setBackgroundColor(platform::Color::clearColor());
    titleLable_->setFont(platform::Font::boldSystemFontOfSize(13));
    titleLable_->setTextAlignment(platform::TextAlignment::Center);
    titleLable_->setText(localizedString("FactTitle"));
    auto arrow = [&](const char* image, void (DiagramGraphView::*action)(), bool enabled) {
        auto button = std::make_shared<platform::Button>();
        const auto picture = platform::Image::imageNamed(image);
        button->setImage(picture, platform::ControlStateNormal);
        button->setImage(picture, platform::ControlStateHighlighted);
        // The arrows are drawn light for dark bars: a bar button's tile carries them here.
        if (const auto tile = platform::Image::imageNamed("buttoniPadNormal.png"))
            button->setBackgroundImage(tile->stretchableImage(8, 8), platform::ControlStateNormal);
        if (const auto tile = platform::Image::imageNamed("buttoniPadHighlighted.png"))
            button->setBackgroundImage(tile->stretchableImage(8, 8),
                                       platform::ControlStateHighlighted);
        button->setShowsTouchWhenHighlighted(true);
        button->setEnabled(enabled);
        button->addAction(
            [weakSelf, action](platform::Control&) {
                if (const auto page = weakSelf.lock())
                    ((*page).*action)();
            },
            platform::ControlEventTouchUpInside);
        return button;
    };
    // The page opens on the actual values, so the left arrow, which leads there, starts disabled.
    leftButton_ = arrow("arrowLeft.png", &DiagramGraphView::leftButtonClick, false);
    rightButton_ = arrow("arrowRight.png", &DiagramGraphView::rightButtonClick, true);
    // Without the arrows mode these three views still exist but are not added to the page, because
    // layoutSubviews sets their frames in either mode.
    if (showSegmentControl_) {
        addSubview(titleLable_);
        addSubview(leftButton_);
        addSubview(rightButton_);
    }

    diagram_ = std::make_shared<UIReportDiagram>();
    UIReportDiagram::Items slices;
    if (showSegmentControl_) {
        // Only items with plan and actual values become slices here; a null or plain item fails
        // the cast and is left out.
        for (const auto& item : items_)
            if (auto node = std::dynamic_pointer_cast<DiagramReportItem>(item))
                slices.push_back(std::move(node));
        diagram_->setItems(std::move(slices));
    } else {
        for (const auto& item : items_) {
            if (!item)
                continue;
            // A plain item is copied into a new slice with its value as the plan value. The pie is
            // then set to plan, so that reportDiagram reads the field that was filled.
            auto slice = DiagramReportItem::make(item->name, item->color);
            slice->planValue = item->value;
            slice->image = item->image;
            slice->imageName = item->imageName;
            slices.push_back(std::move(slice));
        }
        diagram_->setItems(std::move(slices));
        diagram_->setIsPlan(true);
    }
    diagram_->setDelegate(weakSelf);
    addSubview(diagram_);
    if (showSegmentControl_)
        diagram_->changeValue(false);

    infoView_ = std::make_shared<DiagramInfoView>();
    infoView_->setShowFact(showSegmentControl_);
    addSubview(infoView_);
    setNeedsLayout();
}

// Stacks title, pie and bubble. For a 303 by 412 page with arrows the title ends at y 30, the pie
// takes the next 412 - 30 - 91 = 291, and the bubble starts at 323. Without arrows the title's
// rectangle is empty, so the pie starts at the top and is 339 high.
void DiagramGraphView::layoutSubviews() {
    const platform::Size size = bounds().size;
    const double infoHeight = DiagramInfoView::heightWithShowFact(showSegmentControl_);
    const platform::Rect title =
        showSegmentControl_ ? platform::Rect{0, 10, size.width, 20} : platform::Rect{};
    titleLable_->setFrame(title);
    infoView_->setFrame({0, size.height - infoHeight + 2, size.width, infoHeight});
    leftButton_->setFrame({50, title.minY(), 40, title.size.height});
    rightButton_->setFrame({title.maxX() - 40 - 50, title.minY(), 40, title.size.height});
    diagram_->setFrame({0, title.maxY(), size.width, size.height - title.maxY() - infoHeight});
}

void DiagramGraphView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    const platform::Rect box = bounds();
    context.setFillColor(UIConfiguration::reportBackgroundFillColor());
    context.fillRect(box);
    context.setStrokeColor(UIConfiguration::reportBackgroundStrokeColor());
    context.setLineWidth(1);
    context.beginPath();
    context.moveToPoint(box.midX(), box.minY());
    context.addLineToPoint(box.maxX(), box.minY());
    context.addLineToPoint(box.maxX(), box.maxY());
    context.addLineToPoint(box.minX(), box.maxY());
    context.addLineToPoint(box.minX(), box.minY());
    context.closePath();
    context.strokePath();
    diagram_->setNeedsDisplay();
    // Holds from the request for the popup until its controller exists. The drawing then ends with
    // the bubble hidden; once the controller exists, later drawings show the bubble.
    if (needReviewAppear_ && !popupViewController_) {
        infoView_->setHidden(true);
        // The page may be drawn several times within the delay; the flag keeps a second call from
        // being queued.
        if (!reviewScheduled_) {
            reviewScheduled_ = true;
            const std::weak_ptr<DiagramGraphView> weakSelf =
                std::static_pointer_cast<DiagramGraphView>(sharedFromThis());
            platform::performAfterDelay(this, kDiagramReviewSelector, kReviewDelay, [weakSelf] {
                if (const auto page = weakSelf.lock())
                    page->appearingOfReviewView();
            });
        }
        return;
    }
    infoView_->setHidden(false);
    infoView_->setNeedsDisplay();
}

// Takes the value the pie currently shows and keeps the slice only if that is above zero in single
// precision, so 1e-50 counts as nothing. A null slice empties the bubble.
void DiagramGraphView::reportDiagram(const std::shared_ptr<DiagramReportItem>& slice) {
    const bool isPlan = diagram_ && diagram_->isPlan();
    const double value = slice ? (isPlan ? slice->planValue : slice->factValue) : 0;
    infoView_->setItem(slice && static_cast<float>(value) > 0 ? slice : nullptr);
    infoView_->setNeedsDisplay();
}

void DiagramGraphView::didSelectItem(const std::shared_ptr<ReportItem>& item) {
    reportDiagram(std::dynamic_pointer_cast<DiagramReportItem>(item));
}

void DiagramGraphView::rightButtonClick() {
    rightButton_->setEnabled(false);
    leftButton_->setEnabled(true);
    // The bubble is emptied before the pie changes, so a slice reported during the change would
    // not be wiped afterwards.
    infoView_->setItem(nullptr);
    infoView_->setNeedsDisplay();
    diagram_->changeValue(true);
    // Read back from the pie, so this has to follow changeValue.
    titleLable_->setText(localizedString(diagram_->isPlan() ? "PlanTitle" : "FactTitle"));
}

void DiagramGraphView::leftButtonClick() {
    leftButton_->setEnabled(false);
    rightButton_->setEnabled(true);
    infoView_->setItem(nullptr);
    infoView_->setNeedsDisplay();
    diagram_->changeValue(false);
    titleLable_->setText(localizedString(diagram_->isPlan() ? "PlanTitle" : "FactTitle"));
}

void DiagramGraphView::appearingOfReviewView() {
    // The controller is never reset here, so the popup is presented at most once in a page's life.
    if (popupViewController_)
        return;
    popupViewController_ = std::make_shared<AskReviewViewController>();
    popup_ = std::make_shared<BalloonTipView>(popupViewController_);
    popupViewController_->setBalloon(popup_);
    popup_->setForKudov(true);
    popup_->setDirection(BalloonTipView::kAbove);
    const platform::Point centre = diagram_->getEllipseCentre();
    const platform::Point inPage = diagram_->convertPointToView(centre, this);
    const std::weak_ptr<DiagramGraphView> weakSelf =
        std::static_pointer_cast<DiagramGraphView>(sharedFromThis());
    // Registered before the popup is presented, so that its closing cannot be missed.
    platform::NotificationCenter::defaultCenter().addObserver(
        std::static_pointer_cast<DiagramGraphView>(sharedFromThis()),
        kPopupOfReviewDisappearNotification, nullptr, [weakSelf](const platform::Notification&) {
            if (const auto page = weakSelf.lock())
                page->infoViewAppear();
        });
    // The x comes from the pie's own coordinates and only y is converted. This fits because
    // layoutSubviews puts the pie at x 0 of the page; moving it sideways would shift the popup.
    popup_->presentModalAtPoint({centre.x, inPage.y + 3}, *this, true);
    if (const auto settings = BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setDateOfFirstAskForReview(platform::Date::now());
}

// Ends the popup's turn. Removing the observer drops every registration of the page, which is only
// the popup's one.
void DiagramGraphView::infoViewAppear() {
    infoView_->setHidden(false);
    infoView_->setNeedsDisplay();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

} // namespace ledrix
