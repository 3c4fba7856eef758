/*
 * Checks how DateFormatter turns a Date into text and back, by locale style or by explicit
 * pattern. Most tests set locale and zone through configure, then a style or pattern, and compare
 * the text for one fixed moment, kMayFirst. A pattern set with setDateFormat overrides the styles
 * until it is cleared with an empty string. Locale and zone come from the device until the
 * formatter is given its own. The last test shares one formatter between threads while its zone
 * changes.
 */
#include "platform/foundation/date_formatter.h"

#include "support/device_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using platform::Date;
using platform::DateFormatter;
using platform::DateFormatterStyle;
using platform::Locale;
using platform::TimeZone;

namespace {

// Short names keep the rows of the style table on one line each.
constexpr auto kNone = DateFormatterStyle::noStyle;
constexpr auto kShort = DateFormatterStyle::shortStyle;
constexpr auto kMedium = DateFormatterStyle::mediumStyle;
constexpr auto kLong = DateFormatterStyle::longStyle;
constexpr auto kFull = DateFormatterStyle::fullStyle;

// 2013-05-01 14:03:00 in New York (18:03:00 UTC).
constexpr Date kMayFirst(1367431380);

// Leaves the styles and the pattern as they are. The zone must be a known name, because the result
// of the lookup is dereferenced without a check.
void configure(DateFormatter& formatter, const char* locale, const char* zone) {
    formatter.setLocale(Locale(locale));
    formatter.setTimeZone(*TimeZone::named(zone));
}

} // namespace

// The medium and long English dates agree only because "May" is its own abbreviation. A narrow
// no-break space, U+202F, stands before PM, so a plain space in the expected text would fail. With
// both styles off the text is empty.
TEST(DateFormatter, WritesTheLocaleStyles) {
    struct Case {
        const char* locale;
        DateFormatterStyle date;
        DateFormatterStyle time;
        const char* expected;
    } cases[] = {
        {"en_US", kShort, kNone, "5/1/13"},
        {"en_US", kMedium, kNone, "May 1, 2013"},
        {"en_US", kLong, kNone, "May 1, 2013"},
        {"en_US", kFull, kNone, "Wednesday, May 1, 2013"},
        {"en_US", kShort, kShort, "5/1/13, 2:03\u202fPM"},
        {"en_US", kMedium, kMedium, "May 1, 2013, 2:03:00\u202fPM"},
        {"en_US", kLong, kShort, "May 1, 2013 at 2:03\u202fPM"},
        {"en_US", kNone, kShort, "2:03\u202fPM"},
        {"en_US", kNone, kNone, ""},
        {"de_DE", kShort, kNone, "01.05.13"},
        {"de_DE", kMedium, kNone, "01.05.2013"},
        {"de_DE", kFull, kNone, "Mittwoch, 1. Mai 2013"},
        {"de_DE", kShort, kShort, "01.05.13, 14:03"},
    };
    // One formatter serves all the rows, so each row sets both styles and leaves nothing over from
    // the row before.
    DateFormatter formatter;
    for (const Case& c : cases) {
        configure(formatter, c.locale, "America/New_York");
        formatter.setDateStyle(c.date);
        formatter.setTimeStyle(c.time);
        EXPECT_EQ(formatter.stringFromDate(kMayFirst), c.expected) << c.locale;
    }
    configure(formatter, "en_US", "America/New_York");
    formatter.setDateStyle(kShort);
    formatter.setTimeStyle(kNone);
    // With a style in force dateFormat gives the pattern behind it: M/d/yy is what wrote "5/1/13"
    // above.
    EXPECT_EQ(formatter.dateFormat(), "M/d/yy");
}

TEST(DateFormatter, WritesPatternsInItsTimeZone) {
    DateFormatter formatter;
    configure(formatter, "en_US", "America/New_York");
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss ZZ");
    EXPECT_EQ(formatter.stringFromDate(kMayFirst), "2013-05-01 14:03:00 -0400");
    // A new zone applies to the pattern already set. 18:03 UTC is 14:03 at -0400 and 20:03 at
    // +0200.
    formatter.setTimeZone(*TimeZone::named("Europe/Berlin"));
    EXPECT_EQ(formatter.stringFromDate(kMayFirst), "2013-05-01 20:03:00 +0200");
    formatter.setDateFormat("dd");
    EXPECT_EQ(formatter.stringFromDate(kMayFirst), "01");
    // A style applies again once the pattern is cleared.
    formatter.setDateFormat("");
    // No time style was set in this test, and so the text ends with the date.
    formatter.setDateStyle(kMedium);
    EXPECT_EQ(formatter.stringFromDate(kMayFirst), "May 1, 2013");
    // A date outside time has no text; one far beyond the calendar's reach gives some text.
    EXPECT_EQ(formatter.stringFromDate(Date(std::nan(""))), "");
    EXPECT_EQ(formatter.stringFromDate(Date(-std::numeric_limits<double>::infinity())), "");
    // Only the return from these calls is tested; what text they give is left open.
    formatter.stringFromDate(Date(1e300));
    formatter.stringFromDate(Date(-1e300));
}

