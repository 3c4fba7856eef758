/*
 * Edits a repeat rule on working copies and writes them back only on Save. The constructor copies
 * the unit and end date out of the shared rule; the unit wheel and the date panel change these
 * copies, while the count stays in its wheel until saveButtonClick reads it. Later changes of the
 * end date call showEndDate, which redraws the single table row. dateView_ is set only while the
 * date panel is open, and closeDateView takes it down before another opens. viewDidLoad has to run
 * before the table asks for its cell.
 */
#include "transactions/transaction_periodicity_view_controller.h"

#include "ui/image_button.h"
#include "ui/list_cells.h"
#include "ui/ui_configuration.h"

#include "logic/rules/period_methods.h"
#include "store/periodicity.h"
#include "store/text_lookup.h"

#include "platform/foundation/date_formatter.h"
#include "platform/uikit/button.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/navigation_controller.h"

#include <string>

namespace ledrix {

namespace {

// The units the unit wheel offers, in its row order (the retired unit 3 is not offered).
constexpr std::int32_t kRepeatUnits[] = {Periodicity::kDaily, Periodicity::kWeekly,
                                         Periodicity::kMonthly, Periodicity::kYearly};

// Maps a unit to its wheel row, or to -1 when the wheel does not offer it. The bound 4 is the
// length of kRepeatUnits and has to change together with the 4s in the picker methods.
int repeatUnitRow(std::int32_t type) {
    for (int row = 0; row < 4; ++row)
        if (kRepeatUnits[row] == type)
            return row;
    return -1;
}

} // namespace

TransactionPeriodicityViewController::TransactionPeriodicityViewController(
    std::shared_ptr<Periodicity> periodicity)
    : UIBaseTableViewController(1, 0), item_(std::move(periodicity)) {
    setHidesBottomBarWhenPushed(true);
    setTitleText(localizedString("PeriodicityTitle"));
    if (!item_)
        item_ = std::make_shared<Periodicity>();
    // The wheel has no row for "none", so a rule without a unit starts as monthly, and saving
    // without touching the wheel stores monthly.
    periodicityType_ = item_->periodicityType() == Periodicity::kNone ? Periodicity::kMonthly
                                                                      : item_->periodicityType();
    endDate_ = item_->endDate();
}

TransactionPeriodicityViewController::~TransactionPeriodicityViewController() = default;

void TransactionPeriodicityViewController::setMinDate(std::optional<platform::Date> date) {
    minDate_ = PeriodMethods::endDayDate(date);
    // An end date at or before the minimum becomes the minimum. If either date is absent nothing
    // moves, so a rule without an end stays without one.
    if (minDate_ && endDate_ && !(*endDate_ > *minDate_)) {
        endDate_ = minDate_;
        showEndDate();
    }
    if (dateView_ && dateView_->datePicker())
        dateView_->datePicker()->setMinimumDate(minDate_);
}

void TransactionPeriodicityViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const auto screen =
        std::static_pointer_cast<TransactionPeriodicityViewController>(sharedFromThis());
    auto save =
        UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24}, localizedString("SaveButtonTitle"));
    save->addTarget(screen, &TransactionPeriodicityViewController::saveButtonClick,
                    platform::ControlEventTouchUpInside);
    setRightButton(save);

    endDateCell_ = std::make_shared<ItemTableViewCell>("PeriodicityEndDateCell");
    endDateCell_->setTitle(localizedString("InOutcomePeriodEndTitle"));
    endDateCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    endDateCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    // The screen owns the cell and the cell's button holds the action, so capturing a shared
    // pointer here would form a cycle that keeps both alive.
    const std::weak_ptr<TransactionPeriodicityViewController> weakSelf = screen;
    endDateCell_->clearButton()->addAction(
        [weakSelf](platform::Control&) {
            if (const auto self = weakSelf.lock())
                self->clearButtonClick();
        },
        platform::ControlEventTouchUpInside, this);

    pickerView_ = std::make_shared<platform::PickerView>(platform::Rect{0, 28, 320, 216});
    pickerView_->setShowsSelectionIndicator(true);
    pickerView_->setDataSource(std::static_pointer_cast<platform::PickerViewDataSource>(screen));
    pickerView_->setDelegate(std::static_pointer_cast<platform::PickerViewDelegate>(screen));
    tableView()->setTableHeaderView(pickerView_);
    tableView()->setScrollEnabled(false);
    // Row 0 stands for a count of 1, so a count of 3 selects row 2; a count of 0 is held at row 0
    // and would be saved as 1.
    pickerView_->selectRowInComponent(std::max(0, item_->count() - 1), 0, false);
    // For a unit the wheel lacks no row is selected, and periodicityType_ keeps that unit until
    // the unit wheel is turned.
    if (const int row = repeatUnitRow(periodicityType_); row >= 0)
        pickerView_->selectRowInComponent(row, 1, false);
    showEndDate();
    setMinDate(minDate_);
    if (const auto opener = delegate())
        opener->baseViewControllerItemSelected(*this, std::any());
}

void TransactionPeriodicityViewController::viewDidUnload() {
    closeDateView();
    UIBaseTableViewController::viewDidUnload();
}

