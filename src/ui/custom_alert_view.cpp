/*
 * Shows message alerts and carries a bug report from its question alert to the mail composer. The
 * one-button alerts share a helper that hides the wait window, shows the alert and turns
 * exceptions into a log entry and a null result. A report waits in the fields of one shared
 * `UICustomAlertView`, which acts as delegate of the question alert: the clicked button either
 * sends the report or clears it, and the composer's callback later dismisses the mail screen and
 * clears the fields. The composer must be registered beforehand, or sending ends in a message that
 * mail is not configured.
 */
#include "ui/custom_alert_view.h"

#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"

#include "store/debug_log.h"
#include "store/text_lookup.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/controller.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace ledrix {

namespace {

std::mutex& composerMutex() {
    static std::mutex mutex;
    return mutex;
}

// The reference leads to shared state, so callers hold `composerMutex` for as long as they use it.
std::shared_ptr<ReportMailComposer>& composerSlot() {
    static std::shared_ptr<ReportMailComposer> composer;
    return composer;
}

// Returns null when anything throws while the alert is built or shown, so callers must be ready
// for that; `operation` only names the caller in the log entry.
std::shared_ptr<UICustomAlertView> showOkAlert(std::optional<std::string> title,
                                               std::optional<std::string> message,
                                               std::weak_ptr<platform::AlertViewDelegate> delegate,
                                               std::optional<int> tag, const char* operation) {
    try {
        hideWaitWindowForAlert();
        auto alert = std::make_shared<UICustomAlertView>(
            std::move(title), std::move(message), std::move(delegate), std::nullopt,
            std::vector<std::string>{localizedString("OkButtonTitle")});
        // Zero is a real tag here; only an absent one leaves the alert's own default in place.
        if (tag)
            alert->setTag(*tag);
        alert->setAccessibilityLabel("Message");
        alert->show();
        return alert;
    } catch (const std::exception& error) {
        debugLog(std::string("CRASH ") + operation + " " + error.what());
    } catch (...) {
        debugLog(std::string("CRASH ") + operation + " unknown exception");
    }
    return nullptr;
}

} // namespace

void setReportMailComposer(std::shared_ptr<ReportMailComposer> composer) {
    std::lock_guard lock(composerMutex());
    composerSlot() = std::move(composer);
}

// The shared pointer is copied under the lock, so the caller's composer stays alive even if
// another thread replaces it right afterwards.
std::shared_ptr<ReportMailComposer> reportMailComposer() {
    std::lock_guard lock(composerMutex());
    return composerSlot();
}

// An unset setting gives an empty string, which `sendReport` takes as no recipient.
std::string supportAddress() {
    return platform::UserDefaults::standardUserDefaults()
        ->stringForKey(kSupportAddressSetting)
        .value_or(std::string());
}

void hideWaitWindowForAlert() {
    if (auto app = ZembraLedrixAppDelegate::appDelegate())
        app->hideWaitWindow();
}

// The cache key is the resource name alone, so masks sharing a name would also share the size and
// caps of whichever loaded first. The lock covers loading too, so two threads cannot load the same
// mask at once. Failures are not cached, and the next call tries again.
std::shared_ptr<platform::Image> alertMaskImage(const AlertMask& mask) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<platform::Image>> cache;
    std::lock_guard lock(mutex);
    if (auto found = cache.find(mask.resourceName); found != cache.end())
        return found->second;
    auto path = platform::Bundle::mainBundle().pathForResource(mask.resourceName, "raw");
    if (!path)
        return nullptr;
    std::ifstream in(*path, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const platform::Bytes bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    auto image = platform::Image::imageWithAlphaBytes(mask.width, mask.height, bytes);
    if (!image)
        return nullptr;
    auto stretchable = image->stretchableImage(mask.leftCap, mask.topCap);
    cache.emplace(mask.resourceName, stretchable);
    return stretchable;
}

// --- UICustomAlertView ---------------------------------------------------------------------------

