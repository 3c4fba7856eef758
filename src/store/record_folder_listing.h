// RecordFolderListing: the attachment folders of the open profile's records, listed once, for
// work that re-reads many records on one thread. While a listing lives, BaseModelObject's
// loadImageArray and loadSoundArray on the thread that made it answer a record whose folder the
// listing did not find with empty lists, without a look at the disk; records with a folder load
// as always. A statement's thousands of entries, nearly all without attachments, then cost one
// directory listing instead of several file-system calls each.
//
//   const RecordFolderListing folders;              // lists "ObjectsData" once
//   for (const auto& t : rows)
//       transactions->reloadObject(t);                // rows without a folder skip the disk
//
// Design notes:
//  1. The listing is taken when it is made: a folder made later on the same thread while it lives
//     is not seen, so a listing only spans reading, never the writing of attachments.
//  2. When the folders cannot be listed the listing knows nothing and every record asks the disk.
//  3. Listings nest; the innermost one of the thread answers.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>

namespace ledrix {

class RecordFolderListing {
public:
    RecordFolderListing();
    ~RecordFolderListing();
    RecordFolderListing(const RecordFolderListing&) = delete;
    RecordFolderListing& operator=(const RecordFolderListing&) = delete;

    // The innermost listing alive on the calling thread, none without one.
    static const RecordFolderListing* current();
    // False only when the record of that key surely has no folder.
    bool mayHaveFolder(const std::string& primaryKey) const;

private:
    std::optional<std::unordered_set<std::string>> names_;
    const RecordFolderListing* outer_;
};

} // namespace ledrix
