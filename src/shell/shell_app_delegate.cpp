/*
 * Takes the program from launch to quit: it installs the services, chooses between login screen
 * and interface, opens and closes the profile's database and accepts files handed over. Launch
 * ends in loadPinOrInterface, which calls loadInterface or showLoginScreen; a finished login
 * returns through didAuthentication. Restores and profile changes tear the interface down and
 * enter the same path again after a delay. Requests that must outlive such a restart wait in
 * members such as needOpenProfileList_ and needOpenImportedOfx_ until an interface stands, and
 * failedProfileKey_ keeps a profile that would not open from being retried at once. Delayed work
 * and the installed hosts hold the shell weakly.
 */
#include "shell/shell_app_delegate.h"

#include "shell/authentication_view_controller.h"
#include "shell/information_services.h"
#include "shell/more_view_controller.h"
#include "shell/shell_screens.h"
#include "shell/tab_bar_view_controller.h"

#include "ui/custom_alert_view.h"
#include "ui/toolkit_hosts.h"

#include "store/account_data_provider.h"
#include "store/base_provider.h"
#include "store/database_provider.h"
#include "store/profile_services.h"
#include "store/settings_handler.h"
#include "store/store_host.h"
#include "store/sync.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"
#include "store/user_account.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/hour_cycle.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_container.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/popup_overlay.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

namespace ledrix {
namespace {

// The recovery offer's button shares the alert's row with Close, and its question ("Forgot
// password?") must read whole in every language: its title is drawn in the largest bold size
// from 17 points down that fits the button on one line or, word-wrapped, on two, and never cut
// inside a word.
void showTitleInWholeWords(platform::Button& button) {
    const std::string title = button.titleForState(platform::ControlStateNormal).value_or("");
    if (title.empty())
        return;
    // Keeps the text 6 points off the sides and 3 off the top and bottom.
    const platform::Rect area = button.bounds().insetBy(6, 3);
    std::vector<std::string> words;
    for (std::size_t from = 0; from < title.size();) {
        // For the last word find gives npos, and substr cuts the huge count down to the end of the
        // text. "Forgot password?" becomes "Forgot" and "password?".
        const std::size_t space = title.find(' ', from);
        words.push_back(title.substr(from, space - from));
        from = space == std::string::npos ? title.size() : space + 1;
    }
    // Tries 15 sizes from 17 down to 10; half points are exact in a double, so 10 itself is
    // reached. If nothing fits even then, the button stays as it was.
    for (double size = 17; size >= 10; size -= 0.5) {
        const platform::Font font = platform::Font::boldSystemFontOfSize(size);
        // One line is tried first at each size, so it wins over two lines of the same size, while
        // two lines at a larger size win over one line at a smaller.
        if (platform::sizeWithFont(title, font).width <= area.size.width) {
            button.titleLabel()->setFont(font);
            return;
        }
        // Word wrapping breaks a word only when it is wider than the line, so a size at which any
        // single word is too wide is passed over.
        const bool wordsFit = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
            return platform::sizeWithFont(w, font).width <= area.size.width;
        });
        // Measured with practically unlimited height, so the full height of the wrapped text comes
        // back, however many lines it takes.
        const double height =
            platform::sizeWithFont(title, font, platform::Size{area.size.width, 1e6},
                                   platform::LineBreakMode::WordWrap)
                .height;
        // The limit is the lower of the button's room and two lines, with half a point for
        // rounding. With a line height of 20, an area 38 high allows 38 and an area 44 high allows
        // 40.5, so three lines never pass.
        if (!wordsFit || height > std::min(area.size.height, 2 * font.lineHeight() + 0.5))
            continue;
        // The button's own title keeps to one line: a wrapping label takes its place.
        auto label = std::make_shared<platform::Label>(area);
        label->setText(title);
        label->setFont(font);
        label->setNumberOfLines(2);
        label->setLineBreakMode(platform::LineBreakMode::WordWrap);
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setTextColor(platform::Color::whiteColor());
        label->setBackgroundColor(platform::Color::clearColor());
        // Lets taps through to the button underneath.
        label->setUserInteractionEnabled(false);
        // Both states are emptied, or the button would draw its own title beneath the label.
        button.setTitle("", platform::ControlStateNormal);
        button.setTitle("", platform::ControlStateHighlighted);
        button.addSubview(label);
        return;
    }
}

constexpr const char* kRestoreBackupNotification = "RestoreBackup";
constexpr const char* kBecameActiveNotification = "iTunesUpdateDataNotification";
// The analytics client's application key, a setting whose default is the program's own key.
constexpr const char* kAnalyticsKeySetting = "AnalyticsApplicationKey";
constexpr const char* kDefaultAnalyticsKey = "QW7RT2XKP9MBVC3LD6FZ";

