// PageCacheScope: a larger SQLite page cache for the store's connection while a batch of
// thousands of writes runs, and the connection's own size again when it ends. With the default
// 2 MB a batch's dirty pages spill to the file before its commit (each spill flushes the
// journal first) and pages it reads again are read from the file again.
//
//   {
//       PageCacheScope cache(*store, 32 * 1024);   // KiB
//       store->performInSavepoint(...);             // the batch
//   }                                              // the previous size again
//
// The cache is memory the connection holds while the scope lasts, as far as the batch uses it.
#pragma once

#include "store/base_provider.h"
#include "store/statement.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ledrix {

class PageCacheScope {
public:
    PageCacheScope(BaseProvider& store, std::int64_t kibibytes) : store_(store) {
        Statement read = store_.prepareUncachedStatement("PRAGMA cache_size");
        if (store_.sqlite3Step(read) != SQLITE_ROW)
            return;
        previous_ = sqliteColumnInt64(read, 0);
        setCacheSize(-kibibytes);
    }
    ~PageCacheScope() {
        if (previous_)
            setCacheSize(*previous_);
    }
    PageCacheScope(const PageCacheScope&) = delete;
    PageCacheScope& operator=(const PageCacheScope&) = delete;

private:
    void setCacheSize(std::int64_t size) {
        // A pragma takes no bound parameter; the value is a number formatted here.
        Statement statement =
            store_.prepareUncachedStatement("PRAGMA cache_size=" + std::to_string(size));
        store_.sqlite3Step(statement);
    }
    BaseProvider& store_;
    std::optional<std::int64_t> previous_;
};

} // namespace ledrix
