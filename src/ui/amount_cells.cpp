/*
 * Lets the user enter amounts, either through a calculator driven by the app's one shared keyboard
 * or as typed text checked against locale rules. In the calculator cell, keys and edits change
 * calculator_ first and the field text is then rebuilt from it. When an edit ends with the shared
 * keyboard off screen, the cell can gain a NumberInputControll, which from then on filters typing
 * and supplies the value. The plainer number cell has no calculator: the field's text is its only
 * store. Both cells configure the shared keyboard again whenever editing begins, since another
 * cell may have changed it.
 */
#include "ui/amount_cells.h"

#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"

#include "store/text_lookup.h"

#include "platform/foundation/locale.h"
#include "platform/foundation/number_scanner.h"
#include "platform/uikit/application.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_range.h"

#include <cmath>
#include <cstdlib>

namespace ledrix {

namespace {

// Above this many decimal places the rounding increment (0.1 / 10^places) is no longer a number
// a double tells from its neighbours: the formatter then rounds by fraction digits only.
constexpr int kMostPlacesWithIncrement = 15;

// The rounding set-up shared by the amount cell and the input control.
void setUpAmountRounding(platform::NumberFormatter& formatter, int places) {
    formatter.setMaximumFractionDigits(places);
    // The increment ends up a tenth of the last shown digit: for 2 places the loop goes from 0.1
    // to 0.01 to 0.001. Being finer than the display, it leaves the visible rounding to the
    // fraction digits.
    double increment = 0.1;
    for (int i = 0; i < places; ++i)
        increment /= 10;
    formatter.setRoundingIncrement(places > kMostPlacesWithIncrement ? 0 : increment);
    formatter.setRoundingMode(platform::RoundingMode::halfEven);
}

std::unique_ptr<platform::NumberFormatter> makeAmountFormatter(platform::NumberFormatterStyle style,
                                                               int places) {
    auto formatter = std::make_unique<platform::NumberFormatter>(style);
    formatter->setRoundingIncrement(0.0001);
    formatter->setRoundingMode(platform::RoundingMode::halfEven);
    formatter->setMaximumFractionDigits(places);
    return formatter;
}

// The platform's major version (the first number of its version text); 0 when unknown.
int systemMajorVersion() {
    const std::string version = platform::Application::sharedApplication().systemVersion();
    // atoi stops at the first character that is not a digit, so "10.2" gives 10, and text that
    // does not start with a number gives 0.
    return std::atoi(version.c_str());
}

// Makes the one-point field with clear text that the cells use to pull the focus away from the
// visible field. It is given the same input view as that field when the keyboard is configured.
std::shared_ptr<UIBaseTextField> makeHiddenAmountField() {
    auto field = std::make_shared<UIBaseTextField>(platform::Rect{1, 1, 1, 1});
    field->setTextColor(platform::Color::clearColor());
    field->setKeyboardType(platform::KeyboardType::NumbersAndPunctuation);
    return field;
}

bool isAmountDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Returns null while there is no app delegate, so callers have to check the result before using
// it.
std::shared_ptr<UICustomKeyboard> sharedCustomKeyboard() {
    auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->customKeyboard() : nullptr;
}

// --- NumberInputControll -------------------------------------------------------------------------

NumberInputControll::NumberInputControll()
    : numberFormatter_(makeAmountFormatter(platform::NumberFormatterStyle::currencyStyle, 2)) {}

void NumberInputControll::setDecimalPlaces(int places) {
    decimalPlaces_ = places;
    setUpAmountRounding(*numberFormatter_, places);
}

// Removes every occurrence in one pass from left to right. Text that only joins up through a
// removal is not searched again: "aabb" without "ab" gives "ab".
std::string NumberInputControll::removeSubstring(const std::string& text, const std::string& part) {
    // An empty part would be found at the same position for ever and the loop below would not end.
    // Separators and symbols passed in by callers can be empty.
    if (part.empty())
        return text;
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, from)) {
        result.append(text, from, at - from);
        from = at + part.size();
    }
    result.append(text, from);
    return result;
}

