// UIConfiguration: the shared look of every screen, cell, alert and chart. A warm brown-and-cream
// palette over a textured background, the standard fonts, bar lines, section headers, the
// standard buttons and a few drawing helpers. It has no state: every call builds a new object
// from fixed constants.
//
//   auto back = UIConfiguration::buttonIPadWithFrame({5, 6, 70, 28},
//   localizedString("BackButtonTitle")); label->setTextColor(UIConfiguration::systemWhiteColor());
//   context.setFillColor(UIConfiguration::reportItemColorAtIndex(row));
//
// Colours keep their components unclamped (a palette colour darkened past 0 stays below 0);
// the drawing context clamps only when it paints.
#pragma once

#include "platform/graphics/color.h"
#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/graphics_context.h"

#include <memory>
#include <string>

namespace platform {
class AlertView;
class Button;
class ImageView;
class Label;
class View;
} // namespace platform

namespace ledrix {

class UICustomAlertView;

class UIConfiguration {
public:
    UIConfiguration() = delete;

    // --- Colours -------------------------------------------------------------------------------
    static platform::Color systemWhiteColor();
    static platform::Color systemBraunColor();
    static platform::Color systemBlackColor();
    static platform::Color modalDarkBraunColor();
    static platform::Color modalDarkColor();
    static platform::Color titleStringColor();
    static platform::Color titleStringShadowColor();
    static platform::Color reportTextColor();
    static platform::Color reportTextUIColor();
    static platform::Color reportTextLightColor();
    static platform::Color reportBackgroundFillDarkColor();
    static platform::Color reportBackgroundFillColor();
    static platform::Color reportBackgroundStrokeColor();
    static platform::Color reportBackgroundStrokeUIColor();
    static platform::Color reportBackgroundStrokeDarkColor();
    static platform::Color reportPlanColor();
    static platform::Color reportFactColor();
    static platform::Color reportRedColor();
    static platform::Color reportBlueColor();
    static platform::Color reportGreenColor();

    // The pie and bar colours: eight base colours, each further round of eight darker by 10/255
    // per channel. Negative indexes count as the large unsigned numbers they are.
    static platform::Color reportItemColorAtIndex(long long index);
    // The line colours of the future-balance chart: nine base colours, same rule.
    static platform::Color reportItemContrastColorAtIndex(long long index);
    // Same hue and brightness, half the saturation and half the alpha.
    static platform::Color lightColor(const platform::Color& color);

    // The four colours of an alert's masks: shadow, inner area, frame, title area.
    static std::vector<platform::Color> alertColors();

    // --- Fonts ---------------------------------------------------------------------------------
    static platform::Font systemFont();            // bold 15, the standard cell font
    static platform::Font systemFontWithoutBold(); // regular 14
    static platform::Font systemCopyrightFont();   // bold 10

    // --- Views ---------------------------------------------------------------------------------
    static std::shared_ptr<platform::ImageView>
    backgroundViewWithFrame(const platform::Rect& frame);
    static std::shared_ptr<platform::ImageView>
    reportBackgroundViewWithFrame(const platform::Rect& frame);
    static std::shared_ptr<platform::View> backgroundView(bool unused = false);
    // Background types: 0 the base screen; the budget, bills and reports tabs use others.
    static double topBarLineY(int backgroundType);
    static double bottomBarLineY(double height, int backgroundType);
    static std::shared_ptr<platform::ImageView>
    topBarLineViewWithBackgroundFrame(const platform::Rect& frame, int backgroundType);
    static std::shared_ptr<platform::ImageView>
    bottomBarLineViewWithBackgroundFrame(const platform::Rect& frame, int backgroundType);
    static std::shared_ptr<platform::Label> titleLabelWithFrame(const platform::Rect& frame,
                                                                const std::string& text);
    static std::shared_ptr<platform::View> tableViewSectionViewWithText(const std::string& text,
                                                                        int style, double width);

    // --- Buttons -------------------------------------------------------------------------------
    static std::shared_ptr<platform::Button> buttonWithFrame(const platform::Rect& frame,
                                                             const std::string& text);
    // The standard top-bar button of every screen.
    static std::shared_ptr<platform::Button> buttonIPadWithFrame(const platform::Rect& frame,
                                                                 const std::string& text);
    static std::shared_ptr<platform::Button> deleteButtonWithFrame(const platform::Rect& frame,
                                                                   const std::string& text);
    static std::shared_ptr<platform::Button> addButtonWithFrame(const platform::Rect& frame,
                                                                bool leftEdgeInset);
    static std::shared_ptr<platform::Button> refreshButtonWithFrame(const platform::Rect& frame);

    // --- Alerts --------------------------------------------------------------------------------
    static void customizeAlertView(UICustomAlertView& alert);

    // --- Drawing -------------------------------------------------------------------------------
    // Each adds one rounded corner to the current path and, with `line`, the straight edge that
    // follows it; called in the order top-left, bottom-left, bottom-right, top-right they chain
    // into a closed outline.
    static void drawTopLeft(platform::GraphicsContext& context, const platform::Rect& rect,
                            int radius, bool line);
    static void drawBottomLeft(platform::GraphicsContext& context, const platform::Rect& rect,
                               int radius, bool line);
    static void drawBottomRight(platform::GraphicsContext& context, const platform::Rect& rect,
                                int radius, bool line);
    static void drawTopRight(platform::GraphicsContext& context, const platform::Rect& rect,
                             int radius, bool line);
    // A rounded bubble with an arrow on its top edge pointing at `arrowPoint`.
    static void drawBuble(platform::GraphicsContext& context, const platform::Rect& rect,
                          platform::Point arrowPoint, int radius, int bubleHeight, bool isFill);
    // The value scale under a chart area `rect`: 0, a third, two thirds and the whole of
    // `maxValue` along its bottom edge on two alternating lines, and the open profile's currency
    // symbol at the right, `indent` points beyond the area; bold 13 in the context's fill colour.
    // The scale always uses that font and that symbol: `font` and `currencySymbol` are not used.
    static void drawStringInContext(platform::GraphicsContext& context, const platform::Font& font,
                                    double maxValue, const std::string& currencySymbol,
                                    const platform::Rect& rect, double indent);
};

platform::Color createRGBAColor(double red, double green, double blue, double alpha);
platform::Gradient createTwoColorGradient(const platform::Color& start, const platform::Color& end);

} // namespace ledrix
