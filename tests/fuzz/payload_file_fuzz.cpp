// Feeds arbitrary bytes to the reader of a received payload file (file -> decoded change list)
// and to the checks the merge makes before it applies anything: decoding must either give
// change records or refuse with ArchiveError, and the checks must refuse every record whose
// table, class or keys do not fit, never crash, hang or leak.
#include "store/record_keys.h"
#include "store/reference_archive_classes.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "sync/bluetooth_sync_logic.h"
#include "sync/merge_engine.h"

#include "platform/foundation/keyed_archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        ledrix::registerReferenceArchiveClasses();
        ledrix::registerSyncArchiveClass();
    });
    if (size > ledrix::kPayloadPartBytes * 64)
        return 0;
    try {
        platform::PropertyListData bytes(data, data + size);
        for (const auto& change : ledrix::decodeReceivedChanges(bytes)) {
            if (!change)
                std::abort();
            if (ledrix::SyncMergeLogic::checkReceivedChange(*change))
                continue;
            // Accepted: the table is synchronised, the keys fit and the record is its class.
            if (!ledrix::SyncLogic::classByTableName(change->tableName) ||
                !ledrix::isAcceptableRecordKey(change->itemId) ||
                (change->object && change->object->primaryKey() != change->itemId))
                std::abort();
        }
    } catch (const platform::ArchiveError&) {
    }
    return 0;
}
