// The one source of "now" for the whole program. In the program it is the wall clock; tests switch
// it to a virtual clock that starts at a fixed instant and moves only when the test advances it
// (RunLoop::advance), so timers, delayed calls and "today" are reproducible and no test sleeps.
//
//   platform::Clock::useVirtualClock(platform::Date(1358348400)); // tests only
//   platform::Date due = platform::Clock::now().addingTimeInterval(60);
//
// Date::now() reads this clock. Every thread may read it; only the run loop moves the virtual one.
#pragma once

#include "platform/foundation/date.h"

namespace platform {

// Seconds, as the platform counts intervals.
using TimeInterval = double;

class Clock {
public:
    static Date now();

    static bool isVirtual();

    // Switches to a virtual clock standing at `start`.
    static void useVirtualClock(Date start);
    // Switches back to the wall clock.
    static void useWallClock();

    // Moves the virtual clock to `date`; a date before the current one is ignored, as virtual
    // time never runs backwards. Meant for the run loop's advance(); does nothing on the wall
    // clock.
    static void moveVirtualClockTo(Date date);
};

} // namespace platform
