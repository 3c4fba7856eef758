// The device-to-device protocol between two session drivers in one process, each over a real
// profile store of its own, joined by a link in memory; and a scripted peer that speaks the
// archive form by hand to break the protocol.
#include "support/ui_fixture.h"

#include "sync/bluetooth_sync_logic.h"
#include "sync/device_sync.h"
#include "sync/message_sync.h"
#include "sync/sync_picker.h"
#include "sync/synchronization_view_controller.h"

#include "exchange/backup/backuper.h"
#include "logic/reference/payee_logic.h"
#include "store/class_type.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/reference_archive_classes.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/queue.h"
#include "platform/uikit/button.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace ledrix::test {
namespace {

constexpr const char* kOtherProfileKey = "7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// One end of a link in memory: what one driver sends arrives at the other, in order, through
// the main queue; both ends share whether the link is open.
class SyncTestMemoryLink : public SyncSessionLink {
public:
    explicit SyncTestMemoryLink(std::shared_ptr<bool> open) : open_(std::move(open)) {}

    bool isAvailable() const override { return *open_; }
    bool sendData(const platform::Bytes& data) override {
        if (!*open_)
            return false;
        sent.push_back(data);
        std::weak_ptr<SyncPicker> to = partner;
        auto open = open_;
        // The link breaks right after this message: it still arrives, nothing after it does.
        const bool last = breakAfter && breakAfter(data);
        platform::Queue::main().async([to, data, open, last] {
            if (auto driver = to.lock(); driver && (*open || last))
                driver->receiveData(data);
        });
        if (last)
            disconnectFromAllPeers();
        return true;
    }
    void disconnectFromAllPeers() override {
        if (!*open_)
            return;
        *open_ = false;
        for (auto end : {partner, self}) {
            platform::Queue::main().async([end] {
                if (auto driver = end.lock())
                    driver->linkDidChangeState(platform::PeerState::Disconnected);
            });
        }
    }
    void suspendIdleTimeout() override { ++suspended; }

    std::weak_ptr<SyncPicker> partner; // none: a scripted peer reads `sent` itself
    std::weak_ptr<SyncPicker> self;
    std::vector<platform::Bytes> sent;
    int suspended = 0;
    std::function<bool(const platform::Bytes&)> breakAfter;

private:
    std::shared_ptr<bool> open_;
};

struct Side {
    std::shared_ptr<DatabaseProvider> store;
    std::shared_ptr<SyncPicker> driver;
    std::shared_ptr<SyncTestMemoryLink> link;
};

class SyncPickerTest : public UiTest {
public:
    void SetUp() override {
        UiTest::SetUp();
        registerReferenceArchiveClasses();
        registerSyncArchiveClass();
        MessageSync::registerArchiveClass();
        sides_[0].store = openProfile();
        ASSERT_TRUE(sides_[0].store);
        sides_[1].store = DatabaseProvider::open(kOtherProfileKey);
        ASSERT_TRUE(sides_[1].store);
        for (Side& side : sides_) {
            side.driver =
                std::make_shared<SyncPicker>(side.store, std::weak_ptr<SyncPickerDelegate>());
            // No profiles store here: the replace case is not run by these tests.
            side.driver->setProfiles({[] { return nullptr; }, {}});
        }
    }
    void TearDown() override {
        for (Side& side : sides_) {
            side.driver.reset();
            if (side.store && side.store != app->dataProvider())
                side.store->closeDatabase();
        }
        setOpenDataStore({});
        UiTest::TearDown();
    }

    // Writes the window as NAME.png into LEDRIX_UI_SCREENSHOTS when that is set.
    void shot(const std::string& name) {
        runUntilIdle();
        if (const char* folder = std::getenv("LEDRIX_UI_SCREENSHOTS"))
            host->writeScreenshot(std::string(folder) + "/" + name + ".png");
    }

    Side& phone() { return sides_[0]; }
    Side& tablet() { return sides_[1]; }

    void use(Side& side) { setOpenDataStore(side.store); }

    // Joins the two drivers and lets both send their device info.
    void connect() {
        auto open = std::make_shared<bool>(true);
        phone().link = std::make_shared<SyncTestMemoryLink>(open);
        tablet().link = std::make_shared<SyncTestMemoryLink>(open);
        phone().link->partner = tablet().driver;
        phone().link->self = phone().driver;
        tablet().link->partner = phone().driver;
        tablet().link->self = tablet().driver;
        phone().driver->connectLink(phone().link, true);
        tablet().driver->connectLink(tablet().link, true);
    }

    // Runs the queues and the clock in small steps until `done` or the time is up.
    bool runUntil(const std::function<bool()>& done, double seconds = 60) {
        for (double t = 0; t < seconds; t += 0.05) {
            runUntilIdle();
            if (done())
                return true;
            advance(0.05);
        }
        runUntilIdle();
        return done();
    }

    static std::string alertTitle(const Side& side) {
        const auto& alert = side.driver->shownAlert();
        return alert && alert->title() ? *alert->title() : "";
    }
    bool finished(const Side& side) const {
        return alertTitle(side) == localizedString("SyncSuccess");
    }
    static void tapAlertButton(const Side& side, int index) {
        const auto alert = side.driver->shownAlert();
        ASSERT_TRUE(alert);
        alert->buttons()
            .at(std::size_t(index))
            ->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    }

