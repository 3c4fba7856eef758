// The information screens on the running shell: what's new after an update, the first-run cloud
// offer, the about and language screens with a language change that every screen follows, the
// promotion with its mail, the rating popup, and the usage statistics with their buckets.
#include "shell/information_screens.h"
#include "shell/information_services.h"
#include "shell/more_view_controller.h"
#include "shell/rating_screens.h"
#include "shell/shell_app_delegate.h"
#include "shell/tab_bar_view_controller.h"
#include "shell/usage_statistics.h"

#include "ui/balloon_tip_view.h"

#include "exchange/data_store_startup.h"
#include "store/account_data_provider.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"
#include "platform/foundation/user_defaults.h"
#include "platform/host/headless_host.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_container.h"
#include "platform/services/mail_compose_view_controller.h"
#include "platform/services/service_folders.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/tab_bar_item.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/window.h"

#include "support/data_store_fixture.h"
#include "support/pseudo_language.h"
#include "support/shell_fixture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ledrix {
namespace {

constexpr double kDay = 86400;

// Gives each test a fresh data store, an in-memory keychain, a headless host and a shell. SetUp
// creates the shell without launching it, so a test can first set the defaults, links or screen
// size that the launch reads and then call launch(). A restart is closeShell(), makeShell() and
// launch() in that order; the user defaults carry over between the two shells.
class InformationTest : public test::DataStoreTest {
protected:
    void SetUp() override {
        test::DataStoreTest::SetUp();
        localizedBundle();
        // The keychain's store is in memory, so entries made by one test are gone once TearDown
        // drops it.
        platform::Keychain::setDefaultKeychain(std::make_shared<platform::Keychain>(
            std::make_shared<platform::MemoryKeychainStore>()));
        host = std::make_unique<platform::HeadlessHost>();
        // The list of sent mails is shared by the whole process; the promotion test expects
        // exactly one message in it.
        platform::MailComposeViewController::resetSentMessagesForTesting();
        makeShell();
    }
    void TearDown() override {
        // The shell is closed while the host it ran on still exists. The process-wide settings
        // follow, and the base fixture comes last because it was set up first.
        closeShell();
        host.reset();
        platform::Keychain::setDefaultKeychain(nullptr);
        // Single tests change the screen height and the cloud folder. They are put back here
        // because TearDown also runs after a failed assertion has ended a test early.
        platform::Screen::mainScreen().setTallScreen(false);
        platform::CloudContainer::setDefaultFolder(std::nullopt);
        platform::CloudContainer::resetDefaultContainer();
        test::DataStoreTest::TearDown();
    }
    void makeShell() {
        // The callback is handed to the delegate and installs the services the shell works with.
        shell = std::make_shared<ShellAppDelegate>([this](const auto&) {
            installProfileDataStoreServices();
            recordRefreshSteps(std::nullopt);
            // The shell's own steps run for real; the others only record.
            installInformationServices();
        });
        platform::Application::sharedApplication().setDelegate(shell);
    }
    void closeShell() {
        test::closeShell(shell);
        // The account provider is held statically by the settings handler, so it is emptied here
        // rather than left over from the closed shell.
        BaseSettingsHandler::setAccountProvider({});
    }
    // Launches the shell and runs its refresh after start.
    void launch() {
        shell->applicationDidFinishLaunching(platform::Application::sharedApplication());
        host->runUntilIdle();
        // A failed assertion here returns from launch() alone; the calling test goes on and
        // reports its own failures.
        ASSERT_TRUE(shell->tabBar());
        // The refresh waits for this delay after the start, so the host's time is moved forward by
        // it instead of really waiting. The idle run after the animations picks up work that
        // finishing them has queued.
        host->advance(ShellAppDelegate::kUpdateDataDelay);
        host->runUntilIdle();
        host->finishAnimations();
        host->runUntilIdle();
    }
    std::shared_ptr<platform::ViewController> presented() const {
        // Null when nothing is presented, which the tests use to check that a screen has closed.
        return shell->tabBar()->presentedViewController();
    }
    std::shared_ptr<platform::NavigationController> moreStack() const {
        // The More tab is the last of the tab bar's controllers and holds a navigation stack; the
        // cast gives null for anything else.
        return std::dynamic_pointer_cast<platform::NavigationController>(
            shell->tabBar()->viewControllers().back());
    }
    std::shared_ptr<UIMoreViewController> moreScreen() const {
        // The root of the stack stays the More screen however many screens are pushed on top of
        // it.
        return std::dynamic_pointer_cast<UIMoreViewController>(
            moreStack()->viewControllers().front());
    }
    // More tab → about.
    std::shared_ptr<AboutViewController> openAbout() {
        // The tab is selected first so that its buttons are on screen for the tap; entry 4 leads
        // to the about screen. The result is null if another screen ended up on top, so callers
        // assert it.
        shell->tabBar()->setSelectedIndex(TabBarViewController::kMoreTab);
        host->runUntilIdle();
        EXPECT_TRUE(host->tap(*moreScreen()->entryButtons()[4]));
        host->finishAnimations();
        host->runUntilIdle();
        return std::dynamic_pointer_cast<AboutViewController>(moreStack()->topViewController());
    }
    std::vector<std::string> tabTitles() const {
        std::vector<std::string> titles;
        // A tab without a title adds an empty string, which keeps each position in the list equal
        // to the tab's index.
        for (const auto& tab : shell->tabBar()->viewControllers())
            titles.push_back(tab->tabBarItem()->title().value_or(""));
        return titles;
    }
    void screenshot(const std::string& name) {
        // Pictures are written only when the environment variable names a folder; otherwise the
        // call does nothing and the test's outcome does not depend on it.
        if (const char* folder = std::getenv("LEDRIX_UI_SCREENSHOTS"))
            host->writeScreenshot(std::string(folder) + "/" + name + ".png");
    }
    // The links are plain strings in the user defaults. Screens that are already open may have
    // been built without them, so the about test opens its screen again after setting them.
    static void setLink(const char* key, const std::string& value) {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setObject(value, key);
        defaults->synchronize();
    }
    // Adds a posted transaction dated `date` to the open profile's books.
    void addTransaction(double date) {
        // The counter is static, so keys stay distinct across all calls in the process. The first
        // key ends in 100000000001, twelve digits as in the last group of a UUID.
        static int counter = 0;
        const std::string key =
            "00000000-0000-0000-0000-" + std::to_string(100000000000 + ++counter);
        // The date is cut to whole seconds before it goes into the statement: 1700000000.7 is
        // stored as 1700000000.
        ASSERT_TRUE(shell->dataProvider()->execute(
            "INSERT INTO `transactions` (`primaryKey`, `transactionClassType`, `date`, "
            "`isDeleted`, `transactionTypePrimaryKey`) VALUES ('" +
            key + "', 0, " + std::to_string(static_cast<long long>(date)) +
            ", 0, 'CEAFD00D-D319-4311-B405-A58CC28848D6')"));
    }
    static std::string analyticsLog() {
        // When there is no log yet the stream reads nothing and the result is an empty string, in
        // which countOf finds 0 matches.
        std::ifstream in(platform::analyticsLogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static int countOf(const std::string& text, const std::string& part) {
        int found = 0;
        // The search goes on one character after each match, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    }

    // Declared before the shell, so that member destruction, which runs in reverse, also removes
    // the shell first.
    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<ShellAppDelegate> shell;
};

TEST(UsageStatisticsBuckets, CountsBecomeTheirBucketTexts) {
    struct Case {
        long long count;
        const char* account;
        const char* transaction;
    };
    // The rows sit on the edges of the buckets. Balances and planned transactions share the finer
    // texts, with 1 to 5 as single numbers and then 6-7 and 8-10, while transactions have one
    // bucket for 1 to 10. From 11 on the texts are the same for all three, and a negative count is
    // reported as 0.
    const Case cases[] = {
        {-3, "0", "0"},
        {0, "0", "0"},
        {1, "1", "1-10"},
        {5, "5", "1-10"},
        {6, "6-7", "1-10"},
        {7, "6-7", "1-10"},
        {8, "8-10", "1-10"},
        {10, "8-10", "1-10"},
        {11, "11-20", "11-20"},
        {21, "21-30", "21-30"},
        {70, "41-70", "41-70"},
        {100, "71-100", "71-100"},
        {300, "201-300", "201-300"},
        {301, "301-400", "301-400"},
        {1000, "501-1000", "501-1000"},
        {1001, ">1000", ">1000"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(UsageStatistics::balanceStatoraString(row.count), row.account) << row.count;
        EXPECT_EQ(UsageStatistics::plannedTransactionStatoraString(row.count), row.account);
        EXPECT_EQ(UsageStatistics::transactionStatoraString(row.count), row.transaction)
            << row.count;
    }
}

TEST_F(InformationTest, StatisticsGoOutEveryThirtyDaysWhileTheProfileIsUsed) {
    launch();
    const auto store = shell->dataProvider();
    const auto settings = store->settingsHandler();
    // The stored dates are compared with this one value for equality further down, so the test
    // depends on the date not moving on between the calls.
    const double now = platform::Date::now().timeIntervalSince1970();

    // A new profile: the first run only stores the date.
    settings->setDateSendStatoraStatistics(std::nullopt);
    UsageStatistics::sendStatoraStatisticsDataIfNeed(*store);
    runUntilIdle();
    EXPECT_EQ(settings->dateSendStatoraStatistics(), platform::Date(now));
    // Without the closing quote the search matches both report events, so 0 rules out the second
    // one as well.
    EXPECT_EQ(countOf(analyticsLog(), "Statistics data"), 0);

    // Sets the last report to the given age in seconds, runs the check and returns how many
    // reports the log holds. The log is not emptied between calls, so the result is a running
    // total. The quotes in the search keep "Statistics data 2" from being counted.
    const auto sendAfter = [&](double lastReportAge) {
        settings->setDateSendStatoraStatistics(platform::Date(now - lastReportAge));
        // The counter is set again before each run: it still reads 3 if no report went out and 0
        // if one did.
        settings->setCountDirectConnectButtonTap(3);
        UsageStatistics::sendStatoraStatisticsDataIfNeed(*store);
        runUntilIdle();
        return countOf(analyticsLog(), "\"Statistics data\"");
    };
    // The new profile's own opening entries are set aside: the month starts empty.
    ASSERT_TRUE(store->execute("DELETE FROM `transactions`"));
    addTransaction(now - 40 * kDay); // before the report's month
    EXPECT_EQ(sendAfter(30 * kDay), 0) << "30 days without transactions: nothing";
    // With nothing to report the old date stays in place, so the report remains due and can go out
    // as soon as there are transactions.
    EXPECT_EQ(settings->dateSendStatoraStatistics(), platform::Date(now - 30 * kDay));
    addTransaction(now - kDay);
    // 30 * 86400 - 3600 is 2588400 seconds, one hour short of the 2592000 that are needed. The
    // transaction is already there, so the age alone holds the report back.
    EXPECT_EQ(sendAfter(30 * kDay - 3600), 0) << "29 days and 23 hours: nothing";
    EXPECT_EQ(settings->countDirectConnectButtonTap(), 3);
    // Exactly 30 days is enough; the limit itself counts as due.
    EXPECT_EQ(sendAfter(30 * kDay), 1) << "30 days with a transaction: the report";
    const std::string log = analyticsLog();
    EXPECT_EQ(countOf(log, "\"Statistics data\""), 1);
    EXPECT_EQ(countOf(log, "\"Statistics data 2\""), 1);
    // The one transaction of the last day falls into the bucket 1-10.
    EXPECT_NE(log.find("\"Number of Transactions (last month)\":\"1-10\""), std::string::npos)
        << log;
    EXPECT_NE(log.find("\"Count Direct Connect Sync\":\"3\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"Count of Profiles\":\"1\""), std::string::npos) << log;
    // Sending moves the date to now, which starts the next 30 days, and clears the tap counter
    // after its value 3 has gone into the report.
    EXPECT_EQ(settings->dateSendStatoraStatistics(), platform::Date(now));
    EXPECT_EQ(settings->countDirectConnectButtonTap(), 0);
}

TEST_F(InformationTest, WhatsNewAppearsOnlyAfterAnUpdate) {
    // With the stored version equal to the running one, the launch has no update to announce.
    BaseSettingsHandler::setLastWhatsNewAppVersion(platform::Bundle::mainBundle().buildVersion());
    launch();
    EXPECT_FALSE(presented()) << "the same version";
    closeShell();

    // Any stored version that differs from the running one counts as an update. The launch then
    // stores the current version, so the screen does not come back at the next start.
    BaseSettingsHandler::setLastWhatsNewAppVersion("0.9");
    makeShell();
    launch();
    const auto news = std::dynamic_pointer_cast<WhatsNewViewController>(presented());
    ASSERT_TRUE(news);
    EXPECT_EQ(BaseSettingsHandler::lastWhatsNewAppVersion(),
              platform::Bundle::mainBundle().buildVersion());
    // The count reads 1 although this is the second launch within the test.
    EXPECT_EQ(BaseSettingsHandler::countOfAppLoads(), 1);
    EXPECT_EQ(news->closeButotn()->titleForState(platform::ControlStateNormal),
              localizedString("CloseButtonTitle"));
    // The text is compared with the screen's own source and then with the bare key, because a
    // lookup that fails could give the key back and still pass the first check.
    EXPECT_EQ(news->textView()->text(), WhatsNewViewController::whatsNewText());
    EXPECT_NE(news->textView()->text(), "WhatsNew") << "the table has the text";
    EXPECT_TRUE(news->rateButton()->isHidden()) << "no review page is set up";
    screenshot("information_whats_new");
    EXPECT_TRUE(host->tap(*news->closeButotn()));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_FALSE(presented());
}

TEST_F(InformationTest, TheFirstRunOffersTheCloudOnlyWithACloudFolder) {
    launch();
    EXPECT_FALSE(presented()) << "no cloud folder";
    EXPECT_EQ(BaseSettingsHandler::countOfAppLoads(), 1);
    closeShell();

    test::TemporaryFolder cloud;
    // An ordinary temporary folder stands for the cloud container; its presence is what makes the
    // offer possible at the next launch.
    platform::CloudContainer::setDefaultFolder(cloud.path());
    // Without a stored version the next launch counts as a first run again, although the first
    // half of the test has already launched once.
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey("lastWhatsNewAppVersion");
    makeShell();
    launch();
    auto offer = std::dynamic_pointer_cast<FirstRunViewController>(presented());
    ASSERT_TRUE(offer);
    screenshot("information_first_run");
    // The two buttons mirror each other on the 320 points wide screen: the right margin of one
    // equals the left margin of the other. With the cloud button at 20 and a width of 130, the
    // later button would start at 320 - 20 - 130 = 170.
    EXPECT_EQ(offer->laterButton()->frame().origin.x,
              320 - offer->useCloudButton()->frame().origin.x -
                  offer->laterButton()->frame().size.width);
    EXPECT_TRUE(host->tap(*offer->laterButton()));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_FALSE(presented());
    EXPECT_FALSE(BaseSettingsHandler::useiCloudFromUserDefaults()) << "later changes nothing";

    // The offer is shown directly instead of through another restart, so that the second button
    // can be tried in the same shell.
    showFirstRunAlert();
    host->finishAnimations();
    offer = std::dynamic_pointer_cast<FirstRunViewController>(presented());
    ASSERT_TRUE(offer);
    EXPECT_TRUE(host->tap(*offer->useCloudButton()));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_TRUE(BaseSettingsHandler::useiCloudFromUserDefaults());
    EXPECT_FALSE(presented());
}

TEST_F(InformationTest, TheAboutPictureFitsTheScreenHeight) {
    struct Case {
        bool tall;
        double side;
        double y;
    };
    // The screen height is set before the shell is made, so that every screen is laid out for it
    // from the start.
    for (const Case row : {Case{true, 140, 60}, Case{false, 120, 52}}) {
        platform::Screen::mainScreen().setTallScreen(row.tall);
        makeShell();
        launch();
        const auto about = openAbout();
        ASSERT_TRUE(about);
        // The picture is centred on a width of 320: x is (320 - 140) / 2 = 90 on the tall screen
        // and (320 - 120) / 2 = 100 on the other.
        EXPECT_EQ(about->appIcon()->frame(),
                  (platform::Rect{std::round(320 - row.side) * 0.5, row.y, row.side, row.side}));
        // The table starts below the picture with a gap of 10 or 4: 60 + 140 + 10 = 210 on the
        // tall screen, 52 + 120 + 4 = 176 on the other.
        EXPECT_EQ(about->tableView()->frame().origin.y, row.y + row.side + (row.tall ? 10 : 4));
        screenshot(row.tall ? "information_about_568" : "information_about_480");
        closeShell();
    }
    // The loop has closed its last shell, so a new one is made for TearDown to close.
    makeShell();
}

TEST_F(InformationTest, AboutHidesTheEntriesWhoseAddressesAreNotSet) {
    launch();
    auto about = openAbout();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->rows(),
              (std::vector<AboutViewController::Row>{AboutViewController::Row::Help,
                                                     AboutViewController::Row::Language}));
    for (const auto& button : about->pictureButtons())
        EXPECT_TRUE(button->isHidden());

    setLink(ShellLinks::kWebSiteLink, "https://ledrix.example/");
    setLink(ShellLinks::kSocialPageLink1, "https://social.example/ledrix");
    setLink(ShellLinks::kReviewLinkTemplate, "https://store.example/app/idAPP_ID?action=review");
    setLink(ShellLinks::kPhoneAppId, "123456");
    // The open about screen was built without the links, so it is popped and opened again to pick
    // them up.
    moreStack()->popViewControllerAnimated(false);
    host->runUntilIdle();
    about = openAbout();
    ASSERT_TRUE(about);
    // Help and Language are joined by one more row for the web site. The social page and the
    // review page appear as picture buttons instead.
    EXPECT_EQ(about->rows().size(), 3u);
    EXPECT_FALSE(about->pictureButtons()[0]->isHidden());
    EXPECT_FALSE(about->pictureButtons()[1]->isHidden());
    EXPECT_TRUE(about->pictureButtons()[2]->isHidden());
    screenshot("information_about_all_entries");

    auto& application = platform::Application::sharedApplication();
    EXPECT_TRUE(host->tap(*about->pictureButtons()[1]));
    // APP_ID in the template is replaced by the phone's app id, so "idAPP_ID" becomes "id123456"
    // and the rest of the address is kept.
    EXPECT_EQ(application.openedURLs().back(), "https://store.example/app/id123456?action=review");
    // Opening the review page also marks the current version as rated.
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey(
        Kudova::kRatedCurrentVersionKey));
    EXPECT_TRUE(host->tap(*about->pictureButtons()[0]));
    EXPECT_EQ(application.openedURLs().back(), "https://social.example/ledrix");

    EXPECT_TRUE(host->tap(*about->whatsNewButton()));
    host->finishAnimations();
    host->runUntilIdle();
    const auto news =
        std::dynamic_pointer_cast<WhatsNewViewController>(moreStack()->topViewController());
    ASSERT_TRUE(news);
    // Opened from the about screen, the news is pushed on the More stack rather than presented, so
    // its button reads Back and pops it.
    EXPECT_EQ(news->closeButotn()->titleForState(platform::ControlStateNormal),
              localizedString("BackButtonTitle"));
    EXPECT_FALSE(news->rateButton()->isHidden());
    screenshot("information_whats_new_from_about");
    EXPECT_TRUE(host->tap(*news->closeButotn()));
    host->finishAnimations();
    host->runUntilIdle();
    // The comparison is by pointer: the very same about screen must be on top again, not a new
    // one.
    EXPECT_EQ(moreStack()->topViewController(), about) << "popped, not dismissed";
}

TEST_F(InformationTest, ALanguageChangeRelocalisesEveryScreenAtOnceAndAfterARestart) {
    // The pseudo-language is available for the lifetime of this object and supplies the expected
    // texts, so a screen that still shows an old text is noticed.
    test::ScopedPseudoLanguage pseudo;
    launch();
    const auto about = openAbout();
    ASSERT_TRUE(about);
    // The table's rows have to be laid out before tapText can find one by its visible text.
    about->tableView()->layoutIfNeeded();
    ASSERT_TRUE(host->tapText(localizedString("LanguageChangeTitle")));
    host->finishAnimations();
    host->runUntilIdle();
    const auto languages =
        std::dynamic_pointer_cast<LanguageViewController>(moreStack()->topViewController());
    ASSERT_TRUE(languages);
    // The shipped languages and the pseudo-language.
    ASSERT_EQ(languages->languageArray().size(),
              platform::Bundle::mainBundle().localizations().size());
    // The fixed number makes sure the list is complete: five shipped languages and the
    // pseudo-language. The comparison above would also hold if both sides lacked one.
    ASSERT_EQ(languages->languageArray().size(), 6u);
    screenshot("information_language_before");

    // The list shows names while the test knows the code, so the name to tap is looked up by its
    // key.
    std::string pseudoName;
    for (const auto& language : languages->languageArray())
        if (language.key == pseudo.code())
            pseudoName = language.name;
    ASSERT_FALSE(pseudoName.empty());
    ASSERT_TRUE(host->tapText(pseudoName));
    host->runUntilIdle();
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(languages->currentLanguageKey(), pseudo.code());
    EXPECT_EQ(currentLanguage(), pseudo.code());
    // The language screen itself, the tabs and the screens lying under it on the stack must all
    // change in place, without being opened again.
    EXPECT_EQ(languages->titleText(), pseudo.text("LanguageTitle"));
    EXPECT_EQ(tabTitles(), (std::vector<std::string>{pseudo.text("TransactionsPageTitle"),
                                                     pseudo.text("BalancePageTitle"),
                                                     pseudo.text("InOutcomePageTitle"),
                                                     pseudo.text("ReportsPageTitle"),
                                                     pseudo.text("AdditionalPageTitle")}));
    EXPECT_EQ(moreScreen()->aboutTitleLabel()->text(), pseudo.text("AboutButtonTitle"));
    EXPECT_EQ(about->copyright()->text(), pseudo.text("CopyrightText"));
    screenshot("information_language_after");

    // A restart keeps the choice.
    closeShell();
    // Dropping the shared defaults object makes the next launch take the language from what was
    // stored, not from values still held in memory.
    platform::UserDefaults::resetStandardUserDefaults();
    makeShell();
    launch();
    EXPECT_EQ(tabTitles()[0], pseudo.text("TransactionsPageTitle"));
    shell->tabBar()->setSelectedIndex(TabBarViewController::kMoreTab);
    host->runUntilIdle();
    EXPECT_EQ(moreScreen()->aboutTitleLabel()->text(), pseudo.text("AboutButtonTitle"));
    screenshot("information_more_tab_after_restart");
    // The language applies to the whole process, so English is set again for the tests that
    // follow.
    setLanguage("en");
}

TEST_F(InformationTest, ThePromotionMailsBothParagraphsAsHTML) {
    // Each link belongs to one paragraph of the mail, and the two addresses differ so that their
    // positions can be told apart below.
    setLink(ShellLinks::kTabletEditionLink, "https://ledrix.example/tablet");
    setLink(ShellLinks::kDesktopEditionLink, "https://ledrix.example/desktop");
    launch();
    showGetLedrix();
    host->finishAnimations();
    host->runUntilIdle();
    const auto promotion =
        std::dynamic_pointer_cast<ProposalBuyOtherDeviceViewController>(presented());
    ASSERT_TRUE(promotion);
    EXPECT_FALSE(promotion->ownButton()->isEnabled());
    screenshot("information_promotion");

    EXPECT_TRUE(host->tap(*promotion->getiPadButton()));
    host->finishAnimations();
    host->runUntilIdle();
    // The composer is presented by the promotion itself, so it is not what presented() returns.
    const auto composer = std::dynamic_pointer_cast<platform::MailComposeViewController>(
        promotion->presentedViewController());
    ASSERT_TRUE(composer);
    screenshot("information_promotion_mail");
    // Sending stores the mail as a file, and its path is then found in the list of sent messages.
    composer->send();
    host->finishAnimations();
    host->runUntilIdle();
    const auto sent = platform::MailComposeViewController::sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    std::ifstream in(sent[0].path);
    std::stringstream mail;
    mail << in.rdbuf();
    const std::string text = mail.str();
    EXPECT_NE(text.find("text/html"), std::string::npos) << text;
    // The positions of the two addresses show the order of the paragraphs.
    const auto tablet = text.find("https://ledrix.example/tablet");
    const auto desktop = text.find("https://ledrix.example/desktop");
    ASSERT_NE(tablet, std::string::npos) << text;
    ASSERT_NE(desktop, std::string::npos) << text;
    EXPECT_LT(tablet, desktop) << "the tablet's paragraph first";
    EXPECT_FALSE(presented()) << "a sent mail closes the promotion";
}

TEST_F(InformationTest, ThePromotionComesOnTheThirdDayOfUseOnlyWithAnEditionLink) {
    launch();
    for (int i = 0; i < 5; ++i)
        addTransaction(platform::Date::now().timeIntervalSince1970() - kDay);
    // The state of an earlier day of use is written directly: two loads so far, the last one a day
    // ago. The refresh is then run by hand instead of through a new launch.
    BaseSettingsHandler::setCountOfAppLoads(2);
    BaseSettingsHandler::setDateOfLastAppLoads(platform::Date::now().addingTimeInterval(-kDay));
    shell->updateData();
    host->runUntilIdle();
    host->finishAnimations();
    EXPECT_FALSE(presented()) << "no edition link: nothing to offer";
    EXPECT_EQ(BaseSettingsHandler::countOfAppLoads(), 4);

    setLink(ShellLinks::kDesktopEditionLink, "https://ledrix.example/desktop");
    // The first refresh has changed the count and the date, so both are set back to the same
    // state. The edition link is then the one difference between the two halves of the test.
    BaseSettingsHandler::setCountOfAppLoads(2);
    BaseSettingsHandler::setDateOfLastAppLoads(platform::Date::now().addingTimeInterval(-kDay));
    shell->updateData();
    host->runUntilIdle();
    host->finishAnimations();
    EXPECT_TRUE(std::dynamic_pointer_cast<ProposalBuyOtherDeviceViewController>(presented()));
}

TEST_F(InformationTest, TheRatingPopupOpensTheReviewPageOnlyWhenOneIsSetUp) {
    launch();
    auto& application = platform::Application::sharedApplication();
    // Builds a new popup for each use, because a tap closes the one before. Popup and balloon know
    // each other, so the popup's buttons can close the balloon around it.
    const auto showPopup = [&] {
        auto popup = std::make_shared<AskReviewViewController>();
        auto balloon = std::make_shared<BalloonTipView>(popup);
        balloon->setForKudov(true);
        popup->setBalloon(balloon);
        balloon->presentModalAtPoint({160, 100}, *shell->window(), false);
        host->runUntilIdle();
        return popup;
    };
    const auto settings = shell->dataProvider()->settingsHandler();
    settings->setNeedReviewAppear(true);

    auto popup = showPopup();
    screenshot("information_rating_popup");
    // The number of opened addresses is kept because a tap that opens nothing shows only in an
    // unchanged count; the last entry could be an older one.
    const auto opened = application.openedURLs().size();
    EXPECT_TRUE(host->tap(*popup->reviewButton()));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(application.openedURLs().size(), opened) << "no review page";
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->boolForKey(
        Kudova::kRatedCurrentVersionKey));

    setLink(ShellLinks::kReviewLinkTemplate, "https://store.example/app/idAPP_ID?action=review");
    setLink(ShellLinks::kPhoneAppId, "987");
    // The flag is set again so that the checks below do not depend on what the first tap did to
    // it.
    settings->setNeedReviewAppear(true);
    popup = showPopup();
    EXPECT_TRUE(host->tap(*popup->exitButton()));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_TRUE(settings->needReviewAppear()) << "the exit button changes nothing";
    EXPECT_EQ(application.openedURLs().size(), opened);

    // Tapping the review button of a new popup opens the page with APP_ID replaced by 987, marks
    // the version as rated and clears the request for a review, none of which the exit button did.
    popup = showPopup();
    EXPECT_TRUE(host->tap(*popup->reviewButton()));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_EQ(application.openedURLs().back(), "https://store.example/app/id987?action=review");
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey(
        Kudova::kRatedCurrentVersionKey));
    EXPECT_FALSE(settings->needReviewAppear());
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

TEST_F(InformationTest, TheFeedbackEntriesOpenTheServiceOnceItsSiteIsSet) {
    // The site and the key are both set before the launch, so the about screen is built with its
    // feedback row from the start.
    setLink("feedoraURL", "https://feedback.example/ledrix");
    setLink("feedoraiPhoneKey", "K3Y4PH0N3K3Y4PH0N3K3Y4");
    launch();
    auto about = openAbout();
    ASSERT_TRUE(about);
    ASSERT_EQ(about->rows().size(), 3u);
    // Feedback stands between Help and Language.
    EXPECT_EQ(about->rows()[1], AboutViewController::Row::Feedback);
    auto& application = platform::Application::sharedApplication();
    about->tableView()->layoutIfNeeded();
    ASSERT_TRUE(host->tapText(localizedString("FeedoraButtonTitle")));
    // This row opens the bare site; the contact form with its parameters is reached from the
    // language screen.
    EXPECT_EQ(application.openedURLs().back(), "https://feedback.example/ledrix");

    ASSERT_TRUE(host->tapText(localizedString("LanguageChangeTitle")));
    host->finishAnimations();
    host->runUntilIdle();
    ASSERT_TRUE(
        std::dynamic_pointer_cast<LanguageViewController>(moreStack()->topViewController()));
    screenshot("information_language_with_feedback");
    ASSERT_TRUE(host->tapText(localizedString("ContactImproveLocalizationTitle")));
    const std::string contact = application.openedURLs().back();
    // rfind with position 0 can match only at the very beginning, so a result of 0 means that the
    // address starts with this text.
    EXPECT_EQ(contact.rfind("https://feedback.example/ledrix/contact?topic=11020", 0), 0u)
        << contact;
    EXPECT_NE(contact.find("Type=Translation"), std::string::npos) << contact;
    // The first nine characters of the key are enough to notice it anywhere in the address, even
    // if it were cut short.
    EXPECT_EQ(contact.find("K3Y4PH0N3"), std::string::npos) << "the key stays out of addresses";
}

TEST_F(InformationTest, TheBrowserOpensItsPageInTheDesktopsBrowserAndRefusesOtherAddresses) {
    launch();
    auto& application = platform::Application::sharedApplication();
    // The desktop's browser takes every page it is given.
    application.setURLOpener([](const std::string&) { return true; });
    auto browser = std::make_shared<WebBrowserViewController>();
    browser->setUrl("https://ledrix.example/guide");
    shell->tabBar()->presentModalViewController(browser, false);
    host->runUntilIdle();
    // The page goes to the desktop's browser as soon as the screen appears. The screen therefore
    // shows no network activity, has nothing to go back to and leaves out the message for pages
    // that could not be opened.
    EXPECT_EQ(application.openedURLs().back(), "https://ledrix.example/guide");
    EXPECT_FALSE(application.isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(browser->theBackButton()->isEnabled());
    EXPECT_EQ(host->dumpViewTree().find(localizedString("WebPageNotOpenedMessage")),
              std::string::npos);
    screenshot("information_browser");
    browser->closeButtonClick();
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_FALSE(presented());

    // A refused address must leave this count as it is, while the screen itself still appears and
    // shows the message.
    const auto opened = application.openedURLs().size();
    browser = std::make_shared<WebBrowserViewController>();
    browser->setUrl("javascript:alert(1)");
    shell->tabBar()->presentModalViewController(browser, false);
    host->runUntilIdle();
    EXPECT_EQ(application.openedURLs().size(), opened);
    EXPECT_NE(host->dumpViewTree().find(localizedString("WebPageNotOpenedMessage")),
              std::string::npos);
    screenshot("information_browser_refused");
    // The application object is shared by all tests, so the opener set above is removed again.
    application.setURLOpener({});
}

} // namespace
} // namespace ledrix
