/*
 * Shows and edits wrapped text inside a scroll view: an inner view paints the text and caret,
 * while the outer one holds the string, the selection in characters and the editing flag. Typed
 * text and editing keys meet in replaceFromUser, which asks the delegate, stores the result,
 * measures again and scrolls to the caret. Editing starts in becomeFirstResponder and ends in
 * finishEditing, whether the view resigned, was forced or left its window. Code that changes the
 * text or font has to call updateContentSize, since the content size and the inner view's frame
 * come from there.
 */
#include "platform/uikit/text_view.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/text.h"
#include "platform/uikit/pasteboard.h"
#include "platform/uikit/window.h"

#include <algorithm>
#include <cmath>

namespace platform {

// The text itself, drawn wrapped in the view's content coordinates, with the caret.
class TextView::Content : public View {
public:
    // Touches are switched off so that they reach the text view, which decides between a scroll
    // and a tap. The view redraws on resizing because its wrapping depends on the width.
    explicit Content(TextView& owner) : owner_(&owner) {
        setBackgroundColor(Color::clearColor());
        setOpaque(false);
        setUserInteractionEnabled(false);
        setContentMode(ContentMode::Redraw);
    }
    void detach() { owner_ = nullptr; }
    void drawRect(GraphicsContext& context, const Rect&) override {
        if (!owner_)
            return;
        const Rect b = bounds();
        const Rect text{kTextInset, kTextInset, std::max(0.0, b.width() - 2 * kTextInset),
                        std::max(0.0, b.height() - 2 * kTextInset)};
        context.setFillColor(owner_->textColor_);
        context.drawInRect(owner_->text_, text, owner_->font_, LineBreakMode::WordWrap,
                           owner_->alignment_);
        if (owner_->editing_) {
            context.setFillColor(Color::rgba(0.26, 0.42, 0.95));
            context.fillRect(owner_->caretRect());
        }
    }
    std::string className() const override { return "TextViewContent"; }

private:
    // Not owning: the text view holds this object through a shared_ptr. It is null after detach,
    // and drawRect then paints nothing.
    TextView* owner_;
};

TextView::TextView(const Rect& frame) : ScrollView(frame), font_(Font::systemFontOfSize(17)) {
    setBackgroundColor(Color::whiteColor());
    setShowsHorizontalScrollIndicator(false);
    setAlwaysBounceVertical(true);
    // The content must exist before updateContentSize runs, which sets its frame.
    content_ = std::make_shared<Content>(*this);
    addSubview(content_);
    updateContentSize();
}

TextView::~TextView() {
    // Someone else may still hold the content through a shared_ptr, so its raw pointer back is
    // cleared before this view goes away.
    content_->detach();
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate) {
    delegate_ = delegate;
    // The same object serves the scroll view through its base class. An expired or empty delegate
    // locks to null and leaves the scroll view with an empty one too.
    std::weak_ptr<ScrollViewDelegate> scrolling = delegate.lock();
    ScrollView::setDelegate(scrolling);
}

// The caret goes to the end, because the old selection may lie past the new text. Neither the
// delegate's filter nor a change notice is involved.
void TextView::setText(std::string text) {
    text_ = std::move(text);
    selection_ = {characterCount(text_), 0};
    updateContentSize();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    updateContentSize();
}

void TextView::setTextColor(const Color& color) {
    textColor_ = color;
    content_->setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    content_->setNeedsDisplay();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable && editing_)
        resignFirstResponder();
}

void TextView::setSelectedRange(TextRange range) {
    const std::size_t count = characterCount(text_);
    // The location is clamped first so that the subtraction below cannot wrap around. With 5
    // characters, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
    range.location = std::min(range.location, count);
    range.length = std::min(range.length, count - range.location);
    selection_ = range;
    content_->setNeedsDisplay();
    if (auto delegate = this->delegate())
        delegate->textViewDidChangeSelection(*this);
}

