// MessageSync: one message of the device-to-device protocol. Each message travels as one send of
// the nearby-peer session: a keyed archive in XML property-list form with the message as the root
// object under "Data".
//
//   MessageSync file;
//   file.type = MessageSync::kTypeFile;
//   file.data = bytes; file.number = 0; file.count = 3; file.name = "payee_0.plist";
//   session.send(file.archiverData());
//   ...
//   std::shared_ptr<MessageSync> received = MessageSync::unarchive(bytes);   // throws on garbage
//
// A received message comes from another device: decoding builds only MessageSync, DeviceSync and
// the platform's value classes, checks the type of every field, and refuses an archive over
// kMaximumMessageBytes.
#pragma once

#include "platform/foundation/keyed_archive.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledrix {

class DeviceSync;

class MessageSync : public platform::Codable {
public:
    // The message types, 1 to 10, and the keep-alive.
    static constexpr std::int32_t kTypeAllSent = 1;
    static constexpr std::int32_t kTypeDeviceInfo = 2;
    static constexpr std::int32_t kTypeFile = 3;
    static constexpr std::int32_t kTypeDone = 4;
    static constexpr std::int32_t kTypeError = 5;
    static constexpr std::int32_t kTypeReplaceChosen = 6;
    static constexpr std::int32_t kTypeStartMerge = 7;
    static constexpr std::int32_t kTypeMyRecordOfYou = 8;
    static constexpr std::int32_t kTypeMergeChosen = 9;
    static constexpr std::int32_t kTypeFileStored = 10;
    // Sent while a side works in one long step (building its payload, merging what it
    // received), at most every SyncPicker::kKeepAliveInterval, so that its silence still means
    // it is gone. A partner that does not know it ignores it, as any type outside 1 to 10.
    static constexpr std::int32_t kTypeKeepAlive = 11;

    // A file message carries at most a part of 8192 bytes; the archive around it stays far
    // below this.
    static constexpr std::size_t kMaximumMessageBytes = 64 * 1024;

    std::int32_t type = 0;
    // A DeviceSync (types 2 and 8), the bytes of a file (type 3), nil otherwise.
    platform::ArchiveObject data;
    std::int32_t number = 0;
    std::int32_t count = 0;
    std::string name;

    std::shared_ptr<DeviceSync> deviceSync() const;
    const platform::PropertyListData* fileBytes() const { return data.asData(); }

    // "type", "data", "number", "count", "name", in this order.
    std::string archiveClassName() const override { return "MessageSync"; }
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

    platform::PropertyListData archiverData() const;
    // The message under "Data"; none when the archive holds nothing there. Throws
    // platform::ArchiveError or PropertyListError for bytes that are not such an archive.
    static std::shared_ptr<MessageSync> unarchive(const platform::PropertyListData& bytes);

    // Registers MessageSync and DeviceSync with the unarchiver.
    static void registerArchiveClass();
};

} // namespace ledrix
