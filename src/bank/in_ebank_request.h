// InEBankRequest: the requesting half of the OFX client kit. It holds a bank's sign-on, writes an
// OFX 1.0.2 request around a message set, posts it to the bank's server over HTTPS and checks
// the answer's transport and sign-on status; the account-information request (InEBankAccount)
// and the statement requests (InEBankStatement::getStatement) are built on it.
//
//   InEBankRequest request;
//   request.setFIId("1234");  request.setFIOrganization("Bank");
//   request.setFIUrl("ofx.bank.example/ofx");           // "https://" is put in front
//   request.setOFXUser("jane");  request.setOFXPassword(secret);
//   request.config("OFXLog=" + logPath);                // the exchange, masked, readable by the
//   user std::string answer = request.post(messageSet);      // throws OfxKitError
//
// Rules a reader of this file should know:
//  1. Requests are OFX 1.0.2 SGML: the header "OFXHEADER:100" ... "NEWFILEUID:NONE" in CRLF lines
//     and a blank line, then <OFX> with SIGNONMSGSRQV1 (DTCLIENT, USERID, USERPASS, LANGUAGE ENG,
//     FI with ORG and FID, APPID, APPVER) and the message set. Every request has a fresh TRNUID.
//     No CLIENTUID: OFX 1.0.2 has no such element, and a strict server (or OFX reader) refuses the
//     request for it. A per-bank switch to OFX 2.x requests does not exist; answers are read in
//     SGML or XML all the same (OfxTree).
//  2. Every element value is escaped ("&", "<", ">" become entities). A value holding CR, LF or
//     NUL is refused before anything is sent (it would end the element early and let a value
//     write elements of its own).
//  3. Transport: https only. An address without a scheme gets "https://"; "http://" or any other
//     scheme is refused before a connection, and so is a redirect to anything but https. TLS peer
//     and host are always verified (the extra authority of the HTTP client is the only way to
//     trust a test server). Connect time-out 30 s, total 120 s, answers up to 16 MiB.
//  4. Failures throw OfxKitError and leave lastErrorCode and lastError set:
//     "OFX server error (<code>): <MESSAGE>" with the status code for a sign-on or transaction
//     status that fails, "HTTP error <status>" with the HTTP status for an answer other than 200,
//     "Timeout." when the server did not answer in time, and the transport's text (code 0) for any
//     other failure of the connection.
//  5. The log (config "OFXLog=<path>") gets the request and the answer appended, with the sign-on
//     secrets masked (maskOfxSecrets); the file is readable by the user only. OFXRequest and
//     OFXResponse give the same masked texts. Nothing of the kit writes a secret anywhere else.
//  6. Dates given to the kit (start, end, last update) are texts in the pattern "OFXDateFormat"
//     (default yyyyMMddHHmmss; a "Y" reads as "y") of the device's zone; a request carries them as
//     OFX dates of the same wall-clock time.
#pragma once

#include "bank/ofx_tree.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

inline constexpr std::size_t kMaximumOfxAnswerBytes = 16 * 1024 * 1024;
inline constexpr double kOfxConnectTimeout = 30;
inline constexpr double kOfxTotalTimeout = 120;

// The text of a filled secret in a log or report, and of an empty one.
inline constexpr std::string_view kOfxMaskedValue = "xxxxxxxx";
inline constexpr std::string_view kOfxEmptyValueMarker = "emptyOrNull";

// The value escaped for an OFX element; throws OfxKitError for CR, LF or NUL.
std::string ofxEscapedValue(std::string_view value);
// "<NAME>value" and CRLF, the value escaped.
std::string ofxElement(std::string_view name, std::string_view value);
// The request or answer text with the values of USERID, USERPASS, NEWUSERPASS, USERKEY,
// USERCRED1, USERCRED2, AUTHTOKEN, ACCESSTOKEN, MFAPHRASEA and CLIENTUID replaced: a filled value
// by kOfxMaskedValue, an empty one by kOfxEmptyValueMarker. SGML and XML forms alike.
std::string maskOfxSecrets(std::string_view text);
// The address as the kit posts to: "https://" put before an address without a scheme; none for
// any scheme but https (compared without case).
std::optional<std::string> ofxServerAddress(std::string_view address);

class InEBankRequest {
public:
    virtual ~InEBankRequest() = default;

    void setFIId(std::string value) { fiId_ = std::move(value); }
    void setFIOrganization(std::string value) { fiOrganization_ = std::move(value); }
    void setFIUrl(std::string value) { fiUrl_ = std::move(value); }
    void setOFXUser(std::string value) { user_ = std::move(value); }
    void setOFXPassword(std::string value) { password_ = std::move(value); }
    void setOFXAppId(std::string value) { appId_ = std::move(value); }
    void setOFXAppVersion(std::string value) { appVersion_ = std::move(value); }

    // "OFXLog=<path>", "OFXDateFormat=<pattern>" and other "Name=Value" settings give ""; a name
    // alone gives its value: "OFXLog", "DateFormat" (the date pattern), "ServerMessage" (the
    // MESSAGE of the last STATUS read).
    virtual std::string config(std::string_view setting);

    // The last request and answer, masked.
    const std::string& OFXRequest() const { return maskedRequest_; }
    const std::string& OFXResponse() const { return maskedResponse_; }
    int lastErrorCode() const { return lastErrorCode_; }
    const std::string& lastError() const { return lastError_; }

    // The whole request around one message set ("<BANKMSGSRQV1>..."), without sending it.
    std::string requestText(std::string_view messageSet) const;
    // Sends the request and returns the answer's body; checks the transport and the sign-on
    // status (rule 4).
    std::string post(std::string_view messageSet);

    // Checks a server's answer as post does once it arrived: the HTTP status, that the OFX
    // element is closed, the sign-on status; the masked answer goes to OFXResponse and the log.
    // Throws OfxKitError (rule 4).
    void readAnswer(long httpStatus, std::string_view body);

    // An OFX date of the wall-clock time a date text of the configured pattern names; throws
    // OfxKitError when the text does not read.
    std::string ofxDate(std::string_view dateText) const;
    // A fresh transaction id.
    static std::string newTransactionUid();
    // Shorter time-outs for tests of a server that does not answer; 0 restores 30 s and 120 s.
    static void setTimeoutsForTesting(double connectSeconds, double totalSeconds);

    // Checks one STATUS aggregate: records its MESSAGE as the server message and throws when its
    // SEVERITY is ERROR or its CODE is neither 0 nor (with `upToDateIsSuccess`) 1.
    void checkStatus(const OfxTree& tree, OfxTree::Node holder, bool upToDateIsSuccess);
    [[noreturn]] void fail(int code, const std::string& message);
    void clearError() {
        lastErrorCode_ = 0;
        lastError_.clear();
    }

private:
    std::string datePattern() const;
    void appendToLog(std::string_view heading, std::string_view text) const;

    std::string fiId_, fiOrganization_, fiUrl_, user_, password_, appId_, appVersion_;
    std::map<std::string, std::string, std::less<>> settings_;
    std::string serverMessage_;
    std::string maskedRequest_;
    std::string maskedResponse_;
    int lastErrorCode_ = 0;
    std::string lastError_;
};

} // namespace ledrix
