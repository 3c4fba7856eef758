// The ubiquitous key-value store: a small dictionary of settings shared by the user's devices
// through the cloud container (the rating state of each device under its identifier, a
// dictionary per profile with its default currency and the date of its last full upload).
//
//   auto store = platform::UbiquitousKeyValueStore::defaultStore();
//   store->synchronize();
//   auto profile = store->dictionaryForKey(profileKey).value_or(PropertyListDictionary{});
//   profile.set("Currency", "EUR");
//   store->setObject(profile, profileKey);
//   store->synchronize();
//
// Observers of kDidChangeExternallyNotification (object: the store; userInfo: a
// UbiquitousKeyValueStore::Change) hear, on the main queue, which keys another device changed.
//
// Design notes:
//  1. The store is one binary property-list file, <container>/.ledrix-cloud/KeyValueStore.plist.
//     Every device keeps the whole dictionary in memory; reads never touch the file.
//  2. A write only changes memory and marks the key. synchronize() (called by the owner, and by
//     the scan every kScanInterval seconds while keys are marked or the file changed) takes the
//     folder's exclusive advisory lock, reads the file, takes over the keys that others changed
//     and that are not marked here, puts the marked keys into the file's dictionary, writes it
//     to a temporary file and renames it over the old one, and releases the lock. So two devices
//     writing different keys at once both keep theirs, and a reader never sees half a file: a
//     writer that dies before the rename leaves the old file (its temporary file is removed by
//     the next writer, who holds the lock).
//  3. Keys marked here win over the file for this device until they are written; a key changed
//     by another device is reported once, with the reason ServerChange.
//  4. A file that cannot be read is kept aside as KeyValueStore.damaged[-N].plist, reported by
//     damagedFileReport(), and replaced by a new file holding the store as this device last saw
//     it (empty on a device that never read it) with this device's changes; it never stops the
//     program.
//  5. While the container is not available the store answers its last values and
//     synchronize() fails, keeping the marked keys for later.
//
// Every operation may be called from any thread; the file work of the scan runs on a serial
// queue of its own, never on the main thread.
#pragma once

#include "platform/foundation/property_list.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CloudContainer;
class Queue;
class Timer;

class UbiquitousKeyValueStore : public std::enable_shared_from_this<UbiquitousKeyValueStore> {
public:
    static constexpr const char* kDidChangeExternallyNotification =
        "UbiquitousKeyValueStoreDidChangeExternally";
    static constexpr const char* kFileName = "KeyValueStore.plist";

    enum class ChangeReason { ServerChange };
    struct Change {
        ChangeReason reason = ChangeReason::ServerChange;
        std::vector<std::string> changedKeys;
    };

    // The store of the device's container (CloudContainer::defaultContainer()).
    static std::shared_ptr<UbiquitousKeyValueStore> defaultStore();
    static void resetDefaultStore();

    // A store over `container`; reads the file when the container is available and starts the
    // scan on the main run loop.
    static std::shared_ptr<UbiquitousKeyValueStore> make(std::shared_ptr<CloudContainer> container);
    ~UbiquitousKeyValueStore();
    UbiquitousKeyValueStore(const UbiquitousKeyValueStore&) = delete;
    UbiquitousKeyValueStore& operator=(const UbiquitousKeyValueStore&) = delete;

    std::optional<PropertyListValue> objectForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<PropertyListArray> arrayForKey(std::string_view key) const;
    std::optional<PropertyListDictionary> dictionaryForKey(std::string_view key) const;
    std::optional<PropertyListData> dataForKey(std::string_view key) const;
    std::optional<Date> dateForKey(std::string_view key) const;
    // Integers, reals (truncated) and booleans; 0 otherwise.
    std::int64_t longLongForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    PropertyListDictionary dictionaryRepresentation() const;

    // False, storing nothing, for a value no property-list file can hold (`error` says why).
    bool setObject(PropertyListValue value, std::string_view key, std::string* error = nullptr);
    void removeObjectForKey(std::string_view key);

    // Design note 2. False when the container is not available or the file cannot be written;
    // lastError() says why and the changes stay marked.
    bool synchronize();
    std::string lastError() const;
    // What became of the last damaged file ("" when none was found).
    std::string damagedFileReport() const;

    // Test hook: the next write stops after its temporary file is written, as a writer killed
    // before the rename would.
    void interruptNextWriteBeforeRenameForTesting();

    // Internal: made through make().
    explicit UbiquitousKeyValueStore(std::shared_ptr<CloudContainer> container);

private:
    struct FileSignature {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool exists = false;
        bool operator==(const FileSignature&) const = default;
    };

    void startScanning();
    void scan();
    bool synchronize(bool fromScan);
    bool writeFile(const std::string& folder, const PropertyListDictionary& dictionary,
                   std::string* error);
    void keepDamagedFileAside(const std::string& folder, const std::string& why);
    static FileSignature signatureOf(const std::string& path);
    void postChange(std::vector<std::string> changedKeys);

    const std::shared_ptr<CloudContainer> container_;
    std::shared_ptr<Queue> scanQueue_;
    std::shared_ptr<Timer> scanTimer_;

    // Serialises synchronize() within this object; the file lock does so between objects.
    std::mutex synchronizeMutex_;

    mutable std::mutex mutex_;
    PropertyListDictionary values_;
    // The file's dictionary as last read or written.
    PropertyListDictionary known_;
    // Keys changed here and not yet written, with the number of their latest change.
    std::map<std::string, std::uint64_t, std::less<>> marked_;
    std::uint64_t changeCount_ = 0;
    FileSignature lastSignature_;
    std::string lastError_;
    std::string damagedFileReport_;
    bool interruptNextWrite_ = false;
};

} // namespace platform
