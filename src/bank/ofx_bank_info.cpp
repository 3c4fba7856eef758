/*
 * Holds what is needed to reach a bank's OFX server and keeps the list of known banks in the
 * ofxBankInfo table. The institution number divides that table: -1 marks the user's own banks, 0
 * and above the presets, while the demo bank is built in memory and joins the lists there. Adding
 * and editing first bring the URL to https, and the queries for bank lists share one row reader
 * that depends on column order. updateDatabase builds on these methods: it clears unused presets,
 * then merges the preset file into what is left. The table operations give false or an empty list
 * when there is no provider.
 */
#include "bank/ofx_bank_info.h"

#include "store/balance.h"
#include "store/base_object.h"
#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/statement.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace ledrix {
namespace {

constexpr const char* kDemoBankLocationKey = "ofxDemoBankLocation";

// A row copied out of the preset file, so that the file is closed again before the store is
// changed.
struct PresetBank {
    std::int32_t institutionId = 0;
    std::string bankName, fiId, fiOrg, fiUrl, fiBrokerId;
};

// SQLite gives a null pointer for a NULL column, from which a std::string must not be built. The
// text is copied because the pointer is valid only until the next step or finalize.
std::string presetColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// The whole preset list, ordered by institution number; none when the file cannot be opened or
// read to its end.
std::optional<std::vector<PresetBank>> readPresetList(const std::string& path) {
    sqlite3* database = nullptr;
    // Opened read-only, so a wrong path fails here instead of creating an empty database.
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        debugLog("Error: cannot open the preset bank list '" + path + "'.");
        // SQLite usually hands out a connection even when opening fails, and it must be closed
        // too; closing a null one does nothing.
        sqlite3_close(database);
        return std::nullopt;
    }
    sqlite3_stmt* statement = nullptr;
    std::optional<std::vector<PresetBank>> banks;
    // The ascending order is a precondition of the merge in updateDatabase. Columns are read by
    // position, so fewer than six count as an unreadable list.
    if (sqlite3_prepare_v2(database, "SELECT * FROM `bankinfo` ORDER BY institutionId ASC", -1,
                           &statement, nullptr) == SQLITE_OK &&
        sqlite3_column_count(statement) >= 6) {
        // Engaged before the first row, so a list without rows is a valid empty list and not a
        // failure.
        banks.emplace();
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            PresetBank bank;
            bank.institutionId = sqlite3_column_int(statement, 0);
            bank.bankName = presetColumnText(statement, 1);
            bank.fiId = presetColumnText(statement, 2);
            bank.fiOrg = presetColumnText(statement, 3);
            bank.fiUrl = presetColumnText(statement, 4);
            bank.fiBrokerId = presetColumnText(statement, 5);
            banks->push_back(std::move(bank));
        }
        // The loop also ends on a read error. The rows read so far are then dropped, because
        // updateDatabase would otherwise take a partial list for the complete one.
        if (step != SQLITE_DONE)
            banks.reset();
    }
    if (!banks)
        debugLog("Error: cannot read the preset bank list '" + path +
                 "': " + sqlite3_errmsg(database));
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one. Finalizing null, after a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return banks;
}

std::string lowerCaseBankText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// The new key is replaced when a row is loaded. The application id and version have no column in
// the table, so banks read from it keep these defaults.
OfxBankInfo::OfxBankInfo()
    : primaryKey(BaseObject::generateNewPrimaryKey()), ofxAppId("QWIN"), ofxAppVersion("2200") {}

// An empty bank name marks an account without a connection and gives null. The result has a fresh
// primary key, so it is not tied to a row of ofxBankInfo.
std::shared_ptr<OfxBankInfo>
OfxBankInfo::ofxBankInfoFromCashFlow(const std::shared_ptr<Balance>& account) {
    if (!account || account->ofx().bankName.empty())
        return nullptr;
    auto bank = std::make_shared<OfxBankInfo>();
    const Balance::OfxFields& ofx = account->ofx();
    bank->bankName = ofx.bankName;
    bank->fiId = ofx.fiId;
    bank->fiOrg = ofx.fiOrganization;
    bank->fiUrl = ofx.fiUrl;
    bank->fiBrokerId = ofx.fiBrokerId;
    bank->ofxUser = ofx.user;
    bank->ofxPassword = account->ofxPassword();
    bank->ofxAppId = ofx.appId;
    bank->ofxAppVersion = ofx.appVersion;
    return bank;
}

