/*
 * Builds the alert's panel from stored strings and carries it through showing, following the
 * keyboard and reporting its dismissal. layoutAlert() throws the old subviews away and makes new
 * ones from the titles, message, style and placeholder; show() runs it first, and the setters that
 * affect the layout run it again only while the alert is visible. show() then hands the panel to
 * the overlay, starts listening for the keyboard and gives the secure field the focus, in that
 * order. A button's action passes its index to buttonTapped(), and notifyDismissal() turns the
 * outcome into delegate calls.
 */
#include "platform/uikit/alert_view.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/label.h"
#include "platform/uikit/popup_button.h"
#include "platform/uikit/popup_overlay.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/window.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr double kInset = 12;
constexpr double kAlertButtonHeight = 43;
constexpr double kAlertGap = 8;
constexpr double kFieldHeight = 29;
// 284 - 2 * 12 = 260 points. textHeight() measures at this width and the labels are given the same
// one, so the two must change together or the text would not fit its height.
const double kTextWidth = AlertView::kWidth - 2 * kInset;

// Returns 0 for missing or empty text, which layoutAlert() takes as "make no label". Rounding up
// keeps the last line from being cut.
double textHeight(const std::optional<std::string>& text, const Font& font) {
    if (!text || text->empty())
        return 0;
    // Wrapped over as many lines as the text needs (the width-only measure is one line).
    return std::ceil(
        sizeWithFont(*text, font, Size{kTextWidth, 100000}, LineBreakMode::WordWrap).height);
}

// The alert's secure field: a white box that edits like any text field (the keyboard comes up
// while it is first responder) and shows a dot per character.
class AlertSecureField : public TextField {
public:
    AlertSecureField(const Rect& frame, std::string placeholder) : TextField(frame) {
        setBorderStyle(TextBorderStyle::Line);
        setSecureTextEntry(true);
        setFont(Font::systemFontOfSize(15));
        setContentVerticalAlignment(ContentVerticalAlignment::Center);
        // With both helpers off the characters stay as typed; a change would go unnoticed behind
        // the dots.
        setAutocapitalizationType(TextAutocapitalizationType::None);
        setAutocorrectionType(TextAutocorrectionType::No);
        setPlaceholder(std::move(placeholder));
    }
    std::string className() const override { return "SecureTextField"; }
};

} // namespace

// The height of 100 lasts only until layoutAlert() sets the measured one.
AlertView::AlertView(std::optional<std::string> title, std::optional<std::string> message,
                     std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : PopupView(Rect{0, 0, kWidth, 100}), title_(std::move(title)), message_(std::move(message)),
      delegate_(std::move(delegate)) {
    // The background has rounded corners and a translucent fill, so what lies behind the panel
    // must still be drawn.
    setOpaque(false);
    if (cancelButtonTitle) {
        cancelIndex_ = 0;
        buttonTitles_.push_back(*cancelButtonTitle);
    }
    for (auto& other : otherButtonTitles)
        buttonTitles_.push_back(std::move(other));
}

AlertView::~AlertView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

// While the alert is hidden only the string is kept, since show() lays everything out anyway.
// setMessage(), addButtonWithTitle() and setAlertViewStyle() work the same way.
void AlertView::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    if (isVisible())
        layoutAlert();
}

void AlertView::setMessage(std::optional<std::string> message) {
    message_ = std::move(message);
    if (isVisible())
        layoutAlert();
}

int AlertView::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    if (isVisible())
        layoutAlert();
    return numberOfButtons() - 1;
}

std::optional<std::string> AlertView::buttonTitleAtIndex(int index) const {
    // Checked as an int, because a negative index cast to size_t would turn into a huge one.
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return buttonTitles_[std::size_t(index)];
}

// With cancel as the only button the candidate 1 is not below the count 1, so the result is -1;
// with no buttons 0 < 0 fails as well.
int AlertView::firstOtherButtonIndex() const {
    const int first = cancelIndex_ == 0 ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    if (isVisible())
        layoutAlert();
}

