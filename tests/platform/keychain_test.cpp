/*
 * Checks adding, finding, updating and deleting keychain items, first over a store in memory and
 * then over an encrypted file with its key file. Two helpers build matching pairs, an item and the
 * search that finds it, from the same account and generic attribute. The file tests open a new
 * Keychain on the same two paths to stand for a restart or a second program, and some change the
 * files' bytes or permissions in between. Outcomes are compared by status code, so a missing item,
 * a duplicate, a damaged file and an unusable key have to stay apart.
 */
#include "platform/foundation/keychain.h"

#include "platform/foundation/file_manager.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

using namespace platform;
using ledrix::test::TemporaryFolder;

namespace {

// Secrets are stored as bytes; a value given as text is refused, as the invalid cases below show.
PropertyListData utf8(std::string_view text) {
    return PropertyListData(text.begin(), text.end());
}

// Sets no service, so two items made here with the same account collide even when their generic
// attributes differ.
PropertyListDictionary passwordItem(const std::string& account, std::string_view password,
                                    const std::string& generic = "ZembraLedrixPassword") {
    return PropertyListDictionary{{kSecClass, kSecClassGenericPassword},
                                  {kSecAttrGeneric, generic},
                                  {kSecAttrAccount, account},
                                  {kSecAttrLabel, ""},
                                  {kSecAttrDescription, ""},
                                  {kSecValueData, utf8(password)}};
}

// Asks for one match and its attributes, without the secret. The tests pass the same dictionary to
// update and delete, which have to put up with its limit and return keys.
PropertyListDictionary searchFor(const std::string& account,
                                 const std::string& generic = "ZembraLedrixPassword") {
    return PropertyListDictionary{{kSecClass, kSecClassGenericPassword},
                                  {kSecAttrGeneric, generic},
                                  {kSecAttrAccount, account},
                                  {kSecMatchLimit, kSecMatchLimitOne},
                                  {kSecReturnAttributes, true}};
}

// A file that cannot be opened gives an empty result, not an error, so a caller looking for the
// absence of something must first check that there are bytes.
PropertyListData fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return PropertyListData((std::istreambuf_iterator<char>(file)), {});
}

