/*
 * Builds the colours, fonts, views, buttons and drawing paths that give the screens one look.
 * Small local helpers carry the shared rules: both indexed palettes darken through
 * paletteColorAtIndex, and the button factories start from customButton. The bar line views take
 * their height on screen from topBarLineY and bottomBarLineY. The four corner functions chain into
 * the outline that drawBuble strokes and, on request, fills. The value scale under a chart also
 * asks the app delegate for a currency symbol, so its output depends on the running app.
 */
#include "ui/ui_configuration.h"

#include "ui/app_delegate.h"
#include "ui/button_clear_label.h"
#include "ui/custom_alert_view.h"

#include "logic/rules/rounding_methods.h"

#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/screen.h"

#include <algorithm>

namespace ledrix {

using platform::Color;

namespace {

// Position matters here: reportItemColorAtIndex hands these out by index and contrastPalette picks
// six of them by number, so moving or removing an entry changes the colours of both palettes.
const Color kReportItemColors[] = {
    Color::rgba255(195, 71, 51),  Color::rgba255(232, 124, 58), Color::rgba255(232, 215, 102),
    Color::rgba255(227, 162, 42), Color::rgba255(255, 178, 75), Color::rgba255(87, 158, 101),
    Color::rgba255(183, 146, 42), Color::rgba255(201, 208, 68),
};

// Hue, brightness and alpha pass through unchanged. The product is not capped here, so a factor
// well above 1 can push the saturation past 1. For rgb (232, 124, 58) the saturation is 174 / 232
// = 0.75, and a factor of 1.1 makes it 0.825.
Color saturatedBy(const Color& color, double factor) {
    platform::HSBA hsba = color.toHSBA();
    hsba.saturation *= factor;
    return Color::hsba(hsba);
}

// Nine colours: the red, blue and green written out first, then six table entries made a little
// stronger. Entries 0 and 2 of the table are left out. The green brings its alpha of 0.7 along, so
// index 2, and index 11 one round later, are translucent.
std::vector<Color> contrastPalette() {
    std::vector<Color> palette{Color::rgba(224 / 255.0, 0, 0), UIConfiguration::reportBlueColor(),
                               UIConfiguration::reportGreenColor()};
    for (int item : {1, 3, 4, 5, 6, 7})
        palette.push_back(saturatedBy(kReportItemColors[item], 1.1));
    return palette;
}

// Base colour (i mod n), darker by 10/255 per channel for every full round of n; unclamped.
Color paletteColorAtIndex(const std::vector<Color>& palette, long long index) {
    // The unsigned casts make the remainder usable as a subscript even for a negative index: with
    // eight colours, -1 becomes 2^64 - 1, which picks entry 7 and counts so many rounds that the
    // channels end far below 0. The palette must not be empty, because its size is the divisor.
    const auto i = static_cast<unsigned long long>(index);
    const auto n = static_cast<unsigned long long>(palette.size());
    Color color = palette[i % n];
    // The integer division counts whole rounds before it is turned into a double. With eight
    // colours, index 10 gives entry 2 and one round, so (232, 215, 102) becomes (222, 205, 92);
    // indexes 0 to 7 stay as they are. Alpha is not touched.
    const double darker = static_cast<double>(i / n) * 10.0 / 255.0;
    color.red -= darker;
    color.green -= darker;
    color.blue -= darker;
    return color;
}

// The Custom type leaves the look to the factories below, which add their own images and titles.
std::shared_ptr<platform::Button> customButton(const platform::Rect& frame) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setFrame(frame);
    return button;
}

// With `highlightedColor` false the title colour for the pressed state is not set here, and the
// button keeps whatever it has for that state. The text itself is set for both states either way.
void setTitleInBothStates(platform::Button& button, const std::string& text,
                          const platform::Font& font, const Color& color, bool highlightedColor) {
    button.setTitle(text, platform::ControlStateNormal);
    button.setTitle(text, platform::ControlStateHighlighted);
    button.titleLabel()->setFont(font);
    button.setTitleColor(color, platform::ControlStateNormal);
    if (highlightedColor)
        button.setTitleColor(color, platform::ControlStateHighlighted);
}

} // namespace

