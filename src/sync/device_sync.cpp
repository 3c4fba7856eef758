/*
 * Keeps one row per partner device in the `deviceSync` table, holding its sync count and date, and
 * builds the records that describe this device or a new partner. Reads go through getDeviceSync,
 * while inserts, updates and deletes share writeRow, which checks the key and reports failures.
 * The row stores three fields only; name, profile key and version travel in the archive form. This
 * device's own count lives in the store's system info instead, read by getMyDeviceSync and changed
 * by saveNewSyncCount.
 */
#include "sync/device_sync.h"

#include "store/base_object.h"
#include "store/base_provider.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/record_keys.h"
#include "store/stored_date.h"

#include "platform/uikit/application.h"

namespace ledrix {

DeviceSync::DeviceSync() : systemDate(platform::Date::now()) {}

// The key strings are the archive's format and must match those in initWithCoder, or a field
// written by one device is not found by another.
void DeviceSync::encodeWithCoder(platform::Coder& coder) const {
    coder.encodeObject(deviceId, "deviceId");
    coder.encodeInt32(syncCount, "syncCount");
    coder.encodeInt32(deviceSyncCount, "deviceSyncCount");
    coder.encodeObject(systemDate, "systemDate");
    coder.encodeObject(deviceName, "deviceName");
    coder.encodeObject(accountPrimaryKey, "accountPrimaryKey");
    coder.encodeInt32(version, "version");
}

void DeviceSync::initWithCoder(platform::Coder& coder) {
    deviceId = coder.decodeStringForKey("deviceId").value_or("");
    syncCount = coder.decodeInt32ForKey("syncCount");
    deviceSyncCount = coder.decodeInt32ForKey("deviceSyncCount");
    systemDate = coder.decodeDateForKey("systemDate");
    deviceName = coder.decodeStringForKey("deviceName");
    accountPrimaryKey = coder.decodeStringForKey("accountPrimaryKey");
    version = coder.decodeInt32ForKey("version");
}

void DeviceSync::registerArchiveClass() {
    platform::registerArchiveClass<DeviceSync>("DeviceSync", {});
}

// Null stands for no store, an unacceptable key or no such row alike. The name and profile key of
// the result are not filled, as the query does not select them.
std::shared_ptr<DeviceSync> DeviceSyncLogic::getDeviceSync(const std::string& partnerId) {
    auto store = provider();
    if (!store || !isAcceptableRecordKey(partnerId))
        return nullptr;
    Statement select =
        store->prepareStatement("SELECT `deviceId`, `syncCount`, `systemDate` FROM `deviceSync` "
                                "WHERE `deviceId`=?");
    sqliteBindString(select, 1, partnerId);
    if (store->sqlite3Step(select) != SQLITE_ROW)
        return nullptr;
    auto record = std::make_shared<DeviceSync>();
    record->deviceId = sqliteColumnString(select, 0);
    record->syncCount = sqliteColumnInt(select, 1);
    record->systemDate = platform::Date(sqliteColumnDouble(select, 2));
    select.finalize();
    auto info = store->systemInfo();
    // This count comes from the open database's own system info, not from the partner's row, so
    // the record pairs the partner's count with the local one.
    record->deviceSyncCount = info ? info->syncCount : 0;
    record->version = info ? info->versionNumber : 0;
    return record;
}

// Refreshes just the two stored values and leaves the caller's other fields alone; when no row is
// found the record is unchanged.
bool DeviceSyncLogic::reloadDeviceSync(DeviceSync& record) {
    auto stored = getDeviceSync(record.deviceId);
    if (!stored)
        return false;
    record.syncCount = stored->syncCount;
    record.systemDate = stored->systemDate;
    return true;
}

bool DeviceSyncLogic::writeRow(const std::string& sql, const DeviceSync& record, bool withValues) {
    auto store = provider();
    if (!store || !isAcceptableRecordKey(record.deviceId))
        return false;
    Statement statement = store->prepareStatement(sql);
    // The order date, count, key fits both the INSERT and the UPDATE, whose placeholders are
    // arranged alike. A new statement using `withValues` has to keep that order; the DELETE has
    // the key as its single placeholder.
    if (withValues)
        sqliteBindValues(statement,
                         {timeInterval(record.systemDate), record.syncCount, record.deviceId});
    else
        sqliteBindString(statement, 1, record.deviceId);
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        debugLog(std::string("Error: failed to ") + (withValues ? "update" : "delete from") +
                 " database with message '" + store->lastErrorMessage() + "'.");
        return false;
    }
    perform();
    return true;
}

bool DeviceSyncLogic::addDeviceSync(const DeviceSync& record) {
    return writeRow("INSERT INTO `deviceSync` (`systemDate`, `syncCount`,`deviceId`) "
                    "VALUES (?, ?, ?)",
                    record, true);
}

// True means the statement ran, not that a row changed: SQLite also finishes normally when no
// `deviceId` matches. updateDeviceSync looks the row up first for that reason.
bool DeviceSyncLogic::editDeviceSync(const DeviceSync& record) {
    return writeRow("UPDATE `deviceSync` SET `systemDate`=?, `syncCount`=? WHERE `deviceId`=?",
                    record, true);
}

bool DeviceSyncLogic::deleteDeviceSync(const DeviceSync& record) {
    return writeRow("DELETE FROM `deviceSync` WHERE `deviceId`=?", record, false);
}

bool DeviceSyncLogic::updateDeviceSync(const DeviceSync& record) {
    // A lookup that fails for want of a store or a valid key leads to the insert, which fails on
    // the same check and returns false.
    return getDeviceSync(record.deviceId) ? editDeviceSync(record) : addDeviceSync(record);
}

// Returns a record even without a store; the profile key is then empty and the counts and version
// are 0.
std::shared_ptr<DeviceSync> DeviceSyncLogic::getMyDeviceSync() {
    auto store = provider();
    auto record = std::make_shared<DeviceSync>();
    std::string profileKey;
    if (auto dataStore = dataStoreOf(store))
        profileKey = dataStore->accountPrimaryKey();
    record->deviceId = DeviceGetId::partnerId(profileKey);
    record->deviceName = platform::Application::sharedApplication().deviceName();
    record->accountPrimaryKey = profileKey;
    auto info = store ? store->systemInfo() : std::nullopt;
    record->syncCount = info ? info->syncCount : 0;
    // For this device both counts are the same number, unlike a partner's record, where they can
    // differ.
    record->deviceSyncCount = record->syncCount;
    record->version = info ? info->versionNumber : 0;
    return record;
}

// Copies identity only. The partner's counts and version are not taken over, and the date is the
// moment of construction. Nothing is written to the table here.
std::shared_ptr<DeviceSync> DeviceSyncLogic::freshPartnerRecord(const DeviceSync& partnerInfo) {
    auto record = std::make_shared<DeviceSync>();
    record->deviceId = partnerInfo.deviceId;
    record->deviceName = partnerInfo.deviceName;
    record->accountPrimaryKey = partnerInfo.accountPrimaryKey;
    return record;
}

bool DeviceSyncLogic::saveNewSyncCount(std::int32_t syncCount) {
    auto store = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!store || !store->systemInfo())
        return false;
    // Works on a copy of the whole structure and changes one field, so the version number and the
    // rest are written back as they were.
    SystemInfo info = *store->systemInfo();
    info.syncCount = syncCount;
    store->setSystemInfo(info);
    return store->updateSystemInfo();
}

} // namespace ledrix
