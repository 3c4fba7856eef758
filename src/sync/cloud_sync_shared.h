// What the sources of CloudSyncLogic share beside the class: the file manager they work with, the
// classes a change file may hold, the freeing of a received record and the name of the start event.
#pragma once

#include "store/categories.h"
#include "store/reference_archive_classes.h"
#include "store/sync.h"
#include "store/transaction.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keyed_archive.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ledrix {

inline constexpr const char* kCloudStartEvent = "StartSyncData";

inline platform::FileManager& cloudFiles() {
    return platform::FileManager::defaultManager();
}

inline const platform::ArchiveClassAllowList& cloudChangeClassAllowList() {
    static const platform::ArchiveClassAllowList allowed = [] {
        platform::ArchiveClassAllowList classes = referenceArchiveClassAllowList();
        classes.insert("Sync");
        return classes;
    }();
    return allowed;
}

// Frees a decoded record's category tree, which holds references in both directions.
inline void dismantleReceivedCategories(const std::shared_ptr<Sync>& change) {
    if (!change || !change->object)
        return;
    if (auto category = std::dynamic_pointer_cast<Categories>(change->object))
        category->clearCategory();
    else if (auto transaction = std::dynamic_pointer_cast<Transaction>(change->object))
        if (auto category = transaction->category())
            category->clearCategory();
}

// Which file a change file was when it was read: a replacement written since is another file
// (another inode), and a writer in place changes its size or time.
struct ChangeFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNanoseconds = 0;

    static ChangeFileIdentity of(const struct stat& status) {
        return {static_cast<std::uint64_t>(status.st_dev),
                static_cast<std::uint64_t>(status.st_ino),
                static_cast<std::int64_t>(status.st_size),
                static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                    status.st_mtim.tv_nsec};
    }
    bool operator==(const ChangeFileIdentity&) const = default;
};

// The change file whose contents this thread is merging. They were read before the merge, under
// a lock given back since: a merge that removes the item removes it only while it is still the
// file that was read (a newer one is left for the next parse).
struct MergingChangeFile {
    std::string path;
    ChangeFileIdentity identity;
};

inline const MergingChangeFile*& mergingChangeFile() {
    static thread_local const MergingChangeFile* current = nullptr;
    return current;
}

class MergingChangeFileScope {
public:
    explicit MergingChangeFileScope(const MergingChangeFile& file)
        : previous_(mergingChangeFile()) {
        mergingChangeFile() = &file;
    }
    ~MergingChangeFileScope() { mergingChangeFile() = previous_; }
    MergingChangeFileScope(const MergingChangeFileScope&) = delete;
    MergingChangeFileScope& operator=(const MergingChangeFileScope&) = delete;

private:
    const MergingChangeFile* previous_;
};

} // namespace ledrix
