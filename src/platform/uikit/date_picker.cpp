/*
 * Keeps one date and a set of wheels that show and edit parts of it. A wheel's component number is
 * an index into columns_, which the Wheels adapter, showDate() and wheelChanged() share to know
 * what that wheel stands for. The setters for mode, locale and limits rebuild or reload the wheels
 * before showDate() turns them to the date. A turned wheel goes the other way, through Wheels to
 * wheelChanged(), which composes a date, limits it and sends the value-changed event.
 */
#include "platform/uikit/date_picker.h"

#include "platform/foundation/date_formatter.h"
#include "platform/uikit/picker_view.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;

// Gregorian rule: 2000 is a leap year because 400 divides it, 1900 is not because 100 divides it
// and 400 does not.
bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked. February 2024 gives 29, February
// 2023 gives 28.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Day and time units are read in both modes, so a date composed from them carries over the part
// that has no wheel.
constexpr CalendarUnit kShownUnits = CalendarUnit::year | CalendarUnit::month | CalendarUnit::day |
                                     CalendarUnit::hour | CalendarUnit::minute |
                                     CalendarUnit::second;

} // namespace

// The wheels' data source and delegate, answering for the picker.
class DatePicker::Wheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    explicit Wheels(DatePicker& picker) : picker_(&picker) {}
    // Cuts the link back to the picker; from then on the component and row counts are 0 and
    // selections are ignored.
    void detach() { picker_ = nullptr; }

    int numberOfComponentsInPickerView(PickerView&) override {
        return picker_ ? static_cast<int>(picker_->columns_.size()) : 0;
    }
    int pickerViewNumberOfRowsInComponent(PickerView&, int component) override {
        return picker_ ? picker_->rowsInColumn(column(component)) : 0;
    }
    // The month wheel is the widest, as its titles are names. A date row adds up to 130 + 56 + 84
    // = 270 points, which fits the default width of 320.
    std::optional<double> pickerViewWidthForComponent(PickerView&, int component) override {
        switch (column(component)) {
        case Column::Month:
            return 130.0;
        case Column::Day:
            return 56.0;
        case Column::Year:
            return 84.0;
        case Column::Hour:
        case Column::Minute:
        case Column::Meridiem:
            return 76.0;
        }
        return std::nullopt;
    }
    std::optional<std::string> pickerViewTitleForRowForComponent(PickerView&, int row,
                                                                 int component) override {
        if (!picker_)
            return std::nullopt;
        return picker_->titleForRowInColumn(row, column(component));
    }
    // Row and component go unused, because wheelChanged() reads the selections of the whole set of
    // wheels together.
    void pickerViewDidSelectRowInComponent(PickerView&, int, int) override {
        if (picker_)
            picker_->wheelChanged();
    }

private:
    // The component must be a valid index into columns_, the same vector that gives the number of
    // components.
    Column column(int component) const {
        return picker_->columns_[static_cast<std::size_t>(component)];
    }
    DatePicker* picker_; // the picker owns this object
};

DatePicker::DatePicker(const Rect& frame)
    : Control(frame), date_(Date::now()), timeZone_(TimeZone::defaultTimeZone()),
      locale_(Locale::currentLocale()) {
    setBackgroundColor(Color::clearColor());
    wheels_ = std::make_shared<Wheels>(*this);
    picker_ = std::make_shared<PickerView>(bounds());
    picker_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    picker_->setShowsSelectionIndicator(true);
    // The columns must exist before the data source is attached, since the counts and titles come
    // from them. showDate() comes last, when there are rows to select.
    rebuildColumns();
    picker_->setDataSource(wheels_);
    picker_->setDelegate(wheels_);
    addSubview(picker_);
    showDate(false);
}

DatePicker::~DatePicker() {
    // pickerView() hands out a shared pointer, so the picker view can outlive this object, to
    // which the wheels hold a plain pointer.
    wheels_->detach();
}

void DatePicker::setDatePickerMode(DatePickerMode mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    // The order matters: new columns, then the reload that makes the picker view ask for them,
    // then showDate(), which selects by index in the new columns.
    rebuildColumns();
    picker_->reloadAllComponents();
    showDate(false);
}

// A date outside the limits becomes the limit it passed. No event is sent from here; that happens
// in wheelChanged().
void DatePicker::setDate(Date date, bool animated) {
    date_ = clamped(date);
    showDate(animated);
}

