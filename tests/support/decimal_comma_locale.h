// Runs a test under a process locale that writes numbers with a decimal comma (de_DE.UTF-8), to
// show that texts meant for files, SQL and the wire ignore the process locale. When the machine
// has no such locale generated, it is compiled once with localedef into the temporary folder.
//
//   DecimalCommaLocale german;
//   ASSERT_TRUE(german.active()) << german.problem();
//   EXPECT_EQ(StringMethods::doubleValue("1.5"), 1.5);
#pragma once

#include <string>

namespace ledrix::test {

class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool active() const { return active_; }
    const std::string& problem() const { return problem_; }

private:
    std::string previous_;
    bool active_ = false;
    std::string problem_;
};

} // namespace ledrix::test
