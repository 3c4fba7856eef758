/*
 * Finds a field's line in the process status by its prefix and turns kB into bytes: `VmRSS: 2048
 * kB` gives 2,097,152, and no matching line gives 0.
 */
#include "peak_memory.h"

#include <fstream>
#include <string>

namespace bench {

namespace {

std::size_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(field.size())) * 1024;
    return 0;
}

} // namespace

std::size_t peakResidentBytes() {
    return statusBytes("VmHWM:");
}

std::size_t residentBytes() {
    return statusBytes("VmRSS:");
}

bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Without the flush, a refused write would not yet show in the stream's state.
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace bench
