// The mail composer: a modal screen drawn by the platform with To, Cc, Subject, the body (plain or
// HTML) and the list of attached files, a Cancel button that offers to delete or save the draft,
// and Send. Its navigation bar takes the caller's style and tint.
//
//   if (!platform::MailComposeViewController::canSendMail()) { alert("EmailNotConfiguredMessage");
//   return; }
//   auto mail = std::make_shared<platform::MailComposeViewController>();
//   mail->setMailComposeDelegate(holder);             // kept weakly
//   mail->setSubject(subject);
//   mail->setToRecipients({supportAddress});
//   mail->setMessageBody(body, false);
//   mail->addAttachmentData(report, "text/plain", "bugReport.txt");
//   mail->navigationBar()->setBarStyle(platform::BarStyle::Black);
//   screen->presentModalViewController(mail, true);
//   // later: holder->mailComposeControllerDidFinishWithResult(*mail, result, error), and the
//   // holder dismisses the composer
//
// What the buttons do:
//  - Send writes the message (MIME, see mail_message.h) atomically as an .eml file into the outbox
//    folder beside the documents folder (mailOutboxDirectory()), with its attachments as files in
//    a folder of the same name, then hands subject, body, recipients and attachment files to the
//    desktop's mail program through xdg-email. When that program is missing or fails, the
//    message stays in the outbox and an alert names the folder; the result is still "sent", as
//    a phone reports a mail queued in its outbox.
//  - Cancel shows "Delete Draft" (result cancelled), "Save Draft" (the .eml goes to the outbox's
//    "Drafts" folder, result saved) and "Cancel" (back to the form).
//  - A write that fails gives the result failed with the error.
// The delegate hears the result once; later taps do nothing. Without a delegate the composer
// dismisses itself.
#pragma once

#include "platform/foundation/bytes.h"
#include "platform/services/mail_message.h"
#include "platform/services/service_error.h"
#include "platform/uikit/navigation_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class MailComposeFormScreen;
class MailComposeViewController;

// Numbered as callers compare them (3 is the failure).
enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

// A device setting (user defaults): NO marks mail unavailable on this device.
inline constexpr const char* kMailAvailableSetting = "MailAvailable";

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void
    mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                             MailComposeResult result,
                                             const std::optional<ServiceError>& error) = 0;
};

class MailComposeViewController : public NavigationController {
public:
    MailComposeViewController();
    ~MailComposeViewController() override;

    // False when the device setting marks mail unavailable or the outbox cannot be written.
    static bool canSendMail();

    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const {
        return delegate_.lock();
    }

    void setSubject(std::string subject);
    void setToRecipients(std::vector<std::string> recipients);
    void setCcRecipients(std::vector<std::string> recipients);
    void setBccRecipients(std::vector<std::string> recipients);
    void setMessageBody(std::string body, bool isHTML);
    void addAttachmentData(Bytes data, std::string mimeType, std::string fileName);

    // The message as the form holds it now (the user may have edited it).
    MailMessage message() const;

    // What the buttons do, for hosts and scripts that act without touches.
    void send();
    // Shows the draft choices; deleteDraft and saveDraft are its buttons.
    void cancel();
    void deleteDraft();
    void saveDraft();
    bool isFinished() const { return finished_; }

    // Every message sent in this run (what the headless host shows): its subject, recipients,
    // the .eml file in the outbox and whether the desktop's mail program took it.
    struct SentMail {
        std::string subject;
        std::vector<std::string> toRecipients;
        std::string path;
        bool handedOver = false;
    };
    static std::vector<SentMail> sentMessages();
    static void resetSentMessagesForTesting();

private:
    void finish(MailComposeResult result, std::optional<ServiceError> error);
    std::optional<std::string> writeMessage(const std::string& folder, std::string* path,
                                            std::string* attachmentFolder);
    void handOver(std::string path, std::string attachmentFolder, MailMessage message,
                  std::size_t recordIndex);

    std::shared_ptr<MailComposeFormScreen> form_;
    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    bool finished_ = false;
    bool sending_ = false;
};

} // namespace platform
