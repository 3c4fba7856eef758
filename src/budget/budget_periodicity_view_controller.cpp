/*
 * Lets the user set the begin date, end date and repeat rule of a plan item on two screens. On the
 * period screen, one picker serves both date rows: selectedRow_ decides which date list feeds it
 * and which date a pick changes, so it must be set before the picker is reloaded. Picks are
 * written to the plan item at once, and a new begin date also rebuilds the end dates. The repeat
 * screen keeps the user's choice to itself until Save, then changes the rule, notifies its
 * delegate and pops; the period screen answers by starting its dates afresh.
 */
#include "budget/budget_periodicity_view_controller.h"

#include "ui/edit_cells.h"
#include "ui/image_button.h"
#include "ui/text_fields.h"
#include "ui/ui_configuration.h"

#include "logic/plans/plan_item_logic.h"
#include "logic/rules/period_methods.h"
#include "store/periodicity.h"
#include "store/plan_item.h"
#include "store/text_lookup.h"

#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"

#include <algorithm>
#include <array>

namespace ledrix {
namespace {

constexpr double kBudgetPickerAnimation = 0.3;
// The two arrays run in parallel: a row of the unit wheel indexes both the type to store and the
// key of its name. Reorder or extend them together, or the wheel will show one unit and save
// another.
constexpr std::array<std::int32_t, 3> kBudgetRepeatTypes{
    Periodicity::kWeekly, Periodicity::kMonthly, Periodicity::kYearly};
constexpr std::array<const char*, 3> kBudgetRepeatNameKeys{"PeriodicityItem_3", "PeriodicityItem_4",
                                                           "PeriodicityItem_5"};

// The text field only displays a value here. With its interaction off, a tap on it goes to the row
// and selects it instead of starting text entry.
std::shared_ptr<UITextEditTableViewCell> budgetPeriodRow(const std::string& titleKey) {
    auto cell = std::make_shared<UITextEditTableViewCell>(std::string());
    cell->setTextString(localizedString(titleKey));
    cell->textField()->setUserInteractionEnabled(false);
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    return cell;
}

// Matches by exact equality and gives -1 for a missing date or one not in the list. Callers build
// on that -1: the begin row adds 1 and lands on row 0, the end row clamps it to 0.
int budgetIndexOfDate(const std::vector<platform::Date>& dates,
                      const std::optional<platform::Date>& date) {
    if (!date)
        return -1;
    const auto found = std::find(dates.begin(), dates.end(), *date);
    return found == dates.end() ? -1 : static_cast<int>(found - dates.begin());
}

} // namespace

// --- Period screen -------------------------------------------------------------------------------

BudgetPeriodicityViewController::BudgetPeriodicityViewController()
    : UIBaseTableViewController(1, 0) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("PeriodicityTitle"));
    dateFormatter_.setDateStyle(platform::DateFormatterStyle::longStyle);
    dateFormatter_.setTimeStyle(platform::DateFormatterStyle::noStyle);
}

// Any row other than the periodicity and begin rows yields the end date cell. The cells are
// created in viewDidLoad, so the result is null before that.
const std::shared_ptr<UITextEditTableViewCell>&
BudgetPeriodicityViewController::cellAt(int row) const {
    return row == kPeriodicityRow ? periodicityCell_
           : row == kBeginRow     ? beginDateCell_
                                  : endDateCell_;
}

int BudgetPeriodicityViewController::selectedRow() const {
    return selectedRow_;
}

void BudgetPeriodicityViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    setTitleText(localizedString("PeriodicityTitle"));
    const auto self = std::static_pointer_cast<BudgetPeriodicityViewController>(sharedFromThis());
    // The button belongs to this screen, so a strong pointer in its action would form a cycle and
    // keep the screen alive for good.
    const std::weak_ptr<BudgetPeriodicityViewController> weakSelf = self;
    periodicityCell_ = budgetPeriodRow("PeriodicityTitle");
    periodicityCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    beginDateCell_ = budgetPeriodRow("InOutcomePeriodBeginTitle");
    endDateCell_ = budgetPeriodRow("InOutcomePeriodEndTitle");
    clearEndDateButton_ =
        std::make_shared<UICustomButton>(platform::Rect{0, 0, 40, 40}, UICustomButton::kDark);
    clearEndDateButton_->addAction(
        [weakSelf](platform::Control&) {
            if (const auto screen = weakSelf.lock())
                screen->clearEndDateClick();
        },
        platform::ControlEventTouchUpInside, this);
    endDateCell_->setAccessoryView(clearEndDateButton_);

    const double height = view()->bounds().size.height;
    const double width = tableView()->frame().size.width;
    // The picker starts with its top exactly on the view's bottom edge, so it is out of sight.
    // showPicker tests for this very position.
    picker_ = std::make_shared<platform::PickerView>(
        platform::Rect{7, height, width, platform::PickerView::kDefaultHeight});
    picker_->setDataSource(std::weak_ptr<platform::PickerViewDataSource>(self));
    picker_->setDelegate(std::weak_ptr<platform::PickerViewDelegate>(self));
    picker_->setShowsSelectionIndicator(true);
    view()->addSubview(picker_);

    // Both date lists are derived from the begin date and the rule, so they are loaded only when
    // the plan has both.
    if (planItem_ && planItem_->beginDate() && planItem_->periodicity()) {
        beginDatesArray_ = PlanItemLogic::loadBeginDatesArrayFrom(*planItem_->beginDate(),
                                                                  *planItem_->periodicity());
        endDatesArray_ = PlanItemLogic::loadEndDatesArrayFrom(*planItem_->beginDate(),
                                                              *planItem_->periodicity());
    }
    showDates();
}

// Can be called before the view is loaded. The three cells and the clear button are created
// together in viewDidLoad, so testing one cell covers them all.
void BudgetPeriodicityViewController::showDates() {
    if (!planItem_ || !periodicityCell_)
        return;
    periodicityCell_->textField()->setText(
        planItem_->periodicity() ? planItem_->periodicity()->description() : std::string());
    beginDateCell_->textField()->setText(
        planItem_->beginDate() ? dateFormatter_.stringFromDate(*planItem_->beginDate())
                               : std::string());
    endDateCell_->textField()->setText(planItem_->endDate()
                                           ? dateFormatter_.stringFromDate(*planItem_->endDate())
                                           : localizedString("EmptyTitle"));
    // The clear button is offered only while there is an end date to remove.
    clearEndDateButton_->setHidden(!planItem_->endDate());
}

// The picker stays a subview when hidden, so being shown is judged by position: its top must lie
// above the parent's bottom edge.
bool BudgetPeriodicityViewController::pickerShown() const {
    const auto parent = picker_ ? picker_->superview() : nullptr;
    return parent && picker_->frame().origin.y < parent->bounds().size.height;
}

// Does nothing unless the picker rests at the hidden position, so moving from the begin row to the
// end row leaves an open picker in place.
void BudgetPeriodicityViewController::showPicker() {
    const double height = view()->bounds().size.height;
    if (picker_->frame().origin.y != height)
        return;
    const auto picker = picker_;
    platform::Rect frame = picker->frame();
    // Leaves a 7 point gap at the bottom: in a view 480 high, a picker 216 high gets its top at
    // 480 - 216 - 7 = 257.
    frame.origin.y = height - frame.size.height - 7;
    platform::View::animateWithDuration(kBudgetPickerAnimation, 0,
                                        platform::ViewAnimationOptionCurveEaseInOut,
                                        [picker, frame] { picker->setFrame(frame); });
}

void BudgetPeriodicityViewController::hidePicker() {
    const auto picker = picker_;
    platform::Rect frame = picker->frame();
    frame.origin.y = view()->bounds().size.height;
    platform::View::animateWithDuration(kBudgetPickerAnimation, 0,
                                        platform::ViewAnimationOptionCurveEaseInOut,
                                        [picker, frame] { picker->setFrame(frame); });
}

