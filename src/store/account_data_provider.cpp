/*
 * Keeps the list of profiles in a small SQLite database in the documents folder, from its
 * placement at first launch to the password check at login. init places or adopts the file, opens
 * it, reads the service row, runs the migration steps from the stored version and then loads the
 * profiles; this order matters, since later parts rely on columns the steps add. A file that
 * cannot be read can be replaced by rebuildProfileList, which lists the profile folders found on
 * disk. The system info, the last profile and the state flags read through the getters are guarded
 * by stateMutex_.
 */
#include "store/account_data_provider.h"

#include "store/debug_log.h"
#include "store/profile_services.h"
#include "store/record_keys.h"
#include "store/store_host.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "store/vault_item_keeper.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <sqlite3.h>

#include <algorithm>

namespace ledrix {

namespace {

constexpr const char* kProfileDatabaseFileName = "database.sql";

// The schema of a new installation; the same as the chain leaves behind, without the service
// row's history.
constexpr const char* kTemplateSchema =
    "BEGIN TRANSACTION;"
    "CREATE TABLE `account` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT NOT NULL , "
    "`isLast` INTEGER NOT NULL  DEFAULT 0, `email` TEXT DEFAULT '', `dateLastSendiCloud` DOUBLE "
    "NOT NULL DEFAULT 0, `dateLastChangeAccount` DOUBLE NOT NULL DEFAULT 0, "
    "`allDataSendToiCloud` DOUBLE NOT NULL DEFAULT 1, `allFilesDownload` INTEGER DEFAULT 0, "
    "`dateDownloadFile` DOUBLE NOT NULL DEFAULT 0, `typeDownloadDatabase` INTEGER DEFAULT 2, "
    "`enableResetPassword` INTEGER DEFAULT 1, `booksOnDevice` INTEGER DEFAULT 0, "
    "`passwordVerifier` TEXT DEFAULT '');"
    "CREATE TABLE `service` (`versionNumber` INTEGER DEFAULT 0, `showIPadInfo` INTEGER DEFAULT "
    "1, `autoUpdateCurrency` INTEGER DEFAULT 1, `useiCloud` INTEGER DEFAULT 0, `showMacMessage` "
    "INTEGER DEFAULT 0);"
    "INSERT INTO `service` (`versionNumber`) VALUES (15);"
    "COMMIT TRANSACTION;";

// The test for an empty name comes first because front() on an empty string is undefined.
bool isDotName(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

// A folder that is missing or cannot be listed gives an empty list, so the loops over it simply do
// nothing.
std::vector<std::string> entriesOf(const std::string& folder) {
    return platform::FileManager::defaultManager().contentsOfDirectoryAtPath(folder).value_or(
        std::vector<std::string>{});
}

// Moves an item when it is there and nothing is at the target yet; a move that fails is logged
// and leaves both places as they were.
void moveIfPresent(const std::string& source, const std::string& target) {
    // The check on the target keeps existing files from being replaced and lets the file work of
    // the migration steps run a second time after an interruption.
    if (!platform::FileManager::defaultManager().fileExistsAtPath(source) ||
        platform::FileManager::defaultManager().fileExistsAtPath(target)) {
        return;
    }
    std::string error;
    if (!platform::FileManager::defaultManager().moveItemAtPath(source, target, &error)) {
        debugLog(error);
    }
}

// Removes a folder only when nothing is left in it.
void removeFolderIfEmpty(const std::string& folder) {
    if (!platform::FileManager::defaultManager().isDirectoryAtPath(folder)) {
        return;
    }
    auto entries = platform::FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
    // A folder that could not be listed is kept, because nothing shows that it is empty.
    if (entries && entries->empty()) {
        std::string error;
        if (!platform::FileManager::defaultManager().removeItemAtPath(folder, &error)) {
            debugLog(error);
        }
    }
}

void createFolderIfMissing(const std::string& folder) {
    if (platform::FileManager::defaultManager().isDirectoryAtPath(folder)) {
        return;
    }
    std::string error;
    if (!platform::FileManager::defaultManager().createDirectoryAtPath(folder, true, &error)) {
        debugLog(error);
    }
}

// Doubles each single quote for use inside an SQL text literal: O'Neil becomes O''Neil. Needed for
// a column default, where SQLite takes no bound parameter.
std::string quotedSqlText(std::string_view text) {
    std::string quoted;
    for (char c : text) {
        quoted.push_back(c);
        if (c == '\'') {
            quoted.push_back('\'');
        }
    }
    return quoted;
}

// The transaction keys of a profile database of the era of step 3, read on a connection of its
// own that never creates or changes the file.
std::vector<std::string> readTransactionKeys(const std::string& path) {
    std::vector<std::string> keys;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails. The message is read from it
        // first, and it must still be closed; closing a null handle does nothing.
        debugLog(std::string("Failed to open database with message '") +
                 (database ? sqlite3_errmsg(database) : "out of memory") + "'.");
        sqlite3_close(database);
        return keys;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, "SELECT * FROM `transaction`", -1, &statement, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The key is taken from column 0 of SELECT *, so this relies on the key being the
            // first column of the old table. NULL keys are left out.
            const unsigned char* text = sqlite3_column_text(statement, 0);
            if (text != nullptr) {
                keys.emplace_back(reinterpret_cast<const char*>(text));
            }
        }
    }
    // The statement has to be finalised before the connection is closed, or sqlite3_close answers
    // SQLITE_BUSY and leaves the connection open. Finalising a null statement, as after a failed
    // prepare, does nothing.
    sqlite3_finalize(statement);
    if (sqlite3_close(database) != SQLITE_OK) {
        debugLog(std::string("Error: failed to close database with message '") +
                 sqlite3_errmsg(database) + "'.");
    }
    return keys;
}

} // namespace

// The constructor does no work, so an object made without this method has no open database until
// init is called.
std::shared_ptr<AccountDataProvider> AccountDataProvider::create() {
    auto provider = std::make_shared<AccountDataProvider>();
    provider->init();
    return provider;
}

AccountDataProvider::AccountDataProvider() = default;

AccountDataProvider::~AccountDataProvider() {
    profileServices()->stopiCloud();
}

std::string AccountDataProvider::documentsPath() const {
    return platform::FileManager::defaultManager().documentsDirectory();
}

std::string AccountDataProvider::databasePath() const {
    return platform::appendingPathComponent(documentsPath(), kDatabaseFileName);
}

