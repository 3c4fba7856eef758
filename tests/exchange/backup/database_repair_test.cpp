// The integrity test and the rebuild of damaged database files: what survives a rebuild, how
// values keep their types, and that the damaged file is replaced only by a complete rebuild.
#include "exchange/backup/database_repair.h"

#include "store/profile_schema.h"
#include "store/store_host.h"

#include "exchange/exchange_test_support.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace ledrix {
namespace {

namespace fs = std::filesystem;
using namespace exchangetest;

// Overwrites one whole page of the file with a pattern no b-tree page has.
void damagePage(const std::string& path, int pageSize, int page) {
    // Opening for both reading and writing keeps the rest of the file; output mode alone would
    // empty it and leave nothing but the junk page.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite counts pages from 1, so page 1 starts at offset 0 and page 3 of a 4096-byte file at
    // 8192. The cast comes before the multiplication so that the product is computed in the wide
    // offset type, not in int.
    file.seekp(static_cast<std::streamoff>(pageSize) * (page - 1));
    std::string junk(pageSize, '\x5a');
    file.write(junk.data(), junk.size());
}

TEST(DatabaseIntegrityTest, AnswersPerKindOfFile) {
    TemporaryFolder folder;
    const std::string healthy = folder.path("healthy.sql");
    makeCurrentDatabase(healthy);
    const std::string garbage = folder.path("garbage.sql");
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the test opens it.
    std::ofstream(garbage) << "this is not a database at all, only some text of some length";
    const std::string missing = folder.path("missing.sql");

    EXPECT_TRUE(DatabaseRepair::testIntegritye(healthy));
    EXPECT_FALSE(DatabaseRepair::testIntegritye(garbage));
    EXPECT_FALSE(DatabaseRepair::testIntegritye(missing));
    EXPECT_FALSE(fs::exists(missing)) << "the test must never create a file";

    const std::string linked = folder.path("linked.sql");
    // The link points at the file that has just passed, so a false answer can only come from the
    // path being a link.
    fs::create_symlink(healthy, linked);
    EXPECT_FALSE(DatabaseRepair::testIntegritye(linked)) << "links are not followed";
}

TEST(DatabaseIntegrityTest, TheQuickTestLeavesIndexesToTheWholeTestOfTheOpenBooks) {
    using Verdict = StoreHost::IntegrityVerdict;
    TemporaryFolder folder;
    const std::string healthy = folder.path("healthy.sql");
    makeCurrentDatabase(healthy);
    EXPECT_TRUE(DatabaseRepair::quickTestIntegrity(healthy));
    {
        // The books open elsewhere, in the middle of a write: the copy is taken all the same.
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(healthy.c_str(), &writer), SQLITE_OK);
        // BEGIN alone takes no lock in SQLite; the INSERT turns this connection into a writer with
        // an uncommitted change. The transaction stays open across the next check, which must
        // still answer Intact rather than fail on the lock.
        ASSERT_EQ(sqlite3_exec(writer,
                               "BEGIN; INSERT INTO payee (primaryKey, name) VALUES ('w', 'W');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(DatabaseRepair::testIntegrityOfOpenBooks(healthy), Verdict::Intact);
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    }

    // An index that no longer agrees with its table: every page reads well, so only the whole
    // test sees it.
    const std::string stale = folder.path("stale-index.sql");
    makeCurrentDatabase(stale);
    // The index is filled while it covers column a, so its entries hold 1, 3 and 5. Rewriting its
    // definition through writable_schema changes only the text in sqlite_master: a connection that
    // reads the schema anew expects 2, 4 and 6 from column b, and finds the old entries. No page
    // is malformed, so a test that skips comparing indexes with their tables passes.
    executeScript(stale, R"(
        CREATE TABLE pairs (a, b);
        CREATE INDEX pairsByA ON pairs (a);
        INSERT INTO pairs VALUES (1, 2), (3, 4), (5, 6);
        PRAGMA writable_schema = ON;
        UPDATE sqlite_master SET sql = 'CREATE INDEX pairsByA ON pairs (b)'
            WHERE name = 'pairsByA';
    )");
    EXPECT_TRUE(DatabaseRepair::quickTestIntegrity(stale));
    EXPECT_FALSE(DatabaseRepair::testIntegritye(stale));
    EXPECT_EQ(DatabaseRepair::testIntegrityOfOpenBooks(stale), Verdict::Damaged);

    const std::string garbage = folder.path("garbage.sql");
    std::ofstream(garbage) << "this is not a database at all, only some text of some length";
    EXPECT_FALSE(DatabaseRepair::quickTestIntegrity(garbage));
    EXPECT_EQ(DatabaseRepair::testIntegrityOfOpenBooks(garbage), Verdict::Damaged);
    const std::string missing = folder.path("missing.sql");
    EXPECT_FALSE(DatabaseRepair::quickTestIntegrity(missing));
    // A file that is absent gives Unknown, while unreadable content gives Damaged. The two bool
    // tests answer false for both and cannot tell these cases apart.
    EXPECT_EQ(DatabaseRepair::testIntegrityOfOpenBooks(missing), Verdict::Unknown);
    EXPECT_FALSE(fs::exists(missing)) << "the tests never create a file";
}

// The resident memory of this process in bytes: "VmRSS" now or "VmHWM", the peak since
// resetPeakMemory().
std::int64_t residentBytes(const std::string& field) {
    // A line of this Linux file looks like "VmRSS:   1234 kB". The number is read after the colon,
    // leading blanks are skipped and reading stops at the unit, so 1234 becomes 1263616 bytes.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    // Reached where the file or the field does not exist; the caller compares the process's memory
    // only when the value is positive.
    return -1;
}

// Writing 5 to clear_refs makes Linux lower the recorded peak to the present resident size. The
// flush pushes the write out before the stream state is read, so a refused write, like a failed
// open, gives false.
bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

TEST(DatabaseIntegrityTest, TheTestsOfEveryOpenDoNotHoldTheBooksInMemory) {
    // Books of about 24 MB. Both tests run at every open of a profile: holding the books in
    // memory (a copy, a page cache of the file's size, or the file mapped) would add their
    // size to the program's peak each time.
    using Verdict = StoreHost::IntegrityVerdict;
    TemporaryFolder folder;
    const std::string books = folder.path("large.sql");
    makeCurrentDatabase(books);
    // The recursive query counts from 1 to 6000 and printf repeats one character 4000 times, so
    // the text alone takes 24,000,000 bytes and the file, with its page overhead, is larger than
    // the bound asserted below.
    executeScript(books, R"(
        CREATE TABLE filler (id INTEGER PRIMARY KEY, text TEXT);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)
        INSERT INTO filler SELECT i, printf('%.4000c', 'x') FROM n;
    )");
    ASSERT_GT(fs::file_size(books), 24'000'000u);
    struct Case {
        const char* name;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"quick test", [&] { return DatabaseRepair::quickTestIntegrity(books); }},
        {"whole test of the open books",
         [&] { return DatabaseRepair::testIntegrityOfOpenBooks(books) == Verdict::Intact; }},
    };
    // Half the size of the books: a single full copy in memory goes over it, while small buffers
    // and caches fit.
    constexpr std::int64_t kAllowance = 12'000'000;
    for (const Case& row : cases) {
        // Passing 1 to the highwater call resets SQLite's peak to its current use. Both baselines
        // must be taken before the run, and again for each case, or the peak of the first test
        // would be charged to the second.
        const sqlite3_int64 used = sqlite3_memory_used();
        sqlite3_memory_highwater(1);
        const bool peakReset = resetPeakMemory();
        const std::int64_t resident = residentBytes("VmRSS");

        EXPECT_TRUE(row.run()) << row.name;

        EXPECT_LT(sqlite3_memory_highwater(0) - used, kAllowance) << row.name;
        // The thread checker keeps shadow memory beside every byte the process touches (several
        // times its size), so the process's peak says nothing there; SQLite's own count above
        // still holds the tests to the allowance.
        if (peakReset && resident > 0 && !test::kUnderThreadSanitizer) {
            // After the reset the peak starts near the resident size read before the run, so the
            // difference is what the run added at its highest point.
            EXPECT_LT(residentBytes("VmHWM") - resident, kAllowance) << row.name;
        }
    }
}