    std::shared_ptr<Payee> addPayee(Side& side, const std::string& name) {
        use(side);
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        EXPECT_TRUE(side.store->getLogicForType<Payee>()->addObject(payee));
        return payee;
    }
    std::string payees(Side& side) {
        use(side);
        std::string names;
        Statement select = side.store->prepareUncachedStatement(
            "SELECT name FROM payee WHERE isDeleted=0 ORDER BY name");
        while (side.store->sqlite3Step(select) == SQLITE_ROW)
            names += sqliteColumnString(select, 0) + ";";
        return names;
    }
    std::string scalar(Side& side, const std::string& sql) {
        Statement select = side.store->prepareUncachedStatement(sql);
        std::string value;
        if (side.store->sqlite3Step(select) == SQLITE_ROW)
            value = sqliteColumnString(select, 0);
        return value;
    }
    // What an exchange must leave alone when it fails.
    std::string counters(Side& side) {
        std::string text = std::to_string(side.store->systemInfo()->syncCount);
        Statement select = side.store->prepareUncachedStatement(
            "SELECT deviceId, syncCount FROM deviceSync ORDER BY deviceId");
        while (side.store->sqlite3Step(select) == SQLITE_ROW)
            text += "|" + sqliteColumnString(select, 0) + "=" + sqliteColumnString(select, 1);
        return text;
    }
    std::vector<std::int32_t> sentTypes(const Side& side) {
        std::vector<std::int32_t> types;
        for (const auto& bytes : side.link->sent)
            types.push_back(MessageSync::unarchive(bytes)->type);
        return types;
    }
    bool folderEmpty(const std::string& path) {
        auto names = platform::FileManager::defaultManager().contentsOfDirectoryAtPath(path);
        return !names || names->empty();
    }

