// The profile logic: the current-profile mark, passwords kept only in the keychain (or as a
// verifier for profiles from the cloud), the cloud-only list, what goes to the cloud, and
// deletion with the profile's folder and keychain items.
#include "store/account_data_provider.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"
#include "store/vault_item_keeper.h"

#include "profiles_test_support.h"
#include "store_test_support.h"

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

namespace ledrix {
namespace {

using testing::queryRows;
using testing::writeProfilesDatabase;
using Rows = std::vector<std::vector<std::string>>;

const std::string kFirstProfile = "11111111-1111-1111-1111-111111111111";
const std::string kSecondProfile = "22222222-2222-2222-2222-222222222222";
const std::string kThirdProfile = "33333333-3333-3333-3333-333333333333";

// The object belongs to no store until it is passed to one. Its password is held in memory only
// and reaches the keychain when the profile is added or edited.
std::shared_ptr<UserAccount> makeProfile(const std::string& key, const std::string& name,
                                         const std::string& password = "") {
    auto profile = std::make_shared<UserAccount>(key);
    profile->setName(name);
    profile->setPassword(password);
    return profile;
}

class ProfilesLogic : public testing::ProfilesTest {
protected:
    // A store over a current database holding the given profiles (no default profile then).
    std::shared_ptr<AccountDataProvider> openWith(const std::vector<testing::LegacyProfile>& rows) {
        // The file has to exist before create() runs, otherwise the store would treat the folder
        // as a new installation and add its default profile. Version 15 is the current one, so no
        // migration step interferes.
        writeProfilesDatabase(databasePath(), 15, rows);
        return AccountDataProvider::create();
    }
    // Bank items are keyed by a bank name followed by the profile's key, for example "BANK1-" and
    // then the key, so callers pass the whole owner string.
    std::string bankPassword(const std::string& owner) {
        return VaultItemKeeper(kBankPasswordService, std::nullopt, owner).password();
    }
    // Asks for the item itself, because an item with an empty password and a missing item could
    // not be told apart by the password.
    bool hasProfileItem(const std::string& key) {
        return VaultItemKeeper(kProfilePasswordService, std::nullopt, key).isStored();
    }
};

TEST_F(ProfilesLogic, CurrentProfileMarkIsOnOneRowOrNone) {
    auto store =
        openWith({{kFirstProfile, "A", true}, {kSecondProfile, "B"}, {kThirdProfile, "C"}});
    auto logic = store->accountLogic();
    ASSERT_EQ(store->lastAccount(), logic->getProfile(kFirstProfile));

    // Changing the current profile takes two calls: the first sets it in the store, the second
    // writes the mark to the rows. The test then checks that the mark left the first profile, in
    // the table and in the loaded objects alike.
    store->setLastAccount(logic->getProfile(kThirdProfile));
    logic->saveLastAccount();
    EXPECT_EQ(queryRows(*store, "SELECT primaryKey FROM account WHERE isLast = 1"),
              (Rows{{kThirdProfile}}));
    EXPECT_FALSE(logic->getProfile(kFirstProfile)->isLast());
    EXPECT_TRUE(logic->getProfile(kThirdProfile)->isLast());

    // Null is a valid choice and means that no profile is current. Saving it must clear the old
    // mark, not leave it standing.
    store->setLastAccount(nullptr);
    logic->saveLastAccount();
    EXPECT_TRUE(queryRows(*store, "SELECT primaryKey FROM account WHERE isLast = 1").empty());
    store.reset();
    // After reopening there is still no current profile: the store does not pick one by itself
    // when rows exist without a mark.
    EXPECT_FALSE(AccountDataProvider::create()->lastAccount());
}

TEST_F(ProfilesLogic, PasswordIsKeptOnlyInTheKeychain) {
    auto store = openWith({{kFirstProfile, "A", true}});
    auto profile = makeProfile(kSecondProfile, "B", "pw-Secret-123");
    store->accountLogic()->addAccount(profile, false);
    EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, kSecondProfile).password(),
              "pw-Secret-123");
    // Releases the store before the file is read as raw bytes, so that the search sees what was
    // finally written.
    store.reset();
    // Searches the whole file and not one column, so the password would be found wherever it had
    // been written.
    EXPECT_EQ(readFile(".accounts.sql").find("pw-Secret-123"), std::string::npos);

    store = AccountDataProvider::create();
    auto reread = store->accountLogic()->getProfile(kSecondProfile);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->password(), "pw-Secret-123");
    // Clearing a password has to reach the keychain as well. If saving skipped empty values, the
    // old password would return at the next launch.
    reread->setPassword("");
    store->accountLogic()->editAccount(reread, false);
    EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, kSecondProfile).password(),
              "");
}

