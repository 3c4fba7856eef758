// A colour as red, green, blue and alpha components in 0…1 (device RGB), or a pattern that
// tiles an image, as views and drawing code pass them around.
//
//   platform::Color brown = platform::Color::rgba(0.45, 0.30, 0.18);
//   platform::Color faded = brown.withAlphaComponent(0.5);
//   platform::Color tint = platform::Color::hsba(0.6, 0.4, 0.9);
//
// The named colours have fixed values so screenshots are the same on every machine.
#pragma once

#include <memory>

namespace platform {

class Image;

struct HSBA {
    double hue = 0;        // 0…1, a full turn
    double saturation = 0; // 0…1
    double brightness = 0; // 0…1
    double alpha = 1;
};

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    // When set, the colour paints this image tiled from the origin of the drawing's user space
    // (the components are then unused).
    std::shared_ptr<const Image> patternImage;

    bool operator==(const Color&) const = default;

    static Color rgba(double red, double green, double blue, double alpha = 1) {
        return Color{red, green, blue, alpha, nullptr};
    }
    // From 0…255 components, as colours are often written.
    static Color rgba255(int red, int green, int blue, double alpha = 1) {
        return rgba(red / 255.0, green / 255.0, blue / 255.0, alpha);
    }
    static Color white(double white, double alpha = 1) { return rgba(white, white, white, alpha); }
    static Color hsba(double hue, double saturation, double brightness, double alpha = 1);
    static Color hsba(const HSBA& c) { return hsba(c.hue, c.saturation, c.brightness, c.alpha); }
    static Color pattern(std::shared_ptr<const Image> image);

    HSBA toHSBA() const;
    Color withAlphaComponent(double alpha) const {
        Color c = *this;
        c.alpha = alpha;
        return c;
    }
    bool isPattern() const { return patternImage != nullptr; }

    static Color blackColor() { return white(0); }
    static Color darkGrayColor() { return white(1.0 / 3); }
    static Color lightGrayColor() { return white(2.0 / 3); }
    static Color whiteColor() { return white(1); }
    static Color grayColor() { return white(0.5); }
    static Color redColor() { return rgba(1, 0, 0); }
    static Color greenColor() { return rgba(0, 1, 0); }
    static Color blueColor() { return rgba(0, 0, 1); }
    static Color cyanColor() { return rgba(0, 1, 1); }
    static Color yellowColor() { return rgba(1, 1, 0); }
    static Color magentaColor() { return rgba(1, 0, 1); }
    static Color orangeColor() { return rgba(1, 0.5, 0); }
    static Color purpleColor() { return rgba(0.5, 0, 0.5); }
    static Color brownColor() { return rgba(0.6, 0.4, 0.2); }
    static Color clearColor() { return white(0, 0); }
    static Color lightTextColor() { return white(1, 0.6); }
    static Color darkTextColor() { return white(0); }
    // The dark slate behind "flip side" screens, drawn plain rather than textured.
    static Color viewFlipsideBackgroundColor() { return rgba255(31, 33, 36); }
    // The pale blue-grey behind grouped tables, drawn plain rather than striped.
    static Color groupTableViewBackgroundColor() { return rgba255(197, 204, 212); }
};

} // namespace platform