TEST(DatabaseRepairTest, RebuildsCurrentFileKeepingValuesTypesAndItsServiceRow) {
    TemporaryFolder folder;
    const std::string path = folder.path("database.sql");
    makeCurrentDatabase(path);
    // The values are picked to show a lost type or digit. The text '12' must not turn into a
    // number, the 5 stored in a TEXT column becomes the text '5' by column affinity, the blob
    // contains zero bytes, the name contains a quote, and d differs from its default so that a
    // value filled in from the default would show.
    executeScript(path, R"(
        UPDATE service SET versionName = 'own-row', syncCount = 7;
        CREATE TABLE extra (id INTEGER PRIMARY KEY, r REAL, b BLOB, t TEXT, n TEXT,
                            d TEXT NOT NULL DEFAULT 'dflt');
        INSERT INTO extra VALUES (1, 0.1234567890123456789, x'00ff0010', 'O''Brien', NULL, 'x');
        INSERT INTO extra VALUES (2, 1e300, x'', '12', 5, 'y');
        INSERT INTO payee (primaryKey, name, imageName) VALUES ('p1', 'Bakery', NULL);
    )");
    // A rebuild left over by an earlier attempt must not leak rows into this one.
    makeCurrentDatabase(DatabaseRepair::repearedDatabasePathWithDatabasePath(path));
    // The payee query below expects 'p1' as the only row, so a 'stale' row carried over from this
    // leftover file would fail it.
    executeScript(DatabaseRepair::repearedDatabasePathWithDatabasePath(path),
                  "INSERT INTO payee (primaryKey, name) VALUES ('stale', 'Old');");

    ASSERT_TRUE(DatabaseRepair::repairDatabase(path));

    EXPECT_TRUE(DatabaseRepair::testIntegritye(path));
    EXPECT_FALSE(fs::exists(folder.path("repairedDatabase.sql")));
    EXPECT_FALSE(fs::exists(path + ".damaged"));
    // Exactly one row with the edited values is expected: a second service row beside the copied
    // one, or default values in its place, would fail here.
    EXPECT_EQ(rows(path, "SELECT versionNumber, versionName, syncCount FROM service"),
              (std::vector<std::vector<std::string>>{{"54", "own-row", "7"}}));
    EXPECT_EQ(rows(path, "SELECT primaryKey, name, typeof(imageName) FROM payee"),
              (std::vector<std::vector<std::string>>{{"p1", "Bakery", "null"}}));
    // The real number is compared inside SQL, so the full double is tested and not its printed
    // form. Row 2 answers 0 there because it holds 1e300, which has its own check below.
    EXPECT_EQ(rows(path, "SELECT id, typeof(r), r = 0.1234567890123456789, hex(b), t, typeof(t), "
                         "typeof(n), n, d FROM extra ORDER BY id"),
              (std::vector<std::vector<std::string>>{
                  {"1", "real", "1", "00FF0010", "O'Brien", "text", "null", "NULL", "x"},
                  {"2", "real", "0", "", "12", "text", "text", "5", "y"}}));
    EXPECT_EQ(single(path, "SELECT r = 1e300 FROM extra WHERE id = 2"), "1");
    EXPECT_EQ(single(path, "SELECT typeof(b) FROM extra WHERE id = 1"), "blob");
}

