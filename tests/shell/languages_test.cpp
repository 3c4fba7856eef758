// The program in every language it ships: the string tables against the English ones, the user
// guide that Help opens, each language chosen on the language screen with every label of the five
// tabs and the transaction form fitting its frame, and scripted runs of the real program in which
// no English word is left on screen after the change.
#include "shell/information_screens.h"
#include "shell/more_view_controller.h"
#include "shell/scripted_program_test.h"
#include "shell/shell_app_delegate.h"
#include "shell/shell_screens.h"
#include "shell/tab_bar_view_controller.h"

#include "budget/bills_screens.h"
#include "budget/bills_view_controller.h"
#include "budget/budget_screens.h"
#include "exchange/backup/data_store_startup.h"
#include "reports/line_graph_view.h"
#include "reports/reports_view_controller.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "transactions/balance_list_view_controller.h"
#include "transactions/transaction_screens.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/keychain.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/string_table.h"
#include "platform/foundation/time_zone.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/text.h"
#include "platform/host/headless_host.h"
#include "platform/services/preview_controller.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

#include "support/data_store_fixture.h"
#include "support/device_settings.h"
#include "support/shell_fixture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace ledrix {
namespace {

const std::vector<std::string> kShippedLanguages = {"de", "en", "es", "fr", "pt_BR"};

// Texts that may read as in English because the word is the same in that language: names,
// codes, symbols and words both languages share.
const std::map<std::string, std::set<std::string>> kSameAsEnglish = {
    {"AccountNamePlaceholder", {"de"}},
    {"AprilTitle", {"de"}},
    {"AugustTitle", {"de"}},
    {"BackupDialogTitle", {"pt_BR"}},
    {"BankCellTitle", {"de"}},
    {"CategoryOutcome_4_4", {"es", "fr"}},
    {"CategoryOutcome_7_4", {"pt_BR"}},
    {"DateItem", {"fr"}},
    {"DirectConnectTitle", {"de", "es", "fr", "pt_BR"}},
    {"EUR", {"de", "es", "fr", "pt_BR"}},
    {"Email", {"fr", "pt_BR"}},
    {"EmailButtonClick", {"fr", "pt_BR"}},
    {"ErrorDialogTitle", {"es"}},
    {"ExportTypeTitle", {"fr"}},
    {"FIIDCellTitle", {"de", "es", "fr", "pt_BR"}},
    {"FIOrgCellTitle", {"de", "es", "fr", "pt_BR"}},
    {"GeneralCurrencyGroupTitle", {"es"}},
    // The name of the guide's page, found in each language's own resource folder.
    {"HelpiPhoneLink", {"de", "es", "fr", "pt_BR"}},
    {"ImagesSectionTitle", {"fr"}},
    {"InOutcomePageTitle", {"de", "fr"}},
    {"InOutcomeTotalTitle", {"es", "fr", "pt_BR"}},
    {"NoButtonTitle", {"es"}},
    {"NovemberTitle", {"de"}},
    {"OkButtonTitle", {"de", "fr", "pt_BR"}},
    {"PlanTitle", {"de"}},
    {"PrincipalTitle", {"pt_BR"}},
    {"QuickenDateFormatType", {"de", "es", "fr", "pt_BR"}},
    {"RegionalSettingsDateFormatType", {"es", "pt_BR"}},
    {"ReportDetailLabel", {"de"}},
    {"ReportFiltrTitle", {"de"}},
    {"Route", {"de"}},
    {"SeptemberTitle", {"de"}},
    {"TransactionTypeName", {"fr"}},
    {"VersionTitle", {"de", "fr"}},
};

// Words that may stay on screen after a change: the program's name and the names the first start
// gave the books' records in the language it started in (data, not texts of the program): the
// wallet account, the Education category, the class "Personal" and the currency "US Dollar".
const std::set<std::string> kAllowedWords = {"ledrix", "wallet", "education", "personal", "us"};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys of a strings file, in file order (the tables hold one entry a line).
std::vector<std::string> keysOf(const std::string& path) {
    static const std::regex kEntry(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*=)re");
    std::vector<std::string> keys;
    std::ifstream in(path);
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, kEntry))
            keys.push_back(match[1]);
    return keys;
}

