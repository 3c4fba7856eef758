/*
 * Turns the fields of a backup description into the list's detail line and into answers about its
 * password. The password can be stored in three forms, and hasPassword and correctInputPassword
 * look at the same three, so a backup that reports no password accepts whatever is typed. Nothing
 * here opens the file or changes the description.
 */
#include "exchange/backup/backup_file_info.h"

#include "store/text_lookup.h"
#include "store/user_account.h"

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/number_formatter.h"

namespace ledrix {

namespace {

// The MD5 hex digest of the empty text: what older backups stored for a profile without password.
constexpr std::string_view kEmptyTextDigest = "d41d8cd98f00b204e9800998ecf8427e";

// An absent digest, an empty one and the digest of the empty text count as no password.
bool meaningfulDigest(const std::optional<std::string>& digest) {
    return digest && !digest->empty() && *digest != kEmptyTextDigest;
}

} // namespace

std::string BackupFileInfo::detailString() const {
    double number = 0;
    const char* unit = "B";
    if (fileSize < 1024) {
        number = static_cast<double>(fileSize);
    } else if (fileSize < 1048576) {
        // Whole-number division drops the remainder: 1536 bytes show as 1 KB, and 1048575 bytes as
        // 1023 KB.
        number = static_cast<double>(fileSize / 1024);
        unit = "KB";
    } else {
        number = static_cast<double>(fileSize / 1048576);
        unit = "MB";
    }
    platform::NumberFormatter numbers;
    numbers.setNumberStyle(platform::NumberFormatterStyle::decimalStyle);
    platform::DateFormatter dates;
    dates.setDateStyle(platform::DateFormatterStyle::mediumStyle);
    dates.setTimeStyle(platform::DateFormatterStyle::shortStyle);
    std::string text = (creationDate ? dates.stringFromDate(*creationDate) : std::string()) + " " +
                       numbers.stringFromNumber(number) + " " + unit + " ";
    if (autoCreated)
        text += " (" + localizedString("AutoBackupLabel") + ")";
    return text;
}

bool BackupFileInfo::hasPassword() const {
    if (accountPasswordVerifier)
        return true;
    if (accountPassword && !accountPassword->empty())
        return true;
    return meaningfulDigest(accountHashPassword);
}

// The first form present decides alone, in the order verifier, digest, plain text; a mismatch
// there is not tried against the next.
bool BackupFileInfo::correctInputPassword(std::string_view input) const {
    if (accountPasswordVerifier)
        return accountPasswordVerifier->matches(input);
    if (meaningfulDigest(accountHashPassword))
        return UserAccount::accountHashPasswordEqualInputString(*accountHashPassword, input);
    if (accountPassword && !accountPassword->empty())
        return passwordTextsEqual(*accountPassword, input);
    return true;
}

} // namespace ledrix
