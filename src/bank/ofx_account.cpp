/*
 * Asks a bank's OFX server for the user's accounts and turns the answer into OfxAccount values, or
 * builds such a value from the connection fields kept in an account of the books. Discovery sets
 * up one InEBankAccount request, runs getInfo on it, and only then reads its entries by index. The
 * kind of service is settled first, because it decides which id fields are filled and how the
 * accountType code is named: 1 to 5 belong to banks, 6 to 9 to investments. Errors thrown while
 * the request is set up, sent or read come back as a DirectConnectError.
 */
#include "bank/ofx_account.h"

#include "bank/in_ebank_account.h"
#include "bank/in_ebank_ofx_aggregate.h"
#include "bank/in_ebank_request.h"
#include "bank/ofx_bank_info.h"

#include "store/base_provider.h"
#include "store/text_lookup.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/file_manager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

namespace ledrix {
namespace {

// DTACCTUP of every discovery: 2000-01-01 06:00:00 UTC, so the bank lists every account.
constexpr double kDiscoveryLastUpdate = 946706400;

// Writes a marker for an empty setting, so that a missing value stands out in the report instead
// of leaving a bare label.
std::string reportValue(const std::string& value) {
    return value.empty() ? std::string(kOfxEmptyValueMarker) : value;
}

// Tells only whether the value was set; the fixed mask gives away neither its text nor its length.
std::string maskedReportValue(const std::string& value) {
    return std::string(value.empty() ? kOfxEmptyValueMarker : kOfxMaskedValue);
}

// The log of the latest discovery; the one before is removed when the next begins.
std::string newDiscoveryLogPath() {
    // Discoveries may start on different threads, so removing the old log and remembering the new
    // path happen under one lock. The path lives as long as the process: a log left by an earlier
    // run is not removed here.
    static std::mutex mutex;
    static std::string previous;
    std::lock_guard lock(mutex);
    if (!previous.empty())
        platform::FileManager::defaultManager().removeItemAtPath(previous);
    previous = BaseProvider::getOfxLogFilePathForRequest();
    return previous;
}

} // namespace

// An empty vector means that the bank answered without accounts; nullopt means failure. The error
// pointer may be null when the caller needs no details.
std::optional<std::vector<OfxAccount>>
OfxAccount::getAccountsInfo(const OfxBankInfo& bank, std::optional<DirectConnectError>* error) {
    if (error)
        error->reset();
    // Answered before a log path is taken, so the log of the last real discovery stays in place.
    if (bank.isDemoBankInfo())
        return std::vector<OfxAccount>{initBankingAccount("0016144-00", 1, "12", "CHECKING")};

    const std::string logPath = newDiscoveryLogPath();
    // Declared outside the try block because the handler still reads the status code and error
    // text from it.
    InEBankAccount request;
    try {
        request.setFIId(bank.fiId);
        request.setFIOrganization(bank.fiOrg);
        request.setFIUrl(bank.fiUrl);
        request.setOFXUser(bank.ofxUser);
        request.setOFXPassword(bank.ofxPassword);
        request.setOFXAppId(bank.ofxAppId);
        request.setOFXAppVersion(bank.ofxAppVersion);
        request.config("OFXLog=" + logPath);
        request.config("OFXDateFormat=YYYYMMddHHmmss");
        // The pattern is read back from the request so that the date is written as the request
        // will parse it. In Unicode date patterns Y is the week-based year, which differs from the
        // calendar year around New Year: 1 January 2000 lies in ISO week year 1999. Hence
        // YYYYMMddHHmmss becomes yyyyMMddHHmmss.
        std::string pattern = request.config("DateFormat");
        std::replace(pattern.begin(), pattern.end(), 'Y', 'y');
        platform::DateFormatter formatter; // the device's zone
        formatter.setDateFormat(pattern);
        request.setLastUpdate(formatter.stringFromDate(platform::Date(kDiscoveryLastUpdate)));
        request.getInfo();

        std::vector<OfxAccount> accounts;
        for (int i = 0; i < request.accCount(); ++i)
            accounts.push_back(initFromOfxAccountsInfo(&request, i));
        return accounts;
    } catch (const std::exception& failure) {
        if (error) {
            DirectConnectError made;
            made.domain = "OFX_Account";
            made.code = request.lastErrorCode();
            // A nonzero code selects the text the request recorded; with 0 the exception's own
            // text is used. The report below carries the exception text in both cases.
            made.localizedDescription =
                request.lastErrorCode() != 0 ? request.lastError() : std::string(failure.what());
            made.userInfo["reportData"] = diagnosticReport(bank, failure.what());
            made.userInfo["logPath"] = logPath;
            *error = std::move(made);
        }
        return std::nullopt;
    }
}

// The reason is free text, so it goes through maskOfxSecrets, while the user and password lines
// are masked whole. The other settings appear as they are.
std::string OfxAccount::diagnosticReport(const OfxBankInfo& bank, const std::string& reason) {
    std::string report = "Error in getAccountsInfo\n";
    report += "Error: " + maskOfxSecrets(reason) + "\n";
    report += "\tinstitutionId: " + std::to_string(bank.institutionId) + "\n";
    report += "\tbankName: " + reportValue(bank.bankName) + "\n";
    report += "\tfiId: " + reportValue(bank.fiId) + "\n";
    report += "\tfiOrganization: " + reportValue(bank.fiOrg) + "\n";
    report += "\tfiUrl: " + reportValue(bank.fiUrl) + "\n";
    report += "\tofxUser: " + maskedReportValue(bank.ofxUser) + "\n";
    report += "\tofxPassword: " + maskedReportValue(bank.ofxPassword) + "\n";
    report += "\tofxAppId: " + reportValue(bank.ofxAppId) + "\n";
    report += "\tofxAppVersion: " + reportValue(bank.ofxAppVersion) + "\n";
    const auto& bundle = platform::Bundle::mainBundle();
    report += "Version: " + bundle.displayName() + " " + bundle.buildVersion() + "\n";
    return report;
}

// A service text not matched below leaves serviceType at 0 with just the description filled.
// Discovery still lists such an entry, and getAccountDisplayName gives it the empty title.
OfxAccount OfxAccount::initFromOfxAccountsInfo(const InEBankAccount* request, int index) {
    OfxAccount account;
    if (!request || index < 0 || index >= request->accCount())
        return account;
    account.description = request->accDescription(index);
    const std::string service = request->accServiceType(index);
    const std::string type = request->accType(index);
    if (service == "BANKING" || service == "BANK") {
        account.serviceType = 1;
        account.accountId = request->accId(index);
        account.bankId = request->accBankId(index);
        // A type text outside these four gives 0, which getAccountTypeName shows as "Bank: None".
        account.accountType = type == "CHECKING"     ? 1
                              : type == "SAVINGS"    ? 2
                              : type == "MONEYMRKT"  ? 3
                              : type == "CREDITLINE" ? 4
                                                     : 0;
    } else if (service == "CREDITCARD") {
        account.serviceType = 2;
        account.accountId = request->accId(index);
    } else if (service == "INVESTMENT") {
        account.serviceType = 3;
        account.accountId = request->accId(index);
        account.brokerId = request->accBankId(index);
        // The request's bank id serves as broker id for an investment. When it is empty, the id is
        // looked up in the entry's raw aggregate, after a leading closing tag is dropped so that
        // the path can start at ACCTINFO. A failed lookup leaves the broker id empty.
        if (account.brokerId.empty()) {
            account.brokerId = tryGetValue(normalizeXmlString(request->accAggregate(index)),
                                           "/ACCTINFO/INVACCTINFO/INVACCTFROM/BROKERID")
                                   .value_or(std::string());
        }
        account.accountType = type == "INDIVIDUAL"  ? 6
                              : type == "JOINT"     ? 7
                              : type == "TRUST"     ? 8
                              : type == "CORPORATE" ? 9
                                                    : 0;
    }
    return account;
}

OfxAccount OfxAccount::initBankingAccount(std::string accountId, std::int32_t accountType,
                                          std::string bankId, std::string description) {
    OfxAccount account;
    account.serviceType = 1;
    account.accountId = std::move(accountId);
    account.accountType = accountType;
    account.bankId = std::move(bankId);
    account.description = std::move(description);
    return account;
}

// Takes no account type, so accountType stays 0 and the type name reads "Investment: None".
OfxAccount OfxAccount::initInvestmentAccount(std::string accountId, std::string brokerId,
                                             std::string description) {
    OfxAccount account;
    account.serviceType = 3;
    account.accountId = std::move(accountId);
    account.brokerId = std::move(brokerId);
    account.description = std::move(description);
    return account;
}

OfxAccount OfxAccount::initCreditCardAccount(std::string accountId, std::string description) {
    OfxAccount account;
    account.serviceType = 2;
    account.accountId = std::move(accountId);
    account.description = std::move(description);
    return account;
}

// Gives nullopt for a null account and for a stored service type outside 1 to 3, which is how an
// account without a connection shows itself.
std::optional<OfxAccount>
OfxAccount::ofxAccountFromCashFlow(const std::shared_ptr<Balance>& account) {
    if (!account)
        return std::nullopt;
    const Balance::OfxFields& ofx = account->ofx();
    switch (ofx.serviceType) {
    case 1:
        return initBankingAccount(ofx.accountId, ofx.accountType, ofx.bankId, ofx.description);
    case 2:
        return initCreditCardAccount(ofx.accountId, ofx.description);
    case 3:
        return initInvestmentAccount(ofx.accountId, ofx.brokerId, ofx.description);
    default:
        return std::nullopt;
    }
}

std::string OfxAccount::getAccountDisplayName() const {
    if (serviceType == 0)
        return localizedString("EmptyTitle");
    std::string masked = accountId;
    // The size check keeps end() - 4 inside the string. "12345" becomes "X2345"; a number of four
    // characters or fewer is shown whole.
    if (masked.size() >= 5)
        std::fill(masked.begin(), masked.end() - 4, 'X');
    // True for an empty description as well as one of spaces, so both give just the number in
    // parentheses. The unsigned char parameter matters because isspace is undefined for negative
    // values.
    const bool blank = std::all_of(description.begin(), description.end(),
                                   [](unsigned char c) { return std::isspace(c); });
    return blank ? "(" + masked + ")" : description + " (" + masked + ")";
}

std::string OfxAccount::getAccountTypeName() const {
    switch (serviceType) {
    case 1:
        switch (accountType) {
        case 1:
            return "Bank: Checking";
        case 2:
            return "Bank: Saving";
        case 3:
            return "Bank: Money Market";
        case 4:
            return "Bank: Line Of Credit";
        case 5:
            return "Bank: Credit Card";
        default:
            return "Bank: None";
        }
    case 2:
        return "Credit Card";
    case 3:
        switch (accountType) {
        case 6:
            return "Investment: Individual";
        case 7:
            return "Investment: Joint";
        case 8:
            return "Investment: Trust";
        case 9:
            return "Investment: Corporate";
        default:
            return "Investment: None";
        }
    default:
        return "None";
    }
}

// Drops one closing tag at most: "</A></B><X>" gives "</B><X>". Text with no '>' comes back
// unchanged.
std::string OfxAccount::normalizeXmlString(const std::string& text) {
    if (!text.starts_with("</"))
        return text;
    const std::size_t close = text.find('>');
    return close == std::string::npos ? text : text.substr(close + 1);
}

// Reads a decimal comma like a point, whatever the locale: " +12,50" gives 12.5. Text after the
// number is ignored, and text without a number, or with one out of range, gives 0.
double OfxAccount::doubleValueOfx(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    // from_chars accepts a minus sign but neither a plus sign nor leading spaces, so both are
    // skipped by hand.
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() ? value : 0;
}

// An exception from the reader becomes nullopt, so a malformed aggregate costs the caller one
// value and does not fail the whole discovery.
std::optional<std::string> OfxAccount::tryGetValue(const std::string& aggregate,
                                                   const std::string& xPath) {
    try {
        InEBankOFXAggregate reader;
        reader.setAggregate(aggregate);
        reader.setXPath(xPath);
        return reader.XText();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace ledrix