TEST(DatabaseRepairTest, OlderFileIsRebuiltFromItsOwnTables) {
    TemporaryFolder folder;
    const std::string path = folder.path("database.sql");
    executeScript(path, R"(
        CREATE TABLE service (versionNumber INTEGER, versionName TEXT);
        INSERT INTO service VALUES (45, 'old');
        CREATE TABLE payee (primaryKey TEXT PRIMARY KEY, name TEXT);
        INSERT INTO payee VALUES ('a', 'Grocer');
    )");

    ASSERT_TRUE(DatabaseRepair::repairDatabase(path));

    // Just the two tables of the old file may exist afterwards; creating the current schema for
    // the rebuild would add others to this list.
    EXPECT_EQ(rows(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"payee"}, {"service"}}));
    EXPECT_EQ(rows(path, "SELECT * FROM service"),
              (std::vector<std::vector<std::string>>{{"45", "old"}}));
    EXPECT_EQ(rows(path, "SELECT * FROM payee"),
              (std::vector<std::vector<std::string>>{{"a", "Grocer"}}));
}

TEST(DatabaseRepairTest, DamagedPagesLoseOnlyTheirOwnRows) {
    TemporaryFolder folder;
    const std::string path = folder.path("database.sql");
    makeCurrentDatabase(path);
    std::string script = "PRAGMA page_size = 4096; BEGIN; CREATE TABLE big (id INTEGER PRIMARY "
                         "KEY AUTOINCREMENT, body TEXT);";
    const int total = 600;
    for (int i = 1; i <= total; ++i) {
        // Keys are handed out from 1 upwards, so i equals the row's id and each body can be
        // recomputed from its key: row 17 holds "row-17-" and 200 times x. The check after the
        // repair relies on this.
        script += "INSERT INTO big (body) VALUES ('row-" + std::to_string(i) + "-" +
                  std::string(200, 'x') + "');";
    }
    // Removing row 600 leaves 599 as the highest key, while the AUTOINCREMENT counter stays at
    // 600. A rebuild that set the counter from the surviving rows would end at 599 and be caught
    // below.
    script += "DELETE FROM big WHERE id = " + std::to_string(total) + "; COMMIT;";
    executeScript(path, script);
    const int pages = std::stoi(single(path, "PRAGMA page_count"));
    ASSERT_GT(pages, 30);
    // Two leaf pages near the end hold rows of the big table only.
    damagePage(path, 4096, pages - 5);
    damagePage(path, 4096, pages - 9);
    ASSERT_FALSE(DatabaseRepair::testIntegritye(path));

    ASSERT_TRUE(DatabaseRepair::repairDatabase(path));

    EXPECT_TRUE(DatabaseRepair::testIntegritye(path));
    const int kept = std::stoi(single(path, "SELECT count(*) FROM big"));
    // With one of the 600 rows deleted, at most 599 could survive. The two bounds accept 521 to
    // 598, so some loss is required but only a limited one.
    EXPECT_GT(kept, total - 80); // two pages of about 17 rows each, and the rows stepped over
    EXPECT_LT(kept, total - 1);
    // Counts surviving rows whose body does not match their key; zero means that no row was
    // carried over with altered or mixed content.
    EXPECT_EQ(single(path, "SELECT count(*) FROM big WHERE body <> 'row-' || id || '-' || "
                           "printf('%.*c', 200, 'x')"),
              "0");
    EXPECT_EQ(single(path, "SELECT max(id) FROM big"), std::to_string(total - 1));
    EXPECT_EQ(single(path, "SELECT seq FROM sqlite_sequence WHERE name = 'big'"),
              std::to_string(total))
        << "keys of deleted rows are never handed out again";
    EXPECT_EQ(single(path, "SELECT count(*) FROM service"), "1");
}