// Truncating leaves no tail of a longer file behind. The stream is a temporary, closed at the end
// of the statement, so a keychain opened next sees all the bytes.
void writeBytes(const std::string& path, const PropertyListData& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

bool contains(const PropertyListData& haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

} // namespace

TEST(Keychain, ItemsAreFoundByGenericAttributeAndAccountAndAnswerWhatIsAsked) {
    Keychain keychain(std::make_shared<MemoryKeychainStore>());
    ASSERT_EQ(keychain.secItemAdd(passwordItem("PROFILE-1", "s3cret")), errSecSuccess);
    ASSERT_EQ(
        keychain.secItemAdd(passwordItem("BANK-1-PROFILE-1", "pin", "ZembraLedrixPasswordBalance")),
        errSecSuccess);

    PropertyListValue found;
    ASSERT_EQ(keychain.secItemCopyMatching(searchFor("PROFILE-1"), &found), errSecSuccess);
    // One match with only its attributes asked for comes back as a plain dictionary, not as an
    // array of one.
    const PropertyListDictionary* attributes = found.asDictionary();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(*attributes->find(kSecAttrAccount), PropertyListValue("PROFILE-1"));
    EXPECT_EQ(*attributes->find(kSecAttrGeneric), PropertyListValue("ZembraLedrixPassword"));
    EXPECT_EQ(*attributes->find(kSecClass), PropertyListValue(kSecClassGenericPassword));
    EXPECT_FALSE(attributes->contains(kSecValueData)) << "attributes only were asked for";

    PropertyListDictionary dataQuery = searchFor("PROFILE-1");
    // With the data alone asked for, the result is the bare bytes. When both are asked for, as in
    // the search for all items below, the secret sits inside the dictionary.
    dataQuery.set(kSecReturnAttributes, false);
    dataQuery.set(kSecReturnData, true);
    ASSERT_EQ(keychain.secItemCopyMatching(dataQuery, &found), errSecSuccess);
    EXPECT_EQ(found, PropertyListValue(utf8("s3cret")));

    // The generic attribute tells the profile password from the bank password.
    EXPECT_EQ(keychain.secItemCopyMatching(searchFor("BANK-1-PROFILE-1"), &found),
              errSecItemNotFound);
    // Names neither account nor generic attribute, so it matches every item of the class.
    PropertyListDictionary all{{kSecClass, kSecClassGenericPassword},
                               {kSecMatchLimit, kSecMatchLimitAll},
                               {kSecReturnAttributes, true},
                               {kSecReturnData, true}};
    ASSERT_EQ(keychain.secItemCopyMatching(all, &found), errSecSuccess);
    ASSERT_EQ(found.asArray()->size(), 2u);
    // Items come back in the order they were added, which makes index 1 the bank password.
    EXPECT_EQ(*found.asArray()->at(1).asDictionary()->find(kSecValueData),
              PropertyListValue(utf8("pin")));

    // Update the found item with new data, then delete it.
    PropertyListDictionary update = passwordItem("PROFILE-1", "n3w");
    // The class stays in the query, which picks the item; the rest of the dictionary is what gets
    // written to it.
    update.remove(kSecClass);
    ASSERT_EQ(keychain.secItemUpdate(searchFor("PROFILE-1"), update), errSecSuccess);
    ASSERT_EQ(keychain.secItemCopyMatching(dataQuery, &found), errSecSuccess);
    EXPECT_EQ(found, PropertyListValue(utf8("n3w")));
    // A whole item as the query (as a password holder resets its item) matches its value too.
    EXPECT_EQ(keychain.secItemDelete(passwordItem("PROFILE-1", "old")), errSecItemNotFound);
    EXPECT_EQ(keychain.secItemDelete(passwordItem("PROFILE-1", "n3w")), errSecSuccess);
    EXPECT_EQ(keychain.secItemCopyMatching(searchFor("PROFILE-1"), &found), errSecItemNotFound);
}

TEST(Keychain, DuplicateAndNotFoundAreDistinctResults) {
    Keychain keychain(std::make_shared<MemoryKeychainStore>());
    ASSERT_EQ(keychain.secItemAdd(passwordItem("A", "1")), errSecSuccess);
    // Identity is class, service and account: another generic attribute does not make it new.
    EXPECT_EQ(keychain.secItemAdd(passwordItem("A", "2", "Other")), errSecDuplicateItem);
    PropertyListDictionary otherService = passwordItem("A", "3");
    // A service makes this a different item although the account is "A" again.
    otherService.set(kSecAttrService, "bank");
    EXPECT_EQ(keychain.secItemAdd(otherService), errSecSuccess);
    ASSERT_EQ(keychain.secItemAdd(passwordItem("B", "4")), errSecSuccess);

    // Renaming B's account to A would make a second A.
    EXPECT_EQ(keychain.secItemUpdate(searchFor("B"), {{kSecAttrAccount, "A"}}),
              errSecDuplicateItem);
    PropertyListValue found;
    EXPECT_EQ(keychain.secItemCopyMatching(searchFor("B"), &found), errSecSuccess)
        << "a refused update changes nothing";

    // "C" was never added: update does not create what it cannot find, and delete does not pass
    // over it as done.
    EXPECT_EQ(keychain.secItemUpdate(searchFor("C"), {{kSecValueData, utf8("x")}}),
              errSecItemNotFound);
    EXPECT_EQ(keychain.secItemDelete(searchFor("C")), errSecItemNotFound);

    struct Case {
        const char* name;
        PropertyListDictionary attributes;
    };
    // Each entry is wrong in one way only, so a refusal can be put down to that one thing.
    const Case invalid[] = {
        {"no class", {{kSecAttrAccount, "X"}}},
        {"another class", {{kSecClass, "inet"}, {kSecAttrAccount, "X"}}},
        {"unknown attribute", {{kSecClass, kSecClassGenericPassword}, {"colour", "red"}}},
        {"value as text", {{kSecClass, kSecClassGenericPassword}, {kSecValueData, "clear"}}},
        {"account as number", {{kSecClass, kSecClassGenericPassword}, {kSecAttrAccount, 5}}},
    };
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keychain.secItemAdd(c.attributes), errSecParam);
    }
    // An unknown limit is refused and not quietly read as one or all.
    EXPECT_EQ(keychain.secItemCopyMatching(
                  {{kSecClass, kSecClassGenericPassword}, {kSecMatchLimit, "some"}}, &found),
              errSecParam);
}

class FileKeychain : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order they are declared.
    TemporaryFolder folder;
    // Both file names are the ones the default keychain uses, which the last test relies on.
    std::string keychainPath = folder.path("Keychain.data");
    std::string keyPath = folder.path("Keychain.key");

    // Makes a new store each time, so two keychains from here share nothing but the files.
    Keychain open() { return Keychain(std::make_shared<FileKeychainStore>(keychainPath, keyPath)); }
};

