/*
 * Gives each profile test its own Documents folder, keychain, store host and recording services,
 * and writes account databases as they looked at a given version. SetUp puts these in place of the
 * process-wide ones and TearDown takes them out again, so code under test reaches them without
 * being handed anything. The file helpers take paths relative to that Documents folder. For a
 * database, the column lists of the version decide the tables, and one SQL script creates and
 * fills them.
 */
#include "profiles_test_support.h"

#include "store/user_account.h"
#include "store_test_support.h"

#include "platform/foundation/file_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ledrix::testing {

// An entry reads like "send KEY 2", with the action as its number. Deletions have the same form,
// so a test can tell from the text which state the profile was in at the call.
void RecordingProfileServices::sendAccountToiCloud(const std::shared_ptr<UserAccount>& profile) {
    record("send " + profile->primaryKey() + " " + std::to_string(profile->action()));
}

void RecordingProfileServices::deleteAccountFromiCloud(
    const std::shared_ptr<UserAccount>& profile) {
    record("delete " + profile->primaryKey() + " " + std::to_string(profile->action()));
}

void RecordingProfileServices::createBackup(const std::shared_ptr<UserAccount>& profile,
                                            bool autoCreated) {
    // Only an automatic backup gets the " auto" ending; one asked for by the user ends with the
    // key.
    record("backup " + profile->primaryKey() + (autoCreated ? " auto" : ""));
}

void ProfilesTest::SetUp() {
    PlatformTest::SetUp();
    auto& files = platform::FileManager::defaultManager();
    // Must be read before the new folder is set, since the file manager is shared by the whole
    // process and TearDown restores this value.
    previousDocuments_ = files.documentsDirectory();
    documents_ = folder_.path("Documents");
    std::filesystem::create_directories(documents_);
    files.setDocumentsDirectory(documents_);
    // The fixture keeps the store as well as the keychain built on it. A test can make the store
    // fail or look at its raw items while the tested code goes through the default keychain.
    keychainStore_ = std::make_shared<SwitchableKeychainStore>();
    keychain_ = std::make_shared<platform::Keychain>(keychainStore_);
    platform::Keychain::setDefaultKeychain(keychain_);
    host_ = std::make_shared<RecordingStoreHost>();
    setStoreHost(host_);
    services_ = std::make_shared<RecordingProfileServices>();
    setProfileServices(services_);
    registerUserAccountArchiveClass();
}

void ProfilesTest::TearDown() {
    // Work still queued may use the services, the host or the keychain, so it has to finish before
    // they are removed below.
    runUntilIdle();
    setProfileServices(nullptr);
    setStoreHost(nullptr);
    platform::Keychain::setDefaultKeychain(nullptr);
    platform::FileManager::defaultManager().setDocumentsDirectory(previousDocuments_);
    PlatformTest::TearDown();
}

std::string ProfilesTest::documentsPath(const std::string& relative) const {
    // The argument must be relative: an absolute path on the right of `/` would replace the
    // Documents part.
    return (std::filesystem::path(documents_) / relative).string();
}

