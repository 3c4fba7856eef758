// The bank download on screen: the Direct Connect settings (from the accounts tab and from the
// account screen), the bank search and the bank editor, and the account status popup, run against
// a bank server of the test's own on 127.0.0.1 with discovery on a worker.
#include "bank/balance_status_view_controller.h"
#include "bank/bank_direct_connect_services.h"
#include "bank/bank_search_view_controller.h"
#include "bank/direct_connect_settings_view_controller.h"
#include "bank/in_ebank_request.h"

#include "transactions/accounts_test_support.h"

#include "exchange/import/ofx_balance.h"
#include "ui/app_delegate.h"
#include "ui/balloon_tip_view.h"
#include "ui/custom_alert_view.h"
#include "ui/date_time_edit.h"
#include "ui/sync_button.h"

#include "logic/accounts/direct_connect_hand_off.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/service_folders.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include "ofx_test_server.h"
#include "support/http_test_server.h"
#include "ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace ledrix {
namespace {

using test::HttpTestServer;

// `filesHolding` searches the profile for this password after it was saved, so it has to be a
// string that no file there holds by chance.
constexpr const char* kScreensPassword = "Wq7-lantern-Pass";

// The screens are driven on the main thread while the server answers their requests through
// `answer`. A test picks the behaviour by the bank's address: "/ofx" is answered at once, and
// "/slow" first runs the hook in `whileAsked`. After a step that queues work or moves screens,
// `settle` has to run before the result is read.
class DirectConnectScreensTest : public test::AccountsScreensTest {
protected:
    // The base class goes first because `store` is used at the end. The server is a member, so it
    // already exists here and can name its authority, without which the HTTPS connection to it
    // would not be accepted.
    void SetUp() override {
        test::AccountsScreensTest::SetUp();
        registerAccountStatusSource();
        setDirectConnectServices(std::make_shared<BankDirectConnectServices>());
        registerDirectConnectSettingsScreen();
        registerBalanceStatusPopup();
        platform::HttpClient::shared().setAdditionalCertificateAuthority(server.authorityPath());
        banks = store->getLogicForType<OfxBankInfo>();
    }
    // The services, the alert's class fields and the bank logic are dropped before the base class
    // takes down what they were used with. Services left registered would reach into the next
    // test.
    void TearDown() override {
        setAccountScreenServices({});
        setDirectConnectServices(nullptr);
        UICustomAlertView::sharedUICustomAlertView()->clearClassFields();
        banks.reset();
        test::AccountsScreensTest::TearDown();
    }

    // Runs for each request. The hook is called with `hookMutex` held, so a test that replaces the
    // hook waits until a running one has ended, and a hook that locked the mutex itself would
    // hang. The inner block frees the mutex before the answer is put together.
    HttpTestServer::Reply answer(const HttpTestServer::Request& asked) {
        {
            std::lock_guard lock(hookMutex);
            if (asked.path == "/slow" && whileAsked)
                whileAsked();
        }
        if (asked.body.find("ACCTINFORQ") != std::string::npos)
            return {200, test::ofxAccountInfoAnswerSgml()};
        return {200, statementAnswer};
    }
    // Runs `step` on the main thread and waits (up to 5 s) until it ran; false when the main
    // thread did not turn meanwhile.
    static bool onMainWhileWaiting(std::function<void()> step) {
        // Must not be called on the main thread, which would then wait for a step only it can run.
        // The promise is shared with the queued block because the block may run after the wait has
        // given up, when the locals here are gone.
        auto ran = std::make_shared<std::promise<void>>();
        auto done = ran->get_future();
        platform::Queue::main().async([ran, step = std::move(step)] {
            step();
            ran->set_value();
        });
        return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }

    // Stores a bank of the user's own whose address is `path` on the test server. The returned
    // object is a copy made after the store call, so changing it does not change the stored bank.
    std::shared_ptr<OfxBankInfo> addBank(const std::string& name, const std::string& path) {
        OfxBankInfo bank;
        bank.bankName = name;
        bank.fiId = "4321";
        bank.fiOrg = "Harbor";
        bank.fiUrl = server.url(path);
        EXPECT_TRUE(banks->addObject(bank));
        return std::make_shared<OfxBankInfo>(bank);
    }
    // The files beside the documents folder (the profile, the settings, the logs) holding `text`.
    static std::string filesHolding(const std::string& text) {
        // Settings still held in memory are written out first, otherwise the search could miss
        // text that reaches the disk only later.
        platform::UserDefaults::standardUserDefaults()->synchronize();
        namespace fs = std::filesystem;
        // The walk starts one level above the documents folder, so it covers that folder and
        // everything beside it.
        const fs::path root =
            fs::path(platform::FileManager::defaultManager().documentsDirectory()).parent_path();
        std::string found;
        std::error_code code;
        for (fs::recursive_directory_iterator it(root, code), end; !code && it != end;
             it.increment(code)) {
            if (!it->is_regular_file(code))
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (bytes.str().find(text) != std::string::npos)
                found += it->path().string() + "\n";
        }
        return found;
    }
    // The whole log as one string; a file that can't be opened gives an empty one.
    static std::string analyticsLog() {
        std::ifstream in(platform::analyticsLogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Null when the top screen is of another class, so one ASSERT_TRUE on the result checks both
    // that the screen changed and which one came up.
    template <class Screen> std::shared_ptr<Screen> topOf(platform::NavigationController& stack) {
        return std::dynamic_pointer_cast<Screen>(stack.topViewController());
    }
    // Searches the dump of the whole view tree, so the text counts wherever it stands. A text that
    // the screen below also shows would match without an alert.
    bool alertShows(const std::string& text) {
        return host->dumpViewTree().find(text) != std::string::npos;
    }
    // Puts the field's title in the place of the two characters "%@". The localized text must
    // contain them, because `replace` throws when `find` returns `npos`.
    std::string emptyItemAlert(const std::string& key) {
        std::string text = localizedString("ErrorEmptyItem");
        text.replace(text.find("%@"), 2, localizedString(key));
        return text;
    }
    // An ASSERT in a helper ends only the helper. The calling test goes on after a failed tap,
    // with the alert perhaps still up.
    void dismissAlert() {
        settle();
        ASSERT_EQ(runScript("tap @OkButtonTitle\n"), "");
        settle();
    }
    // The popup of `account` in a balloon on the tab.
    std::shared_ptr<BalanceStatusViewController> openPopup(const std::shared_ptr<Balance>& account,
                                                           bool withSync) {
        // The popup is made through the registered service, the way the account screens get it,
        // and not by its constructor.
        auto content = accountScreenServices().balanceStatus(account, withSync);
        auto popup = std::dynamic_pointer_cast<BalanceStatusViewController>(content);
        EXPECT_TRUE(popup);
        // The member keeps the balloon alive after the return; the next call replaces it.
        // `loadData` runs once the balloon is up, so the popup shows the account's state of that
        // moment.
        balloon = std::make_shared<BalloonTipView>(content);
        balloon->presentModalAtPoint({160, 200}, *tab->view(), true);
        settle();
        popup->loadData();
        settle();
        return popup;
    }
    // The position is relative to the view's parent, so two results can be compared only for views
    // with the same parent. The call without a template argument takes a view; the one with a
    // screen class takes a navigation stack.
    static double topOf(const platform::View& view) { return view.frame().origin.y; }
    static bool shown(const std::shared_ptr<platform::Button>& button) {
        return !button->isHidden();
    }

    HttpTestServer server{HttpTestServer::Scheme::Https,
                          [this](const HttpTestServer::Request& asked) { return answer(asked); }};
    // Guards `whileAsked`, which tests set on the main thread and `answer` reads while serving a
    // request.
    std::mutex hookMutex;
    std::function<void()> whileAsked;
    // Sent for each request that is not discovery. It stays the same between downloads, so a
    // second download of one account brings nothing new.
    std::string statementAnswer = test::ofxBankStatementAnswerXml();
    std::shared_ptr<OfxBankInfoLogic> banks;
    std::shared_ptr<BalloonTipView> balloon;
};

TEST_F(DirectConnectScreensTest,
       FromTheAccountsTabAnAccountIsConnectedDownloadedAndShowsItsStatus) {
    // The bank is stored before any screen opens, so the search has it to offer later.
    addBank("Harbor Test Bank", "/ofx");
    openTab();
    const auto checking = saveAccount("Harbor Checking", Balance::kCash, 0);
    // No account is connected yet, so the update button leads to an offer to set one up, which the
    // next tap takes.
    tab->updateButtonClick();
    settle();
    ASSERT_TRUE(tapFrontmostKey("SetupTitle"));
    settle();
    // The settings may be presented by the tab or by the navigation stack around it, so both are
    // asked.
    auto stack = std::dynamic_pointer_cast<platform::NavigationController>(
        tab->modalViewController() ? tab->modalViewController() : tabStack->modalViewController());
    ASSERT_TRUE(stack);
    auto settings = topOf<DirectConnectSettingsViewController>(*stack);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->numberOfSectionsInTableView(*settings->tableView()), 2);
    EXPECT_TRUE(settings->firstUseDirectConnect()); // no switch section
    test::writeScreenshotIfAsked(*host, "dc_settings_from_tab");

    // Save refuses, one alert at a time, until everything is there.
    auto saveExpecting = [&](const std::string& alert) {
        // Each refusal leaves an alert over the settings, and it has to go before the next field
        // can be reached.
        settings->saveButtonClick();
        settle();
        EXPECT_TRUE(alertShows(alert)) << alert;
        dismissAlert();
    };
    // Save names the first field still empty, in the order account, bank, user name, password,
    // bank account. Each field is filled right before the next Save, so each alert can come only
    // from the one that follows it.
    saveExpecting(emptyItemAlert("CashFlowCellName"));
    ASSERT_EQ(runScript("tap @CashFlowCellName\nwait 1\ntap \"Harbor Checking\"\nwait 1\n"), "");
    settle();
    ASSERT_EQ(settings->cashFlow(), checking);
    saveExpecting(emptyItemAlert("BankCellTitle"));

    ASSERT_EQ(runScript("tap @BankCellTitle\nwait 1\n"), "");
    settle();
    auto search = topOf<BankSearchViewController>(*stack);
    ASSERT_TRUE(search);
    ASSERT_EQ(runScript("tap \"Harbor Test Bank\"\nwait 1\n"), "");
    settle();
    ASSERT_TRUE(settings->bankInfo());
    EXPECT_EQ(settings->bankInfo()->bankName, "Harbor Test Bank");
    saveExpecting(emptyItemAlert("UserCellTitle"));
    settings->userNameCell()->textField()->setText("jane.screens");
    saveExpecting(emptyItemAlert("PasswordCellTitle"));
    settings->passwordCell()->textField()->setText(kScreensPassword);
    saveExpecting(emptyItemAlert("AccountCellTitle"));
    settings->view()->endEditing(true); // return on the keyboard
    settle();

    // The bank's accounts, found on a worker.
    ASSERT_EQ(runScript("tap @AccountCellTitle\nwait 1\n"), "");
    settle();
    auto list = topOf<AccountListViewController>(*stack);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->accounts().size(), 3u);
    test::writeScreenshotIfAsked(*host, "dc_account_list");
    // The row shows the number masked down to its last four characters: "0016144-00" has ten, so
    // six X and "4-00" remain. The checks below compare the full number.
    ASSERT_EQ(runScript("tap \"Everyday Checking (XXXXXX4-00)\"\nwait 1\n"), "");
    settle();
    // The same settings object has to be on top again, not a new one, or the typed name and
    // password would be lost.
    ASSERT_EQ(topOf<DirectConnectSettingsViewController>(*stack), settings);
    ASSERT_TRUE(settings->ofxAccount());
    EXPECT_EQ(settings->ofxAccount()->accountId, "0016144-00");
    test::writeScreenshotIfAsked(*host, "dc_settings_filled");
    settings->saveButtonClick();
    settle();
    EXPECT_FALSE(tab->modalViewController());