std::string NumberInputControll::removeCharactersInSet(const std::string& characters,
                                                       const std::string& text) {
    std::string result = text;
    // The set is walked by characters rather than bytes, so a member of several bytes is removed
    // as a whole.
    for (std::size_t i = 0, n = platform::characterCount(characters); i < n; ++i)
        result = removeSubstring(result, platform::substringWithRange(characters, {i, 1}));
    return result;
}

// Reads the accounting form of a negative: "(12.50)" becomes "-12.50". A change in length is what
// shows that a bracket was present.
std::string NumberInputControll::replaceHooksOnMinus(const std::string& text) {
    const std::string bare = removeCharactersInSet("()", text);
    return bare.size() != text.size() ? "-" + bare : bare;
}

// Reduces displayed text to something the scanner can read. With "," as the grouping separator and
// "$" as the symbol, "$ (1,234.50)" becomes "(1234.50)" and then "-1234.50". Text that holds no
// number counts as 0.
double NumberInputControll::scanValue(const std::string& text) const {
    std::string bare = removeSubstring(text, platform::Locale::currentLocale().groupingSeparator());
    bare = removeSubstring(bare, numberFormatter_->currencySymbol());
    bare = removeSubstring(bare, " ");
    bare = replaceHooksOnMinus(bare);
    auto scanner = platform::NumberScanner::localizedScanner(bare);
    return scanner.scanDouble().value_or(0);
}

bool NumberInputControll::shouldChangeCharactersInRangeReplacementStringTextFieldString(
    platform::TextRange range, const std::string& replacement, const std::string& fieldText) const {
    return shouldFloatChangeCharactersInRangeReplacementStringTextFieldString(range, replacement,
                                                                              fieldText);
}

bool NumberInputControll::shouldFloatChangeCharactersInRangeReplacementStringTextFieldString(
    platform::TextRange range, const std::string& replacement, const std::string& fieldText) const {
    const std::string separator = platform::Locale::currentLocale().decimalSeparator();
    if (decimalPlaces_ == 0 && replacement == separator)
        return false;
    // The test is made on the whole text as it would stand after the edit, so typing, pasting and
    // deleting all obey the same rules.
    std::string text = platform::replaceCharactersInRange(fieldText, range, replacement);
    if (text.empty())
        return true;
    // A lone minus is not a number yet, but refusing it would make it impossible to type a
    // negative amount from the left.
    if (text == "-")
        return allowNegative_;
    // Only a leading minus is a sign, and only where negatives are allowed ("12-3" would read as
    // 12, and a sign the amount may not have must not slip in as part of a number).
    if (text.front() == '-') {
        if (!allowNegative_)
            return false;
        text.erase(0, 1);
    }
    // Digits and the locale's separator only: no grouping, symbol, letter, exponent or sign.
    for (std::size_t i = 0; i < text.size();) {
        if (isAmountDigit(text[i])) {
            ++i;
        } else if (text.compare(i, separator.size(), separator) == 0) {
            i += separator.size();
        } else {
            return false;
        }
    }
    auto scanner = platform::NumberScanner::localizedScanner(text);
    const auto number = scanner.scanDouble();
    // The scanner must reach the end: "1.2.3" passes the character test above but scans as 1.2
    // with ".3" left over, and is refused.
    if (!number || !scanner.isAtEnd() ||
        std::fabs(*number) > UICalculatorEditTableViewCell::kAmountLimit)
        return false;
    const std::size_t at = text.find(separator);
    if (at == std::string::npos)
        return true;
    // Counts what follows the separator: "12.345" has 6 - 2 - 1 = 3 fraction digits and is refused
    // at 2 places. The separator's own size is used because it may take more than one byte.
    const std::size_t fractionDigits = text.size() - at - separator.size();
    return fractionDigits <= static_cast<std::size_t>(std::max(decimalPlaces_, 0));
}

