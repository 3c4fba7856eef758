// UnfinishedExchange: what a device-to-device exchange leaves in the profile's folder while it
// merges, so that a program killed in the middle tells its user afterwards. The merge commits a
// group of received files at a time (the books stay consistent), but the exchange is not
// finished: the partner row and the sync counter did not move, and the received parts stay in
// "SyncFilesReceive".
//
//   UnfinishedExchange::begin(profileFolder, partnerId, "Anna's phone");  // before the merge
//   ...merge, the partner's confirmation...
//   UnfinishedExchange::end(profileFolder);        // told "Sync complete" or "Sync failed"
//
//   // At the next open of the profile:
//   if (auto cut = UnfinishedExchange::checkAtOpen(profileFolder)) ...tell the user once...
//   // The sync screen, until an exchange with that device finishes:
//   if (auto cut = UnfinishedExchange::read(profileFolder)) ...UnfinishedExchange::message(*cut)
//
// The record is "SyncUnfinished.plist" in the profile's folder (an XML property list, written
// atomically): "deviceId" (the partner id), "deviceName" and "announced" (whether the open
// already told the user).
#pragma once

#include <optional>
#include <string>

namespace ledrix {

class UnfinishedExchange {
public:
    static constexpr const char* kFileName = "SyncUnfinished.plist";

    struct Record {
        std::string deviceId;
        std::string deviceName;
        bool announced = false;
    };

    // Before the merge of an exchange with that partner; false when it could not be written.
    static bool begin(const std::string& profileFolder, const std::string& deviceId,
                      const std::string& deviceName);
    // The exchange ended and its user was told how.
    static void end(const std::string& profileFolder);
    // None when there is no record or it does not read as one.
    static std::optional<Record> read(const std::string& profileFolder);

    // At the open of the profile: removes received parts an exchange cut short left behind, and
    // answers the record of that exchange when its user has not been told yet (it is then marked
    // told; the record stays for the sync screen).
    static std::optional<Record> checkAtOpen(const std::string& profileFolder);

    // "The last exchange with … did not finish…", in the chosen language.
    static std::string message(const Record& record);
};

// At the open of a profile (the shell calls it once the interface is up): checkAtOpen on the open
// profile, and an alert when it answers a record.
void tellOfUnfinishedExchange();

} // namespace ledrix
