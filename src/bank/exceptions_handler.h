// ExceptionsHandler: the one place that shows a failed bank download or account discovery. An
// OFX error (a domain containing "ofx") is recognised by its text and explained in a short alert;
// what no rule explains offers a bug report by mail with the masked diagnostic report and the
// exchange log. Any other error shows its text.
//
//   ExceptionsHandler::handleError(error);            // from any thread
//
// The rules of handleOfxError, first match wins (D: the error's text, S(N): "OFX server error
// (N):"):
//   1 no report data             -> header, D
//   2 D has "Timeout."           -> header, D, " Please try again later."
//   3 S(15500)  sign-on invalid  -> DirectConnectSignonInvalidMessage        (event)
//   4 S(15501)  account in use   -> DirectConnectAccountInUse
//   5 S(15502)  user lockout     -> DirectConnectUserLockout
//   6 S(2015) or S(2027) dates   -> DirectConnectDateTooFarInFuture          (event)
//   7 S(2003)  account not found -> DirectConnectAccountNotFoundMessage      (event)
//   8 S(2000) with a phrase of a bank that refuses the application -> DirectConnectOfxDisabled
//   9 S(2000) otherwise          -> ErrorDirectConnectUnknown, footer        (event, bug report)
//  10 the access-code phrase     -> the access-code help text
//  11 anything else              -> header, D, footer                        (event, bug report)
// Analytics events carry the event name, the message key and the error's domain and code only.
#pragma once

#include "store/balance.h"

#include <memory>
#include <string>

namespace ledrix {

class ExceptionsHandler {
public:
    // What handleOfxError shows for an error.
    struct OfxAlert {
        int rule = 0;
        std::string text;
        std::string eventName;    // "" for no analytics event
        std::string eventMessage; // the message key of the event
        bool bugReport = false;
    };

    // The one instance (stateless; the work is done by the class methods).
    static std::shared_ptr<ExceptionsHandler> sharedExceptionsHandler();

    // Any thread: hides the wait window and shows the error on the main thread.
    static void handleError(const DirectConnectError& error);
    // Main thread: the alert of an OFX error (and its analytics event). True.
    static bool handleOfxError(const DirectConnectError& error);
    static OfxAlert ofxAlertForError(const DirectConnectError& error);

    // The help text of rule 10; its address line only when the setting
    // "ofxAccessCodeHelpSite" names one.
    static std::string accessCodeHelpText();

private:
    ExceptionsHandler() = default;
};

} // namespace ledrix
