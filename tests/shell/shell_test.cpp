// The application shell on the headless host: the launch into the last profile's tab bar, the
// refresh after start, the More tab, handed-over files, tear-downs and a profile whose books
// cannot be opened.
#include "shell/authentication_view_controller.h"
#include "shell/information_screens.h"
#include "shell/more_view_controller.h"
#include "shell/profile_screens.h"
#include "shell/shell_app_delegate.h"
#include "shell/shell_screens.h"
#include "shell/tab_bar_view_controller.h"

#include "ui/custom_keyboard.h"

#include "exchange/backup/data_store_startup.h"
#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/profile_services.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "ui/check_button.h"
#include "ui/edit_cells.h"
#include "ui/list_cells.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/text.h"
#include "platform/host/headless_host.h"
#include "platform/services/cloud_container.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

#include "support/data_store_fixture.h"
#include "support/device_settings.h"
#include "support/shell_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace ledrix {
namespace {

// Drives a ShellAppDelegate on a headless host, from launch through logins, rebuilds and pushed
// screens, with simulated taps, simulated time and direct delegate calls. SetUp prepares the
// process-wide services and the shell; a test then launches it, moves the host on with
// runUntilIdle, advance or finishAnimations, and reads the outcome from the shell's tab bar, login
// screen and data provider. Refresh steps are recorded from the shell's wiring on and emptied by
// takeSteps(), so a call that ignores the result clears the ground for a later check. The profile
// screen tests reuse this fixture and reach their screens through the More tab.
class ShellTest : public test::DataStoreTest {
protected:
    // The base fixture comes first because the wiring below uses its services. The keychain is
    // replaced before the shell exists, so a password or count kept there by one test does not
    // reach the next.
    void SetUp() override {
        test::DataStoreTest::SetUp();
        localizedBundle();
        platform::Keychain::setDefaultKeychain(std::make_shared<platform::Keychain>(
            std::make_shared<platform::MemoryKeychainStore>()));
        host = std::make_unique<platform::HeadlessHost>();
        // The callback looks at moreWiring when the shell runs it, not when it is built here. A
        // test can therefore assign moreWiring in its body, as long as it does so before
        // launching. It captures the fixture, so the shell has to be closed before the fixture
        // goes.
        shell = std::make_shared<ShellAppDelegate>([this](const auto&) {
            installProfileDataStoreServices();
            recordRefreshSteps(std::nullopt);
            if (moreWiring)
                moreWiring();
        });
        // Stands in for the copying of a handed-over file: it notes the path it was given and
        // answers with a fixed name. That name, not the source file's, is what the import screen
        // is later expected to show.
        shell->setDocumentOpener([this](const std::string& path) -> std::optional<std::string> {
            handedOver.push_back(path);
            return std::string("statement.ofx");
        });
        platform::Application::sharedApplication().setDelegate(shell);
    }
    // Runs against the order of SetUp: the shell is closed while its host still exists, then the
    // host goes, then the process-wide keychain and account provider are cleared. Those two would
    // otherwise outlive the test and be met by the next one.
    void TearDown() override {
        test::closeShell(shell);
        host.reset();
        platform::Keychain::setDefaultKeychain(nullptr);
        BaseSettingsHandler::setAccountProvider({});
        test::DataStoreTest::TearDown();
    }
    // Makes no demand on where the launch ends, so it suits a protected profile, which stops at
    // the login without a tab bar. Work the shell has put off by a delay is still waiting when
    // this returns.
    void launchOnly() {
        // The application object launches once per process; each test launches its own shell.
        shell->applicationDidFinishLaunching(platform::Application::sharedApplication());
        host->runUntilIdle();
    }
    // For profiles without a password. A fatal assertion in a helper returns from the helper alone
    // and the calling test runs on, so the message gathers what tells the causes apart: an open
    // failure, a waiting login or missing profiles.
    void launch() {
        launchOnly();
        ASSERT_TRUE(shell->tabBar()) << "failure: " << shell->openFailure().value_or("none")
                                     << ", login: " << (shell->loginScreen() != nullptr)
                                     << ", profiles: " << (shell->accountProvider() != nullptr);
    }
    // Gives the default profile a password before the shell starts.
    void protectDefaultProfile(const std::string& password) {
        auto store = openProfilesStore();
        auto last = store->lastAccount();
        ASSERT_TRUE(last);
        last->setPassword(password);
        ASSERT_TRUE(store->accountLogic()->editAccount(last, false));
        // The store, the fixture's reference and the registered provider are all given up here, so
        // that the shell opens the profiles itself and reads the password from the saved database
        // rather than from objects still in memory.
        store->closeDatabase();
        profiles.reset();
        BaseSettingsHandler::setAccountProvider({});
    }
    // Null when no login is shown or the screen is of another class, so tests assert it once
    // before they type into it.
    std::shared_ptr<AuthenticationViewController> login() const {
        return std::dynamic_pointer_cast<AuthenticationViewController>(shell->loginScreen());
    }
    // Goes through the real button, so the login's own handler checks the password. It does not
    // move time on: after a right password at launch, the tab bar appears once the caller has also
    // advanced by kLaunchProfileDelay.
    void typePasswordAndLogIn(const std::string& password) {
        login()->passwordTextField()->setText(password);
        EXPECT_TRUE(host->tap(*login()->loginButton()));
        host->runUntilIdle();
    }
    std::vector<std::string> tabTitles() const {
        std::vector<std::string> titles;
        // A tab without a title adds an empty text instead of being skipped, so positions in the
        // result match tab indexes.
        for (const auto& tab : shell->tabBar()->viewControllers())
            titles.push_back(tab->tabBarItem()->title().value_or(""));
        return titles;
    }
    std::shared_ptr<platform::NavigationController> moreStack() const {
        return std::dynamic_pointer_cast<platform::NavigationController>(
            shell->tabBar()->viewControllers().back());
    }
    // Writes the screenshot as NAME.png into LEDRIX_UI_SCREENSHOTS when that is set.
    void screenshot(const std::string& name) {
        if (const char* folder = std::getenv("LEDRIX_UI_SCREENSHOTS"))
            host->writeScreenshot(std::string(folder) + "/" + name + ".png");
    }

    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<ShellAppDelegate> shell;
    std::vector<std::string> handedOver;
    // Run after the shell's own wiring, as the program's later parts register theirs.
    std::function<void()> moreWiring;
};

// The cloud's part of the profile services as the program registers it once the profiles store
// is open: it records the profiles offered to the cloud, with the action each is marked with.
class OfferedProfiles : public ProfileServices {
public:
    explicit OfferedProfiles(std::shared_ptr<ProfileServices> inner) : inner_(std::move(inner)) {}
    bool createProfileDatabase(const std::string& key) override {
        return inner_->createProfileDatabase(key);
    }
    bool iCloudAvalibleAndOn() override { return inner_->iCloudAvalibleAndOn(); }
    // Records the call and does not pass it on to the wrapped services. Key and action are stored
    // at the moment of the offer, so a later change of the profile's action does not alter what
    // the test sees. The lock covers offers made from another thread, and offered() returns a copy
    // under the same lock.
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>& profile) override {
        std::lock_guard lock(mutex_);
        offered_.emplace_back(profile->primaryKey(), profile->action());
    }
    std::vector<std::pair<std::string, std::int32_t>> offered() const {
        std::lock_guard lock(mutex_);
        return offered_;
    }

private:
    std::shared_ptr<ProfileServices> inner_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::int32_t>> offered_;
};