// Judges a complete text as if it were typed in one go into an empty field, so it passes exactly
// the same tests as an edit.
bool NumberInputControll::checkString(const std::string& text) const {
    return shouldFloatChangeCharactersInRangeReplacementStringTextFieldString({0, 0}, text, "");
}

std::string NumberInputControll::prepareStringWithPrevString(const std::string& text,
                                                             const std::string& previous) const {
    // With nothing entered before, only the formatted zero is taken out, which leaves what was
    // typed next to it.
    if (previous.empty())
        return removeSubstring(text, numberFormatter_->stringFromNumber(0));
    std::string result = removeSubstring(text, numberFormatter_->currencySymbol());
    result = removeCharactersInSet("- \t\n\r", result);
    result = removeSubstring(result, numberFormatter_->groupingSeparator());
    const std::string separator = numberFormatter_->decimalSeparator();
    // A fraction made only of zeros is cut back to the separator so that typing can go on behind
    // it: with 2 places "$1,234.00" ends as "1234.".
    const std::string zeros =
        separator + std::string(static_cast<std::size_t>(std::max(decimalPlaces_, 0)), '0');
    if (const std::size_t at = result.find(zeros); decimalPlaces_ > 0 && at != std::string::npos)
        result.replace(at, zeros.size(), separator);
    return result;
}

std::string NumberInputControll::stringValue() const {
    // The symbol is left out of this text only: scanValue still strips it afterwards.
    numberFormatter_->setCurrencySymbol("");
    std::string text = numberFormatter_->stringFromNumber(value_);
    numberFormatter_->setCurrencySymbol(std::nullopt);
    // Where the symbol follows the amount, formatting with an empty symbol can leave the no-break
    // space that stood before it, and this takes it off.
    const std::string noBreakSpace = "\u00A0";
    if (platform::characterCount(text) > 1 && text.ends_with(noBreakSpace))
        text.erase(text.size() - noBreakSpace.size());
    return text;
}

// Makes the text for editing. Grouping is off because the typing filter accepts digits and the
// decimal separator only, and zero becomes empty text so that the first digit does not land behind
// a 0.
std::string NumberInputControll::stringValueWithOutCurrency(double value) const {
    platform::NumberFormatter plain(platform::NumberFormatterStyle::decimalStyle);
    plain.setUsesGroupingSeparator(false);
    setUpAmountRounding(plain, std::max(decimalPlaces_, 0));
    const std::string text = plain.stringFromNumber(value);
    return text == "0" ? "" : text;
}

// --- UICalculatorEditTableViewCell ---------------------------------------------------------------

UICalculatorEditTableViewCell::UICalculatorEditTableViewCell(std::string reuseIdentifier)
    : UITextEditTableViewCell(std::move(reuseIdentifier)),
      numberFormatter_(makeAmountFormatter(platform::NumberFormatterStyle::decimalStyle, 4)) {
    // The calculator's places match the 4 given to the formatter above, so what is calculated and
    // what is shown start out with the same precision.
    calculator_.setMaxDecimalLenght(4);
    keyboardForwarder_ = std::make_shared<KeyboardDelegateForwarder>(*this);
    textField()->setKeyboardType(platform::KeyboardType::NumbersAndPunctuation);
    // The hidden field and the forwarder must exist before setCustomKeyboard runs, since it hands
    // one to the keyboard and gives the other its input view.
    tmpTextField_ = makeHiddenAmountField();
    contentView()->addSubview(tmpTextField_);
    setCustomKeyboard();
}

UICalculatorEditTableViewCell::~UICalculatorEditTableViewCell() = default;

std::shared_ptr<UICalculatorEditTableViewCell>
UICalculatorEditTableViewCell::amountRow(std::string reuseIdentifier, const std::string& titleKey) {
    auto cell = std::make_shared<UICalculatorEditTableViewCell>(std::move(reuseIdentifier));
    cell->setTextString(localizedString(titleKey));
    // Narrows the constructor's 4 places to 2 in the calculator and the formatter alike.
    cell->setDecimalPlaces(2);
    cell->setAllowNegative(false);
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return cell;
}