// The answer to an alert that offers the user one thing of the shell (the password recovery,
// the rebuild of the profile list): alive until the alert is dismissed, it runs the offer when
// the other button than the cancel one is tapped.
struct ShellOfferAnswer : platform::AlertViewDelegate {
    using Offer = std::function<void(ShellAppDelegate&)>;
    // The answer holds a pointer to itself, so it lives on although the caller lets go of it after
    // showing the alert. The dismissal callback ends that; an answer whose alert is never
    // dismissed stays in memory.
    static std::shared_ptr<ShellOfferAnswer> make(std::weak_ptr<ShellAppDelegate> shell,
                                                  Offer offer) {
        auto answer = std::make_shared<ShellOfferAnswer>();
        answer->shell = std::move(shell);
        answer->offer = std::move(offer);
        answer->keepUntilAnswered = answer;
        return answer;
    }
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override {
        // Runs the offer for any button but the cancel one, and only while the shell still exists.
        if (index != alert.cancelButtonIndex())
            if (const auto strong = shell.lock())
                offer(*strong);
    }
    void alertViewDidDismissWithButtonIndex(platform::AlertView&, int) override {
        // This may drop the last reference and destroy the object, so nothing may touch a member
        // after it.
        keepUntilAnswered.reset();
    }
    std::weak_ptr<ShellAppDelegate> shell;
    Offer offer;
    std::shared_ptr<ShellOfferAnswer> keepUntilAnswered;
};

// What the store asks of the shell: forgetting the last profile and rebuilding the interface.
class ShellStoreHost : public StoreHost {
public:
    // The host that was installed before this one, which gets every call not answered here. It is
    // used without a test, so it must not be null.
    ShellStoreHost(std::weak_ptr<ShellAppDelegate> shell, std::shared_ptr<StoreHost> next)
        : shell_(std::move(shell)), next_(std::move(next)) {}
    // During an open the shell keeps the message and shows it later; at other times, or when the
    // shell is gone, it goes straight on.
    void showErrorAlert(const std::string& message) override {
        const auto shell = shell_.lock();
        if (!shell || !shell->holdAlertDuringOpen(message))
            next_->showErrorAlert(message);
    }
    void showWaitWindow(int kind) override { next_->showWaitWindow(kind); }
    void hideWaitWindow() override { next_->hideWaitWindow(); }
    void forgetLastProfile() override {
        if (const auto shell = shell_.lock())
            if (const auto& profiles = shell->accountProvider())
                profiles->setLastAccount(nullptr);
    }
    // The message with a second button that rebuilds the list and starts again on it.
    void offerProfileListRebuild(const std::string& message) override {
        // Captures the weak shell pointer and the message by value, not this host, because it may
        // run later from the main queue.
        auto show = [shell = shell_, message] {
            auto answer = ShellOfferAnswer::make(
                shell, [](ShellAppDelegate& strong) { strong.rebuildProfileList(); });
            auto alert = std::make_shared<UICustomAlertView>(
                message, std::string(), answer, localizedString("CloseButtonTitle"),
                std::vector<std::string>{localizedString("RebuildProfileListButtonTitle")});
            alert->setTag(kRebuildOfferTag);
            alert->show();
        };
        // Views belong to the main thread. From another thread the alert is queued, and the caller
        // goes on before it is shown.
        if (platform::Queue::isMainThread())
            show();
        else
            platform::Queue::main().async(show);
    }
    void reloadAccount() override {
        // Always queued, even on the main thread, so that a caller there returns before the
        // interface it may belong to is torn down.
        platform::Queue::main().async([shell = shell_] {
            if (const auto strong = shell.lock())
                strong->reloadAccount();
        });
    }
    bool testIntegrity(const std::string& path) override { return next_->testIntegrity(path); }
    bool quickTestIntegrity(const std::string& path) override {
        return next_->quickTestIntegrity(path);
    }
    IntegrityVerdict testIntegrityOfOpenBooks(const std::string& path) override {
        return next_->testIntegrityOfOpenBooks(path);
    }
    bool repairDatabase(const std::string& path) override { return next_->repairDatabase(path); }
    bool repairDatabaseCountingLostRows(const std::string& path, std::uint64_t& lost) override {
        return next_->repairDatabaseCountingLostRows(path, lost);
    }

private:
    static constexpr int kRebuildOfferTag = 2454;

    std::weak_ptr<ShellAppDelegate> shell_;
    std::shared_ptr<StoreHost> next_;
};

