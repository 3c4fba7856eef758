/*
 * Keeps generic-password items as property-list dictionaries and lets callers add, find, update
 * and delete them. Each operation checks its dictionaries, then hands a function to the store's
 * modifyItems, which loads the items, lets the function inspect or change them, and saves them
 * only if it returns true. The file store does this under a mutex and a lock file; the whole list
 * is one AES-256-GCM file whose key lies in a second file. When an existing keychain cannot be
 * opened, operations fail and leave it alone; setAsideUnreadable renames it so that a new one can
 * begin.
 */
#include "platform/foundation/keychain.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A keychain file is these 8 characters, a 12-byte nonce, the encrypted list and a 16-byte tag.
// The header is therefore 20 bytes, and a file below 36 bytes is rejected as damaged.
constexpr std::string_view kFileMagic = "LDXKCH01";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kHeaderSize = kFileMagic.size() + kNonceSize;
// 16,777,216 bytes, checked before the file is loaded. Sizes up to this also fit the int lengths
// that the OpenSSL calls take.
constexpr std::uint64_t kMaxFileSize = 16u << 20;

// The attributes an item may carry and a query may match by. A key must be listed here to be
// accepted by the checks, compared by matches and returned by resultOf.
constexpr std::array<const char*, 6> kAttributeKeys = {kSecAttrGeneric,     kSecAttrService,
                                                       kSecAttrAccount,     kSecAttrLabel,
                                                       kSecAttrDescription, kSecAttrAccessGroup};

bool isAttributeKey(std::string_view key) {
    for (const char* attribute : kAttributeKeys)
        if (key == attribute)
            return true;
    return false;
}

// Texts and data compare by their bytes: an item stored with a text matches a query with the same
// bytes as data, as the platform treats them.
std::optional<std::string_view> bytesOf(const PropertyListValue* value) {
    // A missing attribute counts as an empty one: an item without an account and an item whose
    // account is "" are the same to the comparisons below.
    if (value == nullptr)
        return std::string_view();
    if (const std::string* text = value->asString())
        return std::string_view(*text);
    if (const PropertyListData* data = value->asData())
        return std::string_view(reinterpret_cast<const char*>(data->data()), data->size());
    // Values of other types have no bytes here, and two of them would compare equal;
    // attributesAreValid and parseQuery turn them away beforehand.
    return std::nullopt;
}

bool sameAttribute(const PropertyListDictionary& item, const PropertyListDictionary& other,
                   const char* key) {
    return bytesOf(item.find(key)) == bytesOf(other.find(key));
}

// Class, service and account together identify an item. Two items that differ only in their label
// are duplicates for secItemAdd and secItemUpdate.
bool sameIdentity(const PropertyListDictionary& a, const PropertyListDictionary& b) {
    return sameAttribute(a, b, kSecClass) && sameAttribute(a, b, kSecAttrService) &&
           sameAttribute(a, b, kSecAttrAccount);
}

// Attributes the query leaves out do not restrict it: a class alone matches each item of that
// class, and adding a service narrows that down. An attribute given as empty is still a condition,
// met by items that have it empty or not at all.
bool matches(const PropertyListDictionary& item, const PropertyListDictionary& query) {
    if (!sameAttribute(item, query, kSecClass))
        return false;
    for (const char* key : kAttributeKeys)
        if (query.contains(key) && !sameAttribute(item, query, key))
            return false;
    return !query.contains(kSecValueData) || sameAttribute(item, query, kSecValueData);
}

bool isGenericPasswordClass(const PropertyListDictionary& dictionary) {
    const PropertyListValue* itemClass = dictionary.find(kSecClass);
    return itemClass && itemClass->asString() && *itemClass->asString() == kSecClassGenericPassword;
}

// Attributes are texts (or data); the value is data.
bool attributesAreValid(const PropertyListDictionary& dictionary) {
    for (const auto& [key, value] : dictionary) {
        if (isAttributeKey(key)) {
            if (value.asString() == nullptr && value.asData() == nullptr)
                return false;
        } else if (key == kSecValueData) {
            if (value.asData() == nullptr)
                return false;
        } else if (key != kSecClass) {
            // An unknown key makes the whole dictionary invalid instead of being dropped silently.
            // The class is let through unchecked, so callers test it with isGenericPasswordClass.
            return false;
        }
    }
    return true;
}

