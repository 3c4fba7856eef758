// The payload files against a second implementation: tests/sync/data/independent_archive.py
// writes a keyed archive by hand (plistlib only) that the merge applies, and reads a payload
// file the program wrote.
#include "sync/books_on_two_devices.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

namespace ledrix::testing {
namespace {

// LEDRIX_TEST_DATA_DIR comes from the build and must expand to a string literal, as it is handed
// straight to std::string.
const std::string kScript = std::string(LEDRIX_TEST_DATA_DIR) + "/independent_archive.py";

// The system's interpreter when there is one (a version manager's shim on the path is slow).
std::string python() {
    return platform::FileManager::defaultManager().fileExistsAtPath("/usr/bin/python3")
               ? "/usr/bin/python3"
               : "python3";
}

bool hasPython() {
    // The local static runs the probe once per process and keeps the answer for the tests that
    // follow. A result of 0 needs both a working interpreter and a plistlib that imports; the
    // redirection keeps error texts out of the test log.
    static const bool found =
        std::system((python() + " -c 'import plistlib' > /dev/null 2>&1").c_str()) == 0;
    return found;
}

// The script's output; the arguments are the test's own texts without quotes.
std::string runScript(const std::string& arguments) {
    std::string output;
    // With pclose as its deleter the pipe is closed on return, and pclose waits for the child. A
    // file the script writes is therefore complete once this function is back.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen((python() + " '" + kScript + "' " + arguments).c_str(), "r"), pclose);
    if (!pipe)
        return output;
    std::array<char, 256> buffer{};
    // A buffer of 256 takes at most 255 characters and a zero byte, so a longer line arrives in
    // pieces that are joined here. Newlines stay in the output.
    while (fgets(buffer.data(), buffer.size(), pipe.get()))
        output += buffer.data();
    return output;
}

using IndependentArchiveTest = ExchangeTest;

TEST_F(IndependentArchiveTest, HandWrittenArchiveIsMerged) {
    if (!hasPython())
        GTEST_SKIP() << "python3 is not installed";
    const std::string key = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    const std::string file = folder.path("payee_0.plist");
    // Key, name and date are passed in and looked for again below.
    runScript("write '" + file + "' " + key + " Grocer 1358348460");
    auto bytes = platform::FileManager::defaultManager().contentsAtPath(file);
    ASSERT_TRUE(bytes);
    use(tablet());
    ASSERT_TRUE(tablet().payload->receiveFile("payee_0.plist", bytes));
    EXPECT_TRUE(tablet().payload->unarchiveReceiveData());
    EXPECT_EQ(
        rows(tablet(), "SELECT name, email, description FROM payee WHERE primaryKey='" + key + "'"),
        (Rows{{"Grocer", "shop@example.org", "from the independent writer"}}));
    // The date handed to the script must come back unchanged, so the journal keeps the sender's
    // date instead of the time of the merge.
    EXPECT_EQ(
        scalar(tablet(), "SELECT systemDate || ' ' || action FROM sync WHERE itemId='" + key + "'"),
        "1358348460.0 1");
}

TEST_F(IndependentArchiveTest, ProgramsPayloadFileHasTheKeysAndClassNames) {
    if (!hasPython())
        GTEST_SKIP() << "python3 is not installed";
    addPayee(phone(), "Grocer");
    use(phone());
    ASSERT_TRUE(phone().payload->archiveDataToSyncCount(0));
    const std::string file =
        platform::appendingPathComponent(phone().payload->sendPath(), "payee_0.plist");
    ASSERT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(file));
    const std::string found = runScript("read '" + file + "'");
    // Each text is matched with its prefix and its newline: "key name\n" is found neither in "key
    // imageName\n" nor in a longer key that merely starts with name.
    for (const char* expected :
         {"class Sync\n", "class Payee\n", "class NSDate\n", "key itemId\n", "key tableName\n",
          "key syncCount\n", "key systemDate\n", "key versionDatabase\n", "key object\n",
          "key action\n", "key primaryKey\n", "key name\n", "key imageName\n", "key isDeleted\n",
          "key email\n", "key description\n"})
        EXPECT_NE(found.find(expected), std::string::npos) << expected << " in\n" << found;
}

} // namespace
} // namespace ledrix::testing
