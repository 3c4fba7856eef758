// The device identifier, partner ids and the partner rows of table `deviceSync`.
#include "sync/two_devices_fixture.h"

#include "sync/device_sync.h"

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Exercises the device identifier, the partner rows behind DeviceSyncLogic and the archived form
// of DeviceSync. The database tests get their logic object from partners(), which first makes the
// phone the current device and then asks its store, so later calls work on the phone's profile.
// Expectations are read back through the logic, by SQL on the phone, or from the in-memory store
// info that supplies this profile's counter. The identifier test uses the user defaults, and the
// archive test goes through bytes only.
class DeviceSyncTest : public TwoDevicesTest {
protected:
    std::shared_ptr<DeviceSyncLogic> partners() {
        use(phone());
        return phone().store->getLogicForType<DeviceSync>();
    }
};

TEST_F(DeviceSyncTest, DeviceIdIsMadeOnceAndKeptInTheDefaults) {
    const std::string first = DeviceGetId::getDeviceId();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(DeviceGetId::getDeviceId(), first);
    // Reading the defaults directly shows that the identifier was saved there, which two equal
    // calls alone would not prove.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->stringForKey("uniqueIdentifierKey"),
              first);
    // Two profiles give two partner ids that differ only in their profile-key ending.
    const std::string home = DeviceGetId::partnerId("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const std::string work = DeviceGetId::partnerId("00000000-0000-0000-0000-000000000001");
    // A partner id is the device identifier followed by the profile key: 36 + 36 = 72 characters
    // here.
    EXPECT_EQ(home.size(), 72u);
    EXPECT_EQ(home.substr(0, 36), work.substr(0, 36));
    EXPECT_NE(home, work);
    // A removed identifier is replaced by a new one.
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey("uniqueIdentifierKey");
    EXPECT_NE(DeviceGetId::getDeviceId(), first);
}

TEST_F(DeviceSyncTest, PartnerRowIsInsertedThenEditedAndReadsThisProfilesCounter) {
    auto logic = partners();
    const std::string partner = std::string(36, 'A') + std::string(36, 'B');
    EXPECT_FALSE(logic->getDeviceSync(partner));

    DeviceSync record;
    record.deviceId = partner;
    record.syncCount = 7;
    // 99 and the version 12 below are decoys: neither may come back when the row is read.
    record.deviceSyncCount = 99;
    record.version = 12;
    record.systemDate = platform::Date(1000);
    ASSERT_TRUE(logic->updateDeviceSync(record));
    EXPECT_EQ(scalar(phone(), "SELECT count(*) FROM deviceSync"), "1");
    record.syncCount = 9;
    ASSERT_TRUE(logic->updateDeviceSync(record));
    // One query checks both effects of the second update: "1 9" means still a single row, now with
    // syncCount 9 instead of 7.
    EXPECT_EQ(scalar(phone(), "SELECT count(*) || ' ' || syncCount FROM deviceSync"), "1 9");

    phone().store->info.syncCount = 42;
    auto stored = logic->getDeviceSync(partner);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->syncCount, 9);
    EXPECT_EQ(stored->systemDate, platform::Date(1000));
    EXPECT_EQ(stored->deviceSyncCount, 42); // this profile's counter, not the partner's
    // Like the counter, the version read back is not the 12 given in the record; it equals the one
    // getMyDeviceSync reports for this profile.
    EXPECT_EQ(stored->version, 54);
    EXPECT_FALSE(stored->deviceName);

    ASSERT_TRUE(logic->deleteDeviceSync(record));
    EXPECT_FALSE(logic->getDeviceSync(partner));
}

