// The backup list in the running shell: reached from the More tab's profile screen, it lists the
// backups newest first, creates, deletes and restores them behind the password prompts, and after
// a restore the interface is rebuilt on the restored books without the list being touched again.
#include "exchange/backup_list_view_controller.h"
#include "exchange/backuper.h"
#include "exchange/data_store_startup.h"

#include "shell/more_view_controller.h"
#include "shell/profile_screens.h"
#include "shell/shell_app_delegate.h"
#include "shell/shell_screens.h"
#include "shell/tab_bar_view_controller.h"

#include "ui/custom_alert_view.h"
#include "ui/help_view.h"
#include "ui/wait_view.h"

#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"
#include "platform/host/headless_host.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include "support/data_store_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

namespace ledrix {
namespace {

namespace fs = std::filesystem;

// Runs a shell delegate inside a headless host and drives it as a user would: launch() starts the
// application, openProfileScreen() and openBackupList() walk the More tab's navigation stack, and
// answer() works the alert the list last showed. Delayed work is reached by advancing the host's
// clock, so a test can look at the wait window before the work behind it has run. Results are read
// from the screen objects, the dumped view tree, the backup files and the books opened through
// SQLite. launch() has to come first, because the tab bar and the profiles are both taken from the
// shell. BackupRestoreTest extends the fixture with a list that notes how it leaves the screen.
class BackupListScreenTest : public test::DataStoreTest {
protected:
    // The base fixture is set up first, and the host exists before the shell becomes the
    // application's delegate. The keychain is swapped for one held in memory, so passwords saved
    // by a test stay within it.
    void SetUp() override {
        test::DataStoreTest::SetUp();
        localizedBundle();
        platform::Keychain::setDefaultKeychain(std::make_shared<platform::Keychain>(
            std::make_shared<platform::MemoryKeychainStore>()));
        host = std::make_unique<platform::HeadlessHost>();
        // The callback ignores its argument; it captures the fixture, which therefore has to
        // outlive the shell. TearDown() releases the shell while the fixture is still whole.
        shell = std::make_shared<ShellAppDelegate>([this](const auto&) {
            installProfileDataStoreServices();
            recordRefreshSteps(std::nullopt);
        });
        platform::Application::sharedApplication().setDelegate(shell);
        registerBackupScreens();
    }
    // Closes the books before the profiles store, then takes the delegate, shell and host apart in
    // that order. The screens, free-space function, keychain and account provider are set through
    // static or free functions and would otherwise carry over into the next test.
    void TearDown() override {
        // The local pointer keeps the store reachable, so it can still be closed once the shell
        // has let go of it.
        if (const auto store = shell->dataProvider()) {
            shell->setDataProvider(nullptr);
            store->closeDatabase();
        }
        if (const auto& profiles = shell->accountProvider())
            profiles->closeDatabase();
        // Work queued by the closing above runs here, while the shell and the host still exist.
        host->runUntilIdle();
        platform::Application::sharedApplication().setDelegate(nullptr);
        shell.reset();
        host.reset();
        setShellScreens({});
        Backuper::setFreeSpaceFunction({});
        platform::Keychain::setDefaultKeychain(nullptr);
        BaseSettingsHandler::setAccountProvider({});
        test::DataStoreTest::TearDown();
    }

