/*
 * Makes threads, objects and processes that share a lock file wait for one another, either over
 * the whole file or over one byte per item. Both kinds of lock belong to the opened file and not
 * to the process, so two objects in one process exclude each other as well. A thread-local list
 * records the item locks of the current thread, and a nested request found there goes through the
 * outer holder's descriptor instead of waiting for itself. Because of that list, lock(), unlock()
 * and close() of one CloudItemLocks have to run on the same thread, after a successful open().
 */
#include "platform/services/cloud_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

CloudFileLock::~CloudFileLock() {
    release();
}

bool CloudFileLock::acquire(const std::string& lockPath, Mode mode, std::string* error,
                            const std::function<void()>& willWait) {
    // An object holds one lock at most. Acquiring again gives up the old lock first, even for the
    // same path, so there is a moment without any.
    release();
    // The text is built before release(), whose system calls may overwrite errno.
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string("cannot ") + what + " the lock file '" + lockPath +
                     "': " + std::strerror(errno);
        release();
        return false;
    };
    descriptor_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0)
        return fail("open");
    const int operation = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
    // Tried without waiting first, so that willWait runs only when there is a conflict.
    if (::flock(descriptor_, operation | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK)
        return fail("lock");
    if (willWait)
        willWait();
    // A signal can interrupt the wait; only that case is tried again.
    while (::flock(descriptor_, operation) != 0) {
        if (errno != EINTR)
            return fail("lock");
    }
    return true;
}

void CloudFileLock::release() {
    if (descriptor_ < 0)
        return;
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
    descriptor_ = -1;
}

namespace {

// The item locks this thread holds, through whichever object: a nested request for one of them
// must not wait for this thread itself.
struct HeldItem {
    // Device and inode identify the lock file itself, so objects that opened it separately still
    // recognise each other's entries.
    dev_t device;
    ino_t inode;
    CloudItemLocks::Slot slot;
    int descriptor;
    bool exclusive;
};

thread_local std::vector<HeldItem> heldByThisThread;

// The result points into the vector and is good only until an entry is added or removed.
HeldItem* findHeld(dev_t device, ino_t inode, CloudItemLocks::Slot slot) {
    for (auto& held : heldByThisThread)
        if (held.slot == slot && held.inode == inode && held.device == device)
            return &held;
    return nullptr;
}

} // namespace

CloudItemLocks::~CloudItemLocks() {
    close();
}

bool CloudItemLocks::open(const std::string& folder, const std::string& name, std::string* error) {
    close();
    const std::string path = folder + "/" + name;
    auto fail = [&](int descriptor) {
        if (error)
            *error = "cannot open the lock file '" + path + "': " + std::strerror(errno);
        if (descriptor >= 0)
            ::close(descriptor);
        return false;
    };
    // The file is opened relative to this descriptor, so it lands in the very folder that passed
    // the link test, even if the path is changed in between.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return fail(-1);
    descriptor_ =
        ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0)
        return fail(directory);
    ::close(directory);
    struct stat status;
    if (::fstat(descriptor_, &status) != 0) {
        // Reset before the close, so that isOpen() says no and the destructor does not close the
        // number again.
        const int descriptor = std::exchange(descriptor_, -1);
        return fail(descriptor);
    }
    device_ = status.st_dev;
    inode_ = status.st_ino;
    return true;
}

void CloudItemLocks::close() {
    if (descriptor_ < 0)
        return;
    // Done while the descriptor is still open: the system reuses numbers, and a stale entry could
    // match a later file.
    std::erase_if(heldByThisThread,
                  [this](const HeldItem& held) { return held.descriptor == descriptor_; });
    taken_.clear();
    ::close(descriptor_); // gives back every lock of this descriptor
    descriptor_ = -1;
}

CloudItemLocks::Slot CloudItemLocks::slotForItem(std::string_view relativePath) {
    // FNV-1a: stable across processes and builds. Two items that meet on one slot only wait for
    // each other.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : relativePath) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // At most 2^62 - 1 remains, so the cast to a signed 64-bit offset cannot turn negative.
    return hash >> 2; // well inside the largest offset a lock may take
}

bool CloudItemLocks::setLock(int descriptor, Slot slot, short type, bool wait, std::string* error) {
    // Zeroed throughout, because open-file-description locks require l_pid to be 0.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(slot);
    // A lock may lie past the end of the file, so the file needs no contents.
    range.l_len = 1;
    while (::fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
        if (errno == EINTR)
            continue;
        // Without waiting, a conflict is an ordinary answer; the caller tells it from a failure by
        // errno.
        if (error && (wait || (errno != EAGAIN && errno != EACCES)))
            *error = std::string("cannot lock an item: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool CloudItemLocks::lock(Slot slot, CloudFileLock::Mode mode, std::string* error,
                          const std::function<void()>& willWait) {
    if (descriptor_ < 0) {
        if (error)
            *error = "cannot lock an item: no lock file is open";
        return false;
    }
    const bool exclusive = mode == CloudFileLock::Mode::Exclusive;
    const short type = exclusive ? F_WRLCK : F_RDLCK;
    auto take = [&](int descriptor) {
        if (setLock(descriptor, slot, type, false, nullptr))
            return true;
        if (errno != EAGAIN && errno != EACCES) {
            if (error)
                *error = std::string("cannot lock an item: ") + std::strerror(errno);
            return false;
        }
        if (willWait)
            willWait();
        return setLock(descriptor, slot, type, true, error);
    };
    if (HeldItem* held = findHeld(device_, inode_, slot)) {
        // A read inside a read or a write, or a write inside a write, is already covered: it is
        // only noted, with no system call.
        if (held->exclusive || !exclusive) {
            taken_.push_back({slot, true, held->descriptor, false});
            return true;
        }
        // A write inside this thread's own read of the item: the read lock becomes a write lock
        // (waiting for the other readers) and comes back at unlock().
        const int descriptor = held->descriptor;
        // Uses the outer holder's descriptor, where the lock is converted. Through another
        // descriptor the request would conflict with this thread's own read lock and never end.
        if (!take(descriptor))
            return false;
        // Looked up again, since willWait may have changed the list and left `held` dangling.
        findHeld(device_, inode_, slot)->exclusive = true;
        taken_.push_back({slot, true, descriptor, true});
        return true;
    }
    if (!take(descriptor_))
        return false;
    heldByThisThread.push_back({device_, inode_, slot, descriptor_, exclusive});
    taken_.push_back({slot, false, descriptor_, false});
    return true;
}

void CloudItemLocks::unlock(Slot slot) {
    // Searched from the back, so the innermost lock of the slot goes first.
    auto found = std::find_if(taken_.rbegin(), taken_.rend(),
                              [slot](const Taken& taken) { return taken.slot == slot; });
    if (found == taken_.rend())
        return;
    const Taken taken = *found;
    // base() of a reverse iterator points one element further on, hence the step: for the last
    // entry, next(found).base() is end() - 1.
    taken_.erase(std::next(found).base());
    if (taken.nested) {
        if (taken.restoreShared) {
            // Going from write to read cannot conflict with anyone, and there is no gap in which
            // another writer could get in.
            setLock(taken.descriptor, slot, F_RDLCK, true, nullptr);
            if (HeldItem* held = findHeld(device_, inode_, slot))
                held->exclusive = false;
        }
        return;
    }
    setLock(descriptor_, slot, F_UNLCK, false, nullptr);
    std::erase_if(heldByThisThread, [&](const HeldItem& held) {
        return held.slot == slot && held.descriptor == descriptor_;
    });
}

} // namespace platform
