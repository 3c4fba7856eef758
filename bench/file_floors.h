// The raw floors the file benchmarks are measured against: reading the same files' bytes, and
// writing the same bytes into another folder as a careful writer does (a temporary file written,
// flushed to the disk with fsync, renamed over its name, each changed folder flushed at the end).
//
//   const double floor = bench::readFloorSeconds(bench::filesBelow(folder));
//   const double copy = bench::writeFloorSeconds(folder, otherFolder);
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace bench {

// Every regular file below `folder`, in the order the file system lists them.
inline std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

// Reads every byte of `path` into `buffer`; false when it cannot be read. The file's time of
// last access is left alone where the file system lets us: the first plain read of a new file
// writes its inode back, which a careful reader (the program's change files) avoids too.
inline bool readWholeFile(const std::string& path, std::vector<char>& buffer) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    buffer.clear();
    char block[1 << 16];
    ssize_t got = 0;
    while ((got = ::read(fd, block, sizeof block)) > 0)
        buffer.insert(buffer.end(), block, block + got);
    ::close(fd);
    return got == 0;
}

// Seconds to read the bytes of `files`.
inline double readFloorSeconds(const std::vector<std::string>& files) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<char> buffer;
    for (const auto& file : files)
        readWholeFile(file, buffer);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Seconds to read every file below `from` and write the same bytes at the same place below `to`
// (made as needed) with fsync and rename; the folders written into are flushed once each.
inline double writeFloorSeconds(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    const std::vector<std::string> files = filesBelow(from);
    const auto started = std::chrono::steady_clock::now();
    std::vector<char> buffer;
    std::set<std::string> folders;
    for (const auto& file : files) {
        const fs::path target = fs::path(to) / fs::relative(file, from);
        const std::string folder = target.parent_path().string();
        if (folders.insert(folder).second)
            fs::create_directories(folder);
        if (!readWholeFile(file, buffer))
            continue;
        const std::string temporary = target.string() + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        const bool written =
            ::write(fd, buffer.data(), buffer.size()) == static_cast<ssize_t>(buffer.size());
        ::fsync(fd);
        ::close(fd);
        if (written)
            std::rename(temporary.c_str(), target.c_str());
    }
    for (const auto& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

} // namespace bench
