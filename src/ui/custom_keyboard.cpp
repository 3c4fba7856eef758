/*
 * Builds the amount keyboard's two key sets from tables of frames, pictures and labels, and turns
 * presses into delegate calls that carry the key's tag. The constructor creates all keys once; a
 * layout change only swaps which set is attached as subviews, so pictures and enabled states
 * survive it. Taps reach buttonClick through each key's action, and physical presses reach it
 * after a tag lookup in the current layout that skips disabled keys.
 */
#include "ui/custom_keyboard.h"

#include "platform/foundation/locale.h"
#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"

namespace ledrix {

namespace {

// One row of a layout table. Frames are in the keyboard's own coordinates and leave a gap of one
// point between keys: the numeric columns start at 0, 80, 160 and 240 with keys 79 wide, and the
// last row ends at 163 + 53 = 216, the keyboard's height.
struct KeyboardKeySpec {
    int tag;
    platform::Rect frame;
    const char* normalImage;
    const char* highlightedImage;
    const char* label;
};

// Marks the one row of each table that makeKeyboardKeys may replace by its comma form.
constexpr int kSeparatorKeyTag = UICustomKeyboard::kKeySeparator;

// The numeric layout, in the order of the fields.
constexpr KeyboardKeySpec kSimpleKeys[UICustomKeyboard::kNumericKeyCount] = {
    {0, {80, 163, 79, 53}, "button0Normal.png", "button0Highlighted.png", "0"},
    {1, {0, 1, 79, 53}, "button1Normal.png", "button1Highlighted.png", "1"},
    {2, {80, 1, 79, 53}, "button2Normal.png", "button2Highlighted.png", "2"},
    {3, {160, 1, 79, 53}, "button3Normal.png", "button3Highlighted.png", "3"},
    {4, {0, 55, 79, 53}, "button4Normal.png", "button4Highlighted.png", "4"},
    {5, {80, 55, 79, 53}, "button5Normal.png", "button5Highlighted.png", "5"},
    {6, {160, 55, 79, 53}, "button6Normal.png", "button6Highlighted.png", "6"},
    {7, {0, 109, 79, 53}, "button7Normal.png", "button7Highlighted.png", "7"},
    {8, {80, 109, 79, 53}, "button8Normal.png", "button8Highlighted.png", "8"},
    {9, {160, 109, 79, 53}, "button9Normal.png", "button9Highlighted.png", "9"},
    {kSeparatorKeyTag, {0, 163, 79, 53}, "dotNormal.png", "dotHighlighted.png", "."},
    {11, {160, 163, 159, 53}, "doneNormal.png", "doneHighlighted.png", "✓"},
    {12, {240, 1, 79, 53}, "backButtonNormal.png", "backButtonHighlighted.png", "⌫"},
    {13, {240, 55, 79, 107}, "signNormal.png", "signHighlighted.png", "±"},
};
// Keeps the tag and frame of the dot row, so the swap changes only the pictures and the label and
// the delegate sees the same key.
constexpr KeyboardKeySpec kSimpleCommaKey = {
    kSeparatorKeyTag, {0, 163, 79, 53}, "commaNormal.png", "commaHighlighted.png", ","};

// The calculator layout.
constexpr KeyboardKeySpec kCalculatorKeys[UICustomKeyboard::kCalculatorKeyCount] = {
    {0, {128, 163, 63, 53}, "calc0Normal.png", "calc0Highlighted.png", "0"},
    {1, {64, 1, 63, 53}, "calc1Normal.png", "calc1Highlighted.png", "1"},
    {2, {128, 1, 63, 53}, "calc2Normal.png", "calc2Highlighted.png", "2"},
    {3, {192, 1, 63, 53}, "calc3Normal.png", "calc3Highlighted.png", "3"},
    {4, {64, 55, 63, 53}, "calc4Normal.png", "calc4Highlighted.png", "4"},
    {5, {128, 55, 63, 53}, "calc5Normal.png", "calc5Highlighted.png", "5"},
    {6, {192, 55, 63, 53}, "calc6Normal.png", "calc6Highlighted.png", "6"},
    {7, {64, 109, 63, 53}, "calc7Normal.png", "calc7Highlighted.png", "7"},
    {8, {128, 109, 63, 53}, "calc8Normal.png", "calc8Highlighted.png", "8"},
    {9, {192, 109, 63, 53}, "calc9Normal.png", "calc9Highlighted.png", "9"},
    {kSeparatorKeyTag, {64, 163, 63, 53}, "calcDotNormal.png", "calcDotHighlighted.png", "."},
    {11, {192, 163, 127, 53}, "calcDoneNormal.png", "calcDoneHighlighted.png", "✓"},
    {12, {256, 1, 63, 53}, "calcBackNormal.png", "calcBackHighlighted.png", "⌫"},
    {13, {256, 55, 63, 53}, "calcSignNormal.png", "calcSignHighlighted.png", "±"},
    {14, {0, 1, 63, 53}, "calcPlusNormal.png", "calcPlusHighlighted.png", "+"},
    {15, {0, 55, 63, 53}, "calcMinusNormal.png", "calcMinusHighlighted.png", "−"},
    {16, {0, 109, 63, 53}, "calcMultNormal.png", "calcMultHighlighted.png", "×"},
    {17, {0, 163, 63, 53}, "calcDivNormal.png", "calcDivHighlighted.png", "÷"},
    {18, {256, 109, 63, 53}, "calcResultNormal.png", "calcResultHighlighted.png", "="},
};
// The frame must stay equal to the dot row of kCalculatorKeys: x is 64 here, as the operators take
// the first column.
constexpr KeyboardKeySpec kCalculatorCommaKey = {
    kSeparatorKeyTag, {64, 163, 63, 53}, "calcCommaNormal.png", "calcCommaHighlighted.png", ","};

// How much of its picture a disabled key still shows.
constexpr double kDisabledKeyAlpha = 0.4;

// Fills a layout's key array from its table. N is deduced from both arguments, so a table and a
// key array of different sizes do not compile; a new key needs a higher count in the class as well
// as a new row.
template <std::size_t N>
void makeKeyboardKeys(std::array<std::shared_ptr<UICustomKeyboardKey>, N>& keys,
                      const KeyboardKeySpec (&specs)[N], const KeyboardKeySpec& commaKey,
                      bool comma, UICustomKeyboard& keyboard) {
    for (std::size_t i = 0; i < N; ++i) {
        const KeyboardKeySpec& spec =
            comma && specs[i].tag == kSeparatorKeyTag ? commaKey : specs[i];
        auto key = std::make_shared<UICustomKeyboardKey>(spec.frame, spec.label);
        key->setTag(spec.tag);
        key->setBackgroundImage(platform::Image::imageNamed(spec.normalImage),
                                platform::ControlStateNormal);
        key->setBackgroundImage(platform::Image::imageNamed(spec.highlightedImage),
                                platform::ControlStateHighlighted);
        // The action holds a plain reference because the keyboard owns its keys; a shared pointer
        // back would make a cycle. A key kept elsewhere must not fire once the keyboard is gone.
        key->addAction([&keyboard](platform::Control& sender) { keyboard.buttonClick(sender); },
                       platform::ControlEventTouchUpInside);
        keys[i] = std::move(key);
    }
}

// Searches by tag, so lookups do not depend on the order of the rows. A tag the layout lacks, such
// as 14 in the numeric one, gives nullptr.
template <std::size_t N>
std::shared_ptr<UICustomKeyboardKey>
keyboardKeyWithTag(const std::array<std::shared_ptr<UICustomKeyboardKey>, N>& keys, int tag) {
    for (const auto& key : keys)
        if (key->tag() == tag)
            return key;
    return nullptr;
}

} // namespace

void UICustomKeyboardKey::describe(platform::ViewDescription& description) const {
    platform::Button::describe(description);
    description.texts.push_back(label_);
}

// Sets the alpha at every state change, so an alpha given to a key from elsewhere does not last.
void UICustomKeyboardKey::stateDidChange() {
    platform::Button::stateDidChange();
    setAlpha(isEnabled() ? 1.0 : kDisabledKeyAlpha);
}

UICustomKeyboard::UICustomKeyboard(platform::Point origin)
    : platform::View(platform::Rect{origin, {kWidth, kHeight}}) {
    setBackgroundColor(platform::Color::clearColor());
    backgroundView_ = std::make_shared<platform::ImageView>(bounds());
    backgroundView_->setImage(platform::Image::imageNamed("keyboardBackground.png"));
    // Added before any key so that it lies beneath them.
    addSubview(backgroundView_);
    // Read once: the separator's picture is fixed for the keyboard's life, while
    // physicalKeyPressed asks the locale at each press.
    const bool comma = platform::Locale::currentLocale().decimalSeparator() != ".";
    makeKeyboardKeys(simpleKeys_, kSimpleKeys, kSimpleCommaKey, comma, *this);
    makeKeyboardKeys(calculatorKeys_, kCalculatorKeys, kCalculatorCommaKey, comma, *this);
    // Called directly because keyboardLayout_ already starts as numeric:
    // setKeyboardLayout(kNumericLayout) would return early and attach no keys.
    showKeysOfLayout(kNumericLayout, true);
}

// Attaches or detaches one set without touching keyboardLayout_, which the caller keeps in step.
// Detached keys live on in the arrays. The lambda is generic because the two arrays differ in size
// and so in type.
void UICustomKeyboard::showKeysOfLayout(int layout, bool show) {
    auto apply = [show, this](const auto& keys) {
        for (const auto& key : keys) {
            if (show)
                addSubview(key);
            else
                key->removeFromSuperview();
        }
    };
    if (layout == kNumericLayout)
        apply(simpleKeys_);
    else
        apply(calculatorKeys_);
}

void UICustomKeyboard::setKeyboardLayout(int layout) {
    // Normalised before the comparison: 7 becomes 1, so it counts as no change when the calculator
    // is already shown.
    layout = layout == kNumericLayout ? kNumericLayout : kCalculatorLayout;
    if (layout == keyboardLayout_)
        return;
    // The old set must go while keyboardLayout_ still names it.
    showKeysOfLayout(keyboardLayout_, false);
    keyboardLayout_ = layout;
    showKeysOfLayout(keyboardLayout_, true);
}

// Updates the keys of both layouts, so the detached one is right when it is shown later. The
// lookups are used unchecked: both tables must keep a separator row.
void UICustomKeyboard::setDecimalPlaces(int places) {
    decimalPlaces_ = places;
    buttonSimple(kKeySeparator)->setEnabled(places > 0);
    buttonCalculator(kKeySeparator)->setEnabled(places > 0);
}

// Affects only the ± key, again in both layouts; the calculator's minus key stays enabled, being
// an operator with its own tag.
void UICustomKeyboard::setAllowNegative(bool allow) {
    allowNegative_ = allow;
    buttonSimple(kKeyChangeSign)->setEnabled(allow);
    buttonCalculator(kKeyChangeSign)->setEnabled(allow);
}

std::shared_ptr<UICustomKeyboardKey> UICustomKeyboard::buttonSimple(int tag) const {
    return keyboardKeyWithTag(simpleKeys_, tag);
}

std::shared_ptr<UICustomKeyboardKey> UICustomKeyboard::buttonCalculator(int tag) const {
    return keyboardKeyWithTag(calculatorKeys_, tag);
}

// Locking the weak delegate keeps it alive during the call; without a delegate the press is
// dropped.
void UICustomKeyboard::buttonClick(platform::Control& key) {
    if (auto receiver = delegate())
        receiver->customKeyboardItemClick(*this, key.tag());
}

// Physical presses call buttonClick themselves, not through the control's events, so the enabled
// state has to be tested here.
std::shared_ptr<UICustomKeyboardKey> UICustomKeyboard::usableKey(int tag) const {
    auto key = keyboardLayout_ == kNumericLayout ? buttonSimple(tag) : buttonCalculator(tag);
    return key && key->isEnabled() ? key : nullptr;
}

// Returns true for every character, and for Return and Backspace, even when no key was pressed.
// Other special keys return false.
bool UICustomKeyboard::physicalKeyPressed(const platform::KeyPress& press) {
    // Key tags start at 0, so -1 stands for no match.
    int tag = -1;
    if (press.isCharacter()) {
        // Typed text is read as the locale writes numbers: its decimal separator is the
        // separator key and its grouping separator is skipped, so "1,234.56" (en_US) and
        // "1.234,56" (de_DE) both enter 1234.56. Taking both marks for the separator would cut
        // the amount at the grouping mark.
        const std::string& text = press.text;
        // The digit keys' tags equal their digits: "7" gives '7' - '0' = 7.
        if (text.size() == 1 && text[0] >= '0' && text[0] <= '9')
            tag = text[0] - '0';
        else if (text == platform::Locale::currentLocale().decimalSeparator())
            tag = kKeySeparator;
        else if (text == "+")
            tag = kKeyPlus;
        else if (text == "-")
            tag = keyboardLayout_ == kNumericLayout ? kKeyChangeSign : kKeyMinus;
        else if (text == "*" || text == "x" || text == "X")
            tag = kKeyMultiply;
        else if (text == "/")
            tag = kKeyDivide;
        else if (text == "=")
            tag = kKeyEqual;
        // A tag may still have no usable key: "*" gives 16, which the numeric layout lacks, and
        // nothing happens.
        if (tag >= 0)
            if (auto key = usableKey(tag))
                buttonClick(*key);
        // Other characters have no key here: the amount field takes none of them.
        return true;
    }
    switch (press.key) {
    case platform::Key::Return:
        tag = kKeyDone;
        break;
    case platform::Key::Backspace:
        tag = kKeyDelete;
        break;
    default:
        return false;
    }
    // The default case has returned by now, so tag is the done or the delete key.
    if (auto key = usableKey(tag))
        buttonClick(*key);
    return true;
}

} // namespace ledrix