    // Finished animations can queue work, and that work can start new animations, so the
    // animations are finished a second time after the queue has run.
    void settle() {
        host->finishAnimations();
        host->runUntilIdle();
        host->finishAnimations();
    }
    void launch() {
        shell->applicationDidFinishLaunching(platform::Application::sharedApplication());
        host->runUntilIdle();
        ASSERT_TRUE(shell->tabBar());
    }
    // The More tab is taken to be the last one. It is looked up anew on each call because a
    // restore replaces the whole tab bar, and the result is null if the last tab holds no
    // navigation controller.
    std::shared_ptr<platform::NavigationController> moreStack() const {
        return std::dynamic_pointer_cast<platform::NavigationController>(
            shell->tabBar()->viewControllers().back());
    }
    // Switches to the More tab by its visible title, then returns whatever lies on top of its
    // stack after the button's handler has run. The result is null when that is not the profile
    // screen, so callers check it before going on.
    std::shared_ptr<ProfileViewController> openProfileScreen() {
        EXPECT_TRUE(host->tapText(localizedString("AdditionalPageTitle")));
        host->runUntilIdle();
        auto more =
            std::dynamic_pointer_cast<UIMoreViewController>(moreStack()->viewControllers()[0]);
        // This handler is what brings up the profile screen; it is called directly instead of
        // through a tap.
        more->PINButtonClick();
        settle();
        return std::dynamic_pointer_cast<ProfileViewController>(moreStack()->topViewController());
    }
    // The backup row of the profile screen, as a user reaches it.
    std::shared_ptr<BackupListViewController> openBackupList(ProfileViewController& profile) {
        // The row is addressed by position, section 2 and row 0, so a change in the profile
        // table's layout has to be followed here.
        profile.tableViewDidSelectRowAtIndexPath(*profile.tableView(), {2, 0});
        settle();
        return std::dynamic_pointer_cast<BackupListViewController>(
            moreStack()->topViewController());
    }
    // For tests that start without backups. Tests that need some beforehand call launch(),
    // makeBackup() and the two open functions separately, so that the files exist when the list
    // first loads.
    std::shared_ptr<BackupListViewController> launchIntoBackupList() {
        launch();
        auto profile = openProfileScreen();
        EXPECT_TRUE(profile);
        return profile ? openBackupList(*profile) : nullptr;
    }

    std::shared_ptr<UserAccount> lastProfile() const {
        return shell->accountProvider()->lastAccount();
    }
    // A backup of the last profile as it is now, the clock a second further afterwards so
    // that the next one is newer; with a password, of a copy protected by it.
    std::string makeBackup(bool autoCreated = false, const std::string& password = "") {
        // A separate record with the same key and name carries the password into the backup, while
        // the shell's own profile keeps the password it had.
        UserAccount profile(lastProfile()->primaryKey());
        profile.setName(lastProfile()->name());
        profile.setPassword(password);
        // Remembered so that the check below proves a new file reached the front of the list, and
        // not merely that the call reported no error.
        const std::string before = newestBackupPath();
        // A result that is set means failure, hence the expectation of false.
        EXPECT_FALSE(Backuper::createBackup(profile, autoCreated));
        host->advance(1);
        const std::string made = newestBackupPath();
        EXPECT_NE(made, before);
        return made;
    }
    // Relies on the list being sorted newest first. Without backups it gives an empty string,
    // which lets the first makeBackup() of a test compare against something.
    static std::string newestBackupPath() {
        const auto list = Backuper::getBackupFileInfoList();
        return list.empty() ? std::string() : list.front().filePath.value_or("");
    }

    // Searches the text dump of the whole view tree, so alerts and wait windows count as well as
    // the list. It is a substring match: a longer text containing the message also passes.
    bool shows(const std::string& key) const {
        return host->dumpViewTree().find(localizedString(key)) != std::string::npos;
    }
    // Types into the secure field of the screen's last alert (when it has one) and taps the
    // button of `index` (1: the second button).
    void answer(BackupListViewController& screen, int expectedTag, int index,
                const std::string& typed = "") {
        // An alert that is still on its way in has to be in place before its tag is read and its
        // buttons are tapped.
        settle();
        const auto alert = screen.shownAlert();
        ASSERT_TRUE(alert) << "no alert for tag " << expectedTag;
        ASSERT_EQ(alert->tag(), expectedTag);
        if (!typed.empty()) {
            // The text goes in through the field's key input interface, as typed keys would,
            // instead of being set on the field.
            auto* field = dynamic_cast<platform::KeyInput*>(alert->textField().get());
            ASSERT_TRUE(field);
            field->insertText(typed);
        }
        // In these dialogues button 0 backs out or acknowledges an error, and button 1 goes ahead.
        // For example, index 0 on the delete confirmation keeps the file and index 1 removes it.
        ASSERT_LT(index, static_cast<int>(alert->buttons().size()));
        EXPECT_TRUE(host->tap(*alert->buttons()[static_cast<std::size_t>(index)]));
        settle();
    }
    // Finds the button by its title and not through the list's last alert, so it also works for
    // messages shown while no list is open.
    void tapOk() {
        settle();
        EXPECT_TRUE(host->tapText(localizedString("OkButtonTitle")));
        settle();
    }
    // Does nothing unless LEDRIX_UI_SCREENSHOTS names a folder, so an ordinary run writes no
    // images.
    void screenshot(const std::string& name) {
        if (const char* folder = std::getenv("LEDRIX_UI_SCREENSHOTS"))
            host->writeScreenshot(std::string(folder) + "/" + name + ".png");
    }

