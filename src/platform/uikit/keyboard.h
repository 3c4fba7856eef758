// The keyboard: the system's on-screen key panel, the input views that replace it, and the way
// keys from a person (or a script) reach the first responder.
//
// The panel. While a text input (a text field, text view or search bar) is first responder, a
// 216-point panel of keys drawn by the platform stands at the bottom of its window, or the
// input's own input view (the program's number keyboard) in its place, at its own height. It
// slides in and out over kAnimationDuration. The default notification centre hears, with the
// window as the object and a KeyboardInfo as the user info:
//   KeyboardWillShowNotification, KeyboardDidShowNotification (after the slide),
//   KeyboardWillHideNotification, KeyboardDidHideNotification (after the slide).
// On a 480-point window the panel's end frame is (0, 264, 320, 216). The panel of a text input
// has a phone's layers: letters, where shift makes the next letter a capital and a double tap on
// it locks the capitals; "123" with the digits and common punctuation (where a numbers-and-
// punctuation input starts); "#+=" with the other ASCII symbols; "ABC" back to the letters. Its
// keys are subviews named by their labels in the dump, so scripts tap them by text. A number
// pad shows its digits only.
// Moving the first responder from one input to another keeps the panel up and posts will-show
// and did-show again (with the new panel's frame when the input view differs), and no hide.
//
// Keys. Hosts hand what a person types to typeText (characters) and pressKey (editing keys); the
// script runner's `type "…"` and `key Return` call the same two. They go to the key window's
// first responder:
//  1. While the first responder shows an input view that accepts physical keys
//     (PhysicalKeyReceiver), each key goes to that view first; what it does not take goes on.
//  2. Otherwise a text input takes it: characters one at a time, each through the input's
//     should-change filter, as if typed on the panel.
// The host setting "hardware keyboard" (setHardwareKeyboard) is a phone with a keyboard
// attached: no panel and no input view is shown, no keyboard notification is posted, and keys
// go straight to the text input (rule 2).
#pragma once

#include "platform/graphics/geometry.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/view.h"

#include <memory>
#include <string>

namespace platform {

class Window;

inline const std::string KeyboardWillShowNotification = "KeyboardWillShowNotification";
inline const std::string KeyboardDidShowNotification = "KeyboardDidShowNotification";
inline const std::string KeyboardWillHideNotification = "KeyboardWillHideNotification";
inline const std::string KeyboardDidHideNotification = "KeyboardDidHideNotification";

// The user info of the keyboard notifications (window coordinates).
struct KeyboardInfo {
    Rect frameBegin;
    Rect frameEnd;
    double animationDuration = 0;
    ViewAnimationCurve animationCurve = ViewAnimationCurve::EaseInOut;
};

enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad
};
enum class ReturnKeyType {
    Default,
    Go,
    Google,
    Join,
    Next,
    Route,
    Search,
    Send,
    Yahoo,
    Done,
    EmergencyCall
};

// Keys other than characters.
enum class Key {
    Return,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Tab,
    Escape,
    SelectAll,
    Copy,
    Cut,
    Paste
};

// One key press: a character (`text`, one character) or an editing key.
struct KeyPress {
    std::string text;
    Key key = Key::Return;
    bool shift = false;
    bool isCharacter() const { return !text.empty(); }
};

// An input view that takes keys from a physical keyboard (rule 1).
class PhysicalKeyReceiver {
public:
    virtual ~PhysicalKeyReceiver() = default;
    virtual bool acceptsPhysicalKeys() const { return true; }
    // True when the view took the key.
    virtual bool physicalKeyPressed(const KeyPress& key) = 0;
};

// What a responder that edits text offers the keyboard. The hosts' typed characters and named
// keys arrive through KeyInput (sendText, sendNamedKey) and take the same way as typeText and
// pressKey: rule 1, then the input's own insertTypedText or handleKey.
class TextInput : public KeyInput {
public:
    void insertText(const std::string& text) final;
    void deleteBackward() final;
    // One character typed, to go through the should-change filter.
    virtual void insertTypedText(const std::string& text) = 0;
    // An editing key; false when the input has no use for it.
    virtual bool handleKey(const KeyPress& key) = 0;
    // Shown instead of the system panel while the input is first responder.
    virtual std::shared_ptr<View> inputView() const { return nullptr; }
    virtual KeyboardType keyboardType() const { return KeyboardType::Default; }
    virtual ReturnKeyType returnKeyType() const { return ReturnKeyType::Default; }
};

class Keyboard {
public:
    static constexpr double kPanelHeight = 216;
    static constexpr double kAnimationDuration = 0.3;

    static Keyboard& shared();

    // --- Host setting ------------------------------------------------------------------------
    void setHardwareKeyboard(bool attached);
    bool hardwareKeyboard() const { return hardwareKeyboard_; }

    // --- Keys from hosts and scripts (rules 1 and 2); false when nothing took them ------------
    bool typeText(const std::string& text);
    bool pressKey(Key key, bool shift = false);
    // The same for one input (a line break is the Return key, a tab the Tab key).
    void typeTextInto(TextInput& input, const std::string& text);
    bool pressKeyOn(TextInput& input, const KeyPress& key);

    // --- State ---------------------------------------------------------------------------------
    bool isVisible() const;
    // The panel or input view shown (or sliding in), if any.
    std::shared_ptr<View> shownView() const { return shown_.lock(); }
    // The panel's frame when up, in window coordinates (empty when hidden).
    Rect frame() const;

    // --- For text inputs -----------------------------------------------------------------------
    // Around a change of first responder from one input to another, so the panel stays.
    void beginSwitch() { ++switching_; }
    void endSwitch();
    void inputDidBegin(View& input);
    void inputDidEnd(View& input);
    // Forgets every panel (the test fixture calls it between tests).
    void reset();

private:
    Keyboard() = default;
    void show(Window& window, const std::shared_ptr<View>& view);
    void hide();
    void post(const std::string& name, Window& window, const KeyboardInfo& info);
    static std::shared_ptr<Responder> currentResponder();

    bool hardwareKeyboard_ = false;
    int switching_ = 0;
    bool endedDuringSwitch_ = false;
    std::weak_ptr<Window> window_;
    std::weak_ptr<View> shown_;
    std::weak_ptr<View> panel_; // the system panel while a window shows it
    unsigned long long generation_ = 0;
    bool up_ = false;
};

} // namespace platform
