// UserAccount: one profile of the user, i.e. one set of books. A profile is a row of the profiles
// database (AccountDataProvider), a password in the keychain (its VaultItemKeeper), a folder of
// its own in the documents folder (".<key>", holding its books) and a record that travels to the
// user's other devices through the cloud.
//
//   auto profile = std::make_shared<UserAccount>();
//   profile->setName("Home");
//   profile->setPassword("secret");                 // kept in the keychain when stored
//   profiles->addAccount(profile, true);           // UserAccountSyncLogic
//   if (profile->accountPasswordEqual(typed)) ...
//
// The password is known in clear only on a device whose keychain holds it. A profile taken from
// a cloud record knows only the record's password verifier: typed passwords are checked against
// it, and it is kept in the profile's keychain item until the password is set again. The record
// never carries the password itself (see encodeWithCoder).
#pragma once

#include "store/base_object.h"
#include "store/password_verifier.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class UserAccountSyncLogic;
class VaultItemKeeper;

namespace UserAccountAction {
inline constexpr std::int32_t Added = 1;
inline constexpr std::int32_t Edited = 2;
inline constexpr std::int32_t Deleted = 3;
} // namespace UserAccountAction

class UserAccount : public BaseObject {
public:
    using Logic = UserAccountSyncLogic;

    // A new profile with a fresh key: no name, no password, reset allowed, mode 0.
    UserAccount();
    // A profile of an existing row or record.
    explicit UserAccount(std::string primaryKey);
    ~UserAccount() override;

    std::string className() const override { return "UserAccount"; }

    // Keyed archive (the cloud's profile record): "primaryKey", "name", "dateLastChangeAccount",
    // "action", "dateDownloadFile", "enableResetPassword" and, for a profile with a password,
    // "accountPasswordVerifier" ({"iterations", "salt", "hash"}). The password itself is never
    // written. Records of the older form carry "password" in clear; they are still read.
    // Decoding sets allDataSendToiCloud and loading and clears allFilesDownload.
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

    // The profile password compared with a typed text, exactly and in constant time; against
    // the verifier when only that is known. A profile without password accepts the empty text.
    // A profile whose password could not be read from the keychain matches no text at all.
    bool accountPasswordEqual(std::string_view typed) const;
    bool hasPassword() const;
    // Set while the keychain item of the password cannot be read (the keychain's reason): the
    // profile counts as protected and stays locked until the item reads again, so a damaged
    // keychain or key file never opens a profile to anyone.
    const std::optional<std::string>& passwordUnreadable() const { return passwordUnreadable_; }
    void setPasswordUnreadable(std::optional<std::string> reason) {
        passwordUnreadable_ = std::move(reason);
    }
    // Drops the keychain item read before, so the next use reads the keychain afresh.
    void forgetPasswordWrapper();
    // The verifier the profiles database keeps for the password ("" when its row says the profile
    // has none): what tells a protected profile from an open one when the keychain has lost the
    // item. `forPassword` is the password it is known to stand for, if any, so an unchanged
    // password is not derived again each time the row is written.
    const std::string& storedPasswordVerifier() const { return storedVerifier_; }
    void setStoredPasswordVerifier(std::string verifier, std::optional<std::string> forPassword) {
        storedVerifier_ = std::move(verifier);
        storedVerifierPassword_ = std::move(forPassword);
    }
    bool storedPasswordVerifierIsCurrent() const {
        return !storedVerifier_.empty() && storedVerifierPassword_ == password_;
    }
    // True when `storedDigest` (lower-case hexadecimal MD5, as older backups keep it) is the
    // digest of `input`; compared in constant time.
    static bool accountHashPasswordEqualInputString(std::string_view storedDigest,
                                                    std::string_view input);
    // The verifier that stands for the password in records and backups; none without password.
    // Made once per password (the derivation is deliberately slow).
    std::optional<PasswordVerifier> passwordVerifierForRecord() const;

    // The profile folder: the documents folder plus "." and the key. None for a key that is not
    // of the path-safe form (a crafted record or row never becomes a path).
    std::optional<std::string> accountPath() const;

    // The keychain item of this profile's password, made on first use for the current key.
    std::shared_ptr<VaultItemKeeper> passwordWrapper();
    // Changes the key; the keychain item follows the new key.
    void setPrimaryKey(std::string primaryKey);