TEST_F(ShellTest, FirstStartOpensTheDefaultProfileOnTheBillsTabAndRefreshesAfterward) {
    launch();
    ASSERT_TRUE(shell->dataProvider());
    ASSERT_TRUE(shell->tabBar());
    EXPECT_EQ(tabTitles(), (std::vector<std::string>{localizedString("TransactionsPageTitle"),
                                                     localizedString("BalancePageTitle"),
                                                     localizedString("InOutcomePageTitle"),
                                                     localizedString("ReportsPageTitle"),
                                                     localizedString("AdditionalPageTitle")}));
    EXPECT_EQ(shell->tabBar()->selectedIndex(), 0u);
    EXPECT_FALSE(shell->loginScreen());
    // The shared number keyboard waits in its calculator layout for the first amount row.
    ASSERT_TRUE(shell->customKeyboard());
    EXPECT_EQ(shell->customKeyboard()->keyboardLayout(), UICustomKeyboard::kCalculatorLayout);
    // The launch alone must not refresh. The steps are still empty after the host has gone idle
    // and appear once kUpdateDataDelay has passed, which shows that the refresh is timed and does
    // not hold up the first screen.
    EXPECT_TRUE(takeSteps().empty());
    host->advance(ShellAppDelegate::kUpdateDataDelay);
    EXPECT_FALSE(takeSteps().empty());
    screenshot("shell_bills_tab");
}

