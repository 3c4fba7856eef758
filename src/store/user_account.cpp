/*
 * Keeps a profile's password state consistent while it is set, compared, archived and decoded. The
 * password is held either as clear text or as a verifier, and the setters drop one form when the
 * other arrives. Comparison and encoding prefer the clear text and fall back to the verifier. The
 * keychain item and the verifier derived for records are made on first need under one shared
 * mutex.
 */
#include "store/user_account.h"

#include "store/record_keys.h"
#include "store/vault_item_keeper.h"

#include "platform/foundation/digest.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

namespace ledrix {

UserAccount::UserAccount() = default;

UserAccount::UserAccount(std::string primaryKey) : BaseObject(std::move(primaryKey)) {}

UserAccount::~UserAccount() = default;

void UserAccount::encodeWithCoder(platform::Coder& coder) const {
    BaseObject::encodeWithCoder(coder);
    coder.encodeObject(name_, "name");
    coder.encodeObject(dateLastChangeAccount_, "dateLastChangeAccount");
    coder.encodeInt32(action_, "action");
    // The key is left out when there is no verifier, and decoding relies on its absence to take
    // the older branch.
    if (std::optional<PasswordVerifier> verifier = passwordVerifierForRecord()) {
        coder.encodeObject(verifier->archiveDictionary(), "accountPasswordVerifier");
    }
    coder.encodeObject(dateDownloadFile_, "dateDownloadFile");
    coder.encodeInt32(enableResetPassword_ ? 1 : 0, "enableResetPassword");
}

void UserAccount::initWithCoder(platform::Coder& coder) {
    BaseObject::initWithCoder(coder);
    name_ = coder.decodeStringForKey("name").value_or("");
    dateLastChangeAccount_ = coder.decodeDateForKey("dateLastChangeAccount");
    action_ = coder.decodeInt32ForKey("action");
    if (coder.containsValueForKey("accountPasswordVerifier")) {
        platform::ArchiveObject object = coder.decodeObjectForKey("accountPasswordVerifier");
        passwordVerifier_ = PasswordVerifier::fromArchiveObject(object);
        if (!passwordVerifier_) {
            // Reading it as "no password" would open the profile to anyone.
            throw platform::ArchiveError("cannot decode UserAccount: its password verifier is "
                                         "malformed or out of range");
        }
        // Clear text left here would win over the verifier just read, both in comparison and in
        // the next encoding.
        password_.clear();
    } else {
        password_ = coder.decodeStringForKey("password").value_or("");
        passwordVerifier_.reset();
    }
    dateDownloadFile_ = coder.decodeDateForKey("dateDownloadFile");
    // A record without this key decodes to false, although a new profile starts with true.
    enableResetPassword_ = coder.containsValueForKey("enableResetPassword") &&
                           coder.decodeInt32ForKey("enableResetPassword") != 0;
    allDataSendToiCloud_ = true;
    loading_ = true;
    allFilesDownload_ = false;
}

bool UserAccount::accountPasswordEqual(std::string_view typed) const {
    // Tested first, because an unread password leaves the clear text empty and the last comparison
    // would then accept an empty input.
    if (passwordUnreadable_) {
        return false;
    }
    if (password_.empty() && passwordVerifier_) {
        return passwordVerifier_->matches(typed);
    }
    // Reached with an empty password only when there is no verifier either, so then just the empty
    // text matches.
    return passwordTextsEqual(password_, typed);
}

bool UserAccount::hasPassword() const {
    return !password_.empty() || passwordVerifier_.has_value() || passwordUnreadable_.has_value();
}

bool UserAccount::accountHashPasswordEqualInputString(std::string_view storedDigest,
                                                      std::string_view input) {
    // The digest is taken over the input's bytes and compared as hexadecimal text, so the stored
    // form must match in letter case too.
    platform::Bytes digest = platform::md5(platform::bytesFromString(input));
    return passwordTextsEqual(storedDigest, platform::hexString(digest));
}

std::optional<PasswordVerifier> UserAccount::passwordVerifierForRecord() const {
    if (password_.empty()) {
        return passwordVerifier_;
    }
    // Const callers on several threads may fill the cache, so both the check and the derivation
    // run under the lock; a second caller waits and reuses the result.
    std::lock_guard lock(lazyMutex_);
    // The cache remembers which password it was made for, so setPassword need not clear it: after
    // a change from "a" to "b" the stored "a" differs and a new verifier is made.
    if (!recordVerifier_ || recordVerifier_->first != password_) {
        recordVerifier_.emplace(password_, PasswordVerifier::make(password_));
    }
    return recordVerifier_->second;
}

std::optional<std::string> UserAccount::accountPath() const {
    // The key becomes part of a folder name, so it is checked before any path is built.
    if (!isPathSafeKey(primaryKey())) {
        return std::nullopt;
    }
    return platform::appendingPathComponent(
        platform::FileManager::defaultManager().documentsDirectory(), "." + primaryKey());
}

std::shared_ptr<VaultItemKeeper> UserAccount::passwordWrapper() {
    std::lock_guard lock(lazyMutex_);
    if (!passwordWrapper_) {
        passwordWrapper_ =
            std::make_shared<VaultItemKeeper>(kProfilePasswordService, std::nullopt, primaryKey());
    }
    return passwordWrapper_;
}

// Only this profile's reference is dropped; a caller still holding the shared pointer keeps the
// old item.
void UserAccount::forgetPasswordWrapper() {
    std::lock_guard lock(lazyMutex_);
    passwordWrapper_.reset();
}

void UserAccount::setPrimaryKey(std::string primaryKey) {
    BaseObject::setPrimaryKey(std::move(primaryKey));
    std::lock_guard lock(lazyMutex_);
    // The base key is changed first because the new item is built from it. An item not made yet
    // stays unmade, and passwordWrapper will use the new key. Calling passwordWrapper here would
    // lock the same non-recursive mutex twice.
    if (passwordWrapper_) {
        passwordWrapper_ = std::make_shared<VaultItemKeeper>(kProfilePasswordService, std::nullopt,
                                                             this->primaryKey());
    }
}

void UserAccount::setPassword(std::string password) {
    password_ = std::move(password);
    passwordVerifier_.reset();
}

void UserAccount::setPasswordVerifier(std::optional<PasswordVerifier> verifier) {
    passwordVerifier_ = std::move(verifier);
    // Passing none removes the verifier but leaves a clear password untouched.
    if (passwordVerifier_) {
        password_.clear();
    }
}

void UserAccount::setTypeDownloadDatabase(std::int32_t type) {
    // Only a real departure from 2 is recorded: 2 to 0 stores 2, while 2 to 2 or 1 to 3 leaves the
    // remembered value as it was.
    if (typeDownloadDatabase_ == 2 && type != 2) {
        previousMainTypeDownloadDatabase_ = 2;
    }
    typeDownloadDatabase_ = type;
}

std::vector<std::string>& UserAccount::arrayFileAccount() {
    if (!arrayFileAccount_) {
        arrayFileAccount_.emplace();
    }
    return *arrayFileAccount_;
}

void registerUserAccountArchiveClass() {
    platform::registerArchiveClass<UserAccount>("UserAccount", {"BaseObject"});
}

} // namespace ledrix
