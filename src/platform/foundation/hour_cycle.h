// The clock a language writes its times on. A formatter follows its locale's region for the hour
// cycle (German in the United States, "de_US", writes 4:45 PM), while a program that shows its
// texts in a chosen language wants that language's own times beside its dates ("16:45"): the
// "@hours=h23" keyword of a locale identifier asks for the 24-hour clock.
//
//   if (platform::languageUsesTwentyFourHourClock("de")) identifier += "@hours=h23";
#pragma once

#include <string_view>

namespace platform {

// Whether the language (an ISO 639 code, "de"), in no region, writes its short times on a
// 24-hour clock: true for German and French, false for English.
bool languageUsesTwentyFourHourClock(std::string_view language);

} // namespace platform
