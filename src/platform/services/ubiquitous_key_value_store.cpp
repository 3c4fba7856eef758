/*
 * Keeps a dictionary of settings in memory and merges it with a property list file in the cloud
 * container that other devices or processes may also change. Setters only alter the memory copy
 * and mark the key; synchronize() then reads the file under a lock, takes over foreign changes to
 * unmarked keys, writes the marked ones and queues a notification of what changed. A repeating
 * timer triggers the same merge when keys are marked or the file looks different. Three pieces of
 * state drive it: values_ is what callers see, known_ is the file as last seen, and marked_ holds
 * local changes not yet written. A store must be owned by a shared pointer, which make() sees to.
 */
#include "platform/services/ubiquitous_key_value_store.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/services/cloud_container.h"
#include "platform/services/cloud_file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

constexpr const char* kKeyValueLockFileName = "KeyValueStore.lock";
// Temporary files of a write (FileManager::writeAtomically names them so): "." + kFileName + "."
// + six random characters.
constexpr const char* kKeyValueTemporaryPrefix = ".KeyValueStore.plist.";

std::mutex defaultStoreMutex;
std::shared_ptr<UbiquitousKeyValueStore> defaultStoreInstance;

} // namespace

std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::defaultStore() {
    std::lock_guard lock(defaultStoreMutex);
    if (!defaultStoreInstance)
        defaultStoreInstance = make(CloudContainer::defaultContainer());
    return defaultStoreInstance;
}

void UbiquitousKeyValueStore::resetDefaultStore() {
    std::lock_guard lock(defaultStoreMutex);
    defaultStoreInstance.reset();
}

std::shared_ptr<UbiquitousKeyValueStore>
UbiquitousKeyValueStore::make(std::shared_ptr<CloudContainer> container) {
    // Scanning starts outside the constructor because weak_from_this() yields nothing until a
    // shared pointer owns the object.
    auto store = std::make_shared<UbiquitousKeyValueStore>(std::move(container));
    // The first load passes false, since values read at start are not changes to report. If the
    // container is unavailable now, a later scan loads the file and does report its keys.
    if (store->container_->isAvailable())
        store->synchronize(false);
    store->startScanning();
    return store;
}

UbiquitousKeyValueStore::UbiquitousKeyValueStore(std::shared_ptr<CloudContainer> container)
    : container_(std::move(container)),
      scanQueue_(Queue::makeSerial("platform.cloud.key-value-store", Queue::Priority::Low)) {}

// The timer holds this object weakly and ends itself at its next firing; touching the run loop
// here could reach it after it is gone, when the device's instance goes at the program's exit.
UbiquitousKeyValueStore::~UbiquitousKeyValueStore() = default;

void UbiquitousKeyValueStore::startScanning() {
    std::weak_ptr<UbiquitousKeyValueStore> weakSelf = weak_from_this();
    auto start = [weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The timer's block holds only a weak pointer; a strong one would keep the store alive for
        // as long as the timer repeats.
        auto timer =
            Timer::scheduledTimer(CloudContainer::kScanInterval, true, [weakSelf](Timer& timer) {
                if (auto store = weakSelf.lock())
                    store->scan();
                else
                    timer.invalidate();
            });
        // start may run later on the main thread while other threads already use the store, so the
        // member is set under the mutex.
        std::lock_guard lock(self->mutex_);
        self->scanTimer_ = std::move(timer);
    };
    if (Queue::isMainThread())
        start();
    else
        Queue::main().async(start);
}

void UbiquitousKeyValueStore::scan() {
    std::weak_ptr<UbiquitousKeyValueStore> weakSelf = weak_from_this();
    // File access stays off the main thread, and the serial queue keeps scans from overlapping.
    scanQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto folder = self->container_->privateFolder();
        if (!folder)
            return;
        FileSignature signature = signatureOf(appendingPathComponent(*folder, kFileName));
        bool needed = false;
        {
            std::lock_guard lock(self->mutex_);
            // Marked keys alone are reason enough, so a write that failed earlier is tried again
            // at the next scan even if the file has not moved.
            needed = !self->marked_.empty() || signature != self->lastSignature_;
        }
        if (needed)
            self->synchronize(true);
    });
}

