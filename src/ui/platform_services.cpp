/*
 * Fills the toolkit's mail, analytics and image picker hooks with objects that forward to the
 * platform's services. For a report mail, present() builds and shows a composer, and a
 * ComposerResult later passes the outcome to the caller's callback. The mail hook owns these
 * listeners, so it has to stay alive while a composer is open.
 */
#include "ui/platform_services.h"

#include "ui/app_delegate.h"
#include "ui/report_mail.h"

#include "platform/services/analytics.h"
#include "platform/services/image_picker_controller.h"
#include "platform/services/mail_compose_view_controller.h"

#include <memory>
#include <utility>

namespace ledrix {
namespace {

// Hears the composer's one result and hands it on; the composer holds it only weakly, so the
// composer keeps it alive through the finishing call.
class ComposerResult : public platform::MailComposeViewControllerDelegate {
public:
    explicit ComposerResult(ReportMailComposer::Finished finished)
        : finished_(std::move(finished)) {}
    void mailComposeControllerDidFinishWithResult(
        platform::MailComposeViewController&, platform::MailComposeResult result,
        const std::optional<platform::ServiceError>& error) override {
        // The callback is moved to a local and the field cleared before the call. A second result
        // then finds nothing to call, and the callback stays valid even if it causes this listener
        // to be released.
        auto finished = std::move(finished_);
        finished_ = nullptr;
        // The result is converted by number, so both enums must keep the same values in the same
        // order. Without an error the text is empty.
        if (finished)
            finished(static_cast<ReportMailResult>(static_cast<int>(result)),
                     error ? error->localizedDescription : std::string());
    }

private:
    ReportMailComposer::Finished finished_;
};

class PlatformReportMailComposer : public ReportMailComposer {
public:
    bool canSendMail() override { return platform::MailComposeViewController::canSendMail(); }
    void present(const std::shared_ptr<platform::ViewController>& screen, ReportMail mail,
                 Finished finished) override {
        auto composer = std::make_shared<platform::MailComposeViewController>();
        auto listener = std::make_shared<ComposerResult>(std::move(finished));
        // The listener lives as long as the composer that calls it.
        listeners_.push_back({composer, listener});
        composer->setMailComposeDelegate(listener);
        composer->setSubject(std::move(mail.subject));
        composer->setToRecipients(std::move(mail.toRecipients));
        composer->setMessageBody(std::move(mail.body), false);
        for (auto& attachment : mail.attachments)
            composer->addAttachmentData(std::move(attachment.data), std::move(attachment.mimeType),
                                        std::move(attachment.fileName));
        // Listeners of composers that are gone are dropped here, at the next present, so one may
        // outlast its composer for a while. The new entry survives because the local pointer still
        // holds its composer.
        std::erase_if(listeners_, [](const auto& held) { return held.first.expired(); });
        if (screen)
            screen->presentModalViewController(composer, true);
    }

private:
    // The composer side is weak so that this list does not keep closed composers alive; the
    // listener side is the owning one.
    std::vector<std::pair<std::weak_ptr<platform::MailComposeViewController>,
                          std::shared_ptr<ComposerResult>>>
        listeners_;
};

class PlatformAnalyticsReporter : public AnalyticsReporter {
public:
    void logError(const std::string& identifier, const std::string& message,
                  const std::string& exceptionDescription) override {
        platform::Analytics::shared().logError(identifier, message, exceptionDescription);
    }
    void logEvent(const std::string& name) override {
        platform::Analytics::shared().logEvent(name);
    }
};

} // namespace

void installPlatformServices(ZembraLedrixAppDelegate* delegate) {
    setReportMailComposer(std::make_shared<PlatformReportMailComposer>());
    ZembraLedrixAppDelegate::setAnalyticsReporter(std::make_shared<PlatformAnalyticsReporter>());
    // The picker hook belongs to the delegate, so without one only mail and analytics are
    // installed. The factory makes a new picker at each call and captures nothing.
    if (delegate)
        delegate->setImagePickerFactory(
            [] { return std::make_shared<platform::ImagePickerController>(); });
}

} // namespace ledrix
