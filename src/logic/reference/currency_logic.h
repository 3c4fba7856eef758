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
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

// Told how a rate download ended; both on the main queue.
class CurrencyLogicDelegate {
public:
    virtual ~CurrencyLogicDelegate() = default;
    virtual void currencyRatesUpdateDidDidFinish() {}
    virtual void currencyRatesUpdateDidFailWithError(const std::string& /*error*/) {}
};

class CurrencyLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
    using Currencies = std::vector<std::shared_ptr<Currency>>;

    // Lists, sorted by code: every currency, the favourites, the general ones that are not
    // favourites, and the others.
    Currencies getArray();
    Currencies getFavoriteCurrencyArray();
    Currencies getGeneralCurrencyArray();
    Currencies getOtherCurrencyArray();
    std::vector<std::string> getCurrencyCodes();

    // The currency marked default. When none is, USD becomes the default (added, with its name
    // and symbol in the current locale, when the table lacks it) and every rate is rebased on it.
    std::shared_ptr<Currency> getDefaultCurrency();
    // Inserts the row with all seven fields; no notice.
    bool addDirectObject(const Currency& currency);
    // Inserts the code, name and symbol with rate 1, not default, not favourite, and general
    // exactly when it has a name; no notice.
    bool addCurrency(const Currency& currency);
    // Fills a new profile database with every currency the device knows (default and favourite:
    // the current locale's), gives accounts without a currency the default, and makes sure
    // there is a default. One transaction.
    bool fillNewDatabase();
    // Adds the ISO codes the device knows and the table lacks, in one transaction, and tells the
    // observers through the main queue (without waiting for them) when any was added. Answers
    // how many were added.
    int checkUnknownCurrency();

    // Writes the rate of the currency's row; false when the row could not be written.
    bool editCurrencyRate(const Currency& currency);
    // Rebases every rate on `newDefault` (its rate becomes 1, every other rate is divided by its
    // former rate) in one transaction. A rate that cannot divide counts as 1.
    bool updateDefautCurrency(const std::shared_ptr<Currency>& newDefault);

    // Reads the currency's name, symbol, rate and flags from its row again.
    void reloadObject(const Record& record) override;
    // Registers the record, inserts its row and tells the observers.
    bool addObject(const Record& record) override;
    // Writes every field; a record newly marked default becomes the data store's default (the
    // old default unmarked and saved) and every rate is rebased on it. Tells the observers.
    bool editObject(const Record& record) override;
    // As editDefaultCurrencyWithoutSync, then the new default goes to the user's other devices.
    bool editDefaultCurrency(const std::shared_ptr<Currency>& currency);
    // Makes the currency (already marked default by the caller) the default in the table and in
    // the data store, rebases every rate on it, and tells the observers. Nothing is done to a
    // missing old default.
    bool editDefaultCurrencyWithoutSync(const std::shared_ptr<Currency>& currency);
    // Starts a download when the last finished one is missing or more than a day old; otherwise
    // tells the delegate it finished.
    void updateCurrencyRatesIfNeed();

    // The rate download: the request against the default currency, the answer's valid pairs
    // applied, then the delegate told on the main queue. Does nothing while one runs.
    void updateCurrencyRates();
    bool isDownloading() const;
    // The pairs of an answer stored into the rows of known codes; the default stays at 1. The
    // service row's last-update time is set only when at least one rate was applied. Answers how
    // many rates were applied.
    int applyCurrencyRates(const std::string& body);
    void setDelegate(std::weak_ptr<CurrencyLogicDelegate> delegate);
    // A delegate is set and alive: a download it asked for has not answered yet.
    bool hasDelegate() const;
    // The whole request's time limit (30 s unless shortened, as tests do).
    void setRateRequestTimeout(double seconds) { rateRequestTimeout_ = seconds; }

    // The mapped record of the code, else its row read and mapped; none for no row.
    Record getObject(const std::string& code) override;
    std::shared_ptr<Currency> currency(const std::string& code);
    // The currency whose row is marked default; none when no row is.
    std::shared_ptr<Currency> defaultCurrencyFromDatabase();
    Record getObjectWithStatement(const Statement& statement) override;

protected:
    Records fillArrayFromDatabase() override;

private:
    Currencies currenciesWhere(const char* condition);
    // A failed download: `detail` (the transfer's or the answer's own words, with the address)
    // goes to the debug log, `message` (the person's words, from the string table) to the
    // delegate.
    void finishDownload(const std::optional<std::string>& detail, const std::string& message = {});

    mutable std::mutex downloadMutex_;
    bool downloading_ = false;
    double rateRequestTimeout_ = 30;
    std::weak_ptr<CurrencyLogicDelegate> delegate_;
};

} // namespace ledrix