    EXPECT_TRUE(checking->useDirectConnect());
    EXPECT_EQ(checking->ofx().accountId, "0016144-00");
    EXPECT_EQ(checking->ofx().user, "jane.screens");
    // A new `Balance` is made from the key, so the password is not read from a field of the object
    // that the settings have just changed.
    EXPECT_EQ(std::make_shared<Balance>(checking->primaryKey())->ofxPassword(), kScreensPassword);
    EXPECT_EQ(filesHolding(kScreensPassword), ""); // the keychain only

    // Download from the tab.
    tab->updateButtonClick();
    settle();
    host->advance(1);
    settle();
    auto entries = transactions->arrayObject();
    int ofCheckings = 0;
    // The list holds more than this account's downloaded entries, so it is narrowed to the
    // account, and entries of type 7 are left out. The statement brings the two that remain.
    for (const auto& record : entries)
        if (const auto t = std::dynamic_pointer_cast<Transaction>(record))
            if (t->cashFlow() == checking && t->typeIdentifier() != 7)
                ++ofCheckings;
    EXPECT_EQ(ofCheckings, 2);
    ASSERT_TRUE(checking->ofx().lastUpdateDate);

    // Back on the tab, the popup shows the last update and the bank's different balance.
    while (tabStack->viewControllers().size() > 1)
        tabStack->popViewControllerAnimated(false);
    settle();
    accounts->recountNow(*checking);
    settle();
    auto popup = openPopup(checking, false);
    test::writeScreenshotIfAsked(*host, "dc_popup_after_download");
    // The account is connected, but the popup was asked for without sync, and that alone hides the
    // button.
    EXPECT_TRUE(popup->syncButton()->isHidden());
    EXPECT_EQ(popup->lastUpdateLabel()->text(), popup->lastUpdateTitle());
    EXPECT_NE(popup->lastUpdateTitle().find(localizedString("AccountLastUpdateTitle")),
              std::string::npos);
    EXPECT_TRUE(shown(popup->showTransactionsButton()));
    // The first download brought the books to the bank's balance: nothing to adjust.
    EXPECT_DOUBLE_EQ(checking->sum(), 2345.67);
    // The comparison is with the whole value, so the bit 0x02, which the next test sees when books
    // and bank differ, is not set here.
    EXPECT_EQ(popup->status(), 0x04);
    EXPECT_TRUE(popup->adjustmentLabel()->isHidden());
    EXPECT_TRUE(popup->ignoreButton()->isHidden());
}

TEST_F(DirectConnectScreensTest, PopupShowsTheBitsBooksOrIgnoresTheDifferenceAndDownloads) {
    openTab();
    const auto account = saveAccount("Popup Checking", Balance::kCash, 40);
    account->setUseDirectConnect(true);
    // The connection is written straight into the account, so this test needs neither the settings
    // screen nor discovery.
    auto& ofx = account->ofx();
    ofx.bankName = "Harbor Test Bank";
    ofx.fiId = "4321";
    ofx.fiOrganization = "Harbor";
    ofx.fiUrl = server.url("/ofx");
    ofx.user = "jane.screens";
    ofx.serviceType = 1;
    ofx.accountType = 1;
    ofx.bankId = "121000358";
    ofx.accountId = "0016144-00";
    ofx.lastUpdateDate = platform::Date::now().addingTimeInterval(-86400);
    ASSERT_TRUE(accounts->editObject(account));
    account->setOfxPassword(std::string(kScreensPassword));
    auto bankBalances = store->getLogicForType<OfxBalance>();
    // The bank's balance is stored as 100 while the account holds 40, a difference of 60.
    // `refreshStatus` has to run after the row is stored for the status to take it in.
    auto row = std::make_shared<OfxBalance>();
    row->setBalancePrimaryKey(account->primaryKey());
    row->setOfxBalance(100);
    row->setOfxBalanceDate(platform::Date::now());
    ASSERT_TRUE(bankBalances->addObject(row));
    account->refreshStatus();
    settle();

    auto popup = openPopup(account, true);
    test::writeScreenshotIfAsked(*host, "dc_popup_difference");
    // Only this bit is compared, since others may be set along with it.
    EXPECT_EQ(popup->status() & 0x02, 0x02) << popup->status();
    EXPECT_FALSE(popup->syncButton()->isHidden());
    EXPECT_NE(popup->adjustmentLabel()->text().find(money(100, account)), std::string::npos);
    EXPECT_NE(popup->adjustmentLabel()->text().find(money(40, account)), std::string::npos);

    // With duplicates: from the top, duplicates, adjustment, ignore.
    popup->setStatusValue(0x12 | 0x04);
    settle();
    test::writeScreenshotIfAsked(*host, "dc_popup_duplicates");
    ASSERT_TRUE(shown(popup->duplicateButton()));
    ASSERT_TRUE(shown(popup->createAdjustmentButton()));
    ASSERT_TRUE(shown(popup->ignoreButton()));
    EXPECT_LT(topOf(*popup->adjustmentLabel()), topOf(*popup->duplicateButton()));
    EXPECT_LT(topOf(*popup->duplicateButton()), topOf(*popup->createAdjustmentButton()));
    EXPECT_LT(topOf(*popup->createAdjustmentButton()), topOf(*popup->ignoreButton()));
    // The lowest button has to end within the height the popup asks for, otherwise the balloon
    // would cut it off.
    EXPECT_LE(topOf(*popup->ignoreButton()) + popup->ignoreButton()->frame().size.height,
              popup->contentSizeForViewInPopover().height);

    // A failed update shows its error alone, and the popup's height follows it.
    account->updateError = DirectConnectError("The bank refused the sign-on.");
    popup->setStatusValue(0x08 | 0x02);
    settle();
    test::writeScreenshotIfAsked(*host, "dc_popup_error");
    EXPECT_FALSE(popup->errorTextView()->isHidden());
    EXPECT_EQ(popup->errorTextView()->text(), "The bank refused the sign-on.");
    for (const auto& button : {popup->showTransactionsButton(), popup->duplicateButton(),
                               popup->createAdjustmentButton(), popup->ignoreButton()})
        EXPECT_TRUE(button->isHidden());
    EXPECT_TRUE(popup->lastUpdateLabel()->isHidden());
    EXPECT_TRUE(popup->adjustmentLabel()->isHidden());
    const auto& error = popup->errorTextView()->frame();
    // The margin above the text is repeated below it. With a top of 10 and a height of 60 the
    // popup is 80 high.
    EXPECT_DOUBLE_EQ(popup->contentSizeForViewInPopover().height,
                     error.origin.y + error.size.height + error.origin.y);
    // Cleared so that the popups opened further down do not show this error again.
    account->updateError.reset();

    // Booking the difference: the account then matches the bank.
    popup->createAdjustmetnTap();
    settle();
    accounts->recountNow(*account);
    settle();
    EXPECT_NEAR(account->sum(), 100, 1e-9);
    popup = openPopup(account, true);
    EXPECT_EQ(popup->status() & 0x02, 0);
    EXPECT_TRUE(popup->adjustmentLabel()->isHidden());

    // Ignoring a new difference makes the warning go.
    row = bankBalances->getObjectByBalancePrimaryKey(account->primaryKey());
    row->setOfxBalance(250);
    row->setOfxBalanceDate(platform::Date::now());
    ASSERT_TRUE(bankBalances->editObject(row));
    account->refreshStatus();
    settle();
    popup->loadData();
    settle();
    ASSERT_EQ(popup->status() & 0x02, 0x02);
    // The amounts stay 250 and 100; only the warning goes. The status is worked out again before
    // the next popup, so the choice has to outlast a refresh.
    popup->ignoreTap();
    settle();
    account->refreshStatus();
    popup = openPopup(account, true);
    EXPECT_EQ(popup->status() & 0x02, 0);
    EXPECT_TRUE(popup->ignoreButton()->isHidden());

    // A download with new entries, then one with none: its text, faded after 5 s.
    popup->syncAccountTap();
    EXPECT_EQ(popup->syncCount(), 1);
    EXPECT_TRUE(popup->syncButton()->isAnimating());
    settle();
    EXPECT_EQ(popup->syncCount(), 0);
    popup = openPopup(account, true);
    popup->syncAccountTap();
    // The counter goes to 2 and then straight to 0. Were it lowered by one for each report, the
    // button would go on turning after the single report.
    popup->syncAccountTap(); // a second tap while the first runs: one report ends both
    EXPECT_EQ(popup->syncCount(), 2);
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "dc_popup_no_new_data");
    EXPECT_EQ(popup->syncCount(), 0);
    EXPECT_EQ(popup->lastUpdateLabel()->text(),
              localizedString("DirectConnectNoUpdateDataMessage"));
    // The clock moves to 2 seconds, where the message still stands, and then by 3.5 to 5.5, past
    // the 5 seconds. By then the label has its usual text again and is fully opaque, so the fade
    // has not left it dimmed.
    host->advance(2);
    EXPECT_EQ(popup->lastUpdateLabel()->text(),
              localizedString("DirectConnectNoUpdateDataMessage"));
    host->advance(3.5);
    settle();
    EXPECT_EQ(popup->lastUpdateLabel()->text(), popup->lastUpdateTitle());
    EXPECT_DOUBLE_EQ(popup->lastUpdateLabel()->alpha(), 1);
    EXPECT_FALSE(popup->syncButton()->isAnimating()); // its last turn finished

