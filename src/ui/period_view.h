// UIPeriodView: the bar above a list that says which period the list covers. It shows the period
// between a left and a right arrow, steps it back or forward by one unit, and tells its delegate
// of every change it makes; a tap on the text asks the owner to open the period-kind screen. In
// filter mode it shows a filter title with a clear button instead, and a tap on the title acts as
// the clear button.
//
//   auto bar = std::make_shared<UIPeriodView>(platform::Rect{0, 44, 320, 44});
//   bar->setDelegate(screen);
//   bar->addPeriodButtonTarget([weak] { ... open the period-kind screen ... });
//   bar->selectPeriod(settings->filtrPeriod(), settings->periodBeginDate(), ...);
//
// Kinds: 0 day, 1 week, 2 month (the default), 3 year, 4 custom (two dates; steps move both dates
// by the period's length in days). End dates are the start (00:00) of the period's last day. The
// bar stores nothing in the settings: its owners do.
#pragma once

#include "platform/foundation/date.h"
#include "platform/uikit/control.h"
#include "platform/uikit/view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

namespace ledrix {

class UICustomButton;

class UIPeriodViewDelegate {
public:
    virtual ~UIPeriodViewDelegate() = default;
    // After every change of the period made by the bar.
    virtual void periodValueChange() = 0;
};

class UIPeriodView : public platform::View {
public:
    static constexpr int kDay = 0;
    static constexpr int kWeek = 1;
    static constexpr int kMonth = 2;
    static constexpr int kYear = 3;
    static constexpr int kCustom = 4;

    // The current month, kind 2, no filter.
    explicit UIPeriodView(const platform::Rect& frame);

    // Sets the kind and its period: for kinds 0-3 the unit holding `beginDate` (the current one
    // without a date), for kind 4 the two dates as given; then tells the delegate.
    void selectPeriod(int kind, std::optional<platform::Date> beginDate,
                      std::optional<platform::Date> endDate);
    void leftButtonClick();
    void rightButtonClick();
    void periodButtonTap();

    void addPeriodButtonTarget(std::function<void()> action) { periodAction_ = std::move(action); }
    void addClearButtonTarget(platform::Control::Action action, const void* owner = nullptr);
    void createClearButtonIfNeed();

    bool showFilter() const { return showFilter_; }
    void setShowFilter(bool show);
    const std::string& filterTitle() const { return filterTitle_; }
    // Does not refresh the label by itself.
    void setFilterTitle(std::string title) { filterTitle_ = std::move(title); }
    void reloadText();
    // Days of the period, both ends counted.
    int periodLenght() const;
    // The title of a kind; empty for any other number.
    static std::string getItemAtIndex(int kind);

    const std::vector<std::int32_t>& items() const { return items_; }
    void setItems(std::vector<std::int32_t> items) { items_ = std::move(items); }
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int kind) { selectedIndex_ = kind; }
    std::shared_ptr<UIPeriodViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIPeriodViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    platform::Date beginDate() const { return beginDate_; }
    void setBeginDate(platform::Date date) { beginDate_ = date; }
    platform::Date endDate() const { return endDate_; }
    void setEndDate(platform::Date date) { endDate_ = date; }
    int verticalOffset() const { return verticalOffset_; }
    void setVerticalOffset(int offset) { verticalOffset_ = offset; }

    const std::shared_ptr<platform::Button>& leftButton() const { return leftButton_; }
    const std::shared_ptr<platform::Button>& rightButton() const { return rightButton_; }
    const std::shared_ptr<platform::Button>& periodButton() const { return periodButton_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UICustomButton>& clearButton() const { return clearButton_; }
    const std::shared_ptr<platform::ImageView>& leftButtonBackground() const {
        return leftButtonBackground_;
    }
    const std::shared_ptr<platform::ImageView>& rightButtonBackground() const {
        return rightButtonBackground_;
    }

    void layoutSubviews() override;
    std::string className() const override { return "UIPeriodView"; }

private:
    void step(int direction);
    void changed();

    std::vector<std::int32_t> items_;
    int selectedIndex_ = kMonth;
    std::weak_ptr<UIPeriodViewDelegate> delegate_;
    platform::Date beginDate_;
    platform::Date endDate_;
    std::shared_ptr<platform::ImageView> background_;
    std::shared_ptr<platform::ImageView> leftButtonBackground_;
    std::shared_ptr<platform::ImageView> rightButtonBackground_;
    std::shared_ptr<platform::Button> leftButton_;
    std::shared_ptr<platform::Button> rightButton_;
    std::shared_ptr<platform::Button> periodButton_;
    std::shared_ptr<platform::Label> titleLabel_;
    int verticalOffset_ = 7;
    std::shared_ptr<UICustomButton> clearButton_;
    std::function<void()> periodAction_;
    std::string filterTitle_;
    bool showFilter_ = false;
};

} // namespace ledrix