// A query taken apart: match holds what items are compared by, the flags say how many to return
// and in what form. By default the first match is enough and nothing is returned.
struct Query {
    PropertyListDictionary match;
    bool all = false;
    bool returnAttributes = false;
    bool returnData = false;
};

// Strict by design of its checks: an unknown key or a value of the wrong type gives no query at
// all, which the callers turn into errSecParam.
std::optional<Query> parseQuery(const PropertyListDictionary& dictionary) {
    if (!isGenericPasswordClass(dictionary))
        return std::nullopt;
    Query query;
    for (const auto& [key, value] : dictionary) {
        if (key == kSecClass) {
            query.match.set(key, value);
        } else if (isAttributeKey(key)) {
            if (value.asString() == nullptr && value.asData() == nullptr)
                return std::nullopt;
            query.match.set(key, value);
        } else if (key == kSecValueData) {
            // A whole item handed back as a query (to delete exactly it) carries its value.
            if (value.asData() == nullptr)
                return std::nullopt;
            query.match.set(key, value);
        } else if (key == kSecMatchLimit) {
            // The limit may be one of the two constants or the number 1; another number, such as
            // 5, is refused.
            if (value.asString() && *value.asString() == kSecMatchLimitAll)
                query.all = true;
            else if (!(value.asString() && *value.asString() == kSecMatchLimitOne) &&
                     !(value.asInteger() && *value.asInteger() == 1))
                return std::nullopt;
        } else if (key == kSecReturnAttributes || key == kSecReturnData) {
            if (value.asBoolean() == nullptr)
                return std::nullopt;
            (key == kSecReturnAttributes ? query.returnAttributes : query.returnData) =
                *value.asBoolean();
        } else {
            return std::nullopt;
        }
    }
    return query;
}

// Without returnAttributes the result is the bare data, empty if the item has none. With it the
// result is a dictionary, which holds the value only when returnData was asked for as well.
PropertyListValue resultOf(const PropertyListDictionary& item, const Query& query) {
    const PropertyListValue* value = item.find(kSecValueData);
    PropertyListData data = value && value->asData() ? *value->asData() : PropertyListData();
    if (!query.returnAttributes)
        return data;
    PropertyListDictionary attributes;
    attributes.set(kSecClass, kSecClassGenericPassword);
    for (const char* key : kAttributeKeys)
        if (const PropertyListValue* attribute = item.find(key))
            attributes.set(key, *attribute);
    if (query.returnData)
        attributes.set(kSecValueData, std::move(data));
    return attributes;
}

// Wipes what held a key or a password before the memory is given back.
struct Wiper {
    // Keeps a reference, so the vector must be declared before its Wiper: locals are destroyed in
    // reverse order, and the bytes must still exist when they are wiped.
    explicit Wiper(std::vector<std::uint8_t>& bytes) : bytes(bytes) {}
    // OPENSSL_cleanse is not optimised away, as a memset just before freeing could be. It reaches
    // only the buffer the vector holds at this moment, so a vector with secrets should get its
    // size in one step and not grow.
    ~Wiper() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    std::vector<std::uint8_t>& bytes;
};

// Owns a file descriptor and closes it on each way out of a function; a negative number means
// none. Copying is forbidden because two owners would close the same descriptor twice.
struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// The context is null if OpenSSL could not allocate it, so users test it before the first call;
// freeing a null context is allowed.
struct CipherContext {
    CipherContext() : context(EVP_CIPHER_CTX_new()) {}
    ~CipherContext() { EVP_CIPHER_CTX_free(context); }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    EVP_CIPHER_CTX* context;
};

// Reads errno, so it must be called before anything else can change the value left by the failed
// call.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " '" + path + "': " + std::strerror(errno);
}

