// The `ledrix` program: the personal-finance manager in a desktop window, or on the headless host
// for scripted runs (`ledrix --headless --documents DIR --script FILE --screenshot OUT.png`).
#include "shell/shell_app_delegate.h"
#include "shell/shell_screens.h"

#include "ui/platform_services.h"

#include "budget/bills_screens.h"
#include "budget/budget_screens.h"
#include "reports/reports_view_controller.h"
#include "transactions/transaction_screens.h"

#include "bank/ofx_statement_file_facts.h"
#include "exchange/backup/backup_list_view_controller.h"
#include "exchange/backup/backuper.h"
#include "exchange/backup/data_store_startup.h"
#include "exchange/export/export_screen.h"
#include "exchange/export/report_output_export.h"
#include "exchange/import/exchange_screens.h"
#include "exchange/import/import_services.h"
#include "logic/accounts/direct_connect_hand_off.h"
#include "store/settings_handler.h"
#include "sync/cloud_status.h"
#include "sync/cloud_sync_logic.h"
#include "sync/cloud_user_account_sync_logic.h"
#include "sync/device_sync.h"
#include "sync/message_sync.h"
#include "sync/sync_indicator.h"
#include "sync/synchronization_view_controller.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/run_loop.h"
#include "platform/host/command_line.h"
#include "platform/host/headless_host.h"
#include "platform/host/script_runner.h"
#include "platform/host/window_host.h"
#include "platform/services/cloud_container.h"
#include "platform/services/helper_program.h"
#include "platform/services/peer_session.h"
#include "platform/uikit/application.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<platform::Window> makeMainWindow() {
    auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->setBackgroundColor(platform::Color::blackColor());
    return window;
}

// The application delegate with everything the layers above the shell register at start-up.
std::shared_ptr<ledrix::ShellAppDelegate> makeShell(const platform::CommandLine& options) {
    // Once, outside the per-profile hook: the import's transaction neighbour sits below the
    // reminders', which that hook re-installs at every profile open.
    ledrix::registerImportServices();
    auto shell = std::make_shared<ledrix::ShellAppDelegate>(
        [](const std::shared_ptr<ledrix::AccountDataProvider>&) {
            ledrix::installProfileDataStoreServices();
            ledrix::CloudSyncLogic::install();
            ledrix::CloudUserAccountSyncLogic::install();
            ledrix::registerAccountStatusSource();
            ledrix::MessageSync::registerArchiveClass();
            ledrix::registerBankServices();
        });
    ledrix::installPlatformServices(shell.get());
    ledrix::registerTransactionScreens();
    ledrix::registerExchangeScreens();
    ledrix::registerExportServices();
    ledrix::registerExportScreens();
    ledrix::registerBackupScreens();
    ledrix::registerBudgetScreens();
    ledrix::registerBillsScreens();
    ledrix::registerReportScreens();
    ledrix::registerSynchronizationScreen();
    std::weak_ptr<ledrix::ShellAppDelegate> weak = shell;
    ledrix::setSyncIndicatorHandlers({[weak] {
                                          if (auto app = weak.lock())
                                              app->showSyncIndicator();
                                      },
                                      [weak] {
                                          if (auto app = weak.lock())
                                              app->hideSyncIndicator();
                                      }});
    ledrix::setCloudStatusRedraw([weak] {
        if (auto app = weak.lock())
            app->refreshSyncIndicator();
    });
    ledrix::setProfileCloud({[] { return ledrix::CloudSyncLogic::iCloudAvalible(); }, {}, {}});
    shell->setDocumentOpener(ledrix::openHandedOverFile);
    // Statement files named on the command line are handed over like files dropped on the window.
    std::vector<std::string> files;
    for (const auto& file : options.files) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            std::cerr << "ledrix: '" << file << "' is not a file; it is left out\n";
            continue;
        }
        files.push_back(std::filesystem::absolute(file).lexically_normal().string());
    }
    shell->setLaunchFiles(std::move(files));
    platform::Application::sharedApplication().setDelegate(shell);
    return shell;
}