// What the profiles store asks of the shell.
class ShellProfileServices : public ProfileServices {
public:
    explicit ShellProfileServices(std::weak_ptr<ShellAppDelegate> shell)
        : shell_(std::move(shell)) {}
    bool iCloudAvalibleAndOn() override {
        const auto shell = shell_.lock();
        // The conditional makes a temporary pointer, and the reference keeps it alive to the end
        // of the function; without a shell it is null and the answer is false.
        const auto& profiles = shell ? shell->accountProvider() : nullptr;
        return profiles && profiles->useiCloud() && profileCloud().iCloudAvalible();
    }
    void closeOpenProfileDatabase() override {
        if (const auto shell = shell_.lock())
            if (const auto store = shell->dataProvider()) {
                // Taken from the shell first, so that nothing asking it for data during the close
                // finds a database about to go. The local pointer keeps the store alive until
                // closeDatabase returns.
                shell->setDataProvider(nullptr);
                store->closeDatabase();
            }
    }
    void reloadAccount() override {
        platform::Queue::main().async([shell = shell_] {
            if (const auto strong = shell.lock())
                strong->reloadAccount();
        });
    }
    void askForPasswordOfOpenProfile() override {
        platform::Queue::main().async([shell = shell_] {
            // Only a standing interface needs locking; before there is one, loadPinOrInterface
            // decides about the login screen.
            if (const auto strong = shell.lock(); strong && strong->tabBarController())
                strong->lockBehindLoginScreen();
        });
    }
    // The system alert of repeated wrong passwords; its second button opens the recovery.
    void offerPasswordRecovery() override {
        auto answer = ShellOfferAnswer::make(shell_, [](ShellAppDelegate& shell) {
            platform::Analytics::shared().logEvent("Forgot Password - Open View");
            shell.showForgotPassword();
        });
        auto alert = std::make_shared<platform::AlertView>(
            localizedString("ErrorLoginMessage"), std::string(), answer,
            localizedString("CloseButtonTitle"),
            std::vector<std::string>{localizedString("ForgotPassword")});
        alert->setTag(kRecoveryOfferTag);
        alert->show();
        // Done after show, as the title is fitted to the button's bounds. If the index or the
        // button itself is missing, the alert simply keeps its plain title.
        const int recovery = alert->firstOtherButtonIndex();
        if (recovery >= 0 && recovery < static_cast<int>(alert->buttons().size()) &&
            alert->buttons()[std::size_t(recovery)])
            showTitleInWholeWords(*alert->buttons()[std::size_t(recovery)]);
    }

private:
    static constexpr int kRecoveryOfferTag = 2453;

    std::weak_ptr<ShellAppDelegate> shell_;
};

// Runs `work` on the shell after `delay` seconds, if the shell is still there.
void afterOnShell(const std::weak_ptr<ShellAppDelegate>& shell, double delay,
                  std::function<void(ShellAppDelegate&)> work) {
    // The weak pointer is copied into the task, so a pending delay doesn't keep the shell alive.
    // The work itself always runs on the main queue.
    platform::Queue::main().after(delay, [shell, work = std::move(work)] {
        if (const auto strong = shell.lock())
            work(*strong);
    });
}

// The local path of a file URL (its percent escapes decoded), or nothing for any other kind of
// address or a damaged escape.
std::optional<std::string> localPathOfURL(const std::string& url) {
    constexpr std::string_view kFileScheme = "file://";
    if (url.starts_with(kFileScheme)) {
        std::string path;
        for (std::size_t i = kFileScheme.size(); i < url.size(); ++i) {
            if (url[i] != '%') {
                path.push_back(url[i]);
                continue;
            }
            if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(url[i + 2])))
                return std::nullopt;
            path.push_back(static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16)));
            // Skips the two digits; the loop's own step then passes the last of the three
            // characters.
            i += 2;
        }
        // An escape of "%00" would put a zero byte into the path, and file functions that take C
        // strings would stop reading there.
        if (path.find('\0') != std::string::npos)
            return std::nullopt;
        return path;
    }
    // A plain absolute path is taken as it stands: its percent signs are not decoded.
    if (!url.empty() && url.front() == '/')
        return url;
    return std::nullopt;
}

} // namespace

// Returns true when the message was taken, which tells the store host not to show it. That is the
// case only while loadInterface is opening the database; loadInterface then passes the messages
// on.
bool ShellAppDelegate::holdAlertDuringOpen(const std::string& message) {
    if (!holdingOpenAlerts_)
        return false;
    heldOpenAlerts_.push_back(message);
    return true;
}

// The counterpart of localPathOfURL: bytes other than letters, digits and / - _ . ~ become percent
// escapes, so the path comes back unchanged when decoded.
std::string ShellAppDelegate::fileURLForPath(const std::string& path) {
    static constexpr const char* kHexDigits = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char character : path) {
        // As a plain char, a byte above 127 could be negative, which isalnum doesn't accept and
        // which would give a wrong index into the digits.
        const auto c = static_cast<unsigned char>(character);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url.push_back(character);
        } else {
            url.push_back('%');
            // The high half of the byte, then the low half: a space, 0x20, is written as "%20".
            url.push_back(kHexDigits[c >> 4]);
            url.push_back(kHexDigits[c & 15]);
        }
    }
    return url;
}

ShellAppDelegate::ShellAppDelegate(StartupWiring wiring) : wiring_(std::move(wiring)) {}