// The format specifiers of a text, in order ("%@", "%d", "%1$@" ...).
std::vector<std::string> specifiersOf(const std::string& text) {
    static const std::regex kSpecifier(
        R"(%(\d+\$)?[-+ 0#]*\d*(\.\d+)?(hh|h|ll|l|q|z)?[@dDiuUxXoOfeEgGcCsSp%])");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kSpecifier);
         it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

// Lower-case words of a text: runs of letters (any non-ASCII byte counts as a letter).
std::set<std::string> wordsOf(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    const auto flush = [&] {
        if (word.size() > 1)
            words.insert(word);
        word.clear();
    };
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || std::isalpha(u))
            word.push_back(static_cast<char>(std::tolower(u)));
        else
            flush();
    }
    flush();
    return words;
}

// Every word of a language's tables.
std::set<std::string> vocabularyOf(const std::string& language) {
    const auto& bundle = platform::Bundle::mainBundle();
    std::set<std::string> words;
    for (const char* table : {"Localizable", "WhatsNew", "System"}) {
        const auto path = bundle.pathForResource(table, "strings", language);
        if (!path)
            continue;
        const auto strings = platform::StringTable::load(*path);
        if (!strings)
            continue;
        for (const std::string& key : keysOf(*path))
            if (const std::string* text = strings->find(key))
                words.merge(wordsOf(*text));
    }
    return words;
}

std::string text(const std::string& key, const std::string& language) {
    return platform::Bundle::mainBundle().localizedString(key, "Localizable", language);
}

// A word of the platform's controls (the table "System").
std::string systemText(const std::string& english, const std::string& language) {
    return platform::Bundle::mainBundle().localizedString(english, "System", language);
}

// The path of a file address ("file:///a%20b" → "/a b"), or "" for any other address.
std::string pathOfFileAddress(const std::string& address) {
    if (address.rfind("file://", 0) != 0)
        return "";
    std::string path;
    for (std::size_t i = 7; i < address.size(); ++i) {
        if (address[i] == '%' && i + 2 < address.size()) {
            path.push_back(static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            path.push_back(address[i]);
        }
    }
    return path;
}

TEST(StringTables, EveryLanguageHasEachEnglishKeyWithItsFormatSpecifiers) {
    const auto& bundle = platform::Bundle::mainBundle();
    EXPECT_EQ(bundle.localizations(), kShippedLanguages);
    for (const char* table : {"Localizable", "WhatsNew", "System"}) {
        const auto englishPath = bundle.pathForResource(table, "strings", "en");
        ASSERT_TRUE(englishPath) << table;
        const auto english = platform::StringTable::load(*englishPath);
        ASSERT_TRUE(english);
        const std::vector<std::string> englishKeys = keysOf(*englishPath);
        ASSERT_EQ(english->size(), englishKeys.size()) << "one key a line in " << *englishPath;
        for (const std::string& language : kShippedLanguages) {
            SCOPED_TRACE(language + " " + table);
            const auto path = bundle.pathForResource(table, "strings", language);
            ASSERT_TRUE(path);
            std::string error;
            const auto strings = platform::StringTable::load(*path, &error);
            ASSERT_TRUE(strings) << error;
            const std::vector<std::string> keys = keysOf(*path);
            EXPECT_EQ(keys.size(), strings->size()) << "a key twice, or an entry over two lines";
            EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()),
                      std::set<std::string>(englishKeys.begin(), englishKeys.end()));
            for (const std::string& key : englishKeys) {
                const std::string* translated = strings->find(key);
                const std::string* original = english->find(key);
                if (!translated || !original)
                    continue;
                EXPECT_FALSE(translated->empty()) << key;
                // The program fills the markers in the order they stand, so the order is kept.
                EXPECT_EQ(specifiersOf(*translated), specifiersOf(*original)) << key;
                EXPECT_EQ(translated->find("example."), std::string::npos)
                    << key << ": a placeholder address";
                if (language == "en")
                    continue;
                const auto same = kSameAsEnglish.find(key);
                const bool mayBeSame = same != kSameAsEnglish.end() && same->second.count(language);
                EXPECT_EQ(*translated == *original, mayBeSame)
                    << key << " reads \"" << *translated << "\"";
            }
        }
    }
}