void TransactionPeriodicityViewController::showEndDate() {
    // setMinDate may be called before the view loads; it then only adjusts the dates, and
    // viewDidLoad draws them later.
    if (!endDateCell_)
        return;
    if (endDate_) {
        platform::DateFormatter formatter;
        formatter.setDateStyle(platform::DateFormatterStyle::mediumStyle);
        formatter.setTimeStyle(platform::DateFormatterStyle::noStyle);
        endDateCell_->setTextAndImage(formatter.stringFromDate(*endDate_), nullptr);
    } else {
        endDateCell_->setTextAndImage(localizedString("EmptyTitle"), nullptr);
    }
    endDateCell_->setClearButtonHidden(!endDate_);
}

int TransactionPeriodicityViewController::pickerViewNumberOfRowsInComponent(platform::PickerView&,
                                                                            int component) {
    return component == 0 ? kMaximumCount : 4;
}

std::optional<double>
TransactionPeriodicityViewController::pickerViewWidthForComponent(platform::PickerView&,
                                                                  int component) {
    return component == 0 ? 50.0 : 150.0;
}

std::optional<std::string>
TransactionPeriodicityViewController::pickerViewTitleForRowForComponent(platform::PickerView&,
                                                                        int row, int component) {
    if (component == 0)
        return std::to_string(row + 1);
    if (row < 0 || row >= 4)
        return std::nullopt;
    // The titles must stay in the order of kRepeatUnits, because the row shown here later serves
    // as an index into that array.
    static const char* const kUnitTitles[] = {"PeriodicityItem_2", "PeriodicityItem_3",
                                              "PeriodicityItem_4", "PeriodicityItem_5"};
    return localizedString(kUnitTitles[row]);
}

void TransactionPeriodicityViewController::pickerViewDidSelectRowInComponent(platform::PickerView&,
                                                                             int row,
                                                                             int component) {
    closeDateView();
    // Only the unit is stored here; a turn of the count wheel just closes the date panel.
    if (component == 1 && row >= 0 && row < 4)
        periodicityType_ = kRepeatUnits[row];
}

std::shared_ptr<platform::TableViewCell>
TransactionPeriodicityViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
    customizeCell(*endDateCell_, path);
    return endDateCell_;
}

void TransactionPeriodicityViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // Closing comes first because it also clears the table footer; run after the new footer is
    // set, it would remove that one.
    closeDateView();
    const double height = view()->bounds().size.height;
    const auto frame = tableView()->frame();
    // The panel is 216 high and ends 8 above the bottom of the view: in a view 460 high its top is
    // at 236.
    dateView_ = std::make_shared<UIDateTimeEditView>(
        platform::Rect{frame.origin.x, height - 8 - 216, frame.size.width, 216});
    dateView_->setShowTime(false);
    dateView_->setDelegate(
        std::static_pointer_cast<TransactionPeriodicityViewController>(sharedFromThis()));
    // Opening the panel without an end date sets one at once, from the minimum date or else today,
    // and it stays unless it is cleared.
    if (!endDate_) {
        endDate_ = PeriodMethods::endDayDate(minDate_.value_or(platform::Date::now()));
        showEndDate();
    }
    if (minDate_ && dateView_->datePicker())
        dateView_->datePicker()->setMinimumDate(minDate_);
    dateView_->setDate(*endDate_);
    const auto panel = dateView_;
    const auto screenView = view();
    platform::View::animateWithDuration(0.2,
                                        [screenView, panel] { screenView->addSubview(panel); });
    // The clear footer lengthens the table's content, which gives the row room to scroll to the
    // top.
    auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 170});
    footer->setBackgroundColor(platform::Color::clearColor());
    tableView()->setTableFooterView(footer);
    tableView()->scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Top, true);
}

void TransactionPeriodicityViewController::dateTimeValueChanges(UIDateTimeEditView&,
                                                                platform::Date date) {
    endDate_ = date;
    showEndDate();
}

void TransactionPeriodicityViewController::closeDateView() {
    if (!dateView_)
        return;
    // The member is emptied first, so a second call returns at once, while the local pointer and
    // the closure keep the panel alive until it leaves its superview.
    const auto panel = dateView_;
    dateView_.reset();
    platform::View::animateWithDuration(0.2, [panel] { panel->removeFromSuperview(); });
    if (tableView())
        tableView()->setTableFooterView(nullptr);
}

void TransactionPeriodicityViewController::clearButtonClick() {
    endDate_.reset();
    showEndDate();
    closeDateView();
}

void TransactionPeriodicityViewController::saveButtonClick() {
    // Before the view has loaded there is no wheel to read, and the rule keeps its own count.
    const int count = pickerView_ ? pickerView_->selectedRowInComponent(0) + 1 : item_->count();
    item_->setCount(count);
    item_->setIsCustom(count > 1);
    item_->setPeriodicityType(periodicityType_);
    item_->setEndDate(PeriodMethods::endDayDate(endDate_));
    // The delegate receives the same shared rule, already changed, before the screen is popped.
    if (const auto opener = delegate())
        opener->baseViewControllerItemSelected(*this, std::any(item_));
    if (const auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

} // namespace ledrix