void TextView::updateContentSize() {
    const double width = bounds().width();
    // The floor of 1 keeps the wrapping width positive in a view narrower than its two insets. A
    // view 300 wide wraps at 284.
    const double textWidth = std::max(1.0, width - 2 * kTextInset);
    const double textHeight =
        text_.empty()
            ? font_.lineHeight()
            : sizeWithFont(text_, font_, Size{textWidth, 1e9}, LineBreakMode::WordWrap).height;
    // A text that ends with a line break shows the empty line the caret stands on.
    const double extra = !text_.empty() && text_.back() == '\n' ? font_.lineHeight() : 0;
    // Rounding up keeps a fractional last line from being cut: a text height of 42.5 gives 43 + 16
    // = 59.
    const double height = std::ceil(textHeight + extra) + 2 * kTextInset;
    setContentSize({width, height});
    // The inner view fills at least the visible height, while the content size above stays that of
    // the text, so a short text adds no scrolling distance.
    content_->setFrame({0, 0, width, std::max(height, bounds().height())});
    content_->setNeedsDisplay();
}

// Finds the caret by repeating the wrapping for the text before it: the height of the finished
// hard lines, plus the wrapped rows of the current one, plus the width of what stands on the last
// row. An index past the end acts as the end, since substringWithRange clamps.
Rect TextView::caretRectAt(std::size_t index) const {
    const double width = std::max(1.0, bounds().width() - 2 * kTextInset);
    const std::string before = substringWithRange(text_, {0, index});
    // The caret's line starts after the last hard break; within it, words fill lines greedily
    // as the wrapping does.
    const std::size_t lineStart =
        before.rfind('\n') == std::string::npos ? 0 : before.rfind('\n') + 1;
    const std::string hardLine = before.substr(lineStart);
    const double lineHeight = font_.lineHeight();
    // The break itself is left out of the measured text. For "ab\ncd" and index 4, lineStart is 3,
    // "ab" is measured and "c" remains as the current line. When the text starts with the break, a
    // single space stands in to give one line's height.
    const double above = lineStart == 0
                             ? 0
                             : sizeWithFont(before.substr(0, lineStart - 1).empty()
                                                ? " "
                                                : before.substr(0, lineStart - 1),
                                            font_, Size{width, 1e9}, LineBreakMode::WordWrap)
                                   .height;
    std::string line;
    int wrapped = 0;
    std::size_t at = 0;
    // Each word carries its trailing space. If "aa bb" fits but "aa bb cc" does not, "cc" opens a
    // new row: wrapped becomes 1 and line holds only "cc".
    while (at < hardLine.size()) {
        std::size_t next = hardLine.find(' ', at);
        next = next == std::string::npos ? hardLine.size() : next + 1;
        const std::string word = hardLine.substr(at, next - at);
        // A space at a line's end may stand past the width, as in the wrapping itself.
        std::string candidate = line + word;
        while (!candidate.empty() && candidate.back() == ' ')
            candidate.pop_back();
        // The first word of a row is never moved down, however wide it is, so a long word cannot
        // add empty rows.
        if (!line.empty() && sizeWithFont(candidate, font_).width > width) {
            ++wrapped;
            line.clear();
        }
        line += word;
        at = next;
    }
    // Trailing spaces or a very long word can measure wider than the row, so the caret is held at
    // the right edge of the text.
    const double x = std::min(width, line.empty() ? 0.0 : sizeWithFont(line, font_).width);
    const double y = kTextInset + above + wrapped * lineHeight;
    // The bar is 2 wide and starts 1 to the left, which centres it on the boundary between
    // characters.
    return {kTextInset + x - 1, y, 2, lineHeight};
}

Rect TextView::caretRect() const {
    return caretRectAt(selection_.end());
}

void TextView::scrollRangeToVisible(TextRange range) {
    const Rect caret = caretRectAt(std::min(range.end(), characterCount(text_)));
    // The negative inset grows the rectangle by 4 above and below, so the line does not end up
    // tight against the view's edge.
    scrollRectToVisible(caret.insetBy(0, -kTextInset / 2), false);
}