// A profiles store with the cloud on and no profile left: the default profile made at the start
// is offered to the cloud as added, through the services registered once the store is open.
TEST_F(ShellTest, AFirstStartWithTheCloudOnOffersTheDefaultProfileAsAdded) {
    platform::CloudContainer::setDefaultFolder(documentsPath("../cloud"));
    std::filesystem::create_directories(documentsPath("../cloud"));
    {
        // Opening the store once creates the database file and saves the cloud setting in it. It
        // is closed again before the raw SQLite connection below changes the same file.
        auto store = openProfilesStore();
        BaseSettingsHandler::setUseiCloud(true);
        store->closeDatabase();
        profiles.reset();
        BaseSettingsHandler::setAccountProvider({});
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(documentsPath(AccountDataProvider::kDatabaseFileName).c_str(), &db),
              SQLITE_OK);
    // Removes the rows but keeps the table and the saved setting, so the next start finds a valid
    // store with no profile in it. The books folder, a dot followed by the profile key, is removed
    // as well, so that the new default profile does not meet old books.
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM account", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::filesystem::remove_all(documentsPath(std::string(".") + test::kDefaultProfileKey));
    std::shared_ptr<OfferedProfiles> cloud;
    // Wraps whatever services the shell has just installed, which is why it has to run after the
    // shell's own wiring. The local variable is captured by reference and stays null if the wiring
    // is not run, hence the assertion on it after the launch.
    moreWiring = [&] {
        cloud = std::make_shared<OfferedProfiles>(profileServices());
        setProfileServices(cloud);
    };

    launch();
    host->runUntilIdle();
    ASSERT_TRUE(cloud);
    EXPECT_TRUE(shell->accountProvider()->useiCloud());
    // Comparing the whole list also checks the count: one offer, for the default profile, marked
    // as added. A second offer of the same profile would fail here.
    EXPECT_EQ(cloud->offered(), (std::vector<std::pair<std::string, std::int32_t>>{
                                    {test::kDefaultProfileKey, UserAccountAction::Added}}));
}

TEST_F(ShellTest, MoreTabOpensItsEntriesAndTheHelpPage) {
    launch();
    EXPECT_TRUE(host->tapText(localizedString("AdditionalPageTitle")));
    host->runUntilIdle();
    EXPECT_EQ(shell->tabBar()->selectedIndex(), TabBarViewController::kMoreTab);
    auto more = std::dynamic_pointer_cast<UIMoreViewController>(moreStack()->viewControllers()[0]);
    ASSERT_TRUE(more);
    EXPECT_EQ(more->importTitleLabel()->text(), localizedString("OfxTitle"));
    screenshot("shell_more_tab");

    EXPECT_TRUE(host->tap(*more->entryButtons()[4]));
    host->finishAnimations();
    host->runUntilIdle();
    ASSERT_EQ(moreStack()->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<AboutViewController>(moreStack()->viewControllers()[1]));
    // Popped without animation, so the entry list is back on top and its next button can be tapped
    // after the host has gone idle.
    moreStack()->popViewControllerAnimated(false);
    host->runUntilIdle();

    // The application object is shared by the tests of a process, so its list of opened addresses
    // may already hold some. Counting from the present size makes the check hold in whatever order
    // the tests run.
    const auto opened = platform::Application::sharedApplication().openedURLs().size();
    EXPECT_TRUE(host->tap(*more->entryButtons()[3]));
    host->runUntilIdle();
    ASSERT_EQ(platform::Application::sharedApplication().openedURLs().size(), opened + 1);
    // The user guide shipped with the program.
    EXPECT_EQ(platform::Application::sharedApplication().openedURLs().back(),
              userGuideAddress().value_or("none"));
    EXPECT_TRUE(
        platform::Application::sharedApplication().openedURLs().back().starts_with("file:///"));
}

