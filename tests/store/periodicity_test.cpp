// The repeat rule record: its defaults, its keyed archive, the mapping of its types to calendar
// units, period-bar kinds and titles.
#include "store/periodicity.h"

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace ledrix {
namespace {

using platform::CalendarUnit;

// ForgedPeriodicity reports this same class name, so its archives are refused for the values they
// carry and not for a class missing from this list.
const platform::ArchiveClassAllowList kPeriodicityAllowed = {"Periodicity"};

// Takes the Codable base so that a ForgedPeriodicity can go in and still be read back as a
// Periodicity. The helper catches nothing: a refusal leaves it as an exception, which the forgery
// test counts on, and callers check the returned pointer before using it.
std::shared_ptr<Periodicity> periodicityRoundTrip(const std::shared_ptr<platform::Codable>& rule) {
    const auto bytes = platform::KeyedArchiver::archivedData(platform::ArchiveObject(rule),
                                                             platform::PropertyListFormat::Binary);
    return platform::KeyedUnarchiver::unarchivedObject(bytes, kPeriodicityAllowed).recordAs<Periodicity>();
}

class PeriodicityRecord : public ::testing::Test {
protected:
    // The archive names its class as text, so the real class is registered before anything is
    // decoded. This runs again before each test of the fixture, so registering has to bear
    // repetition. The PeriodicityTypes tests decode nothing and do without the fixture.
    void SetUp() override { Periodicity::registerArchiveClass(); }
};

TEST_F(PeriodicityRecord, NewRuleIsMonthlyEveryMonthWithoutEnd) {
    const Periodicity rule;
    EXPECT_EQ(rule.periodicityType(), Periodicity::kMonthly);
    EXPECT_FALSE(rule.isCustom());
    EXPECT_EQ(rule.count(), 1);
    EXPECT_EQ(rule.endDate(), std::nullopt);
    // The key is filled in by construction alone; no setter has run on this rule.
    EXPECT_EQ(rule.primaryKey().size(), 36u);
    EXPECT_EQ(Periodicity::getClassLogic(), "PeriodicityLogic");
}

TEST_F(PeriodicityRecord, ArchiveKeepsEveryFieldAndValuesThatDoNotRepeat) {
    // Each value set here differs from the default of a new rule (monthly, not custom, count 1, no
    // end date), so a field lost on the way would show up as its default.
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(Periodicity::kWeekly);
    rule->setIsCustom(true);
    rule->setCount(3);
    rule->setEndDate(platform::Date(1367409780));
    const auto decoded = periodicityRoundTrip(rule);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->primaryKey(), rule->primaryKey());
    EXPECT_EQ(decoded->periodicityType(), Periodicity::kWeekly);
    EXPECT_TRUE(decoded->isCustom());
    EXPECT_EQ(decoded->count(), 3);
    EXPECT_EQ(decoded->endDate(), platform::Date(1367409780));

    // A retired type, an unknown one and a count of 0 travel unchanged: the date questions treat
    // them as not repeating and as a count of 1, and the owner's archive stays as it was sent.
    for (std::int32_t type : {Periodicity::kRetired, 77}) {
        auto odd = std::make_shared<Periodicity>();
        odd->setPeriodicityType(type);
        odd->setCount(0);
        const auto back = periodicityRoundTrip(odd);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->periodicityType(), type);
        EXPECT_EQ(back->count(), 0);
        // No end date was set on this rule: its absence must survive the trip too, and not come
        // back as some date.
        EXPECT_EQ(back->endDate(), std::nullopt);
    }
}

// Writes an archive of class "Periodicity" with whatever fields a test wants, as a damaged or
// hostile peer could.
class ForgedPeriodicity : public platform::Codable {
public:
    // Must be set before the object is archived. Calling an empty std::function throws
    // std::bad_function_call, which is not the ArchiveError that the test expects.
    std::function<void(platform::Coder&)> write;
    std::string archiveClassName() const override { return "Periodicity"; }
    void encodeWithCoder(platform::Coder& coder) const override { write(coder); }
    // Left empty because this class only writes; what it wrote is read back by Periodicity.
    void initWithCoder(platform::Coder&) override {}
};

