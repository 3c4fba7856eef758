// The calculator behind the amount cell: its worked key sequences, fraction-digit limits, the
// left-to-right evaluation, division by zero, the sign and delete keys and set values.
#include "ui/calculator.h"

#include "support/device_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace ledrix {
namespace {

// Feeds keys written as in a receipt: digits, ".", "+", "-", "x", "/", "=", "sign", "del".
void pressCalculatorKeys(Calculator& calculator, const std::string& keys) {
    std::size_t at = 0;
    while (at < keys.size()) {
        // Spaces only part the keys for the reader: "1 2 ." and "12." press the same three keys.
        if (keys[at] == ' ') {
            ++at;
            continue;
        }
        // The two words are tried before the single characters, because their letters are no keys
        // and would end in the failure branch below. The compare call cuts its length at the end
        // of the string, so a short tail such as "=" is not read past.
        if (keys.compare(at, 4, "sign") == 0) {
            calculator.invert();
            at += 4;
            continue;
        }
        if (keys.compare(at, 3, "del") == 0) {
            calculator.removeDigit();
            at += 3;
            continue;
        }
        // The position moves on before the key is looked at, so an unknown key is reported once
        // and the loop still comes to its end. ADD_FAILURE does not stop the test.
        const char key = keys[at++];
        if (key >= '0' && key <= '9')
            calculator.acceptDigit(key - '0');
        else if (key == '.')
            calculator.addSeparator();
        else if (key == '+')
            calculator.acceptOperation(Calculator::kAdd);
        else if (key == '-')
            calculator.acceptOperation(Calculator::kSubtract);
        else if (key == 'x')
            calculator.acceptOperation(Calculator::kMultiply);
        else if (key == '/')
            calculator.acceptOperation(Calculator::kDivide);
        else if (key == '=')
            calculator.doOperation();
        else
            ADD_FAILURE() << "unknown key '" << key << "'";
    }
}

// A calculator as the amount cell holds one: 2 places, 0 set before typing.
Calculator cellCalculator() {
    Calculator calculator;
    // The limit goes in before the value, since setValue rounds to the places allowed.
    calculator.setMaxDecimalLenght(2);
    calculator.setValue(0);
    calculator.clear();
    return calculator;
}

// The length counts the separator too: "12." has 1, "12.0" has 2 and "1.23" has 3, while a whole
// number has 0.
struct WorkedSequence {
    const char* keys;
    const char* currentValue;
    int decimalLenght;
    const char* rest; // what the display appends in en_US
};

class CalculatorSequence : public testing::TestWithParam<WorkedSequence> {};

// The plain value loses a trailing separator or zero that was typed, so the rest string has to
// carry it. For 1 2 . 0 the value is "12" and the rest ".0", which together show "12.0".
TEST_P(CalculatorSequence, GivesTheOperandAndTheDisplayRest) {
    const WorkedSequence& row = GetParam();
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, row.keys);
    EXPECT_EQ(calculator.currentValue().stringValue(), row.currentValue);
    EXPECT_EQ(calculator.decimalLenght(), row.decimalLenght);
    EXPECT_EQ(calculator.restString(), row.rest);
}

// Operations run in the order typed: 2 + 3 x 4 is (2 + 3) x 4 = 20, not 14. The sign key acts on
// the operand so far, so 5 sign 3 first makes -5 and then -53. In 1 2 . 5 del del the first delete
// takes the 5 and the second the separator, which brings the length back to 0.
INSTANTIATE_TEST_SUITE_P(WorkedSequences, CalculatorSequence,
                         testing::Values(WorkedSequence{"1 2", "12", 0, ""},
                                         WorkedSequence{"1 2 .", "12", 1, "."},
                                         WorkedSequence{"1 2 . 0", "12", 2, ".0"},
                                         WorkedSequence{"1 2 . 5", "12.5", 2, ""},
                                         WorkedSequence{"1 . 2 3 4", "1.23", 3, ""},
                                         WorkedSequence{"2 + 3 =", "5", 0, ""},
                                         WorkedSequence{"2 + 3 x 4 =", "20", 0, ""},
                                         WorkedSequence{"2 + x 3 =", "6", 0, ""},
                                         WorkedSequence{"8 / 0 =", "0", 0, ""},
                                         WorkedSequence{"5 sign 3", "-53", 0, ""},
                                         WorkedSequence{"7 + sign 2 =", "9", 0, ""},
                                         WorkedSequence{"1 2 . 5 del del", "12", 0, ""}));

TEST(Calculator, RestStringUsesTheLocaleSeparator) {
    // The locale object needs a name: as a temporary it would be gone before the first key is
    // pressed.
    ScopedLocale german("de_DE");
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, "1 2 .");
    EXPECT_EQ(calculator.restString(), ",");
    pressCalculatorKeys(calculator, "0");
    EXPECT_EQ(calculator.restString(), ",0");
}