UbiquitousKeyValueStore::FileSignature
UbiquitousKeyValueStore::signatureOf(const std::string& path) {
    FileSignature signature;
    struct stat status;
    // A missing file gives the default signature, so its appearing or disappearing also counts as
    // a difference.
    if (::stat(path.c_str(), &status) != 0)
        return signature;
    signature.exists = true;
    signature.device = status.st_dev;
    signature.inode = status.st_ino;
    signature.size = std::uint64_t(status.st_size);
    // Whole seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. Inode and
    // size are compared as well, because an atomic replacement can bring a new file with the same
    // time.
    signature.modifiedNanoseconds =
        std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return signature;
}

// Returns a copy, so the caller's value stays valid when a merge on another thread replaces the
// stored one. The typed getters below build on this and return none for a value of another type.
std::optional<PropertyListValue> UbiquitousKeyValueStore::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (const auto* value = values_.find(key))
        return *value;
    return std::nullopt;
}

std::optional<std::string> UbiquitousKeyValueStore::stringForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (value && value->asString())
        return *value->asString();
    return std::nullopt;
}

std::optional<PropertyListArray> UbiquitousKeyValueStore::arrayForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (value && value->asArray())
        return *value->asArray();
    return std::nullopt;
}

std::optional<PropertyListDictionary>
UbiquitousKeyValueStore::dictionaryForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (value && value->asDictionary())
        return *value->asDictionary();
    return std::nullopt;
}

std::optional<PropertyListData> UbiquitousKeyValueStore::dataForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (value && value->asData())
        return *value->asData();
    return std::nullopt;
}

std::optional<Date> UbiquitousKeyValueStore::dateForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (value && value->asDate())
        return *value->asDate();
    return std::nullopt;
}

// Reads numbers leniently: a real 2.9 becomes 2 and true becomes 1, while a missing key or a
// non-numeric value gives 0.
std::int64_t UbiquitousKeyValueStore::longLongForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value)
        return 0;
    if (const auto* integer = value->asInteger())
        return *integer;
    if (const auto* real = value->asReal())
        return std::int64_t(*real);
    if (const auto* boolean = value->asBoolean())
        return *boolean ? 1 : 0;
    return 0;
}

// Tries the real first, because going through longLongForKey would cut off its fraction. Integers
// and booleans take that route.
double UbiquitousKeyValueStore::doubleForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (value && value->asReal())
        return *value->asReal();
    return double(longLongForKey(key));
}

// Compares the double, so a stored 0.5 counts as true; the integer reading would make it 0 and
// thus false.
bool UbiquitousKeyValueStore::boolForKey(std::string_view key) const {
    return doubleForKey(key) != 0;
}

PropertyListDictionary UbiquitousKeyValueStore::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

// Encodes the value in a throwaway dictionary purely as a test; on failure neither the stored
// value nor the marks change. Success means held in memory, and the file follows with the next
// synchronize().
bool UbiquitousKeyValueStore::setObject(PropertyListValue value, std::string_view key,
                                        std::string* error) {
    try {
        // Refuses what the file could not hold now rather than when it is written.
        dataFromPropertyList(PropertyListDictionary{{std::string(key), value}},
                             PropertyListFormat::Binary);
    } catch (const PropertyListError& failure) {
        if (error)
            *error = "cannot store the cloud setting '" + std::string(key) + "': " + failure.what();
        return false;
    }
    std::lock_guard lock(mutex_);
    values_.set(std::string(key), std::move(value));
    // The counter gives each change its own number, which lets synchronize() tell the change it
    // wrote from a later one to the same key.
    marked_.insert_or_assign(std::string(key), ++changeCount_);
    return true;
}

void UbiquitousKeyValueStore::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    values_.remove(key);
    // A mark on a key with no value in values_ is how the removal reaches the file: synchronize()
    // finds no value and deletes the key there.
    marked_.insert_or_assign(std::string(key), ++changeCount_);
}

bool UbiquitousKeyValueStore::synchronize() {
    return synchronize(true);
}