// Runs the whole opening sequence. A failure in placing or opening the file is not tested here; it
// shows up as an unreadable service row in getSystemInfo, and that decides what the user is told.
void AccountDataProvider::init() {
    newUser_ = true;
    createEditableCopyOfDatabaseIfNeeded();
    openProfilesDatabase();
    getSystemInfo();
    auto logic = accountLogic();
    // True only when every needed step ran and the service row was written back; the password
    // verifiers below depend on it.
    const bool current = updateDatabaseVersion();
    // The list has to be read before listReadFailed is asked, and only after the migration, when
    // the table has its current columns.
    logic->arrayObject();
    logic->checkForAccount();
    // Either sign is enough: the profile table could not be read, or the service row gave no
    // usable version.
    const bool unreadable =
        logic->listReadFailed() || serviceRowState() == ServiceRowState::Unreadable;
    {
        std::lock_guard lock(stateMutex_);
        profileListUnreadable_ = unreadable;
    }
    if (unreadable) {
        // The user hears once that the profiles cannot be read (a failed migration step may
        // have said so), and is offered the list rebuilt from the profile folders.
        if (!databaseAlertShown_) {
            databaseAlertShown_ = true;
            storeHost()->offerProfileListRebuild(
                localizedString("ProfilesDatabaseUnreadableMessage"));
        }
    } else if (current) {
        // Nothing is written into a file that cannot be read, nor beside a chain that stopped
        // (the next launch runs its step again on the table as the chain left it).
        keepPasswordVerifiers();
    }
    // Runs in every case, so lastAccount reflects what the list gives even after a failure.
    reloadLastAccount();
}

ServiceRowState AccountDataProvider::serviceRowState() const {
    std::lock_guard lock(stateMutex_);
    return serviceRowState_;
}

bool AccountDataProvider::profileListUnreadable() const {
    std::lock_guard lock(stateMutex_);
    return profileListUnreadable_;
}

void AccountDataProvider::keepPasswordVerifiers() {
    // Columns of this program's own, after the fifteen steps: added where missing.
    addColumnIfMissing("account", "booksOnDevice", "INTEGER DEFAULT 0");
    if (!addColumnIfMissing("account", "passwordVerifier", "TEXT DEFAULT ''")) {
        debugLog("cannot add the password verifiers to the profiles database: " +
                 lastErrorMessage());
        return;
    }
    // Profiles stored before the table kept verifiers get theirs once.
    auto logic = accountLogic();
    for (const auto& profile : logic->arrayObject()) {
        // Needs a profile with no verifier yet, a password that can be read and a password that is
        // set. The other profiles are passed over and are looked at again at the next opening.
        if (profile->storedPasswordVerifier().empty() && !profile->passwordUnreadable() &&
            profile->hasPassword()) {
            logic->recordPasswordVerifier(profile);
        }
    }
}

// Rebuild of the list ------------------------------------------------------------------------

namespace {

std::mutex describerMutex;
// Holds the registered describer; describerMutex must be held while it is read or replaced.
ProfileFolderDescriber& describerSlot() {
    static ProfileFolderDescriber describer;
    return describer;
}

// The name the unreadable file is kept under: ".accounts.sql.damaged", or with a number behind
// it when that is taken, so no earlier copy is replaced.
std::string unusedAsideName(const std::string& path) {
    auto& files = platform::FileManager::defaultManager();
    std::string aside = path + ".damaged";
    // If ".damaged" is taken the names go on with ".damaged-2" and ".damaged-3" until one is free.
    for (int number = 2; files.fileExistsAtPath(aside); ++number) {
        aside = path + ".damaged-" + std::to_string(number);
    }
    return aside;
}

// A profile's folder found in the documents folder: its key and when its books last changed.
struct FoundProfileFolder {
    std::string key;
    double booksChanged = 0;
};

std::vector<FoundProfileFolder> profileFoldersIn(const std::string& documents) {
    auto& files = platform::FileManager::defaultManager();
    std::vector<FoundProfileFolder> found;
    for (const std::string& name : entriesOf(documents)) {
        // Profile folders are hidden and named after the key: ".K1" stands for profile K1. The dot
        // is tested first so that substr(1) has a character to skip, and the rest must have the
        // form of a key before it is used in a path.
        if (!isDotName(name) || !isPathSafeKey(name.substr(1))) {
            continue;
        }
        const std::string folder = platform::appendingPathComponent(documents, name);
        const std::string books =
            platform::appendingPathComponent(folder, kProfileDatabaseFileName);
        // Only a real folder with a database file in it counts; a folder named like the database
        // does not.
        if (!files.isDirectoryAtPath(folder) || !files.fileExistsAtPath(books) ||
            files.isDirectoryAtPath(books)) {
            continue;
        }
        auto changed = files.modificationDateAtPath(books);
        // A date that cannot be read becomes 0, which makes the folder the oldest when the last
        // used profile is chosen.
        found.push_back({name.substr(1), changed ? changed->timeIntervalSince1970() : 0});
    }
    return found;
}

} // namespace

// Replaces the function that tells a profile's name, email and verifier from its key; a rebuild
// already running keeps the copy it took.
void AccountDataProvider::setProfileFolderDescriber(ProfileFolderDescriber describer) {
    std::lock_guard lock(describerMutex);
    describerSlot() = std::move(describer);
}

