// The OFX client kit's statements: one bank, credit-card or investment statement as a bank's OFX
// server answers it or a statement file holds it, read into an OfxTree and offered through the
// kit's getters. The bank download converts such an object into import rows; the import file
// list reads a statement file's facts from one.
//
//   auto statement = InEBankBankStatement::bankstatement();
//   statement->config("CodePage=4");                 // detect UTF-8 or the declared set per run
//   statement->config("OFXDateFormat=yyyyMMdd");     // the pattern of the date getters
//   statement->readOFXDataFile(path);                // throws OfxKitError
//   for (int i = 0; i < statement->txCount(); ++i)
//       use(statement->txFITID(i), statement->txAmount(i), statement->txDatePosted(i));
//
// Rules a reader of this file should know:
//  1. Getters give "" for what the statement does not hold. Entry getters throw OfxKitError for
//     an index outside 0 ..< txCount.
//  2. Dates: an OFX date text is read as a wall-clock time of the device's zone with the bracketed
//     zone ignored (the statement file reader's reading), then written in the configured pattern
//     ("OFXDateFormat", by default "yyyyMMddHHmmss"; a "Y" of the pattern means the calendar
//     year, as callers read it back). An unreadable date gives "".
//  3. Amounts are the texts the bank wrote (doubleValueOfx reads them).
//  4. readOFXDataFile / readOFXData throw when the document cannot be read, when it is not a
//     statement of the object's kind, or when the bank reports an error status; lastErrorCode
//     then holds the OFX status code (0 when the failure was no status) and lastError the text.
//     Status errors read "OFX server error (<code>): <message>".
//  5. Of several statements of the kind only the first is read.
//  6. Requests (in_ebank_statement_request.cpp): the sign-on and account setters, then
//     getStatement, which posts the statement request through InEBankRequest and reads the answer
//     as readOFXData does. Account types of a bank request are 0 CHECKING, 1 SAVINGS, 2 MONEYMRKT,
//     3 CREDITLINE and 4 a bank account used as a credit card, which OFX 1.0.2 has no ACCTTYPE for:
//     it is sent as CREDITLINE. DTSTART is left out for a start date of "".
//  7. txType numbers (written out in in_ebank_statement.cpp): bank and card TRNTYPE texts from 0
//     in the OFX order (CREDIT 0 ... XFER 9 ... OTHER 17), an unknown text 19; investment
//     transactions from BUYDEBT 0 in the OFX order to SPLIT 18, TRANSFER 19, INVBANKTRAN 20.
#pragma once

#include "bank/in_ebank_request.h"
#include "bank/ofx_tree.h"

#include "platform/foundation/date_formatter.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ledrix {

enum class InEBankStatementKind { bank, creditCard, investment };

class InEBankStatement {
public:
    virtual ~InEBankStatement();

    // "Name=Value" sets a setting ("CodePage=4", "OFXDateFormat=<pattern>") and gives ""; a name
    // alone gives its value ("DateFormat" gives the date pattern).
    std::string config(std::string_view setting);

    void readOFXDataFile(const std::string& path);
    // The same from a document in memory (a bank's answer, a test's text).
    void readOFXData(std::string_view bytes);

    InEBankStatementKind kind() const { return kind_; }

    std::string FIId() const;
    std::string FIOrganization() const;
    std::string FIUrl() const;
    std::string startDate() const;
    std::string endDate() const;
    std::string accountId() const;
    std::string accountType() const;
    std::string bankId() const;
    std::string cardNumber() const;
    std::string brokerId() const;
    std::string currency() const;

    int txCount() const { return static_cast<int>(entries_.size()); }
    std::string txFITID(int index) const;
    int txType(int index) const;
    std::string txAmount(int index) const;
    std::string txTotal(int index) const;
    std::string txCheckNumber(int index) const;
    std::string txPayeeName(int index) const;
    std::string txName(int index) const;
    std::string txMemo(int index) const;
    std::string txDatePosted(int index) const;
    std::string txDate(int index) const;
    std::string txDateSettle(int index) const;
    std::string txAggregate(int index) const;

    std::string availableBalance() const;
    std::string availableBalanceDate() const;
    std::string ledgerBalance() const;
    std::string ledgerBalanceDate() const;
    std::string availableCash() const;

    int lastErrorCode() const { return lastErrorCode_; }
    const std::string& lastError() const { return lastError_; }

