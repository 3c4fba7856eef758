/*
 * Draws the on-screen key panel, shows and hides it as inputs begin and end, and routes typed
 * characters and keys to the right text input. A tap on the panel becomes a Keyboard::typeText()
 * or pressKey() call, which looks up the key window's first responder; an input view that accepts
 * physical keys is offered the key before the input itself. inputDidBegin() and inputDidEnd() lead
 * to show() and hide(), which post notifications around a slide. Each slide takes a new
 * generation_ number, so the completion of an overtaken slide does nothing.
 */
#include "platform/uikit/keyboard.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/path.h"
#include "platform/graphics/text.h"
#include "platform/uikit/text_range.h"
#include "platform/uikit/window.h"

#include <cmath>
#include <vector>

namespace platform {

namespace {

// The search types share one word. Default leaves the switch and gets the lower-case "return".
std::string returnKeyTitle(ReturnKeyType type) {
    switch (type) {
    case ReturnKeyType::Go:
        return systemWord("Go");
    case ReturnKeyType::Google:
    case ReturnKeyType::Search:
    case ReturnKeyType::Yahoo:
        return systemWord("Search");
    case ReturnKeyType::Join:
        return systemWord("Join");
    case ReturnKeyType::Next:
        return systemWord("Next");
    case ReturnKeyType::Route:
        return systemWord("Route");
    case ReturnKeyType::Send:
        return systemWord("Send");
    case ReturnKeyType::Done:
        return systemWord("Done");
    case ReturnKeyType::EmergencyCall:
        return systemWord("Emergency Call");
    case ReturnKeyType::Default:
        break;
    }
    return systemWord("return");
}

// The system's key panel, drawn by the platform; a tap on a key types it through the keyboard
// like any other key. Text inputs get a phone's layers: letters with shift (one capital) and caps
// lock (a double tap on shift), "123" with the digits and common punctuation, "#+=" with the
// other ASCII symbols, and "ABC" back to the letters. Number pads have their digits only.
enum class KeyLayer { Letters, Numbers, Symbols };

// The role decides what act() does with a tap: Character types the cap's text, Edit presses its
// key, and the others change the panel's shift state or layer.
enum class KeyRole { Character, Edit, Shift, ToLetters, ToNumbers, ToSymbols };

// The key field is read only for the Edit role, and text only for Character; caps with other roles
// carry Key::Return without using it.
struct KeyCap {
    Rect frame;
    std::string label;
    std::string text; // typed characters, for a character key
    Key key = Key::Return;
    KeyRole role = KeyRole::Character;
};

const Color kPanelTop = Color::rgba255(146, 152, 166);
const Color kPanelBottom = Color::rgba255(96, 102, 118);
const Color kKeyTop = Color::white(1);
const Color kKeyBottom = Color::rgba255(220, 222, 228);
const Color kFunctionTop = Color::rgba255(136, 145, 166);
const Color kFunctionBottom = Color::rgba255(104, 113, 134);
const Color kLockedGlyph = Color::rgba255(40, 110, 220);

// Changes ASCII a to z only, which covers the letter rows it is used for.
std::string upperCased(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// One key of the panel. It draws itself and names its label in the dump, so a script can tap
// "123" or "A"; its touches go on to the panel.
class KeyCapView : public View {
public:
    // The base class reads cap.frame before cap is moved into cap_, because bases are initialised
    // before members.
    KeyCapView(KeyCap cap, bool lit, bool locked)
        : View(cap.frame), cap_(std::move(cap)), lit_(lit), locked_(locked) {
        setBackgroundColor(Color::clearColor());
        setOpaque(false);
        setContentMode(ContentMode::Redraw);
    }
    const KeyCap& cap() const { return cap_; }
    // press() visits the whole panel on each touch move, so a key whose state is unchanged skips
    // the redraw.
    void setPressed(bool pressed) {
        if (pressed == pressed_)
            return;
        pressed_ = pressed;
        setNeedsDisplay();
    }

    void drawRect(GraphicsContext& context, const Rect&) override {
        // The face is one point shorter than the inset box to leave room for the rim. A key 42
        // high has its face from y 1 to 40 and its rim from 2 to 41.
        const Rect r = bounds().insetBy(2, 1);
        const Rect face{r.minX(), r.minY(), r.width(), r.height() - 1};
        // Character keys and a lit shift key are light; the other function keys are darker.
        const bool light = cap_.role == KeyRole::Character || lit_;
        auto path = [&context](const Rect& box) {
            Path rounded;
            rounded.addRoundedRect(box, 5);
            context.beginPath();
            context.addPath(rounded);
        };
        // The key's edge: a dark rim one point below the face.
        context.setFillColor(Color::white(0, 0.45));
        path({face.minX(), face.minY() + 1, face.width(), face.height()});
        context.fillPath();
        // The clip keeps the gradient inside the rounded face; restoring the state lifts it again
        // before the label is drawn.
        context.saveGState();
        path(face);
        context.clip();
        Color top = light ? kKeyTop : kFunctionTop;
        Color bottom = light ? kKeyBottom : kFunctionBottom;
        if (pressed_) {
            top = light ? Color::rgba255(196, 200, 210) : Color::rgba255(96, 104, 124);
            bottom = light ? Color::rgba255(170, 175, 188) : Color::rgba255(76, 84, 104);
        }
        context.drawLinearGradient(Gradient::twoColor(top, bottom), {0, face.minY()},
                                   {0, face.maxY()});
        context.restoreGState();

        // Leaves three points free at either side of a label that fits.
        const Font font = labelFont(face.size.width - 6);
        const Size size = sizeWithFont(cap_.label, font);
        const Point at{std::round(face.midX() - size.width / 2),
                       std::round(face.midY() - size.height / 2)};
        if (light) {
            context.setFillColor(locked_ ? kLockedGlyph : Color::blackColor());
        } else {
            // Light lettering pressed into the darker key.
            context.setFillColor(Color::white(0, 0.35));
            context.drawAtPoint(cap_.label, {at.x, at.y - 1}, font);
            context.setFillColor(Color::whiteColor());
        }
        context.drawAtPoint(cap_.label, at, font);
    }

    std::string className() const override { return "KeyboardKey"; }
    // Letters and signs large, the words of the function keys smaller, and a long word
    // ("Rechercher") smaller still until it fits the key's `width`.
    Font labelFont(double width) const {
        // Labels of more than one character start at 15 points and shrink by half a point until
        // they fit, or until 9 points, where the loop stops even if the word is still too wide.
        if (characterCount(cap_.label) != 1) {
            double points = 15;
            while (points > 9 &&
                   sizeWithFont(cap_.label, Font::boldSystemFontOfSize(points)).width > width)
                points -= 0.5;
            return Font::boldSystemFontOfSize(points);
        }
        return cap_.role == KeyRole::Character ? Font::systemFontOfSize(22)
                                               : Font::boldSystemFontOfSize(20);
    }
    void describe(ViewDescription& description) const override {
        View::describe(description);
        description.texts.push_back(cap_.label);
        // Caps lock also lights the shift key, so locked is tested first and hides the "on" state.
        if (locked_)
            description.states.push_back("locked");
        else if (lit_)
            description.states.push_back("on");
    }

private:
    KeyCap cap_;
    bool lit_;
    bool locked_;
    bool pressed_ = false;
};

// Handles the touches for its keys and keeps the state they depend on: the input's type, the
// layer, shift and caps lock. When that state changes, rebuildKeys() replaces the key views with
// fresh ones made from keys(). The frames are laid out for a panel 320 points wide.
class KeyPanel : public View {
public:
    KeyPanel() : View(Rect{0, 0, 320, Keyboard::kPanelHeight}) {
        setBackgroundColor(kPanelBottom);
        // The touch handlers look at the first touch alone.
        setMultipleTouchEnabled(false);
        setContentMode(ContentMode::Redraw);
    }

    // A new input: its first layer, no shift, and its keys.
    void prepareForInput(const TextInput* input) {
        // A null input gets the default keyboard and return key.
        type_ = input ? input->keyboardType() : KeyboardType::Default;
        returnKeyType_ = input ? input->returnKeyType() : ReturnKeyType::Default;
        // The number pads are not affected by the layer, as keys() returns their caps before
        // looking at it.
        layer_ =
            type_ == KeyboardType::NumbersAndPunctuation ? KeyLayer::Numbers : KeyLayer::Letters;
        shift_ = capsLock_ = false;
        rebuildKeys();
    }

    void drawRect(GraphicsContext& context, const Rect&) override {
        const Rect b = bounds();
        context.drawLinearGradient(Gradient::twoColor(kPanelTop, kPanelBottom), {0, 0},
                                   {0, b.height()});
        context.setFillColor(Color::white(0, 0.5));
        context.fillRect({0, 0, b.width(), 1});
    }

    void touchesBegan(const TouchSet& touches, const Event&) override {
        press(keyAt(touches.front()->locationInView(this)));
    }
    // Sliding moves the pressed look to the key under the finger. Nothing is typed until the
    // finger lifts, and then it is the key under it at that moment.
    void touchesMoved(const TouchSet& touches, const Event&) override {
        press(keyAt(touches.front()->locationInView(this)));
    }
    void touchesCancelled(const TouchSet&, const Event&) override { press(nullptr); }
    void touchesEnded(const TouchSet& touches, const Event&) override {
        press(nullptr);
        const auto& touch = touches.front();
        // The cap is copied because act() may rebuild the keys and destroy the view that holds it.
        // A lift between keys finds no key and does nothing.
        if (auto* key = keyAt(touch->locationInView(this)))
            act(KeyCap(key->cap()), touch->tapCount());
    }

    std::string className() const override { return "Keyboard"; }

private:
    bool padType() const {
        return type_ == KeyboardType::NumberPad || type_ == KeyboardType::DecimalPad ||
               type_ == KeyboardType::PhonePad;
    }

    // Works out the caps for the present type, layer and shift state without changing the panel.
    // Order matters little on screen, as the frames do not overlap.
    std::vector<KeyCap> keys() const {
        std::vector<KeyCap> caps;
        if (padType()) {
            const char* labels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
            // A grid of three columns with a one-point gap: "5" has i = 4, so column 1 and row 1,
            // at x 107 and y 54.
            for (int i = 0; i < 9; ++i)
                caps.push_back({{(i % 3) * 107.0, (i / 3) * 54.0, 106, 53}, labels[i], labels[i]});
            // Without a decimal key the bottom left corner stays empty.
            if (type_ == KeyboardType::DecimalPad)
                caps.push_back({{0, 162, 106, 53}, ".", "."});
            caps.push_back({{107, 162, 106, 53}, "0", "0"});
            caps.push_back({{214, 162, 106, 53}, "⌫", "", Key::Backspace, KeyRole::Edit});
            return caps;
        }
        // Ten keys 32 points apart on a full row; shorter rows are centred.
        auto row = [&caps](const std::vector<std::string>& texts, double y) {
            // The last key has no gap after it, hence the minus 2. Ten keys take 318 points and
            // start at x 1; nine take 286 and start at 17; seven take 222 and start at 49.
            const double width = static_cast<double>(texts.size()) * 32 - 2;
            const double left = std::round((320 - width) / 2);
            for (std::size_t i = 0; i < texts.size(); ++i)
                caps.push_back(
                    {{left + static_cast<double>(i) * 32, y, 30, 42}, texts[i], texts[i]});
        };
        // Splits by byte, so the strings passed here must be ASCII.
        auto split = [](std::string_view keys) {
            std::vector<std::string> texts;
            for (char c : keys)
                texts.emplace_back(1, c);
            return texts;
        };
        const bool capitals = shift_ || capsLock_;
        const std::vector<std::string> punctuation{".", ",", "?", "!", "'"};
        switch (layer_) {
        case KeyLayer::Letters: {
            for (const auto& [letters, y] : {std::pair<std::string_view, double>{"qwertyuiop", 10},
                                             {"asdfghjkl", 64},
                                             {"zxcvbnm", 118}}) {
                // Capitals go into both label and text, so a key types what it shows.
                auto texts = split(letters);
                if (capitals)
                    for (auto& text : texts)
                        text = upperCased(text);
                row(texts, y);
            }
            // Shift and backspace stand at either end of the third row, whose letters run from x
            // 49 to 271, between shift's end at 43 and backspace's start at 277.
            caps.push_back({{1, 118, 42, 42}, "⇧", "", Key::Return, KeyRole::Shift});
            caps.push_back({{1, 172, 77, 42}, "123", "", Key::Return, KeyRole::ToNumbers});
            break;
        }
        case KeyLayer::Numbers:
            row(split("1234567890"), 10);
            row({"-", "/", ":", ";", "(", ")", "$", "&", "@", "\""}, 64);
            caps.push_back({{1, 118, 42, 42}, "#+=", "", Key::Return, KeyRole::ToSymbols});
            caps.push_back({{1, 172, 77, 42}, "ABC", "", Key::Return, KeyRole::ToLetters});
            break;
        case KeyLayer::Symbols:
            row(split("[]{}#%^*+="), 10);
            row(split("_\\|~<>`"), 64);
            caps.push_back({{1, 118, 42, 42}, "123", "", Key::Return, KeyRole::ToNumbers});
            caps.push_back({{1, 172, 77, 42}, "ABC", "", Key::Return, KeyRole::ToLetters});
            break;
        }
        // Five keys 46 points apart start at x 47, and the last ends at 231 + 44 = 275, just short
        // of backspace. They fill the place the third letter row has on the other layer.
        if (layer_ != KeyLayer::Letters)
            for (std::size_t i = 0; i < punctuation.size(); ++i)
                caps.push_back({{47 + static_cast<double>(i) * 46, 118, 44, 42},
                                punctuation[i],
                                punctuation[i]});
        caps.push_back({{277, 118, 42, 42}, "⌫", "", Key::Backspace, KeyRole::Edit});
        // Space has the Character role, so it too ends a shift meant for one letter.
        caps.push_back({{80, 172, 160, 42}, systemWord("space"), " "});
        caps.push_back(
            {{242, 172, 77, 42}, returnKeyTitle(returnKeyType_), "", Key::Return, KeyRole::Edit});
        return caps;
    }

    // Swaps the old key views for new ones. A KeyCapView pointer obtained before this call must
    // not be used after it.
    void rebuildKeys() {
        press(nullptr);
        // Walks a copy of the list, because removing a view changes the panel's own list.
        for (const auto& view : std::vector<std::shared_ptr<View>>(subviews()))
            view->removeFromSuperview();
        for (auto& cap : keys()) {
            // The role is read here, before the cap is moved into its view.
            const bool shiftKey = cap.role == KeyRole::Shift;
            addSubview(std::make_shared<KeyCapView>(
                std::move(cap), shiftKey && (shift_ || capsLock_), shiftKey && capsLock_));
        }
    }

    // The cast relies on the panel's subviews being KeyCapViews, so no other kind of view may be
    // added to it. The point is in the panel's coordinates, like the keys' frames.
    KeyCapView* keyAt(Point at) const {
        for (const auto& view : subviews())
            if (view->frame().contains(at))
                return static_cast<KeyCapView*>(view.get());
        return nullptr;
    }

    // Presses one key and releases the rest, so at most one looks pressed; null releases the whole
    // panel.
    void press(KeyCapView* key) {
        for (const auto& view : subviews()) {
            auto* cap = static_cast<KeyCapView*>(view.get());
            cap->setPressed(cap == key);
        }
    }

    void act(const KeyCap& cap, int tapCount) {
        // The panel stays alive while what it types makes the input leave.
        auto keep = sharedFromThis();
        switch (cap.role) {
        case KeyRole::Character:
            // The key already shows (and types) the capital; shift lasts for one letter.
            if (shift_ && !capsLock_) {
                // The keys go back to small letters before the text is sent. The cap passed in is
                // a copy that still holds the capital, so the capital is what gets typed.
                shift_ = false;
                rebuildKeys();
            }
            Keyboard::shared().typeText(cap.text);
            return;
        // Return and backspace leave the layer and shift as they are.
        case KeyRole::Edit:
            Keyboard::shared().pressKey(cap.key);
            return;
        case KeyRole::Shift:
            // The first tap turns shift on and a second quick one locks it. A single tap while
            // locked turns both off; otherwise it toggles shift.
            if (tapCount >= 2) {
                capsLock_ = shift_ = true;
            } else if (capsLock_) {
                capsLock_ = shift_ = false;
            } else {
                shift_ = !shift_;
            }
            break;
        case KeyRole::ToLetters:
            layer_ = KeyLayer::Letters;
            break;
        case KeyRole::ToNumbers:
            layer_ = KeyLayer::Numbers;
            break;
        case KeyRole::ToSymbols:
            layer_ = KeyLayer::Symbols;
            break;
        }
        // Changing the layer drops shift and caps lock, so "ABC" comes back to small letters.
        if (cap.role != KeyRole::Shift)
            shift_ = capsLock_ = false;
        rebuildKeys();
    }

    KeyboardType type_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    KeyLayer layer_ = KeyLayer::Letters;
    bool shift_ = false;
    bool capsLock_ = false;
};

} // namespace

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

// Attaching a keyboard takes down a panel that is up. Detaching one only clears the flag; the
// panel returns the next time an input begins.
void Keyboard::setHardwareKeyboard(bool attached) {
    if (attached && up_) {
        // The panel leaves quietly: with a keyboard attached no notification is posted.
        if (auto view = shown_.lock())
            view->removeFromSuperview();
        up_ = false;
        // Makes the completion of a slide still running out of date, so it posts no did-show after
        // the panel has gone.
        ++generation_;
    }
    hardwareKeyboard_ = attached;
}

// Null when there is no key window or it has no first responder.
std::shared_ptr<Responder> Keyboard::currentResponder() {
    auto window = Window::keyWindow();
    return window ? window->firstResponder() : nullptr;
}

// Types into this very input, whether or not it is the first responder, with line breaks and tabs
// turned into key presses.
void TextInput::insertText(const std::string& text) {
    Keyboard::shared().typeTextInto(*this, text);
}

void TextInput::deleteBackward() {
    Keyboard::shared().pressKeyOn(*this, {{}, Key::Backspace, false});
}

// True when at least one character found a text input. A character that finds none is dropped.
bool Keyboard::typeText(const std::string& text) {
    bool took = false;
    for (std::size_t i = 0, n = characterCount(text); i < n; ++i) {
        // The first responder may change on the way (a Return that moves to the next field).
        auto responder = currentResponder();
        // The shared pointer in responder keeps the input alive while it handles the character,
        // even if that makes it give up the focus.
        auto* input = dynamic_cast<TextInput*>(responder.get());
        if (!input)
            continue;
        typeTextInto(*input, substringWithRange(text, {i, 1}));
        took = true;
    }
    return took;
}

void Keyboard::typeTextInto(TextInput& input, const std::string& text) {
    for (std::size_t i = 0, n = characterCount(text); i < n; ++i) {
        const std::string character = substringWithRange(text, {i, 1});
        // Line breaks and tabs go as keys rather than text, so the input can act on them, for
        // example by moving to another field.
        if (character == "\n" || character == "\r") {
            pressKeyOn(input, {{}, Key::Return, false});
            continue;
        }
        if (character == "\t") {
            pressKeyOn(input, {{}, Key::Tab, false});
            continue;
        }
        // An input view of the input's own gets the character first and may decline it. With a
        // hardware keyboard attached the input view is passed over.
        if (!hardwareKeyboard_) {
            auto view = input.inputView();
            // A character press carries Key::Return as well, so a receiver can tell it from a real
            // Return only by its character, which is empty for the latter.
            if (auto* receiver = dynamic_cast<PhysicalKeyReceiver*>(view.get());
                receiver && receiver->acceptsPhysicalKeys() &&
                receiver->physicalKeyPressed({character, Key::Return, false}))
                continue;
        }
        input.insertTypedText(character);
    }
}

// False when the first responder is no text input or the key was not handled.
bool Keyboard::pressKey(Key key, bool shift) {
    auto responder = currentResponder();
    auto* input = dynamic_cast<TextInput*>(responder.get());
    return input && pressKeyOn(*input, {{}, key, shift});
}

// The input view is asked first, as for characters; what it does not take goes to the input's
// handleKey(), whose answer is returned.
bool Keyboard::pressKeyOn(TextInput& input, const KeyPress& press) {
    if (!hardwareKeyboard_) {
        auto view = input.inputView();
        if (auto* receiver = dynamic_cast<PhysicalKeyReceiver*>(view.get());
            receiver && receiver->acceptsPhysicalKeys() && receiver->physicalKeyPressed(press))
            return true;
    }
    return input.handleKey(press);
}

// True from the start of the slide in and false from the start of the slide out, not from their
// ends.
bool Keyboard::isVisible() const {
    return up_;
}

// An empty rectangle once hiding has begun, even while the view is still sliding away.
Rect Keyboard::frame() const {
    auto view = shown_.lock();
    return up_ && view ? view->frame() : Rect{};
}

// Ends one switch of focus between inputs; the count allows for nested ones. If an input ended
// during the switch and no other began, the hide put off by inputDidEnd() happens now. If another
// did begin, inputDidBegin() has cleared the flag and the panel stays up without a slide.
void Keyboard::endSwitch() {
    if (switching_ > 0)
        --switching_;
    if (switching_ == 0 && endedDuringSwitch_) {
        endedDuringSwitch_ = false;
        hide();
    }
}

// Brings up the input's own input view, or the shared key panel if it has none. Does nothing for a
// view that is outside a window or is no TextInput.
void Keyboard::inputDidBegin(View& input) {
    if (hardwareKeyboard_)
        return;
    auto window = input.window();
    auto* text = dynamic_cast<TextInput*>(&input);
    if (!window || !text)
        return;
    endedDuringSwitch_ = false;
    std::shared_ptr<View> view = text->inputView();
    if (!view) {
        // panel_ does not keep the panel alive; it is reused while something else, such as the
        // window, still holds it, and is made anew otherwise.
        view = panel_.lock();
        if (!view) {
            view = std::make_shared<KeyPanel>();
            panel_ = view;
        }
        static_cast<KeyPanel&>(*view).prepareForInput(text);
    }
    auto shown = shown_.lock();
    if (up_ && shown && window_.lock() == window) {
        // Still up: the panel stays, and who listens hears will-show again.
        const Rect bounds = window->bounds();
        // A view without a height of its own gets the standard panel height. A view 260 high in a
        // window 480 high ends at y 220.
        const double height = view->frame().height() > 0 ? view->frame().height() : kPanelHeight;
        const Rect end{0, bounds.height() - height, bounds.width(), height};
        // The duration is 0 because nothing slides here; will-show and did-show are posted one
        // right after the other.
        const KeyboardInfo info{shown->frame(), end, 0, ViewAnimationCurve::EaseInOut};
        post(KeyboardWillShowNotification, *window, info);
        if (shown != view) {
            shown->removeFromSuperview();
            shown_ = view;
        }
        view->setFrame(end);
        // The view may be in this window already, as the shared panel is when the focus moves
        // between two ordinary fields; it then needs only to come to the front.
        if (view->superviewPointer() != window.get())
            window->addSubview(view);
        else
            window->bringSubviewToFront(view.get());
        view->setNeedsDisplay();
        post(KeyboardDidShowNotification, *window, info);
        return;
    }
    // The old view may still be sliding out or sit in another window. It is removed here because
    // show() takes a new generation, after which the completion of the old slide no longer removes
    // it.
    if (shown && shown != view)
        shown->removeFromSuperview();
    show(*window, view);
}

void Keyboard::inputDidEnd(View&) {
    if (hardwareKeyboard_)
        return;
    if (switching_ > 0) {
        // Only notes the end, as another input may be about to begin; endSwitch() decides whether
        // to hide.
        endedDuringSwitch_ = true;
        return;
    }
    hide();
}

// Slides the view up from just below the window's bottom edge. The state is set before will-show
// is posted, so a listener that asks isVisible() gets true.
void Keyboard::show(Window& window, const std::shared_ptr<View>& view) {
    const unsigned long long generation = ++generation_;
    const Rect bounds = window.bounds();
    const double height = view->frame().height() > 0 ? view->frame().height() : kPanelHeight;
    const KeyboardInfo info{{0, bounds.height(), bounds.width(), height},
                            {0, bounds.height() - height, bounds.width(), height},
                            kAnimationDuration,
                            ViewAnimationCurve::EaseInOut};
    up_ = true;
    shown_ = view;
    window_ = std::static_pointer_cast<Window>(window.sharedFromThis());
    post(KeyboardWillShowNotification, window, info);
    view->setFrame(info.frameBegin);
    view->setNeedsDisplay();
    window.addSubview(view);
    // The completion holds the window weakly, so waiting for it does not keep a closed window
    // alive.
    std::weak_ptr<Window> weakWindow = window_;
    View::animateWithDuration(
        kAnimationDuration, 0, ViewAnimationOptionCurveEaseInOut,
        [view, info] { view->setFrame(info.frameEnd); },
        [this, generation, weakWindow, info](bool) {
            // If show() took number 5 and a hide() has since taken 6, the numbers differ and no
            // did-show is posted.
            auto shownWindow = weakWindow.lock();
            if (generation == generation_ && shownWindow)
                post(KeyboardDidShowNotification, *shownWindow, info);
        });
}

void Keyboard::hide() {
    // A second end in a row finds the panel down and posts nothing.
    if (!up_)
        return;
    up_ = false;
    const unsigned long long generation = ++generation_;
    auto window = window_.lock();
    auto view = shown_.lock();
    if (!window || !view)
        return;
    const Rect bounds = window->bounds();
    const Rect current = view->frame();
    // Slides down from where the view is, keeping its height, until its top meets the window's
    // bottom edge.
    const KeyboardInfo info{current,
                            {0, bounds.height(), bounds.width(), current.height()},
                            kAnimationDuration,
                            ViewAnimationCurve::EaseInOut};
    post(KeyboardWillHideNotification, *window, info);
    std::weak_ptr<Window> weakWindow = window;
    std::weak_ptr<View> weakView = view;
    View::animateWithDuration(
        kAnimationDuration, 0, ViewAnimationOptionCurveEaseInOut,
        [view, info] { view->setFrame(info.frameEnd); },
        [this, generation, weakWindow, weakView, info](bool) {
            // The view may have been shown again during the slide; without this test the old
            // completion would take it off the screen.
            if (generation != generation_)
                return;
            if (auto hidden = weakView.lock())
                hidden->removeFromSuperview();
            if (auto shownWindow = weakWindow.lock())
                post(KeyboardDidHideNotification, *shownWindow, info);
        });
}

// The window goes along as the notification's object, so a listener can tell which window it
// concerns.
void Keyboard::post(const std::string& name, Window& window, const KeyboardInfo& info) {
    NotificationCenter::defaultCenter().postNotification({name, &window, info});
}

// Returns to the starting state at once, with no slide and no notifications. generation_ goes up
// rather than back to zero, so completions still pending from before cannot match a later number.
void Keyboard::reset() {
    if (auto view = shown_.lock())
        view->removeFromSuperview();
    ++generation_;
    up_ = false;
    switching_ = 0;
    endedDuringSwitch_ = false;
    hardwareKeyboard_ = false;
    window_.reset();
    shown_.reset();
    panel_.reset();
}

} // namespace platform
