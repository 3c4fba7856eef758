// Internal: the state that a store shares with the statements it prepared, so that a statement
// that outlives a close (or the store) is finalized safely and never stepped on a closed
// connection. Only base_provider.cpp and statement.cpp include this.
//
// Design notes (invariants):
//  1. `database` changes only while `mutex` is held; `generation` grows by one at every close,
//     so a statement prepared on an earlier connection is recognised and left alone.
//  2. Every step of every statement holds `mutex`; a savepoint holds it from SAVEPOINT to RELEASE.
//     So a statement of another thread never lands inside someone else's savepoint.
//  3. The cache holds only reset statements of the current generation; a close finalizes them.
#pragma once

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ledrix::detail {

struct ConnectionState {
    std::recursive_mutex mutex;
    sqlite3* database = nullptr;
    std::atomic<std::uint64_t> generation{1};
    std::atomic<bool> open{false};

    // Looked up by the statement's text without copying it. A text's entry stays until the
    // connection closes, so a statement taken from the cache keeps a pointer to it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using CacheSlot = std::vector<sqlite3_stmt*>;
    using Cache = std::unordered_map<std::string, CacheSlot, TextHash, std::equal_to<>>;
    Cache cache;
    std::size_t cachedStatementCount = 0;
    static constexpr std::size_t kCacheLimit = 256;

    // The cache's entries of the texts asked for lately, by where the caller's text lies: a
    // caller's constant text is found again without hashing it (a save's insert text is a
    // kilobyte long). The entry's text is compared before it is used, so another text at the same
    // place is never taken for it. Entries of the cache are never erased while the connection is
    // open (a rehash moves none), so the pointers stay valid until finalizeCache forgets them with
    // the cache. Each place maps to a set of two, so two texts used in turn whose places meet in
    // one set both stay (a set of one made each push the other out, and both were hashed every
    // time); a new text takes the set's entry not found last.
    struct RecentText {
        const char* characters = nullptr;
        Cache::value_type* entry = nullptr;
    };
    static constexpr std::size_t kRecentSetBits = 5;
    std::array<std::array<RecentText, 2>, std::size_t{1} << kRecentSetBits> recentTexts{};
    std::array<std::uint8_t, std::size_t{1} << kRecentSetBits> recentReplaced{};

    Cache::value_type* findCached(std::string_view sql) {
        // The place's bits mixed, so that texts lying close together spread over the sets.
        const auto set = static_cast<std::size_t>(
            (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(sql.data())) *
             0x9E3779B97F4A7C15ull) >>
            (64 - kRecentSetBits));
        auto& ways = recentTexts[set];
        for (std::size_t way = 0; way < ways.size(); ++way) {
            const RecentText& recent = ways[way];
            if (recent.characters == sql.data() && recent.entry != nullptr &&
                recent.entry->first == sql) {
                recentReplaced[set] = static_cast<std::uint8_t>(way ^ 1);
                return recent.entry;
            }
        }
        auto found = cache.find(sql);
        if (found == cache.end()) {
            return nullptr;
        }
        std::uint8_t& replaced = recentReplaced[set];
        ways[replaced] = {sql.data(), &*found};
        replaced ^= 1;
        return &*found;
    }

    // Open savepoints of the thread that holds `mutex`, innermost last; each keeps the work to
    // run once the outermost savepoint has been released.
    std::vector<std::vector<std::function<void()>>> savepoints;
    // Inside performWithoutNestedSavepoints: nested savepoints are frames of `savepoints` only,
    // and a failed one is remembered here until the enclosing call ends.
    int withoutNestedDepth = 0;
    bool nestedWorkFailed = false;
    // The error that failed a savepoint's work when undoing the savepoint failed too (SQLite
    // had already rolled the whole transaction back, as after SQLITE_FULL): reported instead of
    // the undo's own "no such savepoint" until the next statement runs.
    std::string keptErrorMessage;
    int keptErrorCode = 0;
    // The first statement that failed inside the outermost open savepoint: after SQLITE_FULL
    // SQLite may have rolled the transaction back already, and what fails next (the release:
    // "no such savepoint") must not hide the cause.
    int firstFailureCode = 0;
    std::string firstFailureMessage;

    // Row writes this connection made to each watched table (BaseProvider::WatchedTable), counted
    // by SQLite's update hook inside the step that writes them. A rollback (of a savepoint or of
    // the transaction), an open and a close count as a write to every table: what was read since
    // may be undone or be another file's. Read and changed only with `mutex` held.
    std::array<std::uint64_t, 2> rowWrites{};
    void countWriteToEveryTable() {
        for (std::uint64_t& writes : rowWrites) {
            ++writes;
        }
    }

    bool isCurrent(std::uint64_t statementGeneration) const {
        return open.load(std::memory_order_acquire) &&
               generation.load(std::memory_order_acquire) == statementGeneration;
    }

    void finalizeCache() {
        for (auto& [sql, statements] : cache) {
            for (sqlite3_stmt* statement : statements) {
                sqlite3_finalize(statement);
            }
        }
        cache.clear();
        for (auto& ways : recentTexts) {
            ways.fill({});
        }
        recentReplaced.fill(0);
        cachedStatementCount = 0;
    }
};

} // namespace ledrix::detail
