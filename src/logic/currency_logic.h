// CurrencyLogic: the logic object of table `currency`. This share reads currencies by code for
// the records that refer to them (categories, accounts, plan lines) and finds the default
// currency; the currency lists, rates and the default-currency switch build on it.
//
//   auto currencies = provider->getLogicForType<Currency>();
//   std::shared_ptr<Currency> euro = currencies->currency("EUR");
#pragma once

#include "store/base_logic.h"
#include "store/currency.h"

#include <memory>
#include <string>

namespace ledrix {

class CurrencyLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;

    // The mapped record of the code, else its row read and mapped; none for no row.
    Record getObject(const std::string& code) override;
    std::shared_ptr<Currency> currency(const std::string& code);
    // The currency whose row is marked default; none when no row is.
    std::shared_ptr<Currency> defaultCurrencyFromDatabase();
    Record getObjectWithStatement(const Statement& statement) override;

protected:
    Records fillArrayFromDatabase() override;
};

} // namespace ledrix