// Text that doesn't fit the pattern as a whole gives no date, and neither does a day that doesn't
// exist. Without a zone in the text the formatter's applies: 15 January 2013 at midnight in New
// York is 05:00 UTC, or 1358226000. The row with the exponent has 17 digits before the "e", so a
// count that stopped there would find nothing wrong with it.
TEST(DateFormatter, ReadsPatternsStrictly) {
    struct Case {
        const char* name;
        const char* pattern;
        const char* text;
        // Empty where the text must be refused.
        std::optional<double> expected; // seconds since 1970
    } cases[] = {
        {"offset decides the moment", "yyyy-MM-dd HH:mm:ss ZZ", "2013-05-01 14:03:00 +0200",
         1367409780},
        {"12-hour clock, plain space", "yyyy-MM-dd hh:mm:ss a ZZ", "2013-05-01 02:03:00 PM -0400",
         1367431380},
        {"12-hour clock, narrow no-break space", "yyyy-MM-dd hh:mm:ss a ZZ",
         "2013-05-01 02:03:00\u202fPM -0400", 1367431380},
        {"no zone in the text means the formatter's", "yyyyMMdd", "20130115", 1358226000},
        {"two-digit year", "yy.MM.dd", "13.01.15", 1358226000},
        {"two-digit year before 1950 is 20xx", "yy.MM.dd", "49.01.15", 2494299600},
        {"seconds and a zone name", "yyyyMMddHHmmss.SSSzzz", "20130115120000.000EST", 1358269200},
        {"fraction of a second", "yyyyMMddHHmmss.SSS", "20130115120000.500", 1358269200.5},
        {"month first", "MM/dd/yyyy HH:mm:ss", "01/15/2013 12:00:00", 1358269200},
        {"30 February", "yyyy-MM-dd", "2013-02-30", std::nullopt},
        {"trailing text", "yyyy-MM-dd", "2013-02-03x", std::nullopt},
        {"too short", "yyyy-MM-dd HH:mm:ss ZZ", "2013-05-01 14:03", std::nullopt},
        {"not a date", "yyyyMMdd", "abcdefgh", std::nullopt},
        {"empty", "yyyyMMdd", "", std::nullopt},
        // ICU 72 divides by zero on a fraction of 35 digits or more; such texts never reach it.
        {"endless fraction of a second", "yyyyMMddHHmmss.SSSzzz",
         "20130115120000.0000000000000000000000000000000000000000EST", std::nullopt},
        {"endless fraction in other digits", "yyyyMMddHHmmss.SSSzzz",
         "20130115120000.\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661"
         "\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661"
         "\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661"
         "\u0661EST",
         std::nullopt},
        // Nor a fraction whose digits run on through an exponent, as ICU's number reader takes one.
        {"fraction with an exponent", "yyyyMMddHHmmss.SSSzzz",
         "20130115120000.40444423020004249e-444202402000424049EST", std::nullopt},
        {"fraction of nine digits", "yyyyMMddHHmmss.SSSzzz", "20130115120000.500000000EST",
         1358269200.5},
    };
    // Shared by all the rows, which also shows that a zone read from a text doesn't stick: the
    // first row reads +0200, and later rows without a zone still mean New York.
    DateFormatter formatter;
    configure(formatter, "en_US", "America/New_York");
    for (const Case& c : cases) {
        formatter.setDateFormat(c.pattern);
        std::optional<Date> read = formatter.dateFromString(c.text);
        // Ends the test on a mismatch, so expected is known to hold a value wherever read does.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.name;
        if (read) {
            // Exact equality works for the fractions too, because .5 has an exact binary form.
            EXPECT_EQ(read->timeIntervalSince1970(), *c.expected) << c.name;
        }
    }
}