    // A profile's books lie in a hidden folder named after its key with a dot in front; this is
    // the path for the default profile.
    std::string booksPath() const {
        return documentsPath(std::string(".") + test::kDefaultProfileKey + "/database.sql");
    }
    // Uses a second connection to the file the shell has open and closes it before returning.
    // sqlite3_open() creates a file that is absent, so the books must already exist, which
    // launch() sees to.
    void executeOnBooks(const std::string& sql) const {
        sqlite3* books = nullptr;
        ASSERT_EQ(sqlite3_open(booksPath().c_str(), &books), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(books, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(books);
        sqlite3_close(books);
    }
    // Counts on a connection of its own, so the answer comes from the file and not from the
    // shell's store. A query that cannot run gives -1, which no test can mistake for the 0 of a
    // missing payee.
    int payeesNamed(const std::string& name) const {
        sqlite3* books = nullptr;
        EXPECT_EQ(sqlite3_open(booksPath().c_str(), &books), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(books, "SELECT COUNT(*) FROM payee WHERE name = ?", -1, &statement,
                           nullptr);
        sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        const int count =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(books);
        return count;
    }

    // Declared before the shell so that, by the reverse order of destruction, the host would still
    // outlive it if TearDown() had not released both.
    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<ShellAppDelegate> shell;
};

TEST_F(BackupListScreenTest, ListsTheBackupsNewestFirstWithTheirDetailLines) {
    launch();
    // The three backups lie a second apart on the host's clock, so the list must show them in the
    // reverse of the order they are made in here.
    const std::string oldest = makeBackup();
    const std::string automatic = makeBackup(true);
    const std::string newest = makeBackup();
    auto profile = openProfileScreen();
    ASSERT_TRUE(profile);
    auto screen = openBackupList(*profile);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), localizedString("BackupDialogTitle") + " / " +
                                   localizedString("RestoreBackupDialogTitle"));
    EXPECT_TRUE(screen->helpView()->isHidden()) << "the help opens by itself only without backups";
    EXPECT_TRUE(screen->noDataLabel()->isHidden());
    // The list is in editing mode as soon as it opens; nothing was tapped to get there.
    EXPECT_TRUE(screen->tableView()->isEditing());

    const auto& list = screen->backupFileInfoList();
    // The fixed indexes below depend on this count, so the test stops here if it is wrong.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].filePath, newest);
    EXPECT_EQ(list[1].filePath, automatic);
    EXPECT_EQ(list[2].filePath, oldest);
    for (int row = 0; row < 3; ++row) {
        const auto cell = screen->tableView()->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), lastProfile()->name());
        EXPECT_EQ(cell->detailTextLabel()->text(), list[std::size_t(row)].detailString());
    }
    // The automatic backup was made second and therefore sits in row 1. Row 0 is checked as well,
    // because a label printed on all rows would pass the first check.
    EXPECT_NE(list[1].detailString().find(localizedString("AutoBackupLabel")), std::string::npos);
    EXPECT_EQ(list[0].detailString().find(localizedString("AutoBackupLabel")), std::string::npos);
    screenshot("backup_list");
}

TEST_F(BackupListScreenTest, WithoutBackupsTheHelpOpensByItselfOnlyTheFirstTime) {
    auto screen = launchIntoBackupList();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->helpView()->isHidden());
    EXPECT_DOUBLE_EQ(screen->helpView()->alpha(), 1);
    screenshot("backup_list_help");
    // Closing the help uncovers the label that says there are no backups; the two checks after it
    // tell a closed help from a list that merely failed to load.
    screen->closeHelp();
    settle();
    EXPECT_TRUE(screen->helpView()->isHidden());
    EXPECT_FALSE(screen->noDataLabel()->isHidden());
    screenshot("backup_list_empty");

