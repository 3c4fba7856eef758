// VaultItemKeeper: one generic-password item of the keychain, the one place a password is kept.
// A profile's password is the item of service "ZembraLedrixPassword" owned by the profile's key;
// a bank connection's password is the item of "ZembraLedrixPasswordBalance" owned by the bank
// account's key, a dash and the profile's key.
//
//   VaultItemKeeper item(kProfilePasswordService, std::nullopt, profileKey);
//   std::string password = item.password();      // "" when there is no item
//   item.setPassword("new secret");               // written at once; unchanged values are not
//
// The item is looked up once, when the keeper is made; setPassword and setObjectForKey write it
// back (an update of the found item, or an add). A keychain that cannot be read is not mistaken
// for an empty one: the keeper remembers the failure (loadStatus), reads as empty and refuses to
// write over the unread item.
//
// Stored items carry the identifier both in the generic attribute, which queries use, and in the
// service attribute, which makes an item's identity (service, owner), so that items of the two
// services with equal owners never collide.
#pragma once

#include "platform/foundation/keychain.h"
#include "platform/foundation/property_list.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

inline constexpr const char* kProfilePasswordService = "ZembraLedrixPassword";
inline constexpr const char* kBankPasswordService = "ZembraLedrixPasswordBalance";

class VaultItemKeeper {
public:
    // Builds the query and loads the item (the first item of the service when no owner is given).
    VaultItemKeeper(std::string identifier, std::optional<std::string> accessGroup,
                    std::optional<std::string> accountPrimaryKey,
                    std::shared_ptr<platform::Keychain> keychain = nullptr);

    // The password as text; "" when there is none.
    std::string password() const;
    // Stores a new password; nothing is done for none or an unchanged text. False when the
    // keychain refused the write (or could not be read when the keeper was made).
    bool setPassword(const std::optional<std::string>& password);

    // An attribute of the item (kSecAttrLabel, kSecAttrDescription, ...); same rules as the
    // password.
    std::optional<std::string> objectForKey(const std::string& key) const;
    bool setObjectForKey(const std::optional<std::string>& value, const std::string& key);

    // Deletes the stored item (a missing one is fine) and starts an empty one. False when the
    // keychain refused the delete.
    bool resetKeychainItem();
    bool writeToKeychain();

    // True when a stored item was found when the keeper was made (or written since).
    bool isStored() const { return stored_; }
    // The result of the initial look-up: errSecSuccess, errSecItemNotFound or the keychain's
    // failure.
    platform::OSStatus loadStatus() const { return loadStatus_; }
    // True when the keychain could not be read at the initial look-up (not merely no item).
    bool loadFailed() const {
        return loadStatus_ != platform::errSecSuccess &&
               loadStatus_ != platform::errSecItemNotFound;
    }
    // The keychain's reason for that failure, for the user and the log (never a secret).
    const std::string& loadError() const { return loadError_; }

    const platform::PropertyListDictionary& keychainItemData() const { return keychainItemData_; }
    const platform::PropertyListDictionary& genericPasswordQuery() const {
        return genericPasswordQuery_;
    }
    const std::optional<std::string>& accountPrimaryKey() const { return accountPrimaryKey_; }

    // Deletes the item of `identifier` owned by `owner`; true when it is gone (or never was).
    static bool deleteItem(const std::string& identifier, const std::string& owner,
                           std::shared_ptr<platform::Keychain> keychain = nullptr);
    // Deletes every item of `identifier` whose owner ends with `suffix`; true when every such
    // item is gone. The bank passwords of a profile are found this way, by "-<profile key>".
    static bool deleteItemsWithOwnerSuffix(const std::string& identifier, const std::string& suffix,
                                           std::shared_ptr<platform::Keychain> keychain = nullptr);

private:
    void startEmptyItem();
    platform::Keychain& keychain() const;

    std::string identifier_;
    std::optional<std::string> accessGroup_;
    std::optional<std::string> accountPrimaryKey_;
    std::shared_ptr<platform::Keychain> keychain_;
    platform::PropertyListDictionary genericPasswordQuery_;
    platform::PropertyListDictionary keychainItemData_;
    platform::OSStatus loadStatus_ = platform::errSecItemNotFound;
    std::string loadError_;
    bool stored_ = false;
};

} // namespace ledrix
