// The request side of the kit's statements: the statement message set of each kind and
// getStatement, which posts it and reads the answer into the statement.
#include "bank/in_ebank_statement.h"

#include <array>

namespace ledrix {
namespace {

// ACCTTYPE by the request's type 0 to 4; 4, a bank account used as a credit card, has no OFX
// 1.0.2 value of its own and goes as the nearest, CREDITLINE.
std::string_view ofxRequestAccountType(int type) {
    constexpr std::array<std::string_view, 5> kTypes = {"CHECKING", "SAVINGS", "MONEYMRKT",
                                                        "CREDITLINE", "CREDITLINE"};
    return type >= 0 && type < static_cast<int>(kTypes.size())
               ? kTypes[static_cast<std::size_t>(type)]
               : kTypes[0];
}

} // namespace

std::string InEBankStatement::statementMessageSet() const {
    std::string range = "<INCTRAN>\r\n";
    if (!requestStartDate_.empty())
        range += ofxElement("DTSTART", request_.ofxDate(requestStartDate_));
    if (!requestEndDate_.empty())
        range += ofxElement("DTEND", request_.ofxDate(requestEndDate_));
    range += ofxElement("INCLUDE", kind_ == InEBankStatementKind::investment
                                       ? (includeTransactions_ ? "Y" : "N")
                                       : "Y");
    range += "</INCTRAN>\r\n";

    std::string text;
    const std::string transactionUid = ofxElement("TRNUID", InEBankRequest::newTransactionUid());
    switch (kind_) {
    case InEBankStatementKind::bank:
        text =
            "<BANKMSGSRQV1>\r\n<STMTTRNRQ>\r\n" + transactionUid + "<STMTRQ>\r\n<BANKACCTFROM>\r\n";
        text += ofxElement("BANKID", requestBankId_);
        text += ofxElement("ACCTID", requestAccountId_);
        text += ofxElement("ACCTTYPE", ofxRequestAccountType(requestAccountType_));
        // OFX 1.0.2 has no element that asks for check images: setIncludeImages is kept for its
        // callers, who only ever ask for none, and sends nothing.
        text += "</BANKACCTFROM>\r\n" + range;
        text += "</STMTRQ>\r\n</STMTTRNRQ>\r\n</BANKMSGSRQV1>\r\n";
        break;
    case InEBankStatementKind::creditCard:
        text = "<CREDITCARDMSGSRQV1>\r\n<CCSTMTTRNRQ>\r\n" + transactionUid +
               "<CCSTMTRQ>\r\n<CCACCTFROM>\r\n";
        text += ofxElement("ACCTID", requestAccountId_);
        text += "</CCACCTFROM>\r\n" + range;
        text += "</CCSTMTRQ>\r\n</CCSTMTTRNRQ>\r\n</CREDITCARDMSGSRQV1>\r\n";
        break;
    case InEBankStatementKind::investment:
        text = "<INVSTMTMSGSRQV1>\r\n<INVSTMTTRNRQ>\r\n" + transactionUid +
               "<INVSTMTRQ>\r\n<INVACCTFROM>\r\n";
        text += ofxElement("BROKERID", requestBrokerId_);
        text += ofxElement("ACCTID", requestAccountId_);
        text += "</INVACCTFROM>\r\n" + range;
        text += ofxElement("INCOO", "N");
        text += "<INCPOS>\r\n";
        text += ofxElement("INCLUDE", "Y");
        text += "</INCPOS>\r\n";
        text += ofxElement("INCBAL", includeBalances_ ? "Y" : "N");
        text += "</INVSTMTRQ>\r\n</INVSTMTTRNRQ>\r\n</INVSTMTMSGSRQV1>\r\n";
        break;
    }
    return text;
}

void InEBankStatement::getStatement() {
    tree_.reset();
    entries_.clear();
    std::string answer;
    try {
        std::string messages;
        try {
            messages = statementMessageSet();
        } catch (const OfxKitError& failure) {
            request_.fail(0, std::string("cannot send the OFX request: ") + failure.what());
        }
        answer = request_.post(messages);
    } catch (const OfxKitError&) {
        fail(request_.lastErrorCode(), request_.lastError());
    }
    readOFXData(answer);
}

} // namespace ledrix
