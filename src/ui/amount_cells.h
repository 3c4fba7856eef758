// The amount cells and the parser of amounts typed by people.
//
// UICalculatorEditTableViewCell: the row in which every amount, rate or number of a form is
// entered. Its field takes the shared number keyboard (calculator layout) as input view and keeps
// the number in a Calculator, so the user can type 12.50 or work it out (12.5 x 3 =); the field
// always shows the operand being typed, formatted in the user's locale.
//
//   auto amount = std::make_shared<UICalculatorEditTableViewCell>("amount");
//   amount->setTextString("Amount");
//   amount->setDecimalPlaces(2);
//   amount->setValue(transaction->sum());
//   ...
//   transaction->setSum(amount->value());
//
// Typed-text mode: when an editing ends while the shared keyboard is in no view (a physical
// keyboard is attached, so the platform showed no input view), the cell switches for good to
// typed text: a NumberInputControll filters every change and parses the text into the amount.
//
// NumberInputControll: reads amounts as people write them: grouping separators, the currency
// symbol and blanks are dropped and an amount in parentheses is negative ("($1,000)" is -1000).
//
// UINumberEditTableViewCell: a simpler number row that edits its text directly from the keyboard's
// numeric layout, without a calculator. No screen uses it yet.
//
// Rules:
//  1. A key that would take the amount beyond 10^12 either way (or make it no number) is undone:
//     the operand goes back to what it was and the text stays.
//  2. When editing begins, a field whose amount is below 0.001 (zero, a negative amount) is
//     emptied; the calculator keeps the amount, and the next key extends it.
//  3. The typed text parses in the current locale: its decimal and grouping separators and its
//     currency symbol, which stays known after stringValue (so "$12" still reads as 12).
//  4. With more than 15 decimal places the formatter rounds by fraction digits only; the field
//     shows every digit the decimal type holds (at most 38 significant).
//  5. While the number keyboard serves the field, the field's text is edited as text: a key
//     pressed with a selection replaces the selection (the delete key removes it), and Delete,
//     cut, paste and the clear button change the shown text; the edited text is then keyed into
//     the calculator (Calculator::retypeOperand), so the amount stored is what the field shows,
//     an emptied field being 0. The places of rule 4 apply to the edited text.
#pragma once

#include "ui/calculator.h"
#include "ui/custom_keyboard.h"
#include "ui/edit_cells.h"

#include "platform/foundation/number_formatter.h"

#include <memory>
#include <string>

namespace ledrix {

// Passes the keyboard's keys on to the cell that owns this forwarder.
class KeyboardDelegateForwarder : public UICustomKeyboardDelegate {
public:
    explicit KeyboardDelegateForwarder(UICustomKeyboardDelegate& target) : target_(target) {}
    void customKeyboardItemClick(UICustomKeyboard& keyboard, int tag) override {
        target_.customKeyboardItemClick(keyboard, tag);
    }

private:
    UICustomKeyboardDelegate& target_;
};

class NumberInputControll {
public:
    NumberInputControll();

    int decimalPlaces() const { return decimalPlaces_; }
    void setDecimalPlaces(int places);
    bool allowNegative() const { return allowNegative_; }
    void setAllowNegative(bool allow) { allowNegative_ = allow; }
    const platform::NumberFormatter& numberFormatter() const { return *numberFormatter_; }
    double value() const { return value_; }
    void setValue(double value) { value_ = value; }

    void setStringValue(const std::string& text) { value_ = scanValue(text); }
    // The amount written in `text`; 0 when none can be read.
    double scanValue(const std::string& text) const;
    // Without "(" and ")", and with a leading "-" when there were any.
    static std::string replaceHooksOnMinus(const std::string& text);

    // The typing filter: whether `replacement` may replace `range` of `fieldText`.
    bool shouldChangeCharactersInRangeReplacementStringTextFieldString(
        platform::TextRange range, const std::string& replacement,
        const std::string& fieldText) const;
    bool shouldFloatChangeCharactersInRangeReplacementStringTextFieldString(
        platform::TextRange range, const std::string& replacement,
        const std::string& fieldText) const;
    // The same rules for a whole text.
    bool checkString(const std::string& text) const;
    std::string prepareStringWithPrevString(const std::string& text,
                                            const std::string& previous) const;

    // The amount in the currency format without its symbol ("1,234.50").
    std::string stringValue() const;
    // The amount in decimal style without grouping ("1234.5"); "" for 0.
    std::string stringValueWithOutCurrency() const { return stringValueWithOutCurrency(value_); }
    std::string stringValueWithOutCurrency(double value) const;

