// The entry point of every test suite. Suites run in a fixed time zone and locale so that date and
// number texts are the same on every machine; single tests change them through the fixtures.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("TZ", "America/New_York", 1);
    setenv("LANG", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
