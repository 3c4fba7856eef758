// TransactionPeriodicityViewController: the repeat settings of a planned or automatic transaction:
// every n days, weeks, months or years (n from 1 to 31) on two wheels, and an optional end date
// chosen on a date wheel that opens under the table. The screen edits the given rule in place,
// and only on Save; the back button leaves the rule as it was.
//
//   auto screen = std::make_shared<TransactionPeriodicityViewController>(form->periodicity());
//   screen->setMinDate(transactionDate);      // no end date before the transaction's day
//   screen->setDelegate(form);                // gets the rule (std::shared_ptr<Periodicity>)
//   navigationController()->pushViewController(screen, true);
//
// Once its view has loaded the screen also hands its delegate an empty std::any, so the opener
// redraws its repeat row.
#pragma once

#include "ui/base_view_controller.h"
#include "ui/date_time_edit.h"

#include "platform/foundation/date.h"
#include "platform/uikit/picker_view.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ledrix {

class ItemTableViewCell;
class Periodicity;

class TransactionPeriodicityViewController : public UIBaseTableViewController,
                                             public platform::PickerViewDataSource,
                                             public platform::PickerViewDelegate,
                                             public UIDateTimeEditViewDelegate {
public:
    static constexpr int kMaximumCount = 31;

    explicit TransactionPeriodicityViewController(std::shared_ptr<Periodicity> periodicity);
    ~TransactionPeriodicityViewController() override;

    const std::shared_ptr<Periodicity>& item() const { return item_; }
    std::int32_t periodicityType() const { return periodicityType_; }
    const std::optional<platform::Date>& minDate() const { return minDate_; }
    // The earliest end date: the last second of the given day; an earlier end date moves up.
    void setMinDate(std::optional<platform::Date> date);
    // The end date the row shows.
    const std::optional<platform::Date>& endDate() const { return endDate_; }
    const std::shared_ptr<ItemTableViewCell>& endDateCell() const { return endDateCell_; }
    const std::shared_ptr<platform::PickerView>& pickerView() const { return pickerView_; }
    const std::shared_ptr<UIDateTimeEditView>& dateView() const { return dateView_; }

    void viewDidLoad() override;
    void viewDidUnload() override;
    void saveButtonClick();
    void clearButtonClick();
    void closeDateView();

    int numberOfComponentsInPickerView(platform::PickerView&) override { return 2; }
    int pickerViewNumberOfRowsInComponent(platform::PickerView&, int component) override;
    std::optional<double> pickerViewWidthForComponent(platform::PickerView&,
                                                      int component) override;
    std::optional<std::string> pickerViewTitleForRowForComponent(platform::PickerView&, int row,
                                                                 int component) override;
    void pickerViewDidSelectRowInComponent(platform::PickerView&, int row, int component) override;
    void dateTimeValueChanges(UIDateTimeEditView& panel, platform::Date date) override;

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    void showEndDate();

    std::shared_ptr<Periodicity> item_;
    std::int32_t periodicityType_ = 4;
    std::optional<platform::Date> minDate_;
    std::optional<platform::Date> endDate_;
    std::shared_ptr<ItemTableViewCell> endDateCell_;
    std::shared_ptr<platform::PickerView> pickerView_;
    std::shared_ptr<UIDateTimeEditView> dateView_;
};

} // namespace ledrix