TEST(UserGuide, EveryLanguageHasAGuideNamingItsTabsAndMenus) {
    const auto& bundle = platform::Bundle::mainBundle();
    for (const std::string& language : kShippedLanguages) {
        SCOPED_TRACE(language);
        const auto path = bundle.pathForResource("UserGuide", "html", language);
        ASSERT_TRUE(path);
        const std::string page = readFile(*path);
        std::string tag = language;
        std::replace(tag.begin(), tag.end(), '_', '-');
        EXPECT_NE(page.find("<html lang=\"" + tag + "\">"), std::string::npos);
        for (const char* key :
             {"TransactionsPageTitle", "BalancePageTitle", "InOutcomePageTitle", "ReportsPageTitle",
              "AdditionalPageTitle", "HelpButtonTitle", "AboutButtonTitle", "LanguageChangeTitle",
              "OfxTitle", "ExportPageTitle", "SyncLabelTitle", "UseiCloudLongTitle"})
            EXPECT_NE(page.find(">" + text(key, language) + "<"), std::string::npos)
                << key << " \"" << text(key, language) << "\"";
        // Every link inside the page has its target.
        static const std::regex kLink(R"re(href="#([^"]+)")re");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), kLink);
             it != std::sregex_iterator(); ++it)
            EXPECT_NE(page.find("id=\"" + (*it)[1].str() + "\""), std::string::npos)
                << (*it)[1].str();
        EXPECT_EQ(page.find("http"), std::string::npos) << "the guide needs no network";
    }
}

// The real tab screens on the headless host, as the program starts them.
class LanguagesTest : public test::DataStoreTest {
protected:
    void SetUp() override {
        test::DataStoreTest::SetUp();
        localizedBundle();
        platform::Keychain::setDefaultKeychain(std::make_shared<platform::Keychain>(
            std::make_shared<platform::MemoryKeychainStore>()));
        host = std::make_unique<platform::HeadlessHost>();
        screens = shellScreens();
        registerTransactionScreens();
        registerBudgetScreens();
        registerBillsScreens();
        registerReportScreens();
        shell = std::make_shared<ShellAppDelegate>([this](const auto&) {
            installProfileDataStoreServices();
            recordRefreshSteps(std::nullopt);
        });
        platform::Application::sharedApplication().setDelegate(shell);
    }
    void TearDown() override {
        setLanguage("en");
        test::closeShell(shell);
        host.reset();
        setShellScreens(screens);
        platform::Keychain::setDefaultKeychain(nullptr);
        BaseSettingsHandler::setAccountProvider({});
        test::DataStoreTest::TearDown();
    }
    void launch() {
        shell->applicationDidFinishLaunching(platform::Application::sharedApplication());
        settle();
        ASSERT_TRUE(shell->tabBar());
    }
    void settle() {
        host->runUntilIdle();
        host->advance(1);
        host->finishAnimations();
        host->runUntilIdle();
    }
    void showTab(std::size_t index) {
        shell->tabBar()->setSelectedIndex(index);
        settle();
    }
    std::shared_ptr<platform::NavigationController> moreStack() const {
        return std::dynamic_pointer_cast<platform::NavigationController>(
            shell->tabBar()->viewControllers().back());
    }
    std::shared_ptr<UIMoreViewController> moreScreen() const {
        return std::dynamic_pointer_cast<UIMoreViewController>(
            moreStack()->viewControllers().front());
    }
    // More → About → Language, and a tap on the language's own name.
    void chooseLanguage(const std::string& code) {
        showTab(TabBarViewController::kMoreTab);
        ASSERT_TRUE(host->tap(*moreScreen()->entryButtons()[4]));
        settle();
        ASSERT_TRUE(host->tapText(localizedString("LanguageChangeTitle")));
        settle();
        std::string name;
        for (const auto& language : allLocalizedArray())
            if (language.key == code)
                name = language.name;
        ASSERT_TRUE(host->tapText(name)) << code << " as " << name;
        settle();
        ASSERT_EQ(localizedBundle().language(), code);
        moreStack()->popToRootViewControllerAnimated(false);
        settle();
    }
    void screenshot(const std::string& name) {
        if (const char* folder = std::getenv("LEDRIX_UI_SCREENSHOTS"))
            host->writeScreenshot(std::string(folder) + "/" + name + ".png");
    }

