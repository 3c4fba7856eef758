// The month calendar of the bills tab: six weeks of seven days under the weekday titles, with a
// coloured mark on days that have overdue (red), due (blue) or paid (green) bills, a frame
// around today, and selection of one day (tap), a range (drag) or the whole month (double tap).
//
//   auto calendar = UIBillsCalendarView::make({10, 49, 300, 220});
//   calendar->setDelegate(screen);
//   calendar->setDate(PeriodMethods::today(), false);
//   for (auto& cell : calendar->cells()) cell->setShowRed(hasOverdue(cell->date()));
//   calendar->redraw();
//
// UIBillsCalendarCell is one day (drawn by the grid), UIBillsCalendarGridView the drawn grid
// with its touches, UIBillsCalendarView the container that turns pages and talks to the
// delegate. Selection changes are reported at the end of a gesture and after the month changed,
// never while a finger moves. A drag starts only from a day that was hit: a touch that begins
// between the title strip and the first row, or on no day, selects nothing, and a later move of
// that finger changes nothing.
#pragma once

#include "platform/foundation/date.h"
#include "platform/uikit/control.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ImageView;
}

namespace ledrix {

class UIBillsCalendarCell;

class UIBillsCalendarCellDelegate {
public:
    virtual ~UIBillsCalendarCellDelegate() = default;
    virtual void calendarCellSelectionChanged(UIBillsCalendarCell& cell) = 0;
};

class UIBillsCalendarCell {
public:
    UIBillsCalendarCell();

    void setDelegate(UIBillsCalendarCellDelegate* delegate) { delegate_ = delegate; }
    const platform::Rect& frame() const { return frame_; }
    void setFrame(const platform::Rect& frame) { frame_ = frame; }
    platform::Date date() const { return date_; }
    void setDate(platform::Date date) { date_ = date; }
    bool selected() const { return selected_; }
    // Tells the delegate only when the value changes.
    void setSelected(bool selected);
    bool isOtherPeriod() const { return isOtherPeriod_; }
    void setIsOtherPeriod(bool other) { isOtherPeriod_ = other; }
    bool showBlue() const { return showBlue_; }
    void setShowBlue(bool show) { showBlue_ = show; }
    bool showGreen() const { return showGreen_; }
    void setShowGreen(bool show) { showGreen_ = show; }
    bool showRed() const { return showRed_; }
    void setShowRed(bool show) { showRed_ = show; }
    // 0 every mark, 1 only red, 2 only blue, 3 only green.
    int cellType() const { return cellType_; }
    void setCellType(int type) { cellType_ = type; }
    // The one mark drawn ("markerRed.png", "markerBlue.png", "markerGreen.png"), or empty.
    std::string markerImageName() const;

    void draw(platform::GraphicsContext& context) const;

private:
    UIBillsCalendarCellDelegate* delegate_ = nullptr;
    platform::Rect frame_;
    platform::Date date_;
    bool selected_ = false;
    bool isOtherPeriod_ = false;
    bool showBlue_ = false;
    bool showGreen_ = false;
    bool showRed_ = false;
    int cellType_ = 0;
};

class UIBillsCalendarGridView : public platform::Control, public UIBillsCalendarCellDelegate {
public:
    static constexpr int kCellCount = 42;
    static constexpr double kTitleHeight = 17;

    explicit UIBillsCalendarGridView(const platform::Rect& frame);

    // Shows the month of the date; the same date again changes nothing.
    void setDate(platform::Date date);
    const std::vector<std::shared_ptr<UIBillsCalendarCell>>& cells() const { return cells_; }
    std::vector<std::shared_ptr<UIBillsCalendarCell>> selectedCells() const;
    std::vector<std::shared_ptr<UIBillsCalendarCell>> currentPeriodCells() const;
    std::shared_ptr<UIBillsCalendarCell> cellByDate(platform::Date date) const;
    // Deselects every cell and redraws; reports nothing.
    void clearSelectedArray();
    // Selects the cells from the day of `from` to the day of `to`; reports nothing.
    void selectCellsFrom(platform::Date from, platform::Date to);
    platform::Date beginPeriodDate() const { return beginPeriodDate_; }
    platform::Date endPeriodDate() const { return endPeriodDate_; }
    // The titles in column order, from the calendar's first weekday, in the language shown now.
    std::vector<std::string> weekDayTitles() const;
    platform::Size cellSize() const;

    void calendarCellSelectionChanged(UIBillsCalendarCell& cell) override;
    void layoutSubviews() override;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "UIBillsCalendarGridView"; }
    void describe(platform::ViewDescription& description) const override;

private:
    void calculateDates();
    void reportSelectionIfChanged();
    int cellIndexAtPoint(platform::Point point) const;

    std::vector<std::shared_ptr<UIBillsCalendarCell>> cells_;
    platform::Date beginPeriodDate_;
    platform::Date endPeriodDate_;
    // The cell where the current drag began; none when the touch began on no cell.
    std::optional<int> firstSelectedIndex_;
    std::optional<platform::Date> selectedDate_;
    bool selectionChanged_ = false;
};

class UIBillsCalendarView;

class UIBillsCalendarViewDelegate {
public:
    virtual ~UIBillsCalendarViewDelegate() = default;
    virtual void calendarViewSelectedCellsChanged(UIBillsCalendarView& calendar) = 0;
    virtual void calendarViewPeriodChanged(UIBillsCalendarView& calendar) = 0;
};

class UIBillsCalendarView : public platform::Control {
public:
    // Made through make(), which connects the grid's selection reports.
    explicit UIBillsCalendarView(const platform::Rect& frame);
    static std::shared_ptr<UIBillsCalendarView> make(const platform::Rect& frame);

    std::shared_ptr<UIBillsCalendarViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIBillsCalendarViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    bool calendarShow() const { return calendarShow_; }
    void setCalendarShow(bool show) { setCalendarShow(show, true); }
    void setCalendarShow(bool show, bool animated);
    // Turns to the month of the date; animated, a page curl to another month that the delegate
    // hears of.
    void setDate(platform::Date date, bool animated);
    platform::Date beginPeriodDate() const { return gridView_->beginPeriodDate(); }
    platform::Date endPeriodDate() const { return gridView_->endPeriodDate(); }
    platform::Date firstCalendarDate() const;
    platform::Date lastCalendarDate() const;
    const std::vector<std::shared_ptr<UIBillsCalendarCell>>& cells() const {
        return gridView_->cells();
    }
    std::vector<std::shared_ptr<UIBillsCalendarCell>> selectedCells() const {
        return gridView_->selectedCells();
    }
    std::vector<std::shared_ptr<UIBillsCalendarCell>> currentPeriodCells() const {
        return gridView_->currentPeriodCells();
    }
    void setCalendarCellType(int type);
    void redraw();
    const std::shared_ptr<UIBillsCalendarGridView>& gridView() const { return gridView_; }
    const std::shared_ptr<platform::ImageView>& backgroundView() const { return backgroundView_; }

    void gridViewSelectedChanged();
    void layoutSubviews() override;
    std::string className() const override { return "UIBillsCalendarView"; }

private:
    std::weak_ptr<UIBillsCalendarViewDelegate> delegate_;
    std::shared_ptr<UIBillsCalendarGridView> gridView_;
    bool calendarShow_ = true;
    std::shared_ptr<platform::ImageView> backgroundView_;
};

} // namespace ledrix
