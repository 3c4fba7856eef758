// The exchange-rate service's request and answer. The request asks for the rates against the
// profile's default currency; the answer is a list of "CODE=rate;" pairs, each the units of that
// currency per one unit of the default currency:
//
//   std::string url = CurrencyRates::requestAddress("https://rates.example.com", usd, 0.7712);
//   // https://rates.example.com/scripts/ledrix/get_rates.php?currency=USD
//   for (const auto& pair : CurrencyRates::parseAnswer("EUR=0.7712;GBP=0.6534;")) ...
//
// The answer comes from the network and is trusted in nothing: only pairs whose code is three
// capital letters and whose rate is a finite number between 1e-9 and 1e9 are taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

class Currency;

struct CurrencyRate {
    std::string code;
    double rate = 1;
    bool operator==(const CurrencyRate&) const = default;
};

class CurrencyRates {
public:
    static constexpr const char* kPath = "/scripts/ledrix/get_rates.php";
    // The largest answer taken.
    static constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

    // The service address (scheme and host, a trailing "/" dropped) with the path and the query
    // "currency=CODE" for a general default currency, or "currency=CODE&rate=R" with the euro's
    // rate to four decimals (0.0000 without a euro) for any other. Numbers are written without
    // the locale.
    static std::string requestAddress(std::string_view serviceAddress,
                                      const Currency& defaultCurrency,
                                      std::optional<double> euroRate);
    // The valid pairs of the answer, in order; everything else is skipped.
    static std::vector<CurrencyRate> parseAnswer(std::string_view body);
};

} // namespace ledrix