    // Back to the profile screen and into the same list again.
    moreStack()->popViewControllerAnimated(false);
    settle();
    // The same controller object goes back on the stack, kept alive by the local pointer, so this
    // is its second appearance and not a new list with its first one still to come.
    moreStack()->pushViewController(screen, false);
    settle();
    EXPECT_TRUE(screen->helpView()->isHidden());
    // The help that no longer opens by itself must still open on request.
    EXPECT_TRUE(host->tap(*screen->infoButton()));
    settle();
    EXPECT_FALSE(screen->helpView()->isHidden());
}

TEST_F(BackupListScreenTest, CreatingABackupShowsTheWaitWindowThenTheSuccessMessage) {
    auto screen = launchIntoBackupList();
    ASSERT_TRUE(screen);
    screen->closeHelp();
    settle();

    EXPECT_TRUE(host->tap(*screen->rightButton()));
    // Runs what is due now without moving the clock. The backup itself is put off by kWorkDelay,
    // so the wait window is up at this point and the work has not begun.
    host->runUntilIdle();
    EXPECT_TRUE(shell->isWaitWindowShown());
    EXPECT_EQ(shell->waitView()->type(), kWaitViewTypeCreateBackup);
    host->advance(BackupListViewController::kWorkDelay);
    settle();
    EXPECT_FALSE(shell->isWaitWindowShown());
    EXPECT_TRUE(shows("BackupCreationSuccess"));
    screenshot("backup_list_created");
    tapOk();
    // The list has picked up the new file without the screen being left and entered again.
    ASSERT_EQ(screen->backupFileInfoList().size(), 1u);
    EXPECT_FALSE(screen->backupFileInfoList()[0].autoCreated);
    EXPECT_EQ(screen->backupFileInfoList()[0].accountPrimaryKey, test::kDefaultProfileKey);
}

TEST_F(BackupListScreenTest, AFailedCreationNamesTheFailureAndWritesNothing) {
    auto screen = launchIntoBackupList();
    ASSERT_TRUE(screen);
    screen->closeHelp();
    // Reports no free bytes for whatever path is asked about, so the creation fails for want of
    // room. TearDown() removes the function again.
    Backuper::setFreeSpaceFunction([](const std::string&) { return std::uint64_t(0); });

    screen->addButtonClick();
    host->advance(BackupListViewController::kWorkDelay);
    settle();
    EXPECT_FALSE(shell->isWaitWindowShown());
    EXPECT_TRUE(shows("BackupNoFreeSpaceExceptionName"));
    EXPECT_FALSE(shows("BackupCreationSuccess"));
    // The list is read after the failure message is up, so an entry left by a half-finished
    // attempt would show here.
    EXPECT_TRUE(screen->backupFileInfoList().empty());
}

