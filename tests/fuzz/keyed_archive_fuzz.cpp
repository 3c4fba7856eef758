// Feeds arbitrary bytes to the keyed unarchiver with a record class that reads every kind of
// field: decoding must either succeed or throw ArchiveError, never crash, hang or leak.
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace {

struct FuzzRecord : platform::Codable {
    std::string archiveClassName() const override { return "FuzzRecord"; }
    void encodeWithCoder(platform::Coder&) const override {}
    void initWithCoder(platform::Coder& coder) override {
        coder.containsValueForKey("name");
        coder.decodeStringForKey("name");
        coder.decodeDoubleForKey("sum");
        coder.decodeInt32ForKey("count");
        coder.decodeInt64ForKey("wide");
        coder.decodeBoolForKey("flag");
        coder.decodeDateForKey("date");
        coder.decodeDataForKey("data");
        coder.decodeDictionaryForKey("dictionary");
        coder.decodeObjectForKey("object");
        child = coder.decodeRecordForKey<FuzzRecord>("child");
        coder.decodeRecordArrayForKey<FuzzRecord>("children");
    }
    // Weak, so that a cycle in the input does not leak.
    std::weak_ptr<FuzzRecord> child;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::once_flag registered;
    std::call_once(registered,
                   [] { platform::registerArchiveClass<FuzzRecord>("FuzzRecord", {"FuzzBase"}); });
    platform::ArchiveLimits limits;
    limits.propertyList.maxBytes = 1 << 20;
    limits.maxObjects = 100'000;
    try {
        platform::KeyedUnarchiver unarchiver({data, size}, {"FuzzRecord"}, limits);
        for (const char* key : {"root", "Data"}) {
            try {
                unarchiver.decodeObjectForKey(key);
            } catch (const platform::ArchiveError&) {
            }
        }
    } catch (const platform::ArchiveError&) {
    }
    return 0;
}
