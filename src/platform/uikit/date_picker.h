// A date picker: wheels for choosing a day (month, day and year, in the order of the locale's
// short dates) or a time of day (hour, minute, and AM/PM where the locale uses a 12-hour clock).
// A person's turn of a wheel changes the date and sends the value-changed event; the date never
// leaves the minimum and maximum dates: a turn past a limit springs back to it.
//
//   auto picker = std::make_shared<platform::DatePicker>(platform::Rect{0, 244, 320, 216});
//   picker->setDatePickerMode(platform::DatePickerMode::Date);
//   picker->setMaximumDate(platform::Date::now());
//   picker->addTarget(panel, &DateTimeEditView::datePickerValueChanged,
//                     platform::ControlEventValueChanged);
//
// The date mode keeps the time of day of the date, the time mode its day; turning the month to
// one with fewer days keeps the day within it (31 January → February gives its last day). The
// year wheel runs from 1900 to 2100, widened to reach the limits.
#pragma once

#include "platform/foundation/calendar.h"
#include "platform/foundation/date.h"
#include "platform/foundation/locale.h"
#include "platform/uikit/control.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class PickerView;

enum class DatePickerMode { Time, Date };

class DatePicker : public Control {
public:
    // What each wheel shows.
    enum class Column { Month, Day, Year, Hour, Minute, Meridiem };

    explicit DatePicker(const Rect& frame = {0, 0, 320, 216});
    ~DatePicker() override;

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode);
    Date date() const { return date_; }
    // Kept within the limits.
    void setDate(Date date) { setDate(date, false); }
    void setDate(Date date, bool animated);
    const std::optional<Date>& minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<Date> date);
    const std::optional<Date>& maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<Date> date);
    const TimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(const TimeZone& zone);
    const Locale& locale() const { return locale_; }
    void setLocale(const Locale& locale);

    // The wheels, for tests and the screens that place views over them.
    const std::shared_ptr<PickerView>& pickerView() const { return picker_; }
    const std::vector<Column>& columns() const { return columns_; }
    std::string titleForRowInColumn(int row, Column column) const;

    void layoutSubviews() override;

    // --- From the wheels -----------------------------------------------------------------------
    int rowsInColumn(Column column) const;
    void wheelChanged();

private:
    class Wheels;

    void rebuildColumns();
    void showDate(bool animated);
    Date clamped(Date date) const;
    int firstYear() const;
    int lastYear() const;
    bool twelveHourClock() const;

    DatePickerMode mode_ = DatePickerMode::Date;
    Date date_;
    std::optional<Date> minimumDate_;
    std::optional<Date> maximumDate_;
    TimeZone timeZone_;
    Locale locale_;
    std::vector<Column> columns_;
    std::vector<std::string> monthNames_;
    std::shared_ptr<Wheels> wheels_;
    std::shared_ptr<PickerView> picker_;
};

} // namespace platform
