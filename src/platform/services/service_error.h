// The error a platform service hands to its caller's completion or delegate: a domain naming
// the service, a non-zero code and a description a person can read (shown as it stands in the
// caller's alert).
//
//   void mailComposeControllerDidFinishWithResult(MailComposeViewController&, MailComposeResult
//   result, const std::optional<platform::ServiceError>& error) {
//       if (result == MailComposeResult::Failed) showAlert(error->localizedDescription);
//   }
#pragma once

#include <string>

namespace platform {

struct ServiceError {
    std::string domain; // "Mail", "PhotoAlbum", "Printing", "ImagePicker"
    int code = 1;       // never 0
    std::string localizedDescription;
};

} // namespace platform
