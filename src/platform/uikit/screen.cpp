/*
 * Holds the program's one screen and one device, built on first use.
 */
#include "platform/uikit/screen.h"

namespace platform {

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

Device& Device::currentDevice() {
    static Device device;
    return device;
}

} // namespace platform
