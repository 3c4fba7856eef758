// The shared look: palette rules, bar-line positions, the standard buttons and the background.
#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"
#include "store/currency.h"
#include "store/database_provider.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include "support/platform_fixture.h"
#include "support/ui_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ledrix {
namespace {

using platform::Color;

// Checks what UIConfiguration hands out: colours, bar frames, ready-made views and one piece of
// direct drawing. Palette and bar checks need no fixture, the views run on PlatformTest, and the
// value scale runs on UiTest because one case opens a profile. Colours are compared component by
// component within a tiny tolerance, frames exactly. The scale is drawn twice, by the code under
// test and text by text from computed positions, and the two pictures are compared pixel by pixel.
void expectColor(const Color& actual, double red, double green, double blue, double alpha) {
    EXPECT_NEAR(actual.red, red, 1e-9);
    EXPECT_NEAR(actual.green, green, 1e-9);
    EXPECT_NEAR(actual.blue, blue, 1e-9);
    EXPECT_NEAR(actual.alpha, alpha, 1e-9);
}

// The eight base colours repeat by index modulo 8, and each full round takes 10 off every
// component before the division by 255. Index 17 is colour 1 in round 2: 232, 124, 58 less 20
// gives 212, 104, 38.
TEST(UIConfigurationPalette, ItemColorsRepeatDarkerByTenPerRoundUnclamped) {
    struct Case {
        const char* name;
        long long index;
        int red, green, blue;
    };
    const Case cases[] = {
        {"first base colour", 0, 195, 71, 51},
        {"last base colour", 7, 201, 208, 68},
        {"second round", 8, 185, 61, 41},
        {"third round", 16, 175, 51, 31},
        {"index 17 is colour 1 darker by 20", 17, 212, 104, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(UIConfiguration::reportItemColorAtIndex(c.index), c.red / 255.0,
                    c.green / 255.0, c.blue / 255.0, 1);
    }
}

TEST(UIConfigurationPalette, ContrastColorsKeepNegativeComponentsAndAlpha) {
    // The components below zero are expected as they stand. Clamping them to 0 would miss by
    // 10/255, about 0.039, far outside the tolerance of expectColor.
    expectColor(UIConfiguration::reportItemContrastColorAtIndex(9), 214 / 255.0, -10 / 255.0,
                -10 / 255.0, 1);
    expectColor(UIConfiguration::reportItemContrastColorAtIndex(11), 21 / 255.0, 151 / 255.0,
                -10 / 255.0, 0.7);
    // Colour 3 is item colour 1 with its saturation raised by a tenth.
    const platform::HSBA base = UIConfiguration::reportItemColorAtIndex(1).toHSBA();
    // Compared as hue, saturation and brightness because the rule is stated there; the wider
    // tolerance of 1e-6 leaves room for the conversion to and from RGB.
    const platform::HSBA raised = UIConfiguration::reportItemContrastColorAtIndex(3).toHSBA();
    EXPECT_NEAR(raised.saturation, base.saturation * 1.1, 1e-6);
    EXPECT_NEAR(raised.hue, base.hue, 1e-6);
    EXPECT_NEAR(raised.brightness, base.brightness, 1e-6);
}

TEST(UIConfigurationPalette, LightColorHalvesSaturationAndAlpha) {
    const Color light = UIConfiguration::lightColor(UIConfiguration::systemBraunColor());
    EXPECT_NEAR(light.alpha, 0.5, 1e-9);
    EXPECT_NEAR(light.toHSBA().saturation,
                UIConfiguration::systemBraunColor().toHSBA().saturation / 2, 1e-6);
}

TEST(UIConfigurationBars, LinePositionsByBackgroundType) {
    // The position in the array is the background type, so the order of the entries matters. Only
    // y varies: x is 7 and the width 306, which leaves 7 points on both sides of 320.
    const double top[] = {27, 30, 60, 84, 23, 23, 0, 0};
    for (int type = 0; type < 8; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(
            UIConfiguration::topBarLineViewWithBackgroundFrame({0, 0, 320, 460}, type)->frame(),
            (platform::Rect{7, top[type], 306, 40}));
    }
    const double height = 460;
    // A bar 50 high placed at -50 ends exactly at the top edge, so types 1, 4 and 6 have it
    // outside the visible frame. The others count from the bottom: 460 - 66 = 394 and 460 - 63 =
    // 397.
    const double bottom[] = {height - 66, -50, height - 63, height - 63, -50, height - 63, -50};
    for (int type = 0; type < 7; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(UIConfiguration::bottomBarLineViewWithBackgroundFrame({0, 0, 320, height}, type)
                      ->frame(),
                  (platform::Rect{7, bottom[type], 306, 50}));
    }
}

class UIConfigurationViews : public test::PlatformTest {};

// The limit itself counts as big. A width of 99.5 must stay small, which would fail if the width
// were rounded to a whole number before the comparison.
TEST_F(UIConfigurationViews, TopBarButtonIsBigFromAWidthOfOneHundred) {
    auto big = UIConfiguration::buttonIPadWithFrame({0, 0, 100, 28}, "Save");
    auto small = UIConfiguration::buttonIPadWithFrame({0, 0, 99.5, 28}, "Save");
    EXPECT_EQ(big->backgroundImageForState(platform::ControlStateNormal),
              platform::Image::imageNamed("bigButton.png"));
    EXPECT_EQ(big->backgroundImageForState(platform::ControlStateHighlighted),
              platform::Image::imageNamed("bigButtonHighlighted.png"));
    EXPECT_EQ(small->backgroundImageForState(platform::ControlStateNormal),
              platform::Image::imageNamed("buttoniPadNormal.png"));
    EXPECT_EQ(small->titleForState(platform::ControlStateHighlighted), "Save");
    EXPECT_EQ(small->titleColorForState(platform::ControlStateNormal),
              UIConfiguration::systemWhiteColor());
}

TEST_F(UIConfigurationViews, BackgroundCapsDependOnTheHeight) {
    auto classic = UIConfiguration::backgroundViewWithFrame({0, 0, 320, 480});
    ASSERT_TRUE(classic->image());
    // At height 480 the picture keeps 20 points fixed at its left side and none at top or bottom.
    // At 568 it keeps 20 at top and bottom instead, so the added height goes into the middle.
    EXPECT_EQ(classic->image()->leftCapWidth(), 20);
    EXPECT_EQ(classic->image()->topCapHeight(), 0);
    EXPECT_EQ(classic->image()->capInsets().bottom, 0);
    auto tall = UIConfiguration::backgroundViewWithFrame({0, 0, 320, 568});
    ASSERT_TRUE(tall->image());
    EXPECT_EQ(tall->image()->capInsets(), (platform::EdgeInsets{20, 0, 20, 0}));
    EXPECT_EQ(tall->image()->resizingMode(), platform::Image::ResizingMode::Stretch);
    EXPECT_EQ(tall->frame(), (platform::Rect{0, 0, 320, 568}));
}

TEST_F(UIConfigurationViews, SectionHeaderTextIsBlackOnlyForStyleZero) {
    for (int style : {0, 1, 2}) {
        auto header = UIConfiguration::tableViewSectionViewWithText("Cash", style, 300);
        // The text label has to be the first subview, or the cast gives null. Its width is the
        // header's 300 less 10 on either side.
        auto label = std::dynamic_pointer_cast<platform::Label>(header->subviews().front());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->frame(), (platform::Rect{10, 2, 280, 21}));
        EXPECT_EQ(label->textColor(),
                  style == 0 ? Color::blackColor() : UIConfiguration::systemWhiteColor());
    }
}

TEST_F(UIConfigurationViews, AddButtonInsetsItsImageOnlyWhenAsked) {
    // The inset of 14 on the left leaves 30 of the 44 points for the image and moves it to the
    // right within the same button frame.
    EXPECT_EQ(UIConfiguration::addButtonWithFrame({0, 0, 44, 44}, true)->imageEdgeInsets(),
              (platform::EdgeInsets{0, 14, 0, 0}));
    EXPECT_EQ(UIConfiguration::addButtonWithFrame({0, 0, 44, 44}, false)->imageEdgeInsets(),
              (platform::EdgeInsets{}));
}

// The value scale under a chart: the picture equals the texts drawn one by one where the scale's
// rule puts them (the amounts on two alternating lines under the area, the symbol right-aligned
// past it), so a text a point off shows.
class UIConfigurationValueScale : public test::UiTest {
protected:
    struct PlacedText {
        std::string text;
        platform::Point origin;
    };

