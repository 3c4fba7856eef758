// The base of tests that touch time or queues. Every test already runs on the virtual clock at
// kTestStartDate with empty queues (test_main.cpp sees to that, see resetPlatformRuntime); this
// base adds the test controls and turns platform programming errors into failures of the running
// test.
//
//   class BillsTest : public ledrix::test::PlatformTest {};
//   TEST_F(BillsTest, ReminderFiresNextMorning) {
//       schedule();
//       advance(86400);
//       EXPECT_EQ(fired, 1);
//   }
#pragma once

#include "platform/foundation/clock.h"
#include "platform/foundation/programming_error.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace ledrix::test {

// Wednesday 2013-01-16 10:00:00 in the suites' time zone (America/New_York, EST).
inline const platform::Date kTestStartDate(1358348400.0);

// Puts the virtual clock at kTestStartDate, empties the run loop, the queues and the default
// notification centre, makes the network reachable, trusts no extra authority, chooses English
// and points the documents folder at an empty folder in the process's temporary folder;
// test_main calls it around every test.
void resetPlatformRuntime();

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void runUntilIdle();
    static void advance(platform::TimeInterval seconds);

    // Programming errors reported since the test began (they also fail the test unless the test
    // expects them with expectProgrammingErrors()).
    std::vector<std::string> programmingErrors();
    void expectProgrammingErrors() { programmingErrorsExpected_ = true; }

private:
    std::mutex errorsMutex_;
    std::vector<std::string> errors_;
    bool programmingErrorsExpected_ = false;
    platform::ProgrammingErrorHandler previousHandler_;
};

} // namespace ledrix::test
