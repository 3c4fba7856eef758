// The keychain: generic-password items (a profile's password, a bank connection's password) kept
// out of the books, out of the logs and never on disk in the clear.
//
// Items and queries are dictionaries keyed by the kSec names below, and the calls answer the
// platform's result codes, so the code that keeps passwords reads as it was designed:
//
//   auto keychain = platform::Keychain::defaultKeychain();
//   PropertyListDictionary query{{kSecClass, kSecClassGenericPassword},
//                                {kSecAttrGeneric, "ZembraLedrixPassword"},
//                                {kSecAttrAccount, profileKey},
//                                {kSecMatchLimit, kSecMatchLimitOne},
//                                {kSecReturnAttributes, true}};
//   PropertyListValue found;
//   if (keychain->secItemCopyMatching(query, &found) == errSecItemNotFound) ...
//
// An item's identity is its class, service and account: adding a second item with the same three
// is errSecDuplicateItem. A search that finds nothing is errSecItemNotFound; a keychain that cannot
// be read (damaged file, wrong or missing key, a key file others may read) answers its own code
// and never "not found", so no caller mistakes it for an empty keychain and writes over it.
//
// Where the items live is a KeychainStore: a file encrypted under a key file (FileKeychainStore,
// the program's), or memory (MemoryKeychainStore, for tests).
#pragma once

#include "platform/foundation/property_list.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecIO = -36;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecNotAvailable = -25291; // the key file is missing or unsafe
inline constexpr OSStatus errSecAuthFailed = -25293;   // the file does not open with the key
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecDecode = -26275; // the file is damaged

inline constexpr const char* kSecClass = "class";
inline constexpr const char* kSecClassGenericPassword = "genp";
inline constexpr const char* kSecAttrGeneric = "generic";
inline constexpr const char* kSecAttrService = "service";
inline constexpr const char* kSecAttrAccount = "account";
inline constexpr const char* kSecAttrLabel = "label";
inline constexpr const char* kSecAttrDescription = "description";
inline constexpr const char* kSecAttrAccessGroup = "accessGroup";
inline constexpr const char* kSecValueData = "valueData";
inline constexpr const char* kSecMatchLimit = "matchLimit";
inline constexpr const char* kSecMatchLimitOne = "one";
inline constexpr const char* kSecMatchLimitAll = "all";
inline constexpr const char* kSecReturnAttributes = "returnAttributes";
inline constexpr const char* kSecReturnData = "returnData";

// Keeps the list of items. load/save run under lock(), which also keeps other processes out for
// the whole read-change-write.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;
    // Runs `change` on the current items; when it returns true the items are saved. Answers
    // errSecSuccess, or the code of the read or write that failed (change is then not run, or its
    // result not saved).
    virtual OSStatus
    modifyItems(const std::function<bool(std::vector<PropertyListDictionary>& items)>& change) = 0;
    // What went wrong in the last failed call, for the log (never a secret).
    virtual std::string lastError() const = 0;
    // When the items cannot be read (and only then), puts what holds them aside, kept for the
    // user, so that the next write starts an empty store. errSecSuccess when the store reads or
    // was set aside; the failure of the set-aside otherwise.
    virtual OSStatus setAsideUnreadable() { return errSecSuccess; }
};

class MemoryKeychainStore : public KeychainStore {
public:
    OSStatus modifyItems(
        const std::function<bool(std::vector<PropertyListDictionary>& items)>& change) override;
    std::string lastError() const override { return ""; }

private:
    std::mutex mutex_;
    std::vector<PropertyListDictionary> items_;
};