// Takes fractions from 0 to 1, unlike Color::rgba255, whose channels run from 0 to 255.
Color createRGBAColor(double red, double green, double blue, double alpha) {
    return Color::rgba(red, green, blue, alpha);
}

platform::Gradient createTwoColorGradient(const Color& start, const Color& end) {
    return platform::Gradient::twoColor(start, end);
}

// --- Colours -----------------------------------------------------------------------------------

Color UIConfiguration::systemWhiteColor() {
    // In 255ths this is about (247, 235, 205), a cream. Code that needs pure white uses
    // Color::whiteColor(), as alertColors does.
    return Color::rgba(0.969, 0.922, 0.804);
}
Color UIConfiguration::systemBraunColor() {
    return Color::rgba(0.557, 0.400, 0.247);
}
Color UIConfiguration::systemBlackColor() {
    return Color::rgba255(60, 60, 60);
}
Color UIConfiguration::modalDarkBraunColor() {
    return Color::rgba255(112, 72, 32);
}
Color UIConfiguration::modalDarkColor() {
    return Color::rgba255(102, 72, 33);
}
Color UIConfiguration::titleStringColor() {
    return Color::rgba255(247, 238, 207);
}
Color UIConfiguration::titleStringShadowColor() {
    // Derived from modalDarkBraunColor, so a change to that brown also changes the title shadow.
    return modalDarkBraunColor().withAlphaComponent(0.75);
}
Color UIConfiguration::reportTextColor() {
    return Color::rgba255(143, 98, 57);
}
Color UIConfiguration::reportTextUIColor() {
    // The same values as reportTextColor, written out a second time; a change meant for both has
    // to be made in both places.
    return Color::rgba255(143, 98, 57);
}
Color UIConfiguration::reportTextLightColor() {
    return Color::rgba255(138, 96, 59);
}
Color UIConfiguration::reportBackgroundFillDarkColor() {
    // The brown of reportTextLightColor at alpha 0.35. The three stroke colours below use the same
    // brown at 0.25, each with its own copy of the numbers.
    return Color::rgba255(138, 96, 59, 0.35);
}
Color UIConfiguration::reportBackgroundFillColor() {
    // A dark grey at a tenth of full opacity, so what lies beneath shows through and is only
    // slightly dimmed.
    return Color::rgba(0.25, 0.25, 0.25, 0.1);
}
Color UIConfiguration::reportBackgroundStrokeColor() {
    return Color::rgba255(138, 96, 59, 0.25);
}
Color UIConfiguration::reportBackgroundStrokeUIColor() {
    return Color::rgba255(138, 96, 59, 0.25);
}
Color UIConfiguration::reportBackgroundStrokeDarkColor() {
    return Color::rgba255(138, 96, 59, 0.25);
}
Color UIConfiguration::reportPlanColor() {
    return Color::rgba255(54, 156, 184);
}
Color UIConfiguration::reportFactColor() {
    return Color::rgba255(212, 35, 27);
}
Color UIConfiguration::reportRedColor() {
    return Color::rgba(0.69, 0.07, 0.047);
}
Color UIConfiguration::reportBlueColor() {
    return Color::rgba255(0, 96, 242);
}
Color UIConfiguration::reportGreenColor() {
    // Not opaque: the alpha of 0.7 also reaches the chart lines through contrastPalette.
    return Color::rgba255(31, 161, 0, 0.7);
}

Color UIConfiguration::reportItemColorAtIndex(long long index) {
    // The static vector is filled from the table on the first call and reused afterwards. The
    // contrast palette below is rebuilt on each call instead.
    static const std::vector<Color> palette(std::begin(kReportItemColors),
                                            std::end(kReportItemColors));
    return paletteColorAtIndex(palette, index);
}

Color UIConfiguration::reportItemContrastColorAtIndex(long long index) {
    return paletteColorAtIndex(contrastPalette(), index);
}

// An opaque colour with saturation 0.75 comes out with saturation 0.375 and alpha 0.5. A colour
// that is already translucent fades further: reportGreenColor goes from alpha 0.7 to 0.35.
Color UIConfiguration::lightColor(const Color& color) {
    platform::HSBA hsba = color.toHSBA();
    hsba.saturation /= 2;
    hsba.alpha /= 2;
    return Color::hsba(hsba);
}

