/*
 * Builds a search bar out of a text field and a cancel button, and draws the tinted strip behind
 * them. The field's questions and events reach a small adapter, which puts them to the bar's
 * delegate and, for some events, to the attached display controller too. The field's changes and
 * the button's taps arrive there through actions that hold the adapter weakly. The adapter points
 * back at the bar without owning it, so the bar's destructor cuts that link. Layout works from the
 * bounds and the button's current title, so a change to whether the button is shown must request a
 * new layout.
 */
#include "platform/uikit/search_bar.h"

#include "platform/foundation/bundle.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/search_display_controller.h"

#include <algorithm>

namespace platform {

namespace {

// The search field: a text field with a magnifier before its text, on its rounded border or on
// a picture of the program's.
class SearchField : public TextField {
public:
    static constexpr double kMagnifierWidth = 22;

    void setBackgroundImage(std::shared_ptr<const Image> image) {
        // The member is tested below, not the parameter, which is empty after the move. A null
        // image therefore brings the rounded border back.
        background_ = std::move(image);
        setBorderStyle(background_ ? TextBorderStyle::None : TextBorderStyle::RoundedRect);
        setNeedsDisplay();
    }

    // Moves only the left edge, and only when the base rectangle starts inside the magnifier's
    // strip; the right edge stays put. With bounds at x 0, a base rectangle at x 7 and 278 wide
    // gives a shift of 15, so x 22 and width 263.
    Rect textRectForBounds(const Rect& bounds) const override {
        Rect rect = TextField::textRectForBounds(bounds);
        const double shift = std::max(0.0, bounds.minX() + kMagnifierWidth - rect.minX());
        rect.origin.x += shift;
        rect.size.width = std::max(0.0, rect.size.width - shift);
        return rect;
    }
    // Placeholder, edited text and resting text share one rectangle, so the words do not jump
    // sideways when editing begins.
    Rect placeholderRectForBounds(const Rect& bounds) const override {
        return textRectForBounds(bounds);
    }
    Rect editingRectForBounds(const Rect& bounds) const override {
        return textRectForBounds(bounds);
    }

    void drawRect(GraphicsContext& context, const Rect& rect) override {
        if (background_)
            context.drawImage(*background_, bounds());
        // The picture goes down first and the magnifier last, so nothing the base class paints can
        // cover either the text or the glass.
        TextField::drawRect(context, rect);
        drawMagnifier(context);
    }
    std::string className() const override { return "TextField"; }

private:
    void drawMagnifier(GraphicsContext& context) const {
        const Rect b = bounds();
        const double radius = 4.5;
        const Point centre{b.minX() + 11, b.midY() - 1.5};
        context.saveGState();
        context.setStrokeColor(Color::white(0.45));
        context.setLineWidth(1.6);
        context.setLineCap(LineCap::Round);
        context.strokeEllipseInRect({centre.x - radius, centre.y - radius, 2 * radius, 2 * radius});
        // 0.7071 is the cosine of 45 degrees, so the handle starts on the circle's lower right. In
        // a field 30 high the centre is (11, 13.5) and the handle runs from about (14.2, 16.7) to
        // (17.7, 20.2), inside the 22 points kept free of text.
        const double reach = radius * 0.7071;
        const Point handle[] = {{centre.x + reach, centre.y + reach},
                                {centre.x + reach + 3.5, centre.y + reach + 3.5}};
        context.strokeLineSegments(handle);
        context.restoreGState();
    }

    std::shared_ptr<const Image> background_;
};

} // namespace

// The field's delegate: passes the field's questions and news on as the bar's.
class SearchBar::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(SearchBar& bar) : bar_(&bar) {}
    void detach() { bar_ = nullptr; }

