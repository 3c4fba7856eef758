/*
 * Fills a uniquely named sibling of the target, flushes and closes it, then renames it over the
 * target; a failure before the rename takes effect leaves the old file as it was.
 */
#include "platform/foundation/property_list_atomic_write.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace platform::detail {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

void replaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // mkstemp overwrites the six X's in place, so later steps use this string as the real name.
    // Sharing the target's folder matters because rename cannot cross file systems.
    std::string temporary = path.string() + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        throwErrno("cannot create a temporary file beside '" + path.string() + "'");

    // For failures while the descriptor is open; close and unlink may change errno, so it is saved
    // around them.
    auto fail = [&](const std::string& what) {
        int saved = errno;
        close(descriptor);
        unlink(temporary.c_str());
        errno = saved;
        throwErrno(what);
    };

    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next call sends 6 from
        // offset 4.
        ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write '" + temporary + "'");
        }
        written += static_cast<std::size_t>(count);
    }
    if (fsync(descriptor) != 0)
        fail("cannot flush '" + temporary + "'");
    // Handled without fail, which would close the descriptor twice and could hit a number another
    // thread has since reused.
    if (close(descriptor) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        throwErrno("cannot close '" + temporary + "'");
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        throwErrno("cannot replace '" + path.string() + "'");
    }
}

} // namespace platform::detail