void AlertView::layoutAlert() {
    // The old subviews must leave the panel before their pointers are dropped, or they would stay
    // there under the new ones.
    for (auto& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
    for (auto* label : {titleLabel_.get(), messageLabel_.get()}) {
        if (label)
            label->removeFromSuperview();
    }
    if (textFieldArea_)
        textFieldArea_->removeFromSuperview();
    titleLabel_.reset();
    messageLabel_.reset();
    textFieldArea_.reset();

    double y = kInset + 4;
    // Captures y by reference: a label is placed at the running y, then pushes it down by its own
    // height and the 8-point gap, so the order of the calls is the order on the panel.
    auto makeLabel = [&](const std::string& text, const Font& font, double height) {
        auto label = std::make_shared<Label>(Rect{kInset, y, kTextWidth, height});
        label->setText(text);
        label->setFont(font);
        label->setTextColor(Color::whiteColor());
        label->setShadowColor(Color::white(0, 0.6));
        label->setShadowOffset({0, -1});
        label->setBackgroundColor(Color::clearColor());
        label->setOpaque(false);
        label->setTextAlignment(TextAlignment::Center);
        // No line limit, and the same wrapping that textHeight() measured with.
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        addSubview(label);
        y += height + kAlertGap;
        return label;
    };
    const Font titleFont = Font::boldSystemFontOfSize(18);
    const Font messageFont = Font::systemFontOfSize(16);
    if (const double h = textHeight(title_, titleFont); h > 0)
        titleLabel_ = makeLabel(*title_, titleFont, h);
    if (const double h = textHeight(message_, messageFont); h > 0)
        messageLabel_ = makeLabel(*message_, messageFont, h);
    if (style_ == AlertViewStyle::SecureTextInput) {
        textFieldArea_ = std::make_shared<AlertSecureField>(
            Rect{kInset, y, kTextWidth, kFieldHeight}, placeholder_);
        addSubview(textFieldArea_);
        y += kFieldHeight + kAlertGap;
    }
    y += 4;

    // Two buttons share a row (cancel at the left); otherwise they are stacked, cancel last.
    const int count = numberOfButtons();
    std::vector<int> order;
    for (int i = 0; i < count; ++i) {
        if (i != cancelIndex_)
            order.push_back(i);
    }
    // With titles 0 (cancel) and 1 the order becomes 0, 1; with 0, 1 and 2 it becomes 1, 2, 0.
    if (cancelIndex_ >= 0)
        order.insert(count == 2 ? order.begin() : order.end(), cancelIndex_);
    // Sized before the loop because slots run in display order while buttons_ is filled by button
    // index.
    buttons_.resize(std::size_t(count));
    for (std::size_t slot = 0; slot < order.size(); ++slot) {
        const int index = order[slot];
        const auto kind =
            index == cancelIndex_ ? PopupButton::Kind::AlertCancel : PopupButton::Kind::Alert;
        auto button = std::make_shared<PopupButton>(kind, buttonTitles_[std::size_t(index)]);
        if (count == 2) {
            // (260 - 8) / 2 = 126, so the buttons start at x = 12 and 146, and the second ends at
            // 272, 12 points short of the panel's edge.
            const double width = (kTextWidth - kAlertGap) / 2;
            button->setFrame(
                {kInset + double(slot) * (width + kAlertGap), y, width, kAlertButtonHeight});
        } else {
            button->setFrame({kInset, y, kTextWidth, kAlertButtonHeight});
            y += kAlertButtonHeight + kAlertGap;
        }
        button->setTag(index + 1);
        // The alert owns the button and the button owns its action, so a strong pointer here would
        // form a cycle and neither would be freed.
        std::weak_ptr<View> weakSelf = sharedFromThis();
        button->addAction(
            [weakSelf, index](Control&) {
                if (auto self = std::static_pointer_cast<AlertView>(weakSelf.lock()))
                    self->buttonTapped(index);
            },
            ControlEventTouchUpInside, this);
        addSubview(button);
        buttons_[std::size_t(index)] = button;
    }
    // The shared row moves y once, after the loop; stacked buttons have already moved it one by
    // one.
    if (count == 2)
        y += kAlertButtonHeight + kAlertGap;
    // Drops the gap after the last button and leaves 16 points below it, as at the top. A lone
    // 20-point message with two buttons puts the row at 48 and y at 99, giving a height of 107.
    const double height = y + kInset - kAlertGap + 4;
    setFrame({0, 0, kWidth, height});
    // The size set just above must be in place first, as placeAboveKeyboard() reads it from the
    // frame. A keyboard that is already up counts from the start.
    const Keyboard& keyboard = Keyboard::shared();
    placeAboveKeyboard(
        keyboard.isVisible() ? keyboard.frame().minY() : Screen::mainScreen().bounds().height(), 0);
    // Drawn for this exact height, so each layout replaces the contents, including any a subclass
    // has put there.
    layer().setContents(defaultBackground({kWidth, height}));
}

void AlertView::placeAboveKeyboard(double keyboardTop, double animationDuration) {
    const Size screen = Screen::mainScreen().bounds().size;
    // A keyboard top beyond the bottom of the screen counts as the full height, and one above the
    // screen as no space.
    const double space = std::clamp(keyboardTop, 0.0, screen.height);
    // A 107-point alert in a 480-point space gets its top at round(186.5) = 187; rounding keeps
    // the panel on whole points.
    const Size size = frame().size;
    // An alert taller than the space keeps its top on the screen.
    const Rect placed{std::round((screen.width - size.width) / 2),
                      std::max(0.0, std::round((space - size.height) / 2)), size.width,
                      size.height};
    if (animationDuration <= 0 || placed == frame()) {
        setFrame(placed);
        return;
    }
    // The block holds the alert strongly, so it stays alive for as long as the block does.
    auto self = sharedFromThis();
    View::animateWithDuration(animationDuration, [self, placed] { self->setFrame(placed); });
}

void AlertView::keyboardWillChange(const Notification& notification) {
    if (!isVisible())
        return;
    // The pointer form of any_cast gives null instead of throwing when the payload is of another
    // type, and such a notification is ignored.
    const auto* info = std::any_cast<KeyboardInfo>(&notification.userInfo);
    if (!info)
        return;
    const bool hiding = notification.name == KeyboardWillHideNotification;
    placeAboveKeyboard(hiding ? Screen::mainScreen().bounds().height() : info->frameEnd.minY(),
                       info->animationDuration);
}

std::shared_ptr<const Image> AlertView::defaultBackground(Size size) {
    auto context = GraphicsContext::makeBitmap(size, Screen::mainScreen().scale());
    // The 2-point stroke reaches 1 point outside this rectangle, so the 1.5 inset keeps it half a
    // point inside the bitmap.
    const Rect r{1.5, 1.5, size.width - 3, size.height - 3};
    const double radius = 10;
    // Starts halfway up the left edge, so all four corners, the first included, are rounded by an
    // arc between two straight edges.
    auto path = [&] {
        context->beginPath();
        context->moveToPoint(r.minX(), r.midY());
        context->addArcToPoint(r.minX(), r.minY(), r.midX(), r.minY(), radius);
        context->addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.midY(), radius);
        context->addArcToPoint(r.maxX(), r.maxY(), r.midX(), r.maxY(), radius);
        context->addArcToPoint(r.minX(), r.maxY(), r.minX(), r.midY(), radius);
        context->closePath();
    };
    // The clip applies to the gradient only. It has to be undone before the stroke, or the outer
    // half of the border would be cut off.
    context->saveGState();
    path();
    context->clip();
    context->drawLinearGradient(
        Gradient::twoColor(Color::rgba255(46, 62, 110, 0.92), Color::rgba255(8, 20, 60, 0.92)),
        {0, 0}, {0, size.height});
    context->restoreGState();
    path();
    context->setStrokeColor(Color::white(1, 0.85));
    context->setLineWidth(2);
    context->strokePath();
    return context->makeImage();
}

