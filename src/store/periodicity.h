// The repeat rule of a planned or automatic transaction and of a budget plan line: every month,
// every week, every 3 months until a date. It has a primary key and a keyed archive but is not
// synchronised on its own: it travels inside the archive of the transaction or plan line that
// owns it, and its row lives in table `periodicity` (read and written by PeriodicityLogic).
//
//   auto rule = std::make_shared<Periodicity>();      // monthly, count 1, no end
//   rule->setPeriodicityType(Periodicity::kWeekly);
//   rule->setIsCustom(true);
//   rule->setCount(2);
//   rule->description();                              // "2 x Weekly"
//
// The date questions of a rule (next occurrence, latest occurrence up to a date) are asked
// through logic/periodicity_dates.h, which steps dates by the period rules.
#pragma once

#include "store/base_object.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

class PeriodicityLogic;

class Periodicity : public BaseObject {
public:
    // The store's logic object for rules (BaseProvider::getLogicForType<Periodicity>).
    using Logic = PeriodicityLogic;

    // Repeat types as rules store them. Type 3 is no longer offered; rules of that type, and of
    // any unknown type, do not repeat.
    static constexpr std::int32_t kNone = 0;
    static constexpr std::int32_t kDaily = 1;
    static constexpr std::int32_t kWeekly = 2;
    static constexpr std::int32_t kRetired = 3;
    static constexpr std::int32_t kMonthly = 4;
    static constexpr std::int32_t kYearly = 5;

    // The period-bar kinds a rule maps to (the shared period bar's 0 day ... 4 custom period).
    static constexpr int kFiltrDay = 0;
    static constexpr int kFiltrWeek = 1;
    static constexpr int kFiltrMonth = 2;
    static constexpr int kFiltrYear = 3;
    static constexpr int kFiltrCustom = 4;

    // The unit of a rule that does not repeat.
    static constexpr platform::CalendarUnit kNoCalendarUnit =
        static_cast<platform::CalendarUnit>(2147483647);

    // A new rule: monthly, not custom, count 1, no end date.
    Periodicity();
    explicit Periodicity(std::string primaryKey);

    std::string className() const override { return "Periodicity"; }
    // The logic class that reads and writes rules.
    static std::string getClassLogic() { return "PeriodicityLogic"; }

    // Keyed archive: "primaryKey", then "periodicityType", "isCustom", "count" and "endDate"
    // (the date itself). Values the rule treats as not repeating (an unknown type, a count below
    // 1) are kept as received.
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;
    static void registerArchiveClass();

    std::int32_t periodicityType() const { return periodicityType_; }
    void setPeriodicityType(std::int32_t type) { periodicityType_ = type; }
    bool isCustom() const { return isCustom_; }
    void setIsCustom(bool custom) { isCustom_ = custom; }
    std::int32_t count() const { return count_; }
    void setCount(std::int32_t count) { count_ = count; }
    const std::optional<platform::Date>& endDate() const { return endDate_; }
    void setEndDate(std::optional<platform::Date> endDate) { endDate_ = endDate; }

    // The calendar unit of a type: day, week, month or year, else kNoCalendarUnit.
    static platform::CalendarUnit convertPeriodicityType(std::int32_t type);
    // The period-bar kind of this rule; a custom rule is always a custom period.
    int convertPeriodicityTypeToFiltr() const;
    // The localized title of a type; types without a title of their own give "never".
    static std::string convertPeriodicityTypeToString(std::int32_t type);
    // The type whose localized title is the text: daily, weekly, monthly or yearly; else none.
    static std::int32_t convertStringToPeriodicityType(std::string_view text);
    // The title of this rule's type (empty for types without one), "%i x %@" for a custom rule.
    std::string description() const;

private:
    std::int32_t periodicityType_ = kMonthly;
    bool isCustom_ = false;
    std::int32_t count_ = 1;
    std::optional<platform::Date> endDate_;
};

} // namespace ledrix
