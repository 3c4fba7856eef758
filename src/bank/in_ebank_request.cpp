/*
 * Builds a signed-on OFX request, posts it over https and checks the reply before a derived class
 * reads it. post drives the exchange: it resets the state of the last one, wraps the message set
 * with requestText, sends it and lets readAnswer test the HTTP status, the completeness and the
 * sign-on status. Masked copies of both texts are kept and go to the log if one is configured.
 * Failures pass through fail, which records code and text before throwing, so callers can use the
 * exception or the stored error.
 */
#include "bank/in_ebank_request.h"

#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <future>
#include <memory>
#include <mutex>

namespace ledrix {
namespace {

constexpr std::array<std::string_view, 10> kOfxSecretElements = {
    "USERID",    "USERPASS",  "NEWUSERPASS", "USERKEY",    "USERCRED1",
    "USERCRED2", "AUTHTOKEN", "ACCESSTOKEN", "MFAPHRASEA", "CLIENTUID"};

constexpr std::string_view kOfxRequestDatePattern = "yyyyMMddHHmmss";

// Shared by all requests of the process, and atomic because a request may run on another thread
// than the one that sets them. At 0 the normal timeouts apply.
std::atomic<double> ofxConnectTimeoutForTesting{0};
std::atomic<double> ofxTotalTimeoutForTesting{0};

std::string lowerCaseOfxText(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The length of the secret element's opening tag "<NAME>" at `at`, 0 when there is none.
std::size_t ofxSecretTagAt(std::string_view text, std::size_t at) {
    if (text[at] != '<')
        return 0;
    for (std::string_view name : kOfxSecretElements) {
        // The length test comes before the look at the closing bracket, so a text cut off inside a
        // tag is not read past its end. The bracket keeps a longer name that merely starts like a
        // secret one from matching. For USERID the result is 6 + 2 = 8.
        if (text.substr(at + 1, name.size()) == name && at + 1 + name.size() < text.size() &&
            text[at + 1 + name.size()] == '>')
            return name.size() + 2;
    }
    return 0;
}

std::unique_ptr<platform::DateFormatter> ofxKitFormatter(std::string pattern) {
    // In Unicode date patterns a capital Y means the week-based year, which can differ from the
    // calendar year around New Year. The replacement makes both spellings mean the calendar year.
    std::replace(pattern.begin(), pattern.end(), 'Y', 'y');
    auto formatter = std::make_unique<platform::DateFormatter>();
    // The fixed locale keeps the user's regional settings from changing how dates are read or
    // written.
    formatter->setLocale(platform::Locale("en_US_POSIX"));
    formatter->setDateFormat(pattern);
    return formatter;
}

platform::HttpClient::Result postOfxRequest(platform::HttpRequest request) {
    // Account discovery blocks the main thread behind the wait window by design; the client
    // itself must then run on a thread of its own.
    if (!platform::Queue::isMainThread())
        return platform::HttpClient::shared().sendSynchronously(std::move(request));
    // The request can be captured by reference because get() waits for the thread to finish before
    // this function returns.
    return std::async(std::launch::async,
                      [&request] {
                          return platform::HttpClient::shared().sendSynchronously(
                              std::move(request));
                      })
        .get();
}

} // namespace

// Makes a value fit to stand behind an OFX tag. The three markup characters are replaced by
// entities, while a line break or NUL throws: a line break would end the value early and let the
// remainder pass as further request text.
std::string ofxEscapedValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\r':
        case '\n':
        case '\0':
            throw OfxKitError("an OFX request value may not hold a line break or a NUL character");
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Writes the opening tag alone, since in OFX's SGML form a leaf element needs no closing one; the
// line break ends the value. The name is copied as it is, without escaping.
std::string ofxElement(std::string_view name, std::string_view value) {
    std::string element = "<";
    element += name;
    element += '>';
    element += ofxEscapedValue(value);
    element += "\r\n";
    return element;
}

// Copies the text and replaces the value behind each secret tag. A value runs up to the next
// opening bracket, line break or end of text. For USERPASS with the value "abc", the tag takes 10
// bytes, the value ends at 13 and copying resumes there. Empty values get a marker of their own,
// so a log still tells a password that was not filled in from one that was hidden.
std::string maskOfxSecrets(std::string_view text) {
    std::string masked;
    masked.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t tagLength = ofxSecretTagAt(text, at);
        if (tagLength == 0) {
            masked += text[at++];
            continue;
        }
        masked.append(text.substr(at, tagLength));
        std::size_t valueEnd = at + tagLength;
        while (valueEnd < text.size() && text[valueEnd] != '<' && text[valueEnd] != '\r' &&
               text[valueEnd] != '\n')
            ++valueEnd;
        const bool filled = valueEnd > at + tagLength;
        masked += filled ? kOfxMaskedValue : kOfxEmptyValueMarker;
        at = valueEnd;
    }
    return masked;
}

// Adds https to an address without a scheme and gives none for any other scheme. The scheme is
// compared without regard to case, but the address is returned as it was written.
std::optional<std::string> ofxServerAddress(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos)
        return "https://" + std::string(address);
    if (lowerCaseOfxText(address.substr(0, scheme)) != "https")
        return std::nullopt;
    return std::string(address);
}