TEST_F(ShellTest, AHandedOverFileIsCopiedIntoTheImportOnTheMoreTab) {
    launch();
    const std::string file = documentsPath("../handed over.ofx");
    std::ofstream(file) << "OFXHEADER:100\n";

    auto& application = platform::Application::sharedApplication();
    // Addresses that are no local file are accepted and ignored.
    EXPECT_TRUE(shell->applicationOpenURL(application, "https://bank.example/statement", ""));
    // Both addresses have the file scheme, yet the first names a missing file and the second a
    // folder. Like the web address above they are answered with true, and the empty handedOver
    // shows that none of the three reached the opener.
    EXPECT_TRUE(shell->applicationOpenURL(application, "file:///no/such/file.ofx", ""));
    EXPECT_TRUE(shell->applicationOpenURL(application, "file:///tmp", ""));
    EXPECT_TRUE(handedOver.empty());

    std::string url = "file://";
    // The file name holds a space so that the decoding of the address is tested: "handed over.ofx"
    // is sent as "handed%20over.ofx" and has to arrive with its space. The canonical path is used
    // because documentsPath("../...") still contains a parent step.
    for (char c : std::filesystem::weakly_canonical(file).string())
        url += c == ' ' ? std::string("%20") : std::string(1, c);
    EXPECT_TRUE(shell->applicationOpenURL(application, url, ""));
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0], std::filesystem::weakly_canonical(file).string());
    EXPECT_TRUE(std::filesystem::exists(file));

    // The file is shown in two stages. After kShowFileDelay the More tab is selected and the
    // import screen pushed, still without a file; the file name reaches it within the following
    // second. Checking the empty list in between pins that order.
    host->advance(ShellAppDelegate::kShowFileDelay);
    host->finishAnimations();
    EXPECT_EQ(shell->tabBar()->selectedIndex(), TabBarViewController::kMoreTab);
    ASSERT_EQ(moreStack()->viewControllers().size(), 2u);
    auto import =
        std::dynamic_pointer_cast<StatementImportPlaceholder>(moreStack()->viewControllers()[1]);
    ASSERT_TRUE(import);
    EXPECT_TRUE(import->shownFiles.empty());
    host->advance(1.0);
    EXPECT_EQ(import->shownFiles, (std::vector<std::string>{"statement.ofx"}));
}

TEST_F(ShellTest, RestoreRebuildsTheInterfaceAndAReloadOpensOnTheMoreTab) {
    launch();
    // Holding the old tab bar keeps it alive, so the new one cannot be given the same address and
    // the comparison of pointers further down is reliable.
    const auto firstTabs = shell->tabBar();
    platform::NotificationCenter::defaultCenter().postNotificationName("RestoreBackup");
    host->runUntilIdle();
    // The old interface is gone as soon as the notification has been handled, and the new one
    // comes after kRelaunchDelay. In between the shell has no tab bar, so code that runs then must
    // not count on one.
    EXPECT_FALSE(shell->tabBar());
    host->advance(ShellAppDelegate::kRelaunchDelay);
    ASSERT_TRUE(shell->tabBar());
    EXPECT_NE(shell->tabBar(), firstTabs);
    EXPECT_EQ(shell->tabBar()->selectedIndex(), 0u);

    // Takes the same way through tear-down and delay as the restore, but ends on the More tab,
    // where the restore ended on the first. The flag checked at the end has to be cleared by then,
    // or a later rebuild would still see it.
    shell->reloadAccount();
    host->runUntilIdle();
    host->advance(ShellAppDelegate::kRelaunchDelay);
    ASSERT_TRUE(shell->tabBar());
    EXPECT_EQ(shell->tabBar()->selectedIndex(), TabBarViewController::kMoreTab);
    EXPECT_FALSE(shell->needOpenProfileList());
}

