/*
 * Builds a panel of buttons from a list of titles and slides it up from the window's bottom edge.
 * The show methods all end in showOver, which lays the sheet out anew, tells the delegate, places
 * the sheet below the window and animates it into view. A button's index in the title list is the
 * number used for layout, for taps and for the delegate. Taps go to buttonTapped, and
 * notifyDismissal passes the outcome on to the delegate.
 */
#include "platform/uikit/action_sheet.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"
#include "platform/uikit/label.h"
#include "platform/uikit/popup_button.h"
#include "platform/uikit/popup_overlay.h"
#include "platform/uikit/tab_bar.h"
#include "platform/uikit/toolbar.h"
#include "platform/uikit/window.h"

#include <cmath>

namespace platform {

namespace {

constexpr double kSideInset = 20;
constexpr double kButtonHeight = 44;
constexpr double kGap = 8;
constexpr double kSlideDuration = 0.3;

} // namespace

// The order of the pushes fixes the indexes: with "Delete", "A", "B" and "Cancel" they are 0, 1, 2
// and 3. Without a destructive title the others start at 0.
ActionSheet::ActionSheet(std::optional<std::string> title,
                         std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : PopupView(Rect{0, 0, 320, 100}), title_(std::move(title)), delegate_(std::move(delegate)) {
    setOpaque(false);
    if (destructiveButtonTitle) {
        destructiveIndex_ = 0;
        buttonTitles_.push_back(*destructiveButtonTitle);
    }
    for (auto& other : otherButtonTitles)
        buttonTitles_.push_back(std::move(other));
    if (cancelButtonTitle) {
        // Read before the push, when the count is still the index the cancel title is about to
        // get.
        cancelIndex_ = numberOfButtons();
        buttonTitles_.push_back(*cancelButtonTitle);
    }
}

ActionSheet::~ActionSheet() = default;

// The new button goes after those present, a cancel button included, and the stored cancel and
// destructive indexes stay as they are. It appears at the next layout.
int ActionSheet::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    return numberOfButtons() - 1;
}

std::optional<std::string> ActionSheet::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return buttonTitles_[std::size_t(index)];
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_ && i != destructiveIndex_)
            return i;
    }
    return -1;
}

void ActionSheet::showInView(View& view) {
    showOver(view.sharedFromThis());
}
void ActionSheet::showFromToolbar(Toolbar& toolbar) {
    showOver(toolbar.sharedFromThis());
}
void ActionSheet::showFromTabBar(TabBar& tabBar) {
    showOver(tabBar.sharedFromThis());
}
void ActionSheet::showFromBarButtonItem(BarButtonItem&, bool) {
    // The item gives no view to start from, so showOver falls back to the key window.
    showOver(nullptr);
}
void ActionSheet::showFromRect(const Rect&, View& view, bool) {
    showOver(view.sharedFromThis());
}