TEST_F(ProfilesLogic, ProfileFromTheCloudIsCheckedAgainstItsVerifier) {
    auto store = openWith({{kFirstProfile, "A", true}});
    // Archiving and unarchiving gives a profile in the form in which one arrives from the cloud,
    // with its password carried inside the record. The class name passed for reading is the list
    // of types the unarchiver may create.
    auto bytes = platform::KeyedArchiver::archivedData(
        platform::ArchiveObject(makeProfile(kSecondProfile, "B", "s3cret!")),
        platform::PropertyListFormat::Binary);
    auto received =
        platform::KeyedUnarchiver::unarchivedObject(bytes, {"UserAccount"}).recordAs<UserAccount>();
    ASSERT_TRUE(received);
    store->accountLogic()->addAccountFromiCloud(received);
    EXPECT_EQ(services_->recordedCalls(), std::vector<std::string>{}); // nothing sent back
    store.reset();
    // The verifier is stored in the database, so this makes sure that the plain password did not
    // go there with it.
    EXPECT_EQ(readFile(".accounts.sql").find("s3cret!"), std::string::npos);

    store = AccountDataProvider::create();
    auto profile = store->accountLogic()->getProfile(kSecondProfile);
    ASSERT_TRUE(profile);
    // The password itself is unknown on this device, so it reads as empty although the profile is
    // locked. Code that wants to know whether to ask must use hasPassword().
    EXPECT_EQ(profile->password(), "");
    EXPECT_TRUE(profile->hasPassword());
    EXPECT_TRUE(profile->accountPasswordEqual("s3cret!"));
    // Guards against comparing the typed text with password(), which is empty here and would let
    // an empty entry in.
    EXPECT_FALSE(profile->accountPasswordEqual(""));

    // A password set on this device replaces the verifier.
    profile->setPassword("");
    store->accountLogic()->editAccount(profile, false);
    store.reset();
    store = AccountDataProvider::create();
    // Setting an empty password unlocks the profile, which works only if saving also drops the
    // stored verifier. Reopening shows that it is gone from the database.
    EXPECT_FALSE(store->accountLogic()->getProfile(kSecondProfile)->hasPassword());
}

TEST_F(ProfilesLogic, ChangesAreSentOnlyWhenAskedAndTheCloudIsOn) {
    auto store = openWith({{kFirstProfile, "A", true}});
    auto logic = store->accountLogic();
    services_->cloudOn = true;
    logic->addAccount(makeProfile(kSecondProfile, "B"), true);
    // Sending happens later than the call that asks for it, so each step is drained before the
    // next. Otherwise the recorded order would not be certain.
    runUntilIdle();
    logic->editAccount(logic->getProfile(kSecondProfile), true);
    runUntilIdle();
    logic->addAccount(makeProfile(kThirdProfile, "C"), false);
    logic->editAccount(logic->getProfile(kThirdProfile), false);
    // From here the caller still asks for sending, but the switch is off, so the edit below must
    // leave no call.
    services_->cloudOn = false;
    logic->editAccount(logic->getProfile(kSecondProfile), true);
    runUntilIdle();
    // Only the first add and the first edit meet both conditions, so there are two sends, both for
    // the second profile. The third profile does not appear at all, as nobody asked for it to be
    // sent.
    EXPECT_EQ(services_->recordedCalls(),
              (std::vector<std::string>{"create " + kSecondProfile, "send " + kSecondProfile + " 1",
                                        "send " + kSecondProfile + " 2"}));
}