    // With no delegate, or once the bar has gone, the answer is yes.
    bool textFieldShouldBeginEditing(TextField&) override {
        auto delegate = bar_ ? bar_->delegate() : nullptr;
        return !delegate || delegate->searchBarShouldBeginEditing(*bar_);
    }
    void textFieldDidBeginEditing(TextField&) override {
        if (!bar_)
            return;
        // Holds the bar until both calls return, since either may drop its last outside owner.
        // This needs the bar to be owned by a shared pointer.
        auto keep = bar_->sharedFromThis();
        if (auto* controller = bar_->controller_)
            controller->searchBarDidBeginEditing();
        if (auto delegate = bar_->delegate())
            delegate->searchBarTextDidBeginEditing(*bar_);
    }
    bool textFieldShouldEndEditing(TextField&) override {
        auto delegate = bar_ ? bar_->delegate() : nullptr;
        return !delegate || delegate->searchBarShouldEndEditing(*bar_);
    }
    // Only the delegate hears that editing ended; the display controller is not called here.
    void textFieldDidEndEditing(TextField&) override {
        if (auto delegate = bar_ ? bar_->delegate() : nullptr)
            delegate->searchBarTextDidEndEditing(*bar_);
    }
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        TextField&, TextRange range, const std::string& replacement) override {
        auto delegate = bar_ ? bar_->delegate() : nullptr;
        return !delegate ||
               delegate->searchBarShouldChangeTextInRangeReplacementText(*bar_, range, replacement);
    }
    bool textFieldShouldReturn(TextField&) override {
        if (auto delegate = bar_ ? bar_->delegate() : nullptr)
            delegate->searchBarSearchButtonClicked(*bar_);
        // False whether or not a delegate heard the click. Nothing here ends editing.
        return false;
    }
    void textChanged() {
        if (!bar_)
            return;
        auto keep = bar_->sharedFromThis();
        // A copy taken before the calls, so the controller gets the same text as the delegate even
        // if the delegate edits the field. The controller is looked up only afterwards, so one
        // detached by the delegate is not called.
        const std::string text = bar_->text();
        if (auto delegate = bar_->delegate())
            delegate->searchBarTextDidChange(*bar_, text);
        if (auto* controller = bar_->controller_)
            controller->searchBarTextDidChange(text);
    }
    // Reports the tap and nothing more: the text, the editing state and the button are left as
    // they are.
    void cancelTapped() {
        if (!bar_)
            return;
        auto keep = bar_->sharedFromThis();
        if (auto delegate = bar_->delegate())
            delegate->searchBarCancelButtonClicked(*bar_);
        if (auto* controller = bar_->controller_)
            controller->searchBarCancelClicked();
    }

private:
    // Not owned; null after detach(), so every use checks it first.
    SearchBar* bar_;
};

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    // The gradient depends on the height, so a resized bar is drawn anew rather than stretched.
    setContentMode(ContentMode::Redraw);
    fieldDelegate_ = std::make_shared<FieldDelegate>(*this);
    field_ = std::make_shared<SearchField>();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setFont(Font::systemFontOfSize(14));
    field_->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setAutocorrectionType(TextAutocorrectionType::No);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setDelegate(fieldDelegate_);
    // The actions do not keep the adapter alive, and do nothing once it has gone.
    std::weak_ptr<FieldDelegate> weak = fieldDelegate_;
    field_->addAction(
        [weak](Control&) {
            if (auto delegate = weak.lock())
                delegate->textChanged();
        },
        ControlEventEditingChanged);
    addSubview(field_);

    // Created here but not added as a subview until it is shown.
    cancelButton_ = Button::buttonWithType(ButtonType::RoundedRect);
    cancelButton_->setTitle(systemWord("Cancel"), ControlStateNormal);
    // A longer word than "Cancel" ("Abbrechen") shrinks to the button rather than being cut.
    cancelButton_->setContentEdgeInsets({0, 4, 0, 4});
    cancelButton_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    cancelButton_->titleLabel()->setMinimumFontSize(10);
    cancelButton_->addAction(
        [weak](Control&) {
            if (auto delegate = weak.lock())
                delegate->cancelTapped();
        },
        ControlEventTouchUpInside);
}

