/*
 * Checks two rounding functions, one to two decimals and one to four, against exact expected
 * doubles. Tables of named cases feed the parameterised tests, while plain tests cover the sign of
 * zero and values that cannot be scaled. The expected results look at the first dropped digit
 * alone: below five goes down, above five goes up, and five makes the last kept digit even.
 */
#include "logic/rules/rounding_methods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ledrix {
namespace {

struct RoundingCase {
    const char* name;
    double input;
    double expected;
};

void PrintTo(const RoundingCase& c, std::ostream* os) {
    *os << c.name;
}

class BankingRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(BankingRounding, RoundsOnTheFirstDroppedDigit) {
    const RoundingCase& c = GetParam();
    const double result = RoundingMethods::bankingRounding(c.input);
    EXPECT_EQ(result, c.expected) << c.name;
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign bit needs its own check. The comparison
    // with zero lets real negative results such as -0.38 pass.
    EXPECT_FALSE(std::signbit(result) && result == 0) << c.name << " gave negative zero";
}

// 0.12501 drops a 5 after an even 2 and stays at 0.12, whatever follows the 5. In 99.995 the kept
// 9 is odd, so it goes up and carries to 100.
INSTANTIATE_TEST_SUITE_P(
    TwoDecimals, BankingRounding,
    ::testing::Values(
        RoundingCase{"tie_to_even_down", 0.125, 0.12}, RoundingCase{"tie_to_even_up", 0.375, 0.38},
        RoundingCase{"only_next_digit_seen", 0.12501, 0.12},
        RoundingCase{"six_rounds_up", 0.1261, 0.13}, RoundingCase{"negative_tie", -0.375, -0.38},
        RoundingCase{"small_negative_is_positive_zero", -0.004, 0.0},
        RoundingCase{"tiny_negative_is_positive_zero", -0.001, 0.0},
        RoundingCase{"binary_above_tie", 2.345, 2.34},
        RoundingCase{"binary_below_tie", 1.005, 1.00},
        RoundingCase{"carry_into_units", 99.995, 100.0}, RoundingCase{"already_round", 12.5, 12.5},
        RoundingCase{"negative_zero_input", -0.0, 0.0},
        RoundingCase{"large_amount", 123456789.126, 123456789.13}),
    [](const auto& info) { return std::string(info.param.name); });

class BankingCurrencyRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(BankingCurrencyRounding, RoundsRatesToFourDecimals) {
    const RoundingCase& c = GetParam();
    EXPECT_EQ(RoundingMethods::bankingCurrencyRounding(c.input), c.expected) << c.name;
}

// 0.123456 drops a 5 after an even 4 and stays at 0.1234. 0.00015 is stored slightly below its
// decimal value, so the dropped digit is 4 and the odd 1 is not raised.
INSTANTIATE_TEST_SUITE_P(FourDecimals, BankingCurrencyRounding,
                         ::testing::Values(RoundingCase{"truncates_below_five", 0.123456, 0.1234},
                                         RoundingCase{"tie_with_odd_kept_goes_up", 1.23455, 1.2346},
                                         RoundingCase{"tie_to_zero", 0.00005, 0.0},
                                         RoundingCase{"binary_below_tie", 0.00015, 0.0001},
                                         RoundingCase{"negative_rate", -1.23456, -1.2346}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BankingRoundingEdges, CurrencyRoundingKeepsTheSignOfZero) {
    EXPECT_TRUE(std::signbit(RoundingMethods::bankingCurrencyRounding(-0.00001)));
}

TEST(BankingRoundingEdges, NonFiniteAndHugeValuesComeBackUnchanged) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (auto round :
         {&RoundingMethods::bankingRounding, &RoundingMethods::bankingCurrencyRounding}) {
        EXPECT_EQ(round(infinity), infinity);
        EXPECT_EQ(round(-infinity), -infinity);
        // NaN is unequal even to itself, so EXPECT_EQ could not check it.
        EXPECT_TRUE(std::isnan(round(std::numeric_limits<double>::quiet_NaN())));
        EXPECT_EQ(round(1e300), 1e300);
        EXPECT_EQ(round(-1e17), -1e17);
        // Multiplying this value by 100 would give infinity, so it must come back without being
        // scaled.
        EXPECT_EQ(round(std::numeric_limits<double>::max()), std::numeric_limits<double>::max());
    }
}

} // namespace
} // namespace ledrix
