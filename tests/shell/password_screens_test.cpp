// The password screens on the headless host: the recovery from the login screen, the profile
// editor with its prompts, and the password change.
#include "shell/authentication_view_controller.h"
#include "shell/more_view_controller.h"
#include "shell/password_screens.h"
#include "shell/profile_screens.h"
#include "shell/shell_app_delegate.h"
#include "shell/shell_screens.h"
#include "shell/tab_bar_view_controller.h"

#include "ui/amount_cells.h"
#include "ui/check_button.h"
#include "ui/date_time_edit.h"
#include "ui/edit_cells.h"
#include "ui/list_cells.h"

#include "exchange/data_store_startup.h"
#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/password_verifier.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/keychain.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/host/headless_host.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

#include "support/data_store_fixture.h"
#include "support/shell_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace ledrix {
namespace {

// Drives the login, recovery, profile editor and password change screens on a headless host, with
// a fresh in-memory keychain and profiles store for a test to fill. A test that needs a protected
// profile writes it first, closes the store and then calls `launch()`, because the shell reads
// what is stored when it starts. From there it acts through taps, typed text or direct calls on
// controllers, and `settle()` lets the screens catch up before the checks. Work set for later
// needs `host->advance()` with the matching delay. `ProfileEditorTest` builds on this by walking
// to the profile list first.
class PasswordScreensTest : public test::DataStoreTest {
protected:
    // The keychain and the host are in place before the shell is made the application's delegate,
    // so whatever the launch reads comes from the test's own state. The launch itself is left to
    // the test.
    void SetUp() override {
        test::DataStoreTest::SetUp();
        localizedBundle();
        platform::Keychain::setDefaultKeychain(std::make_shared<platform::Keychain>(
            std::make_shared<platform::MemoryKeychainStore>()));
        host = std::make_unique<platform::HeadlessHost>();
        // The installer puts in the usual profile services and then takes the rate update out
        // again, so a launch does not start one. A test that wants to see rate updates has to set
        // its function after `launch()`.
        shell = std::make_shared<ShellAppDelegate>([](const auto&) {
            installProfileDataStoreServices();
            DataStoreServices services = dataStoreServices();
            services.updateCurrencyRatesIfNeed = nullptr;
            setDataStoreServices(std::move(services));
        });
        platform::Application::sharedApplication().setDelegate(shell);
    }
    // Runs against the order of `SetUp`: the shell is closed while its host still exists, then the
    // keychain and the account provider are taken away, and the base fixture goes last.
    void TearDown() override {
        test::closeShell(shell);
        host.reset();
        platform::Keychain::setDefaultKeychain(nullptr);
        BaseSettingsHandler::setAccountProvider({});
        test::DataStoreTest::TearDown();
    }
    void launch() {
        shell->applicationDidFinishLaunching(platform::Application::sharedApplication());
        host->runUntilIdle();
    }
    void settle() {
        // Animations are ended first, so that work queued by their end is still run by the idle
        // loop. The host's clock is not moved far enough for delayed work: after a save the wait
        // window is still up until `advance(kSaveDelay)`.
        host->finishAnimations();
        host->runUntilIdle();
    }
    bool shows(const std::string& key) const {
        // The text is looked for as a substring of the dump of the whole view tree, so a match
        // tells that it is on some view, not on which one.
        return host->dumpViewTree().find(localizedString(key)) != std::string::npos;
    }
    void screenshot(const std::string& name) {
        // Without the environment variable this does nothing, so calls may stand anywhere in a
        // test. With it, "shell_change_password" becomes "shell_change_password.png" in that
        // folder.
        if (const char* folder = std::getenv("LEDRIX_UI_SCREENSHOTS"))
            host->writeScreenshot(std::string(folder) + "/" + name + ".png");
    }
    void tapOk() {
        // The first settling brings up an alert that is still on its way; the second lets the
        // answer take effect, so that callers can check the result at once.
        settle();
        EXPECT_TRUE(host->tapText(localizedString("OkButtonTitle")));
        settle();
    }
    // Types into the password field of the alert shown last by the editor and answers OK.
    void answerPrompt(PINViewController& editor, const std::string& typed) {
        settle();
        // The alert is fetched after settling, because after a wrong answer the editor shows a new
        // prompt in place of the error. An `ASSERT` in here ends this helper, not the test that
        // called it.
        const auto alert = editor.shownAlert();
        ASSERT_TRUE(alert);
        // Null if the alert has no text field, or one that takes no typed text; the check below
        // then stops before anything is typed into the wrong alert.
        auto* field = dynamic_cast<platform::KeyInput*>(alert->textField().get());
        ASSERT_TRUE(field);
        field->insertText(typed);
        tapOk();
    }
    // A day of the month the tests' clock stands in.
    static platform::Date january(int day) {
        platform::DateComponents parts;
        parts.year = 2013;
        parts.month = 1;
        parts.day = day;
        // Noon keeps the moment well away from both midnights, so a shift of a few hours does not
        // turn it into another day.
        parts.hour = 12;
        return *platform::Calendar::currentCalendar().dateFromComponents(parts);
    }

    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<ShellAppDelegate> shell;
};

TEST_F(PasswordScreensTest, TheRecoveryOpensAProtectedProfileAndLeavesItWithoutPassword) {
    {
        // The default profile with a password, allowing reset, and one expense in its books.
        auto store = openProfilesStore();
        auto profile = store->lastAccount();
        profile->setPassword("secret");
        // Setting the password changes the object in memory; this call stores it, which is what
        // the shell started below depends on.
        ASSERT_TRUE(store->accountLogic()->editAccount(profile, false));
        auto books = DatabaseProvider::open(profile->primaryKey());
        ASSERT_TRUE(books);
        ASSERT_TRUE(books->execute("INSERT INTO `balance` (`primaryKey`, `name`) VALUES "
                                   "('B-CARD', 'Travel Card')"));
        // The expense refers to the account through 'B-CARD', the key of the row inserted before
        // it. Its sum, its date in whole seconds and that account's name are the three answers the
        // recovery is given later.
        ASSERT_TRUE(books->execute(
            "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
            "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`) VALUES ('T1', 12.5, " +
            std::to_string(static_cast<long long>(january(10).timeIntervalSince1970())) + ", '" +
            *TransactionType::primaryKeyForIndentifier(0) + "', 'B-CARD')"));
        // Both databases are closed and the fixture's references dropped before the launch, as the
        // shell opens the profiles store and the books itself.
        books->closeDatabase();
        store->closeDatabase();
        profiles.reset();
        BaseSettingsHandler::setAccountProvider({});
    }
    launch();
    auto login = std::dynamic_pointer_cast<AuthenticationViewController>(shell->loginScreen());
    ASSERT_TRUE(login);
    // Four wrong passwords: the alerts after attempts 0, 1 and 2 are answered with OK, while the
    // one after attempt 3 is left, since the next tap is on the forgotten password text.
    for (int attempt = 0; attempt < 4; ++attempt) {
        login->passwordTextField()->setText("wrong");
        login->loginButtonClick();
        settle();
        if (attempt < 3)
            tapOk();
    }
    ASSERT_TRUE(host->tapText(localizedString("ForgotPassword")));
    settle();
    const auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(login->modalViewController());
    ASSERT_TRUE(navigation);
    auto recovery =
        std::dynamic_pointer_cast<ForgotPasswordViewController>(navigation->topViewController());
    ASSERT_TRUE(recovery);
    EXPECT_TRUE(shows("ForgotText"));
    EXPECT_TRUE(shows("ResetPassword"));
    screenshot("shell_forgot_password");

    // No date yet: the reset fails and the screen stays.
    recovery->accountCell()->textField()->setText("travel  card");
    // The sum is that of the stored expense. The name typed above it, "travel  card", differs from
    // "Travel Card" in case and in a second space, yet the reset succeeds with it once the date is
    // set, so the comparison must allow for both.
    recovery->sumCell()->setValue(12.5);
    EXPECT_TRUE(host->tap(*recovery->resetButton()));
    settle();
    EXPECT_TRUE(shows("ForgotMessageTransactionNotFound"));
    tapOk();
    EXPECT_EQ(navigation->topViewController(), recovery);

    // The date row opens the date editor, which goes no further than today.
    recovery->tableViewDidSelectRowAtIndexPath(*recovery->tableView(), {0, 2});
    settle();
    auto editor =
        std::dynamic_pointer_cast<UIDateTimeEditViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->datePicker()->maximumDate());
    // The same helper and day as in the inserted row, so the date chosen here falls on the
    // expense's day.
    editor->datePicker()->setDate(january(10));
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), recovery);
    ASSERT_TRUE(recovery->date());
    EXPECT_FALSE(recovery->dateCell()->textField()->text().empty());
    screenshot("shell_forgot_password_filled");

    // Name and sum are unchanged since the failed try; the date is what makes the difference.
    EXPECT_TRUE(host->tap(*recovery->resetButton()));
    settle();
    EXPECT_TRUE(shows("ForgotPasswordSuccessful"));
    tapOk();
    // The profile opens after a delay on the host's clock, so without this step the login screen
    // would not yet have given way to the tabs.
    host->advance(ShellAppDelegate::kLaunchProfileDelay);
    settle();
    ASSERT_TRUE(shell->tabBar());
    EXPECT_FALSE(shell->loginScreen());
    EXPECT_FALSE(shell->accountProvider()->lastAccount()->hasPassword());
}