// The forgeries go through the same round trip as honest rules. The first three put a value of the
// wrong kind in one field: text for the type, text for the count, a bare number for the end date.
// The fourth has the right kind but an empty key.
TEST_F(PeriodicityRecord, ReceivedArchivesWithWrongValuesAreRefused) {
    // clang-format off
    const std::function<void(platform::Coder&)> forgeries[] = {
        [](platform::Coder& c) { c.encodeObject("A", "primaryKey"); c.encodeObject("monthly", "periodicityType"); },
        [](platform::Coder& c) { c.encodeObject("A", "primaryKey"); c.encodeObject("2", "count"); },
        [](platform::Coder& c) { c.encodeObject("A", "primaryKey"); c.encodeObject(1367409780.0, "endDate"); },
        [](platform::Coder& c) { c.encodeObject("", "primaryKey"); },
        [](platform::Coder& c) {
            // Here the field does hold a date, so a check of its kind alone would let it through;
            // the infinite time inside has to be noticed as well.
            c.encodeObject("A", "primaryKey");
            c.encodeObject(platform::Date(std::numeric_limits<double>::infinity()), "endDate");
        },
    };
    // clang-format on
    for (const auto& forge : forgeries) {
        auto forged = std::make_shared<ForgedPeriodicity>();
        forged->write = forge;
        EXPECT_THROW(periodicityRoundTrip(forged), platform::ArchiveError);
    }
}

// Types without a calendar unit share the custom kind and the title "Never", but their
// descriptions differ: kNone says "Never", while the retired type and the unknown 6 and -1 give an
// empty text.
TEST(PeriodicityTypes, MapToUnitsKindsAndTitles) {
    // clang-format off
    const struct {
        std::int32_t type;
        CalendarUnit unit;
        int filtr;
        const char* title;
        const char* description;
    } cases[] = {
        {Periodicity::kNone, Periodicity::kNoCalendarUnit, Periodicity::kFiltrCustom, "Never", "Never"},
        {Periodicity::kDaily, CalendarUnit::day, Periodicity::kFiltrDay, "Daily", "Daily"},
        {Periodicity::kWeekly, CalendarUnit::week, Periodicity::kFiltrWeek, "Weekly", "Weekly"},
        {Periodicity::kRetired, Periodicity::kNoCalendarUnit, Periodicity::kFiltrCustom, "Never", ""},
        {Periodicity::kMonthly, CalendarUnit::month, Periodicity::kFiltrMonth, "Monthly", "Monthly"},
        {Periodicity::kYearly, CalendarUnit::year, Periodicity::kFiltrYear, "Yearly", "Yearly"},
        {6, Periodicity::kNoCalendarUnit, Periodicity::kFiltrCustom, "Never", ""},
        {-1, Periodicity::kNoCalendarUnit, Periodicity::kFiltrCustom, "Never", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A fresh rule for each row starts out not custom, which the first kind and the
        // description below depend on.
        Periodicity rule;
        rule.setPeriodicityType(c.type);
        EXPECT_EQ(Periodicity::convertPeriodicityType(c.type), c.unit) << c.type;
        EXPECT_EQ(rule.convertPeriodicityTypeToFiltr(), c.filtr) << c.type;
        EXPECT_EQ(Periodicity::convertPeriodicityTypeToString(c.type), c.title) << c.type;
        EXPECT_EQ(rule.description(), c.description) << c.type;
        // Comes after the other checks because it changes their answers: a weekly rule goes from
        // kFiltrWeek to kFiltrCustom, whatever its type maps to.
        rule.setIsCustom(true);
        EXPECT_EQ(rule.convertPeriodicityTypeToFiltr(), Periodicity::kFiltrCustom) << c.type;
    }
}

TEST(PeriodicityTypes, CustomRulesShowTheirCountAndTitlesReadBack) {
    Periodicity rule;
    rule.setPeriodicityType(Periodicity::kWeekly);
    rule.setIsCustom(true);
    rule.setCount(2);
    // The count appears only because the rule is custom; a plain weekly rule reads "Weekly", as
    // the table above shows.
    EXPECT_EQ(rule.description(), "2 x Weekly");
    // Only the four repeating types can make this trip. The retired type has the title "Never",
    // which reads back as kNone.
    for (std::int32_t type :
         {Periodicity::kDaily, Periodicity::kWeekly, Periodicity::kMonthly, Periodicity::kYearly}) {
        EXPECT_EQ(Periodicity::convertStringToPeriodicityType(
                      Periodicity::convertPeriodicityTypeToString(type)),
                  type);
    }
    EXPECT_EQ(Periodicity::convertStringToPeriodicityType("Never"), Periodicity::kNone);
    // Titles are matched with their case: "Monthly" gives kMonthly, "monthly" does not. Text that
    // matches no title falls back to kNone instead of failing.
    EXPECT_EQ(Periodicity::convertStringToPeriodicityType("monthly"), Periodicity::kNone);
    EXPECT_EQ(Periodicity::convertStringToPeriodicityType(""), Periodicity::kNone);
}

} // namespace
} // namespace ledrix