// Merges memory and file in both directions. Locks are taken in a fixed order: synchronizeMutex_
// for threads of this process, the file lock for other holders, then mutex_ for short stretches.
// mutex_ is not held while the file is read or written, so getters need not wait for that; fail()
// and the helpers lock it themselves and must be called without it.
bool UbiquitousKeyValueStore::synchronize(bool reportChanges) {
    std::lock_guard synchronizing(synchronizeMutex_);
    auto fail = [this](std::string why) {
        std::lock_guard lock(mutex_);
        lastError_ = std::move(why);
        return false;
    };
    std::string error;
    auto folder = container_->privateFolder(&error);
    if (!folder)
        return fail("cannot synchronise the cloud settings: " + error);
    CloudFileLock fileLock;
    if (!fileLock.acquire(appendingPathComponent(*folder, kKeyValueLockFileName),
                          CloudFileLock::Mode::Exclusive, &error))
        return fail("cannot synchronise the cloud settings: " + error);

    const std::string path = appendingPathComponent(*folder, kFileName);
    PropertyListDictionary file;
    bool damaged = false;
    // A missing file is not damage. It reads as an empty dictionary, so unmarked keys known from
    // before count as removed.
    if (::access(path.c_str(), F_OK) == 0) {
        try {
            PropertyListValue read = readPropertyListFile(path);
            if (auto* dictionary = read.asDictionary())
                file = std::move(*dictionary);
            else
                throw PropertyListError("its root is a " + std::string(read.typeName()) +
                                        ", not a dictionary");
        } catch (const PropertyListError& failure) {
            keepDamagedFileAside(*folder, failure.what());
            damaged = true;
        }
    }
    if (damaged) {
        // Nothing of the damaged file can be trusted; the new file starts from the store as this
        // device last saw it, so no key is lost or reported as removed.
        std::lock_guard lock(mutex_);
        file = known_;
    }

    // Takes over what others changed (design note 3) and puts the marked keys into the file.
    std::vector<std::string> changedKeys;
    std::map<std::string, std::uint64_t, std::less<>> writing;
    // Kept apart from file, which is about to receive the local changes, so that a failed write
    // can still record what was really read.
    PropertyListDictionary asRead = file;
    {
        std::lock_guard lock(mutex_);
        auto takeOver = [&](const std::string& key) {
            // A local change not yet written wins over whatever the file holds, and the key is not
            // reported as changed.
            if (marked_.contains(key))
                return;
            const PropertyListValue* now = file.find(key);
            const PropertyListValue* before = known_.find(key);
            // Unchanged means absent from both, or present in both with equal values. If known_
            // has 1 and the file has 2, the key is taken over as 2; if known_ has 1 and the file
            // lacks it, it is removed from values_.
            if ((now == nullptr) == (before == nullptr) && (!now || *now == *before))
                return;
            changedKeys.push_back(key);
            if (now)
                values_.set(key, *now);
            else
                values_.remove(key);
        };
        for (const auto& [key, value] : file)
            takeOver(key);
        // Keys that vanished from the file do not turn up in the loop above, so removals are found
        // from known_.
        for (const auto& [key, value] : known_)
            if (!file.contains(key))
                takeOver(key);
        // A snapshot of the marks that go into this write. Setters may run again once mutex_ is
        // released, and the comparison after the write relies on these numbers.
        writing = marked_;
        for (const auto& [key, count] : marked_) {
            if (const auto* value = values_.find(key))
                file.set(key, *value);
            else
                file.remove(key);
        }
    }

    bool written = true;
    // With nothing marked and a readable file the disk is left alone; writing regardless would
    // change the file's signature and set off scans elsewhere.
    if (!writing.empty() || damaged)
        written = writeFile(*folder, file, &error);
    {
        std::lock_guard lock(mutex_);
        // known_ has to match what is on disk, as the next merge compares against it. After a
        // failed write that is the content as read, without the local changes.
        known_ = written ? file : asRead;
        if (written) {
            // A key changed again while the file was written stays marked.
            for (const auto& [key, count] : writing) {
                // Say a key was marked 5 when copied and set again during the write, making it 7.
                // The numbers differ, so the mark stays and the newer value goes out next time.
                auto found = marked_.find(key);
                if (found != marked_.end() && found->second == count)
                    marked_.erase(found);
            }
            lastError_.clear();
        } else {
            lastError_ = "cannot write the cloud settings: " + error;
        }
        // Taken while the file lock is still held, so the store's own write is not mistaken for a
        // foreign one at the next scan, and a foreign write after the release still is noticed.
        lastSignature_ = signatureOf(path);
    }
    fileLock.release();
    // Posted even if the write failed, because values_ has already taken over these keys.
    if (reportChanges && !changedKeys.empty())
        postChange(std::move(changedKeys));
    return written;
}

