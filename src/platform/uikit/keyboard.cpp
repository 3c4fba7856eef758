#include "platform/uikit/keyboard.h"

#include "platform/foundation/notification_center.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"
#include "platform/uikit/text_range.h"
#include "platform/uikit/window.h"

#include <cmath>
#include <vector>

namespace platform {

namespace {

std::string returnKeyTitle(ReturnKeyType type) {
    switch (type) {
    case ReturnKeyType::Go:
        return "Go";
    case ReturnKeyType::Google:
    case ReturnKeyType::Search:
    case ReturnKeyType::Yahoo:
        return "Search";
    case ReturnKeyType::Join:
        return "Join";
    case ReturnKeyType::Next:
        return "Next";
    case ReturnKeyType::Route:
        return "Route";
    case ReturnKeyType::Send:
        return "Send";
    case ReturnKeyType::Done:
        return "Done";
    case ReturnKeyType::EmergencyCall:
        return "Emergency Call";
    case ReturnKeyType::Default:
        break;
    }
    return "return";
}

TextInput* currentTextInput() {
    auto window = Window::keyWindow();
    auto responder = window ? window->firstResponder() : nullptr;
    return dynamic_cast<TextInput*>(responder.get());
}

// The system's key panel: letters (or a number pad) drawn by the platform; a tap on a key types
// it through the keyboard like any other key.
class KeyPanel : public View {
public:
    KeyPanel() : View(Rect{0, 0, 320, Keyboard::kPanelHeight}) {
        setBackgroundColor(Color::rgba(0.56, 0.58, 0.64));
        setMultipleTouchEnabled(false);
    }

    struct KeyCap {
        Rect frame;
        std::string label;
        std::string text; // typed characters; empty for an editing key
        Key key = Key::Return;
    };

    std::vector<KeyCap> keys() const {
        std::vector<KeyCap> caps;
        auto* input = currentTextInput();
        const KeyboardType type = input ? input->keyboardType() : KeyboardType::Default;
        const std::string returnTitle =
            returnKeyTitle(input ? input->returnKeyType() : ReturnKeyType::Default);
        if (type == KeyboardType::NumberPad || type == KeyboardType::DecimalPad ||
            type == KeyboardType::PhonePad) {
            const char* labels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
            for (int i = 0; i < 9; ++i)
                caps.push_back({{(i % 3) * 107.0, (i / 3) * 54.0, 106, 53}, labels[i], labels[i]});
            if (type == KeyboardType::DecimalPad)
                caps.push_back({{0, 162, 106, 53}, ".", "."});
            caps.push_back({{107, 162, 106, 53}, "0", "0"});
            caps.push_back({{214, 162, 106, 53}, "⌫", "", Key::Backspace});
            return caps;
        }
        const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        const double indents[] = {1, 17, 49};
        for (int row = 0; row < 3; ++row) {
            const std::string letters = rows[row];
            for (std::size_t i = 0; i < letters.size(); ++i) {
                const std::string letter(1, letters[i]);
                caps.push_back(
                    {{indents[row] + static_cast<double>(i) * 32, 10 + row * 54.0, 30, 42},
                     letter,
                     letter});
            }
        }
        caps.push_back({{277, 118, 42, 42}, "⌫", "", Key::Backspace});
        caps.push_back({{80, 172, 160, 42}, "space", " "});
        caps.push_back({{242, 172, 77, 42}, returnTitle, "", Key::Return});
        return caps;
    }

    void drawRect(GraphicsContext& context, const Rect& rect) override {
        context.setFillColor(Color::rgba(0.56, 0.58, 0.64));
        context.fillRect(rect);
        const Font font = Font::systemFontOfSize(18);
        for (const auto& cap : keys()) {
            context.setFillColor(cap.text.empty() ? Color::white(0.75) : Color::white(0.98));
            context.fillRect(cap.frame.insetBy(1, 1));
            context.setFillColor(Color::blackColor());
            const Size size = sizeWithFont(cap.label, font);
            context.drawAtPoint(
                cap.label, {cap.frame.midX() - size.width / 2, cap.frame.midY() - size.height / 2},
                font);
        }
    }

    void touchesEnded(const TouchSet& touches, const Event&) override {
        const Point at = touches.front()->locationInView(this);
        for (const auto& cap : keys()) {
            if (!cap.frame.contains(at))
                continue;
            if (cap.text.empty())
                Keyboard::shared().pressKey(cap.key);
            else
                Keyboard::shared().typeText(cap.text);
            return;
        }
    }