// The alert receives these as a plain list, so the order tells which part gets which colour;
// swapping two entries swaps the colours of those parts.
std::vector<Color> UIConfiguration::alertColors() {
    return {Color::blackColor(), systemBraunColor(), Color::rgba255(189, 194, 207),
            Color::whiteColor()};
}

// --- Fonts -------------------------------------------------------------------------------------

platform::Font UIConfiguration::systemFont() {
    return platform::Font::boldSystemFontOfSize(15);
}
platform::Font UIConfiguration::systemFontWithoutBold() {
    return platform::Font::systemFontOfSize(14);
}
platform::Font UIConfiguration::systemCopyrightFont() {
    return platform::Font::boldSystemFontOfSize(10);
}

// --- Views -------------------------------------------------------------------------------------

std::shared_ptr<platform::ImageView>
UIConfiguration::backgroundViewWithFrame(const platform::Rect& frame) {
    auto image = platform::Image::imageNamed("searchBackground.png");
    // A missing image skips the stretching, and the view is still created and sized. A height of
    // exactly 480 takes the classic branch. At 568 the top and bottom 20 points keep their shape
    // and the 528 between them stretch.
    if (image) {
        // Taller phones stretch the middle band; the classic height keeps the old caps.
        image = frame.size.height > 480
                    ? image->resizableImage({20, 0, 20, 0}, platform::Image::ResizingMode::Stretch)
                    : image->stretchableImage(20, 0);
    }
    auto view = std::make_shared<platform::ImageView>(image);
    // Only the size of `frame` is used: the view sits at the origin of whatever view it is added
    // to. reportBackgroundViewWithFrame, in contrast, keeps the given origin.
    view->setFrame({0, 0, frame.size.width, frame.size.height});
    view->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                              platform::ViewAutoresizingFlexibleHeight);
    return view;
}

std::shared_ptr<platform::ImageView>
UIConfiguration::reportBackgroundViewWithFrame(const platform::Rect& frame) {
    auto view = std::make_shared<platform::ImageView>(platform::Image::imageNamed("ReportFon.png"));
    view->setFrame(frame);
    return view;
}

// The flag has no effect. The result is a plain view without a picture, sized to the screen's
// application frame, that resizes along with its parent and passes the resizing on to its
// subviews.
std::shared_ptr<platform::View> UIConfiguration::backgroundView(bool) {
    auto view = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
    view->setAutoresizesSubviews(true);
    view->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                              platform::ViewAutoresizingFlexibleHeight);
    return view;
}

// The distance of the top line from the upper edge of the background, fixed for each type and
// independent of the screen height. Unknown types get 0, which leaves the line at the very top.
double UIConfiguration::topBarLineY(int backgroundType) {
    switch (backgroundType) {
    case 0:
        return 27;
    case 1:
        return 30;
    case 2:
        return 60;
    case 3:
        return 84;
    case 4:
    case 5:
        return 23;
    default:
        return 0;
    }
}

// The 50 is the height of the bar line view built below, and the 16 or 13 is the gap left under
// it. For type 0 and a height of 460 the line starts at 394 and ends at 444, which is 16 above the
// bottom. The 50 must change together with the view's height.
double UIConfiguration::bottomBarLineY(double height, int backgroundType) {
    switch (backgroundType) {
    case 0:
        return height - 16 - 50;
    case 2:
    case 3:
    case 5:
        return height - 13 - 50;
    default:
        // Other types, 1 and 4 among them, get a position that puts the 50-point view entirely
        // above the top edge, so no line appears within the background.
        return -50;
    }
}

std::shared_ptr<platform::ImageView>
UIConfiguration::topBarLineViewWithBackgroundFrame(const platform::Rect& frame,
                                                   int backgroundType) {
    auto view =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("topBarLine.png"));
    view->setFrame({7, topBarLineY(backgroundType), frame.size.width - 14, 40});
    return view;
}

std::shared_ptr<platform::ImageView>
UIConfiguration::bottomBarLineViewWithBackgroundFrame(const platform::Rect& frame,
                                                      int backgroundType) {
    auto view =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("bottomBarLine.png"));
    // Uses the same side insets as the top line, so the two line up. The vertical position depends
    // on the frame's height, and the view is not moved if that height changes later.
    view->setFrame(
        {7, bottomBarLineY(frame.size.height, backgroundType), frame.size.width - 14, 50});
    return view;
}