SearchBar::~SearchBar() {
    // The field is handed out by textField() and may outlive the bar; later events then find a
    // null bar.
    fieldDelegate_->detach();
}

std::string SearchBar::text() const {
    return field_->text();
}

void SearchBar::setText(std::string text) {
    field_->setText(std::move(text));
}

std::string SearchBar::placeholder() const {
    return field_->placeholder();
}

void SearchBar::setPlaceholder(std::string placeholder) {
    field_->setPlaceholder(std::move(placeholder));
}

void SearchBar::setSearchFieldBackgroundImage(std::shared_ptr<const Image> image) {
    // The cast holds because field_ is set only in the constructor, to a SearchField, and callers
    // get it by const reference.
    static_cast<SearchField&>(*field_).setBackgroundImage(std::move(image));
}

void SearchBar::setTintColor(std::optional<Color> color) {
    tintColor_ = std::move(color);
    setNeedsDisplay();
}

void SearchBar::setShowsCancelButton(bool shows, bool animated) {
    // Also means a button already shown keeps its title.
    if (shows == showsCancelButton_)
        return;
    showsCancelButton_ = shows;
    if (shows) {
        // In the language of the moment: the bar may have been made before the language changed.
        cancelButton_->setTitle(systemWord("Cancel"), ControlStateNormal);
        addSubview(cancelButton_);
    } else
        cancelButton_->removeFromSuperview();
    setNeedsLayout();
    // Laying out inside the block makes the new frames part of the animation; otherwise they wait
    // for the next layout pass.
    if (animated)
        animateWithDuration(0.2, [this] { layoutIfNeeded(); });
}

// The bar hands first responder status to its field, and isFirstResponder() answers for the field
// too.
bool SearchBar::becomeFirstResponder() {
    return field_->becomeFirstResponder();
}

bool SearchBar::resignFirstResponder() {
    return field_->resignFirstResponder();
}

bool SearchBar::isFirstResponder() const {
    return field_->isFirstResponder();
}

void SearchBar::layoutSubviews() {
    const Rect b = bounds();
    double width = b.width() - 14;
    if (showsCancelButton_) {
        // As wide as its word needs ("Abbrechen" more than "Cancel"), up to a third of the bar.
        const std::string title = cancelButton_->titleForState(ControlStateNormal).value_or("");
        const double wanted = sizeWithFont(title, cancelButton_->titleLabel()->font()).width + 12;
        // The minimum of 60 wins over the third on bars narrower than 180. On a bar 306 wide, a
        // wanted width of 80 is under the third (102) and is used: the button sits at x 221 and
        // the field is 207 wide.
        const double button = std::max(kCancelButtonWidth, std::min(wanted, b.width() / 3));
        width -= button + 5;
        cancelButton_->setFrame({b.width() - button - 5, 7, button, 30});
    }
    field_->setFrame({7, 7, std::max(0.0, width), 30});
}

void SearchBar::drawRect(GraphicsContext& context, const Rect&) {
    const Rect b = bounds();
    const Color tint = tintColor_.value_or(Color::rgba(0.69, 0.74, 0.79));
    const auto hsba = tint.toHSBA();
    // The top of the gradient is a paler form of the tint, with brightness capped at 1: the
    // default's 0.79 becomes about 0.91.
    const Color light =
        Color::hsba(hsba.hue, hsba.saturation * 0.6, std::min(1.0, hsba.brightness * 1.15));
    context.drawLinearGradient(Gradient::twoColor(light, tint), {0, 0}, {0, b.height()});
    context.setFillColor(Color::white(0, 0.3));
    // A one-point line along the bottom edge, painted after the gradient so that it shows.
    context.fillRect({0, b.height() - 1, b.width(), 1});
}

} // namespace platform