// Holds the lock file beside a keychain exclusively until `lockFile` closes: the guard against
// other programs, as the store's mutex is against other threads. Empty when held, else what
// failed.
std::optional<std::string> lockKeychainFile(const std::string& keychainPath, Descriptor& lockFile) {
    // The lock needs a file of its own: the keychain may not exist yet, and setAsideUnreadable
    // renames it, which would carry a lock on it away.
    const std::string lockPath = keychainPath + ".lock";
    // Created for this user only. A symbolic link at this path is refused, and programs started
    // meanwhile do not inherit the descriptor, which would keep the lock held.
    lockFile.fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFile.fd < 0)
        return systemError("cannot open lock file", lockPath);
    // Waits until the lock is free. A signal can interrupt the wait with EINTR, which is no
    // failure, so the call is repeated.
    while (::flock(lockFile.fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return systemError("cannot lock", lockPath);
    return std::nullopt;
}

bool makeFolderFor(const std::string& path, std::string* error) {
    // An empty folder means a bare file name in the current directory, so there is nothing to
    // create.
    std::string folder = deletingLastPathComponent(path);
    auto& files = FileManager::defaultManager();
    return folder.empty() || files.isDirectoryAtPath(folder) ||
           files.createDirectoryAtPath(folder, true, error);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Stores

OSStatus MemoryKeychainStore::modifyItems(
    const std::function<bool(std::vector<PropertyListDictionary>& items)>& change) {
    std::lock_guard lock(mutex_);
    // The function works on a copy, so whatever it did to the list is dropped when it returns
    // false; secItemUpdate relies on this. The mutex is held during the call, so the function must
    // not use the same store again.
    std::vector<PropertyListDictionary> items = items_;
    if (change(items))
        items_ = std::move(items);
    return errSecSuccess;
}

FileKeychainStore::FileKeychainStore(std::string keychainPath, std::string keyPath)
    : keychainPath_(std::move(keychainPath)), keyPath_(std::move(keyPath)) {}

std::string FileKeychainStore::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

// Records the message and passes the status on, so that a failure is a single return statement. It
// does not lock: callers already hold mutex_. A later success does not clear the message.
OSStatus FileKeychainStore::fail(OSStatus status, std::string message) {
    lastError_ = std::move(message);
    return status;
}

// Success does not by itself mean there is a key: when the file is missing and createWhenMissing
// is false, the key comes back empty, and callers must test for that.
OSStatus FileKeychainStore::readKey(bool createWhenMissing, std::vector<std::uint8_t>& key) {
    for (;;) {
        Descriptor file(::open(keyPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.fd >= 0) {
            // The checks look at the open descriptor, not at the path again, so the file examined
            // is the very file that is read.
            struct stat status {};
            if (::fstat(file.fd, &status) != 0)
                return fail(errSecIO, systemError("cannot inspect key file", keyPath_));
            if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
                return fail(errSecNotAvailable,
                            "key file '" + keyPath_ + "' is not a file of this user");
            // 077 covers the rights of the group and of others: mode 0600 passes, while 0640
            // leaves 040 and is refused.
            if ((status.st_mode & 077) != 0)
                return fail(errSecNotAvailable,
                            "key file '" + keyPath_ + "' may be read by other users; refusing it");
            if (status.st_size != static_cast<off_t>(kKeySize))
                return fail(errSecNotAvailable, "key file '" + keyPath_ + "' has the wrong size");
            key.assign(kKeySize, 0);
            if (::read(file.fd, key.data(), kKeySize) != static_cast<ssize_t>(kKeySize))
                return fail(errSecIO, systemError("cannot read key file", keyPath_));
            return errSecSuccess;
        }
        if (errno != ENOENT)
            return fail(errSecNotAvailable, systemError("cannot open key file", keyPath_));
        if (!createWhenMissing) {
            key.clear();
            return errSecSuccess;
        }
        std::string error;
        if (!makeFolderFor(keyPath_, &error))
            return fail(errSecIO, error);
        // O_EXCL makes this fail if the file has appeared since the attempt above, so a key that
        // another program has just written is not overwritten.
        Descriptor created(
            ::open(keyPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (created.fd < 0) {
            if (errno == EEXIST)
                continue; // another program made it first: use theirs
            return fail(errSecIO, systemError("cannot create key file", keyPath_));
        }
        key.assign(kKeySize, 0);
        if (RAND_bytes(key.data(), static_cast<int>(kKeySize)) != 1)
            return fail(errSecIO, "the system's random source failed");
        // The key is flushed to disk before it is used, because a keychain sealed with a lost key
        // could not be opened again. An incomplete key file is removed; its wrong size would make
        // later calls fail.
        if (::write(created.fd, key.data(), kKeySize) != static_cast<ssize_t>(kKeySize) ||
            ::fsync(created.fd) != 0) {
            ::unlink(keyPath_.c_str());
            return fail(errSecIO, systemError("cannot write key file", keyPath_));
        }
        return errSecSuccess;
    }
}

OSStatus FileKeychainStore::readItems(const std::vector<std::uint8_t>& key,
                                      std::vector<PropertyListDictionary>& items) {
    auto& files = FileManager::defaultManager();
    std::optional<std::uint64_t> size = files.fileSizeAtPath(keychainPath_);
    if (size && *size > kMaxFileSize)
        return fail(errSecDecode, "keychain file '" + keychainPath_ + "' is too large");
    std::string error;
    std::optional<Bytes> file = files.contentsAtPath(keychainPath_, &error);
    if (!file)
        return fail(errSecIO, error);
    const Bytes& bytes = *file;
    // This check must come before the subtraction below, which would otherwise go below zero for a
    // short file.
    if (bytes.size() < kHeaderSize + kTagSize ||
        std::memcmp(bytes.data(), kFileMagic.data(), kFileMagic.size()) != 0)
        return fail(errSecDecode, "keychain file '" + keychainPath_ + "' is damaged");

    const std::uint8_t* nonce = bytes.data() + kFileMagic.size();
    const std::uint8_t* cipherText = bytes.data() + kHeaderSize;
    // What remains between header and tag: a file of 100 bytes holds 100 - 20 - 16 = 64 encrypted
    // bytes.
    int cipherSize = static_cast<int>(bytes.size() - kHeaderSize - kTagSize);
    // The extra byte keeps the buffer from being empty: with a null output pointer
    // EVP_DecryptUpdate would take its input as additional data instead of decrypting it.
    std::vector<std::uint8_t> plainText(static_cast<std::size_t>(cipherSize) + 1);
    Wiper wipe(plainText);
    CipherContext cipher;
    int length = 0, finalLength = 0;
    // The order is fixed: cipher, nonce length, key and nonce, header, encrypted bytes, tag. The
    // header goes in with a null output, as data that is authenticated but not encrypted, so a
    // changed header fails too. Only the last call verifies the tag; plainText must not be used
    // unless it succeeds.
    bool opened =
        cipher.context &&
        EVP_DecryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(cipher.context, nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(cipher.context, nullptr, &length, bytes.data(),
                          static_cast<int>(kHeaderSize)) == 1 &&
        EVP_DecryptUpdate(cipher.context, plainText.data(), &length, cipherText, cipherSize) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_TAG, kTagSize,
                            const_cast<std::uint8_t*>(cipherText + cipherSize)) == 1 &&
        EVP_DecryptFinal_ex(cipher.context, plainText.data() + length, &finalLength) == 1;
    if (!opened)
        return fail(errSecAuthFailed, "keychain file '" + keychainPath_ +
                                          "' does not open with its key (wrong key or damaged)");
    try {
        PropertyListValue stored = propertyListFromData(
            std::span(plainText.data(), static_cast<std::size_t>(length + finalLength)));
        const PropertyListDictionary* root = stored.asDictionary();
        const PropertyListValue* list = root ? root->find("items") : nullptr;
        if (list == nullptr || list->asArray() == nullptr)
            throw PropertyListError("no item list");
        // If a later element is not a dictionary, items is left partly filled, so callers must not
        // use it after an error status.
        items.clear();
        for (const PropertyListValue& item : *list->asArray()) {
            if (item.asDictionary() == nullptr)
                throw PropertyListError("an item is not a dictionary");
            items.push_back(*item.asDictionary());
        }
    } catch (const PropertyListError& problem) {
        return fail(errSecDecode,
                    "keychain file '" + keychainPath_ + "' is damaged: " + problem.what());
    }
    return errSecSuccess;
}

OSStatus FileKeychainStore::writeItems(const std::vector<std::uint8_t>& key,
                                       const std::vector<PropertyListDictionary>& items) {
    PropertyListArray list(items.begin(), items.end());
    PropertyListData plainText;
    // Set up while plainText is still empty; as it holds a reference, it wipes the buffer that the
    // assignment below puts there, also on the early returns.
    Wiper wipe(plainText);
    try {
        plainText =
            dataFromPropertyList(PropertyListDictionary{{"version", 1}, {"items", std::move(list)}},
                                 PropertyListFormat::Binary);
    } catch (const PropertyListError& problem) {
        return fail(errSecParam, std::string("cannot store keychain items: ") + problem.what());
    }

    // GCM does not pad, so the encrypted list is as long as the plain one: 500 bytes give a file
    // of 20 + 500 + 16 = 536.
    Bytes file(kHeaderSize + plainText.size() + kTagSize);
    std::memcpy(file.data(), kFileMagic.data(), kFileMagic.size());
    std::uint8_t* nonce = file.data() + kFileMagic.size();
    // Each save needs a new nonce: using one twice with the same key breaks the protection GCM
    // gives.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1)
        return fail(errSecIO, "the system's random source failed");
    CipherContext cipher;
    int length = 0, finalLength = 0;
    std::uint8_t* cipherText = file.data() + kHeaderSize;
    // Mirrors the steps in readItems, with the same header as additional data. The tag exists only
    // after the final call, so it is fetched last and stored behind the encrypted bytes.
    bool sealed =
        cipher.context &&
        EVP_EncryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(cipher.context, nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_EncryptUpdate(cipher.context, nullptr, &length, file.data(),
                          static_cast<int>(kHeaderSize)) == 1 &&
        EVP_EncryptUpdate(cipher.context, cipherText, &length, plainText.data(),
                          static_cast<int>(plainText.size())) == 1 &&
        EVP_EncryptFinal_ex(cipher.context, cipherText + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_GET_TAG, kTagSize,
                            cipherText + plainText.size()) == 1;
    if (!sealed)
        return fail(errSecIO, "cannot encrypt the keychain");

    std::string error;
    if (!FileManager::defaultManager().writeAtomically(keychainPath_, file, &error))
        return fail(errSecIO, error);
    return errSecSuccess;
}

OSStatus FileKeychainStore::modifyItems(
    const std::function<bool(std::vector<PropertyListDictionary>& items)>& change) {
    std::lock_guard lock(mutex_);
    std::string error;
    if (!makeFolderFor(keychainPath_, &error))
        return fail(errSecIO, error);
    // Held until this function returns, so reading, changing and writing are one step for other
    // programs. Otherwise two of them could read the same list, and the second save would lose the
    // first one's item.
    Descriptor lockFile(-1);
    if (std::optional<std::string> problem = lockKeychainFile(keychainPath_, lockFile))
        return fail(errSecIO, *problem);

    bool fileExists = FileManager::defaultManager().fileExistsAtPath(keychainPath_);
    std::vector<std::uint8_t> key;
    Wiper wipeKey(key);
    // The key is not created at this point: looking something up in a keychain that does not exist
    // leaves no key file behind, and a key missing beside an existing keychain is noticed below.
    if (OSStatus status = readKey(false, key); status != errSecSuccess)
        return status;
    std::vector<PropertyListDictionary> items;
    if (fileExists) {
        // Never start over: an unreadable keychain stays as it is for the user to recover.
        if (key.empty())
            return fail(errSecNotAvailable, "key file '" + keyPath_ + "' of keychain '" +
                                                keychainPath_ + "' is missing");
        if (OSStatus status = readItems(key, items); status != errSecSuccess)
            return status;
    }
    // A lookup, or a change that was turned down, ends here without touching the files.
    if (!change(items))
        return errSecSuccess;
    // Reached without a key only when there is no keychain file yet. A key file that already
    // exists was read above and is used again.
    if (key.empty())
        if (OSStatus status = readKey(true, key); status != errSecSuccess)
            return status;
    return writeItems(key, items);
}

// Moves an unreadable keychain and its key to new names, so that the next change starts with fresh
// files. It reports success without moving anything if the keychain opens after all, or if there
// is no keychain file and the key file is in order or absent.
OSStatus FileKeychainStore::setAsideUnreadable() {
    std::lock_guard lock(mutex_);
    Descriptor lockFile(-1);
    if (std::optional<std::string> problem = lockKeychainFile(keychainPath_, lockFile))
        return fail(errSecIO, *problem);

    // Read again under the lock: another program may have mended or replaced it meanwhile.
    const bool fileExists = FileManager::defaultManager().fileExistsAtPath(keychainPath_);
    std::vector<std::uint8_t> key;
    Wiper wipeKey(key);
    OSStatus status = readKey(false, key);
    if (status == errSecSuccess && !fileExists)
        return errSecSuccess;
    // A missing key beside an existing keychain gives success with an empty key; it skips this
    // block and goes on to the renaming.
    if (status == errSecSuccess && !key.empty()) {
        std::vector<PropertyListDictionary> items;
        status = readItems(key, items);
        if (status == errSecSuccess)
            return errSecSuccess;
    }
    // Copied because lastError_ is replaced below. The text comes from the reads just made or,
    // when the key is merely missing, from whatever failed last.
    const std::string reason = lastError_;
    auto setAside = [&](const std::string& path, bool isKey) -> bool {
        struct stat original {
        }, taken{};
        // A file that is not there needs no moving and counts as done. lstat looks at a symbolic
        // link itself, as rename does, not at what it points to.
        if (::lstat(path.c_str(), &original) != 0)
            return errno == ENOENT;
        std::string target = path + ".damaged";
        // rename would replace an existing file, so a free name is looked for first: ".damaged",
        // then ".damaged-2", ".damaged-3" and so on. Earlier copies are kept.
        for (int number = 2; ::lstat(target.c_str(), &taken) == 0; ++number)
            target = path + ".damaged-" + std::to_string(number);
        if (::rename(path.c_str(), target.c_str()) != 0)
            return false;
        // The key may have been refused because others could read it, so its copy is limited to
        // this user. Only a regular file is changed, since chmod follows a symbolic link to its
        // target.
        if (isKey && S_ISREG(original.st_mode))
            ::chmod(target.c_str(), 0600);
        return true;
    };
    // The keychain goes first: if it cannot be renamed, the key is not touched and the two stay
    // together.
    if (!setAside(keychainPath_, false) || !setAside(keyPath_, true))
        return fail(errSecIO,
                    systemError("cannot set the unreadable keychain aside", keychainPath_));
    FileManager::syncFolder(deletingLastPathComponent(keychainPath_));
    // Set although the call succeeds, so that lastError() can tell what happened and why.
    lastError_ = "the keychain was set aside (" + reason + ")";
    return errSecSuccess;
}

// ---------------------------------------------------------------------------------------------
// Keychain

namespace {

std::mutex defaultMutex;
std::shared_ptr<Keychain> defaultInstance;

} // namespace

// The store must not be null: each operation calls it without a check.
Keychain::Keychain(std::shared_ptr<KeychainStore> store) : store_(std::move(store)) {}

std::shared_ptr<Keychain> Keychain::defaultKeychain() {
    // The mutex guards the shared pointer, not the keychain behind it, and makes sure that two
    // first callers get the same instance.
    std::lock_guard lock(defaultMutex);
    if (!defaultInstance) {
        // The files lie beside the documents folder, not in it: for "/home/u/Documents" they are
        // "/home/u/Keychain.data" and "/home/u/Keychain.key".
        std::string folder =
            deletingLastPathComponent(FileManager::defaultManager().documentsDirectory());
        defaultInstance = std::make_shared<Keychain>(
            std::make_shared<FileKeychainStore>(appendingPathComponent(folder, "Keychain.data"),
                                                appendingPathComponent(folder, "Keychain.key")));
    }
    return defaultInstance;
}

void Keychain::setDefaultKeychain(std::shared_ptr<Keychain> keychain) {
    std::lock_guard lock(defaultMutex);
    // Whoever already holds the former instance can go on using it; only later calls of
    // defaultKeychain get the new one. After a null pointer, the next call builds the file
    // keychain again.
    defaultInstance = std::move(keychain);
}

OSStatus Keychain::secItemAdd(const PropertyListDictionary& attributes) {
    if (!isGenericPasswordClass(attributes) || !attributesAreValid(attributes))
        return errSecParam;
    // The status from modifyItems tells only how the store fared, so the function reports what it
    // found through captured variables; the other operations do the same.
    bool duplicate = false;
    OSStatus status = store_->modifyItems([&](std::vector<PropertyListDictionary>& items) {
        for (const PropertyListDictionary& item : items)
            if (sameIdentity(item, attributes)) {
                duplicate = true;
                return false;
            }
        items.push_back(attributes);
        return true;
    });
    if (status != errSecSuccess)
        return status;
    return duplicate ? errSecDuplicateItem : errSecSuccess;
}

OSStatus Keychain::secItemCopyMatching(const PropertyListDictionary& queryDictionary,
                                       PropertyListValue* result) {
    std::optional<Query> query = parseQuery(queryDictionary);
    if (!query)
        return errSecParam;
    PropertyListArray found;
    // A lookup goes through modifyItems as well, for its locking and loading; the function returns
    // false at the end, so nothing is saved.
    OSStatus status = store_->modifyItems([&](std::vector<PropertyListDictionary>& items) {
        for (const PropertyListDictionary& item : items) {
            if (!matches(item, query->match))
                continue;
            found.push_back(resultOf(item, *query));
            if (!query->all)
                break;
        }
        return false;
    });
    if (status != errSecSuccess)
        return status;
    if (found.empty())
        return errSecItemNotFound;
    // With kSecMatchLimitAll the result is an array even for a single match, otherwise the first
    // match itself. Without a return flag, or with a null result, the call only tells whether an
    // item exists.
    if (result != nullptr && (query->returnAttributes || query->returnData))
        *result = query->all ? PropertyListValue(std::move(found)) : std::move(found.front());
    return errSecSuccess;
}

OSStatus Keychain::secItemUpdate(const PropertyListDictionary& queryDictionary,
                                 const PropertyListDictionary& attributesToUpdate) {
    std::optional<Query> query = parseQuery(queryDictionary);
    if (!query || !attributesAreValid(attributesToUpdate))
        return errSecParam;
    // Unlike in secItemAdd, the class may be left out here; if it is given, it must be the
    // generic-password class.
    if (attributesToUpdate.contains(kSecClass) && !isGenericPasswordClass(attributesToUpdate))
        return errSecParam;
    bool foundAny = false, duplicate = false;
    // The new values are set first and the whole list is checked afterwards. If the items with
    // accounts "a" and "b" of one service are both given the account "c", they collide; returning
    // false then discards the changed list, so neither item is altered.
    OSStatus status = store_->modifyItems([&](std::vector<PropertyListDictionary>& items) {
        for (PropertyListDictionary& item : items) {
            if (!matches(item, query->match))
                continue;
            foundAny = true;
            for (const auto& [key, value] : attributesToUpdate)
                item.set(key, value);
        }
        for (std::size_t i = 0; i < items.size() && !duplicate; ++i)
            for (std::size_t j = i + 1; j < items.size() && !duplicate; ++j)
                duplicate = sameIdentity(items[i], items[j]);
        return foundAny && !duplicate;
    });
    if (status != errSecSuccess)
        return status;
    if (!foundAny)
        return errSecItemNotFound;
    return duplicate ? errSecDuplicateItem : errSecSuccess;
}

// Removes each matching item. A match limit in the query is parsed but plays no part here, so a
// query with nothing but the class removes the items of that class.
OSStatus Keychain::secItemDelete(const PropertyListDictionary& queryDictionary) {
    std::optional<Query> query = parseQuery(queryDictionary);
    if (!query)
        return errSecParam;
    bool foundAny = false;
    OSStatus status = store_->modifyItems([&](std::vector<PropertyListDictionary>& items) {
        auto kept = std::remove_if(items.begin(), items.end(),
                                   [&](const auto& item) { return matches(item, query->match); });
        // Must be worked out before the erase, which invalidates the iterator.
        foundAny = kept != items.end();
        items.erase(kept, items.end());
        return foundAny;
    });
    if (status != errSecSuccess)
        return status;
    return foundAny ? errSecSuccess : errSecItemNotFound;
}

} // namespace platform