std::string ProfilesTest::writeFile(const std::string& relative, const std::string& contents) {
    std::filesystem::path path = documentsPath(relative);
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the contents are written out
    // before the path is returned. A file already there is replaced.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

bool ProfilesTest::exists(const std::string& relative) const {
    return std::filesystem::exists(documentsPath(relative));
}

// A missing file reads as empty text, just as an empty one does; exists() tells them apart.
std::string ProfilesTest::readFile(const std::string& relative) const {
    std::ifstream stream(documentsPath(relative), std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

std::vector<std::string> ProfilesTest::documentsTree() const {
    std::vector<std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(documents_)) {
        std::string relative = std::filesystem::relative(entry.path(), documents_).string();
        // The slash sets folders apart from files of the same name. Hidden entries are listed too,
        // among them profile folders, whose names start with a dot. Sorting is needed because the
        // iteration order is unspecified.
        tree.push_back(entry.is_directory() ? relative + "/" : relative);
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::vector<std::string> accountColumnsAtVersion(int version) {
    std::vector<std::string> columns = {"primaryKey", "name", "isLast"};
    // Up to version 8 the table grows from the password column on. Version 9 drops password,
    // enterAutomatically and keywordForDesktop and keeps email, which is why email is added again
    // after this branch.
    if (version <= 8) {
        columns.push_back("password");
        if (version >= 2)
            columns.push_back("enterAutomatically");
        if (version >= 3)
            columns.push_back("email");
        if (version >= 6)
            columns.push_back("keywordForDesktop");
        return columns;
    }
    columns.push_back("email");
    // Version 9 ends with four columns, versions 10 and 11 with eight. From 12 on the iCloud
    // column is gone while the other three stay, so version 12 has seven columns and version 15
    // eleven.
    if (version <= 11) {
        if (version >= 10) {
            columns.insert(columns.end(), {"iCloud", "dateLastSendiCloud", "dateLastChangeAccount",
                                           "allDataSendToiCloud"});
        }
        return columns;
    }
    columns.insert(columns.end(),
                   {"dateLastSendiCloud", "dateLastChangeAccount", "allDataSendToiCloud"});
    if (version >= 13)
        columns.insert(columns.end(), {"allFilesDownload", "dateDownloadFile"});
    if (version >= 14)
        columns.push_back("typeDownloadDatabase");
    if (version >= 15)
        columns.push_back("enableResetPassword");
    return columns;
}

// Columns are only ever added here, so version 10 has versionNumber, showIPadInfo and
// autoUpdateCurrency. Version 1 gives an empty list, which means there is no service table.
std::vector<std::string> serviceColumnsAtVersion(int version) {
    std::vector<std::string> columns;
    if (version >= 2)
        columns.push_back("versionNumber");
    if (version >= 7)
        columns.push_back("showIPadInfo");
    if (version >= 10)
        columns.push_back("autoUpdateCurrency");
    if (version >= 11)
        columns.push_back("useiCloud");
    if (version >= 13)
        columns.push_back("showMacMessage");
    return columns;
}

namespace {

std::string declarationOf(const std::string& column) {
    if (column == "primaryKey")
        return "TEXT PRIMARY KEY NOT NULL";
    if (column == "name")
        return "TEXT NOT NULL";
    if (column == "isLast")
        return "INTEGER NOT NULL DEFAULT 0";
    if (column == "password" || column == "email" || column == "keywordForDesktop")
        return "TEXT DEFAULT ''";
    // allDataSendToiCloud is declared like the dates. Without its mention here it would fall
    // through to the last line and become an INTEGER that may be null.
    if (column.starts_with("date") || column == "allDataSendToiCloud")
        return "DOUBLE NOT NULL DEFAULT 0";
    return "INTEGER DEFAULT 0";
}

// Makes an SQL text literal by doubling each single quote, so O'Neil becomes 'O''Neil' and does
// not end the literal early.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c;
        if (c == '\'')
            result += '\'';
    }
    return result + "'";
}

} // namespace

void writeProfilesDatabase(const std::string& path, int version,
                           const std::vector<LegacyProfile>& profiles) {
    std::vector<std::string> accountColumns = accountColumnsAtVersion(version);
    std::ostringstream sql;
    sql << "CREATE TABLE `account` (";
    for (std::size_t i = 0; i < accountColumns.size(); ++i) {
        sql << (i ? ", " : "") << "`" << accountColumns[i] << "` "
            << declarationOf(accountColumns[i]);
    }
    sql << ");\n";
    std::vector<std::string> serviceColumns = serviceColumnsAtVersion(version);
    if (!serviceColumns.empty()) {
        sql << "CREATE TABLE `service` (";
        for (std::size_t i = 0; i < serviceColumns.size(); ++i) {
            sql << (i ? ", " : "") << "`" << serviceColumns[i] << "` INTEGER DEFAULT 0";
        }
        // Just the version number is given; the other service columns take their default of 0.
        sql << ");\nINSERT INTO `service` (`versionNumber`) VALUES (" << version << ");\n";
    }
    // These two conditions repeat what accountColumnsAtVersion() decides about password and
    // iCloud. They have to change together, or the INSERT would name a column that the table
    // lacks.
    bool hasPassword = version <= 8;
    bool hasCloudFlag = version == 10 || version == 11;
    for (const LegacyProfile& profile : profiles) {
        // Values follow the order of the names, and the columns left out fall back to their
        // defaults. Password and iCloud never appear together, as their version ranges do not
        // overlap. At version 9 or from 12 on, both fields of the given profile are ignored.
        sql << "INSERT INTO `account` (`primaryKey`, `name`, `isLast`"
            << (hasPassword ? ", `password`" : "") << (hasCloudFlag ? ", `iCloud`" : "")
            << ") VALUES (" << quoted(profile.key) << ", " << quoted(profile.name) << ", "
            << (profile.isLast ? 1 : 0);
        if (hasPassword)
            sql << ", " << quoted(profile.password);
        if (hasCloudFlag)
            sql << ", " << (profile.iCloud ? 1 : 0);
        sql << ");\n";
    }
    executeScript(path, sql.str());
}

} // namespace ledrix::testing