    // --- Requests ------------------------------------------------------------------------------
    void setFIId(std::string value) { request_.setFIId(std::move(value)); }
    void setFIOrganization(std::string value) { request_.setFIOrganization(std::move(value)); }
    void setFIUrl(std::string value) { request_.setFIUrl(std::move(value)); }
    void setOFXUser(std::string value) { request_.setOFXUser(std::move(value)); }
    void setOFXPassword(std::string value) { request_.setOFXPassword(std::move(value)); }
    void setOFXAppId(std::string value) { request_.setOFXAppId(std::move(value)); }
    void setOFXAppVersion(std::string value) { request_.setOFXAppVersion(std::move(value)); }
    void setAccountId(std::string value) { requestAccountId_ = std::move(value); }
    void setAccountType(int type) { requestAccountType_ = type; }
    void setBankId(std::string value) { requestBankId_ = std::move(value); }
    void setCardNumber(std::string value) { requestAccountId_ = std::move(value); }
    void setBrokerId(std::string value) { requestBrokerId_ = std::move(value); }
    void setStartDate(std::string dateText) { requestStartDate_ = std::move(dateText); }
    void setEndDate(std::string dateText) { requestEndDate_ = std::move(dateText); }
    void setIncludeImages(bool include) { includeImages_ = include; }
    void setIncludeTransactions(bool include) { includeTransactions_ = include; }
    void setIncludeBalances(bool include) { includeBalances_ = include; }
    // Sends the statement request and reads the answer; throws OfxKitError.
    void getStatement();
    // The message set of the statement request (without the sign-on); throws OfxKitError for a
    // value or date that cannot be sent.
    std::string statementMessageSet() const;
    const std::string& OFXRequest() const { return request_.OFXRequest(); }
    const std::string& OFXResponse() const { return request_.OFXResponse(); }

    // The txType code of a bank or card TRNTYPE text, and of an investment transaction's element.
    static int bankTransactionType(std::string_view trnType);
    static int investmentTransactionType(std::string_view elementName);

protected:
    explicit InEBankStatement(InEBankStatementKind kind) : kind_(kind) {}

private:
    [[noreturn]] void fail(int code, const std::string& message);
    void readTree(std::string_view bytes);
    OfxTree::Node entry(int index) const;
    // The text of the first element of that name below the node.
    std::string_view textBelow(OfxTree::Node node, std::string_view name) const;
    // The text of the holder's child at the path ("NAME", "PAYEE/NAME"); "" when absent.
    std::string_view textOf(OfxTree::Node holder, std::string_view path) const;
    std::string formattedDate(std::string_view ofxText) const;
    std::string datePattern() const;

    InEBankStatementKind kind_;
    std::map<std::string, std::string, std::less<>> settings_;
    InEBankRequest request_;
    std::string requestAccountId_, requestBankId_, requestBrokerId_;
    std::string requestStartDate_, requestEndDate_;
    int requestAccountType_ = 0;
    bool includeImages_ = false;
    bool includeTransactions_ = true;
    bool includeBalances_ = true;
    std::optional<OfxTree> tree_;
    OfxTree::Node signOn_ = OfxTree::kNoNode;
    OfxTree::Node statement_ = OfxTree::kNoNode;
    OfxTree::Node accountFrom_ = OfxTree::kNoNode;
    OfxTree::Node transactionList_ = OfxTree::kNoNode;
    std::vector<OfxTree::Node> entries_;
    int lastErrorCode_ = 0;
    std::string lastError_;
    mutable std::unordered_map<std::string, std::string> formattedDates_;
    mutable std::unique_ptr<platform::DateFormatter> dateFormatter_;
};

class InEBankBankStatement : public InEBankStatement {
public:
    static std::shared_ptr<InEBankBankStatement> bankstatement();
    InEBankBankStatement() : InEBankStatement(InEBankStatementKind::bank) {}
};

class InEBankCCStatement : public InEBankStatement {
public:
    static std::shared_ptr<InEBankCCStatement> ccstatement();
    InEBankCCStatement() : InEBankStatement(InEBankStatementKind::creditCard) {}
};

class InEBankInvStatement : public InEBankStatement {
public:
    static std::shared_ptr<InEBankInvStatement> invstatement();
    InEBankInvStatement() : InEBankStatement(InEBankStatementKind::investment) {}
};

// The statement object of a kind: bank, credit card or investment.
std::shared_ptr<InEBankStatement> makeInEBankStatement(InEBankStatementKind kind);

} // namespace ledrix