ShellAppDelegate::~ShellAppDelegate() {
    // Zero means that no observer is registered, the state tearDownInterface leaves behind.
    if (restoreObserver_)
        platform::NotificationCenter::defaultCenter().removeObserver(restoreObserver_);
}

// Null both when there is no tab bar and when it is of another class.
std::shared_ptr<TabBarViewController> ShellAppDelegate::tabBar() const {
    return std::dynamic_pointer_cast<TabBarViewController>(tabBarController());
}

bool ShellAppDelegate::applicationDidFinishLaunching(platform::Application& application) {
    // Comes first, ahead of every step below that leads to opening a database.
    BaseProvider::tuneSqlite();
    installUncaughtExceptionHandler();
    const auto self = std::static_pointer_cast<ShellAppDelegate>(shared_from_this());
    // The toolkit shows the alerts; the shell's host sits above it to hold those of an open.
    installToolkitHosts();
    // Wraps whatever storeHost() returns at this moment, so the toolkit's hosts must be installed
    // before this line.
    setStoreHost(std::make_shared<ShellStoreHost>(self, storeHost()));
    setProfileServices(std::make_shared<ShellProfileServices>(self));
    formatInShownLanguage();
    platform::NotificationCenter::defaultCenter().addObserver(
        self, std::string(kChangeLanguageNotification), nullptr,
        [weak = std::weak_ptr<ShellAppDelegate>(self)](const platform::Notification&) {
            if (const auto shell = weak.lock())
                shell->formatInShownLanguage();
        });

    const auto defaults = platform::UserDefaults::standardUserDefaults();
    // A registered default applies only while the setting has no value of its own.
    defaults->registerDefaults({{kAnalyticsKeySetting, std::string(kDefaultAnalyticsKey)}});
    platform::Analytics::shared().startSession(
        defaults->stringForKey(kAnalyticsKeySetting).value_or(kDefaultAnalyticsKey));
    application.setStatusBarStyle(platform::StatusBarStyle::BlackOpaque);
    application.setApplicationIconBadgeNumber(0);

    // Puts the shared state into a known condition before any screen is built or profile opened.
    setAuthViewController({});
    clearSyncIndicator();
    setActiveDate(std::nullopt);
    setBackgroundDate(std::nullopt);
    setDataProvider(nullptr);
    needOpenProfileList_ = false;
    needRunBluetootchSync_ = false;
    enableHideWaitWindow();

    // The one number keyboard every amount row borrows, in its calculator layout.
    createCustomKeyboard();
    makeWindow();
    // Takes its size from the window, so makeWindow must have run.
    createWaitView(window()->bounds());

    // The rest waits for the next turn of the main queue, so launching returns with a window
    // already up. The profile list isn't available until this block has run, which is why other
    // methods test accountProvider for null.
    platform::Queue::main().async([weak = std::weak_ptr<ShellAppDelegate>(self)] {
        const auto shell = weak.lock();
        if (!shell)
            return;
        auto profiles = AccountDataProvider::create();
        shell->setAccountProvider(profiles);
        // The shell and the settings handler get the profile list before the wiring and
        // loadPinOrInterface run, since the launch decision reads the last account from it.
        BaseSettingsHandler::setAccountProvider(profiles);
        installInformationServices();
        if (shell->wiring_)
            shell->wiring_(profiles);
        shell->loadPinOrInterface();
        auto& app = platform::Application::sharedApplication();
        // The list is emptied before the loop, so each file is handed over once. It follows
        // loadPinOrInterface because applicationOpenURL looks at whether the login screen is up.
        for (const auto& path : std::exchange(shell->launchFiles_, {}))
            app.handOverURL(fileURLForPath(path), "CommandLine");
    });
    return true;
}

void ShellAppDelegate::makeWindow() {
    // Alerts still up (the profiles store's at launch, a restore's or a repair's word before
    // the interface is built again) move to the new window, above whatever it shows.
    std::vector<std::shared_ptr<platform::View>> popups;
    // The alerts are gathered while the old window is still the current one; at the first launch
    // there is none and the list stays empty.
    if (const auto& previous = window())
        for (const auto& view : previous->subviews())
            if (std::dynamic_pointer_cast<platform::PopupOverlay>(view))
                popups.push_back(view);
    auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->setBackgroundColor(platform::Color::blackColor());
    setWindow(window);
    // The launch picture goes in first and the rescued alerts on top of it.
    addDefaultImageOnWindow();
    for (const auto& popup : popups) {
        popup->removeFromSuperview();
        window->addSubview(popup);
    }
    window->makeKeyAndVisible();
}

// Also used by tearDownInterface, to cover the window until the next screen is built.
void ShellAppDelegate::addDefaultImageOnWindow() {
    const auto& target = window();
    if (!target)
        return;
    const platform::Rect bounds = platform::Screen::mainScreen().bounds();
    auto image = platform::Image::imageNamed(bounds.size.height > 480 ? "Default-568h@2x.png"
                                                                      : "Default.png");
    auto view = std::make_shared<platform::ImageView>(image);
    view->setFrame(bounds);
    // Placed under any alert that is up, so the alert stays visible and can be answered.
    platform::PopupOverlay::insertBelowPopups(*target, view);
}

