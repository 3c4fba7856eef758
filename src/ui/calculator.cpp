/*
 * Keeps a calculator's state as keys change it: a left operand, a pending operation and the
 * operand being typed. An operation key copies the current value to the left and raises
 * isNewValue_, so the next digit starts a new operand while the old number stays readable.
 * Evaluating writes the result back to currentValue_ and clears the operation. decimalLenght_
 * decides where the next digit lands, so it has to change in step with currentValue_.
 */
#include "ui/calculator.h"

#include "platform/foundation/locale.h"
#include "platform/foundation/number_formatter.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

namespace {

// The en_US decimal formatter without grouping that digits and set values pass through, so they
// are rounded to `fractionDigits` half to even exactly as typed text would be.
std::unique_ptr<platform::NumberFormatter> plainUsFormatter(int fractionDigits) {
    auto formatter =
        std::make_unique<platform::NumberFormatter>(platform::NumberFormatterStyle::decimalStyle);
    formatter->setLocale(platform::Locale("en_US"));
    formatter->setUsesGroupingSeparator(false);
    formatter->setMaximumFractionDigits(fractionDigits);
    formatter->setRoundingMode(platform::RoundingMode::halfEven);
    return formatter;
}

// The one formatter of currentStringValue, shared by every calculator (main thread only).
platform::NumberFormatter& currentStringFormatter() {
    static auto formatter = plainUsFormatter(3);
    return *formatter;
}

} // namespace

Calculator::Calculator() {
    clear();
    maxDecimalLenght_ = 2;
}

// maxDecimalLenght_ is left alone, so a limit set by the owner outlasts a clear.
void Calculator::clear() {
    currentValue_ = platform::Decimal(0);
    previousValue_ = platform::Decimal(0);
    operation_ = kNone;
    isNewValue_ = true;
    decimalLenght_ = 0;
}

void Calculator::startNewOperand() {
    previousValue_ = currentValue_;
    currentValue_ = platform::Decimal(0);
    isNewValue_ = false;
}

void Calculator::acceptDigit(double digit) {
    platform::Decimal number;
    if (digit >= 0 && digit <= 9 && digit == std::floor(digit))
        number = platform::Decimal(static_cast<std::int64_t>(digit));
    else
        number = platform::Decimal::fromString(
            plainUsFormatter(maxDecimalLenght_)->stringFromNumber(digit));
    if (isNewValue_) {
        isNewValue_ = false;
        currentValue_ = number;
        return;
    }
    // Digits are added to the magnitude and the sign is put back at the end: -12 and a 3 give
    // -123, where adding to the signed value would give -117.
    const bool negative = currentValue_.isNegative();
    if (negative)
        currentValue_ = -currentValue_;
    if (decimalLenght_ == 0) {
        currentValue_ = currentValue_ * platform::Decimal(10) + number;
    } else if (maxDecimalLenght_ >= decimalLenght_) {
        // With 12.5 decimalLenght_ is 2, so a 7 adds 0.07 and the length becomes 3. At a limit of
        // 2 the next digit fails the test and changes nothing.
        currentValue_ = currentValue_ + number.multiplyingByPowerOf10(-decimalLenght_);
        ++decimalLenght_;
    }
    if (negative)
        currentValue_ = -currentValue_;
}

void Calculator::addSeparator() {
    if (isNewValue_)
        startNewOperand();
    if (decimalLenght_ == 0)
        decimalLenght_ = 1;
}

// Right after an operation key this works on a fresh 0, so the left operand keeps its sign.
void Calculator::invert() {
    if (isNewValue_)
        startNewOperand();
    currentValue_ = platform::Decimal(0) - currentValue_;
}

void Calculator::acceptOperation(int operation) {
    if (operation_ != kNone) {
        if (isNewValue_) {
            operation_ = operation;
            return;
        }
        // For 2 + 3 * the sum 5 is worked out first and then becomes the left operand. doOperation
        // resets the operation and the decimal length, so the assignments below must come after
        // it.
        doOperation();
    }
    previousValue_ = currentValue_;
    isNewValue_ = true;
    operation_ = operation;
    decimalLenght_ = 0;
}