void UICustomAlertView::customizeWithColors(const std::vector<platform::Color>& colors) {
    // An alert without a size has no area to paint, so its layer is left as it is.
    const platform::Size size = bounds().size;
    if (size.width <= 0 || size.height <= 0)
        return;
    auto context = platform::GraphicsContext::makeBitmap(size, 2);
    // Masks are painted in array order, later ones over earlier ones, each with the colour at the
    // same index. The shorter list ends the loop, so with two colours only the first two masks are
    // drawn; a mask that cannot be loaded is skipped without shifting the other colours.
    for (std::size_t i = 0; i < std::size(kAlertMasks) && i < colors.size(); ++i) {
        auto mask = alertMaskImage(kAlertMasks[i]);
        if (!mask)
            continue;
        context->setFillColor(colors[i]);
        context->setStrokeColor(colors[i]);
        // The last mask covers just the title strip at the top, while the others stretch over the
        // full height.
        const bool titleArea = i == std::size(kAlertMasks) - 1;
        context->drawImage(*mask,
                           {0, 0, size.width, titleArea ? kAlertTitleAreaHeight : size.height});
    }
    layer().setContents(context->makeImage());
}

// The look is applied after the base class has shown the alert. `customizeWithColors` does nothing
// while the bounds are empty, so colouring an alert before it has a size would have no effect.
void UICustomAlertView::show() {
    platform::AlertView::show();
    UIConfiguration::customizeAlertView(*this);
}

std::shared_ptr<UICustomAlertView>
UICustomAlertView::showAlertWithMessage(const std::string& message,
                                        std::weak_ptr<platform::AlertViewDelegate> delegate) {
    return showOkAlert(std::nullopt, message, std::move(delegate), std::nullopt,
                       "showAlertWithMessage");
}

// The static pointer keeps this object alive for the rest of the process, which the mail callback
// relies on because it holds the object only weakly.
std::shared_ptr<UICustomAlertView> UICustomAlertView::sharedUICustomAlertView() {
    static std::mutex mutex;
    static std::shared_ptr<UICustomAlertView> holder;
    std::lock_guard lock(mutex);
    if (!holder)
        holder = std::make_shared<UICustomAlertView>(
            std::nullopt, std::nullopt, std::weak_ptr<platform::AlertViewDelegate>(), std::nullopt);
    return holder;
}

std::shared_ptr<platform::AlertView> UICustomAlertView::showBugReportAlertWithMessage(
    const std::string& alertText, const std::string& reportMessage,
    std::optional<platform::Bytes> reportData,
    std::shared_ptr<platform::ViewController> viewController,
    std::optional<std::string> logFileName) {
    // The fields are filled before the alert appears because the click handler reads the report
    // from them. There is one set of fields, so a later call replaces an earlier report.
    auto holder = sharedUICustomAlertView();
    holder->setReportData(std::move(reportData));
    holder->setReportMessage(reportMessage);
    holder->setViewController(std::move(viewController));
    // Assigned even when absent: `clearClassFields` keeps the name, so an earlier log would
    // otherwise be attached to this report.
    holder->setLogFileName(std::move(logFileName));
    hideWaitWindowForAlert();
    // The declining button comes first and the sending one second, which is why
    // `alertViewClickedButtonAtIndex` sends on index 1.
    auto alert = std::make_shared<platform::AlertView>(
        std::nullopt, alertText, holder, localizedString("BugReportDoNotSendButtonTitle"),
        std::vector<std::string>{localizedString("BugReportSendButtonTitle")});
    alert->show();
    return alert;
}

void UICustomAlertView::clearClassFields() {
    reportData_.reset();
    reportMessage_.clear();
    viewController_.reset();
}

