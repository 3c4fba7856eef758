// Feeds arbitrary bytes to the decoder of a device-to-device protocol message: it must give a
// message (or none) whose data is nothing, bytes or a DeviceSync, or refuse with ArchiveError or
// PropertyListError; never crash, hang or leak.
#include "sync/device_sync.h"
#include "sync/message_sync.h"

#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/property_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::once_flag registered;
    std::call_once(registered, [] { ledrix::MessageSync::registerArchiveClass(); });
    try {
        auto message =
            ledrix::MessageSync::unarchive(platform::PropertyListData(data, data + size));
        if (message && !message->data.isNil() && !message->fileBytes() && !message->deviceSync())
            std::abort();
    } catch (const platform::ArchiveError&) {
    } catch (const platform::PropertyListError&) {
    }
    return 0;
}