// Puts the unreadable file aside, places a new one and lists the profile folders in it. The result
// is empty when no new file could be put in place, 0 when the rows could not be written, and
// otherwise the number of folders listed.
std::optional<int> AccountDataProvider::rebuildProfileList() {
    auto& files = platform::FileManager::defaultManager();
    const std::string path = databasePath();
    // The connection is closed before its file is moved, and the identity map is cleared so that
    // no record of the old file is taken for one of the new.
    closeDatabase();
    clearIdentityMap();
    // The unreadable file goes aside with its journal, which belongs to it.
    const std::string aside = unusedAsideName(path);
    std::string error;
    if (files.fileExistsAtPath(path) && !files.moveItemAtPath(path, aside, &error)) {
        debugLog("cannot keep the unreadable profiles database aside: " + error);
        // The old file is still in its place, so it is opened again and the provider is left as it
        // was before the call.
        openProfilesDatabase();
        return std::nullopt;
    }
    // SQLite ties a journal to a database by its name. Left behind, the old journal could be taken
    // for an unfinished transaction of the new file and be played back into it.
    if (files.fileExistsAtPath(path + "-journal")) {
        files.moveItemAtPath(path + "-journal", aside + "-journal");
    }
    // When no new file can be made, the old one and its journal return to their names, so the
    // rebuild can be tried again later.
    if (!placeTemplate(path)) {
        files.moveItemAtPath(aside, path);
        if (files.fileExistsAtPath(aside + "-journal")) {
            files.moveItemAtPath(aside + "-journal", path + "-journal");
        }
        openProfilesDatabase();
        return std::nullopt;
    }
    openProfilesDatabase();
    // Reads the service row of the new file, since the stored state still says what was found in
    // the old one.
    getSystemInfo();

    std::vector<FoundProfileFolder> folders = profileFoldersIn(documentsPath());
    // The order of a directory listing is not fixed. Sorting by key gives the same numbers to
    // unnamed profiles and the same choice among equal dates at each rebuild.
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
    std::string last;
    // Starting below 0 lets a folder without a date be chosen when there is no better one. On
    // equal dates the first key stays: with K1 at 50 and K2 at 50 the last profile is K1.
    double lastChanged = -1;
    for (const FoundProfileFolder& folder : folders) {
        if (folder.booksChanged > lastChanged) {
            lastChanged = folder.booksChanged;
            last = folder.key;
        }
    }
    // Copied under the lock and called outside it, since the describer is outside code that may
    // take long.
    ProfileFolderDescriber describer;
    {
        std::lock_guard lock(describerMutex);
        describer = describerSlot();
    }
    int unnamed = 0;
    // All rows are written or none: a failed insert returns false, and the savepoint then takes
    // back the rows before it.
    const bool written = performInSavepoint([&] {
        for (const FoundProfileFolder& folder : folders) {
            std::optional<ProfileFolderDescription> description;
            if (describer) {
                description = describer(folder.key);
            }
            // The name is chosen in order: the describer's, the default name for the default key,
            // then a numbered text. With the text "Profile %d" two unnamed folders become "Profile
            // 1" and "Profile 2".
            std::string name = description ? description->name : std::string();
            if (name.empty() && folder.key == UserAccountSyncLogic::defaultAccountPrimaryKey()) {
                name = UserAccountSyncLogic::kDefaultAccountName;
            }
            if (name.empty()) {
                name = localizedString("RebuiltProfileName");
                if (auto mark = name.find("%d"); mark != std::string::npos) {
                    name.replace(mark, 2, std::to_string(++unnamed));
                }
            }
            // booksOnDevice is written as 1 because each listed folder was found with its database
            // file in it.
            Statement statement = prepareUncachedStatement(
                "INSERT INTO account (`primaryKey`, `name`, `isLast`, `email`, "
                "`passwordVerifier`, `booksOnDevice`) VALUES(?, ?, ?, ?, ?, 1)");
            sqliteBindString(statement, 1, folder.key);
            sqliteBindString(statement, 2, name);
            sqliteBindInt(statement, 3, folder.key == last ? 1 : 0);
            sqliteBindString(statement, 4, description ? description->email : std::string());
            // An empty verifier is allowed; keepPasswordVerifiers, called below, fills it in when
            // the password can be read.
            sqliteBindString(statement, 5,
                             description && description->passwordVerifier
                                 ? description->passwordVerifier->stringValue()
                                 : std::string());
            if (sqlite3Step(statement) != SQLITE_DONE) {
                return false;
            }
        }
        return true;
    });
    if (!written) {
        debugLog("cannot list the profile folders in the new profiles database: " +
                 lastErrorMessage());
    }
    {
        std::lock_guard lock(stateMutex_);
        profileListUnreadable_ = false;
    }
    // Cleared so that a later failure is told to the user again.
    databaseAlertShown_ = false;
    auto logic = accountLogic();
    // The arrays still hold what came from the old file and must be dropped before the list is
    // read from the new one.
    logic->clearArrays();
    logic->arrayObject();
    logic->checkForAccount();
    keepPasswordVerifiers();
    reloadLastAccount();
    debugLog("rebuilt the profiles database from " + std::to_string(folders.size()) +
             " profile folders; the unreadable file is kept as '" + aside + "'");
    return written ? static_cast<int>(folders.size()) : 0;
}

// Placement -------------------------------------------------------------------------------

bool AccountDataProvider::createEditableCopyOfDatabaseIfNeeded() {
    const std::string target = databasePath();
    if (platform::FileManager::defaultManager().fileExistsAtPath(target)) {
        newUser_ = false;
        return true;
    }
    const std::string legacy =
        platform::appendingPathComponent(documentsPath(), kLegacyDatabaseFileName);
    if (platform::FileManager::defaultManager().fileExistsAtPath(legacy)) {
        newUser_ = false;
        std::string error;
        // When the move fails nothing is placed at the target, so the old list is not hidden
        // behind an empty new one and the next launch can try the move again.
        if (!platform::FileManager::defaultManager().moveItemAtPath(legacy, target, &error)) {
            debugLog(error);
            return false;
        }
        return true;
    }
    return placeTemplate(target);
}