// These values count only where the user has set none, so running this at each pass through
// loadPinOrInterface overwrites no choice.
void ShellAppDelegate::registeredSettings() {
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->registerDefaults({{"autoUpdateCurrency", std::string("YES")}});
    defaults->registerDefaults({{"showLocalNotifications", std::string("YES")}});
    defaults->registerDefaults({{"notifiedSettings", std::int64_t{3}}});
    defaults->registerDefaults({{BaseSettingsHandler::useiCloudKey(), std::string("NO")}});
}

void ShellAppDelegate::preferBrazilianPortuguese() {
    try {
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        const auto languages = defaults->preferredLanguages();
        if (languages.empty())
            return;
        const std::string& first = languages.front();
        // Keeps the part before the first separator: "pt-PT" and "pt_BR" both give "pt", and a tag
        // without a separator stays whole.
        const std::string language = first.substr(0, first.find_first_of("-_"));
        // Needs both the language and the region; a Portuguese speaker with another region keeps
        // the existing order. When it applies, the whole list is replaced by these two entries.
        if (language == "pt" && platform::Locale::currentLocale().countryCode() == "BR")
            defaults->setPreferredLanguages({"pt_BR", "pt"});
    } catch (const std::exception&) {
        // The program starts with the system's order of languages.
    }
}

void ShellAppDelegate::formatInShownLanguage() {
    // Remembered on the first call, before this function has replaced the current locale; later
    // calls would otherwise read back their own result.
    if (!deviceLocale_)
        deviceLocale_ = platform::Locale::currentLocale();
    const bool chosen = platform::UserDefaults::standardUserDefaults()
                            ->stringForKey(kLocalizedBundleKey)
                            .has_value();
    const std::string shown = localizedBundle().language();
    const std::string language = shown.substr(0, shown.find_first_of("-_"));
    // The device's own locale returns in full when no language was chosen, when the shown one is
    // unknown, or when it is the device's language anyway.
    if (!chosen || language.empty() || language == deviceLocale_->languageCode()) {
        platform::Locale::setCurrentLocale(*deviceLocale_);
        return;
    }
    const std::string country = deviceLocale_->countryCode();
    // Joins the shown language with the device's country: "de" shown on a device set to "en_US"
    // gives "de_US", and the clock suffix makes it "de_US@hours=h23". Without a country the shown
    // language stands alone.
    std::string identifier = country.empty() ? shown : language + "_" + country;
    // Times are written on the language's own clock, as its dates are written its way: German
    // in the United States reads 16:45, not 4:45 PM.
    if (!country.empty() && platform::languageUsesTwentyFourHourClock(language))
        identifier += "@hours=h23";
    platform::Locale::setCurrentLocale(platform::Locale(identifier));
}

// False as well when there is no profile list yet or no last profile.
bool ShellAppDelegate::lastProfileHasPassword() const {
    const auto& profiles = accountProvider();
    const auto last = profiles ? profiles->lastAccount() : nullptr;
    return last && last->hasPassword();
}

// The single place where the program decides what to show, used at launch, after a restore, after
// a rebuild and after a failed open. It may be called with a database still open, which it closes
// first.
void ShellAppDelegate::loadPinOrInterface() {
    if (const auto store = dataProvider()) {
        setDataProvider(nullptr);
        store->closeDatabase();
    }
    registeredSettings();
    makeWindow();
    const auto& profiles = accountProvider();
    const auto last = profiles ? profiles->lastAccount() : nullptr;
    // Compares keys, so only the profile that failed is held back; a different last profile is
    // opened as usual.
    const bool failedBefore = last && failedProfileKey_ == last->primaryKey();
    // Goes straight in only with a profile that has no password and did not just fail; all other
    // cases, including no profile at all, lead to the login screen.
    if (last && !last->hasPassword() && !failedBefore) {
        loadInterface();
        return;
    }
    showLoginScreen(false);
}

// With overInterface the screen locks a running interface, which stays built but hidden until
// removeLoginScreen shows it again. Without it there is no interface underneath. The window must
// exist in both cases.
void ShellAppDelegate::showLoginScreen(bool overInterface) {
    // Nothing of the books shows through or beside the login screen until the password is given.
    if (overInterface && navigationController_)
        navigationController_->view()->setHidden(true);
    loginScreen_ = std::make_shared<AuthenticationViewController>();
    setAuthViewController(loginScreen_);
    loginScreen_->view()->setFrame(platform::Screen::mainScreen().applicationFrame());
    // The screen hears that it appears, so the password field takes the focus and the keyboard
    // comes up.
    loginScreen_->beginAppearanceTransition(true, false);
    // Under the alerts, so that one already showing can still be answered.
    platform::PopupOverlay::insertBelowPopups(*window(), loginScreen_->view());
    if (!overInterface)
        window()->makeKeyAndVisible();
    loginScreen_->endAppearanceTransition();
    // Messages left by a failed open, shown now that there is a screen behind them. The list is
    // emptied first, so the next login screen does not repeat them.
    for (const auto& message : std::exchange(loginAlerts_, {}))
        storeHost()->showErrorAlert(message);
}

