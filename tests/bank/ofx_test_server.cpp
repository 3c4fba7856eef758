/*
 * Builds the text of canned OFX answers and inspects the requests that the tests' server receives.
 * The answer functions join a header, a sign-on block and one message set as plain strings; they
 * keep no state and insert codes and messages just as given. For requests there are two
 * independent views: the external ofxdump program, run on a file and searched for error lines, and
 * the program's own OfxTree, asked for the text of a single element.
 */
#include "ofx_test_server.h"

#include "bank/ofx_tree.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace ledrix::test {
namespace {

// An OFX 1 header is a run of KEY:VALUE lines ended by an empty line. The doubled line break at
// the end is that line, so the document has to follow directly.
const char* kSgmlHeader = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\n"
                          "ENCODING:USASCII\r\nCHARSET:1252\r\nCOMPRESSION:NONE\r\n"
                          "OLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";

// Used by the failing account-information answer too, so that there the sign-on succeeds and only
// the later status fails.
std::string signOnOk() {
    return "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>"
           "<DTSERVER>20130116100000.000[-5:EST]<LANGUAGE>ENG<FI><ORG>Harbor<FID>4321</FI>"
           "</SONRS></SIGNONMSGSRSV1>\r\n";
}

} // namespace

std::string ofxAccountInfoAnswerSgml() {
    // The line break after the first DESC belongs to its unclosed value, since SGML text runs to
    // the next tag.
    return std::string(kSgmlHeader) + "<OFX>\r\n" + signOnOk() +
           "<SIGNUPMSGSRSV1><ACCTINFOTRNRS><TRNUID>1001<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n"
           "<ACCTINFORS><DTACCTUP>20130116100000\r\n"
           "<ACCTINFO><DESC>Everyday Checking\r\n<BANKACCTINFO><BANKACCTFROM><BANKID>121000358"
           "<ACCTID>0016144-00<ACCTTYPE>CHECKING</BANKACCTFROM><SUPTXDL>Y<XFERSRC>Y<XFERDEST>Y"
           "<SVCSTATUS>ACTIVE</BANKACCTINFO></ACCTINFO>\r\n"
           "<ACCTINFO><DESC>Rewards Card<CCACCTINFO><CCACCTFROM><ACCTID>4111222233334444"
           "</CCACCTFROM><SUPTXDL>Y<XFERSRC>N<XFERDEST>N<SVCSTATUS>ACTIVE</CCACCTINFO></"
           "ACCTINFO>\r\n"
           "<ACCTINFO><DESC>Brokerage<INVACCTINFO><INVACCTFROM><BROKERID>broker.example"
           "<ACCTID>77-1234</INVACCTFROM><USPRODUCTTYPE>401K<CHECKING>N<SVCSTATUS>ACTIVE"
           "<INVACCTTYPE>JOINT</INVACCTINFO></ACCTINFO>\r\n"
           "</ACCTINFORS></ACCTINFOTRNRS></SIGNUPMSGSRSV1>\r\n</OFX>\r\n";
}

std::string ofxBankStatementAnswerXml() {
    // The std::string in the middle is needed because two literals cannot be added with +.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" "
           "NEWFILEUID=\"NONE\"?>\n<OFX>" +
           std::string("<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY>"
                       "</STATUS><DTSERVER>20130116100000</DTSERVER><LANGUAGE>ENG</LANGUAGE>"
                       "</SONRS></SIGNONMSGSRSV1>") +
           "<BANKMSGSRSV1><STMTTRNRS><TRNUID>2002</TRNUID><STATUS><CODE>0</CODE>"
           "<SEVERITY>INFO</SEVERITY></STATUS><STMTRS><CURDEF>USD</CURDEF><BANKACCTFROM>"
           "<BANKID>121000358</BANKID><ACCTID>0016144-00</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE>"
           "</BANKACCTFROM><BANKTRANLIST><DTSTART>20130101</DTSTART><DTEND>20130116</DTEND>"
           "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20130105120000[-5:EST]</DTPOSTED>"
           "<TRNAMT>-42.10</TRNAMT><FITID>A1</FITID><NAME>Corner Grocer &amp; Deli</NAME>"
           "</STMTTRN><STMTTRN><TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>20130110</DTPOSTED>"
           "<TRNAMT>1500.00</TRNAMT><FITID>A2</FITID><NAME>Payroll</NAME></STMTTRN>"
           "</BANKTRANLIST><LEDGERBAL><BALAMT>2345.67</BALAMT><DTASOF>20130116</DTASOF>"
           "</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

std::string ofxSignOnFailureAnswer(int code, const std::string& message) {
    // No message set follows the sign-on, so its status is the only thing to report. The message
    // is inserted unescaped and must already be valid OFX text.
    return std::string(kSgmlHeader) + "<OFX>\r\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>" +
           std::to_string(code) + "<SEVERITY>ERROR<MESSAGE>" + message +
           "</STATUS><DTSERVER>20130116100000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\r\n</OFX>\r\n";
}

std::string ofxAccountInfoFailureAnswer(int code, const std::string& message) {
    // Code 1 is sent with severity INFO and any other code with ERROR.
    return std::string(kSgmlHeader) + "<OFX>\r\n" + signOnOk() +
           "<SIGNUPMSGSRSV1><ACCTINFOTRNRS><TRNUID>1001<STATUS><CODE>" + std::to_string(code) +
           "<SEVERITY>" + (code == 1 ? "INFO" : "ERROR") + "<MESSAGE>" + message +
           "</STATUS></ACCTINFOTRNRS></SIGNUPMSGSRSV1>\r\n</OFX>\r\n";
}

std::string ofxdumpErrors(const std::string& folder, const std::string& request) {
    const std::string path = folder + "/request.ofx";
    // The temporary stream closes the file at the end of the statement, before ofxdump opens it.
    std::ofstream(path, std::ios::binary) << request;
    // Standard error is merged into the pipe, so complaints written there are read as well.
    const std::string command = "ofxdump '" + path + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // popen fails only when no pipe or shell process can be made. A missing ofxdump is noticed
    // later, by the shell's exit status.
    if (!pipe)
        return "ofxdump cannot be started";
    std::string output;
    char buffer[4096];
    // Reads to the end of the output before pclose, so ofxdump can write everything it has to say.
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    const int status = ::pclose(pipe);
    std::string errors;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Without its first letter the pattern matches both "Error" and "error".
        if (line.find("rror") != std::string::npos)
            errors += line + "\n";
    }
    // pclose returns the raw wait status: on Linux an exit code of 1 is printed as 256, and a
    // program the shell cannot find, exit code 127, as 32512.
    if (status != 0)
        errors += "ofxdump ended with " + std::to_string(status) + "\n";
    return errors;
}

std::string ofxRequestValue(const std::string& requestBody, const std::string& element) {
    const OfxTree tree = OfxTree::read(requestBody, OfxCodePage::declared);
    const OfxTree::Node node = tree.descendant(tree.document(), element);
    // An absent element and an empty one both give "". The text becomes a string of its own before
    // the local tree is destroyed.
    return node == OfxTree::kNoNode ? std::string() : std::string(tree.text(node));
}

} // namespace ledrix::test