    // The password in clear; "" when the profile has none or only its verifier is known.
    const std::string& password() const { return password_; }
    // Setting the password drops a verifier received before.
    void setPassword(std::string password);
    const std::optional<PasswordVerifier>& passwordVerifier() const { return passwordVerifier_; }
    void setPasswordVerifier(std::optional<PasswordVerifier> verifier);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    bool isLast() const { return isLast_; }
    void setIsLast(bool isLast) { isLast_ = isLast; }
    const std::string& email() const { return email_; }
    void setEmail(std::string email) { email_ = std::move(email); }
    const std::optional<platform::Date>& dateLastSendiCloud() const { return dateLastSendiCloud_; }
    void setDateLastSendiCloud(std::optional<platform::Date> date) { dateLastSendiCloud_ = date; }
    bool allDataSendToiCloud() const { return allDataSendToiCloud_; }
    void setAllDataSendToiCloud(bool sent) { allDataSendToiCloud_ = sent; }
    const std::optional<platform::Date>& dateLastChangeAccount() const {
        return dateLastChangeAccount_;
    }
    void setDateLastChangeAccount(std::optional<platform::Date> date) {
        dateLastChangeAccount_ = date;
    }
    std::int32_t action() const { return action_; }
    void setAction(std::int32_t action) { action_ = action; }
    bool allFilesDownload() const { return allFilesDownload_; }
    void setAllFilesDownload(bool downloaded) { allFilesDownload_ = downloaded; }
    const std::optional<platform::Date>& dateDownloadFile() const { return dateDownloadFile_; }
    void setDateDownloadFile(std::optional<platform::Date> date) { dateDownloadFile_ = date; }
    bool needCheckSendDatabase() const { return needCheckSendDatabase_; }
    void setNeedCheckSendDatabase(bool need) { needCheckSendDatabase_ = need; }
    std::int32_t typeDownloadDatabase() const { return typeDownloadDatabase_; }
    // Leaving mode 2 for another one remembers 2 in previousMainTypeDownloadDatabase.
    void setTypeDownloadDatabase(std::int32_t type);
    bool loading() const { return loading_; }
    void setLoading(bool loading) { loading_ = loading; }
    // Made empty on first use.
    std::vector<std::string>& arrayFileAccount();
    bool enableResetPassword() const { return enableResetPassword_; }
    void setEnableResetPassword(bool enabled) { enableResetPassword_ = enabled; }
    const std::optional<platform::Date>& temporaryDateDownloadFile() const {
        return temporaryDateDownloadFile_;
    }
    void setTemporaryDateDownloadFile(std::optional<platform::Date> date) {
        temporaryDateDownloadFile_ = date;
    }
    std::int32_t previousMainTypeDownloadDatabase() const {
        return previousMainTypeDownloadDatabase_;
    }
    void setPreviousMainTypeDownloadDatabase(std::int32_t type) {
        previousMainTypeDownloadDatabase_ = type;
    }

private:
    std::string name_;
    std::string password_;
    bool isLast_ = false;
    std::string email_;
    std::optional<platform::Date> dateLastSendiCloud_;
    bool allDataSendToiCloud_ = true;
    std::optional<platform::Date> dateLastChangeAccount_;
    std::int32_t action_ = 0;
    bool allFilesDownload_ = true;
    std::optional<platform::Date> dateDownloadFile_;
    bool needCheckSendDatabase_ = false;
    std::int32_t typeDownloadDatabase_ = 0;
    bool loading_ = false;
    std::optional<std::vector<std::string>> arrayFileAccount_;
    bool enableResetPassword_ = true;
    std::optional<platform::Date> temporaryDateDownloadFile_;
    std::int32_t previousMainTypeDownloadDatabase_ = 0;

    std::optional<PasswordVerifier> passwordVerifier_;
    std::optional<std::string> passwordUnreadable_;
    std::string storedVerifier_;
    std::optional<std::string> storedVerifierPassword_;

    // The keychain item and the verifier made for the current password are made lazily, also
    // from threads that only read the profile (encoding it for the cloud).
    mutable std::mutex lazyMutex_;
    std::shared_ptr<VaultItemKeeper> passwordWrapper_;
    mutable std::optional<std::pair<std::string, PasswordVerifier>> recordVerifier_;
};

// Registers the profile record's class for the unarchiver; called at start-up with the other
// registrations.
void registerUserAccountArchiveClass();

} // namespace ledrix