void AlertView::show() {
    if (isVisible())
        return;
    // Taken before the delegate is called, so a change of key window in willPresentAlertView()
    // does not move the alert elsewhere.
    auto window = Window::keyWindow();
    layoutAlert();
    if (auto d = delegate())
        d->willPresentAlertView(*this);
    presentInOverlay(window, 0.4);
    auto& center = NotificationCenter::defaultCenter();
    // Clears registrations left from an earlier show(), so a keyboard change is not handled twice.
    center.removeObserver(this);
    auto self = std::static_pointer_cast<AlertView>(sharedFromThis());
    for (const auto& name : {KeyboardWillShowNotification, KeyboardWillHideNotification})
        center.addObserver(self, &AlertView::keyboardWillChange, name);
    // Comes after the observers are added, so the keyboard this brings up is reported to
    // keyboardWillChange() and the panel moves out of its way.
    if (textFieldArea_)
        textFieldArea_->becomeFirstResponder();
    if (auto d = delegate())
        d->didPresentAlertView(*this);
}

// The delegate is locked afresh before each call, since a callback may replace or release it. A
// dismissal without a click skips only the first call.
void AlertView::notifyDismissal(int index, bool clicked) {
    auto d = delegate();
    if (d && clicked)
        d->alertViewClickedButtonAtIndex(*this, index);
    if ((d = delegate()))
        d->alertViewWillDismissWithButtonIndex(*this, index);
    if ((d = delegate()))
        d->alertViewDidDismissWithButtonIndex(*this, index);
}

std::string AlertView::textFieldText() const {
    // The cast gives null for an alert without a field, so the text is then empty.
    auto* field = dynamic_cast<TextField*>(textFieldArea_.get());
    return field ? field->text() : std::string();
}

void AlertView::describe(ViewDescription& description) const {
    View::describe(description);
    if (!accessibilityLabel_.empty())
        description.states.push_back("label=" + accessibilityLabel_);
}

} // namespace platform