bool AccountDataProvider::placeTemplate(const std::string& target) {
    // Built beside the target and renamed into place, so a failed build leaves no half file
    // that the next launch would take for an old database.
    const std::string building = target + ".new";
    // A file left from an interrupted build would already hold tables, and the CREATE statements
    // would fail on it.
    if (platform::FileManager::defaultManager().fileExistsAtPath(building)) {
        platform::FileManager::defaultManager().removeItemAtPath(building);
    }
    // Private before SQLite writes into it: it lists the user's profiles.
    platform::FileManager::createPrivateFile(building);
    sqlite3* database = nullptr;
    int result = sqlite3_open_v2(building.c_str(), &database,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    if (result == SQLITE_OK) {
        // sqlite3_exec stops at the first failing statement. The schema sets the version to 15,
        // where step 14 ends, so a new file has no migration step to run.
        result = sqlite3_exec(database, kTemplateSchema, nullptr, nullptr, &message);
    }
    if (result != SQLITE_OK) {
        debugLog(std::string("Failed to create writable database file with message '") +
                 (message    ? message
                  : database ? sqlite3_errmsg(database)
                             : "out of memory") +
                 "'.");
    }
    // The message belongs to SQLite and is released only after it was logged; releasing null does
    // nothing.
    sqlite3_free(message);
    // Closing comes before the rename and also after a failure, because a failed open may still
    // have given a handle.
    bool closed = sqlite3_close(database) == SQLITE_OK;
    std::string error;
    // The rename is tried only when building and closing both worked. An error text therefore
    // means that the rename itself failed; build errors were logged above.
    if (result != SQLITE_OK || !closed ||
        !platform::FileManager::defaultManager().moveItemAtPath(building, target, &error)) {
        if (!error.empty()) {
            debugLog("Failed to create writable database file with message '" + error + "'.");
        }
        if (platform::FileManager::defaultManager().fileExistsAtPath(building)) {
            platform::FileManager::defaultManager().removeItemAtPath(building);
        }
        return false;
    }
    return true;
}

bool AccountDataProvider::openProfilesDatabase() {
    // Never created here: a file that is missing after placement is not to be mistaken for an
    // empty database of version 1.
    if (!initializeExistingDatabase()) {
        debugLog("Failed to open database with message '" + lastErrorMessage() + "'.");
        // Closed after the message is read, since the message belongs to the connection.
        closeDatabase();
        return false;
    }
    return true;
}

// Service row -----------------------------------------------------------------------------

bool AccountDataProvider::tableExists(const char* table) {
    Statement statement = prepareUncachedStatement(
        "SELECT `name` FROM `sqlite_master` WHERE `type` = 'table' AND `name` = ?");
    sqliteBindString(statement, 1, table);
    return sqlite3Step(statement) == SQLITE_ROW;
}

bool AccountDataProvider::columnExists(const char* table, const char* column) {
    Statement statement =
        prepareUncachedStatement(std::string("PRAGMA table_info(`") + table + "`)");
    while (sqlite3Step(statement) == SQLITE_ROW) {
        if (sqliteColumnString(statement, 1) == column) {
            return true;
        }
    }
    return false;
}

// Gives nothing when the table cannot be read to its end, and an empty list when it has no
// profiles. Steps 3, 7 and 9 need the difference, since taking a failed read for an empty list
// would record the step as done without its work.
std::optional<std::vector<std::string>> AccountDataProvider::readProfileKeys() {
    Statement statement = prepareUncachedStatement("SELECT `primaryKey` FROM `account`");
    if (!statement) {
        return std::nullopt;
    }
    std::vector<std::string> keys;
    int result = SQLITE_ERROR;
    while ((result = sqlite3Step(statement)) == SQLITE_ROW) {
        keys.push_back(sqliteColumnString(statement, 0));
    }
    // The loop also ends on an error, and a list cut short must not pass for a complete one.
    if (result != SQLITE_DONE) {
        return std::nullopt;
    }
    return keys;
}

// Reads the version and switches and sorts the file into one of three states. It starts from
// Unreadable, so a closed database, a service table without a row and a version below 1 all end
// there.
ServiceRowState AccountDataProvider::getSystemInfo() {
    AccountSystemInfo info;
    ServiceRowState state = ServiceRowState::Unreadable;
    if (isOpen()) {
        Statement statement = prepareUncachedStatement("SELECT * FROM `service`");
        // Preparing fails when the table does not exist, which is expected of the oldest files, or
        // when the file is damaged; the checks inside tell the two apart.
        if (!statement) {
            // Databases before version 2 have no service row; they must still show a readable
            // profile table, or they are not the profiles database at all.
            if (!tableExists("service") && readProfileKeys()) {
                state = ServiceRowState::LegacyNoService;
            }
        } else if (sqlite3Step(statement) == SQLITE_ROW) {
            int columns = sqlite3_column_count(statement.handle());
            std::int32_t version = sqliteColumnInt(statement, 0);
            if (version >= 1) {
                info.versionNumber = version;
                // Columns are read by position, each only when it exists and the version is past
                // the step that adds it. A file of version 8 gives showIPadInfo, while the other
                // switches keep their defaults.
                if (columns > 1 && version > 6) {
                    info.showIPadInfo = sqliteColumnInt(statement, 1) != 0;
                }
                if (columns > 2 && version > 9) {
                    info.autoUpdateCurrency = sqliteColumnInt(statement, 2) != 0;
                }
                if (columns > 3 && version > 10) {
                    info.useiCloud = sqliteColumnInt(statement, 3) != 0;
                }
                if (columns > 4 && version > 12) {
                    info.showMacMessage = sqliteColumnInt(statement, 4) != 0;
                }
                state = ServiceRowState::Read;
            }
        }
    }
    // The lock is taken only after all reading is done, and info and state are stored together so
    // that readers do not see one without the other.
    std::lock_guard lock(stateMutex_);
    systemInfo_ = info;
    serviceRowState_ = state;
    return state;
}

// Writes the info held in memory into the service row, naming only the columns its version has; a
// statement with an unknown column would fail to prepare. Version 8 writes two values, version 12
// four and version 13 all five.
bool AccountDataProvider::updateSystemInfo() {
    AccountSystemInfo info = accountSystemInfo();
    const char* sql = nullptr;
    int values = 0;
    if (info.versionNumber < 7) {
        // No showIPadInfo column before step 6 has run.
        sql = "UPDATE `service` SET versionNumber=?";
        values = 1;
    } else if (info.versionNumber < 10) {
        sql = "UPDATE `service` SET versionNumber=?, showIPadInfo=?";
        values = 2;
    } else if (info.versionNumber == 10) {
        sql = "UPDATE `service` SET versionNumber=?, showIPadInfo= ?, `autoUpdateCurrency` = ?";
        values = 3;
    } else if (info.versionNumber < 13) {
        sql = "UPDATE `service` SET versionNumber=?, showIPadInfo= ?, `autoUpdateCurrency` = ?, "
              "`useiCloud` = ?";
        values = 4;
    } else {
        sql = "UPDATE `service` SET versionNumber=?, showIPadInfo= ?, `autoUpdateCurrency` = ?, "
              "`useiCloud` = ?, showMacMessage = ?";
        values = 5;
    }
    Statement statement = prepareStatement(sql);
    // The order must match the question marks in the statements above, because only the first
    // entries, as many as `values` says, are bound.
    const std::int32_t fields[] = {info.versionNumber, info.showIPadInfo ? 1 : 0,
                                   info.autoUpdateCurrency ? 1 : 0, info.useiCloud ? 1 : 0,
                                   info.showMacMessage ? 1 : 0};
    for (int index = 0; index < values; ++index) {
        sqliteBindInt(statement, index + 1, fields[index]);
    }
    if (sqlite3Step(statement) != SQLITE_DONE) {
        debugLog("Error: failed to update the database with message '" + lastErrorMessage() + "'.");
        return false;
    }
    return true;
}

// Migration chain -------------------------------------------------------------------------

void AccountDataProvider::stopMigration(const std::string& reason) {
    debugLog("cannot bring the profiles database '" + databasePath() + "' up to date: " + reason);
    // Tells init that the user has already had a message about the database.
    databaseAlertShown_ = true;
    storeHost()->showErrorAlert(localizedString("ErrorWorkDatabaseMessage"));
}

// Brings the file from its stored version to the current one, a step at a time. Step N leads from
// version N to N + 1, so a file of version 12 runs steps 12, 13 and 14. It stops at the first
// failure, keeping the steps before it.
bool AccountDataProvider::updateDatabaseVersion() {
    ServiceRowState state;
    std::int32_t version = 0;
    {
        std::lock_guard lock(stateMutex_);
        state = serviceRowState_;
        version = systemInfo_.versionNumber;
    }
    if (state == ServiceRowState::Unreadable) {
        // Not a failed step: the opening sequence tells the user and offers the rebuild.
        debugLog("cannot bring the profiles database '" + databasePath() +
                 "' up to date: the file cannot be opened or its version cannot be read");
        return false;
    }
    for (int step = version; step >= 1 && step < kCurrentVersion; ++step) {
        if (!runMigrationStep(step)) {
            stopMigration("step " + std::to_string(step) + " failed: " + lastErrorMessage());
            return false;
        }
        // Memory follows the file after each step, so updateSystemInfo below picks the statement
        // for the version reached. A file without a service table counts as read from here on,
        // since step 1 has made one.
        std::lock_guard lock(stateMutex_);
        systemInfo_.versionNumber = step + 1;
        serviceRowState_ = ServiceRowState::Read;
    }
    // Runs even when no step was needed; a row that cannot be written makes the whole call report
    // false.
    return updateSystemInfo();
}

// An existing column counts as success, so a step can run again on a table that already has it.
bool AccountDataProvider::addColumnIfMissing(const char* table, const char* column,
                                             const std::string& declaration) {
    if (columnExists(table, column)) {
        return true;
    }
    // Names and declaration go into the SQL text unchanged; a text value inside the declaration
    // must be quoted by the caller, as step 5 does.
    return execute(std::string("ALTER TABLE `") + table + "` ADD COLUMN `" + column + "` " +
                   declaration);
}

bool AccountDataProvider::runMigrationStep(int step) {
    // The file work of steps 3 and 7 cannot be rolled back; it is idempotent instead, and runs
    // before the savepoint that records the step as done.
    if (step == 3 && !migrationStep3()) {
        return false;
    }
    if (step == 7 && !migrationStep7()) {
        return false;
    }
    // Table changes and the new version number share one savepoint, so a step is recorded exactly
    // when its changes are kept. Returning false takes both back.
    return performInSavepoint([&] {
        bool done = true;
        switch (step) {
        case 1:
            done = migrationStep1();
            break;
        case 2:
            done = addColumnIfMissing("account", "email", "TEXT DEFAULT ''");
            break;
        case 5:
            done = migrationStep5();
            break;
        case 6:
            done = addColumnIfMissing("service", "showIPadInfo", "INTEGER DEFAULT 1");
            break;
        case 8:
            done = migrationStep8();
            break;
        case 9:
            done = migrationStep9();
            break;
        case 10:
            done = addColumnIfMissing("service", "useiCloud", "INTEGER DEFAULT 0");
            break;
        case 11:
            done = migrationStep11();
            break;
        case 12:
            done = migrationStep12();
            break;
        case 13:
            done = addColumnIfMissing("account", "typeDownloadDatabase", "INTEGER DEFAULT 2");
            break;
        case 14:
            done = addColumnIfMissing("account", "enableResetPassword", "INTEGER DEFAULT 1");
            break;
        default: // 3, 4 and 7 change no table
            break;
        }
        if (!done) {
            return false;
        }
        // Prepared only after the step's work because step 1 creates this table. Exactly one row
        // must change; a service table that is empty would otherwise let the step pass without a
        // record of it.
        Statement statement = prepareUncachedStatement("UPDATE `service` SET versionNumber=?");
        sqliteBindInt(statement, 1, step + 1);
        return sqlite3Step(statement) == SQLITE_DONE && changes() == 1;
    });
}

bool AccountDataProvider::migrationStep1() {
    if (!addColumnIfMissing("account", "enterAutomatically", "INTEGER DEFAULT 0")) {
        return false;
    }
    if (tableExists("service")) {
        return true;
    }
    // The row starts at 1, the version this step leads away from; runMigrationStep then raises it
    // to 2.
    return execute("CREATE TABLE `service` (`versionNumber` INTEGER DEFAULT 0)") &&
           execute("INSERT INTO `service` (`versionNumber`) VALUES (1)");
}

// Gathers what belongs to one profile from the documents folder into a folder named after its key:
// the database, its guide images, and the pictures and sounds of its transactions. Each move skips
// what is gone or already in place, so the method can pick up after an interruption.
void AccountDataProvider::moveProfileFilesIntoFolder(const std::string& key) {
    const std::string documents = documentsPath();
    const std::string folder = platform::appendingPathComponent(documents, key);
    createFolderIfMissing(folder);

    const std::string database = platform::appendingPathComponent(folder, kProfileDatabaseFileName);
    // The database must be in its new place before the transaction keys are read from it further
    // down.
    moveIfPresent(platform::appendingPathComponent(documents, key + ".sql"), database);

    const std::string guideImages = platform::appendingPathComponent(folder, "CustomGuideImages");
    createFolderIfMissing(guideImages);
    const std::string sharedImages = platform::appendingPathComponent(
        platform::appendingPathComponent(documents, "CustomGuideImages"), key);
    for (const std::string& entry : entriesOf(sharedImages)) {
        moveIfPresent(platform::appendingPathComponent(sharedImages, entry),
                      platform::appendingPathComponent(guideImages, entry));
    }
    removeFolderIfEmpty(sharedImages);

    const std::string objectsData = platform::appendingPathComponent(folder, "ObjectsData");
    createFolderIfMissing(objectsData);

    // Without a database there are no transaction keys, so no transaction folders can be matched
    // to this profile.
    if (!platform::FileManager::defaultManager().fileExistsAtPath(database)) {
        return;
    }
    for (const std::string& transactionKey : readTransactionKeys(database)) {
        // The key comes out of a database and becomes part of a path, so one with an unexpected
        // form is logged and passed over.
        if (!isPathSafeKey(transactionKey)) {
            debugLog("cannot move the files of transaction '" + transactionKey +
                     "': the key is not of the form of a record key");
            continue;
        }
        const std::string source = platform::appendingPathComponent(documents, transactionKey);
        if (!platform::FileManager::defaultManager().isDirectoryAtPath(source)) {
            continue;
        }
        const std::string target = platform::appendingPathComponent(objectsData, transactionKey);
        const std::string images = platform::appendingPathComponent(target, "images");
        const std::string sounds = platform::appendingPathComponent(target, "sounds");
        createFolderIfMissing(images);
        createFolderIfMissing(sounds);
        // The list of entries is taken once, before anything moves, so moving files does not
        // disturb the loop.
        for (const std::string& entry : entriesOf(source)) {
            if (isDotName(entry)) {
                continue;
            }
            if (std::size_t png = entry.find(".png"); png != std::string::npos) {
                moveIfPresent(platform::appendingPathComponent(source, entry),
                              platform::appendingPathComponent(images, entry));
                // A picture "a.png" may have a companion "a.ppng", which moves along with it. The
                // companion's own entry matches neither test, as "a.ppng" does not contain ".png",
                // so without this it would stay behind.
                std::string companion = entry;
                companion.replace(png, 4, ".ppng");
                moveIfPresent(platform::appendingPathComponent(source, companion),
                              platform::appendingPathComponent(images, companion));
            } else if (entry.find(".caf") != std::string::npos) {
                moveIfPresent(platform::appendingPathComponent(source, entry),
                              platform::appendingPathComponent(sounds, entry));
            }
        }
        // The folder stays when files of other kinds are left in it.
        removeFolderIfEmpty(source);
    }
}

// Fails only when the profile keys cannot be read. A key of the wrong form or a failed move is
// logged and does not hold up the other profiles.
bool AccountDataProvider::migrationStep3() {
    std::optional<std::vector<std::string>> keys = readProfileKeys();
    if (!keys) {
        return false;
    }
    for (const std::string& key : *keys) {
        if (!isPathSafeKey(key)) {
            debugLog("cannot make a folder for profile '" + key +
                     "': the key is not of the form of a profile key");
            continue;
        }
        // A hidden folder means a later step has dealt with this profile already.
        if (platform::FileManager::defaultManager().isDirectoryAtPath(
                platform::appendingPathComponent(documentsPath(), "." + key))) {
            continue;
        }
        moveProfileFilesIntoFolder(key);
    }
    // Can succeed only after the loop has emptied and removed the folders of the single profiles
    // in it.
    removeFolderIfEmpty(platform::appendingPathComponent(documentsPath(), "CustomGuideImages"));
    return true;
}

bool AccountDataProvider::migrationStep5() {
    // The app's display name becomes the column default and may contain a quote, so it is quoted
    // before it goes into the SQL text.
    std::string name = platform::Bundle::mainBundle().displayName();
    return addColumnIfMissing("account", "keywordForDesktop",
                              "TEXT DEFAULT '" + quotedSqlText(name) + "'");
}

// Renames a profile's folder from "K1" to ".K1", first moving its import files out to the
// documents folder. A folder that is not there counts as success, which also covers one renamed
// earlier.
bool AccountDataProvider::hideAccountPKFolder(const std::string& primaryKey) {
    if (!isPathSafeKey(primaryKey)) {
        debugLog("cannot hide the folder of profile '" + primaryKey +
                 "': the key is not of the form of a profile key");
        return false;
    }
    const std::string documents = documentsPath();
    const std::string folder = platform::appendingPathComponent(documents, primaryKey);
    if (!platform::FileManager::defaultManager().isDirectoryAtPath(folder)) {
        return true;
    }
    const std::string ofxFiles = platform::appendingPathComponent(folder, "OfxFiles");
    // These files have to leave before the rename, or they would vanish from the user's sight
    // together with the folder.
    for (const std::string& entry : entriesOf(ofxFiles)) {
        if (!isDotName(entry)) {
            moveIfPresent(platform::appendingPathComponent(ofxFiles, entry),
                          platform::appendingPathComponent(documents, entry));
        }
    }
    removeFolderIfEmpty(ofxFiles);
    const std::string hidden = platform::appendingPathComponent(documents, "." + primaryKey);
    // An existing hidden folder may hold the profile's books, so nothing is moved onto it and the
    // visible folder stays.
    if (platform::FileManager::defaultManager().fileExistsAtPath(hidden)) {
        debugLog("cannot hide the folder of profile '" + primaryKey + "': '" + hidden +
                 "' exists already");
        return false;
    }
    std::string error;
    if (!platform::FileManager::defaultManager().moveItemAtPath(folder, hidden, &error)) {
        debugLog(error);
        return false;
    }
    return true;
}

bool AccountDataProvider::hideAccountFolder(const std::shared_ptr<UserAccount>& profile) {
    // A null profile gives false and touches nothing.
    return profile && hideAccountPKFolder(profile->primaryKey());
}

bool AccountDataProvider::migrationStep7() {
    std::optional<std::vector<std::string>> keys = readProfileKeys();
    if (!keys) {
        return false;
    }
    for (const std::string& key : *keys) {
        // The result is not used: a folder that cannot be hidden is logged and does not keep the
        // other profiles or the step from going on.
        hideAccountPKFolder(key);
    }
    const std::string documents = documentsPath();
    const std::string backups = platform::appendingPathComponent(documents, "Backup");
    // Backups move from their own folder to the documents folder; one whose name is taken there
    // stays, and then the folder stays as well.
    for (const std::string& entry : entriesOf(backups)) {
        if (!isDotName(entry)) {
            moveIfPresent(platform::appendingPathComponent(backups, entry),
                          platform::appendingPathComponent(documents, entry));
        }
    }
    removeFolderIfEmpty(backups);
    moveIfPresent(platform::appendingPathComponent(documents, "settings.plist"),
                  platform::appendingPathComponent(documents, ".settings.plist"));
    moveIfPresent(platform::appendingPathComponent(documents, "Temp"),
                  platform::appendingPathComponent(documents, ".Temp"));
    return true;
}

// Moves the passwords out of the account table into the keychain and rebuilds the table without
// its password column. The keychain is not part of the savepoint, but after a rollback the old
// column is still there, so the next run writes the same passwords again.
bool AccountDataProvider::migrationStep8() {
    struct LegacyRow {
        std::string key;
        std::string password;
    };
    std::vector<LegacyRow> rows;
    {
        // The inner block ends the statement before the table is renamed and dropped, since SQLite
        // refuses to drop a table while a statement is still reading it. The password is column 0
        // here and the key column 1.
        Statement statement = prepareUncachedStatement("SELECT password, primaryKey FROM account");
        if (!statement) {
            return false;
        }
        int result = SQLITE_ERROR;
        while ((result = sqlite3Step(statement)) == SQLITE_ROW) {
            rows.push_back({sqliteColumnString(statement, 1), sqliteColumnString(statement, 0)});
        }
        if (result != SQLITE_DONE) {
            return false;
        }
    }
    // The table is made anew and the wanted columns are copied over, which also leaves out
    // enterAutomatically and keywordForDesktop.
    if (!execute("ALTER TABLE account RENAME TO tmpAccount") ||
        !execute("CREATE TABLE `account` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT "
                 "NOT NULL , `isLast` INTEGER NOT NULL  DEFAULT 0, `email` TEXT DEFAULT '')") ||
        !execute("INSERT INTO `account` SELECT `primaryKey`, `name`, `isLast`, `email` FROM "
                 "tmpAccount")) {
        return false;
    }
    // Each profile keeps its own password; a profile without one gets the first row's, which
    // older versions used for every profile.
    const std::string firstPassword = rows.empty() ? std::string() : rows.front().password;
    for (const LegacyRow& row : rows) {
        VaultItemKeeper item(kProfilePasswordService, std::nullopt, row.key);
        // With the passwords "a" and "" in two rows, both profiles end up with "a".
        if (!item.setPassword(row.password.empty() ? firstPassword : row.password)) {
            return false; // the passwords would be lost with the table: roll back
        }
    }
    return execute("DROP TABLE `tmpAccount`");
}

// Adds the cloud and currency columns and sees to it that each profile has its own keychain item.
bool AccountDataProvider::migrationStep9() {
    if (!addColumnIfMissing("account", "iCloud", "INTEGER DEFAULT 0") ||
        !addColumnIfMissing("account", "dateLastSendiCloud", "DOUBLE NOT NULL DEFAULT 0") ||
        !addColumnIfMissing("account", "dateLastChangeAccount", "DOUBLE NOT NULL DEFAULT 0") ||
        !addColumnIfMissing("account", "allDataSendToiCloud", "DOUBLE NOT NULL DEFAULT 1") ||
        !addColumnIfMissing("service", "autoUpdateCurrency", "INTEGER DEFAULT 1")) {
        return false;
    }
    std::optional<std::vector<std::string>> keys = readProfileKeys();
    if (!keys) {
        return false;
    }
    // With no profile there is no first key, and front() below needs one.
    if (keys->empty()) {
        return true;
    }
    // Before passwords were kept per profile, the one password was stored under the first
    // profile; profiles without an item of their own receive that one.
    VaultItemKeeper first(kProfilePasswordService, std::nullopt, keys->front());
    // "Not found" is an answer, any other failure is not. Stopping here keeps an unreadable
    // keychain from being taken for one without passwords.
    if (first.loadStatus() != platform::errSecSuccess &&
        first.loadStatus() != platform::errSecItemNotFound) {
        return false;
    }
    for (const std::string& key : *keys) {
        VaultItemKeeper item(kProfilePasswordService, std::nullopt, key);
        if (item.isStored()) {
            continue;
        }
        // Only an item known to be missing is written; one that merely could not be read makes the
        // step fail instead of being replaced.
        if (item.loadStatus() != platform::errSecItemNotFound ||
            !item.setPassword(first.password())) {
            return false;
        }
    }
    return true;
}

// Turns the cloud switch of each profile into a single one for the whole app, then rebuilds the
// account table without the old column.
bool AccountDataProvider::migrationStep11() {
    bool cloudUsed = false;
    {
        Statement statement =
            prepareUncachedStatement("SELECT * FROM `account` WHERE `iCloud` = 1 LIMIT 1");
        if (!statement) {
            return false;
        }
        // A row means that at least one profile used the cloud, and LIMIT 1 is enough for that.
        // Any other result than a row or the normal end is a failed read.
        int result = sqlite3Step(statement);
        if (result != SQLITE_ROW && result != SQLITE_DONE) {
            return false;
        }
        cloudUsed = result == SQLITE_ROW;
    }
    {
        Statement statement = prepareUncachedStatement("UPDATE `service` SET `useiCloud` = ?");
        sqliteBindInt(statement, 1, cloudUsed ? 1 : 0);
        if (sqlite3Step(statement) != SQLITE_DONE) {
            return false;
        }
    }
    // The switch was saved to the service row above, so the old column can go now. The chain stops
    // at the first failing statement, and the savepoint undoes those before it.
    bool rebuilt =
        execute("ALTER TABLE account RENAME TO __tmpAccount__") &&
        execute("CREATE TABLE `account` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT "
                "NOT NULL , `isLast` INTEGER NOT NULL  DEFAULT 0, `email` TEXT DEFAULT '', "
                "`dateLastSendiCloud` DOUBLE NOT NULL DEFAULT 0, `dateLastChangeAccount` DOUBLE "
                "NOT NULL DEFAULT 0, `allDataSendToiCloud` DOUBLE NOT NULL DEFAULT 1)") &&
        execute("INSERT INTO `account` SELECT `primaryKey`, `name`, `isLast`, `email`, "
                "`dateLastSendiCloud`, `dateLastChangeAccount`, `allDataSendToiCloud` FROM "
                "__tmpAccount__") &&
        execute("DROP TABLE `__tmpAccount__`");
    if (rebuilt) {
        std::lock_guard lock(stateMutex_);
        // Memory has to follow, because updateSystemInfo writes the info in memory over the
        // service row at the end of the migration and would otherwise put the old value back.
        systemInfo_.useiCloud = cloudUsed;
    }
    return rebuilt;
}

bool AccountDataProvider::migrationStep12() {
    return addColumnIfMissing("service", "showMacMessage", "INTEGER DEFAULT 0") &&
           addColumnIfMissing("account", "allFilesDownload", "INTEGER DEFAULT 0") &&
           addColumnIfMissing("account", "dateDownloadFile", "DOUBLE NOT NULL DEFAULT 0");
}

// Profiles ----------------------------------------------------------------------------------

std::shared_ptr<UserAccountSyncLogic> AccountDataProvider::accountLogic() {
    return getLogicForType<UserAccount>();
}

void AccountDataProvider::reloadLastAccount() {
    // Sets null when the list has no last profile to give.
    setLastAccount(accountLogic()->getLastAccount());
}

bool AccountDataProvider::accountExistsByPrimaryKey(const std::string& primaryKey) {
    return accountLogic()->accountExistsByPrimaryKey(primaryKey);
}

// Gives nothing when the profile is not listed or the read fails, so a caller can tell that apart
// from a stored "no".
std::optional<bool> AccountDataProvider::booksOnDevice(const std::string& primaryKey) {
    Statement statement =
        prepareStatement("SELECT `booksOnDevice` FROM `account` WHERE `primaryKey` = ?");
    sqliteBindString(statement, 1, primaryKey);
    if (sqlite3Step(statement) != SQLITE_ROW) {
        return std::nullopt;
    }
    return sqliteColumnInt(statement, 0) != 0;
}

void AccountDataProvider::setBooksOnDevice(const std::string& primaryKey) {
    // The second condition leaves a row that is already marked untouched, so repeated calls write
    // nothing.
    Statement statement = prepareStatement("UPDATE `account` SET `booksOnDevice` = 1 WHERE "
                                           "`primaryKey` = ? AND `booksOnDevice` = 0");
    sqliteBindString(statement, 1, primaryKey);
    if (sqlite3Step(statement) != SQLITE_DONE) {
        debugLog("Error: failed to update with message '" + lastErrorMessage() + "'.");
    }
}

std::int32_t AccountDataProvider::getStatisticProfileCount() {
    Statement statement = prepareStatement("SELECT count(`primaryKey`) FROM `account`");
    if (sqlite3Step(statement) != SQLITE_ROW) {
        return 0;
    }
    return sqliteColumnInt(statement, 0);
}

// Checks a typed password and tells the user about a failure itself, so callers need only the
// result. An unreadable keychain is dealt with first, then the normal comparison, then the count
// of wrong entries.
bool AccountDataProvider::checkPassword(std::string_view typed,
                                        const std::shared_ptr<UserAccount>& profile) {
    if (profile && profile->passwordUnreadable()) {
        // The keychain may read again by now; until it does the profile stays locked.
        accountLogic()->reloadFromDataBase(profile);
        if (restorePasswordLostByTheKeychain(typed, profile)) {
            countInvalidPasswordEntry_ = 0;
            return true;
        }
        // A profile whose list row keeps its verifier had the typed password checked against
        // it: a wrong one is told as a wrong password. Without a verifier nothing can tell.
        const auto& reason = profile->passwordUnreadable();
        const auto verifier = PasswordVerifier::fromString(profile->storedPasswordVerifier());
        // Shown when no verifier can judge the password, or when the password is right but could
        // not be restored. It returns before the counter, so this case does not count as a wrong
        // entry.
        if (reason && (!verifier || verifier->matches(typed))) {
            std::string message = localizedString("KeychainUnreadableMessage");
            if (auto mark = message.find("%@"); mark != std::string::npos)
                message.replace(mark, 2, *reason);
            storeHost()->showErrorAlert(message);
            return false;
        }
    }
    if (profile && profile->accountPasswordEqual(typed)) {
        countInvalidPasswordEntry_ = 0;
        return true;
    }
    // The counter is compared before it is raised: the first three wrong entries show the error,
    // and the fourth offers recovery if the profile allows it. A correct password sets the counter
    // back to 0.
    if (countInvalidPasswordEntry_ >= 3 && profile && profile->enableResetPassword()) {
        profileServices()->offerPasswordRecovery();
    } else {
        storeHost()->showErrorAlert(localizedString("ErrorLoginMessage"));
    }
    ++countInvalidPasswordEntry_;
    return false;
}

// Puts a password back into the keychain after it could not be read there, with the stored
// verifier as proof that the typed one is right. It returns true only when the profile can be
// opened.
bool AccountDataProvider::restorePasswordLostByTheKeychain(
    std::string_view typed, const std::shared_ptr<UserAccount>& profile) {
    if (!profile->passwordUnreadable())
        return false;
    std::optional<PasswordVerifier> verifier =
        PasswordVerifier::fromString(profile->storedPasswordVerifier());
    // Nothing is changed before the password is proved. Without a verifier, or with an empty
    // entry, the keychain is left as it is.
    if (!verifier || typed.empty() || !verifier->matches(typed))
        return false;
    if (profile->passwordWrapper()->loadFailed()) {
        // The owner typed the password: a keychain that cannot be read (damaged, or its key
        // changed, cut short or readable by others) is set aside, kept as ".damaged" beside the
        // new one. What it held for the banks is lost and asked for again when next needed; the
        // user hears so once, now.
        auto keychain = platform::Keychain::defaultKeychain();
        // Needed only when the keychain as a whole failed to load; if it loads, the password is
        // simply stored again further down.
        if (keychain->setAsideUnreadableKeychain() != platform::errSecSuccess) {
            debugLog("cannot set the unreadable keychain aside: " + keychain->lastError());
            return false;
        }
        debugLog("The keychain could not be read (" + *profile->passwordUnreadable() +
                 "); profile '" + profile->primaryKey() + "' opened with its password and a new " +
                 "keychain was made.");
        // The wrapper still carries the failed load, so it is dropped and the next call to
        // passwordWrapper() shows whether the new keychain works.
        profile->forgetPasswordWrapper();
        if (profile->passwordWrapper()->loadFailed())
            return false;
        storeHost()->showErrorAlert(localizedString("KeychainRenewedMessage"));
    }
    const std::string password(typed);
    // The mark is cleared before the password is set, so the profile counts as readable again when
    // it is saved below.
    profile->setPasswordUnreadable(std::nullopt);
    profile->setPassword(password);
    profile->setStoredPasswordVerifier(profile->storedPasswordVerifier(), password);
    debugLog("The password of profile '" + profile->primaryKey() +
             "' was typed again and is stored in the keychain anew.");
    // Saves the restored profile through the account logic; until this call the changes were made
    // only on the profile object.
    accountLogic()->editAccount(profile, false);
    return true;
}

// Returns a shared pointer copied under the lock, so the profile stays alive for the caller even
// if another one is set meanwhile.
std::shared_ptr<UserAccount> AccountDataProvider::lastAccount() const {
    std::lock_guard lock(stateMutex_);
    return lastAccount_;
}

void AccountDataProvider::setLastAccount(std::shared_ptr<UserAccount> profile) {
    std::lock_guard lock(stateMutex_);
    lastAccount_ = std::move(profile);
}

AccountSystemInfo AccountDataProvider::accountSystemInfo() const {
    std::lock_guard lock(stateMutex_);
    return systemInfo_;
}

// Changes the info in memory only; updateSystemInfo has to be called for it to reach the database.
void AccountDataProvider::setAccountSystemInfo(const AccountSystemInfo& info) {
    std::lock_guard lock(stateMutex_);
    systemInfo_ = info;
}

} // namespace ledrix