// The profile screen may show a profile other than the last used one; the prompt, and the prompt
// again after a wrong password, are about that profile.
TEST_F(BackupListScreenTest, CreatingABackupOfAProtectedProfileAsksItsPasswordUntilItIsRight) {
    launch();
    auto holiday = std::make_shared<UserAccount>();
    holiday->setName("Holiday");
    holiday->setPassword("sunny");
    ASSERT_TRUE(shell->accountProvider()->accountLogic()->addAccount(holiday, false));
    host->runUntilIdle();
    // The test says something only while the two profiles differ: if adding Holiday made it the
    // last used one, a list that wrongly asked about the last profile would pass.
    ASSERT_NE(lastProfile()->primaryKey(), holiday->primaryKey());
    // Its books, as a copy of the open profile's.
    fs::create_directories(documentsPath("." + holiday->primaryKey()));
    fs::copy_file(booksPath(), documentsPath("." + holiday->primaryKey() + "/database.sql"));
    auto profile = openProfileScreen();
    ASSERT_TRUE(profile);
    // Has to happen before the list is opened from this screen, since the list is meant to work on
    // the profile shown here.
    profile->setCurrentAccount(holiday);
    auto screen = openBackupList(*profile);
    ASSERT_TRUE(screen);
    screen->closeHelp();
    settle();

    // The prompt ends in the name of the profile concerned, so the default profile's name would
    // appear here if the list had picked the wrong one.
    const std::string prompt = localizedString("CreateBackupAlertMessage") + ": Holiday";
    screen->addButtonClick();
    settle();
    ASSERT_TRUE(screen->shownAlert());
    EXPECT_EQ(screen->shownAlert()->message(), prompt);
    EXPECT_EQ(screen->shownAlert()->alertViewStyle(), platform::AlertViewStyle::SecureTextInput);
    screenshot("backup_list_create_prompt");
    answer(*screen, BackupListViewController::kCreatePasswordTag, 1, "wrong");
    EXPECT_TRUE(shows("ErrorLoginMessage"));
    // A wrong password must not start the work, so no wait window may appear behind the error.
    EXPECT_FALSE(shell->isWaitWindowShown());
    answer(*screen, BackupListViewController::kCreatePasswordErrorTag, 0);
    // Acknowledging the error brings the prompt back. The message is compared again because the
    // second prompt has to be about the same profile as the first.
    ASSERT_TRUE(screen->shownAlert());
    EXPECT_EQ(screen->shownAlert()->message(), prompt);

    answer(*screen, BackupListViewController::kCreatePasswordTag, 1, "sunny");
    host->advance(BackupListViewController::kWorkDelay);
    settle();
    EXPECT_TRUE(shows("BackupCreationSuccess")) << host->dumpViewTree();
    tapOk();
    ASSERT_EQ(screen->backupFileInfoList().size(), 1u);
    // The key shows that Holiday's books were backed up, although another profile is open in the
    // shell.
    EXPECT_EQ(screen->backupFileInfoList()[0].accountPrimaryKey, holiday->primaryKey());
    EXPECT_TRUE(screen->backupFileInfoList()[0].hasPassword());
}

TEST_F(BackupListScreenTest, DeletingAsksTheBackupsPasswordOrAConfirmation) {
    launch();
    const std::string open = makeBackup();
    const std::string protectedBackup = makeBackup(false, "sunny");
    auto profile = openProfileScreen();
    auto screen = openBackupList(*profile);
    ASSERT_TRUE(screen);
    auto& table = *screen->tableView();
    // Looks the row up by file path at each call, because row numbers shift once a backup has
    // gone. It calls the table's commit handler, which only asks; the file is removed after the
    // alert is answered.
    const auto deleteRow = [&](const std::string& path) {
        const auto& list = screen->backupFileInfoList();
        for (std::size_t row = 0; row < list.size(); ++row)
            if (list[row].filePath == path)
                screen->tableViewCommitEditingStyleForRowAtIndexPath(
                    table, platform::TableViewCellEditingStyle::Delete, {0, int(row)});
        settle();
    };

    // Without password: a confirmation; cancelling keeps the file.
    deleteRow(open);
    screenshot("backup_list_delete_confirmation");
    answer(*screen, BackupListViewController::kDeleteConfirmationTag, 0);
    EXPECT_TRUE(fs::exists(open));
    // Cancelling also takes back the row's open delete button, so the row does not stay half
    // swiped.
    EXPECT_FALSE(table.deleteConfirmationRow());
    deleteRow(open);
    answer(*screen, BackupListViewController::kDeleteConfirmationTag, 1);
    EXPECT_FALSE(fs::exists(open));
    ASSERT_EQ(screen->backupFileInfoList().size(), 1u);

    // With password: the prompt, again after a wrong one.
    deleteRow(protectedBackup);
    answer(*screen, BackupListViewController::kDeletePasswordTag, 1, "wrong");
    EXPECT_TRUE(shows("ErrorLoginMessage"));
    answer(*screen, BackupListViewController::kDeletePasswordErrorTag, 0);
    // Checked after the error is acknowledged and before the right password, so a deletion started
    // by the wrong one would be caught.
    EXPECT_TRUE(fs::exists(protectedBackup));
    answer(*screen, BackupListViewController::kDeletePasswordTag, 1, "sunny");
    EXPECT_FALSE(fs::exists(protectedBackup));
    EXPECT_TRUE(screen->backupFileInfoList().empty());
    // The backup remembered for deletion is cleared once it is done, so a later answer cannot
    // refer to a file that is gone.
    EXPECT_FALSE(screen->deleteInfo());
}

