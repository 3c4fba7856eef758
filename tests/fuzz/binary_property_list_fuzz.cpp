// Differential: the quick reader of the common binary shape against libplist's reading of the
// same bytes. The quick reader must never crash, hang or leak, and whatever it accepts libplist
// must read to the same value; a disagreement aborts with both readings' story on stderr.
//   seeds: tests/fuzz/seeds/binary_property_list (binary keyed archives and plain lists)
#include "platform/foundation/binary_property_list_reader.h"
#include "platform/foundation/property_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::PropertyListLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxDepth = 32;
    limits.maxValues = 100'000;
    const std::span<const std::uint8_t> bytes(data, size);
    std::optional<platform::PropertyListValue> quick;
    try {
        quick = platform::readCommonBinaryPropertyList(bytes, limits);
    } catch (const platform::PropertyListError&) {
        return 0; // refused by the structure checks both readers share
    }
    if (!quick)
        return 0;
    try {
        if (platform::readBinaryPropertyListWithLibplist(bytes, limits) == *quick)
            return 0;
        std::fprintf(stderr, "the quick reader and libplist read different values\n");
    } catch (const platform::PropertyListError& error) {
        std::fprintf(stderr, "the quick reader accepted what libplist refuses: %s\n", error.what());
    }
    std::abort();
}
