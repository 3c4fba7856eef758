// The entry point of every test suite. Suites run in a fixed time zone, locale and language so that
// date, number and program texts are the same on every machine; single tests change them through
// the fixtures.
// Every test starts on the virtual clock at a fixed instant with empty queues.
#include "support/platform_fixture.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

class PlatformRuntimeReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ledrix::test::resetPlatformRuntime(); }
    void OnTestEnd(const ::testing::TestInfo&) override { ledrix::test::resetPlatformRuntime(); }
};

} // namespace

int main(int argc, char** argv) {
    setenv("TZ", "America/New_York", 1);
    setenv("LANG", "C.UTF-8", 1);
    // The device speaks English, whatever its locale: texts are the English ones unless a test
    // chooses another language.
    setenv("LANGUAGE", "en", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    // The documents folder, and the device settings kept beside it, are the test process's own:
    // no test reads or writes the user's real settings, such as a chosen language.
    auto& files = platform::FileManager::defaultManager();
    files.setDocumentsDirectory(
        platform::appendingPathComponent(files.temporaryDirectory(), "Documents"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PlatformRuntimeReset);
    return RUN_ALL_TESTS();
}