    // The first meeting of the two profiles, answered "merge" on the phone.
    void firstMerge() {
        connect();
        ASSERT_TRUE(runUntil([&] {
            return phone().driver->firstSyncQuestion() && tablet().driver->firstSyncQuestion();
        }));
        advance(0.5); // the sheet's slide
        shot("sync_first_question");
        phone().driver->firstSyncQuestion()->dismissWithClickedButtonIndex(0, false);
        ASSERT_TRUE(runUntil([&] { return finished(phone()) && finished(tablet()); }))
            << alertTitle(phone()) << " / " << alertTitle(tablet());
        shot("sync_complete");
    }

private:
    Side sides_[2];
};

TEST_F(SyncPickerTest, FirstMergeThenAnOrdinarySyncLeaveBothBooksAndCountersEqual) {
    addPayee(phone(), "Grocer");
    addPayee(tablet(), "Baker");
    advance(2);
    firstMerge();
    EXPECT_EQ(payees(phone()), "Baker;Grocer;");
    EXPECT_EQ(payees(phone()), payees(tablet()));
    EXPECT_EQ(phone().store->systemInfo()->syncCount, 1);
    EXPECT_EQ(tablet().store->systemInfo()->syncCount, 1);
    // Each side holds the other's partner id at N + 1.
    EXPECT_EQ(scalar(phone(), "SELECT syncCount FROM deviceSync WHERE deviceId='" +
                                  DeviceGetId::partnerId(kOtherProfileKey) + "'"),
              "1");
    EXPECT_EQ(scalar(tablet(), "SELECT syncCount FROM deviceSync WHERE deviceId='" +
                                   DeviceGetId::partnerId(kProfileKey) + "'"),
              "1");
    // The question was asked once, on both sides; the merge sent the category list first.
    auto phoneSent = sentTypes(phone());
    EXPECT_EQ(phoneSent.at(0), MessageSync::kTypeDeviceInfo);
    EXPECT_NE(std::find(phoneSent.begin(), phoneSent.end(), MessageSync::kTypeMergeChosen),
              phoneSent.end());

    // The second meeting asks nothing; the newer of two edits of one payee wins on both sides.
    advance(5);
    use(phone());
    auto grocer = phone().store->getLogicForType<Payee>()->payee(
        scalar(phone(), "SELECT primaryKey FROM payee WHERE name='Grocer'"));
    ASSERT_TRUE(grocer);
    grocer->setName("Phone grocer");
    ASSERT_TRUE(phone().store->getLogicForType<Payee>()->editObject(grocer));
    advance(3);
    use(tablet());
    auto there = tablet().store->getLogicForType<Payee>()->payee(grocer->primaryKey());
    ASSERT_TRUE(there);
    there->setName("Tablet grocer");
    ASSERT_TRUE(tablet().store->getLogicForType<Payee>()->editObject(there));
    addPayee(tablet(), "Florist");
    advance(2);
    // OK on the completion alert reopens the profile.
    tapAlertButton(phone(), 0);
    tapAlertButton(tablet(), 0);
    runUntilIdle();
    EXPECT_FALSE(phone().driver->shownAlert());
    connect();
    ASSERT_TRUE(runUntil([&] { return finished(phone()) && finished(tablet()); }));
    EXPECT_FALSE(phone().driver->firstSyncQuestion());
    EXPECT_EQ(payees(phone()), "Baker;Florist;Tablet grocer;");
    EXPECT_EQ(payees(phone()), payees(tablet()));
    EXPECT_EQ(phone().store->systemInfo()->syncCount, 2);
    EXPECT_EQ(tablet().store->systemInfo()->syncCount, 2);
    EXPECT_EQ(counters(phone()).substr(0, 1), "2");
    EXPECT_TRUE(folderEmpty(phone().driver->payload().receivePath()));
    EXPECT_TRUE(folderEmpty(tablet().driver->payload().sendPath()));
}

// The partner goes away just after it acknowledged a file: its acknowledgement is handled once
// the link has ended, and the next file cannot leave. Nothing says the partner got this side's
// files, so both sides fail and neither records the other as synced.
TEST_F(SyncPickerTest, AnAcknowledgementAfterTheLinkEndedIsAFailureOnBothSides) {
    firstMerge();
    tapAlertButton(phone(), 0);
    tapAlertButton(tablet(), 0);
    runUntilIdle();
    // Changes in two tables on each side: each sends at least two files.
    for (Side* side : {&phone(), &tablet()}) {
        addPayee(*side, "Payee");
        auto added = std::make_shared<ClassType>();
        added->setName("Class");
        ASSERT_TRUE(side->store->getLogicForType<ClassType>()->addObject(added));
    }
    advance(2);
    const std::string phoneBefore = counters(phone());
    const std::string tabletBefore = counters(tablet());
    const bool phoneStarts =
        DeviceGetId::partnerId(kProfileKey) > DeviceGetId::partnerId(kOtherProfileKey);
    // The starter sends its files last; the other side acknowledges them.
    Side& acknowledger = phoneStarts ? tablet() : phone();
    connect();
    acknowledger.link->breakAfter = [](const platform::Bytes& data) {
        return MessageSync::unarchive(data)->type == MessageSync::kTypeFileStored;
    };
    ASSERT_TRUE(
        runUntil([&] { return !alertTitle(phone()).empty() && !alertTitle(tablet()).empty(); }));
    EXPECT_EQ(alertTitle(phone()), localizedString("SyncErrorTitle"));
    EXPECT_EQ(alertTitle(tablet()), localizedString("SyncErrorTitle"));
    EXPECT_EQ(counters(phone()), phoneBefore);
    EXPECT_EQ(counters(tablet()), tabletBefore);
}

TEST_F(SyncPickerTest, CrossingAnswersLetTheStarterWin) {
    connect();
    ASSERT_TRUE(runUntil([&] {
        return phone().driver->firstSyncQuestion() && tablet().driver->firstSyncQuestion();
    }));
    // Both answer before either answer arrives: one "merge", the other "replace".
    phone().driver->firstSyncQuestion()->dismissWithClickedButtonIndex(0, false);
    tablet().driver->firstSyncQuestion()->dismissWithClickedButtonIndex(1, false);
    const bool phoneStarts =
        DeviceGetId::partnerId(kProfileKey) > DeviceGetId::partnerId(kOtherProfileKey);
    Side& follower = phoneStarts ? tablet() : phone();
    if (phoneStarts) {
        // The merge wins: both finish without any backup being asked for.
        ASSERT_TRUE(runUntil([&] { return finished(phone()) && finished(tablet()); }));
    } else {
        // "Replace" wins: the phone is asked whether to send its whole profile.
        ASSERT_TRUE(runUntil([&] {
            return follower.driver->shownAlert() &&
                   follower.driver->shownAlert()->tag() == SyncPicker::kConsentAlertTag;
        }));
    }
}

TEST_F(SyncPickerTest, DifferentDataVersionsEndOnBothSidesWithNothingChanged) {
    auto info = *tablet().store->systemInfo();
    info.versionNumber -= 1;
    tablet().store->setSystemInfo(info);
    const std::string before = counters(phone()) + "/" + counters(tablet());
    connect();
    ASSERT_TRUE(
        runUntil([&] { return !alertTitle(phone()).empty() && !alertTitle(tablet()).empty(); }));
    shot("sync_old_version");
    for (Side* side : {&phone(), &tablet()}) {
        EXPECT_EQ(alertTitle(*side), localizedString("SyncErrorTitle"));
        EXPECT_EQ(*side->driver->shownAlert()->message(), localizedString("OldVersionSyncDevice"));
        EXPECT_FALSE(side->driver->hasLink());
    }
    EXPECT_EQ(counters(phone()) + "/" + counters(tablet()), before);
}

TEST_F(SyncPickerTest, TheScreenExplainsWhatToDoAndEndsItsExchangeWhenItLeaves) {
    auto root = std::make_shared<platform::ViewController>();
    auto navigation = std::make_shared<platform::NavigationController>(root);
    host->window().addSubview(navigation->view());
    auto screen = std::make_shared<SynchronizationViewController>();
    screen->view(); // loads the screen, which makes its driver a moment later
    runUntil([&] { return screen->syncPicker() != nullptr; }, 0.3);
    ASSERT_TRUE(screen->syncPicker());
    // The open profile, so the backup taken before each search is written as in the program.
    auto profile = std::make_shared<UserAccount>(kProfileKey);
    profile->setName("Home");
    screen->syncPicker()->setProfiles({[profile] { return profile; }, {}});
    navigation->pushViewController(screen, false);
    runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(Backuper::lastBackup()) << "the search starts after a backup of the profile";
    EXPECT_EQ(screen->helpTextView()->text(), localizedString("SyncHelpText"));
    EXPECT_EQ(screen->titleText(), localizedString("SyncLabelTitle"));
    EXPECT_FALSE(app->isWaitWindowShown());
    // Its appearance started a search: the picker is up. The user cancels it.
    auto picker = screen->syncPicker()->picker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(screen->presentedViewController(), picker);
    shot("sync_picker");
    picker->dismissModalViewControllerAnimated(false);
    screen->syncPicker()->peerPickerControllerDidCancel(*picker);
    runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(screen->presentedViewController());
    shot("sync_screen");
    // An exchange under way ends when the screen is popped.
    auto open = std::make_shared<bool>(true);
    auto link = std::make_shared<SyncTestMemoryLink>(open);
    screen->syncPicker()->connectLink(link, true);
    runUntilIdle();
    EXPECT_TRUE(app->isWaitWindowShown());
    shot("sync_connected_wait");
    navigation->popViewControllerAnimated(false);
    runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(screen->syncPicker()->hasLink());
    EXPECT_FALSE(*open);
}

// --- Replace -----------------------------------------------------------------------------------

// The replace case in one process: both profiles live in one documents folder, so the restore
// itself is recorded instead of run (the backup's own restore is tested with the backups).
class ReplaceTest : public SyncPickerTest {
public:
    struct Restore {
        BackupFileInfo backup;
        std::string password;
    };