TEST_F(DeviceSyncTest, PartnerIdsAreCheckedAsRecordKeys) {
    auto logic = partners();
    DeviceSync record;
    // An empty id, one of 513 characters and one with a line break must each be refused on writing
    // and on lookup alike.
    for (const std::string& id : {std::string(), std::string(513, 'x'), std::string("a\nb")}) {
        record.deviceId = id;
        EXPECT_FALSE(logic->addDeviceSync(record));
        EXPECT_FALSE(logic->getDeviceSync(id));
    }
    // Any other text is only ever a bound value: slashes and quotes are harmless.
    record.deviceId = "../'; DROP TABLE deviceSync; --";
    EXPECT_TRUE(logic->addDeviceSync(record));
    EXPECT_TRUE(logic->getDeviceSync(record.deviceId));
}

TEST_F(DeviceSyncTest, OwnInfoAndFreshPartnerRecord) {
    auto logic = partners();
    phone().store->info.syncCount = 5;
    auto mine = logic->getMyDeviceSync();
    EXPECT_EQ(mine->deviceId, DeviceGetId::getDeviceId() + "PROFILE-KEY");
    EXPECT_EQ(mine->accountPrimaryKey, "PROFILE-KEY");
    EXPECT_EQ(mine->syncCount, 5);
    EXPECT_EQ(mine->deviceSyncCount, 5);
    EXPECT_EQ(mine->version, 54);
    // Exact equality holds only while the clock stands still between the two calls.
    EXPECT_EQ(mine->systemDate, platform::Date::now());

    // A fresh record keeps the identity of the partner but starts both counters and the version at
    // 0, whatever the source held: syncCount 5 becomes 0.
    auto fresh = DeviceSyncLogic::freshPartnerRecord(*mine);
    EXPECT_EQ(fresh->deviceId, mine->deviceId);
    EXPECT_EQ(fresh->deviceName, mine->deviceName);
    EXPECT_EQ(fresh->syncCount, 0);
    EXPECT_EQ(fresh->deviceSyncCount, 0);
    EXPECT_EQ(fresh->version, 0);
}

TEST_F(DeviceSyncTest, ArchiveRoundTripAndAPeerWithoutVersion) {
    DeviceSync::registerArchiveClass();
    auto record = std::make_shared<DeviceSync>();
    record->deviceId = "partner";
    record->syncCount = 3;
    record->deviceSyncCount = 4;
    record->deviceName = "Kitchen";
    record->accountPrimaryKey = "PROFILE-KEY";
    record->version = 54;
    auto bytes =
        platform::KeyedArchiver::archivedData(record, platform::PropertyListFormat::Xml, "root");
    auto decoded =
        platform::KeyedUnarchiver::unarchivedObject(bytes, {"DeviceSync"}).recordAs<DeviceSync>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->deviceId, "partner");
    EXPECT_EQ(decoded->syncCount, 3);
    EXPECT_EQ(decoded->deviceSyncCount, 4);
    EXPECT_EQ(decoded->deviceName, "Kitchen");
    EXPECT_EQ(decoded->version, 54);

    // An older peer writes no "version".
    class WithoutVersion : public DeviceSync {
    public:
        // Writes two keys only, so decoding meets an archive in which the others are absent.
        void encodeWithCoder(platform::Coder& coder) const override {
            coder.encodeObject(deviceId, "deviceId");
            coder.encodeInt32(syncCount, "syncCount");
        }
    };
    auto old = std::make_shared<WithoutVersion>();
    old->deviceId = "old";
    // Set to a nonzero value that is never encoded, so the 0 expected below can only come from the
    // missing key.
    old->version = 9;
    auto oldBytes =
        platform::KeyedArchiver::archivedData(old, platform::PropertyListFormat::Xml, "root");
    auto oldDecoded = platform::KeyedUnarchiver::unarchivedObject(oldBytes, {"DeviceSync"})
                          .recordAs<DeviceSync>();
    ASSERT_TRUE(oldDecoded);
    EXPECT_EQ(oldDecoded->version, 0);
    EXPECT_EQ(oldDecoded->deviceId, "old");
}

} // namespace
} // namespace ledrix::testing
