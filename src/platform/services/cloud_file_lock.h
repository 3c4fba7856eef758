// An advisory lock (flock) on a lock file of the cloud container's private folder, shared by
// readers and exclusive for writers. Two devices on one folder, two objects of one process or
// two threads each open the lock file anew, so each holds its own lock and they exclude one
// another. The lock goes with the object.
//
//   CloudFileLock lock;
//   if (!lock.acquire(lockPath, CloudFileLock::Mode::Exclusive, &error)) return fail(error);
#pragma once

#include <functional>
#include <string>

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

} // namespace platform