TEST(DatabaseRepairTest, UnreadableFileStaysInPlace) {
    TemporaryFolder folder;
    const std::string path = folder.path("database.sql");
    const std::string text(8192, 'q');
    std::ofstream(path) << text;

    EXPECT_FALSE(DatabaseRepair::repairDatabase(path));
    // The failed repair must leave the file byte for byte as it was, and the next check wants no
    // partial rebuild beside it.
    EXPECT_EQ(readFileBytes(path), text);
    EXPECT_FALSE(fs::exists(folder.path("repairedDatabase.sql")));
    EXPECT_FALSE(DatabaseRepair::repairDatabase(folder.path("missing.sql")));
    EXPECT_FALSE(fs::exists(folder.path("missing.sql")));
}

TEST(DatabaseRepairTest, StoreHostRunsTheTestAndTheRepairAndForwardsTheRest) {
    struct RecordingHost : StoreHost {
        std::vector<std::string> alerts;
        void showErrorAlert(const std::string& message) override { alerts.push_back(message); }
    };
    auto previous = storeHost();
    auto recording = std::make_shared<RecordingHost>();
    // The recording host has to be registered before the repair host is installed, because the
    // repair host forwards to the one it finds registered; the alert check at the end depends on
    // this order.
    setStoreHost(recording);
    installDatabaseRepairHost();
    TemporaryFolder folder;
    const std::string path = folder.path("database.sql");
    makeCurrentDatabase(path);
    executeScript(path, "INSERT INTO payee (primaryKey, name) VALUES ('k', 'Kept');");
    // Page 1 holds the SQLite header and the root of the schema table, so without it there are no
    // table definitions to rebuild from, even though the payee row lies elsewhere.
    damagePage(path, 4096, 1);

    EXPECT_FALSE(storeHost()->testIntegrity(folder.path("missing.sql")));
    EXPECT_FALSE(storeHost()->testIntegrity(path));
    EXPECT_FALSE(storeHost()->repairDatabase(path)) << "a destroyed first page leaves no schema";
    storeHost()->showErrorAlert("message");
    // The comparison covers the whole list, so it also shows that the failed repair above sent no
    // alert of its own to this host.
    EXPECT_EQ(recording->alerts, std::vector<std::string>{"message"});
    // The registered host is shared by the whole process, so later tests need the earlier one
    // back. The checks above use EXPECT, which continues after a failure; an ASSERT would return
    // before this line.
    setStoreHost(previous);
}

} // namespace
} // namespace ledrix
