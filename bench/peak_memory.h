// Peak resident memory of this process, reported by every benchmark program as a counter so that
// the figures for memory stand next to the times.
#pragma once

#include <cstddef>

namespace bench {

// The high-water mark of the resident set in bytes, read from /proc/self/status (VmHWM).
std::size_t peakResidentBytes();
// The resident set now in bytes (VmRSS).
std::size_t residentBytes();
// Starts the high-water mark again from the resident set now (Linux's clear_refs), so that one
// piece of work's peak can be read; false when the kernel refused.
bool resetPeakResident();

} // namespace bench
