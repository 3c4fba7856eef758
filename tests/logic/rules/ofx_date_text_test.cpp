// The fixed-width reader of OFX dates against ICU's patterns: every form the patterns know, the
// texts at their edges, and 100,000 random valid texts, in zones whose clocks change in different
// ways; both must give the same date or both none.
#include "logic/rules/ofx_date_text.h"

#include "logic/rules/date_with_string.h"
#include "logic/zone_and_locale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace ledrix {
namespace {

// New York and Berlin change their clocks at 02:00 and 02:00/03:00 local; Lord Howe by half an
// hour; Sao Paulo (until 2019) at midnight; Kolkata never, half an hour off GMT; Apia skipped the
// whole of 2011-12-30.
constexpr const char* kZones[] = {"America/New_York",
                                  "Europe/Berlin",
                                  "Australia/Lord_Howe",
                                  "America/Sao_Paulo",
                                  "Asia/Kolkata",
                                  "Pacific/Apia",
                                  "UTC"};

std::string describe(const std::optional<Date>& date) {
    return date ? std::to_string(date->timeIntervalSince1970()) : "none";
}

// Both readings of the text agree; returns whether the fixed-width reader answered itself.
bool readsAsThePatterns(const std::string& text) {
    const auto fast = DateWithString::parseOfxDate(std::string_view(text));
    const auto patterns = DateWithString::parseOfxDateByPatterns(std::string_view(text));
    EXPECT_EQ(describe(fast), describe(patterns)) << '"' << text << '"';
    thread_local std::optional<OfxDateReader> reader;
    if (!reader || !(reader->zone() == platform::TimeZone::defaultTimeZone()))
        reader.emplace(platform::TimeZone::defaultTimeZone());
    Date ignored;
    return reader->read(std::string_view(text).substr(0, text.find('[')), ignored) !=
           OfxDateReader::Outcome::unknown;
}

TEST(OfxDateReader, EveryFormAndItsEdgesReadAsThePatternsReadThem) {
    const struct {
        const char* text;
        bool answeredWithoutPatterns; // on an ordinary day, in every zone of the list
    } cases[] = {
        {"20240105", true},
        {"24.01.05", true},
        {"99.12.31", true},
        {"00.01.01", true},
        {"48.06.30", true},
        {"51.06.30", true},
        {"49.06.30", false}, // where the two-digit century starts, by zone
        {"50.01.01", false},
        {"2024-01-05", true},
        {"20240105123456", true},
        {"20240105123456.789", true},
        {"20240105123456.000[-5:EST]", true},
        {"20240105123456[+9:JST]", true},
        {"01/05/2024 12:34:56", true},
        {"20240105123456 EST-05", true},  // 21 characters
        {"20240105123456 EST-055", true}, // 22 characters
        {"20240105123456.789 (UTC)", false},
        {"20240105123456.7890123456789012", false},
        {"20240229", true},
        {"20230229", true},
        {"20240431", true},
        {"20241301", true},
        {"20240001", true},
        {"20240100", true},
        {"20240105240000", true},
        {"20240105236000", true},
        {"20240105235960", true},
        {"02/30/2024 12:00:00", true},
        {"16000101", false},
        {"00010101", false},
        {"99991231235959", true},
        {"2024-1-05x", false},
        {"2024 01 05", false},
        {"+2024010", false},
        {"PHARMACY", true},
        {"GROCER MARKET 2024", true},
        {"201401051234", true},
        {"2024010", true},
        {"", true},
        {"[-5:EST]", true},
        {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4", false}, // Arabic-Indic digits, for the patterns
    };
    for (const char* zone : kZones) {
        ZoneAndLocale place(zone, "en_US");
        SCOPED_TRACE(zone);
        for (const auto& c : cases) {
            const bool answered = readsAsThePatterns(c.text);
            if (c.answeredWithoutPatterns) {
                EXPECT_TRUE(answered) << c.text;
            }
        }
    }
}

TEST(OfxDateReader, DaysWhenTheClockChangesReadAsThePatternsReadThem) {
    const struct {
        const char* zone;
        const char* day; // yyyyMMdd of a change
    } changes[] = {
        {"America/New_York", "20240310"},    {"America/New_York", "20241103"},
        {"Europe/Berlin", "20240331"},       {"Europe/Berlin", "20241027"},
        {"Australia/Lord_Howe", "20240407"}, {"America/Sao_Paulo", "20181104"},
        {"Pacific/Apia", "20111229"},        {"Pacific/Apia", "20111230"},
        {"Pacific/Apia", "20111231"},
    };
    for (const auto& change : changes) {
        ZoneAndLocale place(change.zone, "en_US");
        SCOPED_TRACE(std::string(change.zone) + " " + change.day);
        readsAsThePatterns(change.day);
        for (int minutes = 0; minutes < 24 * 60; minutes += 15) {
            char time[8];
            std::snprintf(time, sizeof time, "%02d%02d%02d", minutes / 60, minutes % 60, 30);
            readsAsThePatterns(std::string(change.day) + time);
            readsAsThePatterns(std::string(change.day) + time + ".250[-5:EST]");
        }
    }
}

// Texts of the fixed-width forms with random valid fields, mostly of recent years.
std::string randomText(std::mt19937_64& random) {
    const auto pick = [&random](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    const int year = random() % 4 == 0 ? pick(1601, 9999) : pick(1990, 2040);
    const int month = pick(1, 12);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int day = pick(1, month == 2 && leap ? 29 : kDays[month - 1]);
    const int hour = pick(0, 23), minute = pick(0, 59), second = pick(0, 59);
    char text[64];
    switch (random() % 7) {
    case 0:
        std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%02d.%02d.%02d", year % 100, month, day);
        break;
    case 2:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        break;
    case 3:
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute,
                      second);
        break;
    case 4:
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%03d[%d:XYZ]", year, month, day,
                      hour, minute, second, pick(0, 999), pick(-12, 12));
        break;
    case 5:
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", month, day, year, hour,
                      minute, second);
        break;
    default:
        // 21 and 22 characters: the date and time, then what the patterns never read.
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d %s", year, month, day, hour,
                      minute, second, random() % 2 ? "EST-05" : "EDT+105");
    }
    return text;
}

TEST(OfxDateReader, RandomValidTextsReadAsThePatternsReadThem) {
    std::mt19937_64 random(73);
    constexpr int kTexts = 100'000;
    constexpr int kPerZone = kTexts / static_cast<int>(std::size(kZones)) + 1;
    int read = 0, answered = 0;
    for (const char* zone : kZones) {
        ZoneAndLocale place(zone, "en_US");
        for (int i = 0; i < kPerZone && read < kTexts && !::testing::Test::HasFailure(); ++i) {
            answered += readsAsThePatterns(randomText(random)) ? 1 : 0;
            ++read;
        }
    }
    EXPECT_EQ(read, kTexts);
    // Only two-digit years 49 and 50 and days of clock changes are left to the patterns.
    EXPECT_GT(answered, kTexts * 95 / 100);
}

} // namespace
} // namespace ledrix