TEST_F(ProfilesLogic, DeletionRemovesFolderAndKeychainItemsUnlessRewritten) {
    struct Case {
        // Each case supplies its own way of removing the profile and says whether the keychain
        // items should outlive it. The rest of the test is shared.
        const char* name;
        std::function<void(UserAccountSyncLogic&, std::shared_ptr<UserAccount>)> remove;
        bool itemsKept;
    };
    const Case cases[] = {
        {"by the user", [](auto& logic, auto profile) { logic.deleteAccount(profile, true); },
         false},
        {"by a cloud tombstone",
         [](auto& logic, auto profile) { logic.deleteAccountFromiCloud(profile); }, false},
        {"rewritten from the cloud",
         [](auto& logic, auto profile) { logic.rewriteAccountFromiCloud(profile); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the folder is emptied between cases. The keychain carries over, so every case
        // writes the items it checks again.
        std::filesystem::remove_all(documents_);
        std::filesystem::create_directories(documents_);
        auto store = openWith({{kFirstProfile, "A", true}, {kSecondProfile, "B"}});
        auto logic = store->accountLogic();
        auto profile = logic->getProfile(kSecondProfile);
        profile->setPassword("pw");
        logic->editAccount(profile, false);
        // The two bank items differ in the profile key at their end. Deleting the second profile
        // must take BANK1 and leave BANK2, which belongs to the first.
        VaultItemKeeper(kBankPasswordService, std::nullopt, "BANK1-" + kSecondProfile)
            .setPassword("b1");
        VaultItemKeeper(kBankPasswordService, std::nullopt, "BANK2-" + kFirstProfile)
            .setPassword("b2");
        writeFile("." + kSecondProfile + "/database.sql", "books");

        c.remove(*logic, profile);
        // The books folder goes in all three cases, including the rewrite, where the profile is
        // expected to come back from the cloud.
        EXPECT_FALSE(exists("." + kSecondProfile));
        EXPECT_TRUE(
            queryRows(*store, "SELECT * FROM account WHERE primaryKey = '" + kSecondProfile + "'")
                .empty());
        EXPECT_EQ(logic->arrayObject().size(), 1u);
        // After a rewrite the items stay, since the same profile returns and would otherwise have
        // lost its own and its bank passwords.
        EXPECT_EQ(hasProfileItem(kSecondProfile), c.itemsKept);
        EXPECT_EQ(bankPassword("BANK1-" + kSecondProfile), c.itemsKept ? "b1" : "");
        EXPECT_EQ(bankPassword("BANK2-" + kFirstProfile), "b2");

        // The same object stored again (the user undoes, the cloud brings it back) gets its
        // password written again.
        logic->addAccountFromiCloud(profile);
        // In the first two cases the item was deleted while the object still held "pw". Treating
        // the password as unchanged since the last save would leave the keychain without it.
        EXPECT_EQ(VaultItemKeeper(kProfilePasswordService, std::nullopt, kSecondProfile).password(),
                  "pw");
    }
}

TEST_F(ProfilesLogic, DeletingOrRewritingTheCurrentProfile) {
    auto store = openWith({{kFirstProfile, "A", true}, {kSecondProfile, "B"}});
    // Works on a copy, so the change takes effect only when it is handed back to the store.
    AccountSystemInfo info = store->accountSystemInfo();
    info.useiCloud = true;
    store->setAccountSystemInfo(info);
    auto logic = store->accountLogic();

    logic->deleteAccount(logic->getProfile(kFirstProfile), true);
    // Deleting the current profile leaves none current, even though another profile remains.
    EXPECT_FALSE(store->lastAccount());
    EXPECT_EQ(services_->recordedCalls(),
              (std::vector<std::string>{"delete " + kFirstProfile + " 3", "stop"}));

    // Empties the record so that the second half compares only its own calls.
    services_->calls.clear();
    store->setLastAccount(logic->getProfile(kSecondProfile));
    logic->saveLastAccount();
    logic->rewriteAccountFromiCloud(logic->getProfile(kSecondProfile));
    EXPECT_FALSE(store->lastAccount());
    EXPECT_TRUE(queryRows(*store, "SELECT * FROM account WHERE isLast = 1").empty());
    // The order counts: the backup comes first, while the books are still there, and the interface
    // reloads only after the profile has been closed.
    EXPECT_EQ(services_->recordedCalls(),
              (std::vector<std::string>{"backup " + kSecondProfile + " auto", "close", "reload"}));
}

TEST_F(ProfilesLogic, CraftedKeysNeverBecomePaths) {
    auto store = openWith({{kFirstProfile, "A", true}});
    // Lies beside the documents folder, within reach of a key that climbs one level up.
    std::filesystem::create_directories(folder_.path("victim"));
    std::ofstream(folder_.path("victim/keep.txt")) << "keep";
    // The first key climbs out when used as it stands. The second looks harmless, but profile
    // folders are named with a dot in front, which turns "./victim" into "../victim".
    for (const std::string key : {"../victim", "./victim"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(store->hideAccountPKFolder(key));
        auto crafted = makeProfile(key, "Crafted");
        // The record itself may be stored. What matters is that deleting it, which normally
        // removes the profile's folder, does not touch the folder outside.
        store->accountLogic()->addAccountFromiCloud(crafted);
        store->accountLogic()->deleteAccountFromiCloud(crafted);
        EXPECT_TRUE(std::filesystem::exists(folder_.path("victim/keep.txt")));
        EXPECT_FALSE(std::filesystem::exists(folder_.path(".victim")));
    }
}

TEST_F(ProfilesLogic, CloudOnlyListHoldsOnlyProfilesNotHere) {
    auto store = openWith({{kFirstProfile, "Zed", true}, {kSecondProfile, "Amy"}});
    auto logic = store->accountLogic();
    auto duplicate = makeProfile(kFirstProfile, "Zed from the cloud");
    auto bob = makeProfile(kThirdProfile, "Bob");
    auto aaron = makeProfile("44444444-4444-4444-4444-444444444444", "Aaron");
    for (const auto& profile : {duplicate, bob, aaron}) {
        profile->setLoading(true);
    }
    logic->getProfile(kFirstProfile)->setLoading(true);
    // The list is given out of order and with a profile that also exists locally, so both the
    // sorting and the filtering have work to do.
    logic->setArrayOnlyCloudAccount({bob, duplicate, aaron});

    std::vector<std::string> names;
    // The local profiles come first, sorted by name, then the cloud-only ones, sorted among
    // themselves. That is why "Aaron" stands after "Zed", and why the cloud copy of "Zed" is
    // missing.
    for (const auto& profile : logic->allAccountForList()) {
        names.push_back(profile->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Amy", "Zed", "Aaron", "Bob"}));
    // Reading the list leaves the flag to the download that set it.
    EXPECT_TRUE(logic->getProfile(kFirstProfile)->loading());
    EXPECT_TRUE(bob->loading());

    // A newer record of a local profile takes the place of the object loaded before.
    logic->editAccountFromiCloud(duplicate);
    // Compares pointers: the received object itself is now the loaded one, so anyone still holding
    // the old object has a stale profile.
    EXPECT_EQ(logic->getProfile(kFirstProfile), duplicate);
    auto local = logic->arrayObject();
    // Exactly one entry shows that the object replaced the old one and was not added beside it.
    EXPECT_EQ(std::count(local.begin(), local.end(), duplicate), 1);
    EXPECT_EQ(
        queryRows(*store, "SELECT name FROM account WHERE primaryKey = '" + kFirstProfile + "'"),
        (Rows{{"Zed from the cloud"}}));

    logic->addAccountFromiCloud(bob);
    // Once stored, the profile is no longer waiting for its download, and it moves from the
    // cloud-only list to the local one, leaving Aaron there alone and making three local profiles.
    EXPECT_FALSE(bob->loading());
    EXPECT_EQ(logic->arrayOnlyCloudAccount(), (std::vector<std::shared_ptr<UserAccount>>{aaron}));
    EXPECT_EQ(logic->arrayObject().size(), 3u);
}

struct CountingObserver {
    void reload() { ++count; }
    int count = 0;
};

TEST_F(ProfilesLogic, ObserversHearOfAChangeOnlyOnceItIsCommitted) {
    auto store = openWith({{kFirstProfile, "A", true}});
    auto logic = store->accountLogic();
    auto observer = std::make_shared<CountingObserver>();
    logic->addTarget(observer, &CountingObserver::reload);
    // Starts at -1 so that a block that never ran cannot pass for one that saw no notification.
    int insideSavepoint = -1;
    // Returning true commits the savepoint. The observer is counted inside it, after the edit but
    // before the commit, where an observer reading the database would see a change that might
    // still be undone.
    store->performInSavepoint([&] {
        auto profile = logic->getProfile(kFirstProfile);
        profile->setName("Renamed");
        logic->editAccount(profile, false);
        insideSavepoint = observer->count;
        return true;
    });
    EXPECT_EQ(insideSavepoint, 0);
    // One edit gives one notification, delivered by the time the savepoint call has returned.
    EXPECT_EQ(observer->count, 1);
}

// The flag can only go from true to false, so a single call on a wrong thread is remembered
// however many correct ones follow. Both members are atomic because the cloud queue and the test's
// thread use them.
struct ThreadCheckingObserver {
    void reload() {
        ++count;
        onMainThread = onMainThread && platform::Queue::isMainThread();
    }
    std::atomic<int> count{0};
    std::atomic<bool> onMainThread{true};
};

TEST_F(ProfilesLogic, ChangesFromTheCloudQueueAreToldOnTheMainThread) {
    auto store = openWith({{kFirstProfile, "A", true}});
    auto logic = store->accountLogic();
    auto observer = std::make_shared<ThreadCheckingObserver>();
    logic->addTarget(observer, &ThreadCheckingObserver::reload);
    auto cloudQueue = platform::Queue::makeSerial("com.zembraworks.ledrix");
    std::atomic<int> seenAfterReturn{-1};
    // The block captures local variables by reference. That works only because runUntilIdle()
    // below lets it finish before the test returns.
    cloudQueue->async([&] {
        auto profile = makeProfile(kSecondProfile, "From the cloud");
        // The result of adding decides whether the savepoint is committed, so a failed add would
        // be undone and not announced.
        store->performInSavepoint([&] { return logic->addAccountFromiCloud(profile); });
        seenAfterReturn = observer->count.load(); // the caller waited for the observers
    });
    // The observers run on the main thread while the cloud queue waits for them, so the test has
    // to keep the main thread serving its work here and must not simply block.
    runUntilIdle();
    EXPECT_EQ(seenAfterReturn, 1);
    EXPECT_EQ(observer->count, 1);
    EXPECT_TRUE(observer->onMainThread);
    EXPECT_TRUE(logic->getProfile(kSecondProfile));
}

TEST_F(ProfilesLogic, SwitchingTheCloudUpdatesEveryProfile) {
    auto store = openWith({{kFirstProfile, "A", true}, {kSecondProfile, "B"}});
    auto logic = store->accountLogic();
    logic->saveDateiCloudOff();
    // Cut to whole seconds, like the stored date in the query below, because the fractions would
    // never match.
    std::string now =
        std::to_string(static_cast<std::int64_t>(platform::Date::now().timeIntervalSince1970()));
    EXPECT_EQ(
        queryRows(
            *store,
            "SELECT CAST(dateLastSendiCloud AS INTEGER), CAST(allDataSendToiCloud AS INTEGER) "
            "FROM account"),
        (Rows{{now, "0"}, {now, "0"}}));

    // Gives the first profile a mode other than 0, so that both the reset and the remembered
    // previous value can be seen.
    logic->getProfile(kFirstProfile)->setTypeDownloadDatabase(2);
    logic->setiCloudOn();
    EXPECT_EQ(queryRows(*store, "SELECT typeDownloadDatabase, CAST(allDataSendToiCloud AS INTEGER) "
                                "FROM account"),
              (Rows{{"0", "0"}, {"0", "0"}}));
    // The old mode is kept on the object while the row already holds 0, so the earlier choice is
    // still known after the switch.
    EXPECT_EQ(logic->getProfile(kFirstProfile)->previousMainTypeDownloadDatabase(), 2);
    // Turning the cloud on backs up every profile. Turning it off, done earlier in this test,
    // added no call of its own.
    EXPECT_EQ(services_->recordedCalls(),
              (std::vector<std::string>{"backup " + kFirstProfile + " auto",
                                        "backup " + kSecondProfile + " auto"}));
}

TEST_F(ProfilesLogic, RepeatedWrongPasswordsOfferRecoveryWhereAllowed) {
    auto store = openWith({{kFirstProfile, "A", true}, {kSecondProfile, "B"}});
    // These objects share their keys with the stored profiles but are separate from them. The
    // check uses the object it is given, so the stored rows need no password.
    auto allowing = makeProfile(kFirstProfile, "A", "right");
    auto refusing = makeProfile(kSecondProfile, "B", "right");
    refusing->setEnableResetPassword(false);
    struct Attempt {
        std::shared_ptr<UserAccount> profile;
        const char* typed;
        bool accepted;
        const char* shown; // "alert", "offer" or nothing
    };
    // Three wrong entries for the allowing profile give alerts, "Right" among them because case
    // counts, and its fourth gives the offer. The refusing profile's failure in between stays an
    // alert. After the correct entry the count has started afresh, so the last wrong one is an
    // alert again.
    const Attempt attempts[] = {
        {allowing, "wrong", false, "alert"}, {allowing, "Right", false, "alert"},
        {allowing, "", false, "alert"},      {refusing, "wrong", false, "alert"},
        {allowing, "wrong", false, "offer"}, {allowing, "right", true, ""},
        {allowing, "wrong", false, "alert"},
    };
    int number = 0;
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE("attempt " + std::to_string(++number));
        // Both records are emptied before each attempt, so the sizes below describe that attempt
        // alone and show that an offer replaces the alert.
        host_->alerts.clear();
        services_->calls.clear();
        EXPECT_EQ(store->checkPassword(attempt.typed, attempt.profile), attempt.accepted);
        EXPECT_EQ(host_->alerts.size(), std::string(attempt.shown) == "alert" ? 1u : 0u);
        EXPECT_EQ(services_->calls.size(), std::string(attempt.shown) == "offer" ? 1u : 0u);
    }
    // Only the wrong entry after the correct one is still counted.
    EXPECT_EQ(store->countInvalidPasswordEntry(), 1);
}

} // namespace
} // namespace ledrix
