// The system's alerts. UICustomAlertView is the platform's alert repainted in the system's
// palette: four alpha masks from the resources (shadow, inner area, frame, title area) are
// painted over the whole alert, each in its colour of UIConfiguration::alertColors(). Its class
// methods show a plain message and offer an error report by mail; Messager's class methods show
// error and message alerts in four shapes. Every one of them first hides the shared wait window
// (unless hiding is disabled), so an alert is never hidden under it.
//
//   Messager::showErrorAlertWihMessage(localizedString("ErrorWorkDatabaseMessage"));
//   UICustomAlertView::showAlertWithMessage(localizedString("EmailNotConfiguredMessage"));
//   UICustomAlertView::showBugReportAlertWithMessage(alertText, error, report, screen, logPath);
//
// The error report: a plain alert asks whether to send it; "send" prepares a mail to the
// support address with the report ("bugReport.txt") and the bank-download log ("ofxLog.txt"),
// both masked (maskSecretsInLog), and presents it; "do not send" drops it. The pending report
// waits in one shared holder (sharedUICustomAlertView), which is never shown itself.
#pragma once

#include "ui/report_mail.h"

#include "platform/foundation/bytes.h"
#include "platform/graphics/color.h"
#include "platform/uikit/alert_view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
class ViewController;
} // namespace platform

namespace ledrix {

// One alpha mask of the alert's look: a raw resource of width × height bytes.
struct AlertMask {
    const char* resourceName;
    int width;
    int height;
    int leftCap;
    int topCap;
};
inline constexpr AlertMask kAlertMasks[] = {
    {"Alert_Shadow_Alpha", 50, 50, 20, 20},
    {"Alert_Inner_Area_Alpha", 50, 50, 20, 20},
    {"Alert_Frame_Alpha", 50, 50, 20, 20},
    {"Alert_Title_Area_Alpha", 284, 32, 20, 0},
};
// The height the title-area mask covers.
inline constexpr double kAlertTitleAreaHeight = 32;

// The mask image of a raw resource, stretchable by its caps; empty when the resource is missing
// or too short.
std::shared_ptr<platform::Image> alertMaskImage(const AlertMask& mask);

class UICustomAlertView : public platform::AlertView, public platform::AlertViewDelegate {
public:
    using platform::AlertView::AlertView;

    // Repaints the alert with the four masks in the four colours (shadow, inner area, frame,
    // title area).
    void customizeWithColors(const std::vector<platform::Color>& colors);
    // The platform's show, then the system's colours.
    void show() override;
    std::string className() const override { return "UICustomAlertView"; }

    // --- Plain messages ------------------------------------------------------------------------
    static std::shared_ptr<UICustomAlertView>
    showAlertWithMessage(const std::string& message,
                         std::weak_ptr<platform::AlertViewDelegate> delegate = {});

    // --- Error report --------------------------------------------------------------------------
    static std::shared_ptr<UICustomAlertView> sharedUICustomAlertView();
    static std::shared_ptr<platform::AlertView>
    showBugReportAlertWithMessage(const std::string& alertText, const std::string& reportMessage,
                                  std::optional<platform::Bytes> reportData,
                                  std::shared_ptr<platform::ViewController> viewController,
                                  std::optional<std::string> logFileName);
    // Forgets the report data, the error message and the screen (the log path stays until
    // replaced).
    void clearClassFields();
    void setLogFileName(std::optional<std::string> path) { logFileName_ = std::move(path); }
    void setReportData(std::optional<platform::Bytes> data) { reportData_ = std::move(data); }
    void setReportMessage(std::string message) { reportMessage_ = std::move(message); }
    void setViewController(std::shared_ptr<platform::ViewController> screen) {
        viewController_ = std::move(screen);
    }
    const std::optional<platform::Bytes>& reportData() const { return reportData_; }
    const std::string& reportMessage() const { return reportMessage_; }
    const std::shared_ptr<platform::ViewController>& viewController() const {
        return viewController_;
    }
    const std::optional<std::string>& logFileName() const { return logFileName_; }
    // Prepares the error-report mail and presents it on `screen` (else on the locator's screen
    // for modal screens).
    void sendReport(std::shared_ptr<platform::ViewController> screen,
                    const std::string& reportMessage,
                    const std::optional<platform::Bytes>& reportData);
    void mailComposeControllerDidFinish(ReportMailResult result, const std::string& errorText);
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

private:
    std::string reportMessage_;
    std::optional<platform::Bytes> reportData_;
    std::optional<std::string> logFileName_;
    std::shared_ptr<platform::ViewController> viewController_;
};

// Error and message alerts with one OK button.
class Messager {
public:
    Messager() = delete;
    // The text as the title, an empty message.
    static std::shared_ptr<UICustomAlertView> showErrorAlertWihMessage(const std::string& message);
    static std::shared_ptr<UICustomAlertView> showAlertWihTitle(const std::string& title,
                                                                const std::string& message);
    // No title, the text as the message.
    static std::shared_ptr<UICustomAlertView>
    showErrorAlertWihMessage(const std::string& message,
                             std::weak_ptr<platform::AlertViewDelegate> delegate);
    static std::shared_ptr<UICustomAlertView>
    showErrorAlertWithMessage(const std::string& message,
                              std::weak_ptr<platform::AlertViewDelegate> delegate, int tag);
};

// Hides the shared wait window through the locator, when there is one.
void hideWaitWindowForAlert();

} // namespace ledrix