// Replaces the settings file as a whole. The caller must hold the exclusive file lock, since the
// cleanup would otherwise delete another writer's temporary file, and must pass a non-null error.
bool UbiquitousKeyValueStore::writeFile(const std::string& folder,
                                        const PropertyListDictionary& dictionary,
                                        std::string* error) {
    const std::string path = appendingPathComponent(folder, kFileName);
    // Under the exclusive lock every temporary file left here belongs to a writer that died.
    if (auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(folder)) {
        for (const auto& name : *names)
            if (name.starts_with(kKeyValueTemporaryPrefix))
                ::unlink(appendingPathComponent(folder, name).c_str());
    }
    PropertyListData bytes;
    try {
        bytes = dataFromPropertyList(dictionary, PropertyListFormat::Binary);
    } catch (const PropertyListError& failure) {
        *error = failure.what();
        return false;
    }
    bool interrupt = false;
    {
        std::lock_guard lock(mutex_);
        // Reads and clears the flag in one go, so only a single write is interrupted.
        interrupt = std::exchange(interruptNextWrite_, false);
    }
    if (interrupt) {
        // What a writer killed between its write and its rename leaves behind.
        std::string temporary =
            appendingPathComponent(folder, std::string(kKeyValueTemporaryPrefix) + "XXXXXX");
        // mkostemp replaces the six X characters in place, which is why the name is a writable
        // string. The file is left there on purpose for the next write's cleanup to find.
        const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (descriptor >= 0) {
            [[maybe_unused]] auto written = ::write(descriptor, bytes.data(), bytes.size());
            ::close(descriptor);
        }
        *error = "the write was interrupted before '" + path + "' was replaced";
        return false;
    }
    // Its temporary file is named kKeyValueTemporaryPrefix and six characters.
    return FileManager::defaultManager().writeAtomically(path, bytes, error);
}

// Renames the unreadable file to the first free name, so earlier damaged copies are kept: after
// "KeyValueStore.damaged.plist" comes "KeyValueStore.damaged-2.plist". It locks mutex_ at the end
// to store the report, so the caller must not hold it.
void UbiquitousKeyValueStore::keepDamagedFileAside(const std::string& folder,
                                                   const std::string& why) {
    const std::string path = appendingPathComponent(folder, kFileName);
    std::string aside;
    for (int number = 1; number < 1000; ++number) {
        std::string name = number == 1
                               ? "KeyValueStore.damaged.plist"
                               : "KeyValueStore.damaged-" + std::to_string(number) + ".plist";
        aside = appendingPathComponent(folder, name);
        struct stat status;
        // lstat looks at the name itself, so a symbolic link with a missing target still counts as
        // taken.
        if (::lstat(aside.c_str(), &status) != 0)
            break;
    }
    std::string report = "the cloud settings file '" + path + "' is damaged (" + why + ")";
    if (::rename(path.c_str(), aside.c_str()) == 0)
        report += "; it was kept as '" + aside + "' and replaced by an empty one";
    else
        report += "; it could not be kept aside (" + std::string(std::strerror(errno)) +
                  ") and is replaced by an empty one";
    std::lock_guard lock(mutex_);
    damagedFileReport_ = std::move(report);
}

// Observers are called on the main queue whichever thread did the merge, and outside its locks, so
// they may call back into the store. The weak pointer drops the notification if the store is gone
// by then.
void UbiquitousKeyValueStore::postChange(std::vector<std::string> changedKeys) {
    std::weak_ptr<UbiquitousKeyValueStore> weakSelf = weak_from_this();
    Queue::main().async([weakSelf, keys = std::move(changedKeys)]() mutable {
        auto self = weakSelf.lock();
        if (!self)
            return;
        NotificationCenter::defaultCenter().postNotificationName(
            kDidChangeExternallyNotification, self.get(),
            Change{ChangeReason::ServerChange, std::move(keys)});
    });
}

std::string UbiquitousKeyValueStore::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string UbiquitousKeyValueStore::damagedFileReport() const {
    std::lock_guard lock(mutex_);
    return damagedFileReport_;
}

void UbiquitousKeyValueStore::interruptNextWriteBeforeRenameForTesting() {
    std::lock_guard lock(mutex_);
    interruptNextWrite_ = true;
}

} // namespace platform
