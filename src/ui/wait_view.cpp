/*
 * Turns a numeric kind of wait into localised text and paints it in a rounded box under a spinner.
 * A kind selects a text key, the key is looked up once in setType, and the result is kept in the
 * base view, so drawing needs no lookup. The spinner is a real subview that is moved when the
 * active rectangle changes, while the shade, the box and both texts are painted in drawRect. Code
 * that changes what is painted therefore has to ask for a redraw.
 */
#include "ui/wait_view.h"

#include "ui/ui_configuration.h"

#include "store/text_lookup.h"

#include "platform/graphics/graphics_context.h"
#include "platform/uikit/activity_indicator_view.h"

#include <array>

namespace ledrix {

namespace {

// The position in the table is the kind's number, so 9 gives "WaitViewTypeParseOfxString". Raising
// the count without adding a key would leave a null pointer at the end, which must not be made
// into a std::string.
constexpr std::array<const char*, kWaitViewTypeCount> kWaitViewTypeKeys = {
    "WaitMessage",
    "WaitViewTypeLoadDataString",
    "WaitViewTypeLoadTransactionsString",
    "WaitViewTypeCalculateBalanceString",
    "WaitViewTypeGenerateBudgetString",
    "WaitViewTypeGenerateReportString",
    "WaitViewTypeLoadCurrencyRateString",
    "WaitViewTypeCreateBackupString",
    "WaitViewTypeRestoreBackupString",
    "WaitViewTypeParseOfxString",
    "WaitViewTypeImportString",
    "WaitViewTypeSaveToBaseString",
    "WaitViewTypeSearchString",
    "WaitViewTypeExportString",
    "WaitViewTypeSyncString",
    "WaitViewTypeLoadCurrencyString",
    "WaitViewUpdateDataString",
    "RepearedDatabaseWaitMessage",
};

// The colour of the dimmed layer and the box.
platform::Color waitShadeColor(double alpha) {
    return createRGBAColor(58 / 255.0, 45 / 255.0, 31 / 255.0, alpha);
}

} // namespace

std::string waitViewTypeKey(int kind) {
    // Checked before the cast, because a negative int would become a huge index.
    if (kind < 0 || kind >= kWaitViewTypeCount)
        return {};
    return kWaitViewTypeKeys[static_cast<std::size_t>(kind)];
}

std::string textForWaitViewType(int kind) {
    const std::string key = waitViewTypeKey(kind);
    return key.empty() ? std::string() : localizedString(key);
}

// --- BaseWaitView -------------------------------------------------------------------------------

BaseWaitView::BaseWaitView(const platform::Rect& frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
    // The same text kind 0 gives, so text_ agrees with the initial type_.
    text_ = localizedString("WaitMessage");
    activityIndicator_ = std::make_shared<platform::ActivityIndicatorView>(
        platform::ActivityIndicatorViewStyle::White);
    addSubview(activityIndicator_);
}

void BaseWaitView::setActivityIndicator(bool running) {
    if (running)
        activityIndicator_->startAnimating();
    else
        activityIndicator_->stopAnimating();
}

void BaseWaitView::setSubText(const std::string& subText) {
    // Wording put in by setText is lost here too, since setType reloads text_.
    if (!subText.empty())
        setType(kWaitViewTypeDefault);
    subText_ = subText;
    setNeedsDisplay();
}

void BaseWaitView::setType(int type) {
    type_ = type;
    // A number out of range is still kept in type_, with an empty text.
    text_ = textForWaitViewType(type);
    setNeedsDisplay();
}

// --- WaitView -----------------------------------------------------------------------------------

WaitView::WaitView(const platform::Rect& frame) : BaseWaitView(frame) {
    setType(kWaitViewTypeDefault);
    setBackgroundColor(platform::Color::clearColor());
    // Needs the spinner the base constructor made, because placing it reads its frame.
    setActiveRect(kDefaultActiveRect);
}

void WaitView::setActiveRect(const platform::Rect& rect) {
    // Stored first, as placeSpinner reads the rectangle back through activeRect().
    BaseWaitView::setActiveRect(rect);
    placeSpinner();
    setNeedsDisplay();
}

void WaitView::placeSpinner() {
    const platform::Rect box = activeRect();
    const platform::Size size = activityIndicator()->frame().size;
    // Centred across, 10 below the top: in the default box a spinner 20 wide lands at x = 60 +
    // (200 - 20) / 2 = 150, y = 200.
    activityIndicator()->setFrame({box.origin.x + (box.size.width - size.width) / 2,
                                   box.origin.y + 10, size.width, size.height});
}

platform::Rect WaitView::boxRect() const {
    platform::Rect box = activeRect();
    // Only the copy grows, from 80 to 140 high by default, so the spinner and main text stay put.
    if (!subText().empty())
        box.size.height += kSubTextHeight;
    return box;
}

void WaitView::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
    context.setFillColor(waitShadeColor(0.25));
    context.fillRect(rect);

    const platform::Rect box = boxRect();
    context.beginPath();
    // Starting halfway up the left edge leaves each of the four corners a straight run into its
    // arc of radius 10.
    context.moveToPoint(box.minX(), box.midY());
    context.addArcToPoint(box.minX(), box.minY(), box.midX(), box.minY(), 10);
    context.addArcToPoint(box.maxX(), box.minY(), box.maxX(), box.midY(), 10);
    context.addArcToPoint(box.maxX(), box.maxY(), box.midX(), box.maxY(), 10);
    context.addArcToPoint(box.minX(), box.maxY(), box.minX(), box.midY(), 10);
    context.closePath();
    // The shadow is part of the graphics state; restoring it keeps the texts below free of it.
    context.saveGState();
    context.setShadow({2, -2}, 2);
    context.setFillColor(waitShadeColor(0.75));
    context.fillPath();
    context.restoreGState();

    context.setFillColor(platform::Color::whiteColor());
    const platform::Rect active = activeRect();
    const double spinner = activityIndicator()->frame().size.height;
    // With a spinner 20 high the default box gives the text y = 220 and height 40, ending 10 above
    // the bottom edge.
    context.drawInRect(text(),
                       {active.origin.x + 8, active.origin.y + 10 + spinner, active.size.width - 16,
                        active.size.height - 20 - spinner},
                       platform::Font::boldSystemFontOfSize(15), platform::LineBreakMode::WordWrap,
                       platform::TextAlignment::Center);
    if (!subText().empty()) {
        // By default this runs from 260 to 310, inside the grown box that ends at 330.
        context.drawInRect(subText(),
                           {active.origin.x + 8, active.origin.y + active.size.height - 10,
                            active.size.width - 16, 50},
                           platform::Font::systemFontOfSize(15), platform::LineBreakMode::WordWrap,
                           platform::TextAlignment::Center);
    }
}

void WaitView::describe(platform::ViewDescription& description) const {
    BaseWaitView::describe(description);
    // The texts are painted, not subviews, so they are added to the description by hand.
    description.texts.push_back(text());
    if (!subText().empty())
        description.texts.push_back(subText());
}

} // namespace ledrix