// A round trip loses nothing here because kMayFirst has no seconds, which the short time style
// leaves out, and its year reads back correctly from two digits.
TEST(DateFormatter, ReadsBackWhatItWritesInEveryStyleWithTime) {
    DateFormatter formatter;
    for (const char* locale : {"en_US", "de_DE", "ja_JP"}) {
        configure(formatter, locale, "America/New_York");
        // The first element spells out std::pair so that the type of the list can be deduced; the
        // bare braces after it depend on that.
        for (auto [date, time] : {std::pair{kShort, kShort}, {kMedium, kMedium}, {kLong, kShort}}) {
            formatter.setDateStyle(date);
            formatter.setTimeStyle(time);
            std::string text = formatter.stringFromDate(kMayFirst);
            // Compares an optional with a Date, so a text that can't be read fails as well as one
            // read wrongly.
            EXPECT_EQ(formatter.dateFromString(text), kMayFirst) << locale << " " << text;
        }
    }
    // Typed with plain spaces where ICU writes U+202F.
    configure(formatter, "en_US", "America/New_York");
    // Set again because the loop above ended with the long date style.
    formatter.setDateStyle(kShort);
    formatter.setTimeStyle(kShort);
    EXPECT_EQ(formatter.dateFromString("5/1/13, 2:03 PM"), kMayFirst);
    EXPECT_EQ(formatter.dateFromString("5/1/13, 2:03\u00a0PM"), kMayFirst);
}

// The device settings change after the formatter has already written once, so anything it kept
// from the first call would show up as old text. Its own locale and zone, once set, win over the
// device's.
TEST(DateFormatter, FollowsTheDeviceLocaleAndZoneUnlessGivenItsOwn) {
    ScopedTimeZone newYork("America/New_York");
    ScopedLocale american("en_US");
    DateFormatter formatter;
    formatter.setDateStyle(kShort);
    formatter.setTimeStyle(kShort);
    EXPECT_EQ(formatter.stringFromDate(kMayFirst), "5/1/13, 2:03\u202fPM");
    {
        ScopedLocale german("de_DE");
        ScopedTimeZone berlin("Europe/Berlin");
        EXPECT_EQ(formatter.locale().localeIdentifier(), "de_DE");
        EXPECT_EQ(formatter.stringFromDate(kMayFirst), "01.05.13, 20:03");
    }
    formatter.setLocale(Locale("de_DE"));
    formatter.setTimeZone(TimeZone::utc());
    // The device is back on New York here, where the time would be 14:03; 18:03 proves that the
    // formatter's own UTC is used.
    EXPECT_EQ(formatter.stringFromDate(kMayFirst), "01.05.13, 18:03");
}

// The lists are indexed from January and from Sunday. The weekdays start with Sunday in German
// too, although the week begins on Monday there, so the index doesn't depend on the locale. Index
// 2 is March.
TEST(DateFormatter, MonthAndWeekdayNames) {
    DateFormatter formatter;
    formatter.setLocale(Locale("en_US"));
    ASSERT_EQ(formatter.monthSymbols().size(), 12u);
    EXPECT_EQ(formatter.monthSymbols().front(), "January");
    EXPECT_EQ(formatter.shortMonthSymbols().back(), "Dec");
    ASSERT_EQ(formatter.weekdaySymbols().size(), 7u);
    EXPECT_EQ(formatter.weekdaySymbols().front(), "Sunday");
    EXPECT_EQ(formatter.shortWeekdaySymbols().back(), "Sat");
    formatter.setLocale(Locale("de_DE"));
    EXPECT_EQ(formatter.monthSymbols()[2], "März");
    EXPECT_EQ(formatter.shortWeekdaySymbols().front(), "So.");
}

TEST(DateFormatter, SharedBetweenThreads) {
    DateFormatter formatter;
    configure(formatter, "en_US", "America/New_York");
    formatter.setDateStyle(kMedium);
    std::vector<std::thread> threads;
    // The threads only count their failures here, and the total is checked once after they have
    // been joined.
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // The day is the same in both zones the main thread switches between, 14:03 in New
                // York being 13:03 in Chicago, so this text must never vary.
                if (formatter.stringFromDate(kMayFirst) != "May 1, 2013")
                    ++wrong;
                // Midnight in New York or in Chicago, whichever zone is set at that moment.
                auto midnight = formatter.dateFromString("May 1, 2013");
                // Midnight is 04:00 UTC in New York and 05:00 UTC in Chicago, 3600 seconds apart.
                // A failed read is an empty optional, which differs from both and counts as wrong.
                if (midnight != Date(1367380800) && midnight != Date(1367384400))
                    ++wrong;
            }
        });
    }
    // Reconfiguring while others format must neither crash nor race.
    for (int i = 0; i < 50; ++i)
        formatter.setTimeZone(*TimeZone::named(i % 2 ? "America/New_York" : "America/Chicago"));
    formatter.setTimeZone(*TimeZone::named("America/New_York"));
    // The threads hold references to the formatter and the counter, so they must end before the
    // counter is read and before either goes out of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(formatter.stringFromDate(kMayFirst), "May 1, 2013");
}