std::shared_ptr<platform::Label> UIConfiguration::titleLabelWithFrame(const platform::Rect& frame,
                                                                      const std::string& text) {
    // A long title is drawn in the room the bar buttons beside it leave.
    auto label = std::make_shared<ButtonClearLabel>(frame);
    label->setText(text);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setBackgroundColor(Color::clearColor());
    label->setFont(platform::Font::boldSystemFontOfSize(16));
    // A long title shrinks to the screens' smallest title size before it is cut.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(14);
    label->setTextColor(systemWhiteColor());
    return label;
}

std::shared_ptr<platform::View>
UIConfiguration::tableViewSectionViewWithText(const std::string& text, int style, double width) {
    // The header is 25 points high whatever the text. The label leaves 10 points free at each side
    // and 2 above and below, so a width of 320 gives a label of 300 by 21.
    const platform::Rect frame{0, 0, width, 25};
    auto view = std::make_shared<platform::View>(frame);
    view->setBackgroundColor(Color::clearColor());
    view->setAutoresizesSubviews(true);
    view->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                              platform::ViewAutoresizingFlexibleHeight);
    auto label = std::make_shared<platform::Label>(platform::Rect{10, 2, width - 20, 21});
    // The label has the same flexible mask as its parent, so it follows when the table resizes the
    // header.
    label->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                               platform::ViewAutoresizingFlexibleHeight);
    label->setBackgroundColor(Color::clearColor());
    label->setTextAlignment(platform::TextAlignment::Left);
    label->setFont(platform::Font::boldSystemFontOfSize(17));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(14);
    label->setText(text);
    // Style 0 means black text; any other value, negative ones included, gives the cream colour.
    label->setTextColor(style != 0 ? systemWhiteColor() : Color::blackColor());
    view->addSubview(label);
    return view;
}

// --- Buttons -----------------------------------------------------------------------------------

std::shared_ptr<platform::Button> UIConfiguration::buttonWithFrame(const platform::Rect& frame,
                                                                   const std::string& text) {
    // Black title on the small button images. The pressed state has its own picture, and the title
    // keeps its colour while pressed.
    auto button = customButton(frame);
    button->setBackgroundImage(platform::Image::imageNamed("button.png"),
                               platform::ControlStateNormal);
    button->setBackgroundImage(platform::Image::imageNamed("buttonHighlighted.png"),
                               platform::ControlStateHighlighted);
    setTitleInBothStates(*button, text, platform::Font::boldSystemFontOfSize(12),
                         Color::blackColor(), true);
    return button;
}

std::shared_ptr<platform::Button> UIConfiguration::buttonIPadWithFrame(const platform::Rect& frame,
                                                                       const std::string& text) {
    auto button = customButton(frame);
    // The width picks the artwork: a 70-point button gets the small pair, and one of exactly 100
    // already gets the big pair. Both states use the same test, so a press does not switch between
    // sizes.
    const bool big = frame.size.width >= 100;
    button->setBackgroundImage(
        platform::Image::imageNamed(big ? "bigButton.png" : "buttoniPadNormal.png"),
        platform::ControlStateNormal);
    button->setBackgroundImage(
        platform::Image::imageNamed(big ? "bigButtonHighlighted.png" : "buttoniPadHighlighted.png"),
        platform::ControlStateHighlighted);
    setTitleInBothStates(*button, text, platform::Font::boldSystemFontOfSize(12),
                         systemWhiteColor(), true);
    return button;
}

std::shared_ptr<platform::Button>
UIConfiguration::deleteButtonWithFrame(const platform::Rect& frame, const std::string& text) {
    auto button = customButton(frame);
    auto image = platform::Image::imageNamed("deleteButton.png");
    // The check is needed because stretchableImage is called on the image itself; without a
    // picture the button is still built, with its title alone.
    button->setBackgroundImage(image ? image->stretchableImage(0, 0) : nullptr,
                               platform::ControlStateNormal);
    // The last argument leaves the pressed title colour unset, and no pressed background is given
    // either; feedback comes from the touch glow switched on below.
    setTitleInBothStates(*button, text, platform::Font::boldSystemFontOfSize(15),
                         systemBraunColor(), false);
    button->setShowsTouchWhenHighlighted(true);
    return button;
}

