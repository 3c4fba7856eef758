// The period screens a period bar's owner opens from the bar's text.
//
// UISelectPeriodTypeViewController lists the kinds the owner offers with a check mark at the
// current one; choosing the custom kind pushes UISelectCustomPeriodTypeViewController, where the
// begin and end dates are picked on the date panel. The choice travels at the back buttons: the
// custom screen hands its dates to the kind screen, which stores the choice in the profile's
// settings and hands kind and dates to its owner.
//
// Where the choice is stored depends on the owner (the screen below the kind screen):
//   the budget list        the budget's kind and custom dates
//   the transaction list   nothing (its period lives with the list only)
//   any other owner        the transaction lists' kind and custom dates (the account screen)
// Owners say which they are by implementing PeriodSettingsOwner; any other screen counts as
// "other".
//
//   auto kinds = std::make_shared<UISelectPeriodTypeViewController>();
//   kinds->setPeriodDelegate(screen);
//   kinds->setItems(bar->items());
//   kinds->setSelectedIndex(bar->selectedIndex());
//   navigationController()->pushViewController(kinds, true);
//   ...
//   void didSelectPeriod(int kind, std::optional<Date> begin, std::optional<Date> end) override {
//       bar->selectPeriod(kind, begin, end);
//   }
#pragma once

#include "ui/base_view_controller.h"
#include "ui/date_time_edit.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Label;
}

namespace ledrix {

class SettingsHandler;
class UITextEditTableViewCell;

enum class PeriodOwnerKind { budgetList, transactionList, other };

// Implemented by the screens whose period choice is stored apart (or not at all).
class PeriodSettingsOwner {
public:
    virtual ~PeriodSettingsOwner() = default;
    virtual PeriodOwnerKind periodOwnerKind() const = 0;
};

class UISelectPeriodTypeDelegate {
public:
    virtual ~UISelectPeriodTypeDelegate() = default;
    virtual void didSelectPeriod(int kind, std::optional<platform::Date> beginDate,
                                 std::optional<platform::Date> endDate) = 0;
};

class UISelectCustomPeriodTypeDelegate {
public:
    virtual ~UISelectCustomPeriodTypeDelegate() = default;
    virtual void didSelectCustomPeriod(platform::Date beginDate, platform::Date endDate) = 0;
};

// A row with a label on the left and an orange date text on the right.
class PeriodTableViewCell : public UIBaseTableViewCell {
public:
    explicit PeriodTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<platform::Label>& labell() const { return labell_; }
    const std::shared_ptr<platform::Label>& dateLabell() const { return dateLabell_; }
    void setLabel(std::string text);
    void setDate(std::string text);

    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override;
    std::string className() const override { return "PeriodTableViewCell"; }

private:
    std::shared_ptr<platform::Label> labell_;
    std::shared_ptr<platform::Label> dateLabell_;
};

class UISelectCustomPeriodTypeViewController : public UIBaseTableViewController,
                                               public UIDateTimeEditViewDelegate {
public:
    static constexpr platform::Rect kDatePanelFrame{7, 252, 306, 216};

    UISelectCustomPeriodTypeViewController();

    const std::shared_ptr<UITextEditTableViewCell>& beginDateCell() const { return beginDateCell_; }
    const std::shared_ptr<UITextEditTableViewCell>& endDateCell() const { return endDateCell_; }
    platform::Date beginDate() const { return beginDate_; }
    platform::Date endDate() const { return endDate_; }
    void setBeginDate(platform::Date date);
    void setEndDate(platform::Date date);
    // True: the dates are stored as the transaction lists' custom period; false (the default):
    // as the budget's; empty: not stored.
    std::optional<bool> transactions() const { return transactions_; }
    void setTransactions(std::optional<bool> transactions) { transactions_ = transactions; }
    std::shared_ptr<UISelectCustomPeriodTypeDelegate> periodDelegate() const {
        return periodDelegate_.lock();
    }
    void setPeriodDelegate(std::weak_ptr<UISelectCustomPeriodTypeDelegate> delegate) {
        periodDelegate_ = std::move(delegate);
    }
    const std::shared_ptr<UIDateTimeEditView>& dateView() const { return dateView_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void backButtonClick() override;
    void closeDateView();
    void dateTimeValueChanges(UIDateTimeEditView& panel, platform::Date date) override;

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 2; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    // A new panel for the begin (tag 0) or end (tag 1) date, limited by the other date.
    void openDateView(int tag, bool animated);
    void showDates();

    std::shared_ptr<UITextEditTableViewCell> beginDateCell_;
    std::shared_ptr<UITextEditTableViewCell> endDateCell_;
    platform::Date beginDate_;
    platform::Date endDate_;
    std::shared_ptr<UIDateTimeEditView> dateView_;
    std::optional<bool> transactions_ = false;
    std::weak_ptr<UISelectCustomPeriodTypeDelegate> periodDelegate_;
};

class UISelectPeriodTypeViewController : public UIBaseTableViewController,
                                         public UISelectCustomPeriodTypeDelegate {
public:
    UISelectPeriodTypeViewController();

    const std::vector<std::int32_t>& items() const { return items_; }
    void setItems(std::vector<std::int32_t> items) { items_ = std::move(items); }
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int kind) { selectedIndex_ = kind; }
    std::optional<platform::Date> beginDate() const { return beginDate_; }
    void setBeginDate(std::optional<platform::Date> date) { beginDate_ = date; }
    std::optional<platform::Date> endDate() const { return endDate_; }
    void setEndDate(std::optional<platform::Date> date) { endDate_ = date; }
    std::shared_ptr<UISelectPeriodTypeDelegate> periodDelegate() const {
        return periodDelegate_.lock();
    }
    void setPeriodDelegate(std::weak_ptr<UISelectPeriodTypeDelegate> delegate) {
        periodDelegate_ = std::move(delegate);
    }
    // Who opened the screen, from the screen below it on the navigation stack.
    PeriodOwnerKind ownerKind() const;

    void viewDidLoad() override;
    void backButtonClick() override;
    void didSelectCustomPeriod(platform::Date beginDate, platform::Date endDate) override;

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override {
        return static_cast<int>(items_.size());
    }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::vector<std::int32_t> items_;
    int selectedIndex_ = 2;
    std::optional<platform::Date> beginDate_;
    std::optional<platform::Date> endDate_;
    std::weak_ptr<UISelectPeriodTypeDelegate> periodDelegate_;
};

// The open profile's settings, if a profile is open.
std::shared_ptr<SettingsHandler> openProfileSettings();

} // namespace ledrix