std::string InEBankRequest::config(std::string_view setting) {
    // An equals sign makes the call a setting, anything else a query. The split is at the first
    // sign, so a value may itself contain one: "OFXLog=a=b" stores "a=b" under OFXLog.
    const std::size_t equals = setting.find('=');
    if (equals != std::string_view::npos) {
        settings_[std::string(setting.substr(0, equals))] = std::string(setting.substr(equals + 1));
        return {};
    }
    // These two names are answered from the object's state, not from the stored settings: the
    // pattern in force, including the default, and the last message a server sent.
    if (setting == "DateFormat")
        return datePattern();
    if (setting == "ServerMessage")
        return serverMessage_;
    const auto found = settings_.find(setting);
    return found == settings_.end() ? std::string() : found->second;
}

std::string InEBankRequest::newTransactionUid() {
    return platform::newUuidString();
}

void InEBankRequest::setTimeoutsForTesting(double connectSeconds, double totalSeconds) {
    ofxConnectTimeoutForTesting = connectSeconds;
    ofxTotalTimeoutForTesting = totalSeconds;
}

std::string InEBankRequest::datePattern() const {
    const auto found = settings_.find(std::string_view("OFXDateFormat"));
    return found == settings_.end() || found->second.empty() ? std::string(kOfxRequestDatePattern)
                                                             : found->second;
}

// Reads the date in the configured pattern and writes it in the request's fixed one. Under the
// pattern "MM/dd/yyyy", the text "03/09/2024" comes out starting with 20240309. A text that does
// not fit throws before anything is sent.
std::string InEBankRequest::ofxDate(std::string_view dateText) const {
    const std::optional<platform::Date> date =
        ofxKitFormatter(datePattern())->dateFromString(dateText);
    if (!date)
        throw OfxKitError("the date '" + std::string(dateText) + "' does not follow the pattern " +
                          datePattern());
    return ofxKitFormatter(std::string(kOfxRequestDatePattern))->stringFromDate(*date);
}

std::string InEBankRequest::requestText(std::string_view messageSet) const {
    // The empty line ends the header block; what follows it is the OFX document.
    std::string text = "OFXHEADER:100\r\n"
                       "DATA:OFXSGML\r\n"
                       "VERSION:102\r\n"
                       "SECURITY:NONE\r\n"
                       "ENCODING:USASCII\r\n"
                       "CHARSET:1252\r\n"
                       "COMPRESSION:NONE\r\n"
                       "OLDFILEUID:NONE\r\n"
                       "NEWFILEUID:NONE\r\n"
                       "\r\n"
                       "<OFX>\r\n"
                       "<SIGNONMSGSRQV1>\r\n"
                       "<SONRQ>\r\n";
    text += ofxElement("DTCLIENT", ofxKitFormatter(std::string(kOfxRequestDatePattern))
                                       ->stringFromDate(platform::Date::now()));
    text += ofxElement("USERID", user_);
    text += ofxElement("USERPASS", password_);
    text += ofxElement("LANGUAGE", "ENG");
    text += "<FI>\r\n";
    text += ofxElement("ORG", fiOrganization_);
    text += ofxElement("FID", fiId_);
    text += "</FI>\r\n";
    text += ofxElement("APPID", appId_);
    text += ofxElement("APPVER", appVersion_);
    text += "</SONRQ>\r\n</SIGNONMSGSRQV1>\r\n";
    // Added without escaping because it is markup already; the values inside it were escaped by
    // ofxElement when it was built.
    text += messageSet;
    text += "</OFX>\r\n";
    return text;
}

// Does not return. Callers rely on that: post uses the address right after the test that calls
// fail.
void InEBankRequest::fail(int code, const std::string& message) {
    lastErrorCode_ = code;
    lastError_ = message;
    throw OfxKitError(message);
}

