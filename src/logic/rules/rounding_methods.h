// The one rounding rule of the books: amounts are kept to 2 decimals and exchange rates to 4, by
// a banker's rule that looks only at the first dropped digit of the scaled binary value. Every
// stored amount goes through bankingRounding before it is written.
//
//   double stored = RoundingMethods::bankingRounding(price * quantity);
//   double rate = RoundingMethods::bankingCurrencyRounding(downloadedRate);
//
// The rule is deliberately not "round half to even on the decimal value": 2.345 becomes 2.34
// because its binary value scales to 234.50000000000003 and only the digit 5 is seen. Books
// written so far depend on exactly these results.
#pragma once

#include <optional>
#include <string>

namespace ledrix {

class RoundingMethods {
public:
    // x rounded to 2 decimals; never negative zero. Non-finite values and values too large to
    // have hundredths in 64 bits come back unchanged.
    static double bankingRounding(double x);

    // x rounded to 4 decimals, keeping the sign even for a zero result. Non-finite and too-large
    // values come back unchanged.
    static double bankingCurrencyRounding(double x);

    // The amount as a currency text with at most 2 decimals, and the same without trailing zero
    // decimals (Formatters' currency texts). These round the decimal form of x half-even, not by
    // the rule above: callers that show a stored value round it with bankingRounding first.
    static std::string bankingRoundingString(double x,
                                             const std::optional<std::string>& currencySymbol);
    static std::string bankingRoundingShortString(double x,
                                                  const std::optional<std::string>& currencySymbol);
};

} // namespace ledrix