    // Labels on screen whose text does not fit their frame: one line wider than the label (after
    // shrinking to the smallest size the label allows), wrapped text taller than it, a button's
    // title outside its button, or a tab title wider than its tab.
    std::vector<std::string> overflowingTexts() const {
        std::vector<std::string> found;
        collectOverflows(host->window(), found);
        return found;
    }
    // Amounts on screen written with another decimal separator than the language's format: texts
    // made before the change and never made again.
    std::vector<std::string> staleAmounts() const {
        std::vector<std::string> found;
        collectStaleAmounts(host->window(), platform::Locale::currentLocale().decimalSeparator(),
                            found);
        return found;
    }
    static void collectStaleAmounts(const platform::View& view, const std::string& separator,
                                    std::vector<std::string>& found) {
        if (view.isHidden())
            return;
        if (const auto* label = dynamic_cast<const platform::Label*>(&view)) {
            static const std::regex kAmount(R"(^[^\d]*\d{1,3}(?:[.,]\d{3})*([.,])\d\d[^\d]*$)");
            std::istringstream words(label->text());
            std::smatch match;
            for (std::string word; words >> word;)
                if (std::regex_match(word, match, kAmount) && match[1] != separator)
                    found.push_back(label->text());
        }
        for (const auto& subview : view.subviews())
            collectStaleAmounts(*subview, separator, found);
    }
    // The names of the rows the plan-and-actual chart draws (the chart describes no texts).
    static std::vector<std::string> chartRowNames(const platform::View& view) {
        if (const auto* chart = dynamic_cast<const PlanActualGraphView*>(&view)) {
            std::vector<std::string> names;
            for (const auto& item : chart->items())
                names.push_back(item->name);
            return names;
        }
        for (const auto& subview : view.subviews())
            if (auto names = chartRowNames(*subview); !names.empty())
                return names;
        return {};
    }
    static void collectOverflows(const platform::View& view, std::vector<std::string>& found) {
        if (view.isHidden() || view.alpha() < 0.01)
            return;
        const platform::Rect bounds = view.bounds();
        if (const auto* label = dynamic_cast<const platform::Label*>(&view)) {
            const std::string& shown = label->text();
            if (!shown.empty()) {
                bool fits = true;
                if (label->numberOfLines() == 1) {
                    platform::Font font = label->font();
                    if (label->adjustsFontSizeToFitWidth() && label->minimumFontSize() > 0)
                        font = font.fontWithSize(label->minimumFontSize());
                    fits = platform::sizeWithFont(shown, font).width <= bounds.size.width + 0.01;
                } else {
                    const double lines = label->numberOfLines() > 0
                                             ? label->numberOfLines() * label->font().lineHeight()
                                             : 1e9;
                    const double height =
                        platform::sizeWithFont(shown, label->font(), {bounds.size.width, 1e9},
                                               platform::LineBreakMode::WordWrap)
                            .height;
                    fits = height <= std::min(bounds.size.height, lines) + 0.5;
                }
                const auto* button = dynamic_cast<const platform::Button*>(view.superview().get());
                if (button) {
                    const platform::Rect frame = view.frame();
                    const platform::Rect outer = button->bounds();
                    fits = fits && frame.origin.x >= -0.01 &&
                           frame.origin.x + frame.size.width <= outer.size.width + 0.01;
                }
                if (!fits)
                    found.push_back(platform::describeViewLine(view));
            }
        }
        if (view.className() == "TabBarButton") {
            platform::ViewDescription description;
            view.describe(description);
            if (!description.texts.empty() &&
                platform::sizeWithFont(description.texts.front(),
                                       platform::Font::boldSystemFontOfSize(10))
                        .width > bounds.size.width - 2)
                found.push_back(platform::describeViewLine(view));
        }
        for (const auto& subview : view.subviews())
            collectOverflows(*subview, found);
    }

    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<ShellAppDelegate> shell;
    ShellScreens screens;
};