std::shared_ptr<platform::TableViewCell>
BudgetPeriodicityViewController::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                const platform::IndexPath& path) {
    const auto& cell = cellAt(path.row);
    customizeCell(*cell, path);
    return cell;
}

void BudgetPeriodicityViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    // Without a repeat rule there are no dates to offer and nothing for the repeat screen to edit,
    // so taps have no effect.
    if (!planItem_ || !planItem_->periodicity())
        return;
    switch (path.row) {
    case kPeriodicityRow: {
        table.deselectRowAtIndexPath(path, true);
        // With no date row selected the picker reports zero rows and pickRow ignores picks.
        selectedRow_ = -1;
        hidePicker();
        // The repeat screen gets the plan's own rule object, so what it saves is already in the
        // plan when the delegate call arrives.
        auto repeat =
            std::make_shared<BudgetPeriodicitySelectViewController>(planItem_->periodicity());
        repeat->setDelegate(
            std::static_pointer_cast<BudgetPeriodicityViewController>(sharedFromThis()));
        if (const auto navigation = navigationController())
            navigation->pushViewController(repeat, true);
        break;
    }
    case kBeginRow:
        selectedRow_ = kBeginRow;
        showPicker();
        picker_->reloadAllComponents();
        // Row 0 is the "..." entry, so the date at index 3 sits on row 4. A begin date not in the
        // list gives -1 + 1 = 0, the "..." row.
        picker_->selectRowInComponent(
            budgetIndexOfDate(beginDatesArray_, planItem_->beginDate()) + 1, 0, true);
        break;
    case kEndRow:
        selectedRow_ = kEndRow;
        showPicker();
        // Opening this row on a plan without an end date sets the first available one straight
        // away, so the picker's position and the plan agree. showDates then also reveals the clear
        // button.
        if (!planItem_->endDate() && !endDatesArray_.empty()) {
            planItem_->setEndDate(endDatesArray_.front());
            showDates();
        }
        picker_->reloadAllComponents();
        picker_->selectRowInComponent(
            std::max(0, budgetIndexOfDate(endDatesArray_, planItem_->endDate())), 0, true);
        break;
    default:
        break;
    }
}

// Begin dates can be extended both ways and have a "..." row at each end, hence + 2. End dates
// grow only forward and have one after the last date, hence + 1.
int BudgetPeriodicityViewController::pickerViewNumberOfRowsInComponent(platform::PickerView&, int) {
    if (selectedRow_ == kBeginRow)
        return static_cast<int>(beginDatesArray_.size()) + 2;
    if (selectedRow_ == kEndRow)
        return static_cast<int>(endDatesArray_.size()) + 1;
    return 0;
}

std::optional<std::string>
BudgetPeriodicityViewController::pickerViewTitleForRowForComponent(platform::PickerView&, int row,
                                                                   int) {
    const std::vector<platform::Date>& dates =
        selectedRow_ == kBeginRow ? beginDatesArray_ : endDatesArray_;
    // Undoes the shift caused by the leading "..." row. With 20 begin dates, rows 1 to 20 map to
    // indexes 0 to 19, while rows 0 and 21 fall outside and show "...".
    const int index = selectedRow_ == kBeginRow ? row - 1 : row;
    if (index < 0 || index >= static_cast<int>(dates.size()))
        return std::string("...");
    return dateFormatter_.stringFromDate(dates[static_cast<std::size_t>(index)]);
}

void BudgetPeriodicityViewController::pickerViewDidSelectRowInComponent(platform::PickerView&,
                                                                        int row, int) {
    pickRow(row);
}

// Callers must have checked the plan item and its rule, which are dereferenced here unchecked.
void BudgetPeriodicityViewController::rebuildEndDates() {
    if (!planItem_->beginDate())
        return;
    endDatesArray_ =
        PlanItemLogic::loadEndDatesArrayFrom(*planItem_->beginDate(), *planItem_->periodicity());
    // The old end date belonged to the previous begin date or rule, so it is replaced by the first
    // of the new list. A plan without an end date stays without one.
    if (planItem_->endDate() && !endDatesArray_.empty())
        planItem_->setEndDate(endDatesArray_.front());
}

