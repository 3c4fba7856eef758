// Peak resident memory of this process, reported by every benchmark program as a counter so that
// the figures for memory stand next to the times.
#pragma once

#include <cstddef>

namespace bench {

// The high-water mark of the resident set in bytes, read from /proc/self/status (VmHWM).
std::size_t peakResidentBytes();

} // namespace bench