void ShellAppDelegate::showForgotPassword() {
    // Does nothing when no login screen is up or it is of another class.
    if (const auto login = std::dynamic_pointer_cast<AuthenticationViewController>(loginScreen_))
        login->showForgotPassword();
}

// Harmless when no login screen is up, so rebuildProfileList can call it without asking.
void ShellAppDelegate::removeLoginScreen() {
    if (loginScreen_)
        loginScreen_->view()->removeFromSuperview();
    if (navigationController_)
        navigationController_->view()->setHidden(false);
    loginScreen_.reset();
    setAuthViewController({});
}

void ShellAppDelegate::loadInterface() {
    auto& application = platform::Application::sharedApplication();
    // Keeps the device from going to sleep during the open; both ways out of this function have to
    // switch it back.
    application.setIdleTimerDisabled(true);
    const auto& profiles = accountProvider();
    const auto last = profiles ? profiles->lastAccount() : nullptr;
    // The alerts of the open wait for the window they will be seen in (design note 4).
    holdingOpenAlerts_ = true;
    // Without a last profile there is nothing to open, and the null store takes the same failure
    // path below.
    auto store = last ? DatabaseProvider::open(last->primaryKey()) : nullptr;
    holdingOpenAlerts_ = false;
    auto openAlerts = std::exchange(heldOpenAlerts_, {});
    if (!store) {
        application.setIdleTimerDisabled(false);
        hideWaitWindow();
        // The login screen comes up instead of a second attempt at once (design note 1).
        if (last)
            failedProfileKey_ = last->primaryKey();
        openFailure_ = "ErrorWorkDatabaseMessage";
        // An open that failed without a message of its own still gets one, so the user learns why
        // the login screen is back.
        if (openAlerts.empty())
            openAlerts.push_back(localizedString(*openFailure_));
        loginAlerts_ = std::move(openAlerts);
        // This cannot circle back here at once: either the failed key now matches the last profile
        // or there is no last profile, and both lead to the login screen.
        loadPinOrInterface();
        return;
    }
    failedProfileKey_.reset();
    openFailure_.reset();
    // Set before the screens are built, so those that ask the shell for data find the new store.
    setDataProvider(store);

    auto tabs = std::make_shared<TabBarViewController>();
    navigationController_ = std::make_shared<platform::NavigationController>(tabs);
    navigationController_->setNavigationBarHidden(true, false);
    setTabBarController(tabs);
    // Called for its effect: it makes the tab bar load its view before its list of screens is
    // read.
    tabs->view();
    const auto list = tabs->viewControllerArray();
    tabs->setViewControllers(list);
    // The last tab is expected to be a navigation controller with the More screen at its root. The
    // list must not be empty, as back() is called without a test; if the classes differ,
    // moreScreen_ is left as it was.
    if (const auto more = std::dynamic_pointer_cast<platform::NavigationController>(list.back()))
        moreScreen_ =
            std::dynamic_pointer_cast<UIMoreViewController>(more->viewControllers().front());
    tabs->setCustomizableViewControllers({});
    tabs->setSelectedIndex(0);

    navigationController_->view()->setFrame(platform::Screen::mainScreen().applicationFrame());
    platform::PopupOverlay::insertBelowPopups(*window(), navigationController_->view());
    window()->makeKeyAndVisible();

    const std::weak_ptr<ShellAppDelegate> weak =
        std::static_pointer_cast<ShellAppDelegate>(shared_from_this());
    // This function runs again after each relaunch. Without removing the old observer, one
    // notification would start several restores.
    if (restoreObserver_)
        platform::NotificationCenter::defaultCenter().removeObserver(restoreObserver_);
    restoreObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        kRestoreBackupNotification, nullptr, nullptr, [weak](const platform::Notification&) {
            if (const auto shell = weak.lock())
                shell->restoreBackup();
        });
    application.setIdleTimerDisabled(false);

    // Also after a recovery, which leaves the profile without its password.
    if (loginScreen_)
        removeLoginScreen();
    // The alerts held during the open appear only now, with the interface built and the login
    // screen gone.
    for (const auto& message : openAlerts)
        storeHost()->showErrorAlert(message);
    if (const auto afterOpen = shellScreens().afterProfileOpen)
        afterOpen();
    afterOnShell(weak, kUpdateDataDelay, [](ShellAppDelegate& shell) { shell.updateData(); });

    // Set by reloadAccount, so that the user returns to the More tab after the profile changed.
    // The sync request is looked at only inside this branch, which is why reloadAccountForRunSync
    // goes through reloadAccount.
    if (needOpenProfileList_) {
        tabs->setSelectedIndex(TabBarViewController::kMoreTab);
        needOpenProfileList_ = false;
        if (needRunBluetootchSync_) {
            if (const auto more = moreScreen_.lock())
                more->PINButtonClickAndRunSync();
            needRunBluetootchSync_ = false;
        }
    }
    if (needOpenImportedOfx_) {
        // Copied and cleared before the delay starts, so that another pass through here does not
        // show the same file twice.
        const std::string file = *needOpenImportedOfx_;
        needOpenImportedOfx_.reset();
        afterOnShell(weak, kShowFileDelay,
                     [file](ShellAppDelegate& shell) { shell.showLoadedOfx(file); });
    }
}

