// What leaves the program in an error report: sign-on secrets masked, only bank-download logs of
// the documents folder, and no more than the last mebibyte of one.
#include "store/debug_log.h"

#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ledrix {
namespace {

// A masked value becomes eight x's whatever its length: pw and 4C1E-77 both turn into xxxxxxxx, so
// the result doesn't show how long the secret was.
TEST(MaskSecretsInLog, MasksTheValuesOfSignOnFields) {
    struct Case {
        const char* name;
        const char* text;
        const char* masked;
    };
    // A value ends at the next tag, a line end, an ampersand or a space, and that delimiter stays.
    // Names have to match in full, so USERIDS and MYUSERID keep their values although both contain
    // USERID.
    const Case cases[] = {
        {"SGML elements up to the next tag", "<USERID>jane<USERPASS>pw<LANGUAGE>ENG",
         "<USERID>xxxxxxxx<USERPASS>xxxxxxxx<LANGUAGE>ENG"},
        {"XML elements", "<USERPASS>pw</USERPASS><NEWUSERPASS>new</NEWUSERPASS>",
         "<USERPASS>xxxxxxxx</USERPASS><NEWUSERPASS>xxxxxxxx</NEWUSERPASS>"},
        {"up to the line end", "<AUTHTOKEN>abc\r\n<ACCESSTOKEN>def\n",
         "<AUTHTOKEN>xxxxxxxx\r\n<ACCESSTOKEN>xxxxxxxx\n"},
        {"assignments", "USERKEY=k1&USERCRED1=c1 USERCRED2=c2\nMFAPHRASEA=answer",
         "USERKEY=xxxxxxxx&USERCRED1=xxxxxxxx USERCRED2=xxxxxxxx\nMFAPHRASEA=xxxxxxxx"},
        {"the installation's client id", "<CLIENTUID>4C1E-77</CLIENTUID>",
         "<CLIENTUID>xxxxxxxx</CLIENTUID>"},
        {"other fields stay", "<USERAGENT>x<BANKID>123 USERIDS=5 MYUSERID=7",
         "<USERAGENT>x<BANKID>123 USERIDS=5 MYUSERID=7"},
        {"empty values stay empty", "<USERPASS></USERPASS>", "<USERPASS></USERPASS>"},
        {"a name alone", "USERPASS missing", "USERPASS missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(maskSecretsInLog(c.text), c.masked);
    }
}

TEST(OfxLogForReport, OnlyBankLogsOfTheDocumentsFolder) {
    EXPECT_TRUE(isOfxLogFileName(".OfxLog.txt"));
    EXPECT_TRUE(isOfxLogFileName(".OfxLog4F2A-77B0.txt"));
    EXPECT_FALSE(isOfxLogFileName("OfxLog.txt"));
    EXPECT_FALSE(isOfxLogFileName(".OfxLog../x.txt"));
    EXPECT_FALSE(isOfxLogFileName(".OfxLog.txt.bak"));

    // The refused files each break one rule: the inner log has a good name but lies a level too
    // deep, and secrets.txt lies in the right folder under a wrong name.
    test::TemporaryFolder folder;
    const std::filesystem::path documents(folder.path());
    std::filesystem::create_directories(documents / "inner");
    // Each unnamed stream is destroyed at the end of its statement, so the file is closed before
    // it is read.
    std::ofstream(documents / ".OfxLog.txt") << "<USERPASS>pw\n";
    std::ofstream(documents / "inner" / ".OfxLog.txt") << "<USERPASS>pw\n";
    std::ofstream(documents / "secrets.txt") << "x";
    EXPECT_EQ(readOfxLogForReport((documents / ".OfxLog.txt").string(), documents.string()),
              "<USERPASS>xxxxxxxx\n");
    EXPECT_FALSE(
        readOfxLogForReport((documents / "inner" / ".OfxLog.txt").string(), documents.string()));
    EXPECT_FALSE(readOfxLogForReport((documents / "secrets.txt").string(), documents.string()));
    EXPECT_FALSE(
        readOfxLogForReport((documents / ".OfxLogMissing.txt").string(), documents.string()));
}

TEST(OfxLogForReport, LongLogKeepsItsLastMebibyteMasked) {
    test::TemporaryFolder folder;
    const std::filesystem::path log = std::filesystem::path(folder.path()) / ".OfxLog.txt";
    {
        // Binary mode keeps each newline one byte long, and the block closes the stream before the
        // read.
        std::ofstream out(log, std::ios::binary);
        out << "<USERPASS>first-secret\n" << std::string(kMaximumReportedLogSize, 'a');
        out << "\n<USERPASS>last-secret\nend";
    }
    const auto text = readOfxLogForReport(log.string(), folder.path());
    ASSERT_TRUE(text);
    // The masked tail still fills the limit exactly, so masking has to come before the cut:
    // last-secret has 11 characters and its mask 8, and cutting first would leave the text 3 bytes
    // short.
    EXPECT_EQ(text->size(), kMaximumReportedLogSize);
    EXPECT_EQ(text->find("secret"), std::string::npos);
    EXPECT_TRUE(text->ends_with("<USERPASS>xxxxxxxx\nend"));
}

} // namespace
} // namespace ledrix