std::shared_ptr<platform::Button> UIConfiguration::addButtonWithFrame(const platform::Rect& frame,
                                                                      bool leftEdgeInset) {
    auto button = customButton(frame);
    auto image = platform::Image::imageNamed("addButton1.png");
    button->setImage(image, platform::ControlStateNormal);
    // The same picture serves both states, so the press shows through the touch glow rather than
    // through a change of image.
    button->setImage(image, platform::ControlStateHighlighted);
    button->setShowsTouchWhenHighlighted(true);
    // The inset takes 14 points from the left of the image's area, which shifts the picture to the
    // right without moving the button's frame.
    if (leftEdgeInset)
        button->setImageEdgeInsets({0, 14, 0, 0});
    return button;
}

std::shared_ptr<platform::Button>
UIConfiguration::refreshButtonWithFrame(const platform::Rect& frame) {
    auto button = customButton(frame);
    // The rounded background stretches to any frame (the list's 57 × 24, the converter's
    // 40 × 26); the arrow keeps its own shape in the middle instead of being squashed with it.
    auto stretched = [](const char* name) {
        // Returns null when the picture is missing, so that state simply gets no background while
        // the arrow is still set.
        auto image = platform::Image::imageNamed(name);
        return image ? image->stretchableImage(12, 12) : nullptr;
    };
    button->setBackgroundImage(stretched("refreshButton.png"), platform::ControlStateNormal);
    button->setBackgroundImage(stretched("refreshButtonHighlighted.png"),
                               platform::ControlStateHighlighted);
    auto arrow = platform::Image::imageNamed("refreshIcon.png");
    // Set as the button's image, not as its background, and for both states, so the arrow stays in
    // place while the background changes under it.
    button->setImage(arrow, platform::ControlStateNormal);
    button->setImage(arrow, platform::ControlStateHighlighted);
    return button;
}

void UIConfiguration::customizeAlertView(UICustomAlertView& alert) {
    alert.customizeWithColors(alertColors());
}

// --- Drawing -----------------------------------------------------------------------------------

void UIConfiguration::drawTopLeft(platform::GraphicsContext& context, const platform::Rect& rect,
                                  int radius, bool line) {
    // The path must already be at (minX + r, minY). Both control points lie on the corner itself,
    // which makes the curve hug the corner more closely than a circular arc would. For a rect 100
    // wide and 60 high at the origin with radius 10, it runs from (10, 0) to (0, 10), and the line
    // goes on to (0, 50).
    const double r = radius;
    context.addCurveToPoint(rect.minX(), rect.minY(), rect.minX(), rect.minY(), rect.minX(),
                            rect.minY() + r);
    if (line)
        context.addLineToPoint(rect.minX(), rect.maxY() - r);
}

void UIConfiguration::drawBottomLeft(platform::GraphicsContext& context, const platform::Rect& rect,
                                     int radius, bool line) {
    // Starts where the top-left edge ends, at (minX, maxY - r). In the same example the curve goes
    // from (0, 50) to (10, 60) and the line to (90, 60).
    const double r = radius;
    context.addCurveToPoint(rect.minX(), rect.maxY(), rect.minX(), rect.maxY(), rect.minX() + r,
                            rect.maxY());
    if (line)
        context.addLineToPoint(rect.maxX() - r, rect.maxY());
}

void UIConfiguration::drawBottomRight(platform::GraphicsContext& context,
                                      const platform::Rect& rect, int radius, bool line) {
    // Expects the path at (maxX - r, maxY): from (90, 60) to (100, 50) in the example, then up to
    // (100, 10).
    const double r = radius;
    context.addCurveToPoint(rect.maxX(), rect.maxY(), rect.maxX(), rect.maxY(), rect.maxX(),
                            rect.maxY() - r);
    if (line)
        context.addLineToPoint(rect.maxX(), rect.minY() + r);
}

void UIConfiguration::drawTopRight(platform::GraphicsContext& context, const platform::Rect& rect,
                                   int radius, bool line) {
    // Expects the path at (maxX, minY + r) and ends at (90, 0). With `line` the edge returns to
    // (10, 0), the point where the top-left corner began.
    const double r = radius;
    context.addCurveToPoint(rect.maxX(), rect.minY(), rect.maxX(), rect.minY(), rect.maxX() - r,
                            rect.minY());
    if (line)
        context.addLineToPoint(rect.minX() + r, rect.minY());
}

