// BackupFileInfo: the description of one backup file, read from its info entry by the check; the
// backup list shows it and the restore and the synchronisation act on it. BackupFailure: why a
// backup could not be written (`name` is an alert's title, `reason` its message).
//
//   if (auto info = Backuper::checkFileForBackup(path); info && info->correctInputPassword(typed))
//       Backuper::restoreBackup(*info);
//
// Passwords: backups written here carry a salted verifier ("accountPasswordVerifier"); older
// backups carry the unsalted MD5 digest ("accountHashPassword") or the password itself
// ("accountPassword"), which are still read and checked.
#pragma once

#include "store/password_verifier.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ledrix {

struct BackupFailure {
    std::string name;
    std::string reason;
    // The file system said the disk is full.
    bool diskFull = false;
};

class BackupFileInfo {
public:
    std::optional<std::string> filePath;
    std::optional<std::string> fileName;
    std::optional<platform::Date> creationDate;
    std::optional<std::string> accountPrimaryKey;
    std::optional<std::string> accountName;
    std::optional<std::string> accountPassword; // only in older backups
    std::optional<std::string> accountEmail;
    std::int32_t backupVersion = 1;
    std::uint64_t fileSize = 0;
    bool autoCreated = false;
    std::optional<std::string> inputPassword;
    std::optional<std::string> accountHashPassword; // only in older backups
    std::optional<PasswordVerifier> accountPasswordVerifier;

    // The backup list's detail line: date and time, size with its unit, and the automatic mark.
    std::string detailString() const;
    bool hasPassword() const;
    // True when `input` opens the backup (any input for a backup without password).
    bool correctInputPassword(std::string_view input) const;
};

} // namespace ledrix
