// A bank's OFX server for the tests of the bank download: an HTTPS server on 127.0.0.1 (trusted
// through the HTTP client's extra authority) that answers with canned responses shaped like real
// banks' answers, SGML without closing tags and XML.
#pragma once

#include "support/http_test_server.h"

#include <string>

namespace ledrix::test {

// An SGML account-information answer with a bank, a card and an investment account.
std::string ofxAccountInfoAnswerSgml();
// An XML (OFX 2) bank statement answer with two entries.
std::string ofxBankStatementAnswerXml();
// A sign-on failure with the status code and message (SGML).
std::string ofxSignOnFailureAnswer(int code, const std::string& message);
// An account-information answer whose transaction status fails (SGML).
std::string ofxAccountInfoFailureAnswer(int code, const std::string& message);

// ofxdump's complaints about a request text (written to `folder`/request.ofx); "" when it reads
// the request cleanly.
std::string ofxdumpErrors(const std::string& folder, const std::string& request);

// The text of one element of a request the server received, entities decoded; "" when absent.
std::string ofxRequestValue(const std::string& requestBody, const std::string& element);

} // namespace ledrix::test
