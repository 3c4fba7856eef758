// Currency: one currency of a profile, keyed by its ISO 4217 code (the primary key always equals
// the code), with its display name, symbol, rate against the profile's default currency and three
// list flags. Accounts, categories, plan lines and transactions refer to a currency by its code;
// the archived form travels inside their archives.
//
//   auto euro = std::make_shared<Currency>();
//   euro->setKey("EUR");                        // primary key "EUR" as well
//   euro->setRate(0.8);                         // 0.8 EUR per unit of the default currency
//   double inDefault = amount / euro->rate();
//
// A rate is a divisor everywhere, so a rate of 0, below 0 or not finite is never used: such a
// value (read from an old row or received in an archive) counts as 1. Writers refuse it with
// isUsableRate before it reaches a row.
#pragma once

#include "store/base_object.h"

#include <memory>
#include <string>

namespace platform {
class Image;
}

namespace ledrix {

class CurrencyLogic;

class Currency : public BaseObject {
public:
    using Logic = CurrencyLogic;

    Currency();
    std::string className() const override { return "Currency"; }

    // True for a finite rate above 0.
    static bool isUsableRate(double rate);
    // The currency's rate where it is usable, otherwise 1 (no conversion).
    static double usableRateOf(const std::shared_ptr<Currency>& currency);

    const std::string& key() const { return key_; }
    // Stores the code and makes it the primary key as well; the picture follows the code.
    void setKey(std::string code);
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& symbol() const { return symbol_; }
    void setSymbol(std::string symbol) { symbol_ = std::move(symbol); }
    // The rate to divide by: the stored rate when usable, else 1.
    double rate() const;
    void setRate(double rate) { rate_ = rate; }
    bool isDefault() const { return isDefault_; }
    void setIsDefault(bool value) { isDefault_ = value; }
    bool isFavorite() const { return isFavorite_; }
    void setIsFavorite(bool value) { isFavorite_ = value; }
    bool isGeneral() const { return isGeneral_; }
    void setIsGeneral(bool value) { isGeneral_ = value; }
    // The picture named after the code; loaded on first use, never stored or archived.
    std::shared_ptr<platform::Image> image() const;

    // "EUR (1 € = 1.2500 $)": the default currency gets the prefix "» "; the right-hand symbol is
    // the open store's default currency's (this currency's own when no profile is open).
    std::string titleString() const;
    // The code.
    std::string description() const { return key_; }

    // Same code, name and symbol; rate 1 and all flags off.
    std::shared_ptr<Currency> copy() const;

    // "primaryKey", "key", "name", "symbol", "rate", "isDefault", "isFavorite", "isGeneral".
    void encodeWithCoder(platform::Coder& coder) const override;
    // The code read from "key" also becomes the primary key, whatever "primaryKey" said.
    void initWithCoder(platform::Coder& coder) override;

private:
    std::string key_;
    std::string name_;
    std::string symbol_;
    double rate_ = 1.0;
    bool isDefault_ = false;
    bool isFavorite_ = false;
    bool isGeneral_ = false;
    mutable std::shared_ptr<platform::Image> image_;
    mutable bool imageLoaded_ = false;
};

} // namespace ledrix
