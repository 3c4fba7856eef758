// The rate service's request text and the reading of its answer.
#include "logic/reference/currency_rates.h"

#include "store/currency.h"
#include "support/decimal_comma_locale.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

// Builds a currency outside any data store, with just the two properties that the request cases
// vary.
Currency currency(const std::string& code, bool general) {
    Currency made;
    made.setKey(code);
    made.setIsGeneral(general);
    return made;
}

TEST(CurrencyRates, RequestAsksForTheDefaultCurrency) {
    struct Case {
        const char* name;
        std::string base;
        Currency defaultCurrency;
        std::optional<double> euroRate;
        const char* expected;
    };
    // A general default sends its code alone. Another default also sends the euro rate with four
    // decimals: 0.09876543 becomes 0.0988, and a missing rate 0.0000. A base address with or
    // without a closing slash gives a single slash before the path.
    const Case cases[] = {
        {"general default", "https://rates.example.com", currency("USD", true), 0.7712,
         "https://rates.example.com/scripts/ledrix/get_rates.php?currency=USD"},
        {"other default sends the euro rate", "https://rates.example.com/", currency("UAH", false),
         0.09876543,
         "https://rates.example.com/scripts/ledrix/get_rates.php?currency=UAH&rate=0.0988"},
        {"other default without a euro", "http://127.0.0.1:8080", currency("UAH", false),
         std::nullopt,
         "http://127.0.0.1:8080/scripts/ledrix/get_rates.php?currency=UAH&rate=0.0000"},
    };
    test::DecimalCommaLocale comma; // the rate is never written with a decimal comma
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CurrencyRates::requestAddress(row.base, row.defaultCurrency, row.euroRate),
                  row.expected);
    }
}

TEST(CurrencyRates, AnswerKeepsOnlyValidPairs) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<CurrencyRate> expected;
    };
    // The parser judges form, not meaning: XXX passes as three capital letters, and codes missing
    // from the table are skipped later, when the rates are applied. Lower case, a fourth letter or
    // a digit rules a code out. Rates must be positive, finite and within bounds, so 1e10 and
    // 1e-10 fall away too. A bad entry does not spoil its neighbours: DKK survives at the end of
    // its line.
    const Case cases[] = {
        {"good", "EUR=0.7712;GBP=0.6534;", {{"EUR", 0.7712}, {"GBP", 0.6534}}},
        {"partial", "EUR=0.75;XXX=2;bad;GBP=", {{"EUR", 0.75}, {"XXX", 2}}},
        {"damaged", "<html>502 Bad Gateway</html>", {}},
        {"not a code", "eur=1;EURO=1;E1R=1;'; DROP=1;", {}},
        {"rates out of range",
         "EUR=0;GBP=-1;JPY=inf;CHF=nan;SEK=1e10;NOK=1e-10;DKK=7.4",
         {{"DKK", 7.4}}},
        {"trailing garbage", "EUR=0.7x;GBP=1=2;", {}},
        {"line end", "EUR=0.75;\n", {{"EUR", 0.75}}},
        {"empty", "", {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CurrencyRates::parseAnswer(row.body), row.expected);
    }
}

} // namespace
} // namespace ledrix
