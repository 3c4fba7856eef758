/*
 * Fills, describes and archives a change record. Encoding and decoding use the same keys, so a key
 * changed in one must be changed in the other. Decoding throws ArchiveError on a bad item key, a
 * date that is not finite or an attached record with another key.
 */
#include "store/sync.h"

#include "store/record_keys.h"
#include "store/stored_date.h"

#include <cmath>
#include <cstdio>

namespace ledrix {

Sync::Sync() : systemDate(platform::Date::now()) {}

std::string Sync::description() const {
    char seconds[64];
    // Six decimals, so the fraction that the stored form cuts off still shows; a missing date
    // prints as 0.000000.
    std::snprintf(seconds, sizeof seconds, "%f",
                  systemDate ? systemDate->timeIntervalSince1970() : 0.0);
    return "Sync " + itemId + " " + tableName + " " + seconds + " " +
           (object ? object->className() + " " + object->primaryKey() : std::string("(none)")) +
           " " + std::to_string(action);
}

void Sync::encodeWithCoder(platform::Coder& coder) const {
    coder.encodeObject(itemId, "itemId");
    coder.encodeObject(tableName, "tableName");
    coder.encodeInt32(syncCount, "syncCount");
    coder.encodeObject(systemDate, "systemDate");
    coder.encodeInt32(versionDatabase, "versionDatabase");
    coder.encodeObject(object, "object");
    coder.encodeInt32(action, "action");
}

// Fields are assigned as they are read, so a throw after the key check leaves the record partly
// filled.
void Sync::initWithCoder(platform::Coder& coder) {
    std::optional<std::string> key = coder.decodeStringForKey("itemId");
    if (!key || !isAcceptableRecordKey(*key)) {
        throw platform::ArchiveError("cannot decode a change record: its item key is missing, "
                                     "empty, longer than 512 characters or holds control "
                                     "characters");
    }
    itemId = std::move(*key);
    tableName = coder.decodeStringForKey("tableName").value_or("");
    syncCount = coder.decodeInt32ForKey("syncCount");
    systemDate = coder.decodeDateForKey("systemDate");
    // A missing date passes. One that is not finite is refused here because timeInterval would
    // quietly store it as 0, no date.
    if (systemDate && !std::isfinite(systemDate->timeIntervalSince1970())) {
        throw platform::ArchiveError("cannot decode the change record of '" + itemId +
                                     "': its date is not finite");
    }
    versionDatabase = coder.decodeInt32ForKey("versionDatabase");
    object = coder.decodeRecordForKey<BaseSyncObject>("object");
    // The journal finds a change by itemId, so an attached record must have that same key; a
    // change without a record is accepted.
    if (object && object->primaryKey() != itemId) {
        throw platform::ArchiveError("cannot decode the change record of '" + itemId +
                                     "': it carries the record '" + object->primaryKey() + "'");
    }
    action = coder.decodeInt32ForKey("action");
}

void registerSyncArchiveClass() {
    platform::registerArchiveClass<Sync>("Sync", {});
}

} // namespace ledrix
