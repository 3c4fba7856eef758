/*
 * Turns a sync message into the bytes sent to the partner and back again. archiverData wraps a
 * copy in a keyed archive, which calls encodeWithCoder; unarchive checks the size, decodes through
 * initWithCoder and returns the root message. registerArchiveClass has to run before unarchive can
 * build either class by its name.
 */
#include "sync/message_sync.h"

#include "sync/device_sync.h"

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

namespace ledrix {

std::shared_ptr<DeviceSync> MessageSync::deviceSync() const {
    return data.recordAs<DeviceSync>();
}

void MessageSync::encodeWithCoder(platform::Coder& coder) const {
    coder.encodeInt32(type, "type");
    coder.encodeObject(data, "data");
    coder.encodeInt32(number, "number");
    coder.encodeInt32(count, "count");
    coder.encodeObject(name, "name");
}

void MessageSync::initWithCoder(platform::Coder& coder) {
    type = coder.decodeInt32ForKey("type");
    data = coder.decodeObjectForKey("data");
    // Any value but nil, bytes or a DeviceSync is refused here, so deviceSync and fileBytes have
    // nothing else to deal with.
    const auto kind = data.kind();
    if (kind != platform::ArchiveObject::Kind::Nil && kind != platform::ArchiveObject::Kind::Data &&
        !data.recordAs<DeviceSync>())
        throw platform::ArchiveError("a sync message carries a " + data.description() +
                                     " as its data");
    number = coder.decodeInt32ForKey("number");
    count = coder.decodeInt32ForKey("count");
    name = coder.decodeStringForKey("name").value_or("");
}

platform::PropertyListData MessageSync::archiverData() const {
    // The archive root is a shared object, so a message on the caller's stack is copied into one
    // first.
    auto self = std::make_shared<MessageSync>(*this);
    return platform::KeyedArchiver::archivedData(platform::ArchiveObject(self),
                                                 platform::PropertyListFormat::Xml, "Data");
}

std::shared_ptr<MessageSync> MessageSync::unarchive(const platform::PropertyListData& bytes) {
    // Checked before any parsing: 65,536 bytes still pass, 65,537 throw.
    if (bytes.size() > kMaximumMessageBytes)
        throw platform::ArchiveError("a sync message of " + std::to_string(bytes.size()) +
                                     " bytes is over the largest the protocol sends");
    static const platform::ArchiveClassAllowList allowed{"MessageSync", "DeviceSync"};
    platform::ArchiveObject root =
        platform::KeyedUnarchiver::unarchivedObject(bytes, allowed, "Data");
    if (root.isNil())
        return nullptr;
    // A DeviceSync as the root passes the allow-list but is no message, and throws here.
    auto message = root.recordAs<MessageSync>();
    if (!message)
        throw platform::ArchiveError("a sync message archive holds a " + root.description());
    return message;
}

void MessageSync::registerArchiveClass() {
    platform::registerArchiveClass<MessageSync>("MessageSync", {});
    DeviceSync::registerArchiveClass();
}

} // namespace ledrix