void DatePicker::setMinimumDate(std::optional<Date> date) {
    minimumDate_ = date;
    // A limit can add years at the top and shift the rows: with a minimum in 1850 the year 2000
    // moves from row 100 to row 150. So the wheels reload before showDate() selects.
    picker_->reloadAllComponents();
    date_ = clamped(date_);
    showDate(false);
}

void DatePicker::setMaximumDate(std::optional<Date> date) {
    maximumDate_ = date;
    picker_->reloadAllComponents();
    date_ = clamped(date_);
    showDate(false);
}

// The moment in date_ stays the same, but its hour and perhaps its day read differently in the new
// zone, so the wheels turn.
void DatePicker::setTimeZone(const TimeZone& zone) {
    timeZone_ = zone;
    showDate(false);
}

void DatePicker::setLocale(const Locale& locale) {
    locale_ = locale;
    // Month names, wheel order and the 12- or 24-hour choice all come from the locale.
    rebuildColumns();
    picker_->reloadAllComponents();
    showDate(false);
}

// The minimum is tested first, so it wins if the two limits are crossed. An unset limit restricts
// nothing.
Date DatePicker::clamped(Date date) const {
    if (minimumDate_ && date < *minimumDate_)
        return *minimumDate_;
    if (maximumDate_ && date > *maximumDate_)
        return *maximumDate_;
    return date;
}

// A minimum in 1850 starts the wheel at 1850, but one in 1950 leaves it at 1900; the years before
// it can be turned to, and clamped() then brings the date back.
int DatePicker::firstYear() const {
    int year = kFirstYear;
    if (minimumDate_)
        year = std::min(
            year, *Calendar(timeZone_, locale_).components(CalendarUnit::year, *minimumDate_).year);
    return year;
}

int DatePicker::lastYear() const {
    int year = kLastYear;
    if (maximumDate_)
        year = std::max(
            year, *Calendar(timeZone_, locale_).components(CalendarUnit::year, *maximumDate_).year);
    return year;
}

// Reads the clock style from the locale's short time pattern: "h:mm a" gives true, "HH:mm" gives
// false.
bool DatePicker::twelveHourClock() const {
    DateFormatter formatter;
    formatter.setLocale(locale_);
    formatter.setDateStyle(DateFormatterStyle::noStyle);
    formatter.setTimeStyle(DateFormatterStyle::shortStyle);
    const std::string pattern = formatter.dateFormat();
    return pattern.find('a') != std::string::npos || pattern.find('h') != std::string::npos;
}

void DatePicker::rebuildColumns() {
    columns_.clear();
    DateFormatter formatter;
    formatter.setLocale(locale_);
    monthNames_ = formatter.monthSymbols();
    // titleForRowInColumn() indexes twelve names, so a list of another length is replaced by the
    // numbers 1 to 12.
    if (monthNames_.size() != 12) {
        monthNames_.clear();
        for (int month = 1; month <= 12; ++month)
            monthNames_.push_back(std::to_string(month));
    }
    if (mode_ == DatePickerMode::Time) {
        columns_ = {Column::Hour, Column::Minute};
        if (twelveHourClock())
            columns_.push_back(Column::Meridiem);
        return;
    }
    // The order of the locale's short dates ("M/d/yy", "dd.MM.yy", "y-MM-dd").
    formatter.setDateStyle(DateFormatterStyle::shortStyle);
    formatter.setTimeStyle(DateFormatterStyle::noStyle);
    const std::string pattern = formatter.dateFormat();
    // An absent letter gets the pattern's length, which sorts it after those found. L is the
    // standalone form of the month.
    auto position = [&](const char* letters) {
        const auto at = pattern.find_first_of(letters);
        return at == std::string::npos ? pattern.size() : at;
    };
    std::vector<std::pair<std::size_t, Column>> order = {{position("ML"), Column::Month},
                                                         {position("d"), Column::Day},
                                                         {position("y"), Column::Year}};
    // "dd.MM.yy" has d at 0, M at 3 and y at 6, which gives day, month, year. Being stable, the
    // sort keeps the listed order for letters that are absent together.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, column] : order)
        columns_.push_back(column);
}

int DatePicker::rowsInColumn(Column column) const {
    switch (column) {
    case Column::Month:
        return 12;
    // The day wheel has 31 rows whatever the month; wheelChanged() pulls back a day past the
    // month's end.
    case Column::Day:
        return 31;
    case Column::Year:
        return lastYear() - firstYear() + 1;
    case Column::Hour:
        return twelveHourClock() ? 12 : 24;
    case Column::Minute:
        return 60;
    case Column::Meridiem:
        return 2;
    }
    return 0;
}

