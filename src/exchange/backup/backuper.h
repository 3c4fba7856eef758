// Backuper: writes a profile into one backup file in the documents folder, lists and checks
// backup files, and restores a profile from one. The integrity test and the repair that the
// restore runs on a restored database are DatabaseRepair's.
//
//   if (auto failure = Backuper::createBackup(*profile, true)) alert(failure->name, ...);
//   for (const BackupFileInfo& info : Backuper::getBackupFileInfoList()) ...
//   bool restored = Backuper::restoreBackup(info);
//
// The file is a concatenation of entries, each "name\n", the size in decimal, "\n", and exactly
// that many bytes: "info.plist" (an XML property list describing the profile) first, then the
// documents folder's ".settings.plist" when there is one, then every file of the profile folder
// under its path from the documents folder ("/.KEY/..."), the books as a consistent snapshot.
//
// A restore changes nothing until the whole backup has been read and checked: entries go into a
// staging folder, only the info entry, the settings file and files below the profile's own folder
// are accepted (no "..", empty or "." components, no links), the database is tested and repaired
// there, and then the profile folder and the settings file are swapped in by renames. Creation,
// check and restore run one at a time.
#pragma once

#include "exchange/backup/backup_file_info.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class AlertView;
class AlertViewDelegate;
} // namespace platform

namespace ledrix {

class UserAccount;

// What a restore needs of the profile data store and the profiles store, registered by them at
// start-up; until then nothing is open and nothing is made current.
class BackupHost {
public:
    virtual ~BackupHost() = default;
    // Closes the profile's books when they are open, after the statements running on them.
    virtual void closeProfileDatabaseIfOpen(const std::string& /*profileKey*/) {}
    // Makes the restored profile the current and last used one.
    virtual void makeProfileCurrent(const std::string& /*profileKey*/) {}
    // The cloud profile store uploads the restored profile again (filled in with the cloud
    // profile store).
    virtual void rewriteAccountFromiCloud(const std::shared_ptr<UserAccount>& /*profile*/) {}
};
void setBackupHost(std::shared_ptr<BackupHost> host);
std::shared_ptr<BackupHost> backupHost();

class Backuper {
public:
    static constexpr const char* kInfoEntryName = "info.plist";
    static constexpr const char* kSettingsEntryName = ".settings.plist";
    static constexpr const char* kDatabaseFileName = "database.sql";

    static std::string backupPath();
    // The scratch folder (".Temp" in the documents folder), created when missing.
    static std::string tempPath();
    // Scratch items of a profile folder (an export's report PDF, statement files being
    // downloaded, the demo statement, the cloud's working copy of the books and the change-file
    // staging folders): no part of the books, so neither a backup nor a whole-profile upload
    // carries them. A restore of an older backup that holds them still puts them back.
    static bool isProfileScratchFile(const std::string& name);
    static bool isProfileScratchFolder(const std::string& name);
    static std::string backupExtension() { return "back"; }
    static std::string oldBackupExtension() { return "bak"; }
    static std::vector<std::string> extensions() { return {"back", "bak"}; }

    // "<name with blanks as _>_<yyyyMMddHHmmss>.back", sanitised.
    static std::string backupFileName(const std::string& profileName, platform::Date now);
    static std::optional<BackupFailure> createBackup(const UserAccount& profile, bool autoCreated);
    static std::optional<BackupFailure>
    createBackupWithName(const std::string& name, const UserAccount& profile, bool autoCreated);

    static std::vector<BackupFileInfo> getBackupFileInfoList();
    static std::optional<BackupFileInfo> lastBackup();
    static std::optional<BackupFileInfo> checkFileForBackup(const std::string& path);

    static bool restoreBackup(const BackupFileInfo& info);
    // The same; `beforeReplacing` runs once the backup has been read and checked, just before
    // the profile's folder is replaced, and answering false stops the restore with nothing
    // changed.
    static bool restoreBackup(const BackupFileInfo& info,
                              const std::function<bool()>& beforeReplacing);
    // The restore the backup list starts: the profile record of the backup's key (made when
    // there is none) takes the backup's name and e-mail and the given password, is marked as
    // downloaded now in cloud mode 2, and is saved (not sent to the cloud) once the backup has
    // been checked; then the profile is restored and, with the cloud on, uploaded again after
    // the current work (rewriteAccount). False, with the profile record unchanged, when the
    // password does not open the backup or the restore failed before replacing anything.
    static bool restoreBackupWithEditAccount(const BackupFileInfo& info,
                                             const std::string& password);
    static void rewriteAccount(const std::shared_ptr<UserAccount>& profile);

    // --- The backup list's steps: the toolkit's alerts and the shared wait window ---------------
    static constexpr int kRestoreQuestionTag = 888;
    // A manual backup of the profile; then the wait window is hidden and the outcome shown: the
    // message "BackupCreationSuccess", or an alert titled with the failure's name. True on
    // success.
    static bool createBackupWithMessages(const UserAccount& profile);
    // When `password` opens the backup it is kept as the backup's inputPassword and the question
    // of restoreBackupMessageWithBackup is asked (tag kRestoreQuestionTag, "NoButtonTitle" and
    // "YesButtonTitle", the given delegate); otherwise the error "ErrorLoginMessage" is shown.
    // Answers the question's alert, or nothing after the error.
    static std::shared_ptr<platform::AlertView>
    checkPasswordBackupAndSetInputPassword(BackupFileInfo& info, const std::string& password,
                                           std::weak_ptr<platform::AlertViewDelegate> delegate);
    // The question before a restore: replacing the profile of the backup's key when the profiles
    // store has it (naming this device when the cloud is on), else adding the backup's profile.
    static std::string restoreBackupMessageWithBackup(const BackupFileInfo& info);
    // restoreBackup behind the wait window of a restore, hidden again afterwards.
    static bool restoreBackupWithWaitWindow(const BackupFileInfo& info);
    static void removeBackup(const BackupFileInfo& info);
    // At start: removes what a backup or restore killed half-way left in the scratch folder:
    // a restore's staging folder that no live restore holds at once, partial backup files and
    // snapshots once older than `minimumAge` seconds; the scratch files of other work there are
    // left alone. Answers how many were removed.
    static int removeStaleScratchFiles(double minimumAge = 60);
    // Copies a backup handed over from outside (a file path) into the documents folder under its
    // own file name, written atomically. Only a plain, visible name with the extension "back" or
    // "bak" is taken, so a handed-over file can never replace the profiles database, the
    // settings or a profile folder. False when the name is refused or the copy failed.
    static bool addBackupFronURL(const std::string& path);

    // A consistent copy of a SQLite file through the online backup.
    static bool copyDatabaseFrom(const std::string& source, const std::string& destination,
                                 std::string* error = nullptr);
    static std::uint64_t calculateDirectorySize(const std::string& folder);

    // The free space of the file system holding a path; replaceable so tests can set it.
    using FreeSpaceFunction = std::function<std::optional<std::uint64_t>(const std::string&)>;
    static void setFreeSpaceFunction(FreeSpaceFunction function);
};

} // namespace ledrix