    static std::string removeSubstring(const std::string& text, const std::string& part);
    // `text` without any of the characters (UTF-8 sequences) of `characters`.
    static std::string removeCharactersInSet(const std::string& characters,
                                             const std::string& text);

private:
    int decimalPlaces_ = 0;
    bool allowNegative_ = false;
    std::unique_ptr<platform::NumberFormatter> numberFormatter_;
    double value_ = 0;
};

class UICalculatorEditTableViewCell : public UITextEditTableViewCell,
                                      public UICustomKeyboardDelegate {
public:
    static constexpr double kAmountLimit = 1e12;

    explicit UICalculatorEditTableViewCell(std::string reuseIdentifier);
    ~UICalculatorEditTableViewCell() override;
    // The amount row of an editor: the localised title, two places, no sign switch, no highlight.
    static std::shared_ptr<UICalculatorEditTableViewCell> amountRow(std::string reuseIdentifier,
                                                                    const std::string& titleKey);

    // Makes the shared keyboard the field's input view (unless it has one) and sets it up for
    // this cell: calculator layout, this cell's places and sign switch, this cell as delegate.
    void setCustomKeyboard();

    int decimalPlaces() const { return decimalPlaces_; }
    void setDecimalPlaces(int places);
    bool allowNegative() const { return allowNegative_; }
    void setAllowNegative(bool allow) { allowNegative_ = allow; }
    // The amount, not rounded (in typed-text mode, read from the field while it is edited).
    double value();
    // Shows `value` rounded to decimalPlaces, half to even.
    void setValue(double value);

    const Calculator& calculator() const { return calculator_; }
    const platform::NumberFormatter& numberFormatter() const { return *numberFormatter_; }
    // Present once the typed-text mode started.
    const NumberInputControll* inputControll() const { return inputControll_.get(); }
    bool isTypedTextMode() const { return inputControll_ != nullptr; }
    const std::shared_ptr<UIBaseTextField>& tmpTextField() const { return tmpTextField_; }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void customKeyboardItemClick(UICustomKeyboard& keyboard, int tag) override;

    void textFieldDidBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    bool textFieldShouldClear(platform::TextField& field) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        platform::TextField& field, platform::TextRange range,
        const std::string& replacement) override;

    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;
    std::string className() const override { return "UICalculatorEditTableViewCell"; }

private:
    // The formatted text of the calculator's operand.
    std::string formattedCurrentValue() const;
    // What the field shows of the operand being typed: the formatted operand, the separator or
    // trailing zeros typed so far, and the currency symbol in the currency style.
    std::string shownOperandText() const;
    // Rule 5: `range` of the shown text replaced by `replacement`, keyed into the calculator.
    void replaceShownText(platform::TextRange range, const std::string& replacement);
    // Whether the number keyboard is up for this field (not a physical keyboard's typed text).
    bool isNumberKeyboardServing() const;

    Calculator calculator_;
    int decimalPlaces_ = 4;
    bool allowNegative_ = true;
    std::unique_ptr<platform::NumberFormatter> numberFormatter_;
    std::unique_ptr<NumberInputControll> inputControll_;
    std::shared_ptr<UIBaseTextField> tmpTextField_;
    std::shared_ptr<KeyboardDelegateForwarder> keyboardForwarder_;
};

class UINumberEditTableViewCell : public UITextEditTableViewCell, public UICustomKeyboardDelegate {
public:
    explicit UINumberEditTableViewCell(std::string reuseIdentifier);

    // The shared keyboard as the field's input view, in the numeric layout, for this cell.
    void setCustomKeyboard();

    int decimalPlaces() const { return decimalPlaces_; }
    void setDecimalPlaces(int places);
    bool allowNegative() const { return allowNegative_; }
    void setAllowNegative(bool allow) { allowNegative_ = allow; }
    const platform::NumberFormatter& numberFormatter() const { return *numberFormatter_; }
    // The field's text read in the current locale; 0 when no number can be read.
    double value() const;
    void setValue(double value);
    const std::shared_ptr<UIBaseTextField>& tmpTextField() const { return tmpTextField_; }

    bool resignFirstResponder() override;
    void customKeyboardItemClick(UICustomKeyboard& keyboard, int tag) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;

    void layoutSubviews() override;
    std::string className() const override { return "UINumberEditTableViewCell"; }

private:
    int decimalPlaces_ = 2;
    bool allowNegative_ = false;
    std::unique_ptr<platform::NumberFormatter> numberFormatter_;
    std::shared_ptr<UIBaseTextField> tmpTextField_;
    std::shared_ptr<KeyboardDelegateForwarder> keyboardForwarder_;
};

// The shared number keyboard of the running program, if there is one.
std::shared_ptr<UICustomKeyboard> sharedCustomKeyboard();

} // namespace ledrix