// Typed digits are cut off and not rounded: 1.9999 stays 1.99, where rounding to 2 places would
// give 2. With a limit of 0 the digits after the separator have no effect at all.
TEST(Calculator, FractionDigitsBeyondTheLimitAreDropped) {
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, "1 . 9 9 9 9");
    EXPECT_EQ(calculator.currentValue().stringValue(), "1.99");

    Calculator whole;
    whole.setMaxDecimalLenght(0);
    pressCalculatorKeys(whole, "4 . 5 6");
    EXPECT_EQ(whole.currentValue().stringValue(), "4");
    EXPECT_EQ(whole.value(), 4);
}

// None of the four operation keys in a row evaluates anything, so 9 is still the left operand when
// the 3 comes, and 9 x 3 = 27.
TEST(Calculator, TwoOperationKeysKeepTheSecond) {
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, "9 + - / x 3 =");
    EXPECT_EQ(calculator.value(), 27);
}

TEST(Calculator, DivisionByZeroLeavesTheDivisorAndClearsTheOperation) {
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, "8 / 0");
    calculator.doOperation();
    EXPECT_EQ(calculator.value(), 0);
    EXPECT_EQ(calculator.operation(), Calculator::kNone);
    EXPECT_TRUE(calculator.previousValue().isZero());
}

// After a full sum the result stays open for typing: 5 and then 4 make 54. After 2 + = the result
// 4 is closed, and the 7 starts a new number instead of making 47.
TEST(Calculator, DigitAfterEqualsExtendsTheResult) {
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, "2 + 3 = 4");
    EXPECT_EQ(calculator.value(), 54);
    // Equals straight after an operation key uses the left operand twice.
    Calculator twice = cellCalculator();
    pressCalculatorKeys(twice, "2 + =");
    EXPECT_EQ(twice.value(), 4);
    pressCalculatorKeys(twice, "7");
    EXPECT_EQ(twice.value(), 7);
}

// The sign key finds no right operand yet, so it gives 0 and is not remembered: the 2 stays
// positive, and 6 x 2 = 12.
TEST(Calculator, SignAfterAnOperationKeyGivesZeroAndLeavesDigitsPositive) {
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, "6 x sign");
    EXPECT_EQ(calculator.value(), 0);
    pressCalculatorKeys(calculator, "2");
    EXPECT_EQ(calculator.value(), 2);
    pressCalculatorKeys(calculator, "=");
    EXPECT_EQ(calculator.value(), 12);
}

// The left operand is still the one shown after the plus key, and delete must change neither the
// 45 nor the waiting operation.
TEST(Calculator, DeleteAfterAnOperationKeyDoesNothing) {
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, "4 5 + del");
    EXPECT_EQ(calculator.value(), 45);
    EXPECT_EQ(calculator.operation(), Calculator::kAdd);
}

TEST(Calculator, DeletingBackThroughTwelveFifty) {
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, "1 2 . 5 0");
    EXPECT_EQ(calculator.currentStringValue(), "12.50");
    // Each delete takes one typed character, the separator included, so "12.50" needs five of them
    // to get down to "0".
    const char* shown[] = {"12.5", "12.", "12", "1", "0"};
    for (const char* expected : shown) {
        pressCalculatorKeys(calculator, "del");
        // The display: the plain value and what restString adds.
        std::string display = calculator.currentValue().stringValue() + calculator.restString();
        EXPECT_EQ(display, expected);
    }
}

// Both values lie halfway between two hundredths and go to the even one, 0.12 and 0.14; rounding
// halves up would turn the first into 0.13.
TEST(Calculator, SetValueRoundsHalfToEvenAndDigitsExtendIt) {
    Calculator calculator = cellCalculator();
    calculator.setValue(0.125);
    EXPECT_EQ(calculator.currentValue().stringValue(), "0.12");
    // A set value does not count as new, and so the 3 typed after 12 below gives 123 instead of
    // replacing it.
    EXPECT_FALSE(calculator.isNewValue());
    calculator.setValue(0.135);
    EXPECT_EQ(calculator.currentValue().stringValue(), "0.14");
    calculator.setValue(12);
    pressCalculatorKeys(calculator, "3");
    EXPECT_EQ(calculator.value(), 123);
}

// In binary floating point 0.1 + 0.2 gives 0.30000000000000004, which the exact string would show.
// The second sequence goes on from the result, 0.3 / 3.
TEST(Calculator, ArithmeticStaysDecimal) {
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, ". 1 + . 2 =");
    EXPECT_EQ(calculator.currentValue().stringValue(), "0.3");
    pressCalculatorKeys(calculator, "/ 3 =");
    EXPECT_EQ(calculator.currentValue().stringValue(), "0.1");
}

// A positive operand falls back to "0" when its last digit goes, but here the minus sign of -5 is
// left over.
TEST(Calculator, DeletingTheLastDigitOfANegativeOperandIsNoNumber) {
    Calculator calculator = cellCalculator();
    pressCalculatorKeys(calculator, "5 sign del");
    // "-" alone: the cell sees not-a-number and puts the operand back.
    EXPECT_TRUE(calculator.currentValue().isNaN());
}

} // namespace
} // namespace ledrix
