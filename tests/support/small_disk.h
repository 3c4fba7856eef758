// A small file system of the test's own (a tmpfs mount), for the paths that must fail cleanly
// when the disk is full. Mounting needs root; without it the test skips.
//
//   ledrix::test::SmallDisk disk(2 << 20);
//   if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
//   platform::FileManager::defaultManager().setDocumentsDirectory(disk.path("Documents"));
//   disk.fillLeaving(64 << 10);    // a filler file takes all but 64 KB
#pragma once

#include "support/temporary_folder.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ledrix::test {

class SmallDisk {
public:
    explicit SmallDisk(std::uint64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    const std::string& path() const { return folder_.path(); }
    std::string path(std::string_view name) const { return folder_.path(name); }

    std::uint64_t freeBytes() const;
    // Grows a filler file until only about `bytes` stay free (none with 0).
    void fillLeaving(std::uint64_t bytes);
    // Removes the filler.
    void makeRoom();

private:
    TemporaryFolder folder_;
    bool mounted_ = false;
    std::string whyNot_;
};

} // namespace ledrix::test