    void SetUp() override {
        SyncPickerTest::SetUp();
        phoneProfile = std::make_shared<UserAccount>(kProfileKey);
        phoneProfile->setName("Home");
        tabletProfile = std::make_shared<UserAccount>(kOtherProfileKey);
        tabletProfile->setName("Travel");
        phone().driver->setProfiles({[this] { return phoneProfile; }, recorder()});
        tablet().driver->setProfiles({[this] { return tabletProfile; }, recorder()});
    }
    std::function<bool(const BackupFileInfo&, const std::string&)> recorder() {
        return [this](const BackupFileInfo& backup, const std::string& password) {
            restores.push_back({backup, password});
            return true;
        };
    }
    // The chooser's user answers "replace": the other side is asked to send its profile.
    void askForTheProfileOf(Side& sender) {
        Side& chooser = &sender == &tablet() ? phone() : tablet();
        connect();
        ASSERT_TRUE(runUntil([&] {
            return phone().driver->firstSyncQuestion() && tablet().driver->firstSyncQuestion();
        }));
        chooser.driver->firstSyncQuestion()->dismissWithClickedButtonIndex(1, false);
        ASSERT_TRUE(runUntil([&] {
            return sender.driver->shownAlert() &&
                   sender.driver->shownAlert()->tag() == SyncPicker::kConsentAlertTag;
        }));
        EXPECT_FALSE(sender.driver->firstSyncQuestion());
        shot("sync_replace_consent");
    }

    std::shared_ptr<UserAccount> phoneProfile;
    std::shared_ptr<UserAccount> tabletProfile;
    std::vector<Restore> restores;
};

class ReplaceDirectionTest : public ReplaceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplaceDirectionTest, TheChooserReceivesThePartnersOwnProfileAfterItsUserAgreed) {
    const bool tabletSends = GetParam();
    Side& sender = tabletSends ? tablet() : phone();
    Side& chooser = tabletSends ? phone() : tablet();
    const std::string senderKey = tabletSends ? kOtherProfileKey : kProfileKey;
    const std::string chooserKey = tabletSends ? kProfileKey : kOtherProfileKey;
    // A backup of the chooser's profile, dated a day ahead, is the newest in the folder.
    const platform::Date now = platform::Date::now();
    platform::Clock::useVirtualClock(now.addingTimeInterval(86400));
    ASSERT_FALSE(Backuper::createBackup(tabletSends ? *phoneProfile : *tabletProfile, false));
    platform::Clock::useVirtualClock(now);
    ASSERT_EQ(Backuper::lastBackup()->accountPrimaryKey, chooserKey);
    const std::string chooserBefore = counters(chooser);
    askForTheProfileOf(sender);
    tapAlertButton(sender, 1);
    ASSERT_TRUE(runUntil([&] { return finished(phone()) && finished(tablet()); }))
        << alertTitle(phone()) << " / " << alertTitle(tablet());
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(restores[0].backup.accountPrimaryKey, senderKey);
    EXPECT_EQ(restores[0].backup.accountName, tabletSends ? "Travel" : "Home");
    EXPECT_EQ(restores[0].password, "");
    // The sender records the chooser under its new partner id (with the sender's profile) and
    // moves its counter once; the chooser's own counters wait for the reopen of the restored
    // profile.
    EXPECT_EQ(sender.store->systemInfo()->syncCount, 1);
    EXPECT_EQ(scalar(sender, "SELECT syncCount FROM deviceSync WHERE deviceId='" +
                                 DeviceGetId::partnerId(senderKey) + "'"),
              "1");
    EXPECT_EQ(scalar(sender, "SELECT count(*) FROM deviceSync WHERE deviceId='" +
                                 DeviceGetId::partnerId(chooserKey) + "'"),
              "0");
    EXPECT_EQ(counters(chooser), chooserBefore);
    EXPECT_TRUE(folderEmpty(sender.driver->payload().sendPath()));
    EXPECT_TRUE(folderEmpty(chooser.driver->payload().receivePath()));
}

INSTANTIATE_TEST_SUITE_P(Directions, ReplaceDirectionTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "TabletSends" : "PhoneSends";
                         });

TEST_F(ReplaceTest, ARefusalEndsBothSidesWithNothingChanged) {
    const std::string before = counters(phone()) + "/" + counters(tablet());
    askForTheProfileOf(tablet());
    tapAlertButton(tablet(), 0);
    ASSERT_TRUE(runUntil([&] { return alertTitle(phone()) == localizedString("SyncErrorTitle"); }));
    EXPECT_TRUE(restores.empty());
    EXPECT_EQ(counters(phone()) + "/" + counters(tablet()), before);
    EXPECT_FALSE(tablet().driver->hasLink());
}

TEST_F(ReplaceTest, AReceivedProfileWithAPasswordIsRestoredOnlyWithIt) {
    tabletProfile->setPassword("travel-pass");
    askForTheProfileOf(tablet());
    tapAlertButton(tablet(), 1);
    ASSERT_TRUE(runUntil([&] {
        return phone().driver->shownAlert() &&
               phone().driver->shownAlert()->tag() == SyncPicker::kPasswordAlertTag;
    }));
    EXPECT_TRUE(platform::sendText(host->window(), "wrong"));
    shot("sync_backup_password");
    tapAlertButton(phone(), 1);
    runUntilIdle();
    ASSERT_TRUE(phone().driver->shownAlert());
    EXPECT_EQ(alertTitle(phone()), localizedString("SyncBackupPasswordWrong"));
    EXPECT_TRUE(restores.empty());
    EXPECT_TRUE(platform::sendText(host->window(), "travel-pass"));
    tapAlertButton(phone(), 1);
    ASSERT_TRUE(runUntil([&] { return finished(phone()); }));
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(restores[0].password, "travel-pass");
    // Neither the password nor its verifier's secret travelled in the clear.
    for (const auto& bytes : tablet().link->sent) {
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find("travel-pass"), std::string::npos);
    }
}