TEST_F(ShellTest, BooksThatCannotBeOpenedBringUpTheLoginOnceWithoutRetrying) {
    // A first run makes the default profile and its books.
    launch();
    const auto key = shell->accountProvider()->lastAccount()->primaryKey();
    const std::string books = documentsPath("." + key + "/database.sql");
    // Lets go of the open books before their file is overwritten, so the relaunch has to open the
    // damaged file anew.
    shell->setDataProvider(nullptr);
    host->runUntilIdle();
    ASSERT_TRUE(std::filesystem::exists(books));
    std::ofstream(books, std::ios::trunc) << "this is no database";

    shell->restoreBackup();
    host->advance(ShellAppDelegate::kRelaunchDelay);
    // Goes well past the relaunch so that a repeated attempt would have had time to run. The state
    // must have settled by then: no books, no tab bar, a login screen and a recorded failure.
    host->advance(1);
    EXPECT_FALSE(shell->dataProvider());
    EXPECT_FALSE(shell->tabBar());
    EXPECT_TRUE(shell->loginScreen());
    EXPECT_TRUE(shell->openFailure());
}

TEST_F(ShellTest, AProtectedProfileOpensOnlyAfterItsPasswordAndOffersRecoveryAfterThreeFailures) {
    protectDefaultProfile("secret");
    launchOnly();
    ASSERT_TRUE(login());
    EXPECT_FALSE(shell->dataProvider());
    EXPECT_FALSE(shell->tabBar());
    screenshot("shell_login");

    // "Secret" differs from the password in one capital letter, so the comparison must respect
    // case. The counter reads 1, 2 and 3 without the recovery offer; the fourth wrong entry, after
    // the loop, brings it. The message of each round is tapped away so that the next entry reaches
    // the login.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        typePasswordAndLogIn("Secret");
        EXPECT_EQ(shell->accountProvider()->countInvalidPasswordEntry(), attempt);
        EXPECT_EQ(host->dumpViewTree().find(localizedString("ForgotPassword")), std::string::npos);
        host->finishAnimations();
        host->tapText(localizedString("OkButtonTitle"));
        host->runUntilIdle();
    }
    // The offer in its longest translation: the question reads whole, never cut inside a word.
    setLanguage("es");
    typePasswordAndLogIn("wrong");
    const std::string question = localizedString("ForgotPassword");
    const auto shown = std::dynamic_pointer_cast<platform::Label>(host->findViewWithText(question));
    ASSERT_TRUE(shown) << host->dumpViewTree();
    const double width = shown->bounds().size.width;
    // A label of one line is measured at its natural width. One of several lines is measured
    // wrapped to the label's own width with practically unlimited height, which gives the height
    // the full question needs. The 0.01 added in the checks absorbs rounding.
    const platform::Size needed =
        shown->numberOfLines() == 1
            ? platform::sizeWithFont(question, shown->font())
            : platform::sizeWithFont(question, shown->font(), platform::Size{width, 1e6},
                                     platform::LineBreakMode::WordWrap);
    EXPECT_LE(needed.width, width + 0.01);
    EXPECT_LE(needed.height, shown->bounds().size.height + 0.01);
    EXPECT_GE(shown->font().pointSize(), 12);
    // Word wrapping has to break inside a word that is wider than the label, and the measured size
    // alone would not reveal that. So each word must also fit the width by itself.
    for (const char* word : {"¿Has", "olvidado", "contraseña?"})
        EXPECT_LE(platform::sizeWithFont(word, shown->font()).width, width) << word;
    screenshot("shell_recovery_offer_es");
    EXPECT_TRUE(host->tapText(question));
    setLanguage("en");
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_NE(login()->modalViewController(), nullptr);
    login()->dismissModalViewControllerAnimated(false);
    host->runUntilIdle();

    typePasswordAndLogIn("secret");
    EXPECT_EQ(shell->accountProvider()->countInvalidPasswordEntry(), 0);
    host->advance(ShellAppDelegate::kLaunchProfileDelay);
    ASSERT_TRUE(shell->tabBar());
    EXPECT_TRUE(shell->dataProvider());
    EXPECT_FALSE(shell->loginScreen());
    // Drops the steps recorded so far, so that the check below depends on the refresh that follows
    // the login.
    takeSteps();
    host->advance(ShellAppDelegate::kUpdateDataDelay);
    EXPECT_FALSE(takeSteps().empty());
}