    // Both pictures start from this same context, so a difference between them comes from the
    // texts, their font or their place.
    static std::unique_ptr<platform::GraphicsContext> blackInk() {
        auto context = platform::GraphicsContext::makeBitmap({320, 200}, 2);
        context->setFillColor(Color::blackColor());
        return context;
    }
    static std::shared_ptr<platform::Image> drawScale() {
        auto context = blackInk();
        // The size 30 font and the text are decoys: the expected picture uses bold 13 and leaves
        // that text out, so using either one would show as differing pixels. The 300 is the
        // scale's maximum, which gives amounts at 0, 100, 200 and 300.
        UIConfiguration::drawStringInContext(*context, platform::Font::systemFontOfSize(30), 300,
                                             "not drawn", {40, 20, 240, 100}, 10);
        return context->makeImage();
    }
    static std::shared_ptr<platform::Image> drawPlaced(const std::vector<PlacedText>& texts) {
        auto context = blackInk();
        for (const auto& placed : texts)
            context->drawAtPoint(placed.text, placed.origin, kScaleFont);
        return context->makeImage();
    }
    static double width(const std::string& text) {
        return platform::sizeWithFont(text, kScaleFont).width;
    }
    static std::string amount(double value) {
        return RoundingMethods::bankingRoundingString(value, "");
    }
    // Area (40, 20, 240, 100), indent 10: lines at 125 and 140.
    static std::vector<PlacedText> placedAmounts() {
        // A third of the width is 80, so the marks are at 40, 120, 200 and 280. The first amount
        // starts at 40 - 10 = 30, the middle two are centred on their marks, and the last ends at
        // 280. The area ends at y = 120; the lines lie 5 and 20 below that.
        return {{amount(0), {30, 125}},
                {amount(100), {120 - width(amount(100)) / 2, 140}},
                {amount(200), {200 - width(amount(200)) / 2, 125}},
                {amount(300), {280 - width(amount(300)), 140}}};
    }
    // Looks at alpha alone, since all ink is black. Differences up to 0.02, about 5 steps of 255,
    // pass as rounding. The loops use the expected picture's size, so the actual one must be at
    // least as large.
    static int differingPixels(const platform::Image& actual, const platform::Image& expected) {
        int differing = 0;
        for (int y = 0; y < expected.pixelHeight(); ++y)
            for (int x = 0; x < expected.pixelWidth(); ++x)
                differing += std::abs(actual.pixelColor(x, y).alpha -
                                      expected.pixelColor(x, y).alpha) > 0.02;
        return differing;
    }
    // Guards the comparison: two blank pictures would also have no differing pixels.
    static int inkedPixels(const platform::Image& image) {
        int inked = 0;
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                inked += image.pixelColor(x, y).alpha > 0.5;
        return inked;
    }