// Claims the shared keyboard for this cell. Layout, sign, places and delegate belong to whichever
// cell set them last, which is why this runs at construction and again at the start of each edit.
void UICalculatorEditTableViewCell::setCustomKeyboard() {
    auto keyboard = sharedCustomKeyboard();
    if (!keyboard)
        return;
    // An input view that is already set is kept, and the hidden field below then takes that same
    // view.
    if (!textField()->inputView())
        textField()->setInputView(keyboard);
    keyboard->setKeyboardLayout(UICustomKeyboard::kCalculatorLayout);
    keyboard->setAllowNegative(allowNegative_);
    keyboard->setDecimalPlaces(decimalPlaces_);
    keyboard->setDelegate(keyboardForwarder_);
    tmpTextField_->setInputView(textField()->inputView());
}

// Keeps the calculator, the formatter and the input control, if there is one, on the same number
// of places. The keyboard learns of a change at the next setCustomKeyboard.
void UICalculatorEditTableViewCell::setDecimalPlaces(int places) {
    decimalPlaces_ = places;
    calculator_.setMaxDecimalLenght(places);
    setUpAmountRounding(*numberFormatter_, places);
    if (inputControll_)
        inputControll_->setDecimalPlaces(places);
}

double UICalculatorEditTableViewCell::value() {
    if (inputControll_) {
        // During an edit the field's text is newer than the control's number, so it is read in
        // first. This updates the control, which is why the method is not const.
        if (textField()->isFirstResponder())
            inputControll_->setStringValue(textField()->text());
        return inputControll_->value();
    }
    return calculator_.value();
}

void UICalculatorEditTableViewCell::setValue(double value) {
    // The calculator rounds to the cell's places, half to even, as the formatter shows them.
    calculator_.setValue(value);
    textField()->setText(formattedCurrentValue());
    if (inputControll_)
        inputControll_->setValue(value);
}

std::string UICalculatorEditTableViewCell::formattedCurrentValue() const {
    // The decimal itself is formatted, not its double, so every digit it holds can show.
    return numberFormatter_->stringFromDecimal(calculator_.currentValue());
}

bool UICalculatorEditTableViewCell::becomeFirstResponder() {
    return textField()->becomeFirstResponder();
}

bool UICalculatorEditTableViewCell::resignFirstResponder() {
    if (textField()->isFirstResponder()) {
        // The hidden field takes the focus for an instant, so the field ends its editing first.
        tmpTextField_->becomeFirstResponder();
        tmpTextField_->resignFirstResponder();
    }
    return textField()->resignFirstResponder();
}

std::string UICalculatorEditTableViewCell::shownOperandText() const {
    std::string text = formattedCurrentValue() + calculator_.restString();
    // The constructor gives the formatter the decimal style, so the symbol is added only if that
    // style has been changed to currency.
    if (numberFormatter_->numberStyle() == platform::NumberFormatterStyle::currencyStyle &&
        !numberFormatter_->currencySymbol().empty())
        text = numberFormatter_->currencySymbol() + text;
    return text;
}

// Tells whether edits belong to the calculator: the cell has no input control, its field is being
// edited, and the shared keyboard is both the field's input view and placed in a view.
bool UICalculatorEditTableViewCell::isNumberKeyboardServing() const {
    if (inputControll_ || !textField()->isEditing())
        return false;
    auto keyboard = sharedCustomKeyboard();
    return keyboard && textField()->inputView() == keyboard && keyboard->superviewPointer();
}

void UICalculatorEditTableViewCell::replaceShownText(platform::TextRange range,
                                                     const std::string& replacement) {
    const std::string edited =
        platform::replaceCharactersInRange(textField()->text(), range, replacement);
    // The whole calculator is copied, so a refused edit restores everything retypeOperand may have
    // changed, not just the operand.
    const Calculator before = calculator_;
    calculator_.retypeOperand(edited);
    const platform::Decimal& current = calculator_.currentValue();
    const platform::Decimal limit = platform::Decimal::fromDouble(kAmountLimit);
    if (current.isNaN() || current > limit || current < -limit) {
        calculator_ = before; // rule 1: the edit is undone
        return;
    }
    // An edit that removes everything leaves the field empty instead of showing a formatted zero.
    textField()->setText(edited.empty() ? std::string() : shownOperandText());
}

