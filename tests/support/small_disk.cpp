/*
 * Mounts a size-limited tmpfs over a temporary folder and fills it on demand with one filler file,
 * which makeRoom() deletes. A failed mount is kept as a message instead of thrown.
 */
#include "support/small_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace ledrix::test {

SmallDisk::SmallDisk(std::uint64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) ==
        0)
        mounted_ = true;
    else
        whyNot_ = std::string("cannot mount a small file system: ") + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
    // Detaching works even while files are still open. It comes before folder_ is destroyed, which
    // removes the directory underneath.
    if (mounted_)
        ::umount2(folder_.path().c_str(), MNT_DETACH);
}

std::uint64_t SmallDisk::freeBytes() const {
    struct statvfs info {};
    // On failure 0 is reported, so fillLeaving() writes nothing.
    if (::statvfs(folder_.path().c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void SmallDisk::fillLeaving(std::uint64_t bytes) {
    const std::string filler = path(".filler");
    const int descriptor = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return;
    std::vector<char> block(4096, 'x');
    while (freeBytes() > bytes) {
        // The last step is shortened: with 8192 bytes free and 5000 to leave, 3192 are written,
        // not 4096.
        const std::uint64_t step = std::min<std::uint64_t>(block.size(), freeBytes() - bytes);
        if (::write(descriptor, block.data(), step) <= 0)
            break;
    }
    ::close(descriptor);
}

void SmallDisk::makeRoom() {
    ::unlink(path(".filler").c_str());
}

} // namespace ledrix::test
