// Feeds arbitrary text to the readers of numbers and dates that outside input reaches (statement
// amounts and dates, typed amounts, downloaded rates): the number scanner with and without a
// locale, the decimal type, a strict date pattern, a date style and a currency amount. Each must
// give a value or nothing, never crash, hang or leak, and what the decimal reads must write back as
// it reads.
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/decimal.h"
#include "platform/foundation/number_formatter.h"
#include "platform/foundation/number_scanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    for (platform::NumberScanner scanner :
         {platform::NumberScanner(text),
          platform::NumberScanner(text, platform::Locale("de_DE"))}) {
        size_t before = scanner.scanLocation();
        // Each successful scan moves on, so this loop ends.
        while (scanner.scanDouble()) {
            if (scanner.scanLocation() <= before || scanner.scanLocation() > text.size())
                std::abort();
            before = scanner.scanLocation();
        }
    }

    platform::Decimal decimal = platform::Decimal::fromString(text);
    if (!decimal.isNaN()) {
        platform::Decimal again = platform::Decimal::fromString(decimal.stringValue());
        if (!(again == decimal))
            std::abort();
        (void)(decimal / (decimal + platform::Decimal(1))).doubleValue();
    }

    static platform::DateFormatter statementDates;
    static platform::DateFormatter typedDates;
    static platform::NumberFormatter amounts(platform::NumberFormatterStyle::currencyStyle);
    static const bool configured = [] {
        statementDates.setLocale(platform::Locale("en_US"));
        statementDates.setTimeZone(platform::TimeZone::utc());
        statementDates.setDateFormat("yyyyMMddHHmmss.SSSzzz");
        typedDates.setLocale(platform::Locale("en_US"));
        typedDates.setTimeZone(platform::TimeZone::utc());
        typedDates.setDateStyle(platform::DateFormatterStyle::shortStyle);
        typedDates.setTimeStyle(platform::DateFormatterStyle::shortStyle);
        amounts.setLocale(platform::Locale("de_DE"));
        return true;
    }();
    (void)configured;
    (void)statementDates.dateFromString(text);
    (void)typedDates.dateFromString(text);
    (void)amounts.numberFromString(text);
    return 0;
}
