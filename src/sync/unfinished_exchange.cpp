/*
 * Keeps a small property list in the profile's folder as the marker of an exchange under way.
 * begin writes it and end deletes it, so a file found later means end was not reached. checkAtOpen
 * builds on read and write to report such a record once, while read alone leaves it untouched for
 * repeated display. Failures to read or write are logged and turned into false or an empty result,
 * not thrown to the caller.
 */
#include "sync/unfinished_exchange.h"

#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/text_lookup.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/property_list.h"

#include <exception>

namespace ledrix {

namespace {

constexpr const char* kReceiveFolderName = "SyncFilesReceive";

std::string recordPath(const std::string& profileFolder) {
    return platform::appendingPathComponent(profileFolder, UnfinishedExchange::kFileName);
}

bool write(const std::string& profileFolder, const UnfinishedExchange::Record& record) {
    platform::PropertyListDictionary entries;
    entries.set("deviceId", record.deviceId);
    entries.set("deviceName", record.deviceName);
    entries.set("announced", record.announced);
    try {
        platform::writePropertyListFile(recordPath(profileFolder), entries,
                                        platform::PropertyListFormat::Xml);
        return true;
    } catch (const std::exception& failure) {
        debugLog(std::string("cannot write the record of the exchange under way: ") +
                 failure.what());
        return false;
    }
}

} // namespace

bool UnfinishedExchange::begin(const std::string& profileFolder, const std::string& deviceId,
                               const std::string& deviceName) {
    // Starts with announced false, so an interruption of this exchange is reported even if an
    // earlier one already was.
    return write(profileFolder, {deviceId, deviceName, false});
}

void UnfinishedExchange::end(const std::string& profileFolder) {
    platform::FileManager::defaultManager().removeItemAtPath(recordPath(profileFolder));
}

std::optional<UnfinishedExchange::Record>
UnfinishedExchange::read(const std::string& profileFolder) {
    const std::string path = recordPath(profileFolder);
    // Having no record is the ordinary case, so it is answered here without a log entry.
    if (!platform::FileManager::defaultManager().fileExistsAtPath(path))
        return std::nullopt;
    try {
        const platform::PropertyListValue value = platform::readPropertyListFile(path);
        const auto* entries = value.asDictionary();
        const auto* deviceId = entries ? entries->find("deviceId") : nullptr;
        const auto* deviceName = entries ? entries->find("deviceName") : nullptr;
        const auto* announced = entries ? entries->find("announced") : nullptr;
        // Only deviceId is required. A missing or mistyped deviceName stays empty, and a missing
        // or mistyped announced counts as false.
        if (!deviceId || !deviceId->asString())
            return std::nullopt;
        Record record;
        record.deviceId = *deviceId->asString();
        if (deviceName && deviceName->asString())
            record.deviceName = *deviceName->asString();
        record.announced = announced && announced->asBoolean() && *announced->asBoolean();
        return record;
    } catch (const std::exception& failure) {
        debugLog(std::string("the record of an unfinished exchange does not read: ") +
                 failure.what());
        return std::nullopt;
    }
}

std::optional<UnfinishedExchange::Record>
UnfinishedExchange::checkAtOpen(const std::string& profileFolder) {
    auto& files = platform::FileManager::defaultManager();
    const std::string received =
        platform::appendingPathComponent(profileFolder, kReceiveFolderName);
    // Leftover parts are removed before the record is looked at, so they go even when there is
    // none. The folder itself stays, and a folder that can't be listed counts as empty.
    for (const std::string& name :
         files.contentsOfDirectoryAtPath(received).value_or(std::vector<std::string>{}))
        files.removeItemAtPath(platform::appendingPathComponent(received, name));
    auto record = read(profileFolder);
    if (!record) {
        // A record that does not read tells nothing; it goes.
        end(profileFolder);
        return std::nullopt;
    }
    if (record->announced)
        return std::nullopt;
    // The mark is saved before the record is returned. If that write fails, the record is still
    // returned, and the file keeps its old value, so the next open reports it again.
    record->announced = true;
    write(profileFolder, *record);
    return record;
}

std::string UnfinishedExchange::message(const Record& record) {
    std::string text = localizedString("SyncUnfinishedMessage");
    const std::string name = record.deviceName.empty() ? std::string("?") : record.deviceName;
    // Replaces only the first "%@", two characters long; text without it is returned unchanged.
    // With "Exchange with %@ stopped" the mark is found at 14, and an empty device name gives
    // "Exchange with ? stopped".
    if (const auto mark = text.find("%@"); mark != std::string::npos)
        text.replace(mark, 2, name);
    return text;
}

void tellOfUnfinishedExchange() {
    const auto store = openDataStore();
    if (!store)
        return;
    if (auto cut = UnfinishedExchange::checkAtOpen(store->accountPath()))
        Messager::showAlertWihTitle(localizedString("SyncUnfinishedTitle"),
                                    UnfinishedExchange::message(*cut));
}

} // namespace ledrix