TEST_F(PasswordScreensTest, AProfileFromTheCloudLogsInAgainstItsVerifierAtOnce) {
    {
        auto store = openProfilesStore();
        auto profile = store->lastAccount();
        // The profile gets a verifier and no password in clear, so the login has nothing else to
        // check against. The lowest iteration count keeps the derivation short.
        profile->setPasswordVerifier(
            PasswordVerifier::make("cloudy", PasswordVerifier::kMinimumIterations));
        ASSERT_TRUE(store->accountLogic()->editAccount(profile, false));
        store->closeDatabase();
        profiles.reset();
        BaseSettingsHandler::setAccountProvider({});
    }
    launch();
    auto login = std::dynamic_pointer_cast<AuthenticationViewController>(shell->loginScreen());
    ASSERT_TRUE(login);
    login->passwordTextField()->setText("Cloudy");
    login->loginButtonClick();
    // Checked right after the click, with no settling between, to show that the answer comes
    // within the call. "Cloudy" differs from "cloudy" in case alone and counts as wrong; the right
    // password below sets the count back to 0.
    EXPECT_EQ(shell->accountProvider()->countInvalidPasswordEntry(), 1);
    tapOk();
    // The check answers within the tap, as a password in clear does: no wait, no second tap.
    login->passwordTextField()->setText("cloudy");
    login->loginButtonClick();
    EXPECT_EQ(shell->accountProvider()->countInvalidPasswordEntry(), 0);
    EXPECT_FALSE(shell->isWaitWindowShown());
    host->advance(ShellAppDelegate::kLaunchProfileDelay);
    settle();
    EXPECT_TRUE(shell->tabBar());
}

