// The profiles store: the cost of one password verifier (what every password check against a
// verifier and every record sent with a new password pays), and opening the store over 100
// profiles, current or from the oldest version through the whole migration chain.
#include "peak_memory.h"

#include "store/account_data_provider.h"
#include "store/password_verifier.h"
#include "store/user_account_logic.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kProfiles = 100;

// mkdtemp overwrites the six X's in the string's own buffer and creates the folder, so each call
// gives a new one.
std::string temporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ledrix-bench-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// The row appears in both the first and last group, which keeps the primary keys distinct: row 10
// gives 0000000A-0000-4000-8000-000000000046. The text is 36 characters, so it fits the buffer
// with its terminator.
std::string keyOf(int row) {
    char key[40];
    std::snprintf(key, sizeof key, "%08X-0000-4000-8000-%012X", row, row * 7);
    return key;
}

// The oldest form has no service table and keeps the password in the account row; the current one
// has a service row with versionNumber 15 and no password column.
void writeDatabase(const std::string& path, bool oldest) {
    std::string sql =
        oldest ? "CREATE TABLE account (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
                 "isLast INTEGER NOT NULL DEFAULT 0, password TEXT);"
               : "CREATE TABLE account (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
                 "isLast INTEGER NOT NULL DEFAULT 0, email TEXT DEFAULT '', dateLastSendiCloud "
                 "DOUBLE NOT NULL DEFAULT 0, dateLastChangeAccount DOUBLE NOT NULL DEFAULT 0, "
                 "allDataSendToiCloud DOUBLE NOT NULL DEFAULT 1, allFilesDownload INTEGER "
                 "DEFAULT 0, dateDownloadFile DOUBLE NOT NULL DEFAULT 0, typeDownloadDatabase "
                 "INTEGER DEFAULT 2, enableResetPassword INTEGER DEFAULT 1);"
                 "CREATE TABLE service (versionNumber INTEGER, showIPadInfo INTEGER, "
                 "autoUpdateCurrency INTEGER, useiCloud INTEGER, showMacMessage INTEGER);"
                 "INSERT INTO service VALUES (15, 1, 1, 0, 0);";
    // One transaction around the rows saves SQLite a separate commit for each insert.
    sql += "BEGIN;";
    for (int row = 0; row < kProfiles; ++row) {
        // Only row 0 is marked isLast. Row 3 of the oldest form becomes 'Profile 3', 0, 'pw3'.
        sql += "INSERT INTO account (primaryKey, name, isLast" +
               std::string(oldest ? ", password" : "") + ") VALUES ('" + keyOf(row) +
               "', 'Profile " + std::to_string(row) + "', " + (row == 0 ? "1" : "0") +
               (oldest ? ", 'pw" + std::to_string(row) + "'" : "") + ");";
    }
    sql += "COMMIT;";
    sqlite3* database = nullptr;
    sqlite3_open(path.c_str(), &database);
    sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(database);
}

// Rebuilds the files in every iteration, because opening the oldest form migrates it and a second
// opening would find nothing left to migrate. Only creating the store, listing its accounts and
// releasing the handle at the end of the loop body are timed.
void openStore(benchmark::State& state, bool oldest) {
    std::string folder = temporaryFolder();
    std::string documents = folder + "/Documents";
    auto& files = platform::FileManager::defaultManager();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(documents);
        std::filesystem::create_directories(documents);
        files.setDocumentsDirectory(documents);
        // A new in-memory keychain keeps entries of an earlier iteration out of this one and
        // leaves the system's keychain alone.
        platform::Keychain::setDefaultKeychain(std::make_shared<platform::Keychain>(
            std::make_shared<platform::MemoryKeychainStore>()));
        writeDatabase(documents + "/.accounts.sql", oldest);
        state.ResumeTiming();
        auto store = ledrix::AccountDataProvider::create();
        benchmark::DoNotOptimize(store->accountLogic()->arrayObject().size());
    }
    // The default keychain is shared by the whole process, so the last iteration's one is not left
    // set for later benchmarks.
    platform::Keychain::setDefaultKeychain(nullptr);
    std::filesystem::remove_all(folder);
    // Megabytes of 1,000,000 bytes. The mark is not reset here, so benchmarks run earlier in the
    // same process count towards it.
    state.counters["peak_rss_mb"] = static_cast<double>(bench::peakResidentBytes()) / 1e6;
}

void BM_OpenCurrentProfilesStore(benchmark::State& state) {
    openStore(state, false);
}
BENCHMARK(BM_OpenCurrentProfilesStore)->Unit(benchmark::kMillisecond);

void BM_OpenProfilesStoreThroughTheWholeChain(benchmark::State& state) {
    openStore(state, true);
}
BENCHMARK(BM_OpenProfilesStoreThroughTheWholeChain)->Unit(benchmark::kMillisecond);

void BM_MakePasswordVerifier(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ledrix::PasswordVerifier::make("correct horse battery staple"));
    }
}
BENCHMARK(BM_MakePasswordVerifier)->Unit(benchmark::kMillisecond);

} // namespace
