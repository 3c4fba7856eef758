// HSB conversion of colours and pattern colours.
#include "platform/graphics/color.h"

#include <algorithm>
#include <cmath>

namespace platform {

// Splits the hue circle into six sectors; in each, one channel holds the brightness, one the floor
// p, and the third ramps between them. Hue 0.6, saturation 0.4, brightness 0.9 gives sector 3.6,
// so case 3: (0.54, 0.684, 0.9).
Color Color::hsba(double hue, double saturation, double brightness, double alpha) {
    hue = hue - std::floor(hue); // a full turn is the same hue
    saturation = std::clamp(saturation, 0.0, 1.0);
    brightness = std::clamp(brightness, 0.0, 1.0);
    if (saturation == 0)
        return rgba(brightness, brightness, brightness, alpha);
    const double sector = hue * 6;
    // A tiny negative hue can round to exactly 1 above, making sector 6; the remainder brings it
    // back to case 0.
    const int index = static_cast<int>(sector) % 6;
    const double fraction = sector - std::floor(sector);
    const double p = brightness * (1 - saturation);
    const double q = brightness * (1 - saturation * fraction);
    const double t = brightness * (1 - saturation * (1 - fraction));
    const double v = brightness;
    switch (index) {
    case 0:
        return rgba(v, t, p, alpha);
    case 1:
        return rgba(q, v, p, alpha);
    case 2:
        return rgba(p, v, t, alpha);
    case 3:
        return rgba(p, q, v, alpha);
    case 4:
        return rgba(t, p, v, alpha);
    default:
        return rgba(v, p, q, alpha);
    }
}

// The components keep their defaults, so toHSBA() on a pattern reports opaque black.
Color Color::pattern(std::shared_ptr<const Image> image) {
    Color c;
    c.patternImage = std::move(image);
    return c;
}

HSBA Color::toHSBA() const {
    const double maximum = std::max({red, green, blue});
    const double minimum = std::min({red, green, blue});
    const double delta = maximum - minimum;
    HSBA result;
    result.alpha = alpha;
    result.brightness = maximum;
    // Black has maximum 0, so the test avoids dividing by zero.
    result.saturation = maximum > 0 ? delta / maximum : 0;
    if (delta <= 0)
        return result; // grey: hue is undefined and reported as 0
    double hue;
    if (maximum == red)
        hue = (green - blue) / delta;
    else if (maximum == green)
        hue = 2 + (blue - red) / delta;
    else
        hue = 4 + (red - green) / delta;
    hue /= 6;
    // Only the red branch goes negative: magenta (1, 0, 1) gives -1, then -1/6, and wraps to 5/6.
    if (hue < 0)
        hue += 1;
    result.hue = hue;
    return result;
}

} // namespace platform
