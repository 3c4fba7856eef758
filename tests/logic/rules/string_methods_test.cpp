/*
 * Pins down how the text helpers treat odd input: numbers with trailing text, line breaks, missing
 * strings, file names and forbidden characters. Most checks are tables of input and expected
 * output, run either as parameterised tests or in a loop. Two tests switch the process to a
 * decimal comma locale first, because neither number reading nor extension matching may change
 * with it. Missing text is passed as a null pointer or an empty optional and is kept apart from
 * empty text where the difference matters.
 */
#include "logic/rules/string_methods.h"

#include "support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ledrix {
namespace {

struct NumberCase {
    const char* name;
    const char* text;
    double expected;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class DoubleValue : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DoubleValue, ReadsTheLeadingNumberWithoutLocale) {
    EXPECT_EQ(StringMethods::doubleValue(GetParam().text), GetParam().expected);
}

// Reading stops at the first character that cannot continue the number, and text without a leading
// number gives 0. An exponent counts only with digits after it, so "2e+x" is 2. In the case with
// many digits, 1e-15 times 1e-320 is far below the smallest double and gives 0. The no-break space
// and the 4 are separate literals because a hexadecimal escape would otherwise take in the 4.
INSTANTIATE_TEST_SUITE_P(
    Texts, DoubleValue,
    ::testing::Values(
        NumberCase{"exponent_after_blanks", "  3.5e2", 350},
        NumberCase{"comma_ends_the_number", "1,5", 1}, NumberCase{"letters", "abc", 0},
        NumberCase{"empty", "", 0}, NumberCase{"unit_after_number", "12.5 kg", 12.5},
        NumberCase{"line_breaks_skipped", "\n\t -7.25\n", -7.25},
        NumberCase{"no_break_space_skipped",
                   "\xC2\xA0"
                   "4",
                   4},
        NumberCase{"plus_sign", "+2", 2}, NumberCase{"second_point_ends", "12.5.3", 12.5},
        NumberCase{"leading_point", ".5", 0.5}, NumberCase{"trailing_point", "3.", 3},
        NumberCase{"lone_point", ".", 0}, NumberCase{"lone_sign", "-", 0},
        NumberCase{"grouping_not_accepted", "1,234.50", 1},
        NumberCase{"exponent_without_digits", "2e", 2},
        NumberCase{"exponent_sign_without_digits", "2e+x", 2},
        NumberCase{"negative_exponent", "25E-1", 2.5}, NumberCase{"no_hexadecimal", "0x1A", 0},
        NumberCase{"no_infinity_word", "inf", 0}, NumberCase{"underflow_is_zero", "1e-400", 0},
        NumberCase{"many_digits_small_exponent", "0.000000000000001e-320", 0},
        NumberCase{"overflow_is_infinite", "1e400", std::numeric_limits<double>::infinity()},
        NumberCase{"negative_overflow", "-9e999", -std::numeric_limits<double>::infinity()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DoubleValueLocale, IgnoresADecimalCommaProcessLocale) {
    test::DecimalCommaLocale german;
    // Without this stop the checks below could pass under the default locale and prove nothing.
    ASSERT_TRUE(german.active()) << german.problem();
    EXPECT_EQ(StringMethods::doubleValue("1.5"), 1.5);
    EXPECT_EQ(StringMethods::doubleValue("1,5"), 1);
    EXPECT_EQ(StringMethods::doubleValue("-0.125e1"), -1.25);
}

// The leading blank is added even to empty text, and each line feed becomes one blank, so two line
// feeds give three blanks. A carriage return stays where it was.
TEST(DeleteTransfer, PutsEveryLineOnOneLineAfterALeadingBlank) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"ab\ncd", " ab cd"}, {"abc", " abc"}, {"", " "},
        {"a\n", " a "},       {"\n\n", "   "}, {"a\r\nb", " a\r b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringMethods::deleteTransfer(c.text), c.expected) << c.text;
    }
}

TEST(CStringConversion, MissingTextsBecomeNothingOrEmpty) {
    EXPECT_EQ(StringMethods::stringWithChar(nullptr), std::nullopt);
    EXPECT_EQ(StringMethods::stringWithChar("caf\xC3\xA9"), "caf\xC3\xA9");
    // A stray byte that is not UTF-8 must not lose the rest of the text.
    EXPECT_EQ(StringMethods::stringWithChar("a\xFF"
                                            "b"),
              "a\xEF\xBF\xBD"
              "b");
    // The way back has no missing value: an empty optional turns into empty text.
    EXPECT_EQ(StringMethods::charFromString(std::nullopt), "");
    EXPECT_EQ(StringMethods::charFromString("x y"), "x y");
}

// The ending after the last point decides, in either letter case, so "archive.tar.back" is a
// backup. A point in a folder's name does not give the file a kind.
TEST(FileExtension, RecognisesTheKindsOfFilesTheProgramReads) {
    const struct {
        std::optional<std::string_view> name;
        FileKind expected;
    } cases[] = {
        {"Statement.OFX", FileKind::ofx},
        {"bank.qfx", FileKind::ofx},
        {"archive.tar.back", FileKind::backup},
        {"Home_20130105.BAK", FileKind::backup},
        {"export.csv", FileKind::csv},
        {"export.QIF", FileKind::qif},
        {"name.", FileKind::other},
        {"noextension", FileKind::other},
        {"", FileKind::other},
        {std::nullopt, FileKind::other},
        {"folder.ofx/readme", FileKind::other},
        {"report.pdf", FileKind::other},
    };
    for (const auto& c : cases) {
        // A missing name has no text to print, so the failure message puts a placeholder in its
        // place.
        EXPECT_EQ(StringMethods::getFileExtension(c.name), c.expected)
            << c.name.value_or("(no text)");
    }
}

TEST(FileExtension, DoesNotDependOnTheProcessLocale) {
    test::DecimalCommaLocale german;
    ASSERT_TRUE(german.active()) << german.problem();
    EXPECT_EQ(StringMethods::getFileExtension("STATEMENT.QFX"), FileKind::ofx);
}

TEST(IsEqualToString, TreatsMissingApartFromEmpty) {
    EXPECT_TRUE(StringMethods::isEqualToString(std::nullopt, std::nullopt));
    EXPECT_FALSE(StringMethods::isEqualToString(std::nullopt, ""));
    EXPECT_FALSE(StringMethods::isEqualToString("", std::nullopt));
    EXPECT_TRUE(StringMethods::isEqualToString("", ""));
    EXPECT_TRUE(StringMethods::isEqualToString("Rent", "Rent"));
    EXPECT_FALSE(StringMethods::isEqualToString("Rent", "rent"));
}

TEST(SanitizeFileName, ReplacesEachForbiddenCharacterByOneDash) {
    EXPECT_EQ(StringMethods::sanitizeFileNameString("a/b:c"), "a-b:c");
    // Nine forbidden characters give nine dashes: neighbours are not merged into one. The colon in
    // the case above is allowed and stays.
    EXPECT_EQ(StringMethods::sanitizeFileNameString("/\\?%*|\"<>"), "---------");
    EXPECT_EQ(StringMethods::sanitizeFileNameString("Home \xC3\xA9t\xC3\xA9"),
              "Home \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(StringMethods::sanitizeFileNameString(""), "");
}

} // namespace
} // namespace ledrix
