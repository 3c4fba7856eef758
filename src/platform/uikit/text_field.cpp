/*
 * Implements a one-line text input control that keeps its text with a caret and an anchor counted
 * in characters, handles keys and touches, and draws the line. Typing, deleting and pasting go
 * through replaceFromUser, which asks the delegate, changes the text and leaves textChanged to
 * scroll, redraw and tell observers. Editing starts in becomeFirstResponder and ends in
 * finishEditing, both of which inform the shared keyboard. The editing flag decides whether input
 * is accepted, whether the line may scroll and whether a caret or selection is drawn, so it must
 * be set before the helpers that read it run.
 */
#include "platform/uikit/text_field.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/pasteboard.h"
#include "platform/uikit/window.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

const Color kCaretColor = Color::rgba(0.26, 0.42, 0.95);
const Color kSelectionColor = Color::rgba(0.70, 0.80, 0.98);
// Stands for one character of secure text, so character indexes into the text and into the bullets
// match.
const std::string kBullet = "\u2022";

// The round grey clear button with its white cross.
class ClearButton : public Button {
public:
    ClearButton() : Button(Rect{0, 0, TextField::kClearButtonSize, TextField::kClearButtonSize}) {
        setBackgroundColor(Color::clearColor());
        // The circle leaves the corners uncovered, so what lies behind must show through.
        setOpaque(false);
    }
    void drawRect(GraphicsContext& context, const Rect&) override {
        const Rect b = bounds();
        context.setFillColor(isHighlighted() ? Color::white(0.45) : Color::white(0.7));
        context.fillEllipseInRect(b);
        context.setStrokeColor(Color::whiteColor());
        context.setLineWidth(2);
        const Rect cross = b.insetBy(6, 6);
        // The points are read in pairs, giving the two diagonals of the cross.
        const Point segments[] = {{cross.minX(), cross.minY()},
                                  {cross.maxX(), cross.maxY()},
                                  {cross.maxX(), cross.minY()},
                                  {cross.minX(), cross.maxY()}};
        context.strokeLineSegments(segments);
    }
    std::string className() const override { return "ClearButton"; }
};

} // namespace

TextField::TextField(const Rect& frame) : Control(frame), font_(Font::systemFontOfSize(17)) {
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    // Text is drawn from the top of its rect unless this is changed to Center.
    setContentVerticalAlignment(ContentVerticalAlignment::Top);
    // Border and text positions depend on the bounds, so a new size needs a fresh drawing rather
    // than a stretched one.
    setContentMode(ContentMode::Redraw);
}

TextField::~TextField() = default;

// --- Properties ----------------------------------------------------------------------------------

void TextField::setText(std::string text) {
    // Unlike a user edit, this asks no delegate and sends no change notification or event. The
    // caret and anchor both go to the new end, so an index from a longer old text cannot remain.
    text_ = std::move(text);
    caret_ = anchor_ = characterCount(text_);
    scrollToCaret();
    updateClearButton();
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearButtonMode_ = mode;
    updateClearButton();
}

// The stored text stays as it is; only what is drawn, measured and described switches to bullets.
void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

TextRange TextField::selectedRange() const {
    // The anchor is the fixed end of the selection and the caret the moving one, so either may be
    // lower. Anchor 5 and caret 2 give location 2, length 3.
    const std::size_t low = std::min(anchor_, caret_), high = std::max(anchor_, caret_);
    return {low, high - low};
}

void TextField::setSelectedRange(TextRange range) {
    // Both ends are cut to the text: location 3 with length 10 in a text of 5 characters puts the
    // anchor at 3 and the caret at 5.
    const std::size_t count = characterCount(text_);
    anchor_ = std::min(range.location, count);
    caret_ = std::min(range.end(), count);
    scrollToCaret();
    setNeedsDisplay();
}

// --- Geometry ------------------------------------------------------------------------------------

Rect TextField::textRectForBounds(const Rect& bounds) const {
    Rect rect = bounds;
    switch (borderStyle_) {
    case TextBorderStyle::None:
        break;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel:
        rect = rect.insetBy(4, 2);
        break;
    case TextBorderStyle::RoundedRect:
        rect = rect.insetBy(8, 2);
        break;
    }
    // A visible clear button shortens the text to end 4 points before it. In a rounded field 200
    // wide starting at 0, the text starts at 8 and ends at 190 less the button's size. A field too
    // narrow for both gets width 0, not a negative one.
    if (clearButton_ && !clearButton_->isHidden())
        rect.size.width = std::max(0.0, clearButtonRectForBounds(bounds).minX() - 4 - rect.minX());
    return rect;
}

