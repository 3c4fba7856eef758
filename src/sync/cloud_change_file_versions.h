// The versions of the cloud's change files that a profile's books have taken in: per file name,
// which file it was (inode, size, time of last change of its contents and of its inode) when it
// was read and its change merged, found older, or refused. A parse passes over a file without
// reading it only when the file is still that very version; a file's time is never compared
// with a change's date, since whatever carries the file (and the reading device's clock) sets it.
//
//   auto known = ChangeFileVersions::load(store);          // at a parse, before the first read
//   if (known[name] == ChangeFileVersion::of(item)) skip();
//   ChangeFileVersions::remember(store, name, version);     // in the merge's savepoint
//
// Design notes:
//  1. The versions live in the books' own database (table `cloudChangeFileRead`, made at the
//     first parse), written in the savepoint of the merge they stand for: a version is remembered
//     only together with what the books took from it, and books that are replaced, restored or
//     repaired carry the versions of exactly what they hold. The table is the device's own cache:
//     no record of it is journalled or sent, and the books' data version does not count it.
//  2. A version read on another machine does not match a file here: the inode and the time of
//     the inode's last change (which no tool can set) are the local file system's own.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace platform {
struct MetadataItem;
}

namespace ledrix {

class BaseProvider;

struct ChangeFileVersion {
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t statusChangedNanoseconds = 0;

    static ChangeFileVersion of(const struct stat& status);
    static ChangeFileVersion of(const platform::MetadataItem& item);
    bool operator==(const ChangeFileVersion&) const = default;
};

class ChangeFileVersions {
public:
    using Map = std::unordered_map<std::string, ChangeFileVersion>;

    // Every version the books remember, by file name (the table is made when missing); empty
    // when the table cannot be read or made.
    static Map load(BaseProvider& store);
    // Remembers that the books took in `name` as `version`; inside the caller's savepoint.
    static bool remember(BaseProvider& store, const std::string& name,
                         const ChangeFileVersion& version);
    // Forgets the file `name` (it left the folder).
    static bool forget(BaseProvider& store, const std::string& name);
};

} // namespace ledrix
