// Calculator: the four-operation pocket calculator behind the amount cell. The cell feeds it the
// keys of the number keyboard one by one and shows its current operand after every key.
//
//   Calculator calculator;                  // 2 fraction digits may be typed
//   calculator.acceptDigit(1);
//   calculator.acceptDigit(2);
//   calculator.addSeparator();              // shown as "12" + restString() == "12."
//   calculator.acceptOperation(Calculator::kMultiply);
//   calculator.acceptDigit(3);
//   calculator.doOperation();               // value() == 36
//
// Rules the cell relies on:
//  1. Numbers are decimal (platform::Decimal): typed digits stay exact and become a double only
//     when value() is read.
//  2. Evaluation runs strictly left to right; a second operation key in a row replaces the
//     first; equals after an operation key uses the left operand twice (2 + = gives 4).
//  3. A division by zero leaves the zero divisor as the result and clears the operation.
//  4. At most maxDecimalLenght fraction digits are typed; further ones are dropped.
//  5. decimalLenght is 0 while no separator was typed for the operand, n >= 1 once it was and
//     n - 1 fraction digits followed; restString() turns that into the "." or trailing zeros the
//     display shows after the formatted value.
//  6. The calculator sets no limit on integer digits: the cell refuses results beyond 10^12.
//  7. retypeOperand keys an edited display text in again from an empty operand, so rule 4 holds
//     for the text as edited; the pending operation and its left operand stay.
#pragma once

#include "platform/foundation/decimal.h"

#include <string>

namespace ledrix {

class Calculator {
public:
    enum Operation { kNone = 0, kAdd = 1, kSubtract = 2, kMultiply = 3, kDivide = 4 };

    Calculator();

    void clear();
    // A digit key, 0 to 9.
    void acceptDigit(double digit);
    void addSeparator();
    // The sign key.
    void invert();
    // An operation key (kAdd ... kDivide).
    void acceptOperation(int operation);
    // The equals key; also finishes a pending operation when editing ends.
    void doOperation();
    // The delete key.
    void removeDigit();
    // The operand the display would show after a person edited its text (a selection replaced,
    // cut or deleted): the digits and the current locale's decimal separator of `text` are keyed
    // in anew, a leading "-" makes it negative, and every other mark (the grouping separator, a
    // currency symbol) is skipped. An empty text is the operand 0.
    void retypeOperand(const std::string& text);

    double value() const { return currentValue_.doubleValue(); }
    // Replaces the whole state by `value` rounded to maxDecimalLenght digits, half to even;
    // digits typed next extend it.
    void setValue(double value);
    // The same for an exact decimal.
    void setDecimalValue(const platform::Decimal& value);

    // currentValue as plain text ("." separator, no grouping) with at least decimalLenght - 1
    // fraction digits, so a typed 12.50 reads "12.50".
    std::string currentStringValue() const;
    // What the display appends to the formatted currentValue: the locale's separator, or the
    // trailing zeros typed so far.
    std::string restString() const;
    // Fraction digits of currentValue plus one (0 without a fraction).
    int getDecimalPlaces() const;
    void checkForDecimalPlaces() { decimalLenght_ = getDecimalPlaces(); }

    const platform::Decimal& currentValue() const { return currentValue_; }
    void setCurrentValue(platform::Decimal value) { currentValue_ = std::move(value); }
    const platform::Decimal& previousValue() const { return previousValue_; }
    void setPreviousValue(platform::Decimal value) { previousValue_ = std::move(value); }
    int operation() const { return operation_; }
    bool isNewValue() const { return isNewValue_; }
    int decimalLenght() const { return decimalLenght_; }
    int maxDecimalLenght() const { return maxDecimalLenght_; }
    void setMaxDecimalLenght(int digits) { maxDecimalLenght_ = digits < 0 ? 0 : digits; }

private:
    void startNewOperand();

    platform::Decimal currentValue_;
    platform::Decimal previousValue_;
    int operation_ = kNone;
    bool isNewValue_ = true;
    int decimalLenght_ = 0;
    int maxDecimalLenght_ = 2;
};

} // namespace ledrix