TEST_F(PasswordScreensTest, RateUpdateGoesToTheOpenBooksAndTheCloudStartsOffTheMainThread) {
    // Atomic because the cloud's start function runs on another thread than the one that checks
    // them. `onMainThread` is false from the beginning, so it proves something only together with
    // `cloudStarts` being 1.
    std::atomic<int> cloudStarts{0};
    std::atomic<bool> onMainThread{false};
    setProfileCloud({{},
                     [&] {
                         ++cloudStarts;
                         onMainThread = platform::Queue::isMainThread();
                     },
                     {}});
    launch();
    ASSERT_TRUE(shell->dataProvider());
    int rateUpdates = 0;
    DataStoreServices services = dataStoreServices();
    services.updateCurrencyRatesIfNeed = [&rateUpdates](DatabaseProvider&) { ++rateUpdates; };
    setDataStoreServices(services);
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setBool(false, "autoUpdateCurrency");
    // The user default is read again at this call: with false the update is skipped and the count
    // stays 0, with true the next call raises it to 1. The settings handler is expected to follow
    // the default both times.
    shell->updateCurrency();
    EXPECT_EQ(rateUpdates, 0);
    EXPECT_FALSE(BaseSettingsHandler::autoUpdateCurrency());
    defaults->setBool(true, "autoUpdateCurrency");
    shell->updateCurrency();
    EXPECT_EQ(rateUpdates, 1);
    EXPECT_TRUE(BaseSettingsHandler::autoUpdateCurrency());

    shell->updateiCloud();
    settle();
    EXPECT_EQ(cloudStarts, 1);
    EXPECT_FALSE(onMainThread);
    // The start function refers to local variables of this test, so it must be taken out before
    // they go.
    setProfileCloud({});
}

