/*
 * Three text inputs that lay a label over the platform's own control. UIBaseTextField and TextView
 * use it for a placeholder, shown and hidden through its alpha according to whether there is text.
 * UISearchTextField wraps a UIBaseTextField and uses its label for the untyped rest of a word its
 * delegate suggests. There each edit runs from the inner field through the forwarder to the
 * delegate, then to the search, and finally to a delayed layout that puts the rest behind the
 * typed text.
 */
#include "ui/text_fields.h"

#include "ui/ui_configuration.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/text.h"
#include "platform/uikit/text_range.h"

namespace ledrix {

// --- UIBaseTextField -----------------------------------------------------------------------------

UIBaseTextField::UIBaseTextField(const platform::Rect& frame)
    : platform::TextField(frame), placeholderColor_(UIConfiguration::systemWhiteColor()) {
    // Made first because setFont and setPlaceholderColor below both write to it.
    placeholderLabel_ = std::make_shared<platform::Label>(bounds());
    placeholderLabel_->setBackgroundColor(platform::Color::clearColor());
    placeholderLabel_->setUserInteractionEnabled(false);
    placeholderLabel_->setAlpha(0);
    addSubview(placeholderLabel_);
    setFont(UIConfiguration::systemFont());
    setPlaceholderColor(placeholderColor_);
}

void UIBaseTextField::setPlaceholderColor(const platform::Color& color) {
    // The colour is stored without the placeholder opacity, so setPlaceholder can apply that
    // opacity afresh instead of fading an already faded colour.
    placeholderColor_ = color;
    placeholderLabel_->setTextColor(color.withAlphaComponent(kPlaceholderOpacity));
}

void UIBaseTextField::setPlaceholder(std::string placeholder) {
    placeholderLabel_->setText(std::move(placeholder));
    placeholderLabel_->setTextColor(placeholderColor_.withAlphaComponent(kPlaceholderOpacity));
    placeholderLabel_->setFrame(bounds());
    // Only ever shows the label; with text present its alpha is left alone.
    if (text().empty())
        placeholderLabel_->setAlpha(1);
}

void UIBaseTextField::setText(std::string text) {
    platform::TextField::setText(std::move(text));
    // Asks the field for its text, since the parameter of the same name has been moved from.
    placeholderLabel_->setAlpha(this->text().empty() ? 1 : 0);
}

void UIBaseTextField::setFont(const platform::Font& font) {
    platform::TextField::setFont(font);
    // The placeholder takes over the size only and stays in the system font, even when the field's
    // font is bold.
    placeholderLabel_->setFont(platform::Font::systemFontOfSize(font.pointSize()));
}

// Beginning an edit hides the placeholder even in an empty field; ending one brings it back only
// if the field is still empty.
void UIBaseTextField::setEditing(bool editing) {
    if (editing)
        placeholderLabel_->setAlpha(0);
    else if (text().empty())
        placeholderLabel_->setAlpha(1);
}

void UIBaseTextField::layoutSubviews() {
    platform::TextField::layoutSubviews();
    placeholderLabel_->setFrame(bounds());
}

void UIBaseTextField::drawTextInRect(platform::GraphicsContext& context,
                                     const platform::Rect& rect) {
    constexpr double kSmallestShownSize = 11;
    const std::string& shown = text();
    // The special drawing below is for a field that can't be touched and whose text is too wide.
    // Secure fields go to the base class, because the code below would draw their text in the
    // clear.
    if (isUserInteractionEnabled() || isEditing() || isSecureTextEntry() || shown.empty() ||
        platform::sizeWithFont(shown, font()).width <= rect.size.width) {
        platform::TextField::drawTextInRect(context, rect);
        return;
    }
    const double height = font().lineHeight();
    const double top = contentVerticalAlignment() == platform::ContentVerticalAlignment::Center
                           ? rect.minY() + (rect.size.height - height) / 2
                           : rect.minY();
    context.setFillColor(textColor());
    // Shrinks the font to fit the width, down to size 11, and cuts the tail if that is still too
    // wide.
    context.drawAtPoint(shown, {rect.minX(), top}, rect.size.width, font(), kSmallestShownSize,
                        nullptr, platform::LineBreakMode::TailTruncation,
                        platform::BaselineAdjustment::AlignCenters);
}

void UIBaseTextField::describe(platform::ViewDescription& description) const {
    platform::TextField::describe(description);
    if (isPlaceholderVisible() && !placeholderText().empty())
        description.states.push_back("placeholder=" + placeholderText());
}

// --- UISearchTextField ---------------------------------------------------------------------------

UISearchTextField::UISearchTextField(const platform::Rect& frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
    forwarder_ = std::make_shared<TextFieldDelegateForwarder>(*this);
    textField_ = std::make_shared<UIBaseTextField>(
        platform::Rect{0, 0, frame.size.width, frame.size.height});
    textField_->setBorderStyle(platform::TextBorderStyle::RoundedRect);
    textField_->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    textField_->setAutocorrectionType(platform::TextAutocorrectionType::No);
    textField_->setDelegate(forwarder_);
    textField_->setReturnKeyType(platform::ReturnKeyType::Done);
    // Setting even an empty text turns the placeholder label's alpha to 1.
    textField_->setText("");
    textField_->setPlaceholderColor(UIConfiguration::systemBraunColor());
    addSubview(textField_);
    label_ = std::make_shared<platform::Label>();
    label_->setBackgroundColor(platform::Color::clearColor());
    label_->setFont(textField_->font());
    label_->setTextColor(platform::Color::grayColor());
    label_->setUserInteractionEnabled(false);
    // As a child of the field, the label shares the coordinates of textRectForBounds, which
    // layoutSubviews relies on. It gets its frame there.
    textField_->addSubview(label_);
}

void UISearchTextField::setText(std::string text) {
    textField_->setText(std::move(text));
    // The old suggestion belonged to the old text and would otherwise trail the new one.
    label_->setText("");
}

void UISearchTextField::setUserInteractionEnabled(bool enabled) {
    // Passed to the inner field, whose drawTextInRect chooses the shrinking path by this setting.
    textField_->setUserInteractionEnabled(enabled);
}

// Sets the label to what is left of the suggested word: typing "Gro" with "Groceries" suggested
// gives "ceries". The comparison is case-sensitive, so "gro" gives nothing. No delegate, no word
// or no match clears the label.
void UISearchTextField::doSearch(const std::string& text) {
    std::string rest;
    if (auto receiver = delegate()) {
        const auto word = receiver->searchTextFieldSearchWithText(*this, text);
        // The rest begins after as many characters as were typed (not bytes: "Äp" is two).
        if (word && word->find(text) != std::string::npos)
            rest = platform::substringWithRange(
                *word, {platform::characterCount(text), platform::characterCount(*word)});
    }
    label_->setText(std::move(rest));
}

// The field takes a change only after the should-change call has returned, and layoutSubviews
// measures the field's text, so the layout has to wait. The weak token tells whether this object
// still exists when the delay is over; it must be checked before anything else is touched.
void UISearchTextField::scheduleLayout() {
    std::weak_ptr<bool> alive = alive_;
    platform::Queue::main().after(kLayoutDelay, [this, alive] {
        if (alive.lock()) {
            setNeedsLayout();
            layoutIfNeeded();
        }
    });
}

bool UISearchTextField::textFieldShouldBeginEditing(platform::TextField&) {
    auto receiver = delegate();
    return receiver ? receiver->searchTextFieldShouldBeginEditing(*this) : true;
}

void UISearchTextField::textFieldDidBeginEditing(platform::TextField&) {
    // An empty field keeps its placeholder when the edit begins; the first change hides it.
    if (!textField_->text().empty())
        textField_->setEditing(true);
    if (auto receiver = delegate())
        receiver->searchTextFieldDidBeginEditing(*this);
}

bool UISearchTextField::textFieldShouldEndEditing(platform::TextField&) {
    // Ending the edit accepts the suggestion.
    if (!label_->text().empty()) {
        // Done before the delegate is asked, so it sees the completed text: "Gro" and "ceries"
        // become "Groceries". The text stays completed even if the delegate refuses to end the
        // edit.
        textField_->setText(textField_->text() + label_->text());
        label_->setText("");
    }
    auto receiver = delegate();
    return receiver ? receiver->searchTextFieldShouldEndEditing(*this) : true;
}

void UISearchTextField::textFieldDidEndEditing(platform::TextField&) {
    textField_->setEditing(false);
    if (auto receiver = delegate())
        receiver->searchTextFieldDidEndEditing(*this);
}

bool UISearchTextField::textFieldShouldChangeCharactersInRangeReplacementString(
    platform::TextField&, platform::TextRange range, const std::string& replacement) {
    textField_->setEditing(true);
    auto receiver = delegate();
    if (receiver && !receiver->searchTextFieldShouldChangeCharactersInRangeReplacementString(
                        *this, range, replacement)) {
        // A refused change skips the search and keeps the current suggestion, but is still laid
        // out, as the delegate may have set the text itself.
        scheduleLayout();
        return false;
    }
    // The field still holds the old text, so the search gets the text as it will be: "Gr" with "o"
    // typed at the end searches for "Gro".
    doSearch(platform::replaceCharactersInRange(textField_->text(), range, replacement));
    scheduleLayout();
    return true;
}

bool UISearchTextField::textFieldShouldClear(platform::TextField&) {
    textField_->setEditing(false);
    auto receiver = delegate();
    return receiver ? receiver->searchTextFieldShouldClear(*this) : true;
}

bool UISearchTextField::textFieldShouldReturn(platform::TextField&) {
    // Giving up the focus ends the edit, so a suggestion is accepted before the delegate hears of
    // Return.
    textField_->resignFirstResponder();
    auto receiver = delegate();
    return receiver ? receiver->searchTextFieldShouldReturn(*this) : true;
}

void UISearchTextField::layoutSubviews() {
    textField_->setFrame({0, 0, bounds().size.width, bounds().size.height});
    const platform::Rect area = textField_->textRectForBounds(textField_->bounds());
    // The label starts where the typed text ends. In a text area at x 7 and 200 wide, 40 of typed
    // text puts it at 47 with a width of 160.
    const double typed = platform::sizeWithFont(textField_->text(), textField_->font()).width;
    label_->setFont(textField_->font());
    label_->setFrame(
        {area.origin.x + typed, area.origin.y, area.size.width - typed, area.size.height});
}

// --- TextView ------------------------------------------------------------------------------------

TextView::TextView(const platform::Rect& frame) : platform::TextView(frame) {
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto token =
        center.addObserverForName(platform::TextViewTextDidChangeNotification, nullptr, nullptr,
                                  [this](const platform::Notification&) { textChanged(); });
    // The pointer is null but its deleter still runs when the last owner lets go, so destroying
    // the view removes the observer, whose callback captures this.
    observer_ = std::shared_ptr<void>(nullptr, [token](void*) {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    });
    placeholderLabel_ =
        std::make_shared<platform::Label>(platform::Rect{8, 8, bounds().size.width - 16, 0});
    placeholderLabel_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    placeholderLabel_->setNumberOfLines(1);
    placeholderLabel_->setBackgroundColor(platform::Color::clearColor());
    placeholderLabel_->setTextColor(platform::Color::grayColor());
    placeholderLabel_->setAlpha(0);
    // textChanged and drawRect find the label by this tag.
    placeholderLabel_->setTag(kPlaceholderTag);
    addSubview(placeholderLabel_);
    placeholderLabel_->sizeToFit();
}

TextView::~TextView() = default;

void TextView::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    placeholderLabel_->setText(placeholder_);
    placeholderLabel_->setFont(font());
    // The label's alpha isn't set here; the requested redraw shows it if the view is empty.
    setNeedsDisplay();
}

void TextView::setText(std::string text) {
    platform::TextView::setText(std::move(text));
    // Called directly, so the placeholder follows text set by code without depending on the
    // notification.
    textChanged();
}

void TextView::textChanged() {
    if (placeholder_.empty())
        return;
    if (auto label = viewWithTag(kPlaceholderTag))
        label->setAlpha(text().empty() ? 1 : 0);
}

void TextView::layoutSubviews() {
    platform::TextView::layoutSubviews();
    // Leaves a margin of 8 on each side: a 200 × 100 view gives a label of 184 × 84.
    placeholderLabel_->setFrame({8, 8, bounds().size.width - 16, frame().size.height - 16});
}

void TextView::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
    // Drawing only turns the placeholder on; hiding it is left to textChanged.
    if (text().empty() && !placeholder_.empty())
        if (auto label = viewWithTag(kPlaceholderTag))
            label->setAlpha(1);
    platform::TextView::drawRect(context, rect);
}

} // namespace ledrix
