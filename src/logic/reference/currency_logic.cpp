/*
 * Keeps the rows of table `currency` and the Currency objects made from them in step, with every
 * rate relative to one default currency at rate 1. Queries pass each row to
 * getObjectWithStatement, which answers the provider's mapped object when there is one, so lists,
 * lookups by code and the default share instances; its SELECTs must therefore keep one column
 * order. Writers change the row first and the live object after. A rate download runs from
 * updateCurrencyRates through the HTTP callback to applyCurrencyRates on a background queue and
 * ends in finishDownload, with downloadMutex_ guarding the running flag and the delegate.
 */
#include "logic/reference/currency_logic.h"

#include "logic/reference/currency_rates.h"
#include "platform/foundation/date.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/queue.h"
#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/settings_handler.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>

namespace ledrix {

namespace {

// Whether `symbol` leaves no mark on screen: nothing but spaces, controls and invisible format
// characters (the Cape Verde escudo's stored symbol is a zero-width space).
bool drawsNothing(const std::string& symbol) {
    // ICU's U8 macros work on unsigned bytes with 32-bit offsets, hence the cast and the narrowed
    // length.
    const auto* text = reinterpret_cast<const uint8_t*>(symbol.data());
    const auto length = static_cast<int32_t>(symbol.size());
    for (int32_t at = 0; at < length;) {
        UChar32 character = 0;
        // U8_NEXT moves `at` past the character it decodes, which is why the loop header has no
        // increment. The three bytes of U+200B take `at` from 0 to 3 in one turn. Ill-formed UTF-8
        // yields a negative character.
        U8_NEXT(text, at, length, character);
        if (character < 0)
            return false; // not text: left as it is
        const auto type = u_charType(character);
        // The format category has to be tested besides white space: a zero-width space does not
        // have Unicode's White_Space property, so the first test alone would count it as visible.
        if (!u_isUWhiteSpace(character) && type != U_FORMAT_CHAR && type != U_CONTROL_CHAR)
            return false;
    }
    // An empty symbol never enters the loop and ends here as well, so shownSymbol replaces it by
    // the code.
    return true;
}

// The symbol shown beside amounts: the code where the stored symbol is not drawn legibly.
std::string shownSymbol(const std::string& code, const std::string& stored) {
    // The three named codes win whatever symbol their row holds. For other codes the stored text
    // decides: "EUR" with "€" shows "€", "EUR" with an empty or blank symbol shows "EUR".
    if (code == "IRR" || code == "KHR" || code == "KRW" || drawsNothing(stored))
        return code;
    return stored;
}

// What a person is told when the rates could not be fetched: the service could not be reached and
// why, in words; the address and the transfer library's text stay in the debug log.
std::string rateDownloadFailureMessage(platform::HttpError::Kind kind) {
    // Kinds without a text of their own share the message that updateCurrencyRates also gives for
    // an HTTP status outside 200 to 299.
    switch (kind) {
    case platform::HttpError::Kind::TimedOut:
        return localizedString("CurrencyErrorTimedOutMessage");
    case platform::HttpError::Kind::CannotConnect:
        return localizedString("CurrencyErrorNoConnectionMessage");
    case platform::HttpError::Kind::SecureConnection:
        return localizedString("CurrencyErrorSecureConnectionMessage");
    default:
        return localizedString("CurrencyErrorServiceAnswerMessage");
    }
}

} // namespace

// Turns the row the statement stands on into the shared object of its code. A mapped object is
// returned as it is, without taking the row's values, so a row changed by SQL alone reaches a live
// object only through reloadObject or explicit setters.
BaseLogic::Record CurrencyLogic::getObjectWithStatement(const Statement& statement) {
    if (!statement) {
        return nullptr;
    }
    auto store = provider();
    std::string code = sqliteColumnString(statement, 0);
    if (store) {
        if (Record mapped = store->getObject(code)) {
            // The map is asked by key alone, so the type is checked before the object is accepted
            // as a currency.
            if (std::dynamic_pointer_cast<Currency>(mapped)) {
                return mapped;
            }
        }
    }
    auto currency = std::make_shared<Currency>();
    currency->setKey(code);
    currency->setName(sqliteColumnString(statement, 1));
    // Symbols not drawn legibly beside amounts give way to the code.
    currency->setSymbol(shownSymbol(code, sqliteColumnString(statement, 2)));
    currency->setRate(sqliteColumnDouble(statement, 3));
    currency->setIsDefault(sqliteColumnInt(statement, 4) != 0);
    currency->setIsFavorite(sqliteColumnInt(statement, 5) != 0);
    currency->setIsGeneral(sqliteColumnInt(statement, 6) != 0);
    // Without a provider there is no map to register in; the caller gets an object that belongs to
    // it alone.
    if (!store) {
        return currency;
    }
    auto mapped = store->mapObjectIfAbsent(code, currency);
    // The default's rate must be 1, so a default row stored with, say, 0.9 is corrected in the
    // object and in the table. This happens only when the object built here is the one that
    // entered the map; an object mapped earlier keeps its own rate. The other rows are not
    // rebased.
    if (mapped == currency && currency->isDefault() && currency->rate() != 1.0) {
        currency->setRate(1.0);
        editCurrencyRate(*currency);
    }
    return mapped;
}

BaseLogic::Record CurrencyLogic::getObject(const std::string& code) {
    auto store = provider();
    // An empty code is answered with none before the map or the table is asked.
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
    // No order is given with LIMIT 1, so the answer is definite only while a single row is marked.
    // editDefaultCurrencyWithoutSync keeps it so by clearing all marks before it sets one.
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

// `condition` is spliced into the SQL as text, not bound. Pass only fixed clauses, with a leading
// space because the table name comes directly before it; an empty string selects the whole table.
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

CurrencyLogic::Currencies CurrencyLogic::getGeneralCurrencyArray() {
    return currenciesWhere(" WHERE `isGeneral`=1 AND `isFavorite`=0");
}

// With flags of 0 or 1 the favourite, general and other lists divide the table without overlap. A
// row that is both favourite and general appears only among the favourites, one that is only
// general in the general list, and one that is neither here.
CurrencyLogic::Currencies CurrencyLogic::getOtherCurrencyArray() {
    return currenciesWhere(" WHERE `isGeneral`=0 AND `isFavorite`=0");
}

std::vector<std::string> CurrencyLogic::getCurrencyCodes() {
    std::vector<std::string> codes;
    auto store = provider();
    if (!store) {
        return codes;
    }
    // Reads keys only, so no Currency objects are created or mapped for it; checkUnknownCurrency
    // compares this list with the device's codes.
    Statement statement = store->prepareStatement("SELECT key FROM `currency` ORDER BY key");
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        codes.push_back(sqliteColumnString(statement, 0));
    }
    return codes;
}

// Uses nothing but the key and the rate, so callers can pass a bare Currency with these two set
// and leave the live object alone until the write has succeeded. True means that the statement
// ran: an UPDATE that matches no row also ends in SQLITE_DONE.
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

// Divides all rates by the new default's former rate, which keeps the ratios between currencies.
// With a new default at 0.5, a currency at 1 becomes 2, one at 0.25 becomes 0.5, and the new
// default becomes 1. When the new default already stands at 1, nothing changes in value. The
// `isDefault` marks are not touched; callers set them.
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
        // The comparison is by pointer and relies on getArray returning the same mapped object the
        // caller holds. The new default gets an exact 1 instead of a quotient.
        rebased.push_back(currency == newDefault ? 1.0 : currency->rate() / divisor);
    }
    auto store = provider();
    bool written = store && store->performInSavepoint([&] {
        for (std::size_t index = 0; index < currencies.size(); ++index) {
            // A separate row object carries the new rate to the table, so the shared objects still
            // hold the old rates if a later row fails and the savepoint is given up.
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

void CurrencyLogic::setDelegate(std::weak_ptr<CurrencyLogicDelegate> delegate) {
    std::lock_guard lock(downloadMutex_);
    // The same lock guards the read in finishDownload, which may run on another thread than the
    // caller. The delegate is held weakly, so its owner has to keep it alive.
    delegate_ = std::move(delegate);
}

bool CurrencyLogic::hasDelegate() const {
    std::lock_guard lock(downloadMutex_);
    return !delegate_.expired();
}

bool CurrencyLogic::isDownloading() const {
    std::lock_guard lock(downloadMutex_);
    return downloading_;
}

void CurrencyLogic::updateCurrencyRates() {
    {
        // Test and set happen under one lock, so two callers cannot both start a download. The
        // lock ends with this block because finishDownload takes the same non-recursive mutex.
        // From here on each way out must reach finishDownload while the object lives, or the flag
        // stays set and later calls return at once.
        std::lock_guard lock(downloadMutex_);
        if (downloading_) {
            return;
        }
        downloading_ = true;
    }
    auto defaultCurrency = defaultCurrencyFromDatabase();
    if (!defaultCurrency) {
        finishDownload("the profile has no default currency",
                       localizedString("CurrencyErrorNoDefaultMessage"));
        return;
    }
    defaultCurrency->setRate(1.0);
    std::optional<double> euroRate;
    // When EUR is itself the default, this finds the object just set to 1, so the euro rate passed
    // on is 1. Without a EUR row the value stays empty.
    if (auto euro = currency("EUR")) {
        euroRate = euro->rate();
    }
    platform::HttpRequest request;
    request.url = CurrencyRates::requestAddress(BaseSettingsHandler::currencyRateServiceAddress(),
                                                *defaultCurrency, euroRate);
    request.timeout = rateRequestTimeout_;
    request.maxBodySize = CurrencyRates::kMaxAnswerBytes;
    // The callbacks hold only weak references: a running download does not keep the logic object
    // alive, and when it is gone the answer is dropped without a word to anyone.
    std::weak_ptr<BaseLogic> weakSelf = weak_from_this();
    platform::HttpClient::shared().send(
        request, [weakSelf](const platform::HttpResponse& response,
                            const std::optional<platform::HttpError>& error) {
            auto self = std::static_pointer_cast<CurrencyLogic>(weakSelf.lock());
            if (!self) {
                return;
            }
            if (error) {
                self->finishDownload(error->message, rateDownloadFailureMessage(error->kind));
                return;
            }
            // A reply with an error status arrives as a response, not as an `error`, so it needs
            // its own test: 200 or 204 go on to the parser, 304 or 500 end the download as failed.
            if (response.statusCode < 200 || response.statusCode > 299) {
                self->finishDownload("the rate service answered with HTTP status " +
                                         std::to_string(response.statusCode),
                                     localizedString("CurrencyErrorServiceAnswerMessage"));
                return;
            }
            // The response is only a reference valid for this callback, so the body is copied into
            // a string that the background block can own.
            std::string body(response.body.begin(), response.body.end());
            platform::Queue::global(platform::Queue::Priority::Background)
                .async([weakSelf, body = std::move(body)] {
                    auto parser = std::static_pointer_cast<CurrencyLogic>(weakSelf.lock());
                    if (!parser) {
                        return;
                    }
                    parser->applyCurrencyRates(body);
                    // The finish is queued from inside the background block, after the rates are
                    // stored, so the delegate and the observers find the new rates when they are
                    // told.
                    platform::Queue::main().async([weakSelf] {
                        if (auto owner = std::static_pointer_cast<CurrencyLogic>(weakSelf.lock())) {
                            owner->finishDownload(std::nullopt);
                        }
                    });
                });
        });
}

// Stores each parsed pair whose code has a row. The default is passed over, since its rate is 1 by
// definition and an answer must not move it. With USD as default, an answer holding USD, EUR and a
// code without a row applies one rate and returns 1.
int CurrencyLogic::applyCurrencyRates(const std::string& body) {
    auto store = provider();
    if (!store) {
        return 0;
    }
    int applied = 0;
    for (const auto& pair : CurrencyRates::parseAnswer(body)) {
        auto found = currency(pair.code);
        if (!found || found->isDefault()) {
            continue;
        }
        Currency row;
        row.setKey(found->key());
        row.setRate(pair.rate);
        // The object takes the rate only after its row did; a pair whose write fails is left out
        // of the count and the loop goes on with the next.
        if (editCurrencyRate(row)) {
            found->setRate(pair.rate);
            ++applied;
        }
    }
    // An answer that changed nothing leaves the time as it was, so it does not start the day's
    // pause that updateCurrencyRatesIfNeed observes.
    if (applied > 0) {
        if (auto dataStore = dataStoreOf(store)) {
            dataStore->setCurrencyUpdate(platform::Date::now().timeIntervalSince1970());
        }
    }
    if (auto defaultCurrency = defaultCurrencyFromDatabase();
        defaultCurrency && defaultCurrency->rate() != 1.0) {
        defaultCurrency->setRate(1.0);
        editCurrencyRate(*defaultCurrency);
    }
    return applied;
}

// Ends a download, with success when `error` is empty. Observers are told through perform only on
// success, as a failure reported here has no new rates to show.
void CurrencyLogic::finishDownload(const std::optional<std::string>& error,
                                   const std::string& message) {
    std::shared_ptr<CurrencyLogicDelegate> delegate;
    {
        // The flag is cleared and the delegate pinned under the lock, but the delegate is called
        // after it is released. It can therefore ask isDownloading, or start the next download,
        // from within its callback without a deadlock.
        std::lock_guard lock(downloadMutex_);
        downloading_ = false;
        delegate = delegate_.lock();
    }
    if (error) {
        debugLog("Error: the currency rates could not be updated: " + *error);
        if (delegate) {
            delegate->currencyRatesUpdateDidFailWithError(message);
        }
        return;
    }
    if (delegate) {
        delegate->currencyRatesUpdateDidDidFinish();
    }
    perform();
}

namespace {

// The application's own name of a currency code, when its string table has one.
std::optional<std::string> translatedCurrencyName(const std::string& code) {
    std::string name = localizedString(code);
    // A text equal to the code is taken as no translation. The distinction matters beyond the
    // name: fillNewDatabase and getDefaultCurrency mark a currency as general exactly when a
    // translation exists.
    if (name == code) {
        return std::nullopt;
    }
    return name;
}

} // namespace

// Writes the row and nothing else: the object is not mapped, listed or announced, which addObject
// does on top. Bulk fills use it to insert many rows without a notice for each.
bool CurrencyLogic::addDirectObject(const Currency& currency) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement = store->prepareStatement(
        "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, `isFavorite`, "
        "`isGeneral`) VALUES(?, ?, ?, ?, ?, ?, ?)");
    sqliteBindString(statement, 1, currency.key());
    sqliteBindString(statement, 2, currency.name());
    sqliteBindString(statement, 3, currency.symbol());
    sqliteBindDouble(statement, 4, currency.rate());
    sqliteBindInt(statement, 5, currency.isDefault() ? 1 : 0);
    sqliteBindInt(statement, 6, currency.isFavorite() ? 1 : 0);
    sqliteBindInt(statement, 7, currency.isGeneral() ? 1 : 0);
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        debugLog("Error: failed to insert into the database with message '" +
                 store->lastErrorMessage() + "'.");
        return false;
    }
    return true;
}

bool CurrencyLogic::addCurrency(const Currency& currency) {
    // Only three fields are copied, so a rate or flag set on the argument does not reach the
    // table. checkUnknownCurrency passes an empty name for an untranslated code, which therefore
    // lands in the list of other currencies.
    Currency row;
    row.setKey(currency.key());
    row.setName(currency.name());
    row.setSymbol(currency.symbol());
    row.setIsGeneral(!currency.name().empty());
    if (!addDirectObject(row)) {
        debugLog("Error: failed to insert into the database with message '" +
                 (provider() ? provider()->lastErrorMessage() : std::string()) + "'. " +
                 currency.symbol());
        return false;
    }
    return true;
}

std::shared_ptr<Currency> CurrencyLogic::getDefaultCurrency() {
    if (auto found = defaultCurrencyFromDatabase()) {
        return found;
    }
    auto store = provider();
    if (!store) {
        return nullptr;
    }
    auto locale = platform::Locale::currentLocale();
    // Adding the dollar and moving the marks share a savepoint, so a failure cannot leave a new
    // USD row behind without its mark.
    bool written = store->performInSavepoint([&] {
        if (!currency("USD")) {
            Currency dollar;
            dollar.setKey("USD");
            // The application's own name comes first, then the locale's, and an empty name if
            // neither exists.
            dollar.setName(translatedCurrencyName("USD").value_or(
                locale.displayNameForCurrencyCode("USD").value_or("")));
            std::string symbol = locale.displayNameForCurrencySymbol("USD").value_or("");
            dollar.setSymbol(symbol.empty() ? "$" : symbol);
            dollar.setIsGeneral(translatedCurrencyName("USD").has_value());
            if (!addDirectObject(dollar)) {
                return false;
            }
        }
        return store->execute("UPDATE `currency` SET `isDefault`=0") &&
               store->execute(
                   "UPDATE `currency` SET `isDefault`=1, `isFavorite`=1 WHERE `key`='USD'");
    });
    if (!written) {
        return nullptr;
    }
    auto dollar = currency("USD");
    if (!dollar) {
        return nullptr;
    }
    // The lookup inside the savepoint may have mapped this object before the UPDATE ran, and a
    // mapped object does not pick up changes made by SQL. The flags are set by hand to match the
    // row.
    dollar->setIsDefault(true);
    dollar->setIsFavorite(true);
    updateDefautCurrency(dollar);
    return dollar;
}

// Rebuilds the table in two passes: ISO codes for which the current locale has a real symbol, then
// the codes still absent that some available locale uses, with that locale's symbol. `added` holds
// the codes inserted so far, so neither pass inserts one twice.
bool CurrencyLogic::fillNewDatabase() {
    auto store = provider();
    if (!store) {
        return false;
    }
    auto current = platform::Locale::currentLocale();
    const std::string currentCode = current.currencyCode();
    std::set<std::string> added;
    // Returns false on a failed insert, which the passes hand on to give up the whole fill, the
    // initial DELETE included.
    auto add = [&](const std::string& code, const std::string& symbol) {
        auto translated = translatedCurrencyName(code);
        Currency row;
        row.setKey(code);
        row.setName(translated.value_or(current.displayNameForCurrencyCode(code).value_or("")));
        row.setSymbol(symbol);
        row.setIsDefault(code == currentCode);
        row.setIsFavorite(code == currentCode);
        row.setIsGeneral(translated.has_value());
        if (!addDirectObject(row)) {
            return false;
        }
        added.insert(code);
        return true;
    };
    bool written = store->performInSavepoint([&] {
        if (!store->execute("DELETE FROM `currency`")) {
            return false;
        }
        for (const auto& code : platform::Locale::ISOCurrencyCodes()) {
            std::string symbol;
            // For the user's own currency the locale's symbol is preferred, unless it merely
            // repeats the code; then the display symbol is asked like for the other codes.
            if (code == currentCode && current.currencySymbol() != code) {
                symbol = current.currencySymbol();
            } else {
                symbol = current.displayNameForCurrencySymbol(code).value_or("");
            }
            // A symbol that is empty or just the code is no use here, so the code waits for the
            // second pass. If CHF gives "CHF", for example, it is added later only when an
            // available locale uses CHF.
            if (symbol.empty() || symbol == code || added.count(code)) {
                continue;
            }
            if (!add(code, symbol)) {
                return false;
            }
        }
        for (const auto& identifier : platform::Locale::availableLocaleIdentifiers()) {
            platform::Locale locale(identifier);
            std::string code = locale.currencyCode();
            if (code.empty()) {
                continue;
            }
            if (added.count(code)) {
                if (identifier == current.localeIdentifier()) {
                    Statement mark = store->prepareStatement(
                        "UPDATE `currency` SET `isDefault`=1, `isFavorite`=1 WHERE key=?");
                    sqliteBindString(mark, 1, code);
                    if (store->sqlite3Step(mark) != SQLITE_DONE) {
                        return false;
                    }
                }
                continue;
            }
            if (!add(code, locale.currencySymbol())) {
                return false;
            }
        }
        // Must follow both passes, because the subquery reads the row they marked as default.
        return store->execute("UPDATE balance SET currencyKey = (SELECT key FROM `currency` "
                              "WHERE `isDefault`=1) WHERE currencyKey = '' or currencykey isnull");
    });
    if (!written) {
        return false;
    }
    // The current locale may have no currency, or one that was not inserted, so no row need be
    // marked yet; getDefaultCurrency then makes USD the default.
    return getDefaultCurrency() != nullptr;
}

int CurrencyLogic::checkUnknownCurrency() {
    auto store = provider();
    if (!store) {
        return 0;
    }
    auto known = getCurrencyCodes();
    std::set<std::string> present(known.begin(), known.end());
    int added = 0;
    bool written = store->performInSavepoint([&] {
        for (const auto& code : platform::Locale::ISOCurrencyCodes()) {
            if (present.count(code)) {
                continue;
            }
            // The symbol comes from a locale that uses the code. When that gives none, the code
            // itself is stored, so the row has something to show beside amounts.
            std::string symbol = platform::Locale::localeWithCurrencyCode(code).currencySymbol();
            Currency row;
            row.setKey(code);
            row.setName(translatedCurrencyName(code).value_or(""));
            row.setSymbol(symbol.empty() ? code : symbol);
            if (!addCurrency(row)) {
                return false;
            }
            ++added;
        }
        return true;
    });
    // The savepoint succeeds or fails as a whole, so the count is dropped on failure: with three
    // rows inserted and the fourth refused, the answer is 0 and no observer is told.
    if (!written) {
        return 0;
    }
    if (added > 0) {
        // Told later through the main queue, never waited for: the caller may hold the store.
        platform::Queue::main().async([weakSelf = weak_from_this()] {
            if (auto self = weakSelf.lock()) {
                self->perform();
            }
        });
    }
    return added;
}

bool CurrencyLogic::editDefaultCurrencyWithoutSync(const std::shared_ptr<Currency>& currency) {
    auto store = provider();
    if (!store || !currency) {
        return false;
    }
    bool written = store->performInSavepoint([&] {
        // All marks are cleared before the new one is set, inside one savepoint, so a failure
        // between the two statements does not leave the table without a default.
        if (!store->execute("UPDATE `currency` SET `isDefault`=0")) {
            return false;
        }
        Statement mark =
            store->prepareStatement("UPDATE `currency` SET `isDefault`=1 WHERE `key`=?");
        sqliteBindString(mark, 1, currency->key());
        return store->sqlite3Step(mark) == SQLITE_DONE;
    });
    if (!written) {
        return false;
    }
    auto dataStore = dataStoreOf(store);
    if (dataStore) {
        // The statements above changed rows only, so the old default's object is unmarked by hand.
        // The comparison spares the case where the currency already was the default.
        if (auto previous = dataStore->defaultCurrency(); previous && previous != currency) {
            previous->setIsDefault(false);
        }
    }
    currency->setIsDefault(true);
    if (dataStore) {
        dataStore->setDefaultCurrency(currency);
    }
    // The answer is that of the rebase alone. Observers are told either way, because the mark and
    // the data store's default have already changed by then.
    bool rebased = updateDefautCurrency(currency);
    perform();
    return rebased;
}

void CurrencyLogic::updateCurrencyRatesIfNeed() {
    auto store = provider();
    std::optional<platform::Date> lastUpdate;
    if (store) {
        if (auto info = store->systemInfo()) {
            lastUpdate = info->currencyUpdate;
        }
    }
    // 86400 seconds are one day: a last update 90000 seconds ago starts a download, one exactly
    // 86400 seconds ago does not. Without a provider the time is missing too, so
    // updateCurrencyRates runs and reports the missing default as a failure.
    if (!lastUpdate || platform::Date::now().timeIntervalSinceDate(*lastUpdate) > 86400) {
        updateCurrencyRates();
        return;
    }
    std::shared_ptr<CurrencyLogicDelegate> delegate;
    {
        std::lock_guard lock(downloadMutex_);
        // Taken under the lock and called outside it, as in finishDownload, so the delegate may
        // call back into this object.
        delegate = delegate_.lock();
    }
    if (delegate) {
        delegate->currencyRatesUpdateDidDidFinish();
    }
}

bool CurrencyLogic::addObject(const Record& record) {
    auto currency = std::dynamic_pointer_cast<Currency>(record);
    // The row is inserted before the object is registered; if the insert fails, neither the map
    // nor the lists hold a currency the table lacks.
    if (!currency || !addDirectObject(*currency)) {
        return false;
    }
    addToIdentityMapAndLists(currency);
    perform();
    return true;
}

bool CurrencyLogic::editObject(const Record& record) {
    auto currency = std::dynamic_pointer_cast<Currency>(record);
    auto store = provider();
    if (!currency || !store) {
        return false;
    }
    Statement statement = store->prepareStatement(
        "UPDATE `currency` SET `name`=?, `symbol`=?, `rate`=?, `isDefault`=?, `isFavorite`=?, "
        "`isGeneral`=? WHERE key=?");
    sqliteBindString(statement, 1, currency->name());
    sqliteBindString(statement, 2, currency->symbol());
    sqliteBindDouble(statement, 3, currency->rate());
    sqliteBindInt(statement, 4, currency->isDefault() ? 1 : 0);
    sqliteBindInt(statement, 5, currency->isFavorite() ? 1 : 0);
    sqliteBindInt(statement, 6, currency->isGeneral() ? 1 : 0);
    sqliteBindString(statement, 7, currency->key());
    if (store->sqlite3Step(statement) != SQLITE_DONE) {
        debugLog("Error: failed to update the database with message '" + store->lastErrorMessage() +
                 "'.");
        return false;
    }
    auto dataStore = dataStoreOf(store);
    auto previous = dataStore ? dataStore->defaultCurrency() : nullptr;
    // Entered only when the record is marked default and the data store holds another object, or
    // none, as default. Saving the current default again skips the switch and the rebase.
    if (currency->isDefault() && previous != currency) {
        if (previous) {
            previous->setIsDefault(false);
            // The recursion is one level deep: the old default has just been unmarked, so the
            // inner call writes its row and skips this branch. The inner call tells the observers
            // as well.
            editObject(previous);
        }
        if (dataStore) {
            dataStore->setDefaultCurrency(currency);
        }
        // Comes after the old default is saved, so its row is rebased with the rest. If the old
        // default stood at 1 and the new one at 0.5, they end at 2 and 1.
        updateDefautCurrency(currency);
    }
    perform();
    return true;
}

bool CurrencyLogic::editDefaultCurrency(const std::shared_ptr<Currency>& currency) {
    // Other devices hear of the new default only when both the switch and the rebase succeeded
    // here.
    if (!editDefaultCurrencyWithoutSync(currency)) {
        return false;
    }
    if (auto store = provider()) {
        store->getLogicForType<Sync>()->sendDefaultCurrency();
    }
    return true;
}

// Refreshes the object in place, so everyone who holds it sees the row's values; a fresh query
// would only hand back the mapped object unchanged. When the row is gone, the object keeps what it
// had.
void CurrencyLogic::reloadObject(const Record& record) {
    auto currency = std::dynamic_pointer_cast<Currency>(record);
    auto store = provider();
    if (!currency || !store) {
        return;
    }
    Statement statement = store->prepareStatement("SELECT `key`, `name`, `symbol`, `rate`, "
                                                  "`isDefault`, `isFavorite`, `isGeneral` FROM "
                                                  "`currency` WHERE `key`=?");
    sqliteBindString(statement, 1, currency->key());
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return;
    }
    const std::string& code = currency->key();
    currency->setName(sqliteColumnString(statement, 1));
    // Applies the same symbol rule as getObjectWithStatement, so a reload does not bring back a
    // symbol that was replaced by the code.
    currency->setSymbol(shownSymbol(code, sqliteColumnString(statement, 2)));
    currency->setRate(sqliteColumnDouble(statement, 3));
    currency->setIsDefault(sqliteColumnInt(statement, 4) != 0);
    currency->setIsFavorite(sqliteColumnInt(statement, 5) != 0);
    currency->setIsGeneral(sqliteColumnInt(statement, 6) != 0);
}

} // namespace ledrix
