// Counted messages: a text whose words follow a number, written as an ICU message pattern with a
// plural argument, so every language chooses its own forms ("1 entry was" / "2 entries were";
// French takes its singular for 0 and 1).
//
//   platform::formatCountedMessage(
//       "{0, plural, one {# entry was skipped.} other {# entries were skipped.}}", 3,
//       platform::Locale("en"));                        // "3 entries were skipped."
//
// "#" is the count in the locale's digits and grouping. A text without a pattern is returned as
// it stands, with an old-style "%d" replaced by the count, so a table not yet brought up to date
// still reads well. A pattern ICU cannot read is returned unchanged.
#pragma once

#include "platform/foundation/locale.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::string formatCountedMessage(std::string_view pattern, std::int64_t count,
                                 const Locale& locale);

} // namespace platform