TEST_F(FileKeychain, SecretsAreEncryptedUnderAPrivateKeyAndSurviveARestart) {
    const std::string secret = "correct horse battery staple";
    {
        Keychain keychain = open();
        PropertyListValue found;
        // Before anything is written there are no files, and that counts as an empty keychain, not
        // as an error.
        EXPECT_EQ(keychain.secItemCopyMatching(searchFor("P"), &found), errSecItemNotFound);
        ASSERT_EQ(keychain.secItemAdd(passwordItem("P", secret)), errSecSuccess);
    }
    PropertyListData stored = fileBytes(keychainPath);
    // Without this check the searches below would pass on a file that was never written.
    ASSERT_FALSE(stored.empty());
    EXPECT_FALSE(contains(stored, secret));
    EXPECT_FALSE(contains(stored, "correct horse"));
    EXPECT_FALSE(contains(stored, "ZembraLedrixPassword")) << "attributes are encrypted too";

    struct stat key {};
    ASSERT_EQ(stat(keyPath.c_str(), &key), 0);
    // Owner may read and write, nobody else anything. The mask takes away the file type bits that
    // st_mode also holds.
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    // 32 bytes make a 256-bit key.
    EXPECT_EQ(key.st_size, 32);

    Keychain again = open();
    // searchFor already asks for attributes, so adding the data gives a dictionary with the secret
    // in it.
    PropertyListDictionary dataQuery = searchFor("P");
    dataQuery.set(kSecReturnData, true);
    PropertyListValue found;
    ASSERT_EQ(again.secItemCopyMatching(dataQuery, &found), errSecSuccess);
    EXPECT_EQ(*found.asDictionary()->find(kSecValueData), PropertyListValue(utf8(secret)));

    // The same items written again give other bytes: a fresh nonce each time.
    ASSERT_EQ(again.secItemUpdate(searchFor("P"), {{kSecAttrLabel, ""}}), errSecSuccess);
    EXPECT_NE(fileBytes(keychainPath), stored);
}

TEST_F(FileKeychain, AnUnreadableKeychainIsItsOwnErrorAndIsNeverWrittenOver) {
    {
        Keychain keychain = open();
        ASSERT_EQ(keychain.secItemAdd(passwordItem("P", "pw")), errSecSuccess);
    }
    // Untouched copies, from which each case below writes its files afresh.
    const PropertyListData good = fileBytes(keychainPath);
    const PropertyListData goodKey = fileBytes(keyPath);

    PropertyListData flippedBody = good;
    // A single changed bit must be enough to have the whole file refused.
    flippedBody[good.size() - 20] ^= 1;
    PropertyListData flippedNonce = good;
    // Byte 10 lies before the ciphertext, so this shows that the header is covered by the check
    // too.
    flippedNonce[10] ^= 1;
    PropertyListData otherKey = goodKey;
    // Only the content changes, not the length, so the key still looks well formed and fails only
    // when it is used.
    otherKey[0] ^= 0xff;

    struct Case {
        const char* name;
        PropertyListData file;
        std::optional<PropertyListData> key; // empty: no key file
        OSStatus expected;
    };
    // Three kinds of failure: the file has the right form but does not match its key, the file is
    // no keychain at all, or there is no key to try.
    const Case cases[] = {
        {"ciphertext changed", flippedBody, goodKey, errSecAuthFailed},
        {"header changed", flippedNonce, goodKey, errSecAuthFailed},
        {"wrong key", good, otherKey, errSecAuthFailed},
        {"truncated", PropertyListData(good.begin(), good.begin() + 12), goodKey, errSecDecode},
        {"not a keychain", utf8("<plist></plist> and some more bytes here"), goodKey, errSecDecode},
        {"key file missing", good, std::nullopt, errSecNotAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(keychainPath, c.file);
        // Takes away the key of the case before, which the missing key case needs.
        std::remove(keyPath.c_str());
        if (c.key) {
            writeBytes(keyPath, *c.key);
            // A newly written file gets its mode from the umask and is often readable by others.
            // The keychain refuses such a key, and the case would then fail for the wrong reason.
            chmod(keyPath.c_str(), 0600);
        }
        Keychain keychain = open();
        PropertyListValue found;
        EXPECT_EQ(keychain.secItemCopyMatching(searchFor("P"), &found), c.expected);
        // Writing is refused as well as reading. An add that took the unreadable file for an empty
        // keychain would replace everything in it.
        EXPECT_EQ(keychain.secItemAdd(passwordItem("Q", "pw")), c.expected);
        EXPECT_EQ(keychain.secItemDelete(searchFor("P")), c.expected);
        EXPECT_NE(keychain.lastError(), "");
        // "pw" is the secret of both items, and an error message must not repeat it.
        EXPECT_EQ(keychain.lastError().find("pw"), std::string::npos);
        EXPECT_EQ(fileBytes(keychainPath), c.file) << "the file is left for recovery";
    }
}

TEST_F(FileKeychain, AKeyFileOthersCanReadIsRefused) {
    {
        Keychain keychain = open();
        ASSERT_EQ(keychain.secItemAdd(passwordItem("P", "pw")), errSecSuccess);
    }
    // Each mode gives away something beyond 0600: reading by the group, reading by others, reading
    // and writing by the group.
    for (mode_t mode : {0640, 0604, 0660}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(keyPath.c_str(), mode), 0);
        // A new store for each mode, so nothing read under the mode before is carried over.
        Keychain keychain = open();
        PropertyListValue found;
        EXPECT_EQ(keychain.secItemCopyMatching(searchFor("P"), &found), errSecNotAvailable);
        // The status is the same as for a missing key file, so the message has to tell the two
        // apart.
        EXPECT_NE(keychain.lastError().find("other users"), std::string::npos);
    }
}

