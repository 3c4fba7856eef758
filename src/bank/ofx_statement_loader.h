// OfxStatementLoader: the bank download of one account of the books. It fetches the account's
// statement from its bank by OFX Direct Connect through the OFX client kit (or reads the demo
// bank's sample), converts the statement into import rows and the bank's balance, and hands them
// to the batch import of the books. A loader serves one download: the account logic makes one on
// its download queue, runs it and reads the count.
//
//   OfxStatementLoader loader;                        // the open profile's books
//   std::optional<DirectConnectError> error;
//   loader.loadTransactionsFromBankForCashFlow(account, &error);
//   int fresh = loader.countImportedTransaction();    // entries that were not yet in the books
//   // loader.logPath(): the exchange's own log ("" when nothing was sent)
//
// Design notes:
//  1. A download that cannot run is an error, never an empty import: an account without a bank
//     or an OFX account record, a service type other than bank (1), card (2) or investment (3),
//     a bank record that fails the checks, a failed request, a demo sample that cannot be fetched
//     or written. Then nothing is imported and the account's statement dates stay as they were.
//     Every error has the domain "OFX_From_Server"; a failed request also carries the masked
//     diagnostic report ("reportData"), which the error handler needs to explain it.
//  2. The request is made with no end date (so the statement runs up to now) and with the
//     account's update-from date as its start only when that lies before now, to the second.
//  3. Each request writes its exchange, masked, to a log file of its own
//     (BaseProvider::getOfxLogFilePathForRequest); the account logic keeps a copy for the account
//     when the download failed and removes the file.
//  4. Conversion: one row per entry, in statement order. An entry whose OFX key (account id,
//     FITID and the account's key) is in the books already becomes an imported, unselected row
//     holding the stored transaction untouched. New rows are imported, cleared transactions with
//     the amount's size and the kind of its sign; a bank XFER is a transfer (the account is the
//     second account of one coming in, the first of one going out); card and investment entries
//     are expenses and incomes by sign. Categories and payees are filled as for statement files.
//  5. A transfer reaches the books with both accounts: before the import the other account is
//     found by the file import's rules (an account named in the memo, the last transfer partner
//     in that direction, any other cash or card account); when the books hold no other account
//     the entry is stored as a plain income or expense of the account.
//  6. The demo bank's sample is fetched from the setting's location, a "file://" or "https://"
//     address only, written atomically to "demo.ofx" in the profile's folder, read from there,
//     and that scratch file is removed on every path.
//  7. The stored transaction-type codes (Ofx::trnType) are synchronised between devices: bank and
//     card kit codes 0 to 18 are stored as they are (9, XFER, is the transfer), any other as 255;
//     investment codes 0 to 18 become 19 to 37, 19 (TRANSFER) becomes 9, 20 (INVBANKTRAN) 38,
//     any other 255.
#pragma once

#include "bank/in_ebank_statement.h"
#include "bank/ofx_account.h"

#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_statement_reader.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class DateFormatter;
}

namespace ledrix {

class Balance;
class BalanceLogic;
class BaseProvider;
class Categories;
class InEBankOFXAggregate;
class OfxBankInfo;
class OfxKeyPartsWithoutFITID;
class OpenDataStore;
struct DirectConnectError;
struct OfxTransaction;

class OfxStatementLoader {
public:
    using Rows = std::vector<std::shared_ptr<OfxTransaction>>;

    // Stored codes of Ofx::trnType (design note 7).
    static constexpr std::int32_t kTransferTrnType = 9;
    static constexpr std::int32_t kUnknownTrnType = 255;

    // With the books of the given store; by default the open profile's.
    explicit OfxStatementLoader(std::shared_ptr<OpenDataStore> store = nullptr);

    // --- Download ------------------------------------------------------------------------------
    // Downloads the account's statement and imports it (design notes 1 to 3). True when the
    // statement was imported; otherwise `error` says why.
    bool loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>& account,
                                             std::optional<DirectConnectError>* error);
    // The rows of the last conversion that were not yet in the books.
    int countImportedTransaction() const;
    // The log of the last request this loader sent; "" when it sent none.
    const std::string& logPath() const { return logPath_; }

    // The statement of the bank for the OFX account, converted for the account: from the demo
    // sample for the demo bank (as a bank statement), else by the service type. None, with
    // `error` set, when no statement could be had.
    std::shared_ptr<InEBankStatement> loadTransactionsFromBank(
        const std::shared_ptr<OfxBankInfo>& bank, const std::optional<OfxAccount>& ofxAccount,
        std::optional<platform::Date> startDate, std::optional<platform::Date> endDate,
        const std::shared_ptr<Balance>& account, std::optional<DirectConnectError>* error);
    // The checks of a bank record before a request: a record, a FID, an ORG, an address (each
    // non-blank) and a password. False, with a code-0 error naming what is missing.
    static bool checkBankInfo(const OfxBankInfo* bank, std::optional<DirectConnectError>* error);
    // One statement request of the kind (bank, card or investment); none, with `error` set, on
    // failure. The log path of the request becomes logPath().
    std::shared_ptr<InEBankStatement>
    loadStatementFromBank(InEBankStatementKind kind, const OfxBankInfo& bank,
                          const OfxAccount& ofxAccount, std::optional<platform::Date> startDate,
                          std::optional<platform::Date> endDate,
                          std::optional<DirectConnectError>* error);
    // The demo bank's sample as a bank statement (design note 6); none, with `error` set, when it
    // cannot be fetched, written or read.
    std::shared_ptr<InEBankStatement> downloadDemo(const OfxBankInfo& bank,
                                                   std::optional<DirectConnectError>* error);
    // The last conversion into the account's books, rows already there left as they are.
    OfxImportResult importTransactionIntoCashFlow(const std::shared_ptr<Balance>& account);
    // The diagnostic report of a request: the bank record (sign-on masked), the OFX account
    // record and the statement's request values, texts and settings (the request masked).
    static std::string createLogInfoWithOfxBankInfo(const OfxBankInfo* bank,
                                                    const OfxAccount* ofxAccount,
                                                    InEBankStatement* statement);
    // The per-account download limit: false when the account's last Direct Connect time in the
    // open profile's settings is now to the instant; otherwise that time becomes now (true).
    static bool checkDailyCashFlowLimitForDirectConnect(const Balance& account);
    // Appends the object unless it is none; a failure to append is dropped.
    template <class T>
    static void addMutableArray(std::vector<std::shared_ptr<T>>& list, std::shared_ptr<T> object) {
        if (!object)
            return;
        try {
            list.push_back(std::move(object));
        } catch (const std::exception&) {
        }
    }

