// ReportMailComposer: what the error report needs of the platform's mail composer. The
// platform's services register their composer at start-up; until one is registered the device
// counts as unable to send mail, and the error report says so.
//
//   ReportMail mail{subject, {supportAddress}, body, {{reportBytes, "text/plain",
//   "bugReport.txt"}}}; composer->present(screen, std::move(mail), [](ReportMailResult result,
//   const std::string& error) { ... });
#pragma once

#include "platform/foundation/bytes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ViewController;
}

namespace ledrix {

struct ReportMailAttachment {
    platform::Bytes data;
    std::string mimeType;
    std::string fileName;
};

struct ReportMail {
    std::string subject;
    std::vector<std::string> toRecipients;
    std::string body; // plain text
    std::vector<ReportMailAttachment> attachments;
};

// Numbered as the platform's composer numbers them; 3 is the failure.
enum class ReportMailResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class ReportMailComposer {
public:
    using Finished = std::function<void(ReportMailResult result, const std::string& errorText)>;
    virtual ~ReportMailComposer() = default;
    virtual bool canSendMail() = 0;
    // Presents a composer with `mail` modally on `screen`; `finished` hears the result once, and
    // the caller then dismisses the composer from `screen`.
    virtual void present(const std::shared_ptr<platform::ViewController>& screen, ReportMail mail,
                         Finished finished) = 0;
};

void setReportMailComposer(std::shared_ptr<ReportMailComposer> composer);
// The registered composer, or nothing.
std::shared_ptr<ReportMailComposer> reportMailComposer();

// The user-defaults key of the address error reports go to; empty (the default) opens the
// composer without a recipient.
inline constexpr const char* kSupportAddressSetting = "SupportEmailAddress";
std::string supportAddress();

} // namespace ledrix