TEST_F(FileKeychain, TwoProgramsSharingTheFilesKeepEachOthersChanges) {
    // Both are opened before anything is written, so neither may rely on what it knew at the
    // start: each change has to begin from the file as it is now.
    Keychain first = open();
    Keychain second = open();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(first.secItemAdd(passwordItem("first" + std::to_string(i), "a")), errSecSuccess);
        ASSERT_EQ(second.secItemAdd(passwordItem("second" + std::to_string(i), "b")),
                  errSecSuccess);
    }
    // The second keychain must know of an item that only the first one added.
    EXPECT_EQ(second.secItemAdd(passwordItem("first0", "c")), errSecDuplicateItem);
    PropertyListValue found;
    ASSERT_EQ(first.secItemCopyMatching({{kSecClass, kSecClassGenericPassword},
                                         {kSecMatchLimit, kSecMatchLimitAll},
                                         {kSecReturnAttributes, true}},
                                        &found),
              errSecSuccess);
    // Three from each side; the refused duplicate adds none.
    EXPECT_EQ(found.asArray()->size(), 6u);
}

TEST_F(FileKeychain, ConcurrentWritersThroughSeparateStoresLoseNothing) {
    // Each thread has its own store, as separate programs would: only the file lock keeps their
    // read-change-write cycles apart.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            Keychain keychain = open();
            // Accounts run from "0-0" to "3-4" with no repeats, so every add has to succeed.
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(keychain.secItemAdd(
                              passwordItem(std::to_string(t) + "-" + std::to_string(i), "pw")),
                          errSecSuccess);
        });
    // All writers must be done before the items are counted.
    for (auto& thread : threads)
        thread.join();
    PropertyListValue found;
    ASSERT_EQ(open().secItemCopyMatching({{kSecClass, kSecClassGenericPassword},
                                          {kSecMatchLimit, kSecMatchLimitAll},
                                          {kSecReturnAttributes, true}},
                                         &found),
              errSecSuccess);
    // Four threads with five items each. If two cycles overlapped, the later write would wipe out
    // the other's item and the count would fall short.
    EXPECT_EQ(found.asArray()->size(), 20u);
}

TEST_F(FileKeychain, TheProgramsKeychainLivesBesideTheDocumentsFolder) {
    auto& files = FileManager::defaultManager();
    // The documents folder is set for the whole process, so it is kept here and put back at the
    // end.
    std::string previousDocuments = files.documentsDirectory();
    files.setDocumentsDirectory(folder.path("Documents"));
    // Drops the current default, so that the next request for it builds one from the folder just
    // set.
    Keychain::setDefaultKeychain(nullptr);

    EXPECT_EQ(Keychain::defaultKeychain()->secItemAdd(passwordItem("P", "pw")), errSecSuccess);
    // Documents lies directly in the temporary folder, so beside it means in that folder, where
    // the fixture's two paths point.
    EXPECT_TRUE(files.fileExistsAtPath(keychainPath));
    EXPECT_TRUE(files.fileExistsAtPath(keyPath));
    auto inDocuments = files.contentsOfDirectoryAtPath(folder.path("Documents"));
    // The folder may not have been created at all, so no listing is as good as an empty one.
    EXPECT_TRUE(!inDocuments || inDocuments->empty());

    // Lets go of the keychain that points into the temporary folder, so later users get one for
    // the restored place. The checks above are all EXPECT, which do not return, so this clean-up
    // runs even after a failed one.
    Keychain::setDefaultKeychain(nullptr);
    files.setDocumentsDirectory(previousDocuments);
}
