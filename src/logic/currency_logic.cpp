/*
 * Turns rows of the currency table into shared Currency records and keeps their rates relative to
 * the default currency, whose own rate is 1. The queries for whole rows pass through
 * getObjectWithStatement(), which answers with the record already mapped for a code, so callers
 * see each other's changes. A rate update runs in stages: updateCurrencyRates() sends the request,
 * applyCurrencyRates() stores the answer on a background queue, and finishDownload() ends the run
 * and tells the delegate. The downloading flag and the delegate are shared between these stages
 * under downloadMutex_.
 */
#include "logic/currency_logic.h"

#include "logic/currency_rates.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/queue.h"
#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/settings_handler.h"

#include <algorithm>

namespace ledrix {

// Reads the columns by position, so a query passed here must select key, name, symbol, rate,
// isDefault, isFavorite and isGeneral in that order and already stand on a row. For a currency
// that is mapped already, the other columns are ignored and the record keeps its values in memory.
BaseLogic::Record CurrencyLogic::getObjectWithStatement(const Statement& statement) {
    if (!statement) {
        return nullptr;
    }
    auto store = provider();
    std::string code = sqliteColumnString(statement, 0);
    if (store) {
        if (Record mapped = store->getObject(code)) {
            // An object of another type under the same code does not count as a hit.
            if (std::dynamic_pointer_cast<Currency>(mapped)) {
                return mapped;
            }
        }
    }
    auto currency = std::make_shared<Currency>();
    currency->setKey(code);
    currency->setName(sqliteColumnString(statement, 1));
    currency->setSymbol(sqliteColumnString(statement, 2));
    // These symbols are not drawn legibly beside amounts; the code stands in for them.
    if (code == "IRR" || code == "KHR" || code == "KRW") {
        currency->setSymbol(code);
    }
    currency->setRate(sqliteColumnDouble(statement, 3));
    currency->setIsDefault(sqliteColumnInt(statement, 4) != 0);
    currency->setIsFavorite(sqliteColumnInt(statement, 5) != 0);
    currency->setIsGeneral(sqliteColumnInt(statement, 6) != 0);
    // Without a store there is no map to share the record through, so the caller gets a record of
    // its own.
    if (!store) {
        return currency;
    }
    auto mapped = store->mapObjectIfAbsent(code, currency);
    // Only the record that entered the map is corrected, so this happens on the first load and not
    // on later reads. A default row stored with 1.2 becomes 1 in memory and is then written back,
    // which means that even a plain query can cause an update.
    if (mapped == currency && currency->isDefault() && currency->rate() != 1.0) {
        currency->setRate(1.0);
        editCurrencyRate(*currency);
    }
    return mapped;
}

// Asks the map first and queries the table only on a miss. The result is null for an empty code,
// an unknown code or when there is no store.
BaseLogic::Record CurrencyLogic::getObject(const std::string& code) {
    auto store = provider();
    if (!store || code.empty()) {
        return nullptr;
    }
    if (Record mapped = store->getObject(code); std::dynamic_pointer_cast<Currency>(mapped)) {
        return mapped;
    }
    Statement statement = store->prepareStatement("SELECT `key`, `name`, `symbol`, `rate`, "
                                                  "`isDefault`, `isFavorite`, `isGeneral` FROM "
                                                  "`currency` WHERE `key`=?");
    sqliteBindString(statement, 1, code);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    return getObjectWithStatement(statement);
}

std::shared_ptr<Currency> CurrencyLogic::currency(const std::string& code) {
    return std::dynamic_pointer_cast<Currency>(getObject(code));
}

std::shared_ptr<Currency> CurrencyLogic::defaultCurrencyFromDatabase() {
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    Statement statement = store->prepareStatement("SELECT `key`, `name`, `symbol`, `rate`, "
                                                  "`isDefault`, `isFavorite`, `isGeneral` FROM "
                                                  "`currency` WHERE `isDefault`=1 LIMIT 1");
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Currency>(getObjectWithStatement(statement));
}

BaseLogic::Records CurrencyLogic::fillArrayFromDatabase() {
    Records records;
    auto store = provider();
    if (!store) {
        return records;
    }
    Statement statement = store->prepareStatement("SELECT `key`, `name`, `symbol`, `rate`, "
                                                  "`isDefault`, `isFavorite`, `isGeneral` FROM "
                                                  "`currency` ORDER BY `key`");
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (Record record = getObjectWithStatement(statement)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

// The condition is joined into the SQL text and not bound, so it must be a fixed string: either
// empty or a WHERE clause that begins with a space.
CurrencyLogic::Currencies CurrencyLogic::currenciesWhere(const char* condition) {
    Currencies currencies;
    auto store = provider();
    if (!store) {
        return currencies;
    }
    Statement statement = store->prepareStatement(
        std::string("SELECT `key`, `name`, `symbol`, `rate`, `isDefault`, `isFavorite`, "
                    "`isGeneral` FROM `currency`") +
        condition + " ORDER BY `key`");
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        if (auto currency =
                std::dynamic_pointer_cast<Currency>(getObjectWithStatement(statement))) {
            currencies.push_back(std::move(currency));
        }
    }
    return currencies;
}

CurrencyLogic::Currencies CurrencyLogic::getArray() {
    return currenciesWhere("");
}

CurrencyLogic::Currencies CurrencyLogic::getFavoriteCurrencyArray() {
    return currenciesWhere(" WHERE `isFavorite`=1");
}

// Favorites are left out here and in getOtherCurrencyArray(), so the three lists do not overlap: a
// currency flagged both general and favorite appears only among the favorites.
CurrencyLogic::Currencies CurrencyLogic::getGeneralCurrencyArray() {
    return currenciesWhere(" WHERE `isGeneral`=1 AND `isFavorite`=0");
}

CurrencyLogic::Currencies CurrencyLogic::getOtherCurrencyArray() {
    return currenciesWhere(" WHERE `isGeneral`=0 AND `isFavorite`=0");
}

std::vector<std::string> CurrencyLogic::getCurrencyCodes() {
    std::vector<std::string> codes;
    auto store = provider();
    if (!store) {
        return codes;
    }
    Statement statement = store->prepareStatement("SELECT key FROM `currency` ORDER BY key");
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        codes.push_back(sqliteColumnString(statement, 0));
    }
    return codes;
}

// Uses only the key and the rate, which lets callers pass a bare Currency with just these two set.
// A key that matches no row still gives true, because SQLite finishes such an UPDATE normally.
bool CurrencyLogic::editCurrencyRate(const Currency& currency) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement = store->prepareStatement("UPDATE `currency` SET `rate`=? WHERE key=?");
    sqliteBindDouble(statement, 1, currency.rate());
    sqliteBindString(statement, 2, currency.key());
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        debugLog("Error: failed to update the database with message '" + store->lastErrorMessage() +
                 "'.");
        return false;
    }
    return true;
}

