#pragma once
// The text of a one-account bank statement (SGML, account "ACC-1", January 2024) for the import
// screens' tests: one entry a line and the available balance.
#include <string>
#include <vector>

namespace ledrix::test {

struct StatementLine {
    std::string date;
    std::string amount;
    std::string fitid;
    std::string memo = "MEMO";
    std::string name = "SHOP";
};

inline std::string bankStatementText(const std::vector<StatementLine>& lines,
                                     const std::string& balance) {
    std::string text = "OFXHEADER:100\nDATA:OFXSGML\nCHARSET:1252\n\n<OFX><SIGNONMSGSRSV1><SONRS>"
                       "<STATUS><CODE>0<SEVERITY>INFO</STATUS></SONRS></SIGNONMSGSRSV1>"
                       "<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><ACCTID>ACC-1"
                       "</BANKACCTFROM><BANKTRANLIST><DTSTART>20240101<DTEND>20240131\n";
    for (const auto& line : lines)
        text += "<STMTTRN><TRNTYPE>OTHER<DTPOSTED>" + line.date + "<TRNAMT>" + line.amount +
                "<FITID>" + line.fitid + "<NAME>" + line.name + "<MEMO>" + line.memo +
                "</STMTTRN>\n";
    text += "</BANKTRANLIST><AVAILBAL><BALAMT>" + balance + "<DTASOF>20240131</AVAILBAL>";
    return text + "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

} // namespace ledrix::test
