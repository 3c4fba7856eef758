/*
 * Lets the user pick a period kind and, for the custom kind, two dates, then carries the choice
 * back to the opening screen. Taps only change members of the two controllers; handing on, storing
 * and leaving all happen in their backButtonClick methods. The custom screen passes its dates to
 * the kind screen through a weak delegate, and the kind screen passes kind and dates on in the
 * same way. Which settings are read or written depends on ownerKind(), which looks at the
 * navigation stack, so it has to be asked before the screen is popped. PeriodTableViewCell is a
 * separate caption-and-date row.
 */
#include "ui/period_screens.h"

#include "ui/app_delegate.h"
#include "ui/edit_cells.h"
#include "ui/period_view.h"
#include "ui/text_fields.h"
#include "ui/ui_configuration.h"

#include "logic/rules/period_methods.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"

#include "platform/foundation/date_formatter.h"
#include "platform/graphics/font.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <algorithm>
#include <cmath>

namespace ledrix {
namespace {

// The time style is off, so two dates on the same day give the same text whatever their time of
// day.
std::string mediumDate(platform::Date date) {
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::mediumStyle);
    formatter.setTimeStyle(platform::DateFormatterStyle::noStyle);
    return formatter.stringFromDate(date);
}

std::shared_ptr<platform::Label> periodCellLabel(const platform::Rect& frame,
                                                 const platform::Font& font) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setFont(font);
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

// The colour is built on the first call and lives until the program ends, so returning a reference
// is fine. The constructor and setSelected share it, which brings a deselected row back to exactly
// its first colour.
const platform::Color& periodDateColor() {
    static const platform::Color orange = platform::Color::rgba(1, 0.5, 0);
    return orange;
}

} // namespace

// Gives null when there is no app delegate or no data provider, so each caller has to test the
// result before using it.
std::shared_ptr<SettingsHandler> openProfileSettings() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto& provider = app ? app->dataProvider() : nullptr;
    return provider ? provider->settingsHandler() : nullptr;
}

// --- PeriodTableViewCell -------------------------------------------------------------------------

PeriodTableViewCell::PeriodTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    // Only x, width and height of these frames last: the caption spans 10 to 90 and the date 90 to
    // 275. The y of 5 is replaced in layoutSubviews.
    labell_ = periodCellLabel({10, 5, 80, 20}, platform::Font::boldSystemFontOfSize(15));
    dateLabell_ = periodCellLabel({90, 5, 185, 20}, platform::Font::systemFontOfSize(15));
    dateLabell_->setTextColor(periodDateColor());
    dateLabell_->setTextAlignment(platform::TextAlignment::Right);
    contentView()->addSubview(labell_);
    contentView()->addSubview(dateLabell_);
}

void PeriodTableViewCell::setLabel(std::string text) {
    labell_->setText(std::move(text));
}

void PeriodTableViewCell::setDate(std::string text) {
    dateLabell_->setText(std::move(text));
}

// Centres both labels vertically and leaves their x and size alone. Truncating keeps the offset on
// a whole point: a 20-point label in a content height of 45 gets (45 - 20) / 2 = 12.5, cut to 12.
void PeriodTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Rect content = contentView()->bounds();
    for (const auto& label : {labell_, dateLabell_}) {
        platform::Rect frame = label->frame();
        frame.origin.y = content.minY() + std::trunc((content.size.height - frame.size.height) / 2);
        label->setFrame(frame);
    }
}

// The label colours are set after the base class has run, so they win over whatever it does to the
// row. Both turn white on selection, and each returns to its own colour afterwards.
void PeriodTableViewCell::setSelected(bool selected, bool animated) {
    UIBaseTableViewCell::setSelected(selected, animated);
    labell_->setTextColor(selected ? platform::Color::whiteColor() : platform::Color::blackColor());
    dateLabell_->setTextColor(selected ? platform::Color::whiteColor() : periodDateColor());
}

// --- UISelectCustomPeriodTypeViewController ------------------------------------------------------

UISelectCustomPeriodTypeViewController::UISelectCustomPeriodTypeViewController()
    : UIBaseTableViewController(1, 0) {
    setHidesBottomBarWhenPushed(true);
    // The default month gives the screen a usable range even if the opener sets no dates. The
    // members are filled directly, so the cells stay without date text until a setter or
    // viewWillAppear calls showDates.
    beginDate_ = PeriodMethods::defaultMonthBeginDate();
    endDate_ = PeriodMethods::defaultMonthEndDate();
    beginDateCell_ = std::make_shared<UITextEditTableViewCell>("begin");
    beginDateCell_->setTextString(localizedString("InOutcomePeriodBeginTitle"));
    endDateCell_ = std::make_shared<UITextEditTableViewCell>("end");
    endDateCell_->setTextString(localizedString("InOutcomePeriodEndTitle"));
    // With touches off in the text fields, a tap on one reaches the row instead, and selecting the
    // row is what opens the date panel. The dates are never typed.
    for (const auto& cell : {beginDateCell_, endDateCell_}) {
        cell->textField()->setUserInteractionEnabled(false);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    }
}