Rect TextField::editingRectForBounds(const Rect& bounds) const {
    return textRectForBounds(bounds);
}

Rect TextField::placeholderRectForBounds(const Rect& bounds) const {
    return textRectForBounds(bounds);
}

Rect TextField::clearButtonRectForBounds(const Rect& bounds) const {
    const double inset = borderStyle_ == TextBorderStyle::RoundedRect ? 6 : 2;
    // The top is rounded to a whole point so that centring does not leave the button on a
    // fraction.
    return {bounds.maxX() - inset - kClearButtonSize,
            std::round(bounds.midY() - kClearButtonSize / 2), kClearButtonSize, kClearButtonSize};
}

void TextField::updateClearButton() {
    // Empty text hides the button in every mode, even Always, as there is nothing to clear. Call
    // this whenever the text, the mode or the editing flag changes.
    bool shown = false;
    switch (clearButtonMode_) {
    case TextFieldViewMode::Never:
        break;
    case TextFieldViewMode::WhileEditing:
        shown = editing_ && !text_.empty();
        break;
    case TextFieldViewMode::UnlessEditing:
        shown = !editing_ && !text_.empty();
        break;
    case TextFieldViewMode::Always:
        shown = !text_.empty();
        break;
    }
    // The button is made when first needed and afterwards only hidden or shown, so its action is
    // added once.
    if (shown && !clearButton_) {
        clearButton_ = std::make_shared<ClearButton>();
        // The field owns the button, so the action holds the field weakly; a strong capture would
        // form a cycle and keep both alive.
        clearButton_->addAction(
            [weak = weak_from_this()](Control&) {
                if (auto self = std::static_pointer_cast<TextField>(weak.lock()))
                    self->clearButtonTapped();
            },
            ControlEventTouchUpInside);
        addSubview(clearButton_);
    }
    if (clearButton_)
        clearButton_->setHidden(!shown);
    // layoutSubviews gives the button its frame and scrolls again, since showing or hiding it
    // changes the width left for the text.
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::layoutSubviews() {
    if (clearButton_)
        clearButton_->setFrame(clearButtonRectForBounds(bounds()));
    scrollToCaret();
}

// --- Editing -------------------------------------------------------------------------------------

bool TextField::canBecomeFirstResponder() const {
    return isEnabled() && isUserInteractionEnabled();
}

bool TextField::becomeFirstResponder() {
    // Returning early keeps a repeated call from sending the begin messages again or moving the
    // caret.
    if (isFirstResponder())
        return true;
    if (!window() || !canBecomeFirstResponder())
        return false;
    // The delegate is asked before any state changes, so a refusal needs nothing undone.
    auto delegate = this->delegate();
    if (delegate && !delegate->textFieldShouldBeginEditing(*this))
        return false;
    // The callbacks below may drop the last outside reference to the field; this one keeps it
    // alive until the method returns.
    auto keep = sharedFromThis();
    // Each way out after this point must call endSwitch, including the failure path.
    Keyboard::shared().beginSwitch();
    const bool became = View::becomeFirstResponder();
    if (!became) {
        Keyboard::shared().endSwitch();
        return false;
    }
    // This comes before scrollToCaret and updateClearButton because both read it; with it still
    // false, long text would stay scrolled to its start.
    editing_ = true;
    if (clearsOnBeginEditing_)
        text_.clear();
    caret_ = anchor_ = characterCount(text_);
    scrollToCaret();
    updateClearButton();
    if (delegate)
        delegate->textFieldDidBeginEditing(*this);
    NotificationCenter::defaultCenter().postNotificationName(
        TextFieldTextDidBeginEditingNotification, this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    Keyboard::shared().inputDidBegin(*this);
    Keyboard::shared().endSwitch();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!editing_)
        return View::resignFirstResponder();
    auto delegate = this->delegate();
    if (delegate && !delegate->textFieldShouldEndEditing(*this)) {
        // A forced end of editing (endEditing(true)) takes the first responder away after this
        // refusal; the editing then ends all the same.
        std::weak_ptr<View> weak = sharedFromThis();
        // The check waits for a later turn of the main queue, because the first responder is taken
        // away only after this call has returned. If the field is still first responder by then,
        // the refusal stands. The weak reference lets the field be destroyed in the meantime.
        Queue::main().async([weak] {
            auto self = std::static_pointer_cast<TextField>(weak.lock());
            if (self && self->editing_ && !self->isFirstResponder())
                self->finishEditing();
        });
        return false;
    }
    // First responder status is given up before finishEditing, so that the end callbacks run after
    // it.
    View::resignFirstResponder();
    finishEditing();
    return true;
}

void TextField::finishEditing() {
    // Several paths lead here: resigning, the delayed check and leaving the window. This guard
    // makes a second call harmless, so the end messages go out once per editing session.
    if (!editing_)
        return;
    auto keep = sharedFromThis();
    // Cleared before the callbacks, so one that leads back here returns at once.
    editing_ = false;
    // Drops the selection, and the line goes back to showing its start.
    anchor_ = caret_;
    scroll_ = 0;
    updateClearButton();
    if (auto delegate = this->delegate())
        delegate->textFieldDidEndEditing(*this);
    NotificationCenter::defaultCenter().postNotificationName(TextFieldTextDidEndEditingNotification,
                                                             this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    Keyboard::shared().inputDidEnd(*this);
}

void TextField::didMoveToWindow() {
    // A field that left its window stops editing whatever its delegate would answer.
    if (!window() && editing_)
        finishEditing();
}

bool TextField::replaceFromUser(TextRange range, const std::string& replacement) {
    const std::size_t count = characterCount(text_);
    // The location is cut first so that the unsigned subtraction below cannot wrap. With 5
    // characters, location 7 and length 3 become location 5 and length 0.
    range.location = std::min(range.location, count);
    range.length = std::min(range.length, count - range.location);
    auto keep = sharedFromThis();
    if (auto delegate = this->delegate();
        delegate && !delegate->textFieldShouldChangeCharactersInRangeReplacementString(*this, range,
                                                                                       replacement))
        return false;
    text_ = replaceCharactersInRange(text_, range, replacement);
    // The caret lands after the inserted text: replacing 2 characters at location 1 with "xyz"
    // puts it at 4. An empty replacement leaves it where the removed range began.
    caret_ = anchor_ = range.location + characterCount(replacement);
    textChanged();
    return true;
}

void TextField::textChanged() {
    // Scroll position and clear button are brought up to date first, so observers see a field that
    // matches its new text.
    scrollToCaret();
    updateClearButton();
    setNeedsDisplay();
    NotificationCenter::defaultCenter().postNotificationName(TextFieldTextDidChangeNotification,
                                                             this);
    sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::insertTypedText(const std::string& text) {
    // Typed text replaces the selection, or is inserted at the caret when nothing is selected.
    if (editing_)
        replaceFromUser(selectedRange(), text);
}

bool TextField::handleKey(const KeyPress& key) {
    // The result tells the caller whether the key was used here. A key that changes nothing, such
    // as Backspace at the start, still counts as used.
    if (!editing_)
        return false;
    const std::size_t count = characterCount(text_);
    const TextRange selection = selectedRange();
    // With shift held the anchor stays put and the selection stretches to the new caret; without
    // it both move and the selection collapses.
    auto move = [&](std::size_t to) {
        caret_ = to;
        if (!key.shift)
            anchor_ = to;
        scrollToCaret();
        setNeedsDisplay();
        return true;
    };
    switch (key.key) {
    case Key::Backspace:
        if (selection.length > 0)
            replaceFromUser(selection, "");
        else if (caret_ > 0)
            replaceFromUser({caret_ - 1, 1}, "");
        return true;
    case Key::Delete:
        if (selection.length > 0)
            replaceFromUser(selection, "");
        else if (caret_ < count)
            replaceFromUser({caret_, 1}, "");
        return true;
    case Key::Left:
        // Without shift, an arrow first collapses the selection to the end on its side instead of
        // stepping. With characters 2 to 5 selected, Left goes to 2 and Right to 5.
        if (selection.length > 0 && !key.shift)
            return move(selection.location);
        return move(caret_ > 0 ? caret_ - 1 : 0);
    case Key::Right:
        if (selection.length > 0 && !key.shift)
            return move(selection.end());
        return move(std::min(count, caret_ + 1));
    case Key::Home:
    // With a single line, Up and Down have no line to move to and act as Home and End.
    case Key::Up:
        return move(0);
    case Key::End:
    case Key::Down:
        return move(count);
    case Key::SelectAll:
        // The caret takes the far end, so a following shift and Left shortens the selection from
        // its end.
        anchor_ = 0;
        caret_ = count;
        setNeedsDisplay();
        return true;
    case Key::Copy:
    case Key::Cut:
        // Secure text never leaves the field.
        if (secure_ || selection.length == 0)
            return true;
        // The copy is made before the cut asks the delegate, so a refused cut still leaves the
        // text on the pasteboard.
        Pasteboard::generalPasteboard().setString(substringWithRange(text_, selection));
        if (key.key == Key::Cut)
            replaceFromUser(selection, "");
        return true;
    case Key::Paste: {
        auto pasted = Pasteboard::generalPasteboard().string();
        if (!pasted)
            return true;
        // One line: line breaks become spaces.
        std::replace(pasted->begin(), pasted->end(), '\n', ' ');
        // Each break character is replaced separately, so a carriage return followed by a line
        // feed gives two spaces.
        std::replace(pasted->begin(), pasted->end(), '\r', ' ');
        replaceFromUser(selection, *pasted);
        return true;
    }
    case Key::Return: {
        auto keep = sharedFromThis();
        auto delegate = this->delegate();
        if (delegate && !delegate->textFieldShouldReturn(*this))
            return true;
        // Return ends editing only if an action is registered for this event; otherwise the field
        // goes on editing. The action runs before the field resigns.
        if (hasActionsForEvents(ControlEventEditingDidEndOnExit)) {
            sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
            resignFirstResponder();
        }
        return true;
    }
    case Key::Tab:
    // Left unhandled, so the caller may give these keys a meaning of its own.
    case Key::Escape:
        return false;
    }
    return false;
}

void TextField::clearButtonTapped() {
    auto keep = sharedFromThis();
    if (auto delegate = this->delegate(); delegate && !delegate->textFieldShouldClear(*this))
        return;
    // When not editing, the text is cleared directly: the delegate has only been asked whether to
    // clear, not about a character change. Editing then begins on the empty field. While editing,
    // the clear is an ordinary replacement and the delegate is asked that second question too.
    if (!editing_) {
        text_.clear();
        caret_ = anchor_ = 0;
        textChanged();
        becomeFirstResponder();
        return;
    }
    replaceFromUser({0, characterCount(text_)}, "");
}

// --- Caret and scrolling -------------------------------------------------------------------------

std::string TextField::shownText() const {
    if (!secure_)
        return text_;
    std::string bullets;
    for (std::size_t i = 0, n = characterCount(text_); i < n; ++i)
        bullets += kBullet;
    return bullets;
}

double TextField::offsetOfCharacter(std::size_t index) const {
    if (index == 0)
        return 0;
    // The whole prefix is measured as it is shown, so offsets in a secure field follow the bullets
    // rather than the hidden letters.
    const std::string shown = shownText();
    return sizeWithFont(substringWithRange(shown, {0, index}), font_).width;
}

std::size_t TextField::characterNearest(double x) const {
    const std::size_t count = characterCount(text_);
    // Compares x with every boundary between characters, including both ends. With boundaries at
    // 0, 10 and 20, x = 14 gives 1; a tie such as 15 also gives 1, because only a strictly smaller
    // distance wins. Each step measures a prefix again, so the cost grows faster than the length.
    std::size_t best = 0;
    double bestDistance = std::abs(x);
    for (std::size_t i = 1; i <= count; ++i) {
        const double distance = std::abs(offsetOfCharacter(i) - x);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void TextField::scrollToCaret() {
    const Rect rect = editingRectForBounds(bounds());
    const double full = offsetOfCharacter(characterCount(text_));
    // A line that fits, or one not being edited, is shown from its start.
    if (!editing_ || full <= rect.width()) {
        scroll_ = 0;
        return;
    }
    const double caret = offsetOfCharacter(caret_);
    // Moves just far enough to bring the caret into view, with 2 points kept for its width. In a
    // rect 100 wide with the caret at 150, the scroll becomes 52; moving the caret back to 30 then
    // sets it to 30.
    if (caret - scroll_ > rect.width() - 2)
        scroll_ = caret - rect.width() + 2;
    if (caret - scroll_ < 0)
        scroll_ = caret;
    // After a deletion the old scroll may lie too far right. If the text shrinks to 120 in that
    // rect, the limit is 22, so no wide gap opens after its end.
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, full - rect.width() + 2));
}

// --- Drawing and touches -------------------------------------------------------------------------

void TextField::drawRect(GraphicsContext& context, const Rect& rect) {
    const Rect b = bounds();
    switch (borderStyle_) {
    case TextBorderStyle::None:
        break;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel:
        context.setFillColor(Color::whiteColor());
        context.fillRect(b);
        context.setStrokeColor(Color::white(0.4));
        // Half a point of inset keeps the 1-point line wholly inside the bounds.
        context.strokeRectWithWidth(b.insetBy(0.5, 0.5), 1);
        break;
    case TextBorderStyle::RoundedRect: {
        const Rect shape = b.insetBy(0.5, 0.5);
        context.beginPath();
        // Starts 7 points past the corner, the radius used below; each call adds a straight edge
        // and the rounded corner after it, and closing joins the last arc to the start.
        context.moveToPoint(shape.minX() + 7, shape.minY());
        context.addArcToPoint(shape.maxX(), shape.minY(), shape.maxX(), shape.maxY(), 7);
        context.addArcToPoint(shape.maxX(), shape.maxY(), shape.minX(), shape.maxY(), 7);
        context.addArcToPoint(shape.minX(), shape.maxY(), shape.minX(), shape.minY(), 7);
        context.addArcToPoint(shape.minX(), shape.minY(), shape.maxX(), shape.minY(), 7);
        context.closePath();
        context.setFillColor(Color::whiteColor());
        context.setStrokeColor(Color::white(0.6));
        context.setLineWidth(1);
        context.drawPath(PathDrawingMode::FillStroke);
        break;
    }
    }
    (void)rect;
    if (text_.empty() && !placeholder_.empty())
        drawPlaceholderInRect(context, placeholderRectForBounds(b));
    // Runs for empty text too, since the caret must appear beside the placeholder.
    drawTextInRect(context, editingRectForBounds(b));
}

void TextField::drawPlaceholderInRect(GraphicsContext& context, const Rect& rect) {
    // Only Center moves the line: a 20-point line in a 40-point rect starts 10 points down. Any
    // other value draws from the top.
    const double top = contentVerticalAlignment() == ContentVerticalAlignment::Center
                           ? rect.minY() + (rect.height() - font_.lineHeight()) / 2
                           : rect.minY();
    context.setFillColor(Color::white(0.7));
    context.drawInRect(placeholder_, {rect.minX(), top, rect.width(), font_.lineHeight()}, font_,
                       LineBreakMode::TailTruncation, alignment_);
}

void TextField::drawTextInRect(GraphicsContext& context, const Rect& rect) {
    const double top = contentVerticalAlignment() == ContentVerticalAlignment::Center
                           ? rect.minY() + (rect.height() - font_.lineHeight()) / 2
                           : rect.minY();
    const std::string shown = shownText();
    const double width = offsetOfCharacter(characterCount(text_));
    double x = rect.minX() - scroll_;
    // Alignment counts only when the line fits; a wider one is placed by the scroll alone. Text 60
    // wide in a rect of 100 starts 20 points in when centred and 40 when right-aligned.
    if (width <= rect.width()) {
        if (alignment_ == TextAlignment::Center)
            x = rect.minX() + (rect.width() - width) / 2;
        else if (alignment_ == TextAlignment::Right)
            x = rect.maxX() - width;
    }
    context.saveGState();
    // The clip reaches 2 points beyond the rect because a caret at offset 0 begins 1 point to its
    // left and would be cut.
    context.clipToRect(rect.insetBy(-2, -2));
    if (editing_) {
        // The highlight is painted before the text so that the characters stay readable on top of
        // it.
        const TextRange selection = selectedRange();
        if (selection.length > 0) {
            const double from = offsetOfCharacter(selection.location);
            const double to = offsetOfCharacter(selection.end());
            context.setFillColor(kSelectionColor);
            context.fillRect({x + from, top, to - from, font_.lineHeight()});
        }
    }
    if (!shown.empty()) {
        context.setFillColor(isEnabled() ? textColor_ : Color::white(0.5));
        context.drawAtPoint(shown, {x, top}, font_);
    }
    // The caret shows only without a selection, and its 2 points straddle the character boundary.
    if (editing_ && selectedRange().length == 0) {
        context.setFillColor(kCaretColor);
        context.fillRect({x + offsetOfCharacter(caret_) - 1, top, 2, font_.lineHeight()});
    }
    context.restoreGState();
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event) {
    Control::touchesEnded(touches, event);
    const Point at = touches.front()->locationInView(this);
    // A touch that ends outside the field neither starts editing nor moves the caret.
    if (!bounds().contains(at) || !isEnabled())
        return;
    // The first tap only starts editing, which puts the caret at the end; later taps place it.
    if (!editing_) {
        becomeFirstResponder();
        return;
    }
    const Rect rect = editingRectForBounds(bounds());
    caret_ = anchor_ = characterNearest(at.x - rect.minX() + scroll_);
    scrollToCaret();
    setNeedsDisplay();
}

void TextField::describe(ViewDescription& description) const {
    Control::describe(description);
    // Goes through shownText, so a secure field is described by bullets and not by its real text.
    if (!text_.empty())
        description.texts.push_back(shownText());
    else if (!placeholder_.empty())
        description.texts.push_back(placeholder_);
    if (editing_)
        description.states.push_back("editing");
    if (secure_)
        description.states.push_back("secure");
}

} // namespace platform
