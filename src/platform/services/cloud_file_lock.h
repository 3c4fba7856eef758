// Advisory locks in lock files of the cloud container's private folder, shared by readers and
// exclusive for writers. Two devices on one folder, two objects of one process or two threads
// each open the lock file anew, so each holds its own lock and they exclude one another. The
// locks go with the object.
//
//   CloudFileLock lock;      // the whole lock file (flock)
//   if (!lock.acquire(lockPath, CloudFileLock::Mode::Exclusive, &error)) return fail(error);
//
//   CloudItemLocks items;    // one byte of one lock file per item (open-file-description locks)
//   if (!items.open(privateFolder, "items.lock", &error)) return fail(error);
//   const auto slot = CloudItemLocks::slotForItem(relativePath);
//   if (!items.lock(slot, CloudFileLock::Mode::Shared, &error)) return fail(error);
//   ...
//   items.unlock(slot);
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CloudFileLock {
public:
    enum class Mode { Shared, Exclusive };

    CloudFileLock() = default;
    ~CloudFileLock();
    CloudFileLock(const CloudFileLock&) = delete;
    CloudFileLock& operator=(const CloudFileLock&) = delete;

    // Waits for the lock. `willWait`, when given, is called once before waiting when someone
    // else holds a conflicting lock.
    bool acquire(const std::string& lockPath, Mode mode, std::string* error,
                 const std::function<void()>& willWait = {});
    void release();

private:
    int descriptor_ = -1;
};

// The locks of many items in one lock file: the lock of an item is one byte of the file at the
// item's slot, so that taking it costs no new file. Locks of other objects (another device,
// another object of this process, another thread) conflict as flock's do; a lock this thread
// already holds on the item through any object is not waited for again: a write nested in a read
// of the same item turns the read lock into a write lock for its time, and a read nested in a
// write runs under the write lock.
class CloudItemLocks {
public:
    using Slot = std::uint64_t;

    CloudItemLocks() = default;
    ~CloudItemLocks();
    CloudItemLocks(const CloudItemLocks&) = delete;
    CloudItemLocks& operator=(const CloudItemLocks&) = delete;

    // Opens (creating it when missing) the lock file `name` in `folder`; the folder must not be a
    // symbolic link.
    bool open(const std::string& folder, const std::string& name, std::string* error);
    bool isOpen() const { return descriptor_ >= 0; }
    void close();

    // The slot of an item, from its path inside the container: the same in every process.
    static Slot slotForItem(std::string_view relativePath);

    // Waits for the lock of `slot`; `willWait` as for CloudFileLock.
    bool lock(Slot slot, CloudFileLock::Mode mode, std::string* error,
              const std::function<void()>& willWait = {});
    // Gives back the lock that the matching lock() took (a nested one restores the outer one).
    void unlock(Slot slot);

private:
    struct Taken {
        Slot slot;
        bool nested;        // taken through an outer holder's descriptor
        int descriptor;     // where the lock lives
        bool restoreShared; // a nested write lock turned back into the outer read lock
    };

    bool setLock(int descriptor, Slot slot, short type, bool wait, std::string* error);

    int descriptor_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::vector<Taken> taken_;
};

} // namespace platform
