// Sync: the change record of one synchronised record, the row of the change journal (table
// `sync`) and what travels to other devices with the changed record attached.
//
//   auto change = journal->newSync();
//   change->itemId = payee->primaryKey();
//   change->tableName = "payee";
//   change->action = SyncAction::Added;
#pragma once

#include "store/base_object.h"

#include "platform/foundation/date.h"
#include "platform/foundation/keyed_archive.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class SyncLogic;

namespace SyncAction {
inline constexpr std::int32_t Added = 1;
inline constexpr std::int32_t Edited = 2;
inline constexpr std::int32_t Deleted = 3;
} // namespace SyncAction

class Sync : public platform::Codable {
public:
    using Logic = SyncLogic;

    // Empty key and table name, the current time, counters 0 and no action: the journal's
    // newSync() fills the counters from the open profile.
    Sync();

    std::string itemId;
    std::string tableName;
    std::optional<platform::Date> systemDate; // time of the change on the device that made it
    std::int32_t syncCount = 0;
    std::int32_t versionDatabase = 0;
    std::shared_ptr<BaseSyncObject> object; // attached when sent or received; never stored
    std::int32_t action = 0;

    std::string description() const;

    // Keyed archive, in this order: "itemId", "tableName", "syncCount", "systemDate" (full
    // precision), "versionDatabase", "object" (the record's own archive), "action". Decoding
    // refuses an item key that is missing, empty, too long or holds control characters.
    std::string archiveClassName() const override { return "Sync"; }
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;
};

// Registers the change record's class for the unarchiver; the application calls it at start-up
// with the registrations of the model classes.
void registerSyncArchiveClass();

} // namespace ledrix
