/*
 * Converts a budget plan line's amount by its currency's rate, duplicates the line, and carries it
 * through a keyed archive. The category travels as its key alone, while the rule, currency, class
 * and payee travel as records. A copy shares the last three with its source but gets a rule of its
 * own.
 */
#include "store/plan_item.h"

#include "store/class_type.h"
#include "store/currency.h"
#include "store/payee.h"
#include "store/periodicity.h"

namespace ledrix {

double PlanItem::defaultCurrencySum() const {
    // A line without a currency counts at rate 1; a sum of 300 at rate 1.5 gives 200.
    return sum_ / (currency_ ? currency_->rate() : 1.0);
}

std::shared_ptr<PlanItem> PlanItem::copyPlanItem() const {
    auto copied = std::make_shared<PlanItem>();
    copied->setName(name());
    copied->sum_ = sum_;
    copied->parentPrimaryKey_ = parentPrimaryKey_;
    copied->isIncome_ = isIncome_;
    copied->classType_ = classType_;
    copied->payee_ = payee_;
    copied->currency_ = currency_;
    copied->beginDate_ = beginDate_;
    copied->endDate_ = endDate_;
    // A separate rule object, so that changing the copy's rule leaves the source's alone. A source
    // without a rule yields the default one, monthly with count 1, so the copy always has a rule.
    auto rule = std::make_shared<Periodicity>();
    if (periodicity_) {
        rule->setPeriodicityType(periodicity_->periodicityType());
        rule->setIsCustom(periodicity_->isCustom());
        rule->setCount(periodicity_->count());
    }
    copied->periodicity_ = rule;
    return copied;
}

void PlanItem::encodeWithCoder(platform::Coder& coder) const {
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(parentPrimaryKey_, "parentPrimaryKey");
    coder.encodeDouble(sum_, "sum");
    coder.encodeObject(beginDate_, "beginDate");
    coder.encodeObject(endDate_, "endDate");
    coder.encodeObject(periodicity_, "periodicity");
    coder.encodeBool(isIncome_, "isIncome");
    coder.encodeObject(currency_, "currency");
    coder.encodeObject(classType_, "classType");
    coder.encodeObject(payee_, "payee");
}

void PlanItem::initWithCoder(platform::Coder& coder) {
    BaseSyncObject::initWithCoder(coder);
    parentPrimaryKey_ = coder.decodeStringForKey("parentPrimaryKey").value_or("");
    sum_ = decodeFiniteDouble(coder, "sum");
    beginDate_ = coder.decodeDateForKey("beginDate");
    endDate_ = coder.decodeDateForKey("endDate");
    periodicity_ = coder.decodeRecordForKey<Periodicity>("periodicity");
    isIncome_ = coder.decodeBoolForKey("isIncome");
    currency_ = coder.decodeRecordForKey<Currency>("currency");
    classType_ = coder.decodeRecordForKey<ClassType>("classType");
    payee_ = coder.decodeRecordForKey<Payee>("payee");
}

} // namespace ledrix
