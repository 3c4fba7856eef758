#include "logic/rules/rounding_methods.h"

#include "logic/rules/formatters.h"

#include <cmath>
#include <cstdint>

namespace ledrix {

namespace {

// Scaled values at or past 2^63 cannot be truncated into an int64_t without undefined behaviour;
// such amounts are far beyond any book and are already whole at this precision.
constexpr double kLargestScaled = 9223372036854775808.0;

double roundOnNextDigit(double x, double scale) {
    if (!std::isfinite(x)) {
        return x;
    }
    const double scaled = std::fabs(x) * scale;
    if (!(scaled < kLargestScaled)) {
        return x;
    }
    auto kept = static_cast<std::int64_t>(scaled);
    const auto next = static_cast<int>((scaled - static_cast<double>(kept)) * 10);
    if (next >= 6 || (next == 5 && kept % 2 != 0)) {
        ++kept;
    }
    const double result = static_cast<double>(kept) / scale;
    return std::signbit(x) ? -result : result;
}

} // namespace

double RoundingMethods::bankingRounding(double x) {
    const double result = roundOnNextDigit(x, 100);
    if (result > -0.01 && result <= 0) {
        return 0.0;
    }
    return result;
}

double RoundingMethods::bankingCurrencyRounding(double x) {
    return roundOnNextDigit(x, 10000);
}

std::string
RoundingMethods::bankingRoundingString(double x, const std::optional<std::string>& currencySymbol) {
    return Formatters::shared().currencyRoundingString(x, currencySymbol);
}

std::string
RoundingMethods::bankingRoundingShortString(double x,
                                            const std::optional<std::string>& currencySymbol) {
    return Formatters::shared().currencyRoundingShortString(x, currencySymbol);
}

} // namespace ledrix