void UICalculatorEditTableViewCell::customKeyboardItemClick(UICustomKeyboard&, int tag) {
    // Rule 5: a key that writes replaces the selection; no key is refused for the places the
    // selected text held.
    if (const platform::TextRange selection = textField()->selectedRange();
        textField()->isEditing() && selection.length > 0) {
        // Digit keys carry their own value as tag. With "2.3" selected in "12.34", key 7 gives
        // "174". Operator and sign keys are not handled in this block and act on the operand as
        // usual.
        if (tag >= 0 && tag <= 9)
            return replaceShownText(selection, std::string(1, static_cast<char>('0' + tag)));
        if (tag == UICustomKeyboard::kKeySeparator)
            return replaceShownText(selection,
                                    platform::Locale::currentLocale().decimalSeparator());
        if (tag == UICustomKeyboard::kKeyDelete)
            return replaceShownText(selection, "");
    }
    // The operand is remembered before the key acts, so that the limit check after the switch has
    // something to go back to.
    const platform::Decimal previous = calculator_.currentValue();
    switch (tag) {
    case UICustomKeyboard::kKeySeparator:
        calculator_.addSeparator();
        break;
    case UICustomKeyboard::kKeyDone:
        // The pending operation is completed before the focus leaves, because the end of editing
        // reads the calculator.
        calculator_.doOperation();
        resignFirstResponder();
        break;
    case UICustomKeyboard::kKeyDelete:
        calculator_.removeDigit();
        break;
    case UICustomKeyboard::kKeyChangeSign:
        calculator_.invert();
        break;
    case UICustomKeyboard::kKeyPlus:
        calculator_.acceptOperation(Calculator::kAdd);
        break;
    case UICustomKeyboard::kKeyMinus:
        calculator_.acceptOperation(Calculator::kSubtract);
        break;
    case UICustomKeyboard::kKeyMultiply:
        calculator_.acceptOperation(Calculator::kMultiply);
        break;
    case UICustomKeyboard::kKeyDivide:
        calculator_.acceptOperation(Calculator::kDivide);
        break;
    case UICustomKeyboard::kKeyEqual:
        calculator_.doOperation();
        break;
    default:
        // Digits arrive here because they have no named case, and a tag that is neither a digit
        // nor a named key changes nothing.
        if (tag >= 0 && tag <= 9)
            calculator_.acceptDigit(tag);
        break;
    }
    const platform::Decimal& current = calculator_.currentValue();
    const platform::Decimal limit = platform::Decimal::fromDouble(kAmountLimit);
    if (current.isNaN() || current > limit || current < -limit) {
        // Rule 1: only the operand goes back; the operation and separator state stay.
        calculator_.setCurrentValue(previous);
        // Returning before setText means that a digit which would exceed the limit leaves the
        // shown text as it was.
        return;
    }
    textField()->setText(shownOperandText());
}

void UICalculatorEditTableViewCell::textFieldDidBeginEditing(platform::TextField&) {
    // Another cell may have configured the shared keyboard since this one last did.
    setCustomKeyboard();
    // Rule 2, on the amount itself, so a decimal-comma locale empties the same amounts.
    if (calculator_.value() < 0.001)
        textField()->setText("");
    // With an input control the field shows the plain number for editing, and this text replaces
    // whatever was set above.
    if (inputControll_)
        textField()->setText(inputControll_->stringValueWithOutCurrency());
}

