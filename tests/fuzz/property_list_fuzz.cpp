// Feeds arbitrary bytes to the property-list reader: it must either return a value that writes
// back in both forms or throw PropertyListError, never crash, hang or leak.
#include "platform/foundation/property_list.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::PropertyListLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxValues = 100'000;
    try {
        platform::PropertyListValue value = platform::propertyListFromData({data, size}, limits);
        for (auto format :
             {platform::PropertyListFormat::Xml, platform::PropertyListFormat::Binary}) {
            try {
                platform::dataFromPropertyList(value, format);
            } catch (const platform::PropertyListError&) {
                // Dates past 2069 and strings with NUL characters read but cannot be written.
            }
        }
    } catch (const platform::PropertyListError&) {
    }
    return 0;
}
