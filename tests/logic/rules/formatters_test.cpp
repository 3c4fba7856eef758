/*
 * Checks the texts shown for amounts, percentages, dates and periods. All of them come from the
 * one object that Formatters::shared() returns, which takes zone and locale from the place in
 * force; each test therefore sets its place before it asks for a text. Because callers share that
 * object, one test lets several threads ask for different formats at once, and another checks that
 * a pattern used once does not affect the next call. The period titles are tried with a given kind
 * and with the dates alone.
 */
#include "logic/rules/formatters.h"

#include "logic/zone_and_locale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ledrix {
namespace {

// The no-break space U+00A0 in UTF-8, which the German format puts before the currency and percent
// signs. An ordinary space looks the same in a failure message but does not compare equal.
const std::string nbsp = "\xC2\xA0";

TEST(AmountTexts, RoundOnceHalfEvenOnTheShortestDecimalForm) {
    ZoneAndLocale place("America/New_York", "en_US");
    const Formatters& f = Formatters::shared();
    // Ties go to the even digit: 0.125 gives 0.12 and 0.375 gives 0.38. 0.13499 must be rounded in
    // one step, since going through 0.135 would end at 0.14. 1.015 counts as a tie although its
    // binary value lies slightly below, hence 1.02. The short form then drops zeros at the end of
    // the fraction, so 12.50 becomes 12.5 and -7.00 becomes -7.
    const struct {
        double value;
        const char* full;
        const char* shortForm;
    } cases[] = {
        {0.125, "$0.12", "$0.12"},         {0.375, "$0.38", "$0.38"}, {0.13499, "$0.13", "$0.13"},
        {1.015, "$1.02", "$1.02"},         {12, "$12.00", "$12"},     {12.5, "$12.50", "$12.5"},
        {1234.5, "$1,234.50", "$1,234.5"}, {-7.005, "-$7.00", "-$7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.currencyRoundingString(c.value, "$"), c.full) << c.value;
        EXPECT_EQ(f.currencyRoundingShortString(c.value, "$"), c.shortForm) << c.value;
    }
    EXPECT_EQ(f.currencyRoundingString(1234.5, std::nullopt), "1,234.50");
    // The stored amount's rule first: 4.015 is 401.49999999999994 hundredths, so 4.01, while
    // the text of the plain value rounds its decimal form 4.015 to the even 4.02.
    EXPECT_EQ(f.bankingRoundingString(4.015, "$"), "$4.01");
    EXPECT_EQ(f.currencyRoundingString(4.015, "$"), "$4.02");
    EXPECT_EQ(f.percentString(0.125), "12.5%");
    // 0.123456 is 12.3456 percent, cut to two decimal places by rounding; 12.5 above gets no zero
    // added.
    EXPECT_EQ(f.percentString(0.123456), "12.35%");
}

TEST(AmountTexts, FollowTheLocalesPlacesAndSeparators) {
    ZoneAndLocale place("Europe/Berlin", "de_DE");
    const Formatters& f = Formatters::shared();
    EXPECT_EQ(f.currencyRoundingString(1234.5, "€"), "1.234,50" + nbsp + "€");
    EXPECT_EQ(f.currencyRoundingShortString(12, "€"), "12" + nbsp + "€");
    EXPECT_EQ(f.currencyRoundingString(0.125, "€"), "0,12" + nbsp + "€");
    EXPECT_EQ(f.percentString(0.125), "12,5" + nbsp + "%");
}

TEST(AmountTexts, CallersOnSeveralThreadsNeverSeeEachOthersSettings) {
    ZoneAndLocale place("America/New_York", "en_US");
    const Formatters& f = Formatters::shared();
    const Date may1 = local(2013, 5, 1, 14, 3);
    // The threads only count wrong texts, and the count is checked once after all are joined.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Even threads ask for the short form with a sign, odd ones for the full form
                // without. A setting leaking from one call into another would show as "$12.00" or
                // "12".
                const bool ok = t % 2 == 0
                                    ? f.currencyRoundingShortString(12, "$") == "$12" &&
                                          f.percentString(0.5) == "50%"
                                    : f.currencyRoundingString(12, std::nullopt) == "12.00" &&
                                          f.dateWithFormat(may1, "dd.MM.yyyy") == "01.05.2013" &&
                                          f.shortDateString(may1) == "5/1/13";
                wrong += ok ? 0 : 1;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

class DateTitles : public InEachPlace {
protected:
    // Sunday as first weekday marks the English place; any other place is expected to write German
    // texts.
    bool english() const { return GetParam().firstWeekday == 1; }
    const Formatters& f = Formatters::shared();
};
INSTANTIATE_TEST_SUITE_P(Places, DateTitles, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DateTitles, DateStylesFollowTheLocale) {
    const Date date = local(2013, 5, 1, 14, 3);
    EXPECT_EQ(f.shortDateString(date), english() ? "5/1/13" : "01.05.13");
    EXPECT_EQ(f.mediumDateNoTimeString(date), english() ? "May 1, 2013" : "01.05.2013");
    // May is its own abbreviation, so the medium and long English styles look alike here and the
    // German text alone tells them apart.
    EXPECT_EQ(f.longDateNoTimeString(date), english() ? "May 1, 2013" : "1. Mai 2013");
    // The bytes E2 80 AF are U+202F, the narrow no-break space before PM. The literal can run on
    // because P is no hex digit; with "AM" the A would be read into the escape, so the string
    // would have to be split there.
    EXPECT_EQ(f.shortDateTimeString(date),
              english() ? "5/1/13, 2:03\xE2\x80\xAFPM" : "01.05.13, 14:03");
    EXPECT_EQ(f.dayString(date), "01");
    EXPECT_EQ(f.dateWithFormat(date, "yyyy/MM/dd HH:mm"), "2013/05/01 14:03");
    // A pattern used before does not stay behind for the styles.
    EXPECT_EQ(f.shortDateString(date), english() ? "5/1/13" : "01.05.13");
}

TEST_P(DateTitles, TitlesByPeriodKind) {
    const Date may1 = local(2013, 5, 1);
    const Date may31 = local(2013, 5, 31);
    EXPECT_EQ(f.stringFromBeginDate(may1, may31, kFiltrMonth, 320), "May 2013");
    // The extra argument leaves out the year.
    EXPECT_EQ(f.stringFromBeginDate(may1, may31, kFiltrMonth, 320, true), "May");
    // Week-based years would call 31 December 2013 part of 2014 in ISO-week locales.
    EXPECT_EQ(f.stringFromBeginDate(local(2013, 1, 1), local(2013, 12, 31), kFiltrYear, 320),
              "2013");
    EXPECT_EQ(f.stringFromBeginDate(may1, may1, kFiltrDay, 320),
              english() ? "Wednesday, May 1, 2013" : "Mittwoch, 1. Mai 2013");
    // The widths at which a style changes belong to the overload: here 300 still gives the week
    // short dates, while the overload without a kind, tested below, writes medium ones already at
    // 251.
    EXPECT_EQ(f.stringFromBeginDate(may1, local(2013, 5, 7), kFiltrWeek, 300),
              english() ? "5/1/13 - 5/7/13" : "01.05.13 - 07.05.13");
    EXPECT_EQ(f.stringFromBeginDate(may1, local(2013, 5, 7), kFiltrCustom, 301),
              english() ? "May 1, 2013 - May 7, 2013" : "01.05.2013 - 07.05.2013");
}

TEST_P(DateTitles, RangeTitlesFitTheWidth) {
    const Date may1 = local(2013, 5, 1);
    const Date may31 = local(2013, 5, 31);
    // No kind is passed, so the dates alone decide. 1 to 31 May is a whole month, whether the end
    // is the start of its last day or its last second; from 2 May on it is a plain range. A whole
    // year and a single day are recognised in the same way.
    EXPECT_EQ(f.stringFromBeginDate(std::optional(may1), std::optional(may31), 200), "May 2013");
    EXPECT_EQ(f.stringFromBeginDate(std::optional(may1),
                                    std::optional(local(2013, 5, 31, 23, 59, 59)), 200),
              "May 2013");
    EXPECT_EQ(f.stringFromBeginDate(std::optional(local(2013, 5, 2)), std::optional(may31), 250),
              english() ? "5/2/13 - 5/31/13" : "02.05.13 - 31.05.13");
    EXPECT_EQ(f.stringFromBeginDate(std::optional(local(2013, 5, 2)), std::optional(may31), 251),
              english() ? "May 2, 2013 - May 31, 2013" : "02.05.2013 - 31.05.2013");
    const Date sep1 = local(2013, 9, 1);
    const Date sep30 = local(2013, 9, 30);
    // September is used because its name can be shortened, unlike May: at 60 the month is
    // abbreviated, at 20 the year goes too.
    EXPECT_EQ(f.stringFromBeginDate(std::optional(sep1), std::optional(sep30), 60), "Sep 2013");
    EXPECT_EQ(f.stringFromBeginDate(std::optional(sep1), std::optional(sep30), 20), "Sep");
    EXPECT_EQ(f.stringFromBeginDate(std::optional(local(2013, 1, 1)),
                                    std::optional(local(2013, 12, 31)), 200),
              "2013");
    EXPECT_EQ(f.stringFromBeginDate(std::optional(local(2013, 5, 1, 9)),
                                    std::optional(local(2013, 5, 1, 18)), 300),
              english() ? "Wednesday, May 1, 2013" : "Mittwoch, 1. Mai 2013");
    EXPECT_EQ(f.stringFromBeginDate(std::optional(local(2013, 5, 1, 9)),
                                    std::optional(local(2013, 5, 1, 18)), 50),
              english() ? "5/1/13" : "01.05.13");
    EXPECT_EQ(f.stringFromBeginDate(std::nullopt, std::optional(may31), 300), "");
    EXPECT_EQ(f.stringFromBeginDate(std::optional(may1), std::nullopt, 300), "");
}

TEST_P(DateTitles, ChartLabelsAndMonthNames) {
    EXPECT_EQ(f.stringForFirstOrEndDate(std::nullopt, false), "");
    EXPECT_EQ(f.stringForFirstOrEndDate(local(2013, 3, 9), false), "March 2013");
    // The flag asks for the day itself instead of month and year.
    EXPECT_EQ(f.stringForFirstOrEndDate(local(2013, 3, 9), true),
              english() ? "3/9/13" : "09.03.13");
    EXPECT_EQ(f.stringFromToDayMonth(), "");
    const std::vector<std::string> months = Formatters::monthsArray();
    // The test must stop here on a wrong size, since front() and back() of an empty vector are
    // undefined.
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front(), "January");
    EXPECT_EQ(months.back(), "December");
    const std::vector<std::string> shortMonths = f.shortMonthArray();
    ASSERT_EQ(shortMonths.size(), 12u);
    EXPECT_EQ(shortMonths[8], "Sep");
}

} // namespace
} // namespace ledrix