// --- Editing -------------------------------------------------------------------------------------

bool TextView::canBecomeFirstResponder() const {
    return editable_ && isUserInteractionEnabled();
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder())
        return true;
    if (!window() || !canBecomeFirstResponder())
        return false;
    // Locked once, so the delegate that was asked is also the one told that editing began, and it
    // stays alive in between.
    auto delegate = this->delegate();
    if (delegate && !delegate->textViewShouldBeginEditing(*this))
        return false;
    // A delegate or observer may drop the last reference to this view, so it is held until the
    // method returns.
    auto keep = sharedFromThis();
    // Each way out after this call has to reach endSwitch, including the one where the base class
    // refuses.
    Keyboard::shared().beginSwitch();
    if (!View::becomeFirstResponder()) {
        Keyboard::shared().endSwitch();
        return false;
    }
    // Set before the callbacks, so that a delegate asking isEditing gets true and text inserted
    // from there is accepted.
    editing_ = true;
    content_->setNeedsDisplay();
    if (delegate)
        delegate->textViewDidBeginEditing(*this);
    NotificationCenter::defaultCenter().postNotificationName(
        TextViewTextDidBeginEditingNotification, this);
    Keyboard::shared().inputDidBegin(*this);
    Keyboard::shared().endSwitch();
    return true;
}

bool TextView::resignFirstResponder() {
    if (!editing_)
        return View::resignFirstResponder();
    auto delegate = this->delegate();
    if (delegate && !delegate->textViewShouldEndEditing(*this)) {
        // A forced end of editing (endEditing(true)) takes the first responder away after this
        // refusal; the editing then ends all the same.
        std::weak_ptr<View> weak = sharedFromThis();
        // The check has to wait for a later turn of the queue, because the force is applied only
        // after this method returns false. The weak pointer lets the view die meanwhile, and a
        // plain refusal changes nothing since the view is still first responder.
        Queue::main().async([weak] {
            auto self = std::static_pointer_cast<TextView>(weak.lock());
            if (self && self->editing_ && !self->isFirstResponder())
                self->finishEditing();
        });
        return false;
    }
    View::resignFirstResponder();
    finishEditing();
    return true;
}

void TextView::finishEditing() {
    if (!editing_)
        return;
    auto keep = sharedFromThis();
    // Cleared before anyone is told, so a second call, such as from a delegate that removes the
    // view from its window in did-end, returns at once and the notices go out once.
    editing_ = false;
    content_->setNeedsDisplay();
    if (auto delegate = this->delegate())
        delegate->textViewDidEndEditing(*this);
    NotificationCenter::defaultCenter().postNotificationName(TextViewTextDidEndEditingNotification,
                                                             this);
    Keyboard::shared().inputDidEnd(*this);
}

// There is no window left to edit in, so should-end is not asked.
void TextView::didMoveToWindow() {
    if (!window() && editing_)
        finishEditing();
}

// The range is clamped before the delegate sees it, so the filter judges the characters that will
// really be replaced. On refusal the text and selection stay as they were. Replacing {2, 1} of
// "12,5" with "." gives "12.5" and the selection {3, 0}.
bool TextView::replaceFromUser(TextRange range, const std::string& replacement) {
    const std::size_t count = characterCount(text_);
    range.location = std::min(range.location, count);
    range.length = std::min(range.length, count - range.location);
    auto keep = sharedFromThis();
    auto delegate = this->delegate();
    if (delegate &&
        !delegate->textViewShouldChangeTextInRangeReplacementText(*this, range, replacement))
        return false;
    text_ = replaceCharactersInRange(text_, range, replacement);
    selection_ = {range.location + characterCount(replacement), 0};
    // The size comes before the scroll, so that scrolling works with the new content height; the
    // delegate and observers hear of the change after both.
    updateContentSize();
    scrollRangeToVisible(selection_);
    if (delegate)
        delegate->textViewDidChange(*this);
    NotificationCenter::defaultCenter().postNotificationName(TextViewTextDidChangeNotification,
                                                             this);
    return true;
}