void UICalculatorEditTableViewCell::textFieldDidEndEditing(platform::TextField&) {
    calculator_.doOperation();
    auto keyboard = sharedCustomKeyboard();
    // The control is created once, when an edit ends without the shared keyboard in a view.
    // Nothing here removes it again, so value() and the typing filter use it from then on. An
    // unknown system version counts as 0 and creates none.
    if (systemMajorVersion() >= 4 && !inputControll_ &&
        (!keyboard || !keyboard->superviewPointer())) {
        inputControll_ = std::make_unique<NumberInputControll>();
        // A new control knows nothing of the cell, so places, sign rule and value are copied over
        // before it reads any text.
        inputControll_->setDecimalPlaces(decimalPlaces_);
        inputControll_->setAllowNegative(allowNegative_);
        inputControll_->setValue(calculator_.value());
    }
    if (inputControll_) {
        // The field's text must be read before the last line overwrites it. It passes through the
        // control into the calculator, and the formatted result is what the row then shows.
        inputControll_->setStringValue(textField()->text());
        calculator_.setValue(inputControll_->value());
    }
    textField()->setText(formattedCurrentValue());
}

bool UICalculatorEditTableViewCell::textFieldShouldClear(platform::TextField&) {
    // Calculator, text and control go to zero together, so value() gives 0 whichever of them it
    // reads.
    calculator_.clear();
    textField()->setText(formattedCurrentValue());
    if (inputControll_)
        inputControll_->setValue(0);
    return true;
}

bool UICalculatorEditTableViewCell::textFieldShouldChangeCharactersInRangeReplacementString(
    platform::TextField& field, platform::TextRange range, const std::string& replacement) {
    if (&field == textField().get() && isNumberKeyboardServing()) {
        // Rule 5: the calculator takes the edit and the field shows its operand.
        replaceShownText(range, replacement);
        // The text has already been written by replaceShownText; accepting the change would make
        // the field apply the same edit a second time.
        return false;
    }
    // Without an input control and without the shared keyboard serving, edits are accepted
    // unchecked, and the text is read when editing ends.
    const bool accepted =
        !inputControll_ ||
        inputControll_->shouldChangeCharactersInRangeReplacementStringTextFieldString(
            range, replacement, field.text());
    // Typed text does not pass through setText: the placeholder leaves with the first change,
    // as in every text row.
    if (accepted)
        textField()->setEditing(true);
    return accepted;
}

void UICalculatorEditTableViewCell::setSelected(bool selected, bool animated) {
    UITextEditTableViewCell::setSelected(selected, animated);
    // A field that cannot be edited is shown grey; otherwise it takes the colour of the row's
    // title.
    const bool usable = textField()->isEnabled() && textField()->isUserInteractionEnabled();
    textField()->setTextColor(usable ? textLabel()->textColor() : platform::Color::grayColor());
}

void UICalculatorEditTableViewCell::layoutSubviews() {
    UITextEditTableViewCell::layoutSubviews();
    tmpTextField_->setFrame({1, 1, 1, 1});
    // Both colours are assigned on each layout pass, so a colour set elsewhere lasts only until
    // the next one.
    textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
    textField()->setTextColor(UIConfiguration::systemBraunColor());
}

// --- UINumberEditTableViewCell -------------------------------------------------------------------

UINumberEditTableViewCell::UINumberEditTableViewCell(std::string reuseIdentifier)
    : UITextEditTableViewCell(std::move(reuseIdentifier)),
      numberFormatter_(makeAmountFormatter(platform::NumberFormatterStyle::decimalStyle, 2)) {
    // As in the calculator cell, the forwarder and the hidden field are created first because
    // setCustomKeyboard passes them on.
    keyboardForwarder_ = std::make_shared<KeyboardDelegateForwarder>(*this);
    textField()->setKeyboardType(platform::KeyboardType::NumbersAndPunctuation);
    tmpTextField_ = makeHiddenAmountField();
    contentView()->addSubview(tmpTextField_);
    setCustomKeyboard();
}

// Claims the shared keyboard for this cell, and unlike the calculator cell replaces an input view
// that was set before.
void UINumberEditTableViewCell::setCustomKeyboard() {
    auto keyboard = sharedCustomKeyboard();
    if (!keyboard)
        return;
    // The shared keyboard is this field's input view in its numeric layout; there is no system
    // key panel to dress up as there was where this cell comes from.
    textField()->setInputView(keyboard);
    tmpTextField_->setInputView(keyboard);
    keyboard->setDelegate(keyboardForwarder_);
    keyboard->setKeyboardLayout(UICustomKeyboard::kNumericLayout);
    keyboard->setDecimalPlaces(decimalPlaces_);
    keyboard->setAllowNegative(allowNegative_);
}

