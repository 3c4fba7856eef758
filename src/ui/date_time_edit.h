// The two date editors.
//
// UIDateTimeEditView is a panel a screen lays over its lower part: a date picker with an optional
// date/time switch above it ("DateItem", "DateEditDialogItemTime"). Every movement of the picker
// goes to the delegate at once; it has no buttons. Each layout puts the picker back to the
// panel's `date`, so the owner sets `date` to what it stored. The panel holds its delegate
// weakly: a panel outliving its screen reports to no one.
//
// UIDateTimeEditViewController is a whole screen pushed on the navigation stack: the chosen date
// written out in full in one row, the picker at the bottom, the switch under the row when time is
// edited, and Save, which hands the date back through baseViewControllerItemSelected and pops
// the screen. Leaving by the back button returns nothing.
//
//   auto editor = std::make_shared<UIDateTimeEditViewController>(transaction->date());
//   editor->setShowTime(true);
//   editor->setDelegate(form);     // the result arrives as a platform::Date in the std::any
//   navigationController()->pushViewController(editor, true);
#pragma once

#include "ui/base_view_controller.h"

#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/uikit/view.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class DatePicker;
class SegmentedControl;
} // namespace platform

namespace ledrix {

class UICustomSegmentedControl;
class UIDateTimeEditView;

class UIDateTimeEditViewDelegate {
public:
    virtual ~UIDateTimeEditViewDelegate() = default;
    virtual void dateTimeValueChanges(UIDateTimeEditView& panel, platform::Date date) = 0;
};

class UIDateTimeEditView : public platform::View {
public:
    static constexpr double kSwitchHeight = 30;

    explicit UIDateTimeEditView(const platform::Rect& frame);

    const std::shared_ptr<platform::SegmentedControl>& segmentedControl() const {
        return segmentedControl_;
    }
    const std::shared_ptr<platform::DatePicker>& datePicker() const { return datePicker_; }
    void setDatePicker(std::shared_ptr<platform::DatePicker> picker);
    platform::Date date() const { return date_; }
    void setDate(platform::Date date) { date_ = date; }
    bool showTime() const { return showTime_; }
    void setShowTime(bool show);
    std::shared_ptr<UIDateTimeEditViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIDateTimeEditViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void segmentedControlValueChanged();
    void datePickerValueChanged();
    void layoutSubviews() override;
    std::string className() const override { return "UIDateTimeEditView"; }

private:
    std::shared_ptr<platform::SegmentedControl> segmentedControl_;
    std::shared_ptr<platform::DatePicker> datePicker_;
    platform::Date date_;
    bool showTime_ = true;
    std::weak_ptr<UIDateTimeEditViewDelegate> delegate_;
};

class UIDateTimeEditViewController : public UIBaseTableViewController {
public:
    static constexpr double kPickerHeight = 216;

    explicit UIDateTimeEditViewController(std::optional<platform::Date> date);

    std::optional<platform::Date> sourceDate() const { return sourceDate_; }
    void setSourceDate(std::optional<platform::Date> date) { sourceDate_ = date; }
    bool showTime() const { return showTime_; }
    void setShowTime(bool show);
    const std::shared_ptr<platform::DatePicker>& datePicker() const { return datePicker_; }
    void setDatePicker(std::shared_ptr<platform::DatePicker> picker) {
        datePicker_ = std::move(picker);
    }
    const std::shared_ptr<UIBaseTableViewCell>& dateCell() const { return dateCell_; }
    const std::shared_ptr<UICustomSegmentedControl>& segmentedControl() const {
        return segmentedControl_;
    }
    // The date the row shows.
    platform::Date rowDate() const { return rowDate_; }

    void viewDidLoad() override;
    void segmentedControlValueChanged();
    void datePickerValueChanged();
    void saveButtonClick();

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;

private:
    void showRowDate(platform::Date date);

    std::shared_ptr<platform::DatePicker> datePicker_;
    std::optional<platform::Date> sourceDate_;
    std::shared_ptr<UIBaseTableViewCell> dateCell_;
    platform::DateFormatter dateFormatter_;
    bool showTime_ = false;
    std::shared_ptr<UICustomSegmentedControl> segmentedControl_;
    platform::Date rowDate_;
};

// The panel that edits one end of a period (the custom period, the report and export filters):
// opens in `screen` at `frame` on the start (tag 0) or the end (tag 1) of the period, never past
// the other end, sliding in unless `animated` is false.
constexpr double kPeriodDatePanelSeconds = 0.2;
std::shared_ptr<UIDateTimeEditView>
openPeriodDatePanel(platform::View& screen, const platform::Rect& frame,
                    const std::shared_ptr<UIDateTimeEditViewDelegate>& delegate, int tag,
                    platform::Date begin, platform::Date end, bool animated = true);
// Slides the panel away; false when none was open.
bool closePeriodDatePanel(std::shared_ptr<UIDateTimeEditView>& panel);

} // namespace ledrix