// A pick on a "..." row extends the date list and moves to a date in it; a pick on a date just
// sets that date. The meaning of a row depends on selectedRow_.
void BudgetPeriodicityViewController::pickRow(int row) {
    if (!planItem_ || !planItem_->periodicity())
        return;
    const Periodicity& rule = *planItem_->periodicity();
    if (selectedRow_ == kBeginRow) {
        const int count = static_cast<int>(beginDatesArray_.size());
        if (row == 0) {
            beginDatesArray_ = PlanItemLogic::addIntoBeginDatesArray(beginDatesArray_, false, rule);
            picker_->reloadAllComponents();
            // Row 10 shows index 9 because of the leading "..." row, so the wheel and the date set
            // below agree.
            picker_->selectRowInComponent(10, 0, false);
            if (beginDatesArray_.size() > 9)
                planItem_->setBeginDate(beginDatesArray_[9]);
        } else if (row == count + 1) {
            beginDatesArray_ = PlanItemLogic::addIntoBeginDatesArray(beginDatesArray_, true, rule);
            const int n = static_cast<int>(beginDatesArray_.size());
            picker_->reloadAllComponents();
            // Selects the tenth date from the end, again one row below its index: with 30 dates,
            // row 21 shows index 20, which is n - 10.
            picker_->selectRowInComponent(n - 9, 0, false);
            if (n >= 10)
                planItem_->setBeginDate(beginDatesArray_[static_cast<std::size_t>(n - 10)]);
        } else if (row >= 1 && row <= count) {
            planItem_->setBeginDate(beginDatesArray_[static_cast<std::size_t>(row - 1)]);
        }
        // The end dates are computed from the begin date, so they must be rebuilt before the rows
        // are refreshed.
        rebuildEndDates();
        showDates();
    } else if (selectedRow_ == kEndRow) {
        const int count = static_cast<int>(endDatesArray_.size());
        if (row == count) {
            endDatesArray_ = PlanItemLogic::addIntoEndDatesArray(endDatesArray_, rule);
            const int n = static_cast<int>(endDatesArray_.size());
            picker_->reloadAllComponents();
            // The end list has no leading "..." row, so row and index are equal: with 30 dates
            // both are 20.
            picker_->selectRowInComponent(n - 10, 0, false);
            if (n >= 10)
                planItem_->setEndDate(endDatesArray_[static_cast<std::size_t>(n - 10)]);
        } else if (row >= 0 && row < count) {
            planItem_->setEndDate(endDatesArray_[static_cast<std::size_t>(row)]);
        }
        showDates();
    }
}

void BudgetPeriodicityViewController::clearEndDateClick() {
    if (!planItem_)
        return;
    planItem_->setEndDate(std::nullopt);
    showDates();
    // If the picker was serving the end date, it is closed and the row released. A picker open for
    // the begin date stays as it is.
    if (selectedRow_ == kEndRow) {
        hidePicker();
        selectedRow_ = -1;
        tableView()->deselectRowAtIndexPath({0, kEndRow}, true);
    }
}

// Called after the repeat screen has saved. The arguments are not needed, since the changed rule
// is read from the plan item. The earlier begin date is dropped and a new one is derived from the
// current date.
void BudgetPeriodicityViewController::baseViewControllerItemSelected(UIBaseViewController&,
                                                                     const std::any&) {
    if (!planItem_ || !planItem_->periodicity())
        return;
    const Periodicity& rule = *planItem_->periodicity();
    const auto unit = Periodicity::convertPeriodicityType(rule.periodicityType());
    const platform::Date begin = PeriodMethods::beginPeriodDate(platform::Date::now(), unit);
    planItem_->setBeginDate(begin);
    beginDatesArray_ = PlanItemLogic::loadBeginDatesArrayFrom(begin, rule);
    // The sixth date of the new list becomes the begin date. With five or fewer, the period start
    // set above remains.
    if (beginDatesArray_.size() > 5)
        planItem_->setBeginDate(beginDatesArray_[5]);
    rebuildEndDates();
    showDates();
}