void UIConfiguration::drawBuble(platform::GraphicsContext& context, const platform::Rect& rect,
                                platform::Point arrowPoint, int radius, int bubleHeight,
                                bool isFill) {
    const double r = radius;
    const double h = bubleHeight;
    // Integer division on purpose: a height of 15 gives 7, not 7.5.
    const double halfH = bubleHeight / 2; // the integer half, toward zero
    auto outline = [&] {
        context.beginPath();
        // The outline runs leftwards along the top edge first, because the arrow interrupts that
        // edge, and then around the corners. The arrow is 2 × h wide at its base and its tip is
        // `arrowPoint`, so h sets the width and not the reach. For the edge not to double back,
        // the arrow needs room between the corners: with x from 0 to 200, radius 10 and h 20, its
        // x must lie from 30 to 170.
        context.moveToPoint(rect.maxX() - r, rect.minY());
        context.addLineToPoint(arrowPoint.x + h, rect.minY());
        context.addCurveToPoint(arrowPoint.x + halfH, rect.minY(), arrowPoint.x + halfH,
                                rect.minY(), arrowPoint.x, arrowPoint.y);
        context.addCurveToPoint(arrowPoint.x - halfH, rect.minY(), arrowPoint.x - halfH,
                                rect.minY(), arrowPoint.x - h, rect.minY());
        context.addLineToPoint(rect.minX() + r, rect.minY());
        drawTopLeft(context, rect, radius, true);
        drawBottomLeft(context, rect, radius, true);
        drawBottomRight(context, rect, radius, true);
        // No line here: the curve ends at the starting point, and a straight top edge would cut
        // across the base of the arrow.
        drawTopRight(context, rect, radius, false);
    };
    context.saveGState();
    context.setFillColor(reportBackgroundFillDarkColor());
    context.setStrokeColor(reportBackgroundStrokeColor());
    outline();
    context.strokePath();
    if (isFill) {
        // The path is built again because stroking uses up the current one. The fill comes second,
        // so it also covers the inner half of the stroke.
        outline();
        context.fillPath();
    }
    // Puts the caller's fill and stroke colours back.
    context.restoreGState();
}

void UIConfiguration::drawStringInContext(platform::GraphicsContext& context,
                                          const platform::Font& /*font*/, double maxValue,
                                          const std::string& /*currencySymbol*/,
                                          const platform::Rect& rect, double indent) {
    const platform::Font font = platform::Font::boldSystemFontOfSize(13);
    const double x = rect.minX();
    const double w = rect.size.width;
    const double upperLine = rect.minY() + rect.size.height + 5;
    const double lowerLine = rect.minY() + rect.size.height + 20;
    auto amount = [](double value) { return RoundingMethods::bankingRoundingString(value, ""); };
    // drawAtPoint takes the left edge of the text, so half the measured width is taken off first.
    // Measuring and drawing must use the same font, or the text drifts off centre.
    auto drawCentred = [&](const std::string& text, double centreX, double y) {
        context.drawAtPoint(text, {centreX - platform::sizeWithFont(text, font).width / 2, y},
                            font);
    };
    auto drawRightAligned = [&](const std::string& text, double rightX, double y) {
        context.drawAtPoint(text, {rightX - platform::sizeWithFont(text, font).width, y}, font);
    };
    // With maxValue 900, an area from x = 40 to 340 and an indent of 10, the 0 starts at 30, 300
    // is centred on 140, 600 on 240, and 900 ends at 340. A symbol would end at 350.
    context.drawAtPoint(amount(0), {x - indent, upperLine}, font);
    drawCentred(amount(maxValue / 3), x + w / 3, lowerLine);
    drawCentred(amount(maxValue * 2 / 3), x + 2 * w / 3, upperLine);
    drawRightAligned(amount(maxValue), x + w, lowerLine);
    auto app = ZembraLedrixAppDelegate::appDelegate();
    // Without an app delegate, or when it has no symbol to give, the scale is drawn without one.
    if (auto symbol = app ? app->defaultCurrencySymbol() : std::nullopt)
        drawRightAligned(*symbol, x + w + indent, upperLine);
}

} // namespace ledrix