    static inline const platform::Font kScaleFont = platform::Font::boldSystemFontOfSize(13);
};

TEST_F(UIConfigurationValueScale, AmountsAlternateUnderTheAreaAndTheSymbolEndsPastIt) {
    auto store = openProfile();
    ASSERT_TRUE(store && store->defaultCurrency());
    const std::string symbol = store->defaultCurrency()->symbol();
    ASSERT_FALSE(symbol.empty());
    // The expected texts come from RoundingMethods, so this literal fixes the format independently
    // of the drawing.
    EXPECT_EQ(amount(100), "100.00");
    auto expected = placedAmounts();
    // The symbol ends at 280 + 10 = 290, on the upper line. The last amount is on the lower one,
    // so the two do not collide.
    expected.push_back({symbol, {290 - width(symbol), 125}});
    auto image = drawScale();
    EXPECT_GT(inkedPixels(*image), 200);
    EXPECT_EQ(differingPixels(*image, *drawPlaced(expected)), 0);
}

// No profile is opened here, so there is no default currency to ask; the four amounts must still
// be drawn in the same places.
TEST_F(UIConfigurationValueScale, WithoutAnOpenProfileTheSymbolIsLeftOut) {
    EXPECT_EQ(differingPixels(*drawScale(), *drawPlaced(placedAmounts())), 0);
}

} // namespace
} // namespace ledrix