TEST_F(LanguagesTest, HelpAndTheUserGuideRowOpenTheShippedGuideOfTheShownLanguage) {
    launch();
    auto& application = platform::Application::sharedApplication();
    application.setURLOpener([](const std::string&) { return true; });
    const auto guideOf = [](const std::string& language) {
        const auto path =
            platform::Bundle::mainBundle().pathForResource("UserGuide", "html", language);
        return path ? std::filesystem::absolute(*path).lexically_normal().string() : "";
    };
    for (const std::string language : {"en", "de"}) {
        SCOPED_TRACE(language);
        if (language != "en")
            chooseLanguage(language);
        showTab(TabBarViewController::kMoreTab);
        const auto opened = application.openedURLs().size();
        ASSERT_TRUE(host->tap(*moreScreen()->entryButtons()[3]));
        settle();
        ASSERT_EQ(application.openedURLs().size(), opened + 1);
        const std::string path = pathOfFileAddress(application.openedURLs().back());
        EXPECT_EQ(path, guideOf(language));
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;

        ASSERT_TRUE(host->tap(*moreScreen()->entryButtons()[4]));
        settle();
        ASSERT_TRUE(host->tapText(localizedString("HelpGuideButtonTitle")));
        settle();
        ASSERT_EQ(application.openedURLs().size(), opened + 2);
        EXPECT_EQ(application.openedURLs().back(), application.openedURLs()[opened]);
        moreStack()->popToRootViewControllerAnimated(false);
        settle();
    }
    // A desktop without a system opener: the shipped guide, in the language shown, opens in the
    // program's own document preview.
    application.setURLOpener([](const std::string&) { return false; });
    ASSERT_TRUE(host->tap(*moreScreen()->entryButtons()[3]));
    settle();
    EXPECT_FALSE(host->findViewWithText(localizedString("WebPageNotOpenedMessage")));
    const auto preview = std::dynamic_pointer_cast<platform::PreviewController>(
        shell->tabBar()->presentedViewController());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->contentKind(), platform::PreviewContentKind::Document);
    EXPECT_NE(host->dumpViewTree().find("Ledrix-Benutzerhandbuch"), std::string::npos);
    preview->done();
    settle();
    application.setURLOpener({});
}

TEST_F(LanguagesTest, EveryLabelOfTheTabsAndTheTransactionFormFitsInEveryLanguage) {
    launch();
    // Every tab is built in English first, so that each must follow the change.
    for (std::size_t tab = 0; tab < 5; ++tab)
        showTab(tab);
    for (const std::string& language : kShippedLanguages) {
        SCOPED_TRACE(language);
        chooseLanguage(language);
        for (std::size_t tab = 0; tab < 5; ++tab) {
            showTab(tab);
            EXPECT_EQ(overflowingTexts(), std::vector<std::string>()) << "tab " << tab;
            EXPECT_EQ(staleAmounts(), std::vector<std::string>()) << "tab " << tab;
            if (tab == 3) {
                EXPECT_EQ(chartRowNames(host->window()),
                          (std::vector<std::string>{localizedString("IncomeTitle"),
                                                    localizedString("OutcomeTitle")}));
            }
            screenshot("language_" + language + "_tab" + std::to_string(tab));
        }
        // The bills tab's list mode (its filter) and the transaction form from its "+".
        showTab(0);
        host->tap({160, 277});
        settle();
        EXPECT_EQ(overflowingTexts(), std::vector<std::string>()) << "bills list";
        host->tap({160, 277});
        settle();
        host->tap({290, 47});
        settle();
        EXPECT_EQ(overflowingTexts(), std::vector<std::string>()) << "transaction form";
        screenshot("language_" + language + "_form");
        host->tap({160, 409}); // its "More" row: payee, class, description, repeat
        settle();
        EXPECT_EQ(overflowingTexts(), std::vector<std::string>()) << "the form's more rows";
        ASSERT_TRUE(host->tapText(localizedString("CancelButtonTitle")));
        settle();
        // The budget in edit mode, and the list of reports pushed on its tab.
        showTab(2);
        ASSERT_TRUE(host->tapText(localizedString("EditButtonTitle")));
        settle();
        EXPECT_EQ(overflowingTexts(), std::vector<std::string>()) << "budget editing";
        ASSERT_TRUE(host->tapText(localizedString("DoneButtonTitle")));
        settle();
        showTab(3);
        ASSERT_TRUE(host->tapText(localizedString("ReportsPageTitle")));
        settle();
        EXPECT_EQ(overflowingTexts(), std::vector<std::string>()) << "list of reports";
        std::dynamic_pointer_cast<platform::NavigationController>(
            shell->tabBar()->viewControllers()[3])
            ->popToRootViewControllerAnimated(false);
        settle();
        // The screens of More: profile, export, statement import, about and language.
        showTab(TabBarViewController::kMoreTab);
        for (const std::size_t entry : {0, 1, 2, 4}) {
            ASSERT_TRUE(host->tap(*moreScreen()->entryButtons()[entry]));
            settle();
            EXPECT_EQ(overflowingTexts(), std::vector<std::string>()) << "More entry " << entry;
            if (entry == 4) {
                ASSERT_TRUE(host->tapText(localizedString("LanguageChangeTitle")));
                settle();
                EXPECT_EQ(overflowingTexts(), std::vector<std::string>()) << "languages";
            }
            moreStack()->popToRootViewControllerAnimated(false);
            settle();
        }
    }
}

