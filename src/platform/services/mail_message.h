// A mail as the mail composer writes it: recipients, subject, a plain or HTML body and attached
// files, turned into a MIME message (RFC 5322) with GMime. Texts that reach a header are encoded
// words (RFC 2047) when they are not plain ASCII, never raw; text parts travel quoted-printable
// and binary attachments base64, so every byte arrives as it was given.
//
//   platform::MailMessage mail;
//   mail.subject = "Überweisung € 12";
//   mail.toRecipients = {"support@example.org"};
//   mail.body = "See the attached report.";
//   mail.attachments.push_back({reportBytes, "text/plain", "bugReport.txt"});
//   std::string error;
//   auto bytes = platform::encodeMailMessage(mail, platform::Date::now(), &error);
//
// The message is marked unsent (X-Unsent: 1), so a mail program that opens the file offers it
// as a new message to send.
#pragma once

#include "platform/foundation/bytes.h"
#include "platform/foundation/date.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct MailAttachment {
    Bytes data;
    std::string mimeType; // "application/pdf"; an empty or malformed type is sent as
                          // application/octet-stream
    std::string fileName; // checked: no separator, "..", NUL or leading "-"
};

struct MailMessage {
    std::vector<std::string> toRecipients; // "name@example.org" or "Name <name@example.org>"
    std::vector<std::string> ccRecipients;
    std::vector<std::string> bccRecipients;
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    std::vector<MailAttachment> attachments;
};

// Why `address` cannot be a recipient, or nothing: it must be one mailbox with an "@" that does
// not start with "-".
std::optional<std::string> checkMailAddress(const std::string& address);

// The message as bytes, dated `date`; empty with `error` set when a recipient or an attachment's
// file name is refused.
std::optional<Bytes> encodeMailMessage(const MailMessage& message, const Date& date,
                                       std::string* error = nullptr);

// The visible text of an HTML body, for views and programs that take plain text only: tags
// dropped, block ends and <br> as line breaks, the common entities decoded.
std::string plainTextOfHTML(const std::string& html);

} // namespace platform