class ProfileEditorTest : public PasswordScreensTest {
protected:
    // The profile list of the profile screen, reached from the More tab.
    std::shared_ptr<platform::NavigationController> openProfileList() {
        // Goes through the More tab, its PIN button and the first row of the profile screen. The
        // returned navigation controller has the profile list on top, and the editors opened later
        // are pushed onto it.
        launch();
        EXPECT_TRUE(shell->tabBar());
        shell->tabBar()->setSelectedIndex(TabBarViewController::kMoreTab);
        settle();
        auto more = std::dynamic_pointer_cast<platform::NavigationController>(
            shell->tabBar()->viewControllers().back());
        std::dynamic_pointer_cast<UIMoreViewController>(more->viewControllers()[0])
            ->PINButtonClick();
        settle();
        auto screen = std::dynamic_pointer_cast<ProfileViewController>(more->topViewController());
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, 0});
        settle();
        return more;
    }
    std::shared_ptr<UserAccountSyncLogic> logic() const {
        // Comes from the running shell's provider, so the program must have been launched. Checks
        // through it see the same store the screens write to.
        return shell->accountProvider()->accountLogic();
    }
};

TEST_F(ProfileEditorTest, ANewProfileGetsItsPasswordAndNameAndItsBooks) {
    auto stack = openProfileList();
    auto list = std::dynamic_pointer_cast<ProfileListViewController>(stack->topViewController());
    ASSERT_TRUE(list);
    list->addButtonClick();
    settle();
    auto editor = std::dynamic_pointer_cast<PINViewController>(stack->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isNewItem());
    // The name takes what is typed at once.
    EXPECT_TRUE(editor->itemCell()->textField()->isFirstResponder());
    // Typed through the shared keyboard rather than set on the field, so the text arrives there
    // only if the field has the focus.
    platform::Keyboard::shared().typeText("Trip");
    EXPECT_EQ(editor->itemCell()->textField()->text(), "Trip");
    EXPECT_FALSE(editor->deleteButton());
    EXPECT_TRUE(editor->enableResetPasswordCell()->checkButton()->checked());
    screenshot("shell_profile_editor_new");

    editor->tableViewDidSelectRowAtIndexPath(*editor->tableView(), {1, 0});
    settle();
    auto change =
        std::dynamic_pointer_cast<ChangePasswordViewController>(stack->topViewController());
    ASSERT_TRUE(change);
    change->passwordCell()->textField()->setText("Holiday1");
    // Differs from the password in the case of its first letter, which is enough for the
    // confirmation to be refused and the screen to stay.
    change->confirmCell()->textField()->setText("holiday1");
    screenshot("shell_change_password");
    change->saveButtonClick();
    settle();
    EXPECT_TRUE(shows("ErrorAccountPasswordConfirmationMessage"));
    tapOk();
    EXPECT_EQ(stack->topViewController(), change);
    change->confirmCell()->textField()->setText("Holiday1");
    change->saveButtonClick();
    settle();
    EXPECT_EQ(stack->topViewController(), editor);
    // Not stored yet: the password waits for the profile's first save.
    EXPECT_FALSE(logic()->accountExistsByPrimaryKey(editor->item()->primaryKey()));

    editor->itemCell()->textField()->setText("");
    editor->saveAccount();
    settle();
    EXPECT_TRUE(shows("ErrorEmptyAccountNameMessage"));
    tapOk();
    EXPECT_EQ(stack->topViewController(), editor);

    editor->itemCell()->textField()->setText("Holiday");
    editor->saveAccount();
    settle();
    EXPECT_EQ(stack->topViewController(), list);
    // The editor is gone from the stack before the saving is done: the wait window stands over the
    // list until the delay has passed, and the store is checked after that.
    EXPECT_TRUE(shell->isWaitWindowShown());
    host->advance(PINViewController::kSaveDelay);
    settle();
    EXPECT_FALSE(shell->isWaitWindowShown());
    const auto key = editor->item()->primaryKey();
    ASSERT_TRUE(logic()->accountExistsByPrimaryKey(key));
    auto stored = logic()->getProfile(key);
    ASSERT_TRUE(stored);
    // Read back from the database, so the name and password compared below are the stored ones and
    // not values left in memory.
    logic()->reloadFromDataBase(stored);
    EXPECT_EQ(stored->name(), "Holiday");
    EXPECT_TRUE(stored->accountPasswordEqual("Holiday1"));
    EXPECT_TRUE(std::filesystem::exists(*stored->accountPath() + "/" +
                                        DatabaseProvider::databaseFileName()));
}

