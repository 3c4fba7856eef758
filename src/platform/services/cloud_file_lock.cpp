#include "platform/services/cloud_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

CloudFileLock::~CloudFileLock() {
    release();
}

bool CloudFileLock::acquire(const std::string& lockPath, Mode mode, std::string* error,
                            const std::function<void()>& willWait) {
    release();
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
    if (::flock(descriptor_, operation | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK)
        return fail("lock");
    if (willWait)
        willWait();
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

} // namespace platform
