/*
 * Turns a failed bank connection into one alert on the main thread. handleError takes down the
 * wait window, sends errors of an OFX domain to handleOfxError and shows the plain text of the
 * others. handleOfxError lets ofxAlertForError choose the alert by searching the error's text,
 * logs the analytics event if there is one, and then shows a simple alert or one that carries the
 * diagnostic report. No state is kept between calls: what an alert needs travels in the
 * DirectConnectError and the OfxAlert.
 */
#include "bank/exceptions_handler.h"

#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"

#include "store/text_lookup.h"

#include "platform/foundation/queue.h"
#include "platform/foundation/user_defaults.h"

#include <algorithm>
#include <cctype>

namespace ledrix {
namespace {

// Builds the same prefix that InEBankRequest::checkStatus puts before a server's message, so the
// two spellings must change together. The brackets keep codes apart: "(2000):" is not found in a
// text about code 12000.
std::string ofxStatusText(int code) {
    return "OFX server error (" + std::to_string(code) + "):";
}

bool containsText(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A missing key and an empty value both give "", so rule 1 treats them alike.
std::string errorReportData(const DirectConnectError& error) {
    const auto found = error.userInfo.find("reportData");
    return found == error.userInfo.end() ? std::string() : found->second;
}

// Runs the work at once on the main thread and queues it from any other, so a caller on another
// thread may go on before the alert is up.
void showOnMainThread(std::function<void()> work) {
    if (platform::Queue::isMainThread())
        work();
    else
        platform::Queue::main().async(std::move(work));
}

} // namespace

std::shared_ptr<ExceptionsHandler> ExceptionsHandler::sharedExceptionsHandler() {
    static const std::shared_ptr<ExceptionsHandler> shared(new ExceptionsHandler);
    return shared;
}

std::string ExceptionsHandler::accessCodeHelpText() {
    std::vector<std::string> lines = {
        "You need use an Access Code from ING DIRECT as your password.",
        " Here’s how to create an Access Code:",
        "1. Sign in to your bank's web site with your Customer Number or Saver ID and your PIN."};
    const auto site =
        platform::UserDefaults::standardUserDefaults()->stringForKey("ofxAccessCodeHelpSite");
    if (site && !site->empty())
        lines.push_back("    " + *site);
    lines.push_back("2. Select the ‘My Info’ tab.");
    lines.push_back("3. Go to 'Preferences' and choose the 'Access Code' section.");
    lines.push_back("4. Click on the ‘Create Access Code’ button.");
    std::string text;
    // The break goes before each line but the first, so the text ends without one; the alert of
    // rule 10 adds its own.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\r\n") + lines[i];
    return text;
}

ExceptionsHandler::OfxAlert ExceptionsHandler::ofxAlertForError(const DirectConnectError& error) {
    const std::string header = localizedString("ErrorDirectConnectHeader");
    const std::string footer = localizedString("ErrorDirectConnectFooter");
    const std::string& description = error.localizedDescription;
    const auto plain = [&](int rule, const std::string& body, std::string event = {},
                           std::string message = {}) {
        return OfxAlert{rule, header + "\r\n" + body + "\r\n", std::move(event), std::move(message),
                        false};
    };
    // One key serves both the shown text and the event: DirectConnectSignonInvalidMessage is
    // logged as ErrorDirectConnectSignonInvalidMessage, with the bare key as the event's message.
    const auto keyed = [&](int rule, const char* key, bool event) {
        return plain(rule, localizedString(key), event ? std::string("Error") + key : "",
                     event ? key : "");
    };
    // Has to stay the first test: the rules below it can then count on a report being there to
    // attach.
    if (errorReportData(error).empty())
        return plain(1, description);
    // InEBankRequest::post fails with exactly this word and full stop when the HTTP client reports
    // a timeout.
    if (containsText(description, "Timeout."))
        return OfxAlert{2, header + "\r\n" + description + " Please try again later.\r\n", "", "",
                        false};
    if (containsText(description, ofxStatusText(15500)))
        return keyed(3, "DirectConnectSignonInvalidMessage", true);
    if (containsText(description, ofxStatusText(15501)))
        return keyed(4, "DirectConnectAccountInUse", false);
    if (containsText(description, ofxStatusText(15502)))
        return keyed(5, "DirectConnectUserLockout", false);
    if (containsText(description, ofxStatusText(2015)) ||
        containsText(description, ofxStatusText(2027)))
        return keyed(6, "DirectConnectDateTooFarInFuture", true);
    if (containsText(description, ofxStatusText(2003)))
        return keyed(7, "DirectConnectAccountNotFoundMessage", true);
    if (containsText(description, ofxStatusText(2000))) {
        // Code 2000 covers several failures, so the server's wording decides. The match is
        // case-sensitive and one phrase is enough.
        for (const char* phrase :
             {"The product which you are using is not enabled",
              "There has been an error with your session",
              "USER NOT AUTHORIZED TO ACCESS THE SYSTEM WITH THIS APPLICATION"}) {
            if (containsText(description, phrase))
                return plain(8, localizedString("DirectConnectOfxDisabled"), "OfxDisabled",
                             "DirectConnectOfxDisabled");
        }
        return OfxAlert{
            9, header + "\r\n" + localizedString("ErrorDirectConnectUnknown") + "\r\n" + footer,
            "ErrorDirectConnectFooter", "ErrorDirectConnectFooter", true};
    }
    if (containsText(description, "Customer needs an Access Code from ING DIRECT"))
        return plain(10, accessCodeHelpText());
    // Unlike rule 9, this keeps the description in the alert, since no rule has put it into other
    // words.
    return OfxAlert{11, header + "\r\n" + description + "\r\n" + footer, "ErrorDirectConnectFooter",
                    "ErrorDirectConnectFooter", true};
}

void ExceptionsHandler::handleError(const DirectConnectError& error) {
    // The error is captured by value because the work may run after the caller's own object is
    // gone.
    showOnMainThread([error] {
        if (auto app = ZembraLedrixAppDelegate::appDelegate())
            app->hideWaitWindow();
        std::string domain = error.domain;
        std::transform(domain.begin(), domain.end(), domain.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (containsText(domain, "ofx"))
            handleOfxError(error);
        else
            UICustomAlertView::showAlertWithMessage(error.localizedDescription);
    });
}

bool ExceptionsHandler::handleOfxError(const DirectConnectError& error) {
    const OfxAlert alert = ofxAlertForError(error);
    if (!alert.eventName.empty()) {
        if (auto analytics = ZembraLedrixAppDelegate::analyticsReporter())
            analytics->logError(alert.eventName, alert.eventMessage,
                                error.domain + " " + std::to_string(error.code));
    }
    if (!alert.bugReport) {
        UICustomAlertView::showAlertWithMessage(alert.text);
        return true;
    }
    // Just rules 9 and 11 get here, both past the test for an empty report. The log is optional:
    // without a "logPath" entry the alert gets no path instead of an empty one.
    const std::string report = errorReportData(error);
    const auto log = error.userInfo.find("logPath");
    UICustomAlertView::showBugReportAlertWithMessage(
        alert.text, error.localizedDescription, platform::Bytes(report.begin(), report.end()),
        nullptr,
        log == error.userInfo.end() ? std::nullopt : std::optional<std::string>(log->second));
    return true;
}

} // namespace ledrix
