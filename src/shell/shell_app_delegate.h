// ShellAppDelegate: the application delegate of the running program, the locator of the toolkit
// with the launch and the life of the open profile added. It opens the profiles store, decides
// between the login screen and the last profile's interface, opens the profile's books, builds the
// tab bar, runs the refresh after start, locks a protected profile when the window goes to the
// background, takes statement files handed to the program, and tears the interface down and
// builds it again after a restore or a change of profile.
//
//   auto shell = std::make_shared<ShellAppDelegate>([](const auto& profiles) {
//       installProfileDataStoreServices();        // the layers above the shell
//   });
//   platform::Application::sharedApplication().setDelegate(shell);
//   platform::Application::sharedApplication().launch();
//
// States: starting (launch image) → locked (login screen, no books open) or open (books, tab bar)
// → locked over open (after a move to the background) → open after the login, or reloading
// (interface torn down, launch image, the launch decision 0.1 s later) → locked or open.
//
// Design notes:
//  1. A last profile whose books cannot be opened is never opened again by itself: the launch
//     decision then shows the login screen with the error, so a broken file cannot make the
//     program retry forever.
//  2. A tear-down waits for the next turn of the main queue, so the screen whose tap asked for it
//     finishes its handler before it is let go.
//  3. A handed-over file is copied, never moved; only regular files are taken.
//  4. The alerts the store shows while it opens the books (a repair, a refusal) are held until the
//     window that follows is up (the tab bar, or the login screen after a failed open), since the
//     launch decision puts a new window in place of the one they would have been shown in. Alerts
//     already up when that happens (the profiles store's at launch, a restore's) move to the new
//     window, and every screen is put below them.
//  5. An unreadable profiles database is told with the offer to rebuild the list from the
//     profile folders; the rebuilt list goes through the launch decision again.
#pragma once

#include "ui/app_delegate.h"

#include "platform/foundation/locale.h"
#include "platform/foundation/notification_center.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class NavigationController;
class ViewController;
} // namespace platform

namespace ledrix {

class TabBarViewController;
class UIMoreViewController;

class ShellAppDelegate : public ZembraLedrixAppDelegate {
public:
    // What the layers above the shell register once the profiles store exists (the profile
    // books' services, backups, the account status source).
    using StartupWiring = std::function<void(const std::shared_ptr<AccountDataProvider>&)>;
    // Where a handed-over statement file goes; answers the name it is kept under, or nothing.
    using DocumentOpener = std::function<std::optional<std::string>(const std::string& path)>;

    static constexpr double kUpdateDataDelay = 0.01;
    static constexpr double kLaunchProfileDelay = 0.1;
    static constexpr double kRelaunchDelay = 0.1;
    static constexpr double kShowFileDelay = 0.5;

    explicit ShellAppDelegate(StartupWiring wiring = {});
    ~ShellAppDelegate() override;

    // --- The framework's calls ---------------------------------------------------------------
    bool applicationDidFinishLaunching(platform::Application& application) override;
    void applicationDidEnterBackground(platform::Application& application) override;
    // The changes staged for the cloud go out before the program ends (the host waits for the
    // queued work).
    void applicationWillTerminate(platform::Application& application) override;
    void applicationWillEnterForeground(platform::Application& application) override;
    void applicationDidBecomeActive(platform::Application& application) override;
    bool applicationOpenURL(platform::Application& application, const std::string& url,
                            const std::string& sourceApplication) override;

    // --- Launch and lifecycle ------------------------------------------------------------------
    void loadPinOrInterface();
    void loadInterface();
    void didAuthentication();
    void launchProfile();
    void restoreBackup();
    void reloadAccount();
    void reloadAccountForRunSync();
    // The profiles list rebuilt from the profile folders (after the offer of an unreadable
    // profiles database), then the launch decision on it.
    void rebuildProfileList();
    void closeProfile();
    // The open profile took a password while it was open: the login screen comes up over the
    // interface (hidden until the password is given), unless it is up already.
    void lockBehindLoginScreen();
    void updateData();
    static void registeredSettings();
    // At the program's start: a device whose first language is Portuguese and whose country is
    // Brazil gets "pt_BR" before "pt" in its language list. Nothing else changes.
    static void preferBrazilianPortuguese();
    // Dates, numbers and amounts follow the language chosen in the program, in the device's
    // region: German chosen on an "en_US" device formats as "de_US" (German month names and date
    // forms, dollars). Without a choice, or with the device's own language, the device's locale
    // stays. Runs at launch and on every language change.
    void formatInShownLanguage();
    void addDefaultImageOnWindow();
    void showLoadedOfx(const std::string& fileName);
    void showOfxImportController(const std::string& fileName);
    // Asks the login screen, while it is up, to show the password recovery.
    void showForgotPassword();
    // The open books' rate update: the device's switch mirrored into the profiles store and,
    // when it is on, a download unless one runs (DatabaseProvider::updateCurrency).
    void updateCurrency();
    // The profiles' cloud synchronisation started on a low-priority queue.
    void updateiCloud();

    void setDocumentOpener(DocumentOpener opener) { documentOpener_ = std::move(opener); }
    // Statement files named when the program was started: handed over like dropped files once
    // the launch decision has run (so a file given while the login screen is up is held for
    // after the login). Paths are made absolute by the caller.
    void setLaunchFiles(std::vector<std::string> paths) { launchFiles_ = std::move(paths); }
    // "file://" and the path, everything but unreserved characters and "/" percent-encoded.
    static std::string fileURLForPath(const std::string& path);
    const std::shared_ptr<platform::NavigationController>& navigationController() const {
        return navigationController_;
    }
    std::shared_ptr<TabBarViewController> tabBar() const;
    const std::optional<std::string>& needOpenImportedOfx() const { return needOpenImportedOfx_; }
    bool needOpenProfileList() const { return needOpenProfileList_; }
    bool needRunBluetootchSync() const { return needRunBluetootchSync_; }
    // The screen of the login while it is up.
    const std::shared_ptr<platform::ViewController>& loginScreen() const { return loginScreen_; }
    // Why the last profile's books could not be opened, shown on the login screen.
    const std::optional<std::string>& openFailure() const { return openFailure_; }
    // While the books open: keeps an alert of the store for the window that follows (design
    // note 4); false when no open is running.
    bool holdAlertDuringOpen(const std::string& message);

private:
    void makeWindow();
    void showLoginScreen(bool overInterface);
    void tearDownInterface();
    void removeLoginScreen();
    bool lastProfileHasPassword() const;

    StartupWiring wiring_;
    DocumentOpener documentOpener_;
    std::vector<std::string> launchFiles_;
    std::shared_ptr<platform::NavigationController> navigationController_;
    std::weak_ptr<UIMoreViewController> moreScreen_;
    std::shared_ptr<platform::ViewController> loginScreen_;
    std::optional<std::string> needOpenImportedOfx_;
    bool needOpenProfileList_ = false;
    bool needRunBluetootchSync_ = false;
    std::optional<std::string> openFailure_;
    std::optional<std::string> failedProfileKey_;
    bool holdingOpenAlerts_ = false;
    std::vector<std::string> heldOpenAlerts_;
    std::vector<std::string> loginAlerts_;
    platform::NotificationCenter::ObserverToken restoreObserver_ = 0;
    // The device's own locale, as it was at launch.
    std::optional<platform::Locale> deviceLocale_;
};

} // namespace ledrix