// Texts a tab made once and shows again later are written anew on a change: the bills search's
// "not found" words, the balance tab's status line and the report drill-down's back button.
TEST_F(LanguagesTest, TextsATabKeepsForLaterFollowALanguageChange) {
    launch();
    for (std::size_t tab = 0; tab < 5; ++tab)
        showTab(tab);
    const auto root = [&](std::size_t tab) {
        return std::dynamic_pointer_cast<platform::NavigationController>(
                   shell->tabBar()->viewControllers()[tab])
            ->viewControllers()
            .front();
    };
    const auto bills = std::dynamic_pointer_cast<BillsViewController>(root(0));
    const auto balance = std::dynamic_pointer_cast<BalanceListViewController>(root(1));
    const auto reports = std::dynamic_pointer_cast<ReportsViewController>(root(3));
    ASSERT_TRUE(bills && balance && reports);
    balance->showStatusDownload();
    settle();
    chooseLanguage("fr");
    ASSERT_TRUE(bills->notFoundView() && !bills->notFoundView()->subviews().empty());
    const auto notFound =
        std::dynamic_pointer_cast<platform::Label>(bills->notFoundView()->subviews().front());
    ASSERT_TRUE(notFound);
    EXPECT_EQ(notFound->text(), text("NotFoundMessage", "fr"));
    EXPECT_EQ(balance->statusLabel()->text(), text("DirectConnectShortDownloadMessage", "fr"));
    for (const unsigned state : {platform::ControlStateNormal, platform::ControlStateHighlighted})
        EXPECT_EQ(reports->detailBackButton()->titleForState(state), text("BackButtonTitle", "fr"))
            << state;
}

TEST_F(LanguagesTest, DatesAndAmountsFollowTheChosenLanguageInTheDevicesRegion) {
    ScopedLocale device("en_US");
    launch();
    // Times follow the language's own clock as its dates do: 16:45 in German and French.
    const auto shortTime = [] {
        platform::DateFormatter formatter;
        formatter.setTimeZone(platform::TimeZone::utc());
        formatter.setTimeStyle(platform::DateFormatterStyle::shortStyle);
        return formatter.stringFromDate(platform::Date(16 * 3600 + 45 * 60));
    };
    EXPECT_EQ(shortTime(), "4:45\u202FPM");
    chooseLanguage("de");
    EXPECT_EQ(platform::Locale::currentLocale().languageCode(), "de");
    EXPECT_EQ(platform::Locale::currentLocale().countryCode(), "US");
    EXPECT_EQ(platform::Locale::currentLocale().currencyCode(), "USD");
    EXPECT_EQ(shortTime(), "16:45");
    chooseLanguage("fr");
    EXPECT_EQ(shortTime(), "16:45");
    chooseLanguage("en");
    EXPECT_EQ(platform::Locale::currentLocale().localeIdentifier(), "en_US");
    EXPECT_EQ(shortTime(), "4:45\u202FPM");
}