// The titles must agree with the row numbers used in showDate() and wheelChanged(): row 0 is day
// 1, the first year, minute 00, and hour 1 or 00 by clock style.
std::string DatePicker::titleForRowInColumn(int row, Column column) const {
    switch (column) {
    case Column::Month:
        return row >= 0 && row < 12 ? monthNames_[static_cast<std::size_t>(row)] : "";
    case Column::Day:
        return std::to_string(row + 1);
    case Column::Year:
        return std::to_string(firstYear() + row);
    case Column::Hour:
        return twelveHourClock() ? std::to_string(row + 1) : twoDigits(row);
    case Column::Minute:
        return twoDigits(row);
    case Column::Meridiem:
        return row == 0 ? "AM" : "PM";
    }
    return "";
}

void DatePicker::showDate(bool animated) {
    const auto parts = Calendar(timeZone_, locale_).components(kShownUnits, date_);
    const bool twelve = twelveHourClock();
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        int row = 0;
        switch (columns_[static_cast<std::size_t>(c)]) {
        case Column::Month:
            row = parts.month.value_or(1) - 1;
            break;
        case Column::Day:
            row = parts.day.value_or(1) - 1;
            break;
        case Column::Year:
            // With the wheel starting at 1900, the year 2024 is row 124.
            row = parts.year.value_or(kFirstYear) - firstYear();
            break;
        case Column::Hour: {
            const int hour = parts.hour.value_or(0);
            // On a 12-hour clock the rows read 1 to 12, so hours 0 and 12 both land on row 11
            // (titled 12) and hour 13 lands on row 0 (titled 1).
            row = twelve ? (hour % 12 == 0 ? 12 : hour % 12) - 1 : hour;
            break;
        }
        case Column::Minute:
            row = parts.minute.value_or(0);
            break;
        case Column::Meridiem:
            row = parts.hour.value_or(0) >= 12 ? 1 : 0;
            break;
        }
        picker_->selectRowInComponent(row, c, animated);
    }
}

void DatePicker::wheelChanged() {
    // An action sent below may release the last outside reference to the picker, so it holds
    // itself until the method returns.
    auto keep = sharedFromThis();
    Calendar calendar(timeZone_, locale_);
    // Starts from the current date, so units without a wheel keep their values.
    auto parts = calendar.components(kShownUnits, date_);
    const bool twelve = twelveHourClock();
    int hour12 = -1;
    bool afternoon = parts.hour.value_or(0) >= 12;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        const int row = picker_->selectedRowInComponent(c);
        switch (columns_[static_cast<std::size_t>(c)]) {
        case Column::Month:
            parts.month = row + 1;
            break;
        case Column::Day:
            parts.day = row + 1;
            break;
        case Column::Year:
            parts.year = firstYear() + row;
            break;
        case Column::Hour:
            if (twelve)
                hour12 = row + 1;
            else
                parts.hour = row;
            break;
        case Column::Minute:
            parts.minute = row;
            // A turn of either time wheel drops the seconds, so the date falls on the whole minute
            // shown.
            parts.second = 0;
            break;
        case Column::Meridiem:
            afternoon = row == 1;
            break;
        }
    }
    if (twelve && mode_ == DatePickerMode::Time) {
        // Taking 12 modulo 12 makes 12 AM hour 0 and 12 PM hour 12; 3 PM becomes 3 + 12 = 15.
        const int base = hour12 < 0 ? parts.hour.value_or(0) % 12 : hour12 % 12;
        parts.hour = base + (afternoon ? 12 : 0);
    }
    bool adjusted = false;
    if (parts.year && parts.month && parts.day) {
        // The day is cut before composing: 31 with the month turned to April becomes 30.
        const int last = daysInMonth(*parts.year, *parts.month);
        if (*parts.day > last) {
            parts.day = last;
            adjusted = true;
        }
    }
    // If the parts make no date, the old date stays and no event is sent.
    auto composed = calendar.dateFromComponents(parts);
    if (!composed)
        return;
    const Date limited = clamped(*composed);
    date_ = limited;
    // The wheels turn back only when the date differs from what they show. date_ is already set
    // when the event goes out, so a handler reads the new value.
    if (adjusted || limited != *composed)
        showDate(true);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void DatePicker::layoutSubviews() {
    picker_->setFrame(bounds());
}

} // namespace platform
