/*
 * Holds one keychain item as an in-memory dictionary and writes it through on each change. The
 * constructor builds a base query and looks the item up once; the status of that look-up stays for
 * the keeper's life and decides whether writeToKeychain may run. The setters change the dictionary
 * first, then write, and put the old value back when the write fails. A flag records whether an
 * item is known to be stored, which tells resetKeychainItem if there is anything to delete. The
 * static deletes need no keeper and go straight to the keychain.
 */
#include "store/vault_item_keeper.h"

#include "store/debug_log.h"

namespace ledrix {

using platform::errSecDuplicateItem;
using platform::errSecItemNotFound;
using platform::errSecSuccess;
using platform::PropertyListDictionary;
using platform::PropertyListValue;

namespace {

// Missing values and values that are neither string nor data both read as "", so a caller that
// must tell absent from empty has to test the pointer itself, as objectForKey does.
std::string textOf(const PropertyListValue* value) {
    if (value == nullptr) {
        return {};
    }
    if (const std::string* text = value->asString()) {
        return *text;
    }
    if (const platform::PropertyListData* data = value->asData()) {
        return std::string(platform::stringView(*data));
    }
    return {};
}

// Matches by generic attribute and owner, without service or access group; writeToKeychain adds
// the group when there is one.
PropertyListDictionary identityQuery(const std::string& identifier, const std::string& owner) {
    return {{platform::kSecClass, platform::kSecClassGenericPassword},
            {platform::kSecAttrGeneric, identifier},
            {platform::kSecAttrAccount, owner}};
}

std::shared_ptr<platform::Keychain> orDefault(std::shared_ptr<platform::Keychain> keychain) {
    return keychain ? std::move(keychain) : platform::Keychain::defaultKeychain();
}

} // namespace

VaultItemKeeper::VaultItemKeeper(std::string identifier, std::optional<std::string> accessGroup,
                                 std::optional<std::string> accountPrimaryKey,
                                 std::shared_ptr<platform::Keychain> keychain)
    : identifier_(std::move(identifier)), accessGroup_(std::move(accessGroup)),
      accountPrimaryKey_(std::move(accountPrimaryKey)), keychain_(orDefault(std::move(keychain))) {
    genericPasswordQuery_.set(platform::kSecClass, platform::kSecClassGenericPassword);
    genericPasswordQuery_.set(platform::kSecAttrGeneric, identifier_);
    // Without an owner the query leaves the account out, so the look-up can match an item of any
    // owner.
    if (accountPrimaryKey_) {
        genericPasswordQuery_.set(platform::kSecAttrAccount, *accountPrimaryKey_);
    }
    if (accessGroup_) {
        genericPasswordQuery_.set(platform::kSecAttrAccessGroup, *accessGroup_);
    }
    genericPasswordQuery_.set(platform::kSecMatchLimit, platform::kSecMatchLimitOne);
    genericPasswordQuery_.set(platform::kSecReturnAttributes, true);

    // The data flag goes on a copy: genericPasswordQuery_ is readable from outside and is the base
    // of the delete query in resetKeychainItem.
    PropertyListDictionary query = genericPasswordQuery_;
    query.set(platform::kSecReturnData, true);
    PropertyListValue found;
    loadStatus_ = keychain_->secItemCopyMatching(query, &found);
    if (loadStatus_ == errSecSuccess && found.asDictionary() != nullptr) {
        keychainItemData_ = *found.asDictionary();
        // This dictionary is later passed as the attributes of an update, where the query already
        // names the class; the add sets it again itself.
        keychainItemData_.remove(platform::kSecClass);
        stored_ = true;
        return;
    }
    // A missing item is a normal start. Any other status is a failure, which makes writeToKeychain
    // refuse from now on.
    if (loadStatus_ != errSecItemNotFound) {
        loadError_ = keychain_->lastError();
        debugLog("Serious error, no matching item found in the keychain.\n");
    }
    startEmptyItem();
}

platform::Keychain& VaultItemKeeper::keychain() const {
    return *keychain_;
}

// Touches neither stored_ nor loadStatus_, so callers keep those in step themselves.
void VaultItemKeeper::startEmptyItem() {
    keychainItemData_.clear();
    keychainItemData_.set(platform::kSecAttrGeneric, identifier_);
    keychainItemData_.set(platform::kSecAttrService, identifier_);
    // The account is set even without an owner, because writeToKeychain takes the owner from this
    // dictionary.
    keychainItemData_.set(platform::kSecAttrAccount, accountPrimaryKey_.value_or(""));
    keychainItemData_.set(platform::kSecAttrLabel, "");
    keychainItemData_.set(platform::kSecAttrDescription, "");
    keychainItemData_.set(platform::kSecValueData, platform::PropertyListData());
    if (accessGroup_) {
        keychainItemData_.set(platform::kSecAttrAccessGroup, *accessGroup_);
    }
}

std::string VaultItemKeeper::password() const {
    return textOf(keychainItemData_.find(platform::kSecValueData));
}

// True also covers the cases where nothing was written. On a fresh keeper password() is "", so
// setPassword("") returns true and creates no item.
bool VaultItemKeeper::setPassword(const std::optional<std::string>& password) {
    if (!password || *password == this->password()) {
        return true;
    }
    platform::PropertyListData previous;
    if (const auto* value = keychainItemData_.find(platform::kSecValueData);
        value && value->asData()) {
        previous = *value->asData();
    }
    keychainItemData_.set(platform::kSecValueData, platform::bytesFromString(*password));
    // Restores the keeper's own owner before the write, since the write identifies the item by the
    // account held in the dictionary.
    if (accountPrimaryKey_) {
        keychainItemData_.set(platform::kSecAttrAccount, *accountPrimaryKey_);
    }
    if (!writeToKeychain()) {
        // Keep what the keychain holds, so a retry writes again instead of seeing "unchanged".
        keychainItemData_.set(platform::kSecValueData, std::move(previous));
        return false;
    }
    return true;
}

std::optional<std::string> VaultItemKeeper::objectForKey(const std::string& key) const {
    const PropertyListValue* value = keychainItemData_.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return textOf(value);
}

bool VaultItemKeeper::setObjectForKey(const std::optional<std::string>& value,
                                      const std::string& key) {
    // An absent key compares as nullopt, not "", so storing "" under a key that is not there yet
    // does write.
    if (!value || objectForKey(key) == value) {
        return true;
    }
    std::optional<std::string> previous = objectForKey(key);
    keychainItemData_.set(key, *value);
    // Runs after the new value is set, so with a known owner a value passed for kSecAttrAccount
    // itself gives way to that owner.
    if (accountPrimaryKey_) {
        keychainItemData_.set(platform::kSecAttrAccount, *accountPrimaryKey_);
    }
    if (!writeToKeychain()) {
        keychainItemData_.set(key, previous.value_or(""));
        return false;
    }
    return true;
}

bool VaultItemKeeper::resetKeychainItem() {
    if (stored_) {
        PropertyListDictionary query = genericPasswordQuery_;
        // Both entries shape the result of a look-up and have no part in a delete.
        query.remove(platform::kSecMatchLimit);
        query.remove(platform::kSecReturnAttributes);
        // The base query may lack an account. Taking it from the loaded item narrows the delete to
        // that one owner instead of all items under the identifier.
        query.set(platform::kSecAttrAccount,
                  textOf(keychainItemData_.find(platform::kSecAttrAccount)));
        platform::OSStatus status = keychain().secItemDelete(query);
        if (status != errSecSuccess && status != errSecItemNotFound) {
            debugLog("Problem deleting current dictionary.");
            return false;
        }
        // Reached only once the keychain accepted the delete or had no such item; after a refusal
        // the data in memory stays as it was.
        stored_ = false;
    }
    startEmptyItem();
    return true;
}

bool VaultItemKeeper::writeToKeychain() {
    // loadStatus_ is set only in the constructor, so a failed look-up blocks writing until a new
    // keeper is made.
    if (loadStatus_ != errSecSuccess && loadStatus_ != errSecItemNotFound) {
        // The stored item could not be read; writing now could replace a password we never saw.
        debugLog("Couldn't update the Keychain Item.");
        return false;
    }
    std::string owner = textOf(keychainItemData_.find(platform::kSecAttrAccount));
    PropertyListDictionary identity = identityQuery(identifier_, owner);
    if (accessGroup_) {
        identity.set(platform::kSecAttrAccessGroup, *accessGroup_);
    }
    PropertyListDictionary attributes = keychainItemData_;
    attributes.set(platform::kSecAttrService, identifier_);

    // Asks the keychain again rather than relying on stored_, because the item may have been added
    // or deleted since the constructor ran. Only the status is wanted, hence no result pointer.
    platform::OSStatus status = keychain().secItemCopyMatching(identity, nullptr);
    if (status == errSecSuccess) {
        status = keychain().secItemUpdate(identity, attributes);
        if (status != errSecSuccess) {
            debugLog("Couldn't update the Keychain Item.");
            return false;
        }
        stored_ = true;
        return true;
    }
    if (status != errSecItemNotFound) {
        debugLog("Couldn't add the Keychain Item.");
        return false;
    }
    PropertyListDictionary added = attributes;
    added.set(platform::kSecClass, platform::kSecClassGenericPassword);
    status = keychain().secItemAdd(added);
    if (status == errSecDuplicateItem) {
        // An item with the same identity but another generic attribute: take it over.
        PropertyListDictionary sameIdentity = {
            {platform::kSecClass, platform::kSecClassGenericPassword},
            {platform::kSecAttrService, identifier_},
            {platform::kSecAttrAccount, owner}};
        // The search above went by generic attribute, while the add clashed on service and owner.
        // The update writes the dictionary's generic attribute too, so that later searches find
        // the item.
        status = keychain().secItemUpdate(sameIdentity, attributes);
        if (status != errSecSuccess) {
            debugLog("Couldn't update the Keychain Item.");
            return false;
        }
    } else if (status != errSecSuccess) {
        debugLog("Couldn't add the Keychain Item.");
        return false;
    }
    stored_ = true;
    return true;
}

// A missing item counts as success, so a repeated call is harmless.
bool VaultItemKeeper::deleteItem(const std::string& identifier, const std::string& owner,
                                 std::shared_ptr<platform::Keychain> keychain) {
    platform::OSStatus status =
        orDefault(std::move(keychain))->secItemDelete(identityQuery(identifier, owner));
    if (status != errSecSuccess && status != errSecItemNotFound) {
        debugLog("Problem deleting current dictionary.");
        return false;
    }
    return true;
}

// A query matches whole attribute values, so the items are listed first, with attributes but no
// passwords, and the suffix is compared here.
bool VaultItemKeeper::deleteItemsWithOwnerSuffix(const std::string& identifier,
                                                 const std::string& suffix,
                                                 std::shared_ptr<platform::Keychain> keychain) {
    if (suffix.empty()) {
        return false; // would match every item of the service
    }
    keychain = orDefault(std::move(keychain));
    PropertyListDictionary query = {{platform::kSecClass, platform::kSecClassGenericPassword},
                                    {platform::kSecAttrGeneric, identifier},
                                    {platform::kSecMatchLimit, platform::kSecMatchLimitAll},
                                    {platform::kSecReturnAttributes, true}};
    PropertyListValue found;
    platform::OSStatus status = keychain->secItemCopyMatching(query, &found);
    if (status == errSecItemNotFound) {
        return true;
    }
    if (status != errSecSuccess || found.asArray() == nullptr) {
        debugLog("Problem deleting current dictionary.");
        return false;
    }
    bool allDeleted = true;
    for (const PropertyListValue& item : *found.asArray()) {
        const PropertyListDictionary* attributes = item.asDictionary();
        if (attributes == nullptr) {
            continue;
        }
        std::string owner = textOf(attributes->find(platform::kSecAttrAccount));
        // The owner must be longer than the suffix. With "-P1", owner "B7-P1" is deleted, while
        // "-P1" and "B7-P12" are kept.
        if (owner.size() > suffix.size() && owner.ends_with(suffix)) {
            // deleteItem stands left of && so that one failure does not stop the remaining
            // deletes.
            allDeleted = deleteItem(identifier, owner, keychain) && allDeleted;
        }
    }
    return allDeleted;
}

} // namespace ledrix
