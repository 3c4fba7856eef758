// Colour conversion between RGB and hue-saturation-brightness, which palettes use to saturate
// and lighten colours.
#include "platform/graphics/color.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(GraphicsColor, HsbRoundTripsThroughRgb) {
    struct Case {
        const char* name;
        Color rgb;
        HSBA hsb;
    };
    const Case cases[] = {
        {"red", Color::rgba(1, 0, 0), {0, 1, 1, 1}},
        {"green", Color::rgba(0, 1, 0), {1.0 / 3, 1, 1, 1}},
        {"blue", Color::rgba(0, 0, 1, 0.5), {2.0 / 3, 1, 1, 0.5}},
        {"magenta-ish (hue wraps)", Color::rgba(1, 0, 0.5), {11.0 / 12, 1, 1, 1}},
        {"brown", Color::rgba(0.6, 0.4, 0.2), {1.0 / 12, 2.0 / 3, 0.6, 1}},
        {"grey has hue 0", Color::white(0.5), {0, 0, 0.5, 1}},
        {"black", Color::white(0), {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HSBA hsb = c.rgb.toHSBA();
        EXPECT_NEAR(hsb.hue, c.hsb.hue, 1e-9);
        EXPECT_NEAR(hsb.saturation, c.hsb.saturation, 1e-9);
        EXPECT_NEAR(hsb.brightness, c.hsb.brightness, 1e-9);
        EXPECT_EQ(hsb.alpha, c.hsb.alpha);
        const Color back = Color::hsba(c.hsb);
        EXPECT_NEAR(back.red, c.rgb.red, 1e-9);
        EXPECT_NEAR(back.green, c.rgb.green, 1e-9);
        EXPECT_NEAR(back.blue, c.rgb.blue, 1e-9);
        EXPECT_EQ(back.alpha, c.rgb.alpha);
    }
}

TEST(GraphicsColor, HsbInputsOutsideTheirRangeAreBroughtIn) {
    const Color fullTurn = Color::hsba(1.0, 1, 1);
    EXPECT_EQ(fullTurn, Color::rgba(1, 0, 0));
    // Saturation multiplied past 1 (a palette saturating a vivid colour) stays a valid colour.
    const Color over = Color::hsba(0.5, 1.1, 1);
    EXPECT_EQ(over, Color::rgba(0, 1, 1));
}

TEST(GraphicsColor, ComponentsAreNotClamped) {
    // Palettes darken colours by subtracting from each channel without clamping; the colour
    // keeps what it was given and drawing clamps.
    const Color darker = Color::rgba(0.01, -0.02, 0.5);
    EXPECT_EQ(darker.green, -0.02);
}

} // namespace
} // namespace platform