// A restore replaces the open books; the list leaves its stack before the interface is torn down
// and is never touched again (the address sanitizer watches the rebuild). The parameter is the
// backed-up profile's password (empty: none).
class BackupRestoreTest : public BackupListScreenTest,
                          public ::testing::WithParamInterface<std::string> {
protected:
    // The list, noting whether the interface was still up when it left the screen.
    class ObservedBackupList : public BackupListViewController {
    public:
        using BackupListViewController::BackupListViewController;
        // Notes the state before calling the base class, so the entry describes the moment of
        // leaving. One entry is added per departure, which lets the test count them too.
        void viewWillDisappear(bool animated) override {
            const auto app = ZembraLedrixAppDelegate::appDelegate();
            leftWithInterfaceUp.push_back(app && app->tabBarController() != nullptr);
            BackupListViewController::viewWillDisappear(animated);
        }
        std::vector<bool> leftWithInterfaceUp;
    };
    // The base SetUp() registers the real screens and must run first. Only the list's factory is
    // then replaced in a copy of that set, so the other screens stay as registered.
    void SetUp() override {
        BackupListScreenTest::SetUp();
        ShellScreens screens = shellScreens();
        screens.backupList = [this](std::shared_ptr<UserAccount> profile) {
            auto list = std::make_shared<ObservedBackupList>(std::move(profile));
            // The newest list built by the factory is the one watched; an earlier one would no
            // longer be seen.
            observed = list;
            return list;
        };
        setShellScreens(std::move(screens));
    }
    // Weak, so that the fixture does not keep the list alive: once this has expired, nobody holds
    // the list any more.
    std::weak_ptr<ObservedBackupList> observed;
};

TEST_P(BackupRestoreTest, RestoringRebuildsTheInterfaceOnTheRestoredBooks) {
    const std::string password = GetParam();
    const bool withPassword = !password.empty();
    launch();
    // One payee goes in before the backup and one after it. Restored books must hold the first and
    // not the second, which tells them apart from both the replaced books and empty ones.
    executeOnBooks("INSERT INTO payee (primaryKey, name) VALUES ('before-backup', 'Before');");
    const std::string backup = makeBackup(false, password);
    executeOnBooks("INSERT INTO payee (primaryKey, name) VALUES ('after-backup', 'After');");
    // Kept to tell the rebuilt interface from the old one by identity.
    const auto tabs = shell->tabBar();
    auto profile = openProfileScreen();
    // Held weakly, and the profile screen is released right after, so that the test's own pointers
    // do not keep alive what the rebuild is expected to free.
    std::weak_ptr<BackupListViewController> weakScreen = openBackupList(*profile);
    profile.reset();
    {
        // The strong pointer is confined to this block and is gone before the clock moves on and
        // the restore runs.
        auto screen = weakScreen.lock();
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->backupFileInfoList().size(), 1u);
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, 0});
        if (withPassword) {
            answer(*screen, BackupListViewController::kRestorePasswordTag, 1, "wrong");
            EXPECT_TRUE(shows("ErrorLoginMessage"));
            answer(*screen, BackupListViewController::kRestorePasswordErrorTag, 0);
            screenshot("backup_list_restore_prompt");
            answer(*screen, BackupListViewController::kRestorePasswordTag, 1, password);
        }
        settle();
        // Both variants meet here: without a password the question follows the tap on the row,
        // with one it follows the right password.
        ASSERT_TRUE(screen->shownAlert());
        EXPECT_EQ(screen->shownAlert()->message(),
                  Backuper::restoreBackupMessageWithBackup(*screen->restoreInfo()));
        screenshot("backup_list_restore_question");
        answer(*screen, Backuper::kRestoreQuestionTag, 1);
        // The answer has been taken but the clock has not moved, so the restore is still waiting
        // for its delay and the old interface is intact.
        EXPECT_TRUE(shell->isWaitWindowShown());
        EXPECT_EQ(shell->waitView()->type(), kWaitViewTypeRestoreBackup);
        EXPECT_EQ(screen->restoreInfo()->inputPassword, password);
    }
    {
        // Kept only to read what it noted.
        const auto list = observed.lock();
        ASSERT_TRUE(list);
        weakScreen.reset();
        // This step runs the restore and the teardown of the old interface.
        host->advance(BackupListViewController::kWorkDelay);
        EXPECT_EQ(list->leftWithInterfaceUp, std::vector<bool>{true})
            << "the list leaves its stack once, before the interface is torn down";
        // Being without a navigation controller means the list was taken off the stack, not just
        // covered by something else.
        EXPECT_FALSE(list->navigationController());
    }
    // The observing pointer went out of scope with the block above; from here on a living list
    // would mean that the shell or queued work still holds it.
    host->runUntilIdle();
    EXPECT_TRUE(observed.expired()) << "nothing holds the list after the rebuild";
    // The interface comes back only after the relaunch delay, and the further second lets work
    // started by the relaunch finish.
    host->advance(ShellAppDelegate::kRelaunchDelay);
    settle();
    host->advance(1);
    settle();
    EXPECT_FALSE(shell->isWaitWindowShown());
    // The restored profile brings its password along, so the shell stops at the login screen. The
    // open profile had no password before, which means the one checked here came from the backup.
    if (withPassword) {
        ASSERT_TRUE(shell->loginScreen());
        EXPECT_TRUE(lastProfile()->accountPasswordEqual(password));
        // Stands for a successful login; without it the tab bar checked below would not be
        // reached.
        shell->didAuthentication();
        host->advance(1);
        settle();
    }
    ASSERT_TRUE(shell->tabBar());
    EXPECT_NE(shell->tabBar(), tabs);
    ASSERT_TRUE(shell->dataProvider());
    EXPECT_EQ(shell->dataProvider()->accountPrimaryKey(), test::kDefaultProfileKey);
    // Read from the file itself, so these counts describe the books on disk and not what the new
    // interface has loaded.
    EXPECT_EQ(payeesNamed("Before"), 1);
    EXPECT_EQ(payeesNamed("After"), 0);
    EXPECT_TRUE(fs::exists(backup)) << "a restore keeps its backup";
}