// The items in one file, encrypted with AES-256-GCM under a 256-bit key kept in a second file.
//
// File: "LDXKCH01" | 96-bit nonce | ciphertext | 128-bit tag. The nonce is fresh from the system's
// random source on every write, and the 20-byte header is authenticated with the ciphertext, so a
// changed byte anywhere makes the whole file refuse to open (errSecAuthFailed) rather than decode
// to something else. The plaintext is a binary property list of the items.
//
// Key file: 32 random bytes, created exclusively (O_EXCL) with permissions for the user only; it
// is refused (errSecNotAvailable) when it is not a regular file of this user, when group or others
// have any access to it, or when it has the wrong size. A keychain file without its key file is an
// error: a new key is made only when neither exists.
//
// Both files sit beside the user defaults, outside the documents folder, so backups of the books,
// synced and cloud folders and exported files never carry them; a copied keychain file alone is
// useless. Nothing here logs or returns a secret in an error text. What this does not protect
// against: a program running as the same user, or the administrator, can read the key file and so
// the passwords, as it could read the user's other files.
//
// An advisory lock (flock on `keychainPath` + ".lock") is held for each read-change-write, and
// every call reads the file afresh, so two running programs never lose each other's changes.
class FileKeychainStore : public KeychainStore {
public:
    FileKeychainStore(std::string keychainPath, std::string keyPath);

    OSStatus modifyItems(
        const std::function<bool(std::vector<PropertyListDictionary>& items)>& change) override;
    std::string lastError() const override;
    // The keychain file and its key file are renamed with ".damaged" (or ".damaged-N" when that
    // is taken) beside themselves, the key made readable by the user only: a key others could
    // read no longer keeps anything secret, and is set aside like a damaged one.
    OSStatus setAsideUnreadable() override;

private:
    OSStatus readKey(bool createWhenMissing, std::vector<std::uint8_t>& key);
    OSStatus readItems(const std::vector<std::uint8_t>& key,
                       std::vector<PropertyListDictionary>& items);
    OSStatus writeItems(const std::vector<std::uint8_t>& key,
                        const std::vector<PropertyListDictionary>& items);
    OSStatus fail(OSStatus status, std::string message);

    const std::string keychainPath_;
    const std::string keyPath_;
    mutable std::mutex mutex_;
    std::string lastError_;
};

class Keychain {
public:
    explicit Keychain(std::shared_ptr<KeychainStore> store);

    // The program's keychain: "Keychain.data" and "Keychain.key" in the folder that holds the
    // documents folder, beside the user defaults. Tests replace it with setDefaultKeychain.
    static std::shared_ptr<Keychain> defaultKeychain();
    static void setDefaultKeychain(std::shared_ptr<Keychain> keychain);

    // `attributes`: kSecClass (generic password), and any of the kSecAttr keys (texts; the
    // generic attribute may also be data) and kSecValueData (data).
    OSStatus secItemAdd(const PropertyListDictionary& attributes);
    // `query`: kSecClass, attributes (and kSecValueData) every found item must equal,
    // kSecMatchLimit (one by default,
    // or all), kSecReturnAttributes and kSecReturnData. `result` gets the attributes (with the
    // value under kSecValueData when both are asked for), or the value alone; an array of those
    // for kSecMatchLimitAll.
    OSStatus secItemCopyMatching(const PropertyListDictionary& query, PropertyListValue* result);
    // Changes the given attributes (and value) of every item the query finds.
    OSStatus secItemUpdate(const PropertyListDictionary& query,
                           const PropertyListDictionary& attributesToUpdate);
    // Removes every item the query finds.
    OSStatus secItemDelete(const PropertyListDictionary& query);

    // Why the last call failed when it failed for a reason of the store (never a secret).
    std::string lastError() const { return store_->lastError(); }
    // Starts over from an empty keychain when this one cannot be read, keeping the unreadable
    // files beside it (KeychainStore::setAsideUnreadable). Every item is lost with it: callers
    // do this only once the user proved to be the owner, and ask for the lost secrets again.
    OSStatus setAsideUnreadableKeychain() { return store_->setAsideUnreadable(); }

private:
    std::shared_ptr<KeychainStore> store_;
};

} // namespace platform