// May be called before the view is loaded, because the cells that showDates writes to are made in
// the constructor. The kind screen relies on this when it sets the dates before pushing.
void UISelectCustomPeriodTypeViewController::setBeginDate(platform::Date date) {
    beginDate_ = date;
    showDates();
}

void UISelectCustomPeriodTypeViewController::setEndDate(platform::Date date) {
    endDate_ = date;
    showDates();
}

void UISelectCustomPeriodTypeViewController::showDates() {
    beginDateCell_->textField()->setText(mediumDate(beginDate_));
    endDateCell_->textField()->setText(mediumDate(endDate_));
}

void UISelectCustomPeriodTypeViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const std::weak_ptr<UISelectCustomPeriodTypeViewController> weakSelf =
        std::static_pointer_cast<UISelectCustomPeriodTypeViewController>(shared_from_this());
    setDrawnBackButton();
    tableView()->setScrollEnabled(false);
}

// Each appearance starts at the begin date: row 0 is highlighted and the panel with the matching
// tag 0 is opened directly, without animation.
void UISelectCustomPeriodTypeViewController::viewWillAppear(bool animated) {
    UIBaseTableViewController::viewWillAppear(animated);
    showDates();
    tableView()->selectRowAtIndexPath(platform::IndexPath{0, 0}, true,
                                      platform::TableViewScrollPosition::None);
    openDateView(0, false);
}

// The old panel is closed before dateView_ is overwritten; afterwards this screen would hold no
// pointer to close it by. The new panel receives the current dates, so a switch between rows picks
// up a date just changed in the other one.
void UISelectCustomPeriodTypeViewController::openDateView(int tag, bool animated) {
    closeDateView();
    dateView_ = openPeriodDatePanel(
        *view(), kDatePanelFrame,
        std::static_pointer_cast<UISelectCustomPeriodTypeViewController>(shared_from_this()), tag,
        beginDate_, endDate_, animated);
}

// Also runs when no panel has been opened yet, in which case dateView_ is null: the first
// openDateView call does this.
void UISelectCustomPeriodTypeViewController::closeDateView() {
    closePeriodDatePanel(dateView_);
}

// The panel's tag is the one given to openDateView, 0 for begin and 1 for end. The new date goes
// into the member at once, so backButtonClick has no need to ask the panel for it.
void UISelectCustomPeriodTypeViewController::dateTimeValueChanges(UIDateTimeEditView& panel,
                                                                  platform::Date date) {
    if (panel.tag() == 0)
        beginDate_ = date;
    else
        endDate_ = date;
    showDates();
}

void UISelectCustomPeriodTypeViewController::backButtonClick() {
    // Popping may drop the navigation stack's reference to this screen. The local pointer keeps
    // the object alive until the method has returned.
    const auto keep = shared_from_this();
    closeDateView();
    if (const auto listener = periodDelegate())
        listener->didSelectCustomPeriod(beginDate_, endDate_);
    // This tests whether a value is present, not whether it is true. False still enters the block
    // and stores the budget's dates; only an empty optional skips storing.
    if (transactions_) {
        if (const auto settings = openProfileSettings()) {
            if (*transactions_) {
                settings->setTransactionPeriodBeginDate(beginDate_);
                settings->setTransactionPeriodEndDate(endDate_);
            } else {
                settings->setBudgetPeriodBeginDate(beginDate_);
                settings->setBudgetPeriodEndDate(endDate_);
            }
        }
    }
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

std::shared_ptr<platform::TableViewCell>
UISelectCustomPeriodTypeViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
    // The two rows are fixed members rather than reused cells, so their texts survive without
    // being filled here. Row 0 is the begin date and any other row the end date.
    const auto& cell = path.row == 0 ? beginDateCell_ : endDateCell_;
    customizeCell(*cell, path);
    return cell;
}

void UISelectCustomPeriodTypeViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
    openDateView(path.row == 0 ? 0 : 1, true);
}

// --- UISelectPeriodTypeViewController ------------------------------------------------------------

UISelectPeriodTypeViewController::UISelectPeriodTypeViewController()
    : UIBaseTableViewController(1, 0) {
    setHidesBottomBarWhenPushed(true);
}

// Finds this screen on the navigation stack by address and asks the one directly below it. With
// the stack [list, account, this] the account screen answers. Without a navigation controller,
// when this screen is not on the stack or is its bottom entry, or when the screen below does not
// implement PeriodSettingsOwner, the result is other.
PeriodOwnerKind UISelectPeriodTypeViewController::ownerKind() const {
    const auto navigation = navigationController();
    if (!navigation)
        return PeriodOwnerKind::other;
    const auto& stack = navigation->viewControllers();
    const auto self = std::find_if(stack.begin(), stack.end(),
                                   [this](const auto& screen) { return screen.get() == this; });
    // The check for the first position guards the self - 1 below, which would otherwise step
    // before the start of the stack.
    if (self == stack.end() || self == stack.begin())
        return PeriodOwnerKind::other;
    const auto owner = std::dynamic_pointer_cast<PeriodSettingsOwner>(*(self - 1));
    return owner ? owner->periodOwnerKind() : PeriodOwnerKind::other;
}

void UISelectPeriodTypeViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto owner = ownerKind();
    // Nothing is stored for this owner, so the kind set by the opener stays. For the other owners
    // the stored kind replaces it, provided a profile is open.
    if (owner == PeriodOwnerKind::transactionList)
        return;
    const auto settings = openProfileSettings();
    if (!settings)
        return;
    if (owner == PeriodOwnerKind::budgetList) {
        selectedIndex_ = static_cast<int>(settings->budgetFiltrPeriod());
        // Stored dates are read only with the custom kind; for the others beginDate_ and endDate_
        // keep what the opener set.
        if (selectedIndex_ == UIPeriodView::kCustom) {
            beginDate_ = settings->budgetPeriodBeginDate();
            endDate_ = settings->budgetPeriodEndDate();
        }
    } else {
        selectedIndex_ = static_cast<int>(settings->transactionFiltrPeriod());
        if (selectedIndex_ == UIPeriodView::kCustom) {
            beginDate_ = settings->transactionPeriodBeginDate();
            endDate_ = settings->transactionPeriodEndDate();
        }
    }
}

std::shared_ptr<platform::TableViewCell>
UISelectPeriodTypeViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell)
        cell = std::make_shared<UIBaseTableViewCell>("Cell");
    // The row indexes items_ without a check and relies on the row count being items_.size().
    const int kind = items_[static_cast<std::size_t>(path.row)];
    cell->textLabel()->setText(UIPeriodView::getItemAtIndex(kind));
    // A reused cell may still carry the check mark of another row, so None has to be set
    // explicitly too.
    cell->setAccessoryType(kind == selectedIndex_ ? platform::TableViewCellAccessoryType::Checkmark
                                                  : platform::TableViewCellAccessoryType::None);
    customizeCell(*cell, path);
    return cell;
}

// A row is a position in items_, not a kind: with items_ {2, 4}, a tap on row 1 selects kind 4.
// The reload moves the check mark. A fixed kind then waits for the back button, while the custom
// kind opens the date screen at once.
void UISelectPeriodTypeViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= items_.size())
        return;
    selectedIndex_ = items_[static_cast<std::size_t>(path.row)];
    table.reloadData();
    if (selectedIndex_ != UIPeriodView::kCustom)
        return;
    auto custom = std::make_shared<UISelectCustomPeriodTypeViewController>();
    custom->setPeriodDelegate(
        std::static_pointer_cast<UISelectPeriodTypeViewController>(shared_from_this()));
    // The dates last picked or loaded are offered again, and a missing one falls back to the
    // default month's.
    custom->setBeginDate(beginDate_.value_or(PeriodMethods::defaultMonthBeginDate()));
    custom->setEndDate(endDate_.value_or(PeriodMethods::defaultMonthEndDate()));
    // The owner is resolved here because the custom screen could not find it the same way: the
    // screen directly below it is this one.
    switch (ownerKind()) {
    case PeriodOwnerKind::budgetList:
        custom->setTransactions(false);
        break;
    case PeriodOwnerKind::transactionList:
        custom->setTransactions(std::nullopt);
        break;
    case PeriodOwnerKind::other:
        custom->setTransactions(true);
        break;
    }
    if (const auto navigation = navigationController())
        navigation->pushViewController(custom, true);
}

// Only keeps the dates. They reach the period delegate when this screen's own back button is
// pressed.
void UISelectPeriodTypeViewController::didSelectCustomPeriod(platform::Date beginDate,
                                                             platform::Date endDate) {
    beginDate_ = beginDate;
    endDate_ = endDate;
}

void UISelectPeriodTypeViewController::backButtonClick() {
    const auto keep = shared_from_this();
    // Read before the pop, since ownerKind() gives other once this screen has left the stack.
    const auto owner = ownerKind();
    if (owner != PeriodOwnerKind::transactionList) {
        if (const auto settings = openProfileSettings()) {
            const bool custom = selectedIndex_ == UIPeriodView::kCustom;
            if (owner == PeriodOwnerKind::budgetList) {
                settings->setBudgetFiltrPeriod(selectedIndex_);
                if (custom) {
                    settings->setBudgetPeriodBeginDate(beginDate_);
                    settings->setBudgetPeriodEndDate(endDate_);
                }
            } else {
                settings->setTransactionFiltrPeriod(selectedIndex_);
                if (custom) {
                    settings->setTransactionPeriodBeginDate(beginDate_);
                    settings->setTransactionPeriodEndDate(endDate_);
                }
            }
        }
    }
    // Dates left from an earlier custom choice must not travel with a fixed kind.
    // UIPeriodView::selectPeriod would take such a begin date as its anchor, so choosing a month
    // after custom dates in March would show March instead of the default month.
    if (selectedIndex_ < UIPeriodView::kCustom) {
        beginDate_.reset();
        endDate_.reset();
    }
    if (const auto listener = periodDelegate())
        listener->didSelectPeriod(selectedIndex_, beginDate_, endDate_);
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
