// The phone's screen and the device it belongs to. The screen is 320 × 480 points (320 × 568
// when the tall screen is chosen), drawn at two pixels per point, with a 20-point status bar at
// the top; the application frame is what lies below the bar.
//
//   platform::Rect content = platform::Screen::mainScreen().applicationFrame(); // (0, 20, 320,
//   460) bool tablet = platform::Device::currentDevice().userInterfaceIdiom() ==
//                 platform::UserInterfaceIdiom::Pad;  // false, unless a test says otherwise
#pragma once

#include "platform/graphics/geometry.h"

namespace platform {

class Screen {
public:
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kScale = 2;

    static Screen& mainScreen();

    Rect bounds() const { return {0, 0, 320, tall_ ? 568.0 : 480.0}; }
    // The bounds less the status bar.
    Rect applicationFrame() const {
        const Rect b = bounds();
        return {0, kStatusBarHeight, b.size.width, b.size.height - kStatusBarHeight};
    }
    double scale() const { return kScale; }

    // Chooses the 320 × 568 screen (a setting of the program; windows made later use it).
    void setTallScreen(bool tall) { tall_ = tall; }
    bool isTallScreen() const { return tall_; }

private:
    bool tall_ = false;
};

enum class UserInterfaceIdiom { Phone, Pad };

class Device {
public:
    static Device& currentDevice();

    // Always a phone; the two places that ask can be tested with a tablet through the hook.
    UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiomForTesting(UserInterfaceIdiom idiom) { idiom_ = idiom; }

private:
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
};

} // namespace platform