// Divides each rate by that of the new default. With EUR 1, USD 1.25 and GBP 0.8, choosing USD
// gives EUR 0.8, USD 1 and GBP 0.64. Only rates change here, not the isDefault flags. The records
// are compared by pointer, so newDefault should be the mapped record; a separate copy would keep
// its old rate.
bool CurrencyLogic::updateDefautCurrency(const std::shared_ptr<Currency>& newDefault) {
    if (!newDefault) {
        return false;
    }
    // Currency::rate() answers 1 for a rate of 0 or worse, so nothing is divided by zero.
    double divisor = newDefault->rate();
    Currencies currencies = getArray();
    std::vector<double> rebased;
    rebased.reserve(currencies.size());
    for (const auto& currency : currencies) {
        rebased.push_back(currency == newDefault ? 1.0 : currency->rate() / divisor);
    }
    auto store = provider();
    bool written = store && store->performInSavepoint([&] {
        for (std::size_t index = 0; index < currencies.size(); ++index) {
            // A temporary row carries the new rate to the database, so the shared record stays as
            // it was if a write fails.
            Currency row;
            row.setKey(currencies[index]->key());
            row.setRate(rebased[index]);
            if (!editCurrencyRate(row)) {
                return false;
            }
        }
        return true;
    });
    // The records change only once their rows did, so memory never runs ahead of the books.
    if (written) {
        for (std::size_t index = 0; index < currencies.size(); ++index) {
            currencies[index]->setRate(rebased[index]);
        }
    }
    return written;
}

// The delegate is held weakly, so its owner must keep it alive; once it is gone, an update ends
// without a callback.
void CurrencyLogic::setDelegate(std::weak_ptr<CurrencyLogicDelegate> delegate) {
    std::lock_guard lock(downloadMutex_);
    delegate_ = std::move(delegate);
}

bool CurrencyLogic::isDownloading() const {
    std::lock_guard lock(downloadMutex_);
    return downloading_;
}