void InEBankRequest::appendToLog(std::string_view heading, std::string_view text) const {
    const auto found = settings_.find(std::string_view("OFXLog"));
    if (found == settings_.end() || found->second.empty())
        return;
    // The log is a side product, so a file that cannot be opened does not stop the request. The
    // mode given here applies just when the file is created; the fchmod that follows narrows the
    // rights of an existing one as well.
    const int file = ::open(found->second.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    ::fchmod(file, 0600);
    std::string entry(heading);
    entry += ":\n";
    entry += text;
    entry += "\n";
    std::string_view rest = entry;
    // write may take fewer bytes than offered, so the loop goes on with the remainder.
    while (!rest.empty()) {
        const ssize_t written = ::write(file, rest.data(), rest.size());
        if (written <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(file);
}

// Throws when the holder's STATUS reports a failure; a holder without one passes. Code 1 counts as
// success just where the caller allows it, and the severity ERROR fails whatever the code is.
void InEBankRequest::checkStatus(const OfxTree& tree, OfxTree::Node holder,
                                 bool upToDateIsSuccess) {
    const OfxTree::Node status = tree.child(holder, "STATUS");
    if (status == OfxTree::kNoNode)
        return;
    const std::string code(tree.childText(status, "CODE"));
    const std::string message(tree.childText(status, "MESSAGE"));
    // Kept for successful answers too, so that config("ServerMessage") can return a bank's notice.
    if (!message.empty())
        serverMessage_ = message;
    const bool severe = tree.childText(status, "SEVERITY") == "ERROR";
    const bool success = code == "0" || (upToDateIsSuccess && code == "1");
    if (!severe && (success || code.empty()))
        return;
    int number = 0;
    try {
        number = std::stoi(code);
    } catch (const std::exception&) {
        number = 0;
    }
    // ExceptionsHandler recognises errors by this wording. Code 15500 gives "OFX server error
    // (15500): " and the server's message. A code that is not a number is stored as 0 but still
    // appears in the text.
    fail(number, "OFX server error (" + code + "): " + message);
}

std::string InEBankRequest::post(std::string_view messageSet) {
    // Cleared before the address is checked, so that after an early failure nothing of the
    // previous exchange is left to be taken for this one.
    clearError();
    serverMessage_.clear();
    maskedRequest_.clear();
    maskedResponse_.clear();
    const std::optional<std::string> address = ofxServerAddress(fiUrl_);
    if (!address)
        fail(0,
             "cannot send the OFX request: the server address '" + fiUrl_ + "' does not use https");
    std::string text;
    try {
        text = requestText(messageSet);
    } catch (const OfxKitError& failure) {
        fail(0, std::string("cannot send the OFX request: ") + failure.what());
    }
    // Only the masked form is kept and logged; the body sent below is built from the full text,
    // which holds the password.
    maskedRequest_ = maskOfxSecrets(text);
    appendToLog("Request to " + *address, maskedRequest_);

    platform::HttpRequest request{
        .url = *address,
        .method = "POST",
        .headers = {{"Content-Type", "application/x-ofx"}, {"Accept", "application/x-ofx"}},
        .body = platform::Bytes(text.begin(), text.end()),
        .connectTimeout = ofxConnectTimeoutForTesting > 0 ? ofxConnectTimeoutForTesting.load()
                                                          : kOfxConnectTimeout,
        .timeout =
            ofxTotalTimeoutForTesting > 0 ? ofxTotalTimeoutForTesting.load() : kOfxTotalTimeout,
        .maxBodySize = kMaximumOfxAnswerBytes,
        .httpsOnly = true};
    platform::HttpClient::Result result = postOfxRequest(std::move(request));
    if (result.error) {
        appendToLog("Failure", result.error->message);
        // The exact text matters: the timeout rule of ExceptionsHandler searches for it.
        if (result.error->kind == platform::HttpError::Kind::TimedOut)
            fail(0, "Timeout.");
        fail(0, result.error->message);
    }
    std::string body(result.response.body.begin(), result.response.body.end());
    readAnswer(result.response.statusCode, body);
    return body;
}

void InEBankRequest::readAnswer(long httpStatus, std::string_view body) {
    // Stored and logged before the first test, so a rejected answer can still be looked at
    // afterwards.
    maskedResponse_ = maskOfxSecrets(body);
    appendToLog("Response (HTTP " + std::to_string(httpStatus) + ")", maskedResponse_);
    if (httpStatus != 200)
        fail(static_cast<int>(httpStatus), "HTTP error " + std::to_string(httpStatus));

    // SGML leaves leaf elements open, but never the OFX element: an answer that does not close it
    // was cut off on the way.
    const std::size_t lastText = body.find_last_not_of(" \t\r\n");
    // The tag has 6 characters, so its first stands 5 before the last text byte, and the test for
    // less than 5 keeps the subtraction from wrapping round. In an answer of 100 bytes ending in
    // "\r\n", the last text byte is 97 and bytes 92 to 97 are compared.
    if (lastText == std::string_view::npos || lastText < 5 ||
        body.substr(lastText - 5, 6) != "</OFX>")
        fail(0, "the server's answer is incomplete");
    try {
        const OfxTree tree = OfxTree::read(body, OfxCodePage::detected);
        const OfxTree::Node ofx = tree.child(tree.document(), "OFX");
        if (ofx == OfxTree::kNoNode)
            fail(0, "the server's answer is not an OFX document");
        // Just the sign-on is judged here. The statuses of the transactions themselves are left to
        // the class that knows the message set, as in InEBankAccount::readAccountInfo.
        checkStatus(tree, tree.descendant(ofx, "SONRS"), false);
    } catch (const OfxKitError& failure) {
        // An error text that is already there came from fail inside the block and goes on
        // unchanged; otherwise the tree reader threw, and its message is recorded with a prefix.
        if (lastError_.empty())
            fail(0, std::string("cannot read the server's answer: ") + failure.what());
        throw;
    }
}

} // namespace ledrix