int runHeadless(const platform::CommandLine& options) {
    // Scripted runs wait on the program's own clock, so a "wait 5" takes no real time; it starts
    // at the real time, or as far from it as the device's clock is set to be wrong.
    platform::Clock::useVirtualClock(platform::Clock::now().addingTimeInterval(
        static_cast<platform::TimeInterval>(options.clockOffset)));
    // The program's own work on a large profile (the payload of a first device sync) keeps the
    // main queue busy for minutes; the test limit of a busy main queue would stop it.
    platform::RunLoop::main().setIdleWaitLimit(3600);
    auto& app = platform::Application::sharedApplication();
    // Addresses the program opens are only recorded here; to the program they were opened when
    // the desktop has an opener (xdg-open on the PATH), as the window would find them.
    app.setURLOpener(
        [](const std::string&) { return platform::findHelperProgram("xdg-open").has_value(); });
    if (options.trustAuthority)
        platform::HttpClient::shared().setAdditionalCertificateAuthority(*options.trustAuthority);
    platform::HeadlessHost host(makeMainWindow());
    const auto shell = makeShell(options);
    app.launch();
    host.runUntilIdle();
    int status = 0;
    if (options.script) {
        platform::ScriptRunner runner(host, std::cout);
        runner.setChecksViews(options.checkViews);
        const platform::ScriptResult result = runner.runFile(*options.script);
        if (!result.ok) {
            std::cerr << "ledrix: " << result.message << '\n';
            status = 1;
        }
    }
    if (options.screenshot && !host.writeScreenshot(*options.screenshot)) {
        std::cerr << "ledrix: cannot write the screenshot '" << *options.screenshot << "'\n";
        status = 1;
    }
    app.terminate();
    // What quitting handed to the queues (the last push of the changes staged for the cloud)
    // ends before the program does.
    host.runUntilIdle();
    platform::PeerSession::stopAllLinks();
    return status;
}

int runWindow(const platform::CommandLine& options) {
    auto window = makeMainWindow();
    window->makeKeyAndVisible();
    const auto shell = makeShell(options);
    platform::WindowHost host;
    std::string error;
    if (!host.open(&error)) {
        std::cerr << "ledrix: " << error << '\n';
        return 1;
    }
    const int status = host.run();
    // As in a scripted run: the work quitting handed to the queues ends first.
    platform::RunLoop::main().runUntilIdle();
    platform::PeerSession::stopAllLinks();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const auto options =
        platform::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::cerr << options.error << '\n' << platform::commandLineUsage();
        return 2;
    }
    if (options.help) {
        std::cout << platform::commandLineUsage();
        return 0;
    }
    if (options.documents)
        platform::FileManager::defaultManager().setDocumentsDirectory(*options.documents);
    // The documents folder exists, readable by the user only, before anything looks for files;
    // what writes killed half-way left behind goes.
    std::string error;
    if (!platform::FileManager::defaultManager().prepareDocumentsDirectory(&error))
        std::cerr << "ledrix: cannot make the documents folder private: " << error << '\n';
    ledrix::Backuper::removeStaleScratchFiles();
    if (options.cloud) {
        if (*options.cloud == "off")
            platform::CloudContainer::setDefaultFolder(std::nullopt);
        else
            platform::CloudContainer::setDefaultFolder(
                std::filesystem::absolute(*options.cloud).lexically_normal().string());
    }
    platform::Keyboard::shared().setHardwareKeyboard(options.hardwareKeyboard);
    ledrix::ShellAppDelegate::preferBrazilianPortuguese();
    if (options.peerPort || options.peerTargets)
        platform::PeerSessionSettings::setRunChoices(options.peerPort, options.peerTargets);
    const int status = options.headless ? runHeadless(options) : runWindow(options);
    // The last choices a save left for a moment later reach the disk before the program ends.
    if (const auto settings = ledrix::BaseSettingsHandler::defaultBaseSettingHandler())
        settings->flushPendingWrite();
    return status;
}