    std::string className() const override { return "Keyboard"; }
    void describe(ViewDescription& description) const override {
        View::describe(description);
        for (const auto& cap : keys())
            if (cap.key == Key::Return && cap.text.empty())
                description.texts.push_back(cap.label);
    }
};

} // namespace

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

void Keyboard::setHardwareKeyboard(bool attached) {
    if (attached && up_) {
        // The panel leaves quietly: with a keyboard attached no notification is posted.
        if (auto view = shown_.lock())
            view->removeFromSuperview();
        up_ = false;
        ++generation_;
    }
    hardwareKeyboard_ = attached;
}

std::shared_ptr<Responder> Keyboard::currentResponder() {
    auto window = Window::keyWindow();
    return window ? window->firstResponder() : nullptr;
}

void TextInput::insertText(const std::string& text) {
    Keyboard::shared().typeTextInto(*this, text);
}

void TextInput::deleteBackward() {
    Keyboard::shared().pressKeyOn(*this, {{}, Key::Backspace, false});
}

bool Keyboard::typeText(const std::string& text) {
    bool took = false;
    for (std::size_t i = 0, n = characterCount(text); i < n; ++i) {
        // The first responder may change on the way (a Return that moves to the next field).
        auto responder = currentResponder();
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
        if (character == "\n" || character == "\r") {
            pressKeyOn(input, {{}, Key::Return, false});
            continue;
        }
        if (character == "\t") {
            pressKeyOn(input, {{}, Key::Tab, false});
            continue;
        }
        if (!hardwareKeyboard_) {
            auto view = input.inputView();
            if (auto* receiver = dynamic_cast<PhysicalKeyReceiver*>(view.get());
                receiver && receiver->acceptsPhysicalKeys() &&
                receiver->physicalKeyPressed({character, Key::Return, false}))
                continue;
        }
        input.insertTypedText(character);
    }
}

bool Keyboard::pressKey(Key key, bool shift) {
    auto responder = currentResponder();
    auto* input = dynamic_cast<TextInput*>(responder.get());
    return input && pressKeyOn(*input, {{}, key, shift});
}

bool Keyboard::pressKeyOn(TextInput& input, const KeyPress& press) {
    if (!hardwareKeyboard_) {
        auto view = input.inputView();
        if (auto* receiver = dynamic_cast<PhysicalKeyReceiver*>(view.get());
            receiver && receiver->acceptsPhysicalKeys() && receiver->physicalKeyPressed(press))
            return true;
    }
    return input.handleKey(press);
}

bool Keyboard::isVisible() const {
    return up_;
}

Rect Keyboard::frame() const {
    auto view = shown_.lock();
    return up_ && view ? view->frame() : Rect{};
}

void Keyboard::endSwitch() {
    if (switching_ > 0)
        --switching_;
    if (switching_ == 0 && endedDuringSwitch_) {
        endedDuringSwitch_ = false;
        hide();
    }
}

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
        view = panel_.lock();
        if (!view) {
            view = std::make_shared<KeyPanel>();
            panel_ = view;
        }
    }
    auto shown = shown_.lock();
    if (up_ && shown && window_.lock() == window) {
        // Still up: the panel stays, and who listens hears will-show again.
        const Rect bounds = window->bounds();
        const double height = view->frame().height() > 0 ? view->frame().height() : kPanelHeight;
        const Rect end{0, bounds.height() - height, bounds.width(), height};
        const KeyboardInfo info{shown->frame(), end, 0, ViewAnimationCurve::EaseInOut};
        post(KeyboardWillShowNotification, *window, info);
        if (shown != view) {
            shown->removeFromSuperview();
            shown_ = view;
        }
        view->setFrame(end);
        if (view->superviewPointer() != window.get())
            window->addSubview(view);
        else
            window->bringSubviewToFront(view.get());
        view->setNeedsDisplay();
        post(KeyboardDidShowNotification, *window, info);
        return;
    }
    if (shown && shown != view)
        shown->removeFromSuperview();
    show(*window, view);
}

void Keyboard::inputDidEnd(View&) {
    if (hardwareKeyboard_)
        return;
    if (switching_ > 0) {
        endedDuringSwitch_ = true;
        return;
    }
    hide();
}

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
    std::weak_ptr<Window> weakWindow = window_;
    View::animateWithDuration(
        kAnimationDuration, 0, ViewAnimationOptionCurveEaseInOut,
        [view, info] { view->setFrame(info.frameEnd); },
        [this, generation, weakWindow, info](bool) {
            auto shownWindow = weakWindow.lock();
            if (generation == generation_ && shownWindow)
                post(KeyboardDidShowNotification, *shownWindow, info);
        });
}

void Keyboard::hide() {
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
            if (generation != generation_)
                return;
            if (auto hidden = weakView.lock())
                hidden->removeFromSuperview();
            if (auto shownWindow = weakWindow.lock())
                post(KeyboardDidHideNotification, *shownWindow, info);
        });
}

void Keyboard::post(const std::string& name, Window& window, const KeyboardInfo& info) {
    NotificationCenter::defaultCenter().postNotification({name, &window, info});
}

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