// Starts by removing the views of an earlier showing, since a sheet can be shown again with other
// titles or another width. Needs the sheet to be owned by a shared_ptr, because it calls
// sharedFromThis().
void ActionSheet::layoutSheet(double windowWidth) {
    for (auto& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
    if (titleLabel_)
        titleLabel_->removeFromSuperview();
    titleLabel_.reset();

    const double width = windowWidth - 2 * kSideInset;
    double y = 12;
    if (title_ && !title_->empty()) {
        const Font font = Font::systemFontOfSize(13);
        // Rounded up so that a fractional text height does not cut off the last line.
        const double height =
            std::ceil(sizeWithFont(*title_, font, width, LineBreakMode::WordWrap).height);
        titleLabel_ = std::make_shared<Label>(Rect{kSideInset, y, width, height});
        titleLabel_->setText(*title_);
        titleLabel_->setFont(font);
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setTextColor(Color::white(0.85));
        titleLabel_->setBackgroundColor(Color::clearColor());
        titleLabel_->setOpaque(false);
        addSubview(titleLabel_);
        y += height + kGap + 4;
    }
    for (int index = 0; index < numberOfButtons(); ++index) {
        PopupButton::Kind kind = PopupButton::Kind::SheetDefault;
        if (index == destructiveIndex_)
            kind = PopupButton::Kind::SheetDestructive;
        // Tested after the destructive index, so a button that carries both roles is drawn as
        // cancel.
        if (index == cancelIndex_) {
            kind = PopupButton::Kind::SheetCancel;
            y += kGap; // the cancel button stands apart
        }
        auto button = std::make_shared<PopupButton>(kind, buttonTitles_[std::size_t(index)]);
        button->setFrame({kSideInset, y, width, kButtonHeight});
        button->setTag(index + 1);
        // The sheet owns its buttons and they own their actions; a strong pointer here would form
        // a cycle and keep the sheet alive for good.
        std::weak_ptr<View> weakSelf = sharedFromThis();
        button->addAction(
            [weakSelf, index](Control&) {
                if (auto self = std::static_pointer_cast<ActionSheet>(weakSelf.lock()))
                    self->buttonTapped(index);
            },
            ControlEventTouchUpInside, this);
        addSubview(button);
        buttons_.push_back(button);
        y += kButtonHeight + kGap;
    }
    // For "Delete" and "Cancel" without a title, the buttons sit at 12 and 72 and the sheet ends
    // up 136 high.
    y += 12;
    setFrame({0, 0, windowWidth, y});
    setNeedsDisplay();
}

void ActionSheet::showOver(const std::shared_ptr<View>& anchor) {
    // A second call while the sheet is up would rebuild the buttons and restart the slide, so it
    // does nothing.
    if (isVisible())
        return;
    std::shared_ptr<Window> window = anchor ? anchor->window() : nullptr;
    if (!window)
        window = Window::keyWindow();
    const Size windowSize = window ? window->bounds().size : Size{320, 480};
    layoutSheet(windowSize.width);
    auto self = std::static_pointer_cast<ActionSheet>(sharedFromThis());
    // The buttons are already laid out here, so titles the delegate changes in this call show only
    // at the next showing.
    if (auto d = delegate())
        d->willPresentActionSheet(*this);
    Rect end = frame();
    end.origin.y = windowSize.height - end.size.height;
    // In a window 480 high, a sheet of 136 starts at 480, just out of sight, and ends at 344. The
    // start frame must be set before the sheet is presented, or it would appear in place first.
    Rect start = end;
    start.origin.y = windowSize.height;
    setFrame(start);
    presentInOverlay(window, 0.3);
    View::animateWithDuration(kSlideDuration, [self, end] { self->setFrame(end); });
    // Follows the start of the slide directly; nothing here waits for the animation to finish.
    if (auto d = delegate())
        d->didPresentActionSheet(*this);
}

void ActionSheet::notifyDismissal(int index, bool clicked) {
    // The delegate is held weakly and fetched again before each message, since a callback may
    // release or replace it. The local pointer keeps it alive during its own call. A dismissal
    // without a tap skips the clicked message.
    auto d = delegate();
    if (d && clicked)
        d->actionSheetClickedButtonAtIndex(*this, index);
    if ((d = delegate()))
        d->actionSheetWillDismissWithButtonIndex(*this, index);
    if ((d = delegate()))
        d->actionSheetDidDismissWithButtonIndex(*this, index);
}

void ActionSheet::drawRect(GraphicsContext& context, const Rect&) {
    const Rect b = bounds();
    switch (style_) {
    case ActionSheetStyle::BlackTranslucent:
        context.setFillColor(Color::white(0, 0.8));
        context.fillRect(b);
        break;
    case ActionSheetStyle::BlackOpaque:
        context.setFillColor(Color::blackColor());
        context.fillRect(b);
        break;
    case ActionSheetStyle::Automatic:
    case ActionSheetStyle::Default:
        context.drawLinearGradient(Gradient::twoColor(Color::rgba255(110, 122, 146, 0.95),
                                                      Color::rgba255(52, 62, 84, 0.95)),
                                   {0, 0}, {0, b.size.height});
        break;
    }
    // A faint line one unit high along the top edge, drawn over whichever background the style
    // chose.
    context.setFillColor(Color::white(1, 0.4));
    context.fillRect({0, 0, b.size.width, 1});
}

} // namespace platform
