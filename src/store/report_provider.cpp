/*
 * Holds the current report choices behind one mutex. A macro generates a getter and a setter for
 * each field, and every one of them takes the lock for its single field, so screens and the
 * loading queue can use the same object at once.
 */
#include "store/report_provider.h"

#include "store/settings_lookup.h"

namespace ledrix {

// The default month is read once, here; a context kept past the end of the month keeps its old
// dates until a setter changes them.
ReportProvider::ReportProvider()
    : ReportProvider(settingsLookup()->defaultMonthBeginDate(),
                     settingsLookup()->defaultMonthEndDate()) {}

// The period shown starts equal to the period itself, but the two are separate fields afterwards:
// setBeginDate does not move beginViewDate_.
ReportProvider::ReportProvider(platform::Date beginDate, platform::Date endDate)
    : beginDate_(beginDate), endDate_(endDate), beginViewDate_(beginDate), endViewDate_(endDate) {}

// Getters return a copy, so the caller can go on using it after the lock is released. Two getters
// called in a row lock separately, and a setter may run between them.
#define LEDRIX_REPORT_CONTEXT_FIELD(Type, getter, setter, field)                                   \
    Type ReportProvider::getter() const {                                                          \
        std::lock_guard lock(mutex_);                                                              \
        return field;                                                                              \
    }                                                                                              \
    void ReportProvider::setter(Type value) {                                                      \
        std::lock_guard lock(mutex_);                                                              \
        field = std::move(value);                                                                  \
    }

LEDRIX_REPORT_CONTEXT_FIELD(std::shared_ptr<ClassType>, classType, setClassType, classType_)
LEDRIX_REPORT_CONTEXT_FIELD(std::shared_ptr<Balance>, cashFlow, setCashFlow, cashFlow_)
LEDRIX_REPORT_CONTEXT_FIELD(std::shared_ptr<Payee>, payee, setPayee, payee_)
LEDRIX_REPORT_CONTEXT_FIELD(std::shared_ptr<TransactionType>, transactionType, setTransactionType,
                            transactionType_)
LEDRIX_REPORT_CONTEXT_FIELD(std::shared_ptr<Categories>, category, setCategory, category_)
LEDRIX_REPORT_CONTEXT_FIELD(platform::Date, beginDate, setBeginDate, beginDate_)
LEDRIX_REPORT_CONTEXT_FIELD(platform::Date, endDate, setEndDate, endDate_)
LEDRIX_REPORT_CONTEXT_FIELD(platform::Date, beginViewDate, setBeginViewDate, beginViewDate_)
LEDRIX_REPORT_CONTEXT_FIELD(platform::Date, endViewDate, setEndViewDate, endViewDate_)
LEDRIX_REPORT_CONTEXT_FIELD(std::optional<std::string>, componentPrimaryKey, setComponentPrimaryKey,
                            componentPrimaryKey_)

#undef LEDRIX_REPORT_CONTEXT_FIELD

} // namespace ledrix
