// The download half of OfxStatementLoader: the checks of the bank record, the statement requests
// of each kind, the demo bank's sample, the diagnostic report of a failed request and the import
// of the converted statement (design notes 1, 2, 3 and 6 of ofx_statement_loader.h).
#include "bank/ofx_statement_loader.h"

#include "bank/in_ebank_request.h"
#include "bank/ofx_bank_info.h"

#include "exchange/import/ofx_file_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/text_lookup.h"

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/path.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ledrix {
namespace {

// Written in place of an empty value, so that a report shows the field was empty rather than cut
// off.
constexpr std::string_view kDownloadEmptyMarker = "emptyOrNil";
constexpr const char* kDemoScratchName = "demo.ofx";

std::string downloadReportValue(const std::string& value) {
    return value.empty() ? std::string(kDownloadEmptyMarker) : value;
}

// Tells whether a secret was present without showing it: an empty one gives the marker, anything
// else the same fixed mask whatever its length.
std::string downloadMaskedValue(const std::string& value) {
    return std::string(value.empty() ? kDownloadEmptyMarker : kOfxMaskedValue);
}

// The localised text of the key with its one "%@" filled.
std::string localizedWithValue(const char* key, const std::string& value) {
    // Replaces the first "%@" alone; a text without the mark is returned as it is, and the value
    // is then not shown. "Empty: %@" with "FID" gives "Empty: FID".
    std::string text = localizedString(key);
    if (const std::size_t mark = text.find("%@"); mark != std::string::npos)
        text.replace(mark, 2, value);
    return text;
}

// True for an empty text too, since all_of holds on an empty range. The cast in the lambda's
// parameter matters: isspace is undefined for negative char values, which UTF-8 bytes can give.
bool isBlankText(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

// Code 0 stands for failures found by this program; a kit failure passes the kit's own code.
DirectConnectError downloadError(std::string description, std::int64_t code = 0) {
    DirectConnectError error;
    error.domain = "OFX_From_Server";
    error.code = code;
    error.localizedDescription = std::move(description);
    return error;
}

// Callers may pass a null pointer when they don't want the reason.
void setDownloadError(std::optional<DirectConnectError>* error, DirectConnectError made) {
    if (error)
        *error = std::move(made);
}

std::string requestReportHeading(InEBankStatementKind kind) {
    // The switch has no default, so a compiler can warn when a kind is added; bank leaves it to
    // reach the common return.
    switch (kind) {
    case InEBankStatementKind::creditCard:
        return "Error in loadCreditCardTransactionsFromBank\n";
    case InEBankStatementKind::investment:
        return "Error in loadInvestmentTransactionsFromBank\n";
    case InEBankStatementKind::bank:
        break;
    }
    return "Error in loadBankingTransactionsFromBank\n";
}

// The bank request's account type of an OFX account record's type code.
int requestAccountTypeOf(std::int32_t accountType) {
    // The two numberings are not the same: record code 4 becomes request code 3. Codes outside 2
    // to 5, 0 and 1 among them, ask for a checking account.
    switch (accountType) {
    case 2:
        return 1; // SAVINGS
    case 3:
        return 2; // MONEYMRKT
    case 4:
        return 3; // CREDITLINE
    case 5:
        return 4; // a bank account used as a credit card
    default:
        return 0; // CHECKING
    }
}

// The scratch copy of the demo sample, written atomically; once written it is removed whichever
// way the download ends (what else lies at the path is not its to remove).
class DemoScratchFile {
public:
    explicit DemoScratchFile(std::string path) : path_(std::move(path)) {}
    ~DemoScratchFile() {
        if (written_)
            platform::FileManager::defaultManager().removeItemAtPath(path_);
    }
    // Copying is ruled out because each copy would remove the file in its destructor, possibly
    // while the other still needs it.
    DemoScratchFile(const DemoScratchFile&) = delete;
    DemoScratchFile& operator=(const DemoScratchFile&) = delete;
    const std::string& path() const { return path_; }
    bool write(const platform::Bytes& contents, std::string* error) {
        // The result decides what the destructor does: after a failed write written_ is false and
        // nothing at the path is removed.
        written_ = platform::FileManager::defaultManager().writeAtomically(path_, contents, error);
        return written_;
    }

private:
    std::string path_;
    bool written_ = false;
};

// The demo sample's bytes from a "file://" or "https://" location; none, with the reason, for
// any other location or a failed read.
std::optional<platform::Bytes> fetchDemoSample(const std::string& location, std::string& reason) {
    std::string scheme = location.substr(0, location.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme == "file" && location.size() > 7 && location.compare(4, 3, "://") == 0) {
        const std::string path = location.substr(7);
        auto& files = platform::FileManager::defaultManager();
        // The size is checked before reading, so an oversized file is not pulled into memory. When
        // the size can't be found the read below goes ahead and supplies the error text.
        const auto size = files.fileSizeAtPath(path);
        if (size && *size > kMaximumOfxAnswerBytes) {
            reason = "The demo statement '" + path + "' is larger than 16 MiB.";
            return std::nullopt;
        }
        std::string error;
        auto bytes = files.contentsAtPath(path, &error);
        if (!bytes)
            reason = "The demo statement '" + path + "' could not be read: " + error;
        return bytes;
    }
    if (scheme == "https") {
        platform::HttpRequest request{.url = location};
        request.connectTimeout = kOfxConnectTimeout;
        request.timeout = kOfxTotalTimeout;
        // The same limit as for a file.
        request.maxBodySize = kMaximumOfxAnswerBytes;
        request.httpsOnly = true;
        request.headers.emplace_back("Cache-Control", "no-cache");
        platform::HttpClient::Result answer =
            platform::HttpClient::shared().sendSynchronously(std::move(request));
        if (answer.error) {
            reason = "The demo statement could not be fetched: " + answer.error->message;
            return std::nullopt;
        }
        // Any status but 200 counts as a failure, so an error page's body is not handed to the OFX
        // reader as a sample.
        if (answer.response.statusCode != 200) {
            reason = "The demo statement could not be fetched: HTTP error " +
                     std::to_string(answer.response.statusCode);
            return std::nullopt;
        }
        return std::move(answer.response.body);
    }
    reason = "The demo statement's location '" + location +
             "' is neither a file:// nor an https:// address.";
    return std::nullopt;
}

} // namespace

// Checks run in a fixed order and the first problem found is the one reported. The null test must
// come first, since the others dereference the bank. On success the error is left as it was. The
// demo bank goes through the same checks, so it too needs a FID, ORG, address and password.
bool OfxStatementLoader::checkBankInfo(const OfxBankInfo* bank,
                                       std::optional<DirectConnectError>* error) {
    std::string text;
    // Two lookups: the title of the empty field is localised first, then put into the general
    // "empty item" message.
    const auto emptyItem = [](const char* titleKey) {
        return localizedWithValue("ErrorEmptyItem", localizedString(titleKey));
    };
    if (!bank)
        text = "Incorrect bank information.";
    else if (isBlankText(bank->fiId))
        text = emptyItem("FIIDCellTitle");
    else if (isBlankText(bank->fiOrg))
        text = emptyItem("FIOrgCellTitle");
    else if (isBlankText(bank->fiUrl))
        text = emptyItem("FIUrlCellTitle");
    else if (bank->ofxPassword.empty())
        text = localizedString("DirectConnectEmptyPasswordMessage");
    else
        return true;
    setDownloadError(error, downloadError(std::move(text)));
    return false;
}

// The complete run for one account: build the bank and OFX account from its Direct Connect fields,
// download and convert, then import into the same account. True means the import succeeded as
// well; on false the error holds the first failure.
bool OfxStatementLoader::loadTransactionsFromBankForCashFlow(
    const std::shared_ptr<Balance>& account, std::optional<DirectConnectError>* error) {
    std::optional<DirectConnectError> failure;
    // Cleared before any check, so that a run that stops early doesn't leave the log path or rows
    // of the previous one.
    logPath_.clear();
    transactions_.clear();
    if (!account) {
        setDownloadError(error, downloadError(localizedString("DirectConnectNoConnectionMessage")));
        return false;
    }
    const std::shared_ptr<OfxBankInfo> bank = OfxBankInfo::ofxBankInfoFromCashFlow(account);
    const std::optional<OfxAccount> ofxAccount = OfxAccount::ofxAccountFromCashFlow(account);
    const std::int32_t serviceType = account->ofx().serviceType;
    // A service type was set but yields no OFX account, so the message names that type. With type
    // 0 nothing was chosen, and loadTransactionsFromBank gives the plainer "no connection" message
    // instead.
    if (bank && !ofxAccount && serviceType != 0) {
        setDownloadError(error,
                         downloadError(localizedWithValue("DirectConnectUnknownServiceMessage",
                                                          std::to_string(serviceType))));
        return false;
    }
    // The outcome is read from the failure, not the returned statement; each path there that
    // returns null also sets it. No end date is given, so the request runs up to now.
    loadTransactionsFromBank(bank, ofxAccount, account->ofx().updateFromDate, std::nullopt, account,
                             &failure);
    if (!failure) {
        const OfxImportResult imported = importTransactionIntoCashFlow(account);
        if (!imported.ok) {
            // After a failed import the rows are dropped, so callers don't take them for entries
            // that reached the books.
            transactions_.clear();
            failure = downloadError(
                localizedWithValue("DirectConnectImportFailedMessage", imported.error));
        }
    }
    if (failure) {
        setDownloadError(error, std::move(*failure));
        return false;
    }
    if (error)
        error->reset();
    return true;
}

// Downloads and converts without importing. A null result comes with an error, if the caller asked
// for one, and the conversion is then skipped.
std::shared_ptr<InEBankStatement> OfxStatementLoader::loadTransactionsFromBank(
    const std::shared_ptr<OfxBankInfo>& bank, const std::optional<OfxAccount>& ofxAccount,
    std::optional<platform::Date> startDate, std::optional<platform::Date> endDate,
    const std::shared_ptr<Balance>& account, std::optional<DirectConnectError>* error) {
    // Set again by convertStatement at its end, so it stays false on each early return below.
    loaded_ = false;
    if (error)
        error->reset();
    if (!bank || !ofxAccount) {
        // A bank account, card or brokerage the books cannot name to a bank: nothing to ask.
        setDownloadError(error, downloadError(localizedString("DirectConnectNoConnectionMessage")));
        return nullptr;
    }
    std::optional<DirectConnectError> failure;
    std::shared_ptr<InEBankStatement> statement;
    InEBankStatementKind kind = InEBankStatementKind::bank;
    // Tested before the service type, which a demo download ignores: its sample is always
    // converted as a bank statement. An OFX account is still required by the check above.
    if (bank->isDemoBankInfo()) {
        statement = downloadDemo(*bank, &failure);
    } else {
        // The service type selects the request and also the conversion: 1 bank, 2 credit card, 3
        // investment. The two must agree, because each statement kind fills different fields.
        switch (ofxAccount->serviceType) {
        case 1:
            kind = InEBankStatementKind::bank;
            break;
        case 2:
            kind = InEBankStatementKind::creditCard;
            break;
        case 3:
            kind = InEBankStatementKind::investment;
            break;
        default:
            setDownloadError(
                error, downloadError(localizedWithValue("DirectConnectUnknownServiceMessage",
                                                        std::to_string(ofxAccount->serviceType))));
            return nullptr;
        }
        statement = loadStatementFromBank(kind, *bank, *ofxAccount, startDate, endDate, &failure);
    }
    if (failure) {
        // A local failure is collected first and passed on here, so the test works even when the
        // caller gave no error pointer.
        setDownloadError(error, std::move(*failure));
        return nullptr;
    }
    convertStatement(kind, statement.get(), account);
    return statement;
}

// Sends one request to the bank: sign-on, then the account's identity, the date range and the log,
// and last getStatement. The order matters in that everything must be set before getStatement
// runs. Errors of the kit end here as a DirectConnectError with a report.
std::shared_ptr<InEBankStatement> OfxStatementLoader::loadStatementFromBank(
    InEBankStatementKind kind, const OfxBankInfo& bank, const OfxAccount& ofxAccount,
    std::optional<platform::Date> startDate, std::optional<platform::Date> endDate,
    std::optional<DirectConnectError>* error) {
    if (!checkBankInfo(&bank, error))
        return nullptr;
    const std::shared_ptr<InEBankStatement> statement = makeInEBankStatement(kind);
    statement->config("OFXDateFormat=YYYYMMddHHmmss");
    // The setters share the try block with the request, so a value refused by the kit is reported
    // in the same way as a failed connection.
    try {
        statement->setFIId(bank.fiId);
        statement->setFIOrganization(bank.fiOrg);
        statement->setFIUrl(bank.fiUrl);
        statement->setOFXUser(bank.ofxUser);
        statement->setOFXPassword(bank.ofxPassword);
        statement->setOFXAppId(bank.ofxAppId);
        statement->setOFXAppVersion(bank.ofxAppVersion);
        // Each kind identifies the account differently: a bank account needs its bank id and type,
        // an investment account its broker id, and a card its number alone, which the OFX account
        // keeps in accountId.
        switch (kind) {
        case InEBankStatementKind::bank:
            statement->setAccountId(ofxAccount.accountId);
            statement->setAccountType(requestAccountTypeOf(ofxAccount.accountType));
            statement->setBankId(ofxAccount.bankId);
            break;
        case InEBankStatementKind::creditCard:
            statement->setCardNumber(ofxAccount.accountId);
            break;
        case InEBankStatementKind::investment:
            statement->setAccountId(ofxAccount.accountId);
            statement->setBrokerId(ofxAccount.brokerId);
            break;
        }
        platform::DateFormatter formatter; // the device's zone
        configureDateFormatter(formatter, *statement);
        const platform::Date now = platform::Date::now();
        // Whole seconds, as the bank's dates are: a start of "now" asks for nothing new.
        const bool startsBeforeNow =
            startDate && std::floor(timeInterval(*startDate)) < std::floor(timeInterval(now));
        statement->setStartDate(startsBeforeNow ? formatter.stringFromDate(*startDate) : "");
        // Both dates are written by the one formatter, so they share the statement's pattern and
        // the device's time zone.
        statement->setEndDate(formatter.stringFromDate(endDate.value_or(now)));
        switch (kind) {
        case InEBankStatementKind::bank:
            statement->setIncludeImages(false);
            break;
        case InEBankStatementKind::creditCard:
            break;
        case InEBankStatementKind::investment:
            statement->setIncludeTransactions(true);
            statement->setIncludeBalances(true);
            break;
        }
        // The path is kept before the request starts, so that the log can be found after a failure
        // too.
        logPath_ = BaseProvider::getOfxLogFilePathForRequest();
        statement->config("OFXLog=" + logPath_);
        statement->getStatement();
    } catch (const OfxKitError& failure) {
        // The kit's own code and text are preferred. A code of 0 means the statement recorded no
        // error, and the exception's text is used in its place.
        const int code = statement->lastErrorCode();
        DirectConnectError made =
            downloadError(code != 0 ? statement->lastError() : std::string(failure.what()), code);
        // The report is made while the statement still exists, since it includes the request, the
        // response and the server's message. The exception's text is masked because it may quote
        // what was sent.
        made.userInfo["reportData"] =
            requestReportHeading(kind) + "Error: " + maskOfxSecrets(failure.what()) + "\n" +
            createLogInfoWithOfxBankInfo(&bank, &ofxAccount, statement.get());
        setDownloadError(error, std::move(made));
        return nullptr;
    }
    return statement;
}

// Takes the demo bank's address as the location of a sample file, fetches it, and lets the kit
// read it from a scratch copy in the profile's folder. No bank request is made; the result is then
// converted like a downloaded statement.
std::shared_ptr<InEBankStatement>
OfxStatementLoader::downloadDemo(const OfxBankInfo& bank,
                                 std::optional<DirectConnectError>* error) {
    if (!checkBankInfo(&bank, error))
        return nullptr;
    const std::shared_ptr<InEBankStatement> statement =
        makeInEBankStatement(InEBankStatementKind::bank);
    statement->config("OFXDateFormat=YYYYMMddHHmmss");
    statement->config("CodePage=4");
    // Used for a failed fetch and a failed parse alike. When the statement holds no error of its
    // own, as after a failed fetch, the given reason becomes the message; the report carries the
    // reason in both cases and has no OFX account to show.
    const auto failedRead = [&](const std::string& reason) {
        DirectConnectError made =
            downloadError(statement->lastErrorCode() != 0 ? statement->lastError() : reason,
                          statement->lastErrorCode());
        made.userInfo["reportData"] = requestReportHeading(InEBankStatementKind::bank) +
                                      "Error: " + reason + "\n" +
                                      createLogInfoWithOfxBankInfo(&bank, nullptr, statement.get());
        setDownloadError(error, std::move(made));
    };

    std::string reason;
    const std::optional<platform::Bytes> sample = fetchDemoSample(bank.fiUrl, reason);
    if (!sample) {
        failedRead(reason);
        return nullptr;
    }
    // The loader's own store comes first, the currently open one second. One is needed because the
    // scratch file is written into its folder.
    const std::shared_ptr<OpenDataStore> store = store_ ? store_ : openDataStore();
    if (!store) {
        setDownloadError(error, downloadError(localizedWithValue("DirectConnectDemoWriteMessage",
                                                                 "no profile is open")));
        return nullptr;
    }
    // Declared outside the try block so that the file exists until the function returns. The
    // destructor then removes it on success as well as failure, so the kit must have finished
    // reading it by the time the statement reaches the caller.
    DemoScratchFile scratch(
        platform::appendingPathComponent(store->accountPath(), kDemoScratchName));
    std::string writeError;
    if (!scratch.write(*sample, &writeError)) {
        setDownloadError(
            error, downloadError(localizedWithValue("DirectConnectDemoWriteMessage", writeError)));
        return nullptr;
    }
    try {
        statement->readOFXDataFile(scratch.path());
    } catch (const OfxKitError& failure) {
        failedRead(failure.what());
        return nullptr;
    }
    return statement;
}

// Hands the converted rows and the bank's balance to the file import. It relies on the members
// filled by convertStatement, so a conversion has to come before it.
OfxImportResult
OfxStatementLoader::importTransactionIntoCashFlow(const std::shared_ptr<Balance>& account) {
    const std::shared_ptr<BaseProvider> store = provider();
    auto files = store ? store->getLogicForType<OfxFile>() : nullptr;
    if (!files || !account) {
        // Without a profile or account the result carries the reason and the books are not
        // touched.
        OfxImportResult none;
        none.error = "there is no open profile or no account to import into";
        return none;
    }
    // Must precede the import: transfers still have an open side after the conversion, and this
    // finds the other account or turns them back into income or expense.
    fillTransferAccounts(account);
    return files->importArray(transactions_, false, platform::Date::now(), account,
                              ofxAccount_ ? ofxAccount_->accountId : std::string(), balanceDate_,
                              balance_, balanceKind_);
}

// Builds a plain text report of one "name: value" pair per line, from whichever of the three parts
// are given. The stored bank and account come first and the statement's values after them, so that
// what the books hold can be compared with what was sent. User name and password appear masked.
std::string OfxStatementLoader::createLogInfoWithOfxBankInfo(const OfxBankInfo* bank,
                                                             const OfxAccount* ofxAccount,
                                                             InEBankStatement* statement) {
    std::string report;
    if (bank) {
        report += "institutionId: " + std::to_string(bank->institutionId) + "\n";
        report += "bankName: " + downloadReportValue(bank->bankName) + "\n";
        report += "fiId: " + downloadReportValue(bank->fiId) + "\n";
        report += "fiOrganization: " + downloadReportValue(bank->fiOrg) + "\n";
        report += "fiUrl: " + downloadReportValue(bank->fiUrl) + "\n";
        report += "ofxUser: " + downloadMaskedValue(bank->ofxUser) + "\n";
        report += "ofxPassword: " + downloadMaskedValue(bank->ofxPassword) + "\n";
        report += "ofxAppId: " + downloadReportValue(bank->ofxAppId) + "\n";
        report += "ofxAppVersion: " + downloadReportValue(bank->ofxAppVersion) + "\n";
    } else {
        report += "OfxBankInfo is nil\n";
    }
    if (ofxAccount) {
        report += "serviceType: " + std::to_string(ofxAccount->serviceType) + "\n";
        report += "accountId: " + downloadReportValue(ofxAccount->accountId) + "\n";
        report += "accountType: " + std::to_string(ofxAccount->accountType) + "\n";
        report += "bankId: " + downloadReportValue(ofxAccount->bankId) + "\n";
        report += "brokerId: " + downloadReportValue(ofxAccount->brokerId) + "\n";
        report += "description: " + downloadReportValue(ofxAccount->description) + "\n";
    } else {
        report += "ofxAccount is nil\n";
    }
    // The earlier parts are still returned, so a failure before any statement existed can be
    // reported.
    if (!statement)
        return report + "statment is nil";
    InEBankStatement& values = *statement;
    switch (statement->kind()) {
    case InEBankStatementKind::bank:
        report += "bankStatement\n";
        break;
    case InEBankStatementKind::creditCard:
        report += "ccStatement\n";
        break;
    case InEBankStatementKind::investment:
        report += "invStatement\n";
        break;
    }
    report += "FIId: " + statement->FIId() + "\n";
    report += "FIOrganization: " + statement->FIOrganization() + "\n";
    report += "FIUrl: " + statement->FIUrl() + "\n";
    report += "startDate: " + statement->startDate() + "\n";
    report += "endDate: " + statement->endDate() + "\n";
    switch (statement->kind()) {
    case InEBankStatementKind::bank:
        report += "accountId: " + statement->accountId() + "\n";
        report += "accountType: " + statement->accountType() + "\n";
        report += "bankId: " + statement->bankId() + "\n";
        break;
    // The card number is listed under the same label as the other kinds' account id, which keeps
    // the report's layout uniform.
    case InEBankStatementKind::creditCard:
        report += "accountId: " + statement->cardNumber() + "\n";
        break;
    case InEBankStatementKind::investment:
        report += "accountId: " + statement->accountId() + "\n";
        report += "brokerId: " + statement->brokerId() + "\n";
        break;
    }
    // The kit keeps its texts masked; masking again costs little and guards the report.
    if (!statement->OFXRequest().empty())
        report += "OFXRequest:\n" + maskOfxSecrets(statement->OFXRequest()) + "\n";
    // Like the request, the response gets a section only when there is one; a connection that
    // failed early leaves it out.
    if (!statement->OFXResponse().empty())
        report += "OFXResponse:\n" + maskOfxSecrets(statement->OFXResponse()) + "\n";
    report += "DateFormat: " + values.config("DateFormat") + "\n";
    report += "ServerMessage: " + values.config("ServerMessage") + "\n";
    report += "OFXLog: " + values.config("OFXLog") + "\n";
    return report;
}

bool OfxStatementLoader::checkDailyCashFlowLimitForDirectConnect(const Balance& account) {
    const platform::Date now = platform::Date::now();
    const std::shared_ptr<BaseSettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    // Without a settings handler there is no earlier date to compare with and nowhere to keep a
    // new one, so the download is allowed.
    if (!settings)
        return true;
    if (settings->lastDirectConnectDateForCashFlowPK(account.primaryKey()) == now)
        return false;
    // The date is recorded when permission is given, before any download has run, so this call is
    // more than a query and a later failure doesn't take the record back.
    settings->setLastDirectConnectDateForCashFlowPK(now, account.primaryKey());
    return true;
}

} // namespace ledrix
