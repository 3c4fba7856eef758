// PlanItem: one budget plan line: a category planned at an amount per period of a repeat rule,
// from a begin date to an optional end date. Stored in table `planItem`, synchronised between
// devices; its archive carries its class, payee, currency and repeat rule along. The date and
// proration questions of a line are answered by logic/plan_item_periods.h.
//
//   auto line = std::make_shared<PlanItem>();
//   line->setParentPrimaryKey(food->primaryKey());
//   line->setSum(300);                                // per month, the default rule
#pragma once

#include "store/base_object.h"

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class ClassType;
class Currency;
class Payee;
class Periodicity;
class PlanItemLogic;

class PlanItem : public BaseSyncObject {
public:
    using Logic = PlanItemLogic;

    // No references, sum 0, income.
    PlanItem() = default;
    explicit PlanItem(std::string primaryKey) : BaseSyncObject(std::move(primaryKey)) {}
    std::string className() const override { return "PlanItem"; }

    // The category's key; empty plans the transactions without a category.
    const std::string& parentPrimaryKey() const { return parentPrimaryKey_; }
    void setParentPrimaryKey(std::string key) { parentPrimaryKey_ = std::move(key); }
    double sum() const { return sum_; }
    void setSum(double sum) { sum_ = sum; }
    const std::optional<platform::Date>& beginDate() const { return beginDate_; }
    void setBeginDate(std::optional<platform::Date> date) { beginDate_ = date; }
    // None: the line runs on without end.
    const std::optional<platform::Date>& endDate() const { return endDate_; }
    void setEndDate(std::optional<platform::Date> date) { endDate_ = date; }
    const std::shared_ptr<Periodicity>& periodicity() const { return periodicity_; }
    void setPeriodicity(std::shared_ptr<Periodicity> rule) { periodicity_ = std::move(rule); }
    bool isIncome() const { return isIncome_; }
    void setIsIncome(bool income) { isIncome_ = income; }
    const std::shared_ptr<Currency>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }
    const std::shared_ptr<ClassType>& classType() const { return classType_; }
    void setClassType(std::shared_ptr<ClassType> classType) { classType_ = std::move(classType); }
    const std::shared_ptr<Payee>& payee() const { return payee_; }
    void setPayee(std::shared_ptr<Payee> payee) { payee_ = std::move(payee); }

    // `sum` divided by the line currency's rate.
    double defaultCurrencySum() const;
    // A new unsaved line with a new key and a new rule (new key, no end) of the same type,
    // custom flag and count; the other fields copied.
    std::shared_ptr<PlanItem> copyPlanItem() const;
    bool canUseDeletedElements() const { return true; }

    // The base keys, then "parentPrimaryKey", "sum", "beginDate", "endDate", "periodicity",
    // "isIncome", "currency", "classType", "payee".
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

private:
    std::string parentPrimaryKey_;
    double sum_ = 0;
    std::optional<platform::Date> beginDate_;
    std::optional<platform::Date> endDate_;
    std::shared_ptr<Periodicity> periodicity_;
    bool isIncome_ = true;
    std::shared_ptr<Currency> currency_;
    std::shared_ptr<ClassType> classType_;
    std::shared_ptr<Payee> payee_;
};

} // namespace ledrix
