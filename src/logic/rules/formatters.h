// The texts of amounts and dates the user sees and the exports write: amounts in the locale's
// currency style with at most two decimals, percentages, dates in the locale's styles, a day
// number, chart axis labels and the titles of periods (a month, a year, a date range) fitted to a
// width in points. Month names come from the program's string table, not from the locale.
//
//   const Formatters& formatters = Formatters::shared();
//   std::string amount = formatters.bankingRoundingString(12.5, "$");   // "$12.50" in en_US
//   std::string title = formatters.stringFromBeginDate(begin, end, 2, 320);   // "May 2013"
//
// Everything follows the device's current locale and time zone at the moment of the call.
// Every operation sets each formatter property it uses, on formatters kept one per thread, so
// callers on the main thread, the load queue and export queues never see each other's settings
// and never wait for each other.
#pragma once

#include "platform/foundation/date.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

using platform::Date;

// The period kinds of the period bar and of settings.
enum FiltrPeriod : int {
    kFiltrDay = 0,
    kFiltrWeek = 1,
    kFiltrMonth = 2,
    kFiltrYear = 3,
    kFiltrCustom = 4
};

class Formatters {
public:
    // The formatters of the program. They keep no state of a profile (all of it is the device's
    // locale and the string table), so one object serves every open profile.
    static const Formatters& shared();

    // Amounts; no symbol (an empty optional) shows the amount alone. Ties of the shortest
    // decimal form of the value go to the even hundredth: 0.125 shows 0.12, 1.015 shows 1.02.
    std::string currencyRoundingString(double value,
                                       const std::optional<std::string>& currencySymbol) const;
    // The same without forced decimals: 12 shows no decimals, 12.5 one.
    std::string currencyRoundingShortString(double value,
                                            const std::optional<std::string>& currencySymbol) const;
    // The value after RoundingMethods::bankingRounding, as currencyRoundingString shows it.
    std::string bankingRoundingString(double value,
                                      const std::optional<std::string>& currencySymbol) const;
    // A fraction as a percentage with at most two decimals (0.125 is "12.5%").
    std::string percentString(double value) const;

    // Dates in the locale's styles.
    std::string shortDateTimeString(Date date) const;
    std::string shortDateString(Date date) const;
    std::string mediumDateTimeString(Date date) const;
    std::string mediumDateNoTimeString(Date date) const;
    std::string longDateShortTimeString(Date date) const;
    std::string longDateNoTimeString(Date date) const;
    // The date by an LDML pattern.
    std::string dateWithFormat(Date date, std::string_view pattern) const;
    // The day of the month, two digits.
    std::string dayString(Date date) const;

    // The title of a period of a known kind (FiltrPeriod); the variant without the period string
    // gives a month's name without its year.
    std::string stringFromBeginDate(Date beginDate, Date endDate, int filtrPeriod,
                                    double width) const;
    std::string stringFromBeginDate(Date beginDate, Date endDate, int filtrPeriod, double width,
                                    bool withoutFilterPeiodString) const;
    // The title of a date range whose kind is not given, fitted to the width in the system font;
    // empty when either date is missing.
    std::string stringFromBeginDate(std::optional<Date> beginDate, std::optional<Date> endDate,
                                    double width) const;
    // A chart axis label: the short date, or "March 2013"; empty for no date.
    std::string stringForFirstOrEndDate(std::optional<Date> date, bool isShort) const;
    std::string stringFromToDayMonth() const { return {}; }

    // The twelve month names (and short names) of the string table, January first.
    static std::vector<std::string> monthsArray();
    std::vector<std::string> shortMonthArray() const;

    // The size of the system font in which range titles are measured.
    static constexpr double kSystemFontSize = 14;
};

} // namespace ledrix