    // Direct Connect switched off: the download button goes at the next reload.
    account->setUseDirectConnect(false);
    // The popup was opened with sync allowed, so it is the account's own switch that hides the
    // button here.
    popup->loadData();
    EXPECT_TRUE(popup->syncButton()->isHidden());
}

TEST_F(DirectConnectScreensTest, SettingsOfTheAccountScreenDatesChecksAndTheDemoBank) {
    openTab();
    const auto account = saveAccount("Wallet", Balance::kCash, 0);
    const platform::Date now = platform::Date::now();
    const auto& calendar = platform::Calendar::currentCalendar();
    auto maker = accountScreenServices().directConnectSettings;
    ASSERT_TRUE(maker);
    // Opens the settings for a given account, as its own screen does. `root` is the delegate and
    // collects in `items` whatever the settings hand back.
    auto open = [&](const AccountDirectConnectSetup& setup) {
        auto screen = std::dynamic_pointer_cast<DirectConnectSettingsViewController>(
            maker(account, setup, false));
        screen->setDelegate(root);
        tabStack->pushViewController(screen, false);
        settle();
        return screen;
    };

    // No transaction yet: all dates. One three days ago: midnight after it. One ahead: today.
    {
        auto screen = open({});
        EXPECT_FALSE(screen->ofxUpdateFromDate());
        EXPECT_EQ(screen->updateFromDateCell()->textField()->text(),
                  localizedString("AllDatesText"));
        EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->tableView()), 1);
        tabStack->popViewControllerAnimated(false);
        settle();
    }
    // The proposed date is the day after the last entry. With today the 13th the entry lies on the
    // 10th, and the update starts on the 11th at 0:00.
    post(0, 10, account, nullptr, now.addingTimeInterval(-3 * 86400));
    {
        auto screen = open({});
        ASSERT_TRUE(screen->ofxUpdateFromDate());
        EXPECT_EQ(*screen->ofxUpdateFromDate(),
                  calendar.startOfDayForDate(now.addingTimeInterval(-2 * 86400)));
        tabStack->popViewControllerAnimated(false);
        settle();
    }
    // The day after this entry would be five days ahead, and no update can start there, so the
    // start of today is taken.
    post(0, 10, account, nullptr, now.addingTimeInterval(4 * 86400));
    auto screen = open({});
    ASSERT_TRUE(screen->ofxUpdateFromDate());
    EXPECT_EQ(*screen->ofxUpdateFromDate(), calendar.startOfDayForDate(now));
    test::writeScreenshotIfAsked(*host, "dc_settings_from_account");

    // A tap on the date opens the date editor (no keyboard); its choice is kept at midnight.
    ASSERT_TRUE(host->tapText(screen->updateFromDateCell()->textField()->text()));
    settle();
    auto editor = topOf<UIDateTimeEditViewController>(*tabStack);
    ASSERT_TRUE(editor);
    EXPECT_FALSE(platform::Keyboard::shared().isVisible());
    // The choice is handed over the way the editor would do it. The extra hour shows the rounding:
    // from the 13th at 15:30 it makes the 3rd at 16:30, which is kept as the 3rd at 0:00.
    screen->baseViewControllerItemSelected(*editor, now.addingTimeInterval(-10 * 86400 + 3600));
    tabStack->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(*screen->ofxUpdateFromDate(),
              calendar.startOfDayForDate(now.addingTimeInterval(-10 * 86400 + 3600)));

    // The demo bank fills only the empty field.
    screen->userNameCell()->textField()->setText("typed.name");
    // This search is not pushed on the stack; it only serves as the sender of the chosen bank.
    BankSearchViewController search;
    screen->baseViewControllerItemSelected(search, OfxBankInfo::demoBankInfo());
    settle();
    EXPECT_EQ(screen->userNameCell()->textField()->text(), "typed.name");
    EXPECT_EQ(screen->passwordCell()->textField()->text(), "Pqzx");
    // The lookup found the demo's one account.
    ASSERT_TRUE(screen->ofxAccount());
    EXPECT_EQ(screen->ofxAccount()->getAccountDisplayName(), "CHECKING (XXXXXX4-00)");

    // A date after today is refused; a cleared date is stored as none.
    screen->setFromDateItem(now.addingTimeInterval(2 * 86400));
    screen->saveButtonClick();
    settle();
    EXPECT_TRUE(alertShows(localizedString("ErrorIncorrectDate")));
    dismissAlert();
    // False keeps the field from being emptied by the keyboard's own handling, since the screen
    // writes the text for all dates into it instead.
    EXPECT_FALSE(screen->textFieldShouldClear(*screen->updateFromDateCell()->textField()));
    EXPECT_EQ(screen->updateFromDateCell()->textField()->text(), localizedString("AllDatesText"));
    // Earlier results are removed, so the count of 1 below belongs to this Save alone.
    root->items.clear();
    screen->saveButtonClick();
    settle();
    ASSERT_EQ(root->items.size(), 1u);
    const auto setup = std::any_cast<AccountDirectConnectSetup>(root->items.back());
    EXPECT_TRUE(setup.useDirectConnect);
    EXPECT_FALSE(setup.ofxUpdateFromDate);
    EXPECT_EQ(setup.bankInfo.ofxUser, "typed.name");
    EXPECT_EQ(setup.ofxAccount.accountId, "0016144-00");

    // Cancel hands nothing back.
    auto cancelled = open(setup);
    root->items.clear();
    cancelled->closeButtonClick();
    settle();
    ASSERT_EQ(root->items.size(), 1u);
    // The delegate is still called once, but with an empty `std::any`, so a receiver has to check
    // for a value before casting it.
    EXPECT_FALSE(root->items.back().has_value());

    // A connected account shows the switch; switched off, Save checks nothing.
    AccountDirectConnectSetup connected = setup;
    // Without a password an ordinary Save would stop at an alert. That it goes through below shows
    // that the switch turns the checks off.
    connected.bankInfo.ofxPassword.clear();
    auto again = open(connected);
    EXPECT_EQ(again->numberOfSectionsInTableView(*again->tableView()), 2);
    again->useDirectConnectCell()->setOn(false);
    root->items.clear();
    again->saveButtonClick();
    settle();
    ASSERT_EQ(root->items.size(), 1u);
    EXPECT_FALSE(std::any_cast<AccountDirectConnectSetup>(root->items.back()).useDirectConnect);
}