// --- A scripted peer --------------------------------------------------------------------------

class ScriptedPeerTest : public SyncPickerTest {
public:
    using SyncPickerTest::advance;
    using SyncPickerTest::runUntilIdle;

    void SetUp() override {
        SyncPickerTest::SetUp();
        open = std::make_shared<bool>(true);
        phone().link = std::make_shared<SyncTestMemoryLink>(open);
        phone().link->self = phone().driver;
        phone().driver->connectLink(phone().link, true);
        runUntil([] { return false; }, 0.3);
        use(phone());
        before = counters(phone());
    }

    std::shared_ptr<DeviceSync> peerInfo(const std::string& deviceId) {
        auto info = std::make_shared<DeviceSync>();
        info->deviceId = deviceId;
        info->deviceName = "Scripted";
        info->accountPrimaryKey = kProfileKey; // the same profile: no question
        info->version = phone().store->systemInfo()->versionNumber;
        return info;
    }
    void send(std::int32_t type, platform::ArchiveObject data = {}, std::int32_t number = 0,
              std::int32_t count = 0, std::string name = "") {
        MessageSync message;
        message.type = type;
        message.data = std::move(data);
        message.number = number;
        message.count = count;
        message.name = std::move(name);
        phone().driver->receiveData(message.archiverData());
        runUntil([] { return false; }, 0.3);
    }
    // The handshake of a peer that waits for the phone's 7 ("!…" compares below any device id,
    // an upper-case UUID, even one that starts with "0") or starts itself ("~…" compares above).
    void handshake(bool peerStarts) {
        const std::string id = std::string(peerStarts ? "~" : "!") + "PEER";
        send(MessageSync::kTypeDeviceInfo, peerInfo(id), 0, 1);
        send(MessageSync::kTypeMyRecordOfYou, peerInfo(id), 0, 1);
    }
    void expectAborted() {
        EXPECT_EQ(alertTitle(phone()), localizedString("SyncErrorTitle"));
        EXPECT_FALSE(phone().driver->hasLink());
        ASSERT_FALSE(phone().link->sent.empty());
        EXPECT_EQ(MessageSync::unarchive(phone().link->sent.back())->type, MessageSync::kTypeError);
        EXPECT_EQ(counters(phone()), before);
        EXPECT_TRUE(folderEmpty(phone().driver->payload().receivePath()));
        EXPECT_TRUE(folderEmpty(phone().driver->payload().sendPath()));
    }
    platform::ArchiveObject fileBytes(const std::string& text) {
        return platform::PropertyListData(text.begin(), text.end());
    }

    std::shared_ptr<bool> open;
    std::string before;
};

struct BrokenProtocolCase {
    const char* name;
    std::function<void(ScriptedPeerTest&)> steps;
};

class BrokenProtocolTest : public ScriptedPeerTest,
                           public ::testing::WithParamInterface<BrokenProtocolCase> {};

TEST_P(BrokenProtocolTest, EndsWithTheSyncErrorAndChangesNothing) {
    GetParam().steps(*this);
    expectAborted();
    if (std::string(GetParam().name) == "GarbageBytes")
        shot("sync_error");
}

