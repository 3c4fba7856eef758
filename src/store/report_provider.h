// ReportProvider: the report context of the open profile, the choices a report screen hands to
// the report data beside the report filter of the settings: a class, an account, a payee, a
// transaction type, a category, the period and the period shown, and the key of the component
// being looked at. The data store makes one, empty, when it opens and keeps it while it is open.
//
//   if (auto context = dataStoreOf(provider)->reportProvider())
//       context->setClassType(business);          // the asset cash flow counts this class only
//
// The context only holds values; nothing in it is stored or archived.
#pragma once

#include "platform/foundation/date.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ledrix {

class Balance;
class Categories;
class ClassType;
class Payee;
class TransactionType;

class ReportProvider {
public:
    // The period is the current month: its first day to the start of its last day.
    ReportProvider();
    ReportProvider(platform::Date beginDate, platform::Date endDate);

    std::shared_ptr<ClassType> classType() const;
    void setClassType(std::shared_ptr<ClassType> classType);
    std::shared_ptr<Balance> cashFlow() const;
    void setCashFlow(std::shared_ptr<Balance> account);
    std::shared_ptr<Payee> payee() const;
    void setPayee(std::shared_ptr<Payee> payee);
    std::shared_ptr<TransactionType> transactionType() const;
    void setTransactionType(std::shared_ptr<TransactionType> type);
    std::shared_ptr<Categories> category() const;
    void setCategory(std::shared_ptr<Categories> category);

    platform::Date beginDate() const;
    void setBeginDate(platform::Date date);
    // The start of the period's last day.
    platform::Date endDate() const;
    void setEndDate(platform::Date date);
    platform::Date beginViewDate() const;
    void setBeginViewDate(platform::Date date);
    platform::Date endViewDate() const;
    void setEndViewDate(platform::Date date);

    std::optional<std::string> componentPrimaryKey() const;
    void setComponentPrimaryKey(std::optional<std::string> key);

private:
    // Screens set the context on the main thread while the report data reads it on the loading
    // queue.
    mutable std::mutex mutex_;
    std::shared_ptr<ClassType> classType_;
    std::shared_ptr<Balance> cashFlow_;
    std::shared_ptr<Payee> payee_;
    std::shared_ptr<TransactionType> transactionType_;
    std::shared_ptr<Categories> category_;
    platform::Date beginDate_;
    platform::Date endDate_;
    platform::Date beginViewDate_;
    platform::Date endViewDate_;
    std::optional<std::string> componentPrimaryKey_;
};

} // namespace ledrix