INSTANTIATE_TEST_SUITE_P(Passwords, BackupRestoreTest, ::testing::Values("", "sunny"),
                         [](const auto& info) {
                             // googletest needs a distinct, non-empty name for each parameter, so
                             // the password's presence is turned into one.
                             return info.param.empty() ? "WithoutPassword" : "WithPassword";
                         });

TEST_F(BackupListScreenTest, ARestoreThatFailsLeavesTheListAndTheInterfaceAsTheyWere) {
    launch();
    const std::string backup = makeBackup();
    const auto tabs = shell->tabBar();
    auto profile = openProfileScreen();
    auto screen = openBackupList(*profile);
    ASSERT_TRUE(screen);
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, 0});
    settle();
    // The file goes away while the question is up.
    fs::remove(backup);
    // The question was built while the file existed, so the restore goes ahead and meets the
    // missing file only when the delayed work runs.
    answer(*screen, Backuper::kRestoreQuestionTag, 1);
    host->advance(BackupListViewController::kWorkDelay);
    settle();
    EXPECT_FALSE(shell->isWaitWindowShown());
    // The same tab bar object shows that the failure came before any teardown of the interface.
    EXPECT_EQ(shell->tabBar(), tabs);
    EXPECT_EQ(moreStack()->topViewController(), screen);
    // The list has reloaded after the failure: the vanished backup is gone from it and the empty
    // label has taken its place.
    EXPECT_TRUE(screen->backupFileInfoList().empty());
    EXPECT_FALSE(screen->noDataLabel()->isHidden());
}