using T = ScriptedPeerTest;
INSTANTIATE_TEST_SUITE_P(
    Rows, BrokenProtocolTest,
    ::testing::Values(
        BrokenProtocolCase{
            "RecordBeforeDeviceInfo",
            [](T& t) { t.send(MessageSync::kTypeMyRecordOfYou, t.peerInfo("0P"), 0, 1); }},
        BrokenProtocolCase{"DeviceInfoTwice",
                           [](T& t) {
                               t.send(MessageSync::kTypeDeviceInfo, t.peerInfo("0P"), 0, 1);
                               t.send(MessageSync::kTypeDeviceInfo, t.peerInfo("0P"), 0, 1);
                           }},
        BrokenProtocolCase{
            "FileBeforeTheHandshake",
            [](T& t) { t.send(MessageSync::kTypeFile, t.fileBytes("x"), 0, 1, "payee_0.plist"); }},
        BrokenProtocolCase{"FileWhileNoneIsExpected",
                           [](T& t) {
                               t.handshake(true);
                               t.send(MessageSync::kTypeFile, t.fileBytes("x"), 0, 1,
                                      "payee_0.plist");
                           }},
        BrokenProtocolCase{"FileOutOfOrder",
                           [](T& t) {
                               t.handshake(false); // the phone starts and then waits for files
                               t.send(MessageSync::kTypeFile, t.fileBytes("x"), 1, 2,
                                      "payee_0.plist");
                           }},
        BrokenProtocolCase{"FileCountChanges",
                           [](T& t) {
                               t.handshake(false);
                               t.send(MessageSync::kTypeFile, t.fileBytes("x"), 0, 2,
                                      "payee_0.plist");
                               t.send(MessageSync::kTypeFile, t.fileBytes("y"), 1, 3,
                                      "payee_1.plist");
                           }},
        BrokenProtocolCase{"FileWithAPathAsName",
                           [](T& t) {
                               t.handshake(false);
                               t.send(MessageSync::kTypeFile, t.fileBytes("x"), 0, 1,
                                      "../database.sql");
                           }},
        BrokenProtocolCase{"FileWithoutBytes",
                           [](T& t) {
                               t.handshake(false);
                               t.send(MessageSync::kTypeFile, {}, 0, 1, "payee_0.plist");
                           }},
        BrokenProtocolCase{"AllSentBeforeEveryFile",
                           [](T& t) {
                               t.handshake(false);
                               t.send(MessageSync::kTypeFile, t.fileBytes("x"), 0, 2,
                                      "payee_0.plist");
                               t.send(MessageSync::kTypeAllSent);
                           }},
        BrokenProtocolCase{"AllSentWhileNothingIsExpected",
                           [](T& t) {
                               t.handshake(true);
                               t.send(MessageSync::kTypeAllSent);
                           }},
        BrokenProtocolCase{"AcknowledgementOfAFileNotSent",
                           [](T& t) {
                               t.handshake(true);
                               t.send(MessageSync::kTypeStartMerge); // the phone sends its files
                               t.send(MessageSync::kTypeFileStored, {}, 5, 1);
                           }},
        BrokenProtocolCase{"DoneBeforeThisSideSentAll",
                           [](T& t) {
                               t.handshake(false);
                               t.send(MessageSync::kTypeDone);
                           }},
        BrokenProtocolCase{"GarbageBytes",
                           [](T& t) {
                               t.handshake(false);
                               t.phone().driver->receiveData(platform::Bytes{'<', 'x', 0x01});
                               t.runUntil([] { return false; }, 0.3);
                           }},
        BrokenProtocolCase{"AFilePartOfAnUnknownTable",
                           [](T& t) {
                               t.handshake(false);
                               t.send(MessageSync::kTypeFile, t.fileBytes("x"), 0, 1,
                                      "secrets_0.plist");
                           }}),
    [](const ::testing::TestParamInfo<BrokenProtocolCase>& info) { return info.param.name; });

TEST_F(ScriptedPeerTest, AnswersOutsideTheQuestionAndARepeatedStartAreIgnored) {
    handshake(true);
    send(MessageSync::kTypeMergeChosen);
    send(MessageSync::kTypeReplaceChosen);
    EXPECT_EQ(alertTitle(phone()), "");
    EXPECT_FALSE(phone().driver->exchangeBackup());
    send(MessageSync::kTypeStartMerge);
    EXPECT_EQ(phone().driver->sendDataState(), 2);
    send(MessageSync::kTypeStartMerge);
    runUntil([] { return false; }, 1);
    // One file in flight, waiting for its acknowledgement: the second start began nothing.
    auto types = sentTypes(phone());
    EXPECT_EQ(std::count(types.begin(), types.end(), MessageSync::kTypeFile), 1);
    EXPECT_TRUE(phone().driver->hasLink());
}

// The next file is made ready while the partner stores the one in flight, yet each goes out only
// on the acknowledgement of the one before: whole, in the folder's order, and then "all sent".
TEST_F(ScriptedPeerTest, EachFileLeavesOnlyOnTheAcknowledgementOfTheOneBefore) {
    handshake(true);
    send(MessageSync::kTypeStartMerge);
    const std::string folder = phone().driver->payload().sendPath();
    auto names = platform::FileManager::defaultManager().contentsOfDirectoryAtPath(folder).value();
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 2u) << "the fresh books make a file for each of several tables";
    for (std::size_t index = 0; index < names.size(); ++index) {
        const auto types = sentTypes(phone());
        ASSERT_EQ(std::count(types.begin(), types.end(), MessageSync::kTypeFile),
                  std::ptrdiff_t(index + 1));
        const auto file = MessageSync::unarchive(phone().link->sent.back());
        ASSERT_EQ(file->type, MessageSync::kTypeFile);
        EXPECT_EQ(file->number, std::int32_t(index));
        EXPECT_EQ(file->count, std::int32_t(names.size()));
        EXPECT_EQ(file->name, names[index]);
        ASSERT_TRUE(file->fileBytes());
        EXPECT_EQ(*file->fileBytes(), platform::FileManager::defaultManager().contentsAtPath(
                                          folder + "/" + names[index]));
        send(MessageSync::kTypeFileStored, {}, std::int32_t(index), 1);
    }
    EXPECT_EQ(MessageSync::unarchive(phone().link->sent.back())->type, MessageSync::kTypeAllSent);
}

TEST_F(ScriptedPeerTest, ASilentPartnerEndsTheExchangeButNotWhileTheQuestionWaits) {
    // Another profile: the question shows and holds the time-out.
    auto info = peerInfo("0PEER");
    info->accountPrimaryKey = kOtherProfileKey;
    send(MessageSync::kTypeDeviceInfo, info, 0, 1);
    send(MessageSync::kTypeMyRecordOfYou, info, 0, 1);
    ASSERT_TRUE(phone().driver->firstSyncQuestion());
    advance(SyncPicker::kIdleTimeout * 3);
    runUntilIdle();
    EXPECT_TRUE(phone().driver->hasLink());
    EXPECT_EQ(phone().link->suspended, 1);
    // Answered "merge": the partner builds its categories, which may take long; its keep-alives
    // say it is still there.
    phone().driver->firstSyncQuestion()->dismissWithClickedButtonIndex(0, false);
    runUntilIdle();
    for (int round = 0; round < 3; ++round) {
        advance(SyncPicker::kIdleTimeout - 1);
        runUntilIdle();
        ASSERT_TRUE(phone().driver->hasLink());
        send(MessageSync::kTypeKeepAlive);
    }
    // Once its files flow, a partner silent for the idle time-out ends the exchange.
    send(MessageSync::kTypeFile, fileBytes("x"), 0, 2, "category_0_0.plist");
    advance(SyncPicker::kIdleTimeout - 1);
    runUntilIdle();
    EXPECT_TRUE(phone().driver->hasLink());
    advance(2);
    runUntilIdle();
    expectAborted();
}

