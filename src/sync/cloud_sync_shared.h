// What the sources of CloudSyncLogic share beside the class: the file manager they work with, the
// classes a change file may hold, the freeing of a received record and the name of the start event.
#pragma once

#include "store/categories.h"
#include "store/reference_archive_classes.h"
#include "store/sync.h"
#include "store/transaction.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keyed_archive.h"

#include <memory>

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

} // namespace ledrix
