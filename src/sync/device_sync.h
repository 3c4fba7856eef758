// The partner record of a device-to-device exchange.
//
// DeviceGetId gives this installation's device identifier, made once and kept in the user
// defaults. A device meets its partners under a partner id: its device identifier followed
// directly by the key of the profile open on it (72 characters for two UUIDs), so one device has
// one partner id per profile. DeviceSync is one side of a pair as the two devices exchange it;
// DeviceSyncLogic keeps, per partner id, the counter and the date the two reached at their last
// exchange in the profile table `deviceSync`.
//
//   auto partners = store->getLogicForType<DeviceSync>();
//   auto mine = partners->getMyDeviceSync();          // sent to the partner
//   auto row = partners->getDeviceSync(theirs.deviceId);   // none before the first exchange
//
// Partner ids come from the other device: they are checked with isAcceptableRecordKey before
// any use and only ever bound as SQL values, never made into paths.
//
// The logic's operations are named getDeviceSync, addDeviceSync and so on: a partner record is
// not a stored model record, so it does not go through the identity map of model records.
#pragma once

#include "store/base_logic.h"
#include "store/device_get_id.h"

#include "platform/foundation/date.h"
#include "platform/foundation/keyed_archive.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class DeviceSyncLogic;

class DeviceSync : public platform::Codable {
public:
    using Logic = DeviceSyncLogic;

    // Empty id, both counters 0, dated now, version 0, no name and no profile key.
    DeviceSync();

    std::string deviceId;
    std::optional<platform::Date> systemDate;
    std::int32_t syncCount = 0;
    std::int32_t deviceSyncCount = 0;
    std::optional<std::string> deviceName;
    std::optional<std::string> accountPrimaryKey;
    std::int32_t version = 0;

    // Keyed archive, in this order: "deviceId", "syncCount", "deviceSyncCount", "systemDate",
    // "deviceName", "accountPrimaryKey", "version". An absent integer reads as 0.
    std::string archiveClassName() const override { return "DeviceSync"; }
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

    static void registerArchiveClass();
};

class DeviceSyncLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;

    static std::string uniqueIdentifierKey() { return DeviceGetId::kUniqueIdentifierKey; }

    // The stored row of a partner: its id, counter and date from the table, this profile's
    // current counter as deviceSyncCount and its data version; none without a row or for a
    // partner id that is not an acceptable key.
    std::shared_ptr<DeviceSync> getDeviceSync(const std::string& partnerId);
    // Reads the row's counter and date back into the record; false when there is no row.
    bool reloadDeviceSync(DeviceSync& record);
    // The writes of one row; false (and nothing written) for an unacceptable partner id or a
    // failed statement. Observers hear of a change on the main queue.
    bool addDeviceSync(const DeviceSync& record);
    bool editDeviceSync(const DeviceSync& record);
    bool deleteDeviceSync(const DeviceSync& record);
    // Edits the partner's row when there is one, else adds it.
    bool updateDeviceSync(const DeviceSync& record);
    // This device's own info for the open profile; the caller owns it.
    std::shared_ptr<DeviceSync> getMyDeviceSync();
    // A record for a partner this device has no row for: id, name and profile key from the
    // partner's own info, counters and version 0, dated now.
    static std::shared_ptr<DeviceSync> freshPartnerRecord(const DeviceSync& partnerInfo);
    // Sets the profile's sync counter and writes the service row; false when not written.
    bool saveNewSyncCount(std::int32_t syncCount);

private:
    bool writeRow(const std::string& sql, const DeviceSync& record, bool withValues);
};

} // namespace ledrix
