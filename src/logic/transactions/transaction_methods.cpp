/*
 * Turns a transaction into the texts, the picture and the following dates that the rest of the
 * program shows or logs. Each method reads the linked accounts, category, type and repeat rule and
 * allows for those that are missing. Small helpers supply the fallbacks, while rounding, text
 * fitting and date arithmetic are left to the rule classes. Icons and the default currency come
 * from the data store open at the time of the call, so they can differ once another one is opened.
 */
#include "logic/transactions/transaction_methods.h"

#include "logic/rules/date_with_string.h"
#include "logic/rules/description_methods.h"
#include "logic/rules/period_methods.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/periodicity.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/graphics/image.h"

#include <charconv>

namespace ledrix {
namespace {

std::string nameOf(const std::shared_ptr<Balance>& account) {
    return account ? account->name() : std::string();
}

// A missing account leaves its side empty but keeps the separator, so a transfer with only a first
// account reads "Cash > ".
std::string transferTitle(const Transaction& t) {
    return nameOf(t.cashFlow()) + " > " + nameOf(t.secondCashFlow());
}

// The icon of a record as the open profile names it; none for no name or no icon file.
std::shared_ptr<platform::Image> iconOf(const BaseGuideObject* record) {
    if (!record || record->imageName().empty())
        return nullptr;
    auto store = openDataStore();
    auto provider =
        store ? std::dynamic_pointer_cast<DatabaseProvider>(store->dataProvider()) : nullptr;
    return provider ? provider->getImageByName(record->imageName()) : nullptr;
}

// Types 2, 4 and 5 mean week, month and year. Any other value steps by days, including the 0 that
// the date methods pass for a transaction without a rule.
platform::CalendarUnit unitOfRule(std::int32_t periodicityType) {
    switch (periodicityType) {
    case 2:
        return platform::CalendarUnit::week;
    case 4:
        return platform::CalendarUnit::month;
    case 5:
        return platform::CalendarUnit::year;
    default:
        return platform::CalendarUnit::day;
    }
}

// How many steps one occurrence is: the rule's count for a custom rule, else one.
int stepsOfRule(const Transaction& t) {
    const auto& rule = t.periodicity();
    return rule && rule->isCustom() && rule->count() > 1 ? rule->count() : 1;
}

// Writes 12.5 as "12.500000" whatever the locale. A value too long for the buffer, such as 1e60
// with its 68 characters, comes out as "nan".
std::string fixedSix(double value) {
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string("nan");
}

// Only a present title is joined with the description and fitted to the width. A description alone
// is returned at full length, and the type's name stands in when both are missing.
std::string fittedTitle(std::optional<std::string> title, Transaction& t,
                        const platform::Font& font, double width) {
    const std::string part = t.descriptionStringForTitle();
    if (!title && part.empty())
        return t.transactionType() ? t.transactionType()->name() : std::string();
    if (!title)
        return part;
    return DescriptionMethods::stringWithDescription(*title, part, font, width);
}

} // namespace

std::string TransactionMethods::sumString(const Transaction& t) {
    std::shared_ptr<Currency> currency;
    // An account without a currency is passed over, so a later one can still supply the symbol.
    // The default currency is asked for only when all three fail.
    for (const auto& account : {t.cashFlow(), t.assets(), t.liabilities()})
        if (account && account->currency()) {
            currency = account->currency();
            break;
        }
    if (!currency)
        if (auto store = openDataStore())
            currency = store->defaultCurrency();
    return RoundingMethods::bankingRoundingString(RoundingMethods::bankingRounding(t.sum()),
                                                  currency ? std::optional(currency->symbol())
                                                           : std::nullopt);
}

std::string TransactionMethods::tooltipString(const Transaction& t) {
    std::string subject;
    if (t.category())
        subject = t.category()->fullName();
    else if (t.assets())
        subject = t.assets()->name();
    else if (t.liabilities())
        subject = t.liabilities()->name();
    else if (t.typeIdentifier() == 2)
        subject = transferTitle(t);
    // The separator is added even without a subject, so such a transaction reads ": $12.50".
    return subject + ": " + sumString(t);
}

// Transfers and unknown types leave the picture empty in the switch and so reach the type's icon
// at the end, as does a category or account without an icon. The result can still be null.
std::shared_ptr<platform::Image> TransactionMethods::transactionImage(const Transaction& t) {
    std::shared_ptr<platform::Image> picture;
    switch (t.typeIdentifier()) {
    case 0:
    case 1:
        picture = iconOf(t.category().get());
        break;
    case 3:
    case 4:
        picture = iconOf(t.assets().get());
        break;
    case 5:
    case 6:
        picture = iconOf(t.liabilities().get());
        break;
    case 7:
    case 8:
        picture = iconOf(t.cashFlow().get());
        break;
    default:
        break;
    }
    return picture ? picture : iconOf(t.transactionType().get());
}

std::string TransactionMethods::titleStringForWidth(Transaction& t, const platform::Font& font,
                                                    double width) {
    return fittedTitle(t.titleString(), t, font, width);
}

// Differs from titleStringForWidth only in the title it starts from; the fallbacks and the fitting
// are shared.
std::string TransactionMethods::titleStringBalanceForWidth(Transaction& t,
                                                           const platform::Font& font,
                                                           double width) {
    return fittedTitle(t.titleStringForBalance(), t, font, width);
}

platform::Date TransactionMethods::getNextDateFor(const Transaction& t, platform::Date date) {
    const auto unit = unitOfRule(t.periodicity() ? t.periodicity()->periodicityType() : 0);
    // Each step starts from the date the last one gave: a custom rule of 3 weeks calls nextDate
    // three times with the week unit.
    for (int step = stepsOfRule(t); step > 0; --step)
        date = PeriodMethods::nextDate(date, unit);
    return date;
}

platform::Date TransactionMethods::getIntelectualNextDateFor(const Transaction& t,
                                                             platform::Date date, int countPeriod) {
    const auto unit = unitOfRule(t.periodicity() ? t.periodicity()->periodicityType() : 0);
    // The period count applies to every step, so a custom rule with count 3 and a `countPeriod` of
    // 2 moves six units in all.
    for (int step = stepsOfRule(t); step > 0; --step)
        date = PeriodMethods::intelectualNextDate(date, unit, countPeriod);
    return date;
}

std::string TransactionMethods::transactionLogString(Transaction& t) {
    const auto dateText = [](const std::optional<platform::Date>& date) {
        return date ? DateWithString::description(*date) : std::string();
    };
    const auto& rule = t.periodicity();
    std::string line = "primaryKey=" + t.primaryKey();
    line += " planPrimaryKey=" + t.planPrimaryKey().value_or("");
    line += " transactionClassType=" + std::to_string(t.transactionClassType());
    line += " date=" + dateText(t.date()) + " ";
    if (t.planDate())
        line += " planDate=" + dateText(t.planDate());
    // The sum is logged unrounded, so 12.345 shows as "12.345000" and digits that sumString rounds
    // away stay visible.
    line += "sum=" + fixedSix(t.sum());
    line += " isDeleted=" + std::to_string(t.isDeleted() ? 1 : 0);
    line += " category=" + (t.category() ? t.category()->fullName() : std::string());
    line += " periodicity=" + (rule ? rule->description() : std::string());
    // The end date of the rule has no label of its own; it follows the rule's description and is
    // empty when there is no rule or no end.
    line += " " + (rule ? dateText(rule->endDate()) : std::string());
    line += " transactionType=" + std::to_string(t.typeIdentifier());
    line += " cashflow=" + (t.cashFlow() ? t.cashFlow()->primaryKey() : std::string());
    line += " " + nameOf(t.cashFlow());
    return line;
}

// Posting dereferences this result unchecked, so a role must be asked for only where the
// transaction has that account. The reference is valid only as long as the transaction.
const std::shared_ptr<Balance>& TransactionMethods::accountInRole(const Transaction& t,
                                                                  PostingRole role) {
    switch (role) {
    case PostingRole::CashFlow:
        return t.cashFlow();
    case PostingRole::SecondCashFlow:
        return t.secondCashFlow();
    case PostingRole::Assets:
        return t.assets();
    case PostingRole::Liabilities:
        break;
    }
    return t.liabilities();
}

} // namespace ledrix