// A stored setting wins, then the bundled sample, then a fixed file URL when the bundle lacks the
// sample. An empty setting counts as unset. The lookup runs anew on each call, so a changed
// setting takes effect at once.
std::string OfxBankInfo::demoBankLocation() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (auto stored = defaults->stringForKey(kDemoBankLocationKey); stored && !stored->empty())
        return *stored;
    const auto sample = platform::Bundle::mainBundle().pathForResource("DemoBankStatement", "ofx");
    return sample ? "file://" + *sample : std::string("file:///DemoBankStatement.ofx");
}

// Callers share one object for the life of the process, so a change made through one pointer is
// seen through the others.
std::shared_ptr<OfxBankInfo> OfxBankInfo::demoBankInfo() {
    static const std::shared_ptr<OfxBankInfo> demo = [] {
        auto bank = std::make_shared<OfxBankInfo>();
        bank->bankName = "Demo Bank";
        bank->fiId = "demo";
        bank->fiOrg = "demo";
        bank->institutionId = 0;
        return bank;
    }();
    // The one field that follows a setting; the download queue may ask at the same time.
    static std::mutex locationMutex;
    // Worked out before the lock is taken, so that settings and bundle are not read while holding
    // it.
    std::string location = demoBankLocation();
    std::lock_guard lock(locationMutex);
    if (demo->fiUrl != location)
        demo->fiUrl = std::move(location);
    return demo;
}

// All four values must match, so a user's bank that merely carries the demo name is still asked
// over the network.
bool OfxBankInfo::isDemoBankInfo() const {
    return fiId == "demo" && fiOrg == "demo" && bankName == "Demo Bank" &&
           fiUrl == demoBankLocation();
}

// Gives null when nothing was saved. Password, application id and version are not among the saved
// fields and keep what the constructor gave them.
std::shared_ptr<OfxBankInfo> OfxBankInfo::testOfxBankInfo() {
    auto stored = platform::UserDefaults::standardUserDefaults()->dictionaryForKey("BankInfo");
    if (!stored)
        return nullptr;
    // A missing key and a value that is not a string both give an empty text.
    auto text = [&](const char* key) {
        const platform::PropertyListValue* found = stored->find(key);
        if (!found)
            return std::string();
        const std::string* value = found->asString();
        return value ? *value : std::string();
    };
    auto bank = std::make_shared<OfxBankInfo>();
    bank->bankName = text("bankName");
    bank->fiId = text("fiId");
    bank->fiOrg = text("fiOrganization");
    bank->fiUrl = text("fiUrl");
    bank->fiBrokerId = text("fiBrokerId");
    bank->ofxUser = text("ofxUser");
    bank->institutionId = 0;
    return bank;
}

// The keys must stay the same as those testOfxBankInfo reads; note "fiOrganization" for fiOrg. The
// institution number is not saved and reads back as 0.
void OfxBankInfo::setTestOfxBankInfo(const OfxBankInfo& bank) {
    platform::PropertyListDictionary stored;
    stored.set("bankName", platform::PropertyListValue(bank.bankName));
    stored.set("fiId", platform::PropertyListValue(bank.fiId));
    stored.set("fiOrganization", platform::PropertyListValue(bank.fiOrg));
    stored.set("fiUrl", platform::PropertyListValue(bank.fiUrl));
    stored.set("fiBrokerId", platform::PropertyListValue(bank.fiBrokerId));
    stored.set("ofxUser", platform::PropertyListValue(bank.ofxUser));
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(platform::PropertyListValue(std::move(stored)), "BankInfo");
    defaults->synchronize();
}

// --- OfxBankInfoLogic ------------------------------------------------------------------------

void OfxBankInfoLogic::reloadFromDataBase(OfxBankInfo& bank, const Statement& statement) const {
    // The positions rely on SELECT * giving the columns in the order addObject names them. The
    // broker id is third here but last in the preset file, so the two readers cannot stand in for
    // each other. User and password are left as they were.
    bank.primaryKey = sqliteColumnString(statement, 0);
    bank.bankName = sqliteColumnString(statement, 1);
    bank.fiBrokerId = sqliteColumnString(statement, 2);
    bank.fiId = sqliteColumnString(statement, 3);
    bank.fiOrg = sqliteColumnString(statement, 4);
    bank.fiUrl = sqliteColumnString(statement, 5);
    bank.institutionId = sqliteColumnInt(statement, 6);
}

// Makes a new object per row, so two queries give separate copies and an edit to one does not show
// in the other.
std::shared_ptr<OfxBankInfo>
OfxBankInfoLogic::getObjectWithStatement(const Statement& statement) const {
    auto bank = std::make_shared<OfxBankInfo>();
    reloadFromDataBase(*bank, statement);
    return bank;
}

