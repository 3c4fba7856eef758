// Differential: the direct reader of the binary form against libplist's reading of the same
// bytes. The direct reader must never crash, hang or leak, and whatever it accepts libplist must
// read to the same value; a disagreement aborts with both readings' story on stderr.
//   seeds: tests/fuzz/seeds/payload_file (keyed archives)
#include "platform/foundation/binary_property_list_reader.h"
#include "platform/foundation/property_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::PropertyListLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxDepth = 32;
    limits.maxValues = 100'000;
    std::optional<platform::PropertyListValue> direct;
    try {
        direct = platform::readCommonBinaryPropertyList({data, size}, limits);
    } catch (const platform::PropertyListError&) {
        return 0;
    }
    if (!direct)
        return 0;
    try {
        if (platform::readBinaryPropertyListWithLibplist({data, size}, limits) == *direct)
            return 0;
        std::fprintf(stderr, "the direct reader and libplist read different values\n");
    } catch (const platform::PropertyListError& error) {
        std::fprintf(stderr, "the direct reader accepted what libplist refuses: %s\n",
                     error.what());
    }
    std::abort();
}