void CurrencyLogic::updateCurrencyRates() {
    {
        std::lock_guard lock(downloadMutex_);
        // Test and set happen under one lock, so two callers cannot both start a download. The
        // second call returns without telling the delegate.
        if (downloading_) {
            return;
        }
        downloading_ = true;
    }
    auto defaultCurrency = defaultCurrencyFromDatabase();
    if (!defaultCurrency) {
        // Failures also have to end in finishDownload(); otherwise the flag would stay set and
        // later updates would return at once.
        finishDownload("the profile has no default currency");
        return;
    }
    // Set before the euro is looked up: if the euro is the default, both names lead to the same
    // mapped record and euroRate is 1.
    defaultCurrency->setRate(1.0);
    std::optional<double> euroRate;
    if (auto euro = currency("EUR")) {
        euroRate = euro->rate();
    }
    platform::HttpRequest request;
    request.url = CurrencyRates::requestAddress(BaseSettingsHandler::currencyRateServiceAddress(),
                                                *defaultCurrency, euroRate);
    request.timeout = rateRequestTimeout_;
    request.maxBodySize = CurrencyRates::kMaxAnswerBytes;
    // The callbacks hold only a weak reference, so a pending request does not keep this object
    // alive; if it is gone, the answer is dropped.
    std::weak_ptr<BaseLogic> weakSelf = weak_from_this();
    platform::HttpClient::shared().send(
        request, [weakSelf](const platform::HttpResponse& response,
                            const std::optional<platform::HttpError>& error) {
            auto self = std::static_pointer_cast<CurrencyLogic>(weakSelf.lock());
            if (!self) {
                return;
            }
            if (error) {
                self->finishDownload(error->message);
                return;
            }
            if (response.statusCode < 200 || response.statusCode > 299) {
                self->finishDownload("the rate service answered with HTTP status " +
                                     std::to_string(response.statusCode));
                return;
            }
            // The body is copied because the queued block runs after this callback may have
            // returned.
            std::string body(response.body.begin(), response.body.end());
            platform::Queue::global(platform::Queue::Priority::Background)
                .async([weakSelf, body = std::move(body)] {
                    auto parser = std::static_pointer_cast<CurrencyLogic>(weakSelf.lock());
                    if (!parser) {
                        return;
                    }
                    parser->applyCurrencyRates(body);
                    // Queued only after the rates are applied, so the delegate's success call and
                    // perform() run on the main queue and find the new rates.
                    platform::Queue::main().async([weakSelf] {
                        if (auto owner = std::static_pointer_cast<CurrencyLogic>(weakSelf.lock())) {
                            owner->finishDownload(std::nullopt);
                        }
                    });
                });
        });
}

// Returns how many rates were stored. With EUR as default, an answer holding EUR, USD and a code
// that has no row yields 1, for USD. Each rate is written on its own, so one failed row does not
// undo the others.
int CurrencyLogic::applyCurrencyRates(const std::string& body) {
    auto store = provider();
    if (!store) {
        return 0;
    }
    int applied = 0;
    for (const auto& pair : CurrencyRates::parseAnswer(body)) {
        auto found = currency(pair.code);
        // The default is the base of the other rates and must stay at 1, whatever the answer says
        // about it.
        if (!found || found->isDefault()) {
            continue;
        }
        Currency row;
        row.setKey(found->key());
        row.setRate(pair.rate);
        // The row is written first and the record follows only on success, so the two do not drift
        // apart.
        if (editCurrencyRate(row)) {
            found->setRate(pair.rate);
            ++applied;
        }
    }
    if (auto defaultCurrency = defaultCurrencyFromDatabase();
        defaultCurrency && defaultCurrency->rate() != 1.0) {
        defaultCurrency->setRate(1.0);
        editCurrencyRate(*defaultCurrency);
    }
    return applied;
}

void CurrencyLogic::finishDownload(const std::optional<std::string>& error) {
    std::shared_ptr<CurrencyLogicDelegate> delegate;
    {
        std::lock_guard lock(downloadMutex_);
        downloading_ = false;
        // The delegate is taken under the lock but called after its release, so it can ask
        // isDownloading() or start another update from its callback.
        delegate = delegate_.lock();
    }
    if (error) {
        debugLog("Error: the currency rates could not be updated: " + *error);
        if (delegate) {
            delegate->currencyRatesUpdateDidFailWithError(*error);
        }
        return;
    }
    if (delegate) {
        delegate->currencyRatesUpdateDidDidFinish();
    }
    // Reached only on success, after the delegate has been told.
    perform();
}

} // namespace ledrix