// The real program, run on a script that builds every tab in English, chooses the language on the
// language screen and dumps the five tabs and the transaction form.
class LanguageScriptedRuns : public test::ScriptedProgramTest {
protected:
    std::string scriptFor(const std::string& languageName) {
        const std::string path = folder.path("languages.txt");
        std::ofstream script(path);
        script << "tap @BalancePageTitle\nwait 1\ntap @InOutcomePageTitle\nwait 1\n"
                  "tap @ReportsPageTitle\nwait 1\ntap @AdditionalPageTitle\nwait 1\n"
                  "tap @AboutButtonTitle\nwait 1\ntap @LanguageChangeTitle\nwait 1\n"
                  "tap \""
               << languageName
               << "\"\nwait 1\ntap @BackButtonTitle\nwait 1\ntap @BackButtonTitle\nwait 1\n"
                  "dump\n";
        for (const char* tab : {"TransactionsPageTitle", "BalancePageTitle", "InOutcomePageTitle",
                                "ReportsPageTitle"})
            script << "tap @" << tab << "\nwait 1\ndump\n";
        script << "tap @TransactionsPageTitle\nwait 1\ntap 290,47\nwait 1\ndump\n";
        return path;
    }
};

TEST_F(LanguageScriptedRuns, NoEnglishWordIsLeftOnScreenAfterALanguageChange) {
    // A device in English in the United States, as most users who change the language start.
    const char* saved = std::getenv("LC_ALL");
    const std::string previous = saved ? saved : "";
    setenv("LC_ALL", "en_US.UTF-8", 1);
    std::set<std::string> english;
    for (const std::string& word : vocabularyOf("en"))
        english.insert(word);
    for (const auto& language : allLocalizedArray()) {
        if (language.key == "en")
            continue;
        SCOPED_TRACE(language.key);
        std::filesystem::remove(folder.path("Preferences.plist"));
        ASSERT_EQ(run(scriptFor(language.name)), 0) << output;
        std::set<std::string> shown;
        static const std::regex kQuoted(R"re("([^"]*)")re");
        for (auto it = std::sregex_iterator(output.begin(), output.end(), kQuoted);
             it != std::sregex_iterator(); ++it)
            shown.merge(wordsOf((*it)[1].str()));
        ASSERT_FALSE(shown.empty());
        const std::set<std::string> own = vocabularyOf(language.key);
        std::vector<std::string> left;
        for (const std::string& word : shown)
            if (english.count(word) && !own.count(word) && !kAllowedWords.count(word))
                left.push_back(word);
        EXPECT_EQ(left, std::vector<std::string>()) << output;
    }
    if (saved)
        setenv("LC_ALL", previous.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// English, then German, then French in one run: the screens built in English stay open through
// both changes, and after each change every visible text is in the language chosen (words the two
// languages share excepted) and no time is on the 12-hour clock of the device's region. After each
// change the run also opens the help overlay of the balance tab (built in English with the tab),
// the editor of a budget line added in English and the bills search with its key panel.
TEST_F(LanguageScriptedRuns, EveryOpenScreenFollowsEachOfTwoLanguageChanges) {
    const char* saved = std::getenv("LC_ALL");
    const std::string previous = saved ? saved : "";
    setenv("LC_ALL", "en_US.UTF-8", 1);
    const auto tabs = {"TransactionsPageTitle", "BalancePageTitle", "InOutcomePageTitle",
                       "ReportsPageTitle", "AdditionalPageTitle"};
    const std::string path = folder.path("two_changes.txt");
    {
        std::ofstream script(path);
        for (const char* tab : tabs)
            script << "tap @" << tab << "\nwait 1\n";
        // The bills folded to their list, with the search field.
        script << "tap @TransactionsPageTitle\nwait 1\ntap 160,297\nwait 1\nexpect @SearchType\n";
        // An expense line for Education, added from the budget's list in edit mode.
        script << "tap @InOutcomePageTitle\nwaitfor @OutcomeTitle\ntap @EditButtonTitle\n"
                  "waitfor @AddButtonTitle\ntap @AddButtonTitle\nwaitfor \"Education\"\n"
                  "waitfor @OkButtonTitle\ntap @OkButtonTitle\ntap \"Education\"\n"
                  "waitfor @SumCellTitle\ntap @SaveButtonTitle\nwaitfor @DoneButtonTitle\n"
                  "tap @DoneButtonTitle\nwaitfor @EditButtonTitle\n";
        // The balance tab in edit mode (its button at the top right) shows the help button of the
        // cash accounts' header; the help overlay opens over the list.
        const std::string openHelp = "tap @BalancePageTitle\nwait 1\ntap 292,45\nwait 1\n"
                                     "tap 303,134\nwait 1\n";
        script << openHelp;
        for (const char* code : {"de", "fr"}) {
            std::string language;
            for (const auto& carried : allLocalizedArray())
                if (carried.key == code)
                    language = carried.name;
            script << "tap @AdditionalPageTitle\nwait 1\ntap @AboutButtonTitle\nwait 1\n"
                      "tap @LanguageChangeTitle\nwait 1\ntap \""
                   << language
                   << "\"\nwait 1\ntap @BackButtonTitle\nwait 1\ntap @BackButtonTitle\nwait 1\n";
            for (const char* tab : tabs)
                script << "tap @" << tab << "\nwait 1\ndump\n";
            script << openHelp << "dump\n";
            // The budget line's editor, opened from the list in edit mode and left again.
            script << "tap @InOutcomePageTitle\nwait 1\ntap @EditButtonTitle\nwait 1\n"
                      "tap \"Education\"\nwaitfor @SumCellTitle\ndump\ntap @CancelButtonTitle\n"
                      "wait 1\ntap @DoneButtonTitle\nwait 1\n";
            // The bills search, typed into: its Cancel button and the key panel; then Cancel.
            script << "tap @TransactionsPageTitle\nwait 1\ntap @SearchType\nwait 1\ndump\n"
                      "tap 285,42\nwait 1\n";
        }
    }
    ASSERT_EQ(run(path), 0) << output;
    // The dumps of each language: eight each, every one opening with the window's line.
    const std::string windowLine = output.substr(0, output.find('\n') + 1);
    std::vector<std::size_t> starts;
    for (auto at = output.find(windowLine); at != std::string::npos;
         at = output.find(windowLine, at + 1))
        starts.push_back(at);
    ASSERT_EQ(starts.size(), 16u) << output;
    const auto wordsShown = [](const std::string& dumps) {
        std::set<std::string> shown;
        static const std::regex kQuoted(R"re("([^"]*)")re");
        for (auto it = std::sregex_iterator(dumps.begin(), dumps.end(), kQuoted);
             it != std::sregex_iterator(); ++it)
            shown.merge(wordsOf((*it)[1].str()));
        return shown;
    };
    struct Phase {
        const char* before;
        const char* now;
        std::string dumps;
    };
    const Phase phases[] = {{"en", "de", output.substr(starts[0], starts[8] - starts[0])},
                            {"de", "fr", output.substr(starts[8])}};
    for (const Phase& phase : phases) {
        SCOPED_TRACE(std::string(phase.before) + " -> " + phase.now);
        // The help overlay and the line editor were among the screens read.
        EXPECT_NE(phase.dumps.find("UIHelpView"), std::string::npos);
        EXPECT_NE(phase.dumps.find('"' + text("HelpTipTitle", phase.now) + '"'), std::string::npos);
        EXPECT_NE(phase.dumps.find('"' + text("SumCellTitle", phase.now) + ':'), std::string::npos);
        for (const char* word : {"Cancel", "Search"})
            EXPECT_NE(phase.dumps.find('"' + systemText(word, phase.now) + '"'), std::string::npos)
                << word;
        const std::set<std::string> earlier = vocabularyOf(phase.before);
        const std::set<std::string> own = vocabularyOf(phase.now);
        std::vector<std::string> left;
        for (const std::string& word : wordsShown(phase.dumps))
            if (earlier.count(word) && !own.count(word) && !kAllowedWords.count(word))
                left.push_back(word);
        EXPECT_EQ(left, std::vector<std::string>()) << phase.dumps;
        static const std::regex kTwelveHourTime(R"(\d{1,2}:\d{2}(\s|\xE2\x80\xAF)?(AM|PM))");
        EXPECT_FALSE(std::regex_search(phase.dumps, kTwelveHourTime)) << phase.dumps;
    }
    if (saved)
        setenv("LC_ALL", previous.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

} // namespace
} // namespace ledrix