TEST_F(ProfileEditorTest, TheRoundButtonOfAProfileRowOpensThatProfilesEditor) {
    auto stack = openProfileList();
    auto list = std::dynamic_pointer_cast<ProfileListViewController>(stack->topViewController());
    ASSERT_TRUE(list);
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell && cell->accessoryButton());
    // The row's own button is its accessory: nothing of the platform's lies over it.
    EXPECT_EQ(cell->accessoryView(), cell->accessoryContainer());
    const auto& button = cell->accessoryButton();
    // A frame is given in the coordinates of the superview, so the conversion starts there; a null
    // target means the window, where the tap lands. Tapping the point, not the button, also shows
    // that no other view catches it.
    host->tap(button->superview()->convertPointToView(button->frame().center(), nullptr));
    settle();
    auto editor = std::dynamic_pointer_cast<PINViewController>(stack->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->isNewItem());
    EXPECT_EQ(editor->item()->primaryKey(),
              std::dynamic_pointer_cast<UserAccount>(cell->item())->primaryKey());
    EXPECT_TRUE(editor->itemCell()->textField()->isFirstResponder());
}

TEST_F(ProfileEditorTest, AProtectedProfileAsksForItsPasswordUntilRightBeforeSavingOrDeleting) {
    auto stack = openProfileList();
    auto other = std::make_shared<UserAccount>();
    other->setName("Holiday");
    other->setPassword("sunny");
    // Stored directly, without the editor, so that there is a second, protected profile besides
    // the open one.
    ASSERT_TRUE(logic()->addAccount(other, false));
    settle();

    // The open profile, chosen in the list, has no delete button.
    const auto open = shell->accountProvider()->lastAccount();
    auto openEditor = std::make_shared<PINViewController>(open, true);
    stack->pushViewController(openEditor, false);
    settle();
    EXPECT_FALSE(openEditor->deleteButton());
    stack->popViewControllerAnimated(false);
    settle();

    auto editor = std::make_shared<PINViewController>(other, false);
    stack->pushViewController(editor, false);
    settle();
    ASSERT_TRUE(editor->deleteButton());
    screenshot("shell_profile_editor");

    // Saving: two wrong answers, each followed by the prompt again, then the right one.
    editor->itemCell()->textField()->setText("Summer");
    editor->saveButtonClick();
    // One click on save leads through both rounds: prompt, wrong answer, error, OK, and the prompt
    // is back. "Sunny" fails against "sunny" by its case, and the third prompt is answered after
    // the loop.
    for (int wrong = 0; wrong < 2; ++wrong) {
        EXPECT_EQ(editor->shownAlert()->tag(), PINViewController::kSavePasswordPromptTag);
        screenshot("shell_profile_editor_prompt");
        answerPrompt(*editor, "Sunny");
        EXPECT_EQ(editor->shownAlert()->tag(), PINViewController::kSavePasswordErrorTag);
        EXPECT_TRUE(shows("ErrorLoginMessage"));
        tapOk();
    }
    answerPrompt(*editor, "sunny");
    // A right answer starts the save, but the new name is stored after this delay, as for a new
    // profile.
    host->advance(PINViewController::kSaveDelay);
    settle();
    logic()->reloadFromDataBase(other);
    EXPECT_EQ(other->name(), "Summer");

    // Deleting asks for the password the same way.
    editor = std::make_shared<PINViewController>(other, false);
    stack->pushViewController(editor, false);
    settle();
    ASSERT_TRUE(editor->deleteButton());
    // The keyboard of the name field covers the button until the return key puts it away.
    platform::Keyboard::shared().pressKey(platform::Key::Return);
    settle();
    EXPECT_TRUE(host->tap(*editor->deleteButton()));
    settle();
    EXPECT_EQ(editor->shownAlert()->tag(), PINViewController::kDeletePasswordPromptTag);
    answerPrompt(*editor, "wrong");
    EXPECT_EQ(editor->shownAlert()->tag(), PINViewController::kDeletePasswordErrorTag);
    tapOk();
    EXPECT_TRUE(logic()->accountExistsByPrimaryKey(other->primaryKey()));
    // Closing the error has brought the prompt back, so it is answered without another tap on the
    // delete button. Unlike saving, the deletion is done without moving the clock.
    answerPrompt(*editor, "sunny");
    EXPECT_FALSE(logic()->accountExistsByPrimaryKey(other->primaryKey()));
    EXPECT_NE(stack->topViewController(), editor);
}

