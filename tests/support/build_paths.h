#pragma once
// Where the suites find the checkout's files and the programs the build made. Both folders are
// compiled into one small source of the test support library alone: the suites' own objects then
// hold no path of this checkout, so the compiler cache reuses them in another clone on the machine.
// The suites' path macros (LEDRIX_TEST_DATA_DIR, LEDRIX_PROGRAM, ...) call these.

namespace ledrix::test {

// The path of a file or folder of the checkout, given relative to its root.
const char* sourcePath(const char* relative);
// The path of a file the build made, given relative to the build folder.
const char* buildPath(const char* relative);

} // namespace ledrix::test
