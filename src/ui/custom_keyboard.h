// UICustomKeyboard: the system's own keyboard for amounts. It stands in for the platform's key
// panel as the input view of an amount field: the amount cell installs it on its text field and
// the platform slides it in and out with the field's editing. One instance exists in the running
// program (the application delegate's customKeyboard); every amount cell borrows it while it is
// being edited and sets its layout, decimal places, sign switch and delegate anew each time.
//
//   auto keyboard = std::make_shared<UICustomKeyboard>(platform::Point{0, 0});
//   keyboard->setKeyboardLayout(UICustomKeyboard::kCalculatorLayout);
//   keyboard->setDecimalPlaces(2);
//   keyboard->setDelegate(cell);         // customKeyboardItemClick(keyboard, tag) per key
//   field->setInputView(keyboard);
//
// The keyboard never edits text: each key reports its tag (kKeyZero ... kKeyEqual) to the
// delegate, which decides what the key does. Both layouts' keys exist for the keyboard's whole
// life; only the current layout's keys are its subviews. A physical keyboard typing into a field
// that shows this keyboard presses its keys: digits, the locale's decimal separator, + - * / =,
// Return for done and Backspace for delete; every other character (the locale's grouping
// separator among them) is skipped.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/view.h"

#include <array>
#include <memory>
#include <string>

namespace platform {
class ImageView;
}

namespace ledrix {

class UICustomKeyboard;

class UICustomKeyboardDelegate {
public:
    virtual ~UICustomKeyboardDelegate() = default;
    // A key was tapped; `tag` is its key number.
    virtual void customKeyboardItemClick(UICustomKeyboard& /*keyboard*/, int /*tag*/) {}
};

// One key: a custom button with a normal and a highlighted picture. Its label (the digit or
// sign the picture shows) appears in the view dump, so scripts can tap "7" or "×".
class UICustomKeyboardKey : public platform::Button {
public:
    UICustomKeyboardKey(const platform::Rect& frame, std::string label)
        : platform::Button(frame), label_(std::move(label)) {}
    const std::string& label() const { return label_; }
    std::string className() const override { return "UICustomKeyboardKey"; }
    void describe(platform::ViewDescription& description) const override;

protected:
    void stateDidChange() override;

private:
    std::string label_;
};

class UICustomKeyboard : public platform::View, public platform::PhysicalKeyReceiver {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 216;
    enum Layout { kNumericLayout = 0, kCalculatorLayout = 1 };
    enum KeyTag {
        kKeyZero = 0,
        kKeySeparator = 10,
        kKeyDone = 11,
        kKeyDelete = 12,
        kKeyChangeSign = 13,
        kKeyPlus = 14,
        kKeyMinus = 15,
        kKeyMultiply = 16,
        kKeyDivide = 17,
        kKeyEqual = 18
    };
    static constexpr int kNumericKeyCount = 14;
    static constexpr int kCalculatorKeyCount = 19;

    // The origin is kept; the size is always 320 x 216. Starts in the numeric layout with 2
    // decimal places and negative amounts allowed. The separator keys show a comma when the
    // current locale's decimal separator is not exactly ".".
    explicit UICustomKeyboard(platform::Point origin = {});
    explicit UICustomKeyboard(const platform::Rect& frame) : UICustomKeyboard(frame.origin) {}

    std::shared_ptr<UICustomKeyboardDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UICustomKeyboardDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    int keyboardLayout() const { return keyboardLayout_; }
    // Any value but 0 is the calculator layout; the layout it already has changes nothing.
    void setKeyboardLayout(int layout);
    int decimalPlaces() const { return decimalPlaces_; }
    // 0 disables both separator keys.
    void setDecimalPlaces(int places);
    bool allowNegative() const { return allowNegative_; }
    void setAllowNegative(bool allow);

    // The key of each layout by tag (nothing for a tag the layout lacks).
    std::shared_ptr<UICustomKeyboardKey> buttonSimple(int tag) const;
    std::shared_ptr<UICustomKeyboardKey> buttonCalculator(int tag) const;
    // The keys of the current layout.
    const std::array<std::shared_ptr<UICustomKeyboardKey>, kCalculatorKeyCount>&
    calculatorKeys() const {
        return calculatorKeys_;
    }
    const std::array<std::shared_ptr<UICustomKeyboardKey>, kNumericKeyCount>& simpleKeys() const {
        return simpleKeys_;
    }
    const std::shared_ptr<platform::ImageView>& backgroundView() const { return backgroundView_; }

    // The action of every key: tells the delegate the key's tag.
    void buttonClick(platform::Control& key);

    bool physicalKeyPressed(const platform::KeyPress& key) override;
    std::string className() const override { return "UICustomKeyboard"; }

private:
    void showKeysOfLayout(int layout, bool show);
    // The key of the current layout for a tag, when shown and enabled.
    std::shared_ptr<UICustomKeyboardKey> usableKey(int tag) const;

    std::weak_ptr<UICustomKeyboardDelegate> delegate_;
    int keyboardLayout_ = kNumericLayout;
    int decimalPlaces_ = 2;
    bool allowNegative_ = true;
    std::shared_ptr<platform::ImageView> backgroundView_;
    std::array<std::shared_ptr<UICustomKeyboardKey>, kNumericKeyCount> simpleKeys_;
    std::array<std::shared_ptr<UICustomKeyboardKey>, kCalculatorKeyCount> calculatorKeys_;
};

} // namespace ledrix
