// The shared look: palette rules, bar-line positions, the standard buttons and the background.
#include "ui/ui_configuration.h"

#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include "support/platform_fixture.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

using platform::Color;

void expectColor(const Color& actual, double red, double green, double blue, double alpha) {
    EXPECT_NEAR(actual.red, red, 1e-9);
    EXPECT_NEAR(actual.green, green, 1e-9);
    EXPECT_NEAR(actual.blue, blue, 1e-9);
    EXPECT_NEAR(actual.alpha, alpha, 1e-9);
}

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
    expectColor(UIConfiguration::reportItemContrastColorAtIndex(9), 214 / 255.0, -10 / 255.0,
                -10 / 255.0, 1);
    expectColor(UIConfiguration::reportItemContrastColorAtIndex(11), 21 / 255.0, 151 / 255.0,
                -10 / 255.0, 0.7);
    // Colour 3 is item colour 1 with its saturation raised by a tenth.
    const platform::HSBA base = UIConfiguration::reportItemColorAtIndex(1).toHSBA();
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
    const double top[] = {27, 30, 60, 84, 23, 23, 0, 0};
    for (int type = 0; type < 8; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(
            UIConfiguration::topBarLineViewWithBackgroundFrame({0, 0, 320, 460}, type)->frame(),
            (platform::Rect{7, top[type], 306, 40}));
    }
    const double height = 460;
    const double bottom[] = {height - 66, -50, height - 63, height - 63, -50, height - 63, -50};
    for (int type = 0; type < 7; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(UIConfiguration::bottomBarLineViewWithBackgroundFrame({0, 0, 320, height}, type)
                      ->frame(),
                  (platform::Rect{7, bottom[type], 306, 50}));
    }
}

class UIConfigurationViews : public test::PlatformTest {};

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
        auto label = std::dynamic_pointer_cast<platform::Label>(header->subviews().front());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->frame(), (platform::Rect{10, 2, 280, 21}));
        EXPECT_EQ(label->textColor(),
                  style == 0 ? Color::blackColor() : UIConfiguration::systemWhiteColor());
    }
}

TEST_F(UIConfigurationViews, AddButtonInsetsItsImageOnlyWhenAsked) {
    EXPECT_EQ(UIConfiguration::addButtonWithFrame({0, 0, 44, 44}, true)->imageEdgeInsets(),
              (platform::EdgeInsets{0, 14, 0, 0}));
    EXPECT_EQ(UIConfiguration::addButtonWithFrame({0, 0, 44, 44}, false)->imageEdgeInsets(),
              (platform::EdgeInsets{}));
}

} // namespace
} // namespace ledrix