TEST_F(ShellTest, GoingToTheBackgroundLocksAProtectedProfileUntilTheLogin) {
    protectDefaultProfile("secret");
    launchOnly();
    typePasswordAndLogIn("secret");
    host->advance(ShellAppDelegate::kLaunchProfileDelay);
    host->advance(1);
    ASSERT_TRUE(shell->tabBar());
    const auto tabs = shell->tabBar();
    takeSteps();

    auto& application = platform::Application::sharedApplication();
    shell->applicationDidEnterBackground(application);
    host->runUntilIdle();
    ASSERT_TRUE(login());
    // The login lies over the interface and does not replace it: the same tab bar is still held
    // while the profile is locked, and the later login returns to it without a relaunch delay.
    EXPECT_EQ(shell->tabBar(), tabs);
    shell->applicationWillEnterForeground(application);
    // Coming back to the foreground must not refresh while the login is still open. The steps stay
    // empty for a whole second and come after the password and kUpdateDataDelay.
    host->advance(1);
    EXPECT_TRUE(takeSteps().empty());

    typePasswordAndLogIn("secret");
    EXPECT_FALSE(shell->loginScreen());
    EXPECT_EQ(shell->tabBar(), tabs);
    host->advance(ShellAppDelegate::kUpdateDataDelay);
    EXPECT_FALSE(takeSteps().empty());
}

TEST_F(ShellTest, APortugueseDeviceInBrazilPrefersBrazilianPortuguese) {
    struct Case {
        const char* locale;
        std::vector<std::string> languages, expected;
    };
    // The list changes in the first case alone, where the region is Brazil and Portuguese comes
    // first: "pt", "en" becomes "pt_BR", "pt", so English drops out. With the region Portugal, or
    // with English first on a device in the United States, the list stays as it was.
    const Case cases[] = {
        {"pt_BR", {"pt", "en"}, {"pt_BR", "pt"}},
        {"pt_PT", {"pt", "en"}, {"pt", "en"}},
        {"en_US", {"en", "pt"}, {"en", "pt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedLocale locale(c.locale);
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setPreferredLanguages(c.languages);
        ShellAppDelegate::preferBrazilianPortuguese();
        EXPECT_EQ(defaults->preferredLanguages(), c.expected);
    }
}

class ProfileScreensTest : public ShellTest {
protected:
    // The profile screen pushed from the More tab.
    std::shared_ptr<ProfileViewController> openProfileScreen() {
        launch();
        host->tapText(localizedString("AdditionalPageTitle"));
        host->runUntilIdle();
        auto more =
            std::dynamic_pointer_cast<UIMoreViewController>(moreStack()->viewControllers()[0]);
        // Calls the entry's handler directly instead of tapping it; the handler pushes the profile
        // screen. If something else ends up on top the cast below gives null, which the tests
        // assert against.
        more->PINButtonClick();
        host->finishAnimations();
        host->runUntilIdle();
        return std::dynamic_pointer_cast<ProfileViewController>(moreStack()->topViewController());
    }
    std::shared_ptr<UserAccount> addProfile(const std::string& name) {
        auto profile = std::make_shared<UserAccount>();
        profile->setName(name);
        EXPECT_TRUE(shell->accountProvider()->accountLogic()->addAccount(profile, false));
        host->runUntilIdle();
        return profile;
    }
    // Calls the table's selection method itself, so the row need not be visible. A selection may
    // push or pop a screen, so animations are finished before the caller looks at the stack.
    void selectRow(UIBaseTableViewController& screen, int section, int row) {
        screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), {section, row});
        host->finishAnimations();
        host->runUntilIdle();
    }
};

