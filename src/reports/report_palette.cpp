/*
 * Computes the built-in chart colours from an item's position and keeps the one palette that may
 * replace them. Lookup and registration share a mutex, so the palette can be exchanged while
 * another thread asks for colours.
 */
#include "reports/report_palette.h"

#include <cmath>
#include <mutex>

namespace ledrix {

namespace {

std::mutex& paletteLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const ReportPalette>& registeredPalette() {
    static std::shared_ptr<const ReportPalette> palette;
    return palette;
}

// Hues a golden-angle step apart, so neighbouring items never share a colour.
double paletteHue(int index) {
    // Index 0 gives hue 0.58, 1 gives 0.961966, and 2 gives 1.343932, which wraps to 0.343932. A
    // negative index counts as 0.
    return std::fmod(0.58 + 0.381966 * static_cast<double>(index < 0 ? 0 : index), 1.0);
}

} // namespace

platform::Color ReportPalette::reportItemColorAtIndex(int index) const {
    return platform::Color::hsba(paletteHue(index), 0.55, 0.85);
}

platform::Color ReportPalette::reportItemContrastColorAtIndex(int index) const {
    // Same hue as the fill at that index, but more saturated and darker.
    return platform::Color::hsba(paletteHue(index), 0.85, 0.75);
}

platform::Color ReportPalette::lightColor(const platform::Color& color) const {
    return color.withAlphaComponent(0.3);
}

platform::Color ReportPalette::reportBlueColor() const {
    return platform::Color::rgba(0.125, 0.435, 0.75);
}

platform::Color ReportPalette::reportRedColor() const {
    return platform::Color::rgba(0.69, 0.07, 0.047);
}

std::shared_ptr<const ReportPalette> ReportPalette::current() {
    static const auto builtIn = std::make_shared<const ReportPalette>();
    std::lock_guard lock(paletteLock());
    // The caller gets shared ownership, so a palette in use survives a later registration.
    return registeredPalette() ? registeredPalette() : builtIn;
}

void ReportPalette::registerPalette(std::shared_ptr<const ReportPalette> palette) {
    std::lock_guard lock(paletteLock());
    registeredPalette() = std::move(palette);
}

} // namespace ledrix