// A partner busy in one long step is there while its keep-alives come, and gone after the
// silence time-out without them, whatever it was doing.
struct BusyPartnerCase {
    const char* name;
    std::function<void(ScriptedPeerTest&)> steps;
};

class BusyPartnerTest : public ScriptedPeerTest,
                        public ::testing::WithParamInterface<BusyPartnerCase> {};

TEST_P(BusyPartnerTest, StaysWhileItsKeepAlivesComeAndEndsAfterTheSilenceTimeOut) {
    GetParam().steps(*this);
    // Each round is a little under the time-out (the steps above ran the clock a little too).
    for (int round = 0; round < 5; ++round) {
        advance(SyncPicker::kIdleTimeout - 2);
        runUntilIdle();
        ASSERT_TRUE(phone().driver->hasLink()) << "round " << round;
        send(MessageSync::kTypeKeepAlive);
    }
    EXPECT_EQ(alertTitle(phone()), "");
    advance(SyncPicker::kIdleTimeout + 1);
    runUntilIdle();
    expectAborted();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BusyPartnerTest,
    ::testing::Values(
        // The phone starts and waits for the partner's payload.
        BusyPartnerCase{"BuildingItsPayload", [](T& t) { t.handshake(false); }},
        // The phone's first file waits for its acknowledgement while the partner builds.
        BusyPartnerCase{"BuildingWhileTheFirstFileWaits",
                        [](T& t) {
                            t.handshake(true);
                            t.send(MessageSync::kTypeStartMerge);
                            t.runUntil([] { return false; }, 1);
                            ASSERT_EQ(MessageSync::unarchive(t.phone().link->sent.back())->type,
                                      MessageSync::kTypeFile);
                        }}),
    [](const ::testing::TestParamInfo<BusyPartnerCase>& info) { return info.param.name; });

// While this side builds its payload in one step, it tells the partner now and then that it is
// still there, and never more often than the keep-alive interval.
TEST_F(ScriptedPeerTest, ALongBuildSendsKeepAlives) {
    handshake(true);
    auto& payload = phone().driver->payload();
    auto progress = payload.workProgress();
    ASSERT_TRUE(progress);
    int calls = 0;
    // Each step of the build takes a third of the interval.
    payload.setWorkProgress([progress, &calls] {
        ++calls;
        platform::Clock::moveVirtualClockTo(
            platform::Clock::now().addingTimeInterval(SyncPicker::kKeepAliveInterval / 3));
        progress();
    });
    send(MessageSync::kTypeStartMerge);
    const auto types = sentTypes(phone());
    const auto keepAlives = std::count(types.begin(), types.end(), MessageSync::kTypeKeepAlive);
    ASSERT_GE(calls, 9) << "the fresh books' categories alone make that many steps";
    EXPECT_GE(keepAlives, calls / 3 - 1);
    EXPECT_LE(keepAlives, calls / 3 + 1);
    EXPECT_EQ(types.back(), MessageSync::kTypeFile);
    EXPECT_TRUE(phone().driver->hasLink());
}

// The side that merges first says so with 4 and completes only on the partner's own 4; a partner
// that fails, goes away or stays silent instead ends it as failed with the counters unchanged.
struct PartnerMergeCase {
    const char* name;
    std::function<void(ScriptedPeerTest&)> answer;
    bool completes;
};

class PartnerMergeTest : public ScriptedPeerTest,
                         public ::testing::WithParamInterface<PartnerMergeCase> {};

TEST_P(PartnerMergeTest, CompletesOnlyOnThePartnersConfirmedMerge) {
    handshake(true); // the peer starts: the phone sends its files first, then receives
    send(MessageSync::kTypeStartMerge);
    for (int guard = 0; guard < 500; ++guard) {
        auto last = MessageSync::unarchive(phone().link->sent.back());
        if (last->type == MessageSync::kTypeAllSent)
            break;
        ASSERT_EQ(last->type, MessageSync::kTypeFile);
        send(MessageSync::kTypeFileStored, {}, last->number, 1);
    }
    ASSERT_EQ(MessageSync::unarchive(phone().link->sent.back())->type, MessageSync::kTypeAllSent);
    send(MessageSync::kTypeAllSent); // the peer has no files
    runUntil([] { return false; }, 1);
    // The phone merged and said so; it waits for the peer's merge.
    ASSERT_EQ(MessageSync::unarchive(phone().link->sent.back())->type, MessageSync::kTypeDone);
    EXPECT_EQ(alertTitle(phone()), "");
    GetParam().answer(*this);
    runUntil([] { return false; }, 1);
    if (GetParam().completes) {
        EXPECT_EQ(alertTitle(phone()), localizedString("SyncSuccess"));
        EXPECT_NE(counters(phone()), before);
    } else {
        EXPECT_EQ(alertTitle(phone()), localizedString("SyncErrorTitle"));
        EXPECT_EQ(counters(phone()), before);
    }
    EXPECT_FALSE(phone().driver->hasLink());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PartnerMergeTest,
    ::testing::Values(
        PartnerMergeCase{"Confirms", [](T& t) { t.send(MessageSync::kTypeDone); }, true},
        PartnerMergeCase{"ReportsAnError", [](T& t) { t.send(MessageSync::kTypeError); }, false},
        PartnerMergeCase{"GoesAway", [](T& t) { t.phone().link->disconnectFromAllPeers(); }, false},
        PartnerMergeCase{"StaysSilent",
                         [](T& t) {
                             t.advance(SyncPicker::kIdleTimeout + 1);
                             t.runUntilIdle();
                         },
                         false}),
    [](const ::testing::TestParamInfo<PartnerMergeCase>& info) { return info.param.name; });