TEST_F(DirectConnectScreensTest, DiscoveryRunsOffTheMainThreadAndDropsStaleAnswers) {
    addBank("Slow Bank", "/slow");
    openTab();
    const auto account = saveAccount("Slow Checking", Balance::kCash, 0);
    auto screen = std::dynamic_pointer_cast<DirectConnectSettingsViewController>(
        accountScreenServices().directConnectSettings(account, {}, false));
    tabStack->pushViewController(screen, false);
    settle();
    // Name and password are set before the bank is picked, because picking it starts the lookup
    // with them.
    screen->userNameCell()->textField()->setText("slow.user");
    screen->passwordCell()->textField()->setText(kScreensPassword);
    auto bank = banks->getUserBankInfoArray().front();

    // While the bank answers, the main thread turns and the wait window is up.
    std::atomic<bool> turned{false};
    std::atomic<bool> waitShown{false};
    {
        std::lock_guard lock(hookMutex);
        whileAsked = [&] {
            // The hook holds back the bank's answer until the main thread has run the block. If
            // discovery blocked the main thread, the block could not run, the wait would end after
            // 5 seconds and `turned` would stay false.
            turned = onMainWhileWaiting(
                [&] { waitShown = ZembraLedrixAppDelegate::appDelegate()->isWaitWindowShown(); });
        };
    }
    BankSearchViewController search;
    screen->baseViewControllerItemSelected(search, bank);
    // Checked before `settle`: the lookup is marked as running as soon as the bank is picked, not
    // once the worker starts.
    EXPECT_TRUE(screen->isLookingUpAccounts());
    settle();
    EXPECT_TRUE(turned);
    EXPECT_TRUE(waitShown);
    EXPECT_FALSE(ZembraLedrixAppDelegate::appDelegate()->isWaitWindowShown());
    ASSERT_TRUE(screen->ofxAccount());
    EXPECT_EQ(screen->ofxAccount()->accountId, "77-1234"); // the last of the list

    // An answer for a sign-on name changed meanwhile is dropped.
    {
        std::lock_guard lock(hookMutex);
        whileAsked = [&] {
            // The request went out for "slow.user", and the name changes before its answer
            // arrives. Taking that answer would tie the new name to accounts found for the old
            // one.
            onMainWhileWaiting([&] { screen->userNameCell()->textField()->setText("other.user"); });
        };
    }
    auto fresh = std::make_shared<OfxBankInfo>(*bank);
    screen->baseViewControllerItemSelected(search, fresh);
    settle();
    // The account found by the first lookup must be gone too, not only the late answer.
    EXPECT_FALSE(screen->ofxAccount());
    EXPECT_FALSE(screen->isLookingUpAccounts());
    {
        std::lock_guard lock(hookMutex);
        // The hook refers to locals of this test, so it is removed before they go out of scope.
        whileAsked = nullptr;
    }
}

