// Feeds arbitrary bytes to the decoding of a change file (a change record with a reference
// record attached): decoding must either give a record whose item key passed the checks or
// refuse with ArchiveError, never crash, hang or leak.
#include "store/base_object.h"
#include "store/record_keys.h"
#include "store/sync.h"

#include "platform/foundation/keyed_unarchiver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

struct FuzzPayee : ledrix::BaseGuideObject {
    std::string className() const override { return "Payee"; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        ledrix::registerSyncArchiveClass();
        platform::registerArchiveClass<FuzzPayee>(
            "Payee", {"BaseGuideObject", "BaseSyncObject", "BaseObject"});
    });
    platform::ArchiveLimits limits;
    limits.propertyList.maxBytes = 1 << 20;
    try {
        auto change = platform::KeyedUnarchiver::unarchivedObject({data, size}, {"Sync", "Payee"},
                                                                  "Data", limits)
                          .recordAs<ledrix::Sync>();
        if (change && !ledrix::isAcceptableRecordKey(change->itemId)) {
            std::abort(); // a key that the checks refuse got through
        }
    } catch (const platform::ArchiveError&) {
    }
    return 0;
}