    // --- Conversion ----------------------------------------------------------------------------
    // Fill transactions, ofxAccount, balance and balanceDate from the statement (none: a failed
    // request, giving no rows) for the account, and set `loaded`.
    void loadBankingTransactionsFromStatement(InEBankStatement* statement,
                                              const std::shared_ptr<Balance>& account);
    void loadCreditCardTransactionsFromStatement(InEBankStatement* statement,
                                                 const std::shared_ptr<Balance>& account);
    void loadInvestmentTransactionsFromStatement(InEBankStatement* statement,
                                                 const std::shared_ptr<Balance>& account);

    static std::int32_t bankStatementTransactionTypeForTRNTYPE(int kitCode);
    static std::int32_t investmentStatementTransactionTypeForTRNTYPE(int kitCode);
    // A text beginning with "</" loses everything up to its first ">".
    static std::string normalizeXmlString(std::string_view text);
    // The text at the path of the reader's aggregate; "" when the kit cannot give it.
    static std::string tryGetValue(InEBankOFXAggregate& reader, std::string_view xPath);
    // The formatter of the statement's configured date pattern ("Y" read as "y").
    static void configureDateFormatter(platform::DateFormatter& formatter,
                                       InEBankStatement& statement);
    // An entry's date: its posting date, else its transaction date (investment: trade date,
    // else settlement date), else the statement's end date, else the start of today.
    static platform::Date dateTransactionFromStatement(const InEBankStatement& statement,
                                                       const platform::DateFormatter& formatter,
                                                       int index);
    // The part of an entry's OFX key in the FITID's place: the FITID, else (in statement order)
    // the entry's own key part, as a statement file import makes it.
    static std::string keyFITID(const InEBankStatement& statement, int index,
                                OfxKeyPartsWithoutFITID& keyParts);

    // --- Memo key words ------------------------------------------------------------------------
    // The categories the words of the row's memo point to as key words (the file import's
    // look-up): those on the income side exactly when the row is an income, and among
    // `categoryArray` unless it is empty; repeats kept.
    std::vector<std::shared_ptr<Categories>> keywordsCategoryArrayByCategoryArray(
        const std::vector<std::shared_ptr<Categories>>& categoryArray,
        const OfxTransaction& row) const;
    // The text cut at blanks and line breaks, each piece trimmed, without the pieces
    // shouldSkipWord leaves out; empty for an empty text.
    static std::vector<std::string> wordsArrayFromText(std::string_view text);
    // Whether the word is made only of digits and "#_.,-" (and is not empty).
    static bool shouldSkipWord(std::string_view word);

    Rows& transactions() { return transactions_; }
    const std::optional<OfxAccount>& ofxAccount() const { return ofxAccount_; }
    double balance() const { return balance_; }
    const std::optional<platform::Date>& balanceDate() const { return balanceDate_; }
    // Which of the statement's balances `balance` is (none: the statement gave none); the card
    // rule of the import reads it.
    OfxBalanceKind balanceKind() const { return balanceKind_; }
    bool loaded() const { return loaded_; }
    void setLoaded(bool value) { loaded_ = value; }

    // --- Statement files -----------------------------------------------------------------------
    // Reads the statement file at the path and converts it for the account it belongs to: the
    // account of the latest import (else the one proposed for no category), replaced for bank
    // and investment statements by the account whose OFX account id is the statement's. Returns
    // that account. A file of no known kind is not read; a file the kit cannot read fills
    // `error` (domain "OFX_From_File", the kit's error code and text, "filePath").
    std::shared_ptr<Balance> loadTransactionsFromFile(const std::string& path,
                                                      DirectConnectError* error);
    // The statement the last file read gave, none when it could not be read.
    const std::shared_ptr<InEBankStatement>& statement() const { return statement_; }

private:
    std::shared_ptr<BaseProvider> provider() const;
    std::shared_ptr<BalanceLogic> balances() const;
    void convertStatement(InEBankStatementKind kind, InEBankStatement* statement,
                          const std::shared_ptr<Balance>& account);
    void takeBankBalance(InEBankStatementKind kind, InEBankStatement* statement);
    // Design note 5, before the import.
    void fillTransferAccounts(const std::shared_ptr<Balance>& account);

    std::shared_ptr<OpenDataStore> store_;
    std::shared_ptr<InEBankStatement> statement_;
    Rows transactions_;
    std::optional<OfxAccount> ofxAccount_;
    double balance_ = 0;
    std::optional<platform::Date> balanceDate_;
    OfxBalanceKind balanceKind_ = OfxBalanceKind::none;
    bool loaded_ = false;
    std::string logPath_;
};

} // namespace ledrix