void UINumberEditTableViewCell::setDecimalPlaces(int places) {
    decimalPlaces_ = places;
    // Without places the formatter writes plain whole numbers. The fraction digits are left alone
    // here, as a later call with a positive count sets style and digits together.
    if (places <= 0) {
        numberFormatter_->setNumberStyle(platform::NumberFormatterStyle::noStyle);
        return;
    }
    numberFormatter_->setNumberStyle(platform::NumberFormatterStyle::decimalStyle);
    numberFormatter_->setMaximumFractionDigits(places);
}

// Reads the number from the field's text each time, as the cell stores no other copy. Empty or
// unreadable text gives 0.
double UINumberEditTableViewCell::value() const {
    auto scanner = platform::NumberScanner::localizedScanner(textField()->text());
    return scanner.scanDouble().value_or(0);
}

void UINumberEditTableViewCell::setValue(double value) {
    textField()->setText(numberFormatter_->stringFromNumber(value));
}

// Moving the focus to the hidden field ends the visible field's editing, and the result returned
// is that of the hidden field giving the focus up.
bool UINumberEditTableViewCell::resignFirstResponder() {
    tmpTextField_->becomeFirstResponder();
    return tmpTextField_->resignFirstResponder();
}

// Works on the text itself: digits and the separator are added at the end, and delete takes the
// last character.
void UINumberEditTableViewCell::customKeyboardItemClick(UICustomKeyboard&, int tag) {
    const std::string separator = platform::Locale::currentLocale().decimalSeparator();
    std::string text = textField()->text();
    const std::size_t at = text.find(separator);
    if (tag >= 0 && tag <= 9) {
        // With 2 places "1.2" has one fraction digit and takes another, while "1.25" has 4 - 1 - 1
        // = 2 and is full. Without a separator, or with no places set, there is no limit.
        const bool room =
            at == std::string::npos || decimalPlaces_ < 1 ||
            text.size() - at - separator.size() < static_cast<std::size_t>(decimalPlaces_);
        if (room)
            text += static_cast<char>('0' + tag);
    } else if (tag == UICustomKeyboard::kKeySeparator) {
        // A separator needs something in front of it and may occur once, so further presses change
        // nothing.
        if (!text.empty() && at == std::string::npos)
            text += separator;
    } else if (tag == UICustomKeyboard::kKeyDone) {
        resignFirstResponder();
        // Leaves before setText, so the old text is not written again after editing has ended.
        return;
    } else if (tag == UICustomKeyboard::kKeyDelete) {
        // Counted in characters, so a separator of several bytes is removed whole and no broken
        // text remains.
        if (!text.empty())
            text = platform::substringWithRange(text, {0, platform::characterCount(text) - 1});
    } else if (tag == UICustomKeyboard::kKeyChangeSign) {
        // The key toggles the sign: "5" becomes "-5" and then "5" again. Empty text takes the
        // second branch and stays empty.
        if (!text.empty() && text.find('-') == std::string::npos)
            text = "-" + text;
        else
            text = NumberInputControll::removeSubstring(text, "-");
    } else {
        // Operator keys have no meaning in this cell and leave the text untouched.
        return;
    }
    textField()->setText(std::move(text));
}

void UINumberEditTableViewCell::textFieldDidBeginEditing(platform::TextField& field) {
    UITextEditTableViewCell::textFieldDidBeginEditing(field);
    // The keyboard is claimed at each start of editing, so its keys go to this cell and not to the
    // one edited before.
    setCustomKeyboard();
}

void UINumberEditTableViewCell::layoutSubviews() {
    UITextEditTableViewCell::layoutSubviews();
    tmpTextField_->setFrame({1, 1, 1, 1});
}

} // namespace ledrix