// The scheme is compared in lower case, but the rest of the URL keeps its spelling. A plain http
// scheme is swapped for https by cutting its 7 characters, and a URL without a scheme gets https
// in front. An empty URL ends up as the bare scheme.
void OfxBankInfoLogic::checkPrefix(OfxBankInfo& bank) {
    const std::string lower = lowerCaseBankText(bank.fiUrl);
    if (lower.starts_with("https://"))
        return;
    if (lower.starts_with("http://")) {
        bank.fiUrl = "https://" + bank.fiUrl.substr(7);
        return;
    }
    bank.fiUrl = "https://" + bank.fiUrl;
}

// The caller's object itself gets the corrected URL, even when no provider is there and nothing is
// stored.
bool OfxBankInfoLogic::addObject(OfxBankInfo& bank) {
    checkPrefix(bank);
    auto store = provider();
    if (!store)
        return false;
    Statement insert = store->prepareStatement(
        "INSERT INTO `ofxBankInfo` (`primaryKey`, `bankName`, `fiBrokerId`, `fiId`, `fiOrg`, "
        "`fiUrl`, `institutionId`) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // Parameters count from 1 and follow the column list above, whereas the result columns in
    // reloadFromDataBase count from 0.
    sqliteBindString(insert, 1, bank.primaryKey);
    sqliteBindString(insert, 2, bank.bankName);
    sqliteBindString(insert, 3, bank.fiBrokerId);
    sqliteBindString(insert, 4, bank.fiId);
    sqliteBindString(insert, 5, bank.fiOrg);
    sqliteBindString(insert, 6, bank.fiUrl);
    sqliteBindInt(insert, 7, bank.institutionId);
    return store->sqlite3Step(insert) == SQLITE_DONE;
}

// True means that the statement ran: an UPDATE that matches no row also ends in SQLITE_DONE. The
// key is bound last because it stands in the WHERE clause.
bool OfxBankInfoLogic::editObject(OfxBankInfo& bank) {
    checkPrefix(bank);
    auto store = provider();
    if (!store)
        return false;
    Statement update = store->prepareStatement(
        "UPDATE `ofxBankInfo` SET `bankName`=?, `fiBrokerId`=?, `fiId`=?, `fiOrg`=?, `fiUrl`=?, "
        "`institutionId`=? WHERE `primaryKey`=?");
    sqliteBindString(update, 1, bank.bankName);
    sqliteBindString(update, 2, bank.fiBrokerId);
    sqliteBindString(update, 3, bank.fiId);
    sqliteBindString(update, 4, bank.fiOrg);
    sqliteBindString(update, 5, bank.fiUrl);
    sqliteBindInt(update, 6, bank.institutionId);
    sqliteBindString(update, 7, bank.primaryKey);
    return store->sqlite3Step(update) == SQLITE_DONE;
}

// As with editing, a key that matches no row still gives true.
bool OfxBankInfoLogic::deleteObject(const OfxBankInfo& bank) {
    auto store = provider();
    if (!store)
        return false;
    Statement remove = store->prepareStatement("DELETE FROM `ofxBankInfo` WHERE `primaryKey`=?");
    sqliteBindString(remove, 1, bank.primaryKey);
    return store->sqlite3Step(remove) == SQLITE_DONE;
}

// On false the object is unchanged, since fields are written only once a row has been found.
bool OfxBankInfoLogic::reloadObject(OfxBankInfo& bank) {
    auto store = provider();
    if (!store)
        return false;
    Statement select = store->prepareStatement("SELECT * FROM `ofxBankInfo` WHERE `primaryKey`=?");
    sqliteBindString(select, 1, bank.primaryKey);
    if (store->sqlite3Step(select) != SQLITE_ROW)
        return false;
    reloadFromDataBase(bank, select);
    return true;
}

// The SQL runs without bound values, so callers pass fixed text, and it must select all columns in
// table order for getObjectWithStatement.
OfxBankInfoLogic::Banks OfxBankInfoLogic::banksWhere(const std::string& sql) const {
    Banks banks;
    auto store = provider();
    if (!store)
        return banks;
    Statement select = store->prepareStatement(sql);
    while (store->sqlite3Step(select) == SQLITE_ROW)
        banks.push_back(getObjectWithStatement(select));
    return banks;
}

OfxBankInfoLogic::Banks OfxBankInfoLogic::getUserBankInfoArray() {
    return banksWhere("SELECT * FROM `ofxBankInfo` WHERE `institutionId`=-1 ORDER BY `bankName`");
}

// The order by number is needed by updateDatabase, which walks this array alongside the preset
// list.
OfxBankInfoLogic::Banks OfxBankInfoLogic::getPresetBankInfoArray() {
    return banksWhere(
        "SELECT * FROM `ofxBankInfo` WHERE `institutionId`<>-1 ORDER BY `institutionId` ASC");
}

OfxBankInfoLogic::Banks OfxBankInfoLogic::getBankInfoArray() {
    Banks banks{OfxBankInfo::demoBankInfo()};
    for (auto& preset : banksWhere("SELECT * FROM `ofxBankInfo` WHERE `institutionId`>=0"))
        banks.push_back(std::move(preset));
    // Names compare byte by byte, so capitals come before small letters: "Zed" precedes "alpha".
    // The stable sort keeps the demo bank, added first, ahead of a preset with the same name.
    std::stable_sort(banks.begin(), banks.end(),
                     [](const auto& a, const auto& b) { return a->bankName < b->bankName; });
    return banks;
}

// The user's banks form a block of their own at the top; the two parts are sorted separately and
// not mixed.
OfxBankInfoLogic::Banks OfxBankInfoLogic::getDisplayArray() {
    Banks banks = getUserBankInfoArray();
    for (auto& bank : getBankInfoArray())
        banks.push_back(std::move(bank));
    return banks;
}

// Looks at user and preset rows alike. The demo bank is not a row, so its name is found only if
// some stored bank also has it.
bool OfxBankInfoLogic::isExistBankInfoWithBankName(const std::string& name) {
    auto store = provider();
    if (!store)
        return false;
    Statement select =
        store->prepareStatement("SELECT 1 FROM `ofxBankInfo` WHERE `bankName`=? LIMIT 1");
    sqliteBindString(select, 1, name);
    return store->sqlite3Step(select) == SQLITE_ROW;
}

// A preset stays while an account in balance still refers to its fiId; user banks, at -1, are not
// touched. The NULL filter is essential: with a NULL in the list, NOT IN is never true and no
// preset would be deleted.
bool OfxBankInfoLogic::deleteAllPresetAndUnUsedBank() {
    auto store = provider();
    if (!store)
        return false;
    Statement remove = store->prepareStatement(
        "DELETE FROM `ofxBankInfo` WHERE `institutionId`>=0 AND `fiId` NOT IN "
        "(SELECT `ofxfiid` FROM `balance` WHERE `ofxfiid` IS NOT NULL)");
    return store->sqlite3Step(remove) == SQLITE_DONE;
}

bool OfxBankInfoLogic::updateDatabase(const std::optional<std::string>& presetListPath) {
    auto store = provider();
    if (!store)
        return false;
    const std::optional<std::string> path =
        presetListPath ? presetListPath
                       : platform::Bundle::mainBundle().pathForResource("bankinfos", "sql");
    if (!path) {
        debugLog("Error: the preset bank list is missing.");
        return false;
    }
    // Read in full before the savepoint opens, so an unreadable list leaves the stored banks as
    // they are.
    const std::optional<std::vector<PresetBank>> presets = readPresetList(*path);
    if (!presets)
        return false;
    return store->performInSavepoint([&] {
        if (!deleteAllPresetAndUnUsedBank())
            return false;
        // Must follow the delete. Rows read earlier could be gone by now, and editing a missing
        // row still gives true, so that preset would be lost without a sign.
        const Banks stored = getPresetBankInfoArray();
        auto cursor = stored.begin();
        for (const PresetBank& preset : *presets) {
            // Both sequences ascend by number, so one pass is enough. With 3 and 7 stored and
            // presets 1, 3 and 5: 1 is added, 3 is edited and the cursor moves to 7, 5 is added.
            // Row 7 is no longer in the list but stays, because an account uses it.
            while (cursor != stored.end() && (*cursor)->institutionId < preset.institutionId)
                ++cursor;
            if (cursor != stored.end() && (*cursor)->institutionId == preset.institutionId) {
                // Edited in place so that the row keeps its primary key while its details are
                // renewed.
                OfxBankInfo& bank = **cursor;
                bank.bankName = preset.bankName;
                bank.fiId = preset.fiId;
                bank.fiOrg = preset.fiOrg;
                bank.fiUrl = preset.fiUrl;
                bank.fiBrokerId = preset.fiBrokerId;
                if (!editObject(bank))
                    return false;
                ++cursor;
                continue;
            }
            // A number not yet stored becomes a new row under the key made by the constructor.
            OfxBankInfo bank;
            bank.institutionId = preset.institutionId;
            bank.bankName = preset.bankName;
            bank.fiId = preset.fiId;
            bank.fiOrg = preset.fiOrg;
            bank.fiUrl = preset.fiUrl;
            bank.fiBrokerId = preset.fiBrokerId;
            if (!addObject(bank))
                return false;
        }
        return true;
    });
}

} // namespace ledrix