TEST_F(ProfileEditorTest, ChangingThePasswordOfAStoredProfileTakesEffectAtOnce) {
    openProfileList();
    const auto open = shell->accountProvider()->lastAccount();
    // The logic behind the password change is called directly here; the walk to the profile list
    // serves to launch the program and give it a provider. The arguments are the new password, its
    // confirmation, the old password and the profile.
    PINLogic pinLogic(logic());
    // A profile without a password is changed with the old-password field left empty.
    EXPECT_TRUE(pinLogic.savePinWithPassword("new one", "new one", "", open));
    // A separate object with the same key, filled from the database, shows what was stored; `open`
    // itself could merely hold the new password in memory.
    auto reread = std::make_shared<UserAccount>(open->primaryKey());
    ASSERT_TRUE(logic()->reloadFromDataBase(reread));
    EXPECT_TRUE(reread->accountPasswordEqual("new one"));
    // A wrong old password changes nothing; empty new texts remove the password.
    EXPECT_FALSE(pinLogic.savePinWithPassword("", "", "New one", open));
    // The refusal puts up an alert, which is answered before the next change. "New one" was
    // refused for its capital letter; "new one" is accepted below.
    tapOk();
    EXPECT_TRUE(pinLogic.savePinWithPassword("", "", "new one", open));
    reread = std::make_shared<UserAccount>(open->primaryKey());
    ASSERT_TRUE(logic()->reloadFromDataBase(reread));
    EXPECT_FALSE(reread->hasPassword());
}

} // namespace
} // namespace ledrix
