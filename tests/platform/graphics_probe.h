// Pixel probes for drawing tests: read a drawn image at a position in points.
#pragma once

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"

#include <cmath>
#include <memory>

namespace platform::probe {

// The colour of the pixel under the point (x, y) of an image with any scale.
inline Color at(const Image& image, double x, double y) {
    return image.pixelColor(static_cast<int>(std::floor(x * image.scale())),
                            static_cast<int>(std::floor(y * image.scale())));
}

inline bool isClear(const Color& c) {
    return c.alpha < 0.01;
}

// Matches a colour within a tolerance, for readable EXPECTs.
inline bool near(const Color& c, const Color& expected, double tolerance = 0.02) {
    return std::abs(c.red - expected.red) <= tolerance &&
           std::abs(c.green - expected.green) <= tolerance &&
           std::abs(c.blue - expected.blue) <= tolerance &&
           std::abs(c.alpha - expected.alpha) <= tolerance;
}

} // namespace platform::probe
