// Differential: the quick reader of the common XML shape against libplist's reading of the same
// bytes. The quick reader must never crash, hang or leak, and whatever it accepts libplist must
// read to the same value; a disagreement aborts with both readings' story on stderr.
//   seeds: tests/fuzz/seeds/payload_file (keyed archives) and seeds/xml_property_list;
//   dictionary: tests/fuzz/xml_property_list.dict
#include "platform/foundation/property_list.h"
#include "platform/foundation/xml_property_list_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::PropertyListLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxDepth = 32;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto quick = platform::readCommonXmlPropertyList(text, limits);
    if (!quick)
        return 0;
    try {
        if (platform::readXmlPropertyListWithLibplist(text, limits) == *quick)
            return 0;
        std::fprintf(stderr, "the quick reader and libplist read different values\n");
    } catch (const platform::PropertyListError& error) {
        std::fprintf(stderr, "the quick reader accepted what libplist refuses: %s\n", error.what());
    }
    std::abort();
}