void Calculator::doOperation() {
    switch (operation_) {
    case kAdd:
        currentValue_ = previousValue_ + currentValue_;
        break;
    case kSubtract:
        currentValue_ = previousValue_ - currentValue_;
        break;
    case kMultiply:
        currentValue_ = previousValue_ * currentValue_;
        break;
    case kDivide:
        // Rule 3: the zero divisor stays as the result.
        if (!currentValue_.isZero())
            currentValue_ = previousValue_ / currentValue_;
        break;
    default:
        break;
    }
    previousValue_ = platform::Decimal(0);
    operation_ = kNone;
    // Digits typed next may extend the result: 7 / 2 = 3.5 gives a length of 2, so the next digit
    // goes to the hundredths.
    decimalLenght_ = getDecimalPlaces();
}

void Calculator::removeDigit() {
    if (isNewValue_)
        return;
    // The text carries the typed trailing zeros, so 12.50 loses its 0 and not its 5.
    std::string text = currentStringValue();
    // A separator typed without a fraction digit yet: deleting takes the separator only.
    if (!(decimalLenght_ == 1 && getDecimalPlaces() == 0) && !text.empty())
        text.pop_back();
    // A lone "-" is no number: the cell sees not-a-number and puts the operand back.
    currentValue_ = text.empty() ? platform::Decimal(0) : platform::Decimal::fromString(text);
    if (decimalLenght_ > 0)
        --decimalLenght_;
}

void Calculator::retypeOperand(const std::string& text) {
    currentValue_ = platform::Decimal(0);
    decimalLenght_ = 0;
    // Must be false before keying in: otherwise a leading separator would run startNewOperand and
    // overwrite the pending left operand.
    isNewValue_ = false;
    const std::string separator = platform::Locale::currentLocale().decimalSeparator();
    bool negative = false, started = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            acceptDigit(c - '0');
            started = true;
            ++i;
        } else if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
            addSeparator();
            started = true;
            i += separator.size();
        } else {
            // A minus counts only before the first digit or separator, so "5-3" is read as 53.
            negative = negative || (c == '-' && !started);
            ++i;
        }
    }
    if (negative)
        currentValue_ = -currentValue_;
}

void Calculator::setValue(double value) {
    clear();
    currentValue_ =
        platform::Decimal::fromString(plainUsFormatter(maxDecimalLenght_)->stringFromNumber(value));
    // The length was zeroed by clear; without this, a digit typed after 12.5 would be treated as
    // an integer digit.
    checkForDecimalPlaces();
    isNewValue_ = false;
}

void Calculator::setDecimalValue(const platform::Decimal& value) {
    clear();
    currentValue_ = platform::Decimal::fromString(
        plainUsFormatter(maxDecimalLenght_)->stringFromDecimal(value));
    checkForDecimalPlaces();
    isNewValue_ = false;
}

std::string Calculator::currentStringValue() const {
    auto& formatter = currentStringFormatter();
    const int minimum = std::max(decimalLenght_ - 1, 0);
    // The formatter is shared, so both limits are set on every call; otherwise those of the
    // previous call would apply.
    formatter.setMinimumFractionDigits(minimum);
    formatter.setMaximumFractionDigits(std::max(minimum, 3));
    return formatter.stringFromDecimal(currentValue_);
}

int Calculator::getDecimalPlaces() const {
    const std::string text = currentValue_.stringValue();
    std::size_t at = text.find('.');
    if (at == std::string::npos)
        at = text.find(',');
    if (at == std::string::npos)
        return 0;
    // The separator itself is counted: "12.57" has 5 characters with the point at 2, which gives
    // 3.
    return static_cast<int>(text.size() - at);
}

std::string Calculator::restString() const {
    int visible = getDecimalPlaces();
    const int typed = decimalLenght_;
    if (typed == 0 || visible == typed)
        return "";
    std::string rest;
    if (visible > 0)
        --visible;
    else
        rest = platform::Locale::currentLocale().decimalSeparator();
    // A value of 12.5 with a typed length of 3 has one visible digit, so one zero is added. For 12
    // with the same length the separator comes first and the result is ".00".
    for (int i = 0; i < typed - visible - 1; ++i)
        rest += "0";
    return rest;
}

} // namespace ledrix