// --- Repeat picker -------------------------------------------------------------------------------

BudgetPeriodicitySelectViewController::BudgetPeriodicitySelectViewController(
    std::shared_ptr<Periodicity> periodicity)
    : UIBaseViewController(WithBackground{}), item_(std::move(periodicity)) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("PeriodicityTitle"));
    if (item_)
        periodicityType_ = item_->periodicityType();
}

void BudgetPeriodicitySelectViewController::viewDidLoad() {
    UIBaseViewController::viewDidLoad();
    setTitleText(localizedString("PeriodicityTitle"));
    const auto self =
        std::static_pointer_cast<BudgetPeriodicitySelectViewController>(sharedFromThis());
    auto save =
        UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24}, localizedString("SaveButtonTitle"));
    save->addTarget(self, &BudgetPeriodicitySelectViewController::saveButtonClick,
                    platform::ControlEventTouchUpInside);
    setRightButton(save);
    pickerView_ = std::make_shared<platform::PickerView>(platform::Rect{7, 44, 306, 216});
    pickerView_->setDataSource(std::weak_ptr<platform::PickerViewDataSource>(self));
    pickerView_->setDelegate(std::weak_ptr<platform::PickerViewDelegate>(self));
    pickerView_->setShowsSelectionIndicator(true);
    view()->addSubview(pickerView_);
    if (!item_)
        return;
    const auto unit =
        std::find(kBudgetRepeatTypes.begin(), kBudgetRepeatTypes.end(), item_->periodicityType());
    // Component 1 is the unit wheel, whose rows follow kBudgetRepeatTypes. Component 0 is the
    // count, where row 0 means 1, so a count of 3 selects row 2.
    if (unit != kBudgetRepeatTypes.end())
        pickerView_->selectRowInComponent(static_cast<int>(unit - kBudgetRepeatTypes.begin()), 1,
                                          false);
    if (item_->count() >= 1 && item_->count() <= 31)
        pickerView_->selectRowInComponent(item_->count() - 1, 0, false);
}

int BudgetPeriodicitySelectViewController::pickerViewNumberOfRowsInComponent(platform::PickerView&,
                                                                             int component) {
    return component == 0 ? 31 : static_cast<int>(kBudgetRepeatTypes.size());
}

std::optional<double>
BudgetPeriodicitySelectViewController::pickerViewWidthForComponent(platform::PickerView&,
                                                                   int component) {
    return component == 0 ? 50.0 : 150.0;
}

std::optional<std::string>
BudgetPeriodicitySelectViewController::pickerViewTitleForRowForComponent(platform::PickerView&,
                                                                         int row, int component) {
    if (component == 0)
        return std::to_string(row + 1);
    if (row < 0 || row >= static_cast<int>(kBudgetRepeatNameKeys.size()))
        return std::nullopt;
    return localizedString(kBudgetRepeatNameKeys[static_cast<std::size_t>(row)]);
}

// Only the unit is tracked as it changes. The count is read from the wheel on saving, so moves of
// component 0 need no handling.
void BudgetPeriodicitySelectViewController::pickerViewDidSelectRowInComponent(platform::PickerView&,
                                                                              int row,
                                                                              int component) {
    if (component == 1 && row >= 0 && row < static_cast<int>(kBudgetRepeatTypes.size()))
        periodicityType_ = kBudgetRepeatTypes[static_cast<std::size_t>(row)];
}

// The rule is changed only here, so leaving the screen without Save keeps it as it was. All fields
// must be set before the delegate call, because the listener recomputes its dates from the rule.
// Without a rule the screen just closes.
void BudgetPeriodicitySelectViewController::saveButtonClick() {
    if (item_) {
        const int count = pickerView_->selectedRowInComponent(0) + 1;
        item_->setPeriodicityType(periodicityType_);
        item_->setCount(count);
        // A rule counts as custom once it spans more than one unit: every month is not, every 2
        // months is.
        item_->setIsCustom(count > 1);
        if (const auto listener = delegate())
            listener->baseViewControllerItemSelected(*this, item_);
    }
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
