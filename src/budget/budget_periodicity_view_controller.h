// The time frame of a proposed budget line, edited in place for the line editor: the period
// screen (repeat rule, first and last period, each date picked from a sliding wheel of period
// starts or ends) and the repeat picker (count and unit of one budget period). Nothing is stored
// here; the editor stores the line when the user saves it.
//
//   auto periods = std::make_shared<BudgetPeriodicityViewController>();
//   periods->setPlanItem(proposedLine);        // the same object the editor holds
//   navigationController()->pushViewController(periods, true);
#pragma once

#include "ui/base_view_controller.h"

#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/uikit/picker_view.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ledrix {

class Periodicity;
class PlanItem;
class UICustomButton;
class UITextEditTableViewCell;

class BudgetPeriodicityViewController : public UIBaseTableViewController,
                                        public UIBaseViewControllerDelegate,
                                        public platform::PickerViewDataSource,
                                        public platform::PickerViewDelegate {
public:
    enum Row { kPeriodicityRow = 0, kBeginRow = 1, kEndRow = 2 };

    BudgetPeriodicityViewController();

    const std::shared_ptr<PlanItem>& planItem() const { return planItem_; }
    void setPlanItem(std::shared_ptr<PlanItem> line) { planItem_ = std::move(line); }
    const std::vector<platform::Date>& beginDatesArray() const { return beginDatesArray_; }
    const std::vector<platform::Date>& endDatesArray() const { return endDatesArray_; }
    const std::shared_ptr<platform::PickerView>& picker() const { return picker_; }
    const std::shared_ptr<UICustomButton>& clearEndDateButton() const {
        return clearEndDateButton_;
    }
    const std::shared_ptr<UITextEditTableViewCell>& cellAt(int row) const;
    // The table's selected row (the picker follows it), or -1.
    int selectedRow() const;
    bool pickerShown() const;

    void viewDidLoad() override;
    void clearEndDateClick();
    // Picking row `row` of the picker for the selected table row.
    void pickRow(int row);

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 3; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;

    int numberOfComponentsInPickerView(platform::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(platform::PickerView& picker, int component) override;
    std::optional<std::string> pickerViewTitleForRowForComponent(platform::PickerView& picker,
                                                                 int row, int component) override;
    void pickerViewDidSelectRowInComponent(platform::PickerView& picker, int row,
                                           int component) override;

private:
    void showPicker();
    void hidePicker();
    void showDates();
    void rebuildEndDates();

    std::shared_ptr<PlanItem> planItem_;
    std::shared_ptr<UITextEditTableViewCell> periodicityCell_;
    std::shared_ptr<UITextEditTableViewCell> beginDateCell_;
    std::shared_ptr<UITextEditTableViewCell> endDateCell_;
    std::shared_ptr<platform::PickerView> picker_;
    platform::DateFormatter dateFormatter_;
    std::vector<platform::Date> beginDatesArray_;
    std::vector<platform::Date> endDatesArray_;
    std::shared_ptr<UICustomButton> clearEndDateButton_;
    int selectedRow_ = -1;
};

class BudgetPeriodicitySelectViewController : public UIBaseViewController,
                                              public platform::PickerViewDataSource,
                                              public platform::PickerViewDelegate {
public:
    explicit BudgetPeriodicitySelectViewController(std::shared_ptr<Periodicity> periodicity);

    const std::shared_ptr<platform::PickerView>& pickerView() const { return pickerView_; }
    std::int32_t periodicityType() const { return periodicityType_; }

    void viewDidLoad() override;
    // Writes the wheels into the periodicity, tells the delegate and pops.
    void saveButtonClick();

    int numberOfComponentsInPickerView(platform::PickerView&) override { return 2; }
    int pickerViewNumberOfRowsInComponent(platform::PickerView& picker, int component) override;
    std::optional<double> pickerViewWidthForComponent(platform::PickerView& picker,
                                                      int component) override;
    std::optional<std::string> pickerViewTitleForRowForComponent(platform::PickerView& picker,
                                                                 int row, int component) override;
    void pickerViewDidSelectRowInComponent(platform::PickerView& picker, int row,
                                           int component) override;

private:
    std::shared_ptr<Periodicity> item_;
    std::int32_t periodicityType_ = 0;
    std::shared_ptr<platform::PickerView> pickerView_;
};

} // namespace ledrix
