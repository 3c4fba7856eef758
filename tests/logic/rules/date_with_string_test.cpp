/*
 * Checks the conversions between dates and texts: the description with its zone offset, the stored
 * form in whole seconds, the dates of OFX statements and the calendar titles. Results depend on
 * the zone and locale in force, so a test either runs once in each of kPlaces or holds a
 * ZoneAndLocale of its own. That place must be set before local() builds a date from wall-clock
 * fields. The OFX table is crossed with the places, because its texts are read as local time.
 */
#include "logic/rules/date_with_string.h"

#include "store/stored_date.h"

#include "logic/zone_and_locale.h"

#include "support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <array>

namespace ledrix {
namespace {

class DateTexts : public InEachPlace {};
// This covers each TEST_P of DateTexts, also CalendarTitles at the end. The tests know two sets of
// expected texts, told apart by firstWeekday, so a place added to kPlaces must fit one of them.
INSTANTIATE_TEST_SUITE_P(Places, DateTexts, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DateTexts, DescriptionIsEnglishWithTheDeviceZonesOffset) {
    const Date date = local(2013, 5, 1, 14, 3, 0);
    const std::string offset = GetParam().firstWeekday == 1 ? "-0400" : "+0200";
    EXPECT_EQ(DateWithString::description(date), "2013-05-01 14:03:00 " + offset);
    EXPECT_EQ(DateWithString::dateWithString(DateWithString::description(date)), date);
}

TEST(DateText, ReadsBackTheSameInstantInAnotherZone) {
    std::string written;
    Date instant;
    {
        ZoneAndLocale berlin("Europe/Berlin", "de_DE");
        instant = local(2013, 1, 16, 23, 30, 5);
        written = DateWithString::description(instant);
        EXPECT_EQ(written, "2013-01-16 23:30:05 +0100");
    }
    // The Berlin object is already destroyed here. 23:30:05 at +0100 is 22:30:05 GMT, which New
    // York shows as 17:30:05 at -0500.
    ZoneAndLocale newYork("America/New_York", "en_US");
    EXPECT_EQ(DateWithString::dateWithString(written), instant);
    EXPECT_EQ(DateWithString::description(instant), "2013-01-16 17:30:05 -0500");
}

TEST(DateText, ChoosesThePatternByLength) {
    ZoneAndLocale place("Europe/Berlin", "de_DE");
    // A text of 25 characters is read with the 24-hour pattern and one of 28 with the AM/PM
    // pattern; the colon in "+02:00" makes 26, which no pattern takes. 14:03 at +0200 is 12:03
    // GMT, or 1367409780. The right length is not enough: 30 February gives no date instead of
    // rolling over into March.
    const struct {
        const char* name;
        const char* text;
        std::optional<Date> expected;
    } cases[] = {
        {"twenty_five", "2013-05-01 14:03:00 +0200", Date(1367409780)},
        {"twelve_hour", "2013-05-01 02:03:00 PM +0200", Date(1367409780)},
        {"twelve_hour_morning", "2013-05-01 02:03:00 AM -0000", Date(1367373780)},
        {"twenty_six_never_read", "2013-05-01 14:03:00 +02:00", std::nullopt},
        {"no_offset_wrong_length", "2013-05-01 14:03:00", std::nullopt},
        {"garbage_of_right_length", "not a date at all, really", std::nullopt},
        {"invalid_day", "2013-02-30 14:03:00 +0200", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateWithString::dateWithString(c.text), c.expected) << c.name;
    }
}

TEST(StoredForm, IsWholeSecondsTakenDownwards) {
    // Rounding goes down and not towards zero: -0.5 is stored as -1, while cutting the fraction
    // would give 0, the stored value of "no date".
    const struct {
        const char* name;
        std::optional<Date> date;
        double stored;
    } cases[] = {
        {"fraction_cut", Date(1367409780.7), 1367409780},
        {"before_1970_goes_down", Date(-0.5), -1},
        {"whole_second", Date(86400), 86400},
        {"no_date", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeInterval(c.date), c.stored) << c.name;
    }
    EXPECT_EQ(timeInterval(Date(100.1)), timeInterval(Date(100.9)));
    EXPECT_EQ(dateWithTimeInterval(1367409780.7), Date(1367409780));
    EXPECT_EQ(dateWithTimeInterval(0), std::nullopt) << "the instant of 1970 itself is no date";
    // 0.4 is stored as 0, so a date within the first second of 1970 does not survive the round
    // trip.
    EXPECT_EQ(dateWithTimeInterval(timeInterval(Date(0.4))), std::nullopt);
}

TEST(StoredFormText, WholeSecondsWithoutLocale) {
    // The texts must come out the same while the process locale writes a decimal comma. If that
    // locale could not be set, the checks would prove nothing, so the test stops.
    test::DecimalCommaLocale german;
    ASSERT_TRUE(german.active()) << german.problem();
    ZoneAndLocale place("Europe/Berlin", "de_DE");
    EXPECT_EQ(DateWithString::doubleDescription(Date(1367409780.7)), "1367409780");
    EXPECT_EQ(DateWithString::doubleDescription(Date(-0.5)), "-1");
    EXPECT_EQ(DateWithString::doubleDescription(std::nullopt), "0");
    // This value lies beyond a signed 32-bit number, which ends at 2147483647.
    EXPECT_EQ(DateWithString::doubleDescription(Date(4102444800)), "4102444800");

    EXPECT_EQ(DateWithString::dateWithDoubleString("1367409780"), Date(1367409780));
    EXPECT_EQ(DateWithString::dateWithDoubleString(" 12.9"), Date(12));
    EXPECT_EQ(DateWithString::dateWithDoubleString("0"), std::nullopt);
    EXPECT_EQ(DateWithString::dateWithDoubleString("abc"), std::nullopt);
}

struct OfxCase {
    const char* name;
    std::optional<std::string_view> text;
    // Year, month, day, hour, minute and second on the device's clock; none means that the text
    // must give no date. Fractions of a second go into milliseconds, as these fields are whole
    // numbers.
    std::optional<std::array<int, 6>> localWall;
    double milliseconds = 0;
};

// GoogleTest finds this by its name and prints the case's name in its messages instead of the
// bytes of the struct.
void PrintTo(const OfxCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const OfxCase kOfxDates[] = {
    {"eight_digits_is_local_midnight", "20130115", {{2013, 1, 15, 0, 0, 0}}},
    {"two_digit_year_with_points", "13.01.15", {{2013, 1, 15, 0, 0, 0}}},
    {"dashes", "2013-01-15", {{2013, 1, 15, 0, 0, 0}}},
    {"fourteen_digits", "20130115123045", {{2013, 1, 15, 12, 30, 45}}},
    {"bracketed_zone_is_ignored", "20130115123045[-5:EST]", {{2013, 1, 15, 12, 30, 45}}},
    {"milliseconds_and_zone", "20130115123045.250[+9:JST]", {{2013, 1, 15, 12, 30, 45}}, 250},
    {"slashes", "01/15/2013 12:30:45", {{2013, 1, 15, 12, 30, 45}}},
    {"three_zone_characters_ignored", "20130115123045 EST-05", {{2013, 1, 15, 12, 30, 45}}},
    {"twelve_characters", "201301151230", std::nullopt},
    {"empty_after_cut", "[-5:EST]", std::nullopt},
    {"empty", "", std::nullopt},
    {"missing", std::nullopt, std::nullopt},
    {"not_digits", "2013011X", std::nullopt},
    {"month_thirteen", "20131315", std::nullopt},
};
// clang-format on

class OfxDates : public ::testing::TestWithParam<std::tuple<Place, OfxCase>> {
protected:
    // The place is set in the constructor, so it is in force before the test body calls local().
    OfxDates() : place_(std::get<0>(GetParam()).zone, std::get<0>(GetParam()).locale) {}
    ZoneAndLocale place_;
};

TEST_P(OfxDates, AreReadInLocalTime) {
    const OfxCase& c = std::get<1>(GetParam());
    std::optional<Date> expected;
    if (c.localWall) {
        const auto& w = *c.localWall;
        // For ".250[+9:JST]" this is 12:30:45 local time plus 250 / 1000 = 0.25 seconds; the
        // bracketed zone moves nothing.
        expected =
            local(w[0], w[1], w[2], w[3], w[4], w[5]).addingTimeInterval(c.milliseconds / 1000);
    }
    EXPECT_EQ(DateWithString::parseOfxDate(c.text), expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, OfxDates,
                         ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::ValuesIn(kOfxDates)),
                         [](const auto& info) {
                             // Test names must be unique and hold no other characters than
                             // letters, digits and underscores, which binds the name fields of
                             // both tables.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(OfxDate, LongFormReadsItsZoneName) {
    // Berlin is an hour ahead of GMT in January, so taking 12:30:45.123 as local time would give a
    // date 3600 seconds earlier.
    ZoneAndLocale place("Europe/Berlin", "de_DE");
    // 18 characters of date, then the three letters four before the end: "UTC".
    EXPECT_EQ(DateWithString::parseOfxDate("20130115123045.123 (UTC)"), Date(1358253045.123));
}

TEST_P(DateTexts, CalendarTitles) {
    const bool english = GetParam().firstWeekday == 1;
    EXPECT_EQ(DateWithString::calendarDateTitle(local(2013, 5, 1, 8), local(2013, 5, 1, 20)),
              english ? "May 1, 2013" : "01.05.2013");
    EXPECT_EQ(DateWithString::calendarDateTitle(local(2013, 5, 1), local(2013, 5, 31)), "May 2013");
    // The month must come from the local calendar: behind GMT the last minute of 31 March is
    // already April in GMT, and ahead of it the start of 1 March is still February.
    EXPECT_EQ(DateWithString::calendarMonthTitle(local(2013, 3, 31, 23, 59)), "March, 2013");
    EXPECT_EQ(DateWithString::calendarMonthTitle(local(2013, 3, 1)), "March, 2013");
}

} // namespace
} // namespace ledrix