TEST_F(BackupListScreenTest, ABackupCopiedIntoTheFolderAppearsOnBecomingActiveOrWithinAMinute) {
    launch();
    const std::string first = makeBackup();
    const std::string second = makeBackup();
    // A folder beside the documents folder, where the files are out of the list's reach but can be
    // copied back under their own names.
    const std::string outside = documentsPath("../outside");
    fs::create_directories(outside);
    for (const auto& path : {first, second})
        fs::rename(path, outside + "/" + fs::path(path).filename().string());
    auto profile = openProfileScreen();
    auto screen = openBackupList(*profile);
    ASSERT_TRUE(screen);
    screen->closeHelp();
    settle();
    ASSERT_TRUE(screen->backupFileInfoList().empty());
    ASSERT_TRUE(screen->isReloadTimerRunning());

    fs::copy_file(outside + "/" + fs::path(first).filename().string(), first);
    // Becoming active reloads at once. The clock is deliberately not advanced, so the timer cannot
    // be what found the file.
    shell->applicationDidBecomeActive(platform::Application::sharedApplication());
    host->runUntilIdle();
    EXPECT_EQ(screen->backupFileInfoList().size(), 1u);

    fs::copy_file(outside + "/" + fs::path(second).filename().string(), second);
    // The two steps add up to exactly one reload interval: a second before its end the list still
    // has one backup, and at its end it has two.
    host->advance(BackupListViewController::kReloadInterval - 1);
    EXPECT_EQ(screen->backupFileInfoList().size(), 1u);
    host->advance(1);
    EXPECT_EQ(screen->backupFileInfoList().size(), 2u);
    // Asks the table for its second row as well, because the data could have grown without the
    // table being reloaded.
    ASSERT_TRUE(screen->tableView()->cellForRowAtIndexPath({0, 1}));

    // Off screen the timer stops.
    moreStack()->popViewControllerAnimated(false);
    settle();
    // The local pointer still holds the screen, so the timer has stopped because the list left the
    // screen and not because the list was destroyed.
    EXPECT_FALSE(screen->isReloadTimerRunning());
}

TEST_F(BackupListScreenTest, TheRestoreQuestionNamesWhatTheRestoreReplaces) {
    launch();
    BackupFileInfo info;
    info.accountName = "Home";
    // Fills the placeholders from left to right: the first with the profile's name, the second,
    // where the text has one, with the given value. The text must contain at least one, since
    // std::string::replace() throws when handed the npos of a failed search.
    const auto format = [](const std::string& key, const std::string& second = "") {
        std::string text = localizedString(key);
        text.replace(text.find("%@"), 2, "Home");
        if (const auto at = text.find("%@"); at != std::string::npos)
            text.replace(at, 2, second);
        return text;
    };
    struct Case {
        const char* name;
        bool profileExists;
        bool cloud;
        std::string expected;
    };
    const std::string device = platform::Application::sharedApplication().deviceModel();
    // The cloud setting changes the question only for a profile that is already here, and that
    // text also names the device. For a new profile both settings lead to the same question.
    const Case cases[] = {
        {"a new profile", false, false, format("ReplaceSelectProfileWithProfile")},
        {"a new profile, cloud on", false, true, format("ReplaceSelectProfileWithProfile")},
        {"the profile is here", true, false, format("ReplaceAccountMessageWithProfilesName")},
        {"the profile is here, cloud on", true, true,
         format("ReplaceAccountMessageWithProfilesNameiCloudOn", device)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The other key belongs to no profile in the store, which is what makes the backup one of
        // a new profile.
        info.accountPrimaryKey =
            c.profileExists ? test::kDefaultProfileKey : "B0000000-0000-4000-8000-00000000000B";
        BaseSettingsHandler::setUseiCloud(c.cloud);
        EXPECT_EQ(Backuper::restoreBackupMessageWithBackup(info), c.expected);
    }
    // Switched off again so that the password checks below do not run under the last case's
    // setting.
    BaseSettingsHandler::setUseiCloud(false);

    // The question comes only for the password that opens the backup.
    const std::string path = makeBackup(false, "sunny");
    auto backup = Backuper::checkFileForBackup(path);
    ASSERT_TRUE(backup);
    // A wrong password yields no question, leaves the backup's password unset and puts up the
    // error, which has to be dismissed before the next attempt.
    EXPECT_FALSE(Backuper::checkPasswordBackupAndSetInputPassword(*backup, "wrong", {}));
    EXPECT_FALSE(backup->inputPassword);
    settle();
    EXPECT_TRUE(shows("ErrorLoginMessage"));
    tapOk();
    // The right password comes back stored in the backup's info, which is how it reaches the
    // restore after the question is answered.
    const auto question = Backuper::checkPasswordBackupAndSetInputPassword(*backup, "sunny", {});
    ASSERT_TRUE(question);
    EXPECT_EQ(question->tag(), Backuper::kRestoreQuestionTag);
    EXPECT_EQ(backup->inputPassword, "sunny");
}

} // namespace
} // namespace ledrix