TEST_F(DirectConnectScreensTest, BankSearchFindsAddsEditsAndDeletesOwnBanks) {
    addBank("Harbor Test Bank", "/ofx");
    auto search = std::make_shared<BankSearchViewController>();
    search->setDelegate(root);
    push(search);
    // The list is not loaded at once when the screen appears, so the clock is moved on a little
    // before `dataLoaded` is checked.
    host->advance(0.05);
    settle();
    ASSERT_TRUE(search->dataLoaded());
    const std::size_t all = search->tableData().size();
    ASSERT_GE(all, 2u);
    EXPECT_EQ(search->tableData().front()->bankName, "Harbor Test Bank");
    test::writeScreenshotIfAsked(*host, "dc_bank_search");

    // By part of the name, in any case.
    search->searchBankNameWithText("BOR TEST");
    ASSERT_EQ(search->tableData().size(), 1u);
    search->searchBankNameWithText("");
    EXPECT_EQ(search->tableData().size(), all);

    // A new bank, from the row above the list: blanks, an address in the clear and a duplicate
    // name are refused.
    ASSERT_EQ(runScript("tap @AddBankTitle\nwait 1\n"), "");
    settle();
    auto editor =
        std::dynamic_pointer_cast<BankInfoViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    const auto& cells = editor->cells();
    // Sets only as many cells as there are values. The cells follow the order name, FI ID,
    // organization, address, broker ID, so the refusals below with four values leave the last one
    // alone.
    auto fill = [&](const std::vector<std::string>& values) {
        for (std::size_t i = 0; i < values.size(); ++i)
            cells[i]->textField()->setText(values[i]);
    };
    struct Refusal {
        std::vector<std::string> values;
        std::string alert;
    };
    std::string insecure = localizedString("ErrorBankAddressNotSecure");
    insecure.replace(insecure.find("%@"), 2, localizedString("FIUrlCellTitle"));
    std::string duplicate = localizedString("ErrorDublicateItem");
    duplicate.replace(duplicate.find("%@"), 2, localizedString("BankCellTitle"));
    // Each row has a single wrong value, so the alert can be traced to it. A name or ID made of
    // spaces and tabs counts as empty.
    const std::vector<Refusal> refusals = {
        {{"   ", "1", "O", "bank.example"}, emptyItemAlert("BankCellTitle")},
        {{"My Own Bank", " \t ", "O", "bank.example"}, emptyItemAlert("FIIDCellTitle")},
        {{"My Own Bank", "1", "O", "http://bank.example/ofx"}, insecure},
        {{"Harbor Test Bank", "1", "O", "bank.example"}, duplicate},
    };
    for (const Refusal& refusal : refusals) {
        fill(refusal.values);
        editor->saveButtonClick();
        settle();
        EXPECT_TRUE(alertShows(refusal.alert)) << refusal.alert;
        dismissAlert();
        EXPECT_EQ(navigation->topViewController(), editor);
    }
    EXPECT_EQ(cells[1]->textField()->text(), "1");
    // Saving trims the values, so "  My Own Bank " is stored as "My Own Bank". An address without
    // a scheme gets https, while the explicit http above was refused.
    fill({"  My Own Bank ", "77", "MYORG", "bank.example/ofx", " B1 "});
    test::writeScreenshotIfAsked(*host, "dc_bank_editor_new");
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), search);
    const auto users = banks->getUserBankInfoArray();
    ASSERT_EQ(users.size(), 2u);
    std::shared_ptr<OfxBankInfo> mine;
    for (const auto& bank : users)
        if (bank->bankName == "My Own Bank")
            mine = bank;
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->fiUrl, "https://bank.example/ofx");
    EXPECT_EQ(mine->fiBrokerId, "B1");
    // No bank data goes with the event.
    const std::string log = analyticsLog();
    // The closing brace right after the name is part of the match: the event ends there and has no
    // parameters.
    EXPECT_NE(log.find("\"name\":\"Add New OfxBank\"}"), std::string::npos) << log;
    for (const char* data : {"My Own Bank", "MYORG", "bank.example", "B1"})
        EXPECT_EQ(log.find(data), std::string::npos) << data;
    // Own banks come first; searching finds it.
    search->searchBankNameWithText("own");
    ASSERT_EQ(search->tableData().size(), 1u);
    EXPECT_FALSE(search->tableData().front()->isPreset());

    // A row's round button opens its bank; a tap on the button's middle reaches it.
    auto tapRowButton = [&](std::size_t index) {
        // Section 1 holds the banks. The row is scrolled into view first, because a cell has to
        // exist before its button can be tapped. The button's frame is in its parent's
        // coordinates, so the parent converts the middle for the tap.
        const platform::IndexPath path{1, static_cast<int>(index)};
        search->tableView()->scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle,
                                                    false);
        settle();
        auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
            search->tableView()->cellForRowAtIndexPath(path));
        ASSERT_TRUE(cell && cell->accessoryButton());
        const auto& button = cell->accessoryButton();
        host->tap(button->superview()->convertPointToView(button->frame().center(), nullptr));
        settle();
    };

    // Edit it: its own name passes, the change shows in the list.
    tapRowButton(0);
    // The search for "own" is still active, so row 0 is the bank just added. Saving it under its
    // unchanged name must not count as a duplicate of itself.
    editor = std::dynamic_pointer_cast<BankInfoViewController>(navigation->topViewController());
    editor->cells()[2]->textField()->setText("NEWORG");
    editor->saveButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), search);
    EXPECT_EQ(search->tableData().front()->fiOrg, "NEWORG");

    // A preset (or the demo bank) opens read-only.
    std::shared_ptr<OfxBankInfo> preset;
    // `dataSource` still has the banks that the search filters out of `tableData`. The filter is
    // cleared before the row is looked up, or the preset would not be found in the list.
    for (const auto& bank : search->dataSource())
        if (bank->isPreset() || bank->isDemoBankInfo())
            preset = bank;
    ASSERT_TRUE(preset);
    search->searchBankNameWithText("");
    settle();
    const auto& rows = search->tableData();
    tapRowButton(
        static_cast<std::size_t>(std::find(rows.begin(), rows.end(), preset) - rows.begin()));
    editor = std::dynamic_pointer_cast<BankInfoViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->cells()[0]->textField()->text(), preset->bankName);
    test::writeScreenshotIfAsked(*host, "dc_bank_editor_preset");
    EXPECT_TRUE(editor->rightButton()->isHidden());
    EXPECT_FALSE(editor->cells()[0]->textField()->isUserInteractionEnabled());
    editor->closeButtonClick();
    settle();

    // Delete from the list while searching: the whole list shows again.
    search->searchBarTextDidChange(*search->searchBar(), "own");
    settle();
    const platform::IndexPath first{1, 0};
    const auto row = search->tableView()->cellForRowAtIndexPath(first);
    ASSERT_TRUE(row);
    // The tap lands 16 points from the left edge at half the row's height, on the control that
    // asks for the deletion. It only opens the confirmation.
    host->tap(row->convertPointToView({16, row->bounds().size.height / 2}, nullptr));
    settle();
    ASSERT_EQ(search->tableView()->deleteConfirmationRow(), first);
    EXPECT_EQ(banks->getUserBankInfoArray().size(), 2u); // not before the confirmation
    ASSERT_TRUE(host->tapText("Delete"));
    settle();
    EXPECT_EQ(banks->getUserBankInfoArray().size(), 1u);
    // One bank was added and one deleted since `all` was counted, so the full list has that size
    // again. A filter still in force would show fewer rows.
    EXPECT_EQ(search->tableData().size(), all);

    // Picking a row hands the bank back and closes the search.
    root->items.clear();
    ASSERT_EQ(runScript("tap \"Harbor Test Bank\"\nwait 1\n"), "");
    settle();
    ASSERT_EQ(root->items.size(), 1u);
    EXPECT_EQ(root->last<std::shared_ptr<OfxBankInfo>>()->bankName, "Harbor Test Bank");
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(DirectConnectScreensTest, PrivacyAndHelpPagesAreSettingsTestModeAndTypeList) {
    openTab();
    auto open = [&] {
        // No account and an empty setup are passed, since this test looks only at the links on the
        // screen.
        auto screen = std::dynamic_pointer_cast<DirectConnectSettingsViewController>(
            accountScreenServices().directConnectSettings(nullptr, {}, true));
        tabStack->pushViewController(screen, false);
        settle();
        return screen;
    };
    // No address set: neither the privacy line nor the help button.
    auto bare = open();
    EXPECT_FALSE(bare->privacyLabel());
    EXPECT_FALSE(bare->helpButton());
    tabStack->popViewControllerAnimated(false);
    settle();

    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The addresses are set before the screen is opened, because it decides then whether to make
    // the privacy line and the help button.
    defaults->setObject(std::string("https://privacy.example/ofx"),
                        kDirectConnectPrivacyAddressKey);
    defaults->setObject(std::string("https://help.example/direct"), kDirectConnectHelpAddressKey);
    auto screen = open();
    test::writeScreenshotIfAsked(*host, "dc_settings_privacy_help");
    ASSERT_TRUE(screen->privacyLabel());
    ASSERT_TRUE(screen->helpButton());
    const platform::Rect bounds = screen->view()->bounds();
    // The line is tied to the bottom edge: in a view 480 high it starts at 452.
    EXPECT_DOUBLE_EQ(screen->privacyLabel()->frame().origin.y, bounds.size.height - 28);
    ASSERT_TRUE(host->tapText(localizedString("PrivacyTitle")));
    host->tap(*screen->helpButton());
    settle();
    const auto& opened = platform::Application::sharedApplication().openedURLs();
    // The list may hold addresses opened earlier, so only the last two are compared, in the order
    // of the taps.
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened[opened.size() - 2], "https://privacy.example/ofx");
    EXPECT_EQ(opened.back(), "https://help.example/direct");
    // The settings are shared, so the addresses are removed again and the screens opened
    // afterwards start without them.
    defaults->removeObjectForKey(kDirectConnectPrivacyAddressKey);
    defaults->removeObjectForKey(kDirectConnectHelpAddressKey);
    tabStack->popViewControllerAnimated(false);
    settle();

    // The test mode: bank, user name and password only; the check runs discovery.
    auto tester = std::make_shared<DirectConnectSettingsViewController>(
        nullptr, nullptr, std::nullopt, std::nullopt, false);
    // Set before the screen is pushed, so the table is built with the rows of this mode from the
    // start.
    tester->setTestModeOn(true);
    tabStack->pushViewController(tester, false);
    settle();
    EXPECT_EQ(tester->numberOfSectionsInTableView(*tester->tableView()), 1);
    EXPECT_EQ(tester->tableViewNumberOfRowsInSection(*tester->tableView(), 0), 3);
    BankSearchViewController search;
    tester->baseViewControllerItemSelected(search, addBank("Tested Bank", "/ofx"));
    tester->userNameCell()->textField()->setText("jane.screens");
    tester->passwordCell()->textField()->setText(kScreensPassword);
    tester->testButtonClick();
    settle();
    test::writeScreenshotIfAsked(*host, "dc_settings_test_mode");
    EXPECT_TRUE(alertShows(localizedString("TestConnectionCompliteMessageText")));
    dismissAlert(); // and the screen closes
    EXPECT_NE(tabStack->topViewController(), tester);

    // The account types: nine, the chosen one handed back.
    auto types = std::make_shared<AccountTypeListViewController>();
    types->setDelegate(root);
    tabStack->pushViewController(types, false);
    settle();
    ASSERT_EQ(types->tableViewNumberOfRowsInSection(*types->tableView(), 0), 9);
    root->items.clear();
    test::writeScreenshotIfAsked(*host, "dc_account_types");
    ASSERT_EQ(runScript("tap \"Bank: Saving\"\nwait 1\n"), "");
    settle();
    ASSERT_EQ(root->items.size(), 1u);
    // The choice comes back as a number of type `std::int32_t`, not as the row's title, so a
    // receiver has to ask for exactly that type.
    EXPECT_EQ(root->last<std::int32_t>(), 2);
}

} // namespace
} // namespace ledrix
