// The two drawn controls at the top of the bills tab.
//
// PayCuePeriodView shows the month the bills cover, with arrows to the previous and next month,
// or the range of days picked in the month calendar, with a clear button (a tap anywhere on the
// bar clears the range too). It tells its delegate of a month changed by an arrow and of a
// cleared range; periods set from outside are not reported.
//
// PayCueSegmentedControll is the four-segment filter of the bills list: all, overdue, due soon,
// paid. A touch that begins in another segment selects it and sends value-changed; a touch
// outside every segment changes nothing.
//
//   auto bar = std::make_shared<PayCuePeriodView>(platform::Rect{65, 11, 190, 30});
//   bar->setDelegate(screen);
//   bar->selectCalendarPeriodWithBeginDate(firstDay, lastDay);   // range look, arrows hidden
#pragma once

#include "platform/foundation/date.h"
#include "platform/uikit/control.h"
#include "platform/uikit/view.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

namespace ledrix {

class UICustomButton;

class PayCuePeriodViewDelegate {
public:
    virtual ~PayCuePeriodViewDelegate() = default;
    // The month was changed with an arrow.
    virtual void periodValueChange() = 0;
    // The picked range was cleared.
    virtual void clearCalendarPeriod() = 0;
};

class PayCuePeriodView : public platform::View {
public:
    // Made through make(), which connects the buttons.
    explicit PayCuePeriodView(const platform::Rect& frame);
    static std::shared_ptr<PayCuePeriodView> make(const platform::Rect& frame);

    platform::Date beginDate() const { return beginDate_; }
    void setBeginDate(platform::Date date) { beginDate_ = date; }
    platform::Date endDate() const { return endDate_; }
    void setEndDate(platform::Date date) { endDate_ = date; }
    const std::optional<platform::Date>& dateByMonth() const { return dateByMonth_; }
    std::shared_ptr<PayCuePeriodViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PayCuePeriodViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The title: the month and year, or the picked range.
    void reloadText();
    static std::string calendarMonthTitle(platform::Date date);
    static std::string calendarDateTitle(platform::Date begin, platform::Date end);

    void leftButtonClick();
    void rightButtonClick();
    void clearButtonClick();
    // YES: the range look (clear button and whole-bar button, no arrows).
    void setHideForCustomFiler(bool hide);
    bool showsRange() const { return dateByMonth_.has_value(); }
    void selectPeriodWithBeginDate(platform::Date begin, platform::Date end);
    void selectCalendarPeriodWithBeginDate(std::optional<platform::Date> begin,
                                           std::optional<platform::Date> end);

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Button>& leftButton() const { return leftButton_; }
    const std::shared_ptr<platform::Button>& rightButton() const { return rightButton_; }
    const std::shared_ptr<UICustomButton>& clearButton() const { return clearButton_; }
    const std::shared_ptr<platform::Button>& backgroundButton() const { return backgroundButton_; }

    void layoutSubviews() override;
    std::string className() const override { return "PayCuePeriodView"; }

private:
    // Back to the month of dateByMonth, beginDate or now, whichever is present first.
    void returnToMonth();

    platform::Date beginDate_;
    platform::Date endDate_;
    std::optional<platform::Date> dateByMonth_;
    std::weak_ptr<PayCuePeriodViewDelegate> delegate_;
    std::shared_ptr<platform::ImageView> backgroundImageView_;
    std::shared_ptr<platform::ImageView> leftImageView_;
    std::shared_ptr<platform::ImageView> rightImageView_;
    std::shared_ptr<platform::Button> leftButton_;
    std::shared_ptr<platform::Button> rightButton_;
    std::shared_ptr<UICustomButton> clearButton_;
    std::shared_ptr<platform::Button> backgroundButton_;
    std::shared_ptr<platform::Label> titleLabel_;
};

class PayCueSegmentedControll : public platform::Control {
public:
    enum Filter { kAll = 0, kOverdue = 1, kDueSoon = 2, kPaid = 3 };

    explicit PayCueSegmentedControll(const platform::Rect& frame);

    int selectedIndex() const { return selectedIndex_; }
    // Stores the index and redraws; sends no event.
    void setSelectedIndex(int index);
    // The segment under a point of the control, or -1 outside all four.
    int segmentAtPoint(platform::Point point) const;
    static std::string titleKeyForSegment(int index);

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "PayCueSegmentedControll"; }
    void describe(platform::ViewDescription& description) const override;

private:
    double segmentWidth() const;

    int selectedIndex_ = 0;
};

} // namespace ledrix