// When called from the alert's click, `reportMessage` and `reportData` refer to this object's own
// fields, so `clearClassFields` must not run before the mail has been built. The early exits
// return straight after clearing.
void UICustomAlertView::sendReport(std::shared_ptr<platform::ViewController> screen,
                                   const std::string& reportMessage,
                                   const std::optional<platform::Bytes>& reportData) {
    auto composer = reportMailComposer();
    if (!composer || !composer->canSendMail()) {
        showAlertWithMessage(localizedString("EmailNotConfiguredMessage"));
        clearClassFields();
        return;
    }
    if (!screen) {
        if (auto app = ZembraLedrixAppDelegate::appDelegate())
            screen = app->controllerForPresentModal();
    }
    // Kept for `mailComposeControllerDidFinish`, which dismisses the mail screen through it, also
    // when the screen came from the app delegate.
    viewController_ = screen;
    if (!screen) {
        clearClassFields();
        return;
    }

    ReportMail mail;
    mail.subject = localizedString("BugReportSubject");
    if (std::string address = supportAddress(); !address.empty())
        mail.toRecipients.push_back(std::move(address));
    const auto& bundle = platform::Bundle::mainBundle();
    const std::string applicationLine = bundle.displayName() + " " + bundle.buildVersion();
    if (reportData) {
        // The data is attached only in the form `maskSecretsInLog` returns, not as it was
        // received. The view carries an explicit length, so the bytes need no terminating zero.
        const std::string masked = maskSecretsInLog(std::string_view(
            reinterpret_cast<const char*>(reportData->data()), reportData->size()));
        mail.attachments.push_back(
            {platform::Bytes(masked.begin(), masked.end()), "text/plain", "bugReport.txt"});
    }
    // When no log text comes back, the mail goes out without this attachment.
    if (logFileName_) {
        const auto log = readOfxLogForReport(
            *logFileName_, platform::FileManager::defaultManager().documentsDirectory());
        if (log)
            mail.attachments.push_back(
                {platform::Bytes(log->begin(), log->end()), "text/plain", "ofxLog.txt"});
    }
    mail.body = localizedString("BugReportBody") + "\n" + localizedString("ErrorDialogTitle") +
                ":\n\t" + reportMessage + " \n " + applicationLine;

    // The callback holds a weak pointer so that the composer does not extend this object's life;
    // if the object is gone, the result is ignored. `sharedFromThis` requires the object to be
    // owned by a shared pointer.
    std::weak_ptr<UICustomAlertView> weakSelf =
        std::static_pointer_cast<UICustomAlertView>(sharedFromThis());
    composer->present(screen, std::move(mail),
                      [weakSelf](ReportMailResult result, const std::string& errorText) {
                          if (auto self = weakSelf.lock())
                              self->mailComposeControllerDidFinish(result, errorText);
                      });
}

void UICustomAlertView::mailComposeControllerDidFinish(ReportMailResult result,
                                                       const std::string& errorText) {
    // Only a failure is reported to the user; other results just close the mail screen. Clearing
    // comes last because it drops the controller needed for the dismissal.
    if (result == ReportMailResult::Failed)
        showAlertWithMessage(errorText);
    if (viewController_)
        viewController_->dismissModalViewControllerAnimated(true);
    clearClassFields();
}

void UICustomAlertView::alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) {
    // Detached first, so this alert cannot report a further click to the shared object.
    alert.setDelegate({});
    if (index == 1)
        sendReport(viewController_, reportMessage_, reportData_);
    else
        clearClassFields();
}

// --- Messager
// -------------------------------------------------------------------------------------

std::shared_ptr<UICustomAlertView> Messager::showErrorAlertWihMessage(const std::string& message) {
    // The message is passed as the alert's title, with an empty text below it.
    return showOkAlert(message, std::string(), {}, std::nullopt, "showErrorAlertWihMessage:");
}

std::shared_ptr<UICustomAlertView> Messager::showAlertWihTitle(const std::string& title,
                                                               const std::string& message) {
    return showOkAlert(title, message, {}, std::nullopt, "showAlertWihTitle:message:");
}

std::shared_ptr<UICustomAlertView>
Messager::showErrorAlertWihMessage(const std::string& message,
                                   std::weak_ptr<platform::AlertViewDelegate> delegate) {
    // Sets tag 0 explicitly, unlike the overload without a delegate, which leaves the tag
    // untouched.
    return showOkAlert(std::nullopt, message, std::move(delegate), 0,
                       "showErrorAlertWihMessage:withDelegate:");
}

std::shared_ptr<UICustomAlertView>
Messager::showErrorAlertWithMessage(const std::string& message,
                                    std::weak_ptr<platform::AlertViewDelegate> delegate, int tag) {
    return showOkAlert(std::nullopt, message, std::move(delegate), tag,
                       "showErrorAlertWithMessage:withDelegate:andTag:");
}

} // namespace ledrix