// Everything from the partner arrived, but its error message says it did not get this side's
// files or could not merge them: the exchange failed, and nothing is recorded.
TEST_F(ScriptedPeerTest, APartnerErrorEndsTheExchangeAsFailedEvenAfterEverythingArrived) {
    handshake(false);
    // The phone started: it waits for the peer's files; the peer has none and says so.
    send(MessageSync::kTypeAllSent);
    // The phone now sends its own files; the peer fails instead of acknowledging.
    send(MessageSync::kTypeError);
    ASSERT_TRUE(runUntil([&] { return !alertTitle(phone()).empty(); }, 5));
    EXPECT_EQ(alertTitle(phone()), localizedString("SyncErrorTitle"));
    EXPECT_EQ(counters(phone()), before);
    EXPECT_FALSE(phone().driver->hasLink());
}

struct DroppedConnectionCase {
    const char* name;
    std::function<void(ScriptedPeerTest&)> steps;
};

class DroppedConnectionTest : public ScriptedPeerTest,
                              public ::testing::WithParamInterface<DroppedConnectionCase> {};

TEST_P(DroppedConnectionTest, ChangesNothingAndLeavesNoFiles) {
    GetParam().steps(*this);
    phone().link->disconnectFromAllPeers();
    runUntil([] { return false; }, 0.5);
    EXPECT_FALSE(phone().driver->hasLink());
    // The user is told at once, not left to a new search.
    EXPECT_EQ(alertTitle(phone()), localizedString("SyncErrorTitle"));
    EXPECT_EQ(counters(phone()), before);
    EXPECT_TRUE(folderEmpty(phone().driver->payload().receivePath()));
    EXPECT_TRUE(folderEmpty(phone().driver->payload().sendPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, DroppedConnectionTest,
    ::testing::Values(DroppedConnectionCase{"DuringTheHandshake",
                                            [](T& t) {
                                                t.send(MessageSync::kTypeDeviceInfo,
                                                       t.peerInfo("0P"), 0, 1);
                                            }},
                      DroppedConnectionCase{"DuringFiles",
                                            [](T& t) {
                                                t.handshake(false);
                                                t.send(MessageSync::kTypeFile, t.fileBytes("x"), 0,
                                                       2, "payee_0.plist");
                                            }},
                      DroppedConnectionCase{
                          "BeforeDone",
                          [](T& t) {
                              t.handshake(false);
                              t.send(MessageSync::kTypeAllSent); // the peer has no files
                              // The phone sends its files; the peer stores each one.
                              for (int guard = 0; guard < 500; ++guard) {
                                  auto last = MessageSync::unarchive(t.phone().link->sent.back());
                                  if (last->type == MessageSync::kTypeAllSent)
                                      return;
                                  ASSERT_EQ(last->type, MessageSync::kTypeFile);
                                  t.send(MessageSync::kTypeFileStored, {}, last->number, 1);
                              }
                              FAIL() << "the phone never said it sent all";
                          }}),
    [](const ::testing::TestParamInfo<DroppedConnectionCase>& info) { return info.param.name; });

// --- The message --------------------------------------------------------------------------------

class MessageSyncTest : public ::testing::Test {
protected:
    void SetUp() override { MessageSync::registerArchiveClass(); }
};

TEST_F(MessageSyncTest, EveryFieldSurvivesTheXmlArchive) {
    MessageSync file;
    file.type = MessageSync::kTypeFile;
    file.data = platform::PropertyListData{1, 2, 3, 0, 255};
    file.number = 4;
    file.count = 9;
    file.name = "payee_4.plist";
    const auto bytes = file.archiverData();
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("MessageSync"), std::string::npos);
    auto back = MessageSync::unarchive(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, 3);
    EXPECT_EQ(*back->fileBytes(), (platform::PropertyListData{1, 2, 3, 0, 255}));
    EXPECT_EQ(back->number, 4);
    EXPECT_EQ(back->count, 9);
    EXPECT_EQ(back->name, "payee_4.plist");

    MessageSync info;
    info.type = MessageSync::kTypeDeviceInfo;
    auto device = std::make_shared<DeviceSync>();
    device->deviceId = "ABC";
    device->version = 54;
    info.data = device;
    info.count = 1;
    auto infoBack = MessageSync::unarchive(info.archiverData());
    ASSERT_TRUE(infoBack && infoBack->deviceSync());
    EXPECT_EQ(infoBack->deviceSync()->deviceId, "ABC");
    EXPECT_EQ(infoBack->deviceSync()->version, 54);
}

TEST_F(MessageSyncTest, ForeignBytesAreRefused) {
    EXPECT_ANY_THROW(MessageSync::unarchive(platform::PropertyListData{'n', 'o'}));
    MessageSync carrying;
    carrying.type = MessageSync::kTypeDeviceInfo;
    carrying.data = std::string("a text where a device belongs");
    EXPECT_ANY_THROW(MessageSync::unarchive(carrying.archiverData()));
    MessageSync huge;
    huge.type = MessageSync::kTypeFile;
    huge.data = platform::PropertyListData(MessageSync::kMaximumMessageBytes, 'x');
    EXPECT_ANY_THROW(MessageSync::unarchive(huge.archiverData()));
}

} // namespace
} // namespace ledrix::test