void TextView::insertTypedText(const std::string& text) {
    if (editing_)
        replaceFromUser(selection_, text);
}

// True means the key was used up, even when it changed nothing, as with Backspace at the start or
// an edit the delegate refused. False leaves the key to the caller.
bool TextView::handleKey(const KeyPress& key) {
    if (!editing_)
        return false;
    const std::size_t count = characterCount(text_);
    auto moveTo = [&](std::size_t to) {
        setSelectedRange({to, 0});
        scrollRangeToVisible(selection_);
        return true;
    };
    switch (key.key) {
    case Key::Return:
        replaceFromUser(selection_, "\n");
        return true;
    case Key::Backspace:
        // A selection is removed whole; otherwise the character before the caret goes, so a caret
        // at 3 replaces {2, 1}. Delete below does the same with the character after it.
        if (selection_.length > 0)
            replaceFromUser(selection_, "");
        else if (selection_.location > 0)
            replaceFromUser({selection_.location - 1, 1}, "");
        return true;
    case Key::Delete:
        if (selection_.length > 0)
            replaceFromUser(selection_, "");
        else if (selection_.location < count)
            replaceFromUser({selection_.location, 1}, "");
        return true;
    case Key::Left:
        // With a selection the arrows only collapse it: from {2, 3}, Left goes to 2 and Right to
        // 5.
        return moveTo(selection_.length > 0
                          ? selection_.location
                          : (selection_.location > 0 ? selection_.location - 1 : 0));
    case Key::Right:
        return moveTo(selection_.length > 0 ? selection_.end()
                                            : std::min(count, selection_.location + 1));
    // Up and Down do not go line by line; they jump to the start and end of the whole text.
    case Key::Home:
    case Key::Up:
        return moveTo(0);
    case Key::End:
    case Key::Down:
        return moveTo(count);
    case Key::SelectAll:
        setSelectedRange({0, count});
        return true;
    case Key::Copy:
    case Key::Cut:
        // With nothing selected the pasteboard keeps what it had.
        if (selection_.length == 0)
            return true;
        // Copied before the filter is asked, so a cut the delegate refuses still leaves the text
        // on the pasteboard.
        Pasteboard::generalPasteboard().setString(substringWithRange(text_, selection_));
        if (key.key == Key::Cut)
            replaceFromUser(selection_, "");
        return true;
    case Key::Paste:
        if (auto pasted = Pasteboard::generalPasteboard().string())
            replaceFromUser(selection_, *pasted);
        return true;
    case Key::Tab:
    case Key::Escape:
        return false;
    }
    return false;
}

// --- Layout, touches, dump -----------------------------------------------------------------------

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Measuring wrapped text is costly, so it is repeated only when the width has changed, beyond
    // rounding noise, or the view has grown taller than its content.
    if (std::abs(contentSize().width - bounds().width()) > 0.001 ||
        content_->frame().height() < bounds().height())
        updateContentSize();
}

void TextView::touchesBegan(const TouchSet& touches, const Event& event) {
    // Taken in window coordinates, because the view's own coordinates move with the text as it
    // scrolls and would hide the drag.
    touchStart_ = touches.front()->locationInView(nullptr);
    ScrollView::touchesBegan(touches, event);
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event) {
    ScrollView::touchesEnded(touches, event);
    // A finger that dragged the text scrolled it; only a tap begins editing.
    const Point end = touches.front()->locationInView(nullptr);
    if (std::hypot(end.x - touchStart_.x, end.y - touchStart_.y) > kDragThreshold || !editable_)
        return;
    if (!editing_)
        becomeFirstResponder();
}

void TextView::describe(ViewDescription& description) const {
    ScrollView::describe(description);
    if (!text_.empty())
        description.texts.push_back(text_);
    if (editing_)
        description.states.push_back("editing");
    if (!editable_)
        description.states.push_back("read-only");
}

} // namespace platform