// Three outcomes. The open profile with its interface standing only loses the login screen; the
// open profile without an interface is launched; a different profile has the old interface torn
// down first and is then launched.
void ShellAppDelegate::didAuthentication() {
    const auto& profiles = accountProvider();
    const auto last = profiles ? profiles->lastAccount() : nullptr;
    const auto store = dataProvider();
    const bool sameProfile = last && store && store->accountPrimaryKey() == last->primaryKey();
    const std::weak_ptr<ShellAppDelegate> weak =
        std::static_pointer_cast<ShellAppDelegate>(shared_from_this());
    if (sameProfile && tabBarController()) {
        removeLoginScreen();
        if (needOpenImportedOfx_) {
            const std::string file = *needOpenImportedOfx_;
            needOpenImportedOfx_.reset();
            afterOnShell(weak, kShowFileDelay,
                         [file](ShellAppDelegate& shell) { shell.showLoadedOfx(file); });
        }
        // The refresh that applicationWillEnterForeground leaves out for profiles with a password.
        afterOnShell(weak, kUpdateDataDelay, [](ShellAppDelegate& shell) { shell.updateData(); });
        return;
    }
    if (!sameProfile)
        tearDownInterface();
    launchProfile();
}

void ShellAppDelegate::launchProfile() {
    afterOnShell(std::static_pointer_cast<ShellAppDelegate>(shared_from_this()),
                 kLaunchProfileDelay, [](ShellAppDelegate& shell) { shell.loadInterface(); });
}

// Takes the interface off the window but leaves the database open; loadPinOrInterface closes it
// later.
void ShellAppDelegate::tearDownInterface() {
    if (restoreObserver_) {
        platform::NotificationCenter::defaultCenter().removeObserver(restoreObserver_);
        restoreObserver_ = 0;
    }
    // The screens are let go on the next turn of the main queue (design note 2).
    auto tabs = tabBarController();
    auto navigation = std::move(navigationController_);
    navigationController_.reset();
    setTabBarController(nullptr);
    if (navigation)
        navigation->view()->removeFromSuperview();
    // One of these screens may have started the teardown and still be running its own code, so the
    // last references move into this task. It is mutable because it resets what it captured.
    platform::Queue::main().async([tabs = std::move(tabs), navigation]() mutable {
        if (tabs)
            tabs->setViewControllers({});
        tabs.reset();
        navigation.reset();
    });
    addDefaultImageOnWindow();
}

void ShellAppDelegate::restoreBackup() {
    tearDownInterface();
    hideWaitWindow();
    // The delay leaves time for the old screens to be released before the database is closed and a
    // new window is built.
    afterOnShell(std::static_pointer_cast<ShellAppDelegate>(shared_from_this()), kRelaunchDelay,
                 [](ShellAppDelegate& shell) { shell.loadPinOrInterface(); });
}

void ShellAppDelegate::rebuildProfileList() {
    // When the rebuild fails, everything stays as it is, including a login screen that is up.
    const auto& profiles = accountProvider();
    if (!profiles || !profiles->rebuildProfileList())
        return;
    // The launch decision again, on the rebuilt list: the last profile opens, or the login.
    failedProfileKey_.reset();
    removeLoginScreen();
    loadPinOrInterface();
}

void ShellAppDelegate::reloadAccount() {
    // The last account is read afresh before the relaunch, which bases its decision on it.
    if (const auto& profiles = accountProvider())
        profiles->reloadLastAccount();
    restoreBackup();
    // Still in time although it follows restoreBackup, which only schedules the relaunch; the flag
    // is read later, in loadInterface.
    needOpenProfileList_ = true;
}

void ShellAppDelegate::reloadAccountForRunSync() {
    // The flag has its effect together with needOpenProfileList_, which reloadAccount sets.
    needRunBluetootchSync_ = true;
    reloadAccount();
}

void ShellAppDelegate::closeProfile() {
    if (navigationController_)
        navigationController_->dismissModalViewControllerAnimated(true);
    // Without a tab bar, didAuthentication no longer takes its short way and launches the profile
    // anew.
    setTabBarController(nullptr);
}