TEST_F(ProfileScreensTest, ChoosingAnotherProfileAndClosingReopensTheInterfaceOnIt) {
    auto screen = openProfileScreen();
    ASSERT_TRUE(screen);
    const auto first = screen->currentAccount();
    ASSERT_TRUE(first);
    EXPECT_EQ(screen->profileCell()->textString(), first->name());
    auto second = addProfile("Holiday");
    screenshot("shell_profile_screen");

    selectRow(*screen, 0, 0);
    auto list =
        std::dynamic_pointer_cast<ProfileListViewController>(moreStack()->topViewController());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->accountArray().size(), 2u);
    screenshot("shell_profile_list");
    // The order of the list is not assumed. With two profiles in it, the wanted one is in row 1 if
    // it is not in row 0.
    int row = list->accountArray()[0]->primaryKey() == second->primaryKey() ? 0 : 1;
    selectRow(*list, 0, row);
    EXPECT_EQ(moreStack()->topViewController(), screen);
    EXPECT_EQ(screen->currentAccount()->primaryKey(), second->primaryKey());
    // Choosing a profile changes the screen's current account, but the books in use stay those of
    // the first profile. They are exchanged when the screen is closed and kRelaunchDelay has
    // passed.
    EXPECT_EQ(shell->dataProvider()->accountPrimaryKey(), first->primaryKey());

    screen->closeButtonClick();
    host->runUntilIdle();
    host->advance(ShellAppDelegate::kRelaunchDelay);
    host->finishAnimations();
    ASSERT_TRUE(shell->dataProvider());
    EXPECT_EQ(shell->dataProvider()->accountPrimaryKey(), second->primaryKey());
    EXPECT_EQ(shell->tabBar()->selectedIndex(), TabBarViewController::kMoreTab);
}

TEST_F(ProfileScreensTest, ClosingOnTheProfileInUseOnlyGoesBackAndLoadingProfilesCannotBeChosen) {
    auto screen = openProfileScreen();
    ASSERT_TRUE(screen);
    const auto tabs = shell->tabBar();
    // A profile the cloud is still bringing in.
    auto loading = std::make_shared<UserAccount>();
    loading->setName("From the cloud");
    loading->setLoading(true);
    // Places the profile in the list of cloud accounts without adding it to the database, so it
    // appears as a row although it has no books here.
    shell->accountProvider()->accountLogic()->setArrayOnlyCloudAccount({loading});

    selectRow(*screen, 0, 0);
    auto list =
        std::dynamic_pointer_cast<ProfileListViewController>(moreStack()->topViewController());
    ASSERT_TRUE(list);
    int row = list->accountArray()[0]->primaryKey() == loading->primaryKey() ? 0 : 1;
    selectRow(*list, 0, row);
    // The refused choice leaves the list on top and does not mark the profile as the last one, so
    // a later start would not try to open it.
    EXPECT_EQ(moreStack()->topViewController(), list);
    EXPECT_FALSE(loading->isLast());
    list->closeButtonClick();
    host->finishAnimations();
    host->runUntilIdle();

    screen->closeButtonClick();
    host->finishAnimations();
    host->advance(1);
    // The same tab bar after another second means that no rebuild was started; closing merely
    // popped the stack back to the More entries.
    EXPECT_EQ(shell->tabBar(), tabs);
    EXPECT_EQ(moreStack()->viewControllers().size(), 1u);
}

TEST_F(ProfileScreensTest, TheCloudSwitchNeedsACloudFolderAndTheIndicatorFollowsTheCounter) {
    platform::CloudContainer::setDefaultFolder(std::nullopt);
    auto screen = openProfileScreen();
    ASSERT_TRUE(screen);
    const auto& check = screen->iCloudCell()->checkButton();
    EXPECT_FALSE(check->checked());
    // Selecting the row asks for the cloud to be turned on. Without a folder both the check mark
    // and the stored user default must stay off, since a default left on would be read at a later
    // start.
    selectRow(*screen, 1, 0);
    EXPECT_FALSE(check->checked());
    EXPECT_FALSE(BaseSettingsHandler::useiCloudFromUserDefaults());
    host->finishAnimations();
    host->tapText(localizedString("OkButtonTitle"));
    host->runUntilIdle();

    const auto& spinner = screen->iCloudCell()->activityIndicator();
    // One show and one hide balance each other, so the count is back where it began. The spinner
    // is brought up to date by reloadSyncIndicator, which is why the test calls it after each
    // change.
    shell->showSyncIndicator();
    host->runUntilIdle();
    screen->reloadSyncIndicator();
    EXPECT_TRUE(spinner->isAnimating());
    shell->hideSyncIndicator();
    host->runUntilIdle();
    screen->reloadSyncIndicator();
    EXPECT_FALSE(spinner->isAnimating());
}

} // namespace
} // namespace ledrix