void ShellAppDelegate::updateData() {
    // Usually reached after a delay, during which the profile may have been closed; then there is
    // nothing to update.
    if (const auto store = dataProvider())
        store->updateDataAfterBackgroundOrStartApplication();
}

void ShellAppDelegate::updateCurrency() {
    if (const auto store = dataProvider())
        store->updateCurrency();
}

void ShellAppDelegate::updateiCloud() {
    // Runs at low priority away from the main thread, so starting the cloud doesn't hold up the
    // screens.
    platform::Queue::global(platform::Queue::Priority::Low).async([] {
        profileCloud().startiCloudIfNeed();
    });
}

void ShellAppDelegate::applicationDidEnterBackground(platform::Application&) {
    setBackgroundDate(platform::Date::now());
    // The system may end a program in the background without further notice, so pending settings
    // are written now.
    if (const auto settings = BaseSettingsHandler::defaultBaseSettingHandler())
        settings->flushPendingWrite();
    // The lock goes up on leaving, not on return, so the books are already hidden when the program
    // comes back. A login screen that is already up is kept.
    if (lastProfileHasPassword() && !loginScreen_)
        showLoginScreen(true);
}

void ShellAppDelegate::applicationWillTerminate(platform::Application&) {
    const auto store = dataProvider();
    // The store, its journal and the journal's cloud part may each be missing; the first null ends
    // the chain and nothing is pushed.
    const auto journal = store ? store->getLogicForType<Sync>() : nullptr;
    if (const auto cloud = journal ? journal->cloudLogic() : nullptr)
        cloud->pushStagedBeforeQuitting();
}

void ShellAppDelegate::lockBehindLoginScreen() {
    if (!loginScreen_)
        showLoginScreen(true);
}

void ShellAppDelegate::applicationWillEnterForeground(platform::Application&) {
    // With a password the login screen is up, and the refresh waits for didAuthentication.
    if (dataProvider() && !lastProfileHasPassword())
        afterOnShell(std::static_pointer_cast<ShellAppDelegate>(shared_from_this()),
                     kUpdateDataDelay, [](ShellAppDelegate& shell) { shell.updateData(); });
}

void ShellAppDelegate::applicationDidBecomeActive(platform::Application&) {
    platform::NotificationCenter::defaultCenter().postNotificationName(kBecameActiveNotification);
}

// Returns true for an address it ignores as well: one that is not a local path, is not a regular
// file, or is turned down by the document opener.
bool ShellAppDelegate::applicationOpenURL(platform::Application&, const std::string& url,
                                          const std::string&) {
    const auto path = localPathOfURL(url);
    if (!path)
        return true;
    std::error_code error;
    // The form with an error code reports a missing or unreadable path as false and throws
    // nothing.
    if (!std::filesystem::is_regular_file(*path, error))
        return true;
    const auto name = documentOpener_ ? documentOpener_(*path) : std::nullopt;
    if (!name)
        return true;
    // No import can be shown behind the login screen, so the name waits for loadInterface or
    // didAuthentication. There is room for one name; a later file takes the place of an earlier
    // one.
    if (loginScreen_) {
        needOpenImportedOfx_ = *name;
    } else {
        const std::string file = *name;
        afterOnShell(std::static_pointer_cast<ShellAppDelegate>(shared_from_this()), kShowFileDelay,
                     [file](ShellAppDelegate& shell) { shell.showLoadedOfx(file); });
    }
    return true;
}

void ShellAppDelegate::showLoadedOfx(const std::string& fileName) {
    const auto tabs = tabBarController();
    // The empty case has to be ruled out first, as size() - 1 would wrap around to a huge index.
    if (!tabs || tabs->viewControllers().empty())
        return;
    const std::size_t last = tabs->viewControllers().size() - 1;
    if (tabs->selectedIndex() == last) {
        showOfxImportController(fileName);
        return;
    }
    tabs->setSelectedIndex(last);
    const std::weak_ptr<ShellAppDelegate> weak =
        std::static_pointer_cast<ShellAppDelegate>(shared_from_this());
    // After a change of tab the import waits for the next turn of the main queue, so that the
    // selection is complete before the More screen is asked to show something.
    platform::Queue::main().async([weak, fileName] {
        if (const auto shell = weak.lock())
            shell->showOfxImportController(fileName);
    });
}

void ShellAppDelegate::showOfxImportController(const std::string& fileName) {
    // Looks everything up again, because it may run from the queue after the interface was torn
    // down. If any link is missing, the import isn't shown.
    const auto tabs = tabBarController();
    if (!tabs || tabs->viewControllers().empty())
        return;
    const auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers().back());
    if (!navigation || navigation->viewControllers().empty())
        return;
    if (const auto more =
            std::dynamic_pointer_cast<UIMoreViewController>(navigation->viewControllers().front()))
        more->showImportedOfxFile(fileName);
}

} // namespace ledrix
