// The currency table's groups, the rebasing on a new default currency, and the rate download
// against a server of the test's own on 127.0.0.1.
#include "logic/reference/currency_logic.h"

#include "logic/reference/currency_rates.h"
#include "logic/reference_test_support.h"
#include "platform/foundation/user_defaults.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "support/device_settings.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Keeps the order of the list it is given, so the comparisons below check the sorting as well as
// the membership.
std::vector<std::string> codes(const CurrencyLogic::Currencies& currencies) {
    std::vector<std::string> result;
    for (const auto& currency : currencies) {
        result.push_back(currency->key());
    }
    return result;
}

// The data store of the base fixture already holds USD as the default currency at rate 1. That is
// why USD turns up in the expected rows although the tests on this fixture do not add it.
class CurrencyLogicTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        currencies = store->getLogicForType<Currency>();
    }
    std::shared_ptr<CurrencyLogic> currencies;
};

TEST_F(CurrencyLogicTest, GroupsAndSymbols) {
    addCurrency("EUR", 0.8, false);
    addCurrency("KRW", 1100, false);
    addCurrency("UAH", 8, false);
    // The marks overlap on purpose: USD is both favorite and general, UAH is favorite only, EUR
    // and KRW are general only. These statements change the table directly and not the Currency
    // objects already loaded.
    execute("UPDATE currency SET isFavorite=1 WHERE key IN ('USD','UAH')");
    execute("UPDATE currency SET isGeneral=1 WHERE key IN ('USD','EUR','KRW')");
    execute("UPDATE currency SET symbol='W' WHERE key='KRW'");

    EXPECT_EQ(codes(currencies->getArray()),
              (std::vector<std::string>{"EUR", "KRW", "UAH", "USD"}));
    EXPECT_EQ(codes(currencies->getFavoriteCurrencyArray()),
              (std::vector<std::string>{"UAH", "USD"}));
    // USD carries the general mark too but is listed with the favorites alone, so the favorite
    // mark wins and the groups do not overlap.
    EXPECT_EQ(codes(currencies->getGeneralCurrencyArray()),
              (std::vector<std::string>{"EUR", "KRW"}));
    // Each of the four currencies has at least one of the two marks, which leaves nothing for the
    // third group.
    EXPECT_TRUE(currencies->getOtherCurrencyArray().empty());
    EXPECT_EQ(currencies->getCurrencyCodes(),
              (std::vector<std::string>{"EUR", "KRW", "UAH", "USD"}));
    // Drops the loaded object so that the next lookup reads the row again. The row holds 'W', yet
    // the code is what the symbol comes back as.
    store->removeObjectForKey("KRW");
    EXPECT_EQ(currencies->currency("KRW")->symbol(), "KRW");

    auto euro = currencies->currency("EUR");
    execute("UPDATE currency SET name='Euro', rate=0.9, isFavorite=1 WHERE key='EUR'");
    // Reloading fills the object already held: the same euro pointer shows the new name, rate and
    // mark without a second lookup.
    currencies->reloadObject(euro);
    EXPECT_EQ(euro->name(), "Euro");
    EXPECT_DOUBLE_EQ(euro->rate(), 0.9);
    EXPECT_TRUE(euro->isFavorite());
}

// A symbol that leaves no mark beside an amount gives way to the code, as the won's does; a
// visible one, however short, is kept.
TEST_F(CurrencyLogicTest, SymbolsThatDrawNothingShowTheCode) {
    // The stored text is written into the row, and the shown text is what symbol() must return for
    // it.
    struct Case {
        const char* name;
        const char* code;
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {"zero-width space", "CVE", "\u200B", "CVE"},
        {"spaces and a joiner", "CVE", " \u2060 ", "CVE"},
        {"empty", "CVE", "", "CVE"},
        {"a visible sign", "CVE", "Esc", "Esc"},
        {"a sign after a zero-width space", "EUR", "\u200B\u20AC", "\u200B\u20AC"},
    };
    addCurrency("CVE", 100, false);
    addCurrency("EUR", 0.9, false);
    for (const auto& c : cases) {
        // The symbol is put into the SQL text as it stands, so a new case must not contain a
        // single quote.
        execute(std::string("UPDATE currency SET symbol='") + c.stored + "' WHERE key='" + c.code +
                "'");
        // There are two ways from the row to the object, a first load and a reload, and both must
        // apply the same rule. Dropping the object forces the first load; the reload follows on
        // the object that load returned.
        store->removeObjectForKey(c.code);
        EXPECT_EQ(currencies->currency(c.code)->symbol(), c.shown) << c.name;
        auto kept = currencies->currency(c.code);
        currencies->reloadObject(kept);
        EXPECT_EQ(kept->symbol(), c.shown) << c.name << " (reloaded)";
    }
}

// Each rate is divided by the old rate of the new default. With EUR at 0.8, USD becomes 1 / 0.8 =
// 1.25, GBP 0.6 / 0.8 = 0.75, and XAU, counted as 1, also 1.25.
TEST_F(CurrencyLogicTest, NewDefaultRebasesEveryRate) {
    auto euro = addCurrency("EUR", 0.8, false);
    auto pound = addCurrency("GBP", 0.6, false);
    auto broken = addCurrency("XAU", 0, false); // a zero rate counts as 1

    // This call rebases the rates but leaves the store's default currency alone: store->currency
    // is still the dollar two lines further down.
    ASSERT_TRUE(currencies->updateDefautCurrency(euro));
    EXPECT_DOUBLE_EQ(euro->rate(), 1.0);
    EXPECT_DOUBLE_EQ(store->currency->rate(), 1.25);
    EXPECT_DOUBLE_EQ(pound->rate(), 0.75);
    EXPECT_DOUBLE_EQ(broken->rate(), 1.25);
    // The loaded objects were checked above; the rows must carry the same numbers, or the next
    // load would bring back the old rates.
    EXPECT_EQ(rows("SELECT key, rate FROM currency ORDER BY key"),
              (Rows{{"EUR", "1.0"}, {"GBP", "0.75"}, {"USD", "1.25"}, {"XAU", "1.25"}}));

    auto zero = addCurrency("XAG", 0, false);
    ASSERT_TRUE(currencies->updateDefautCurrency(zero)); // divides by 1, never by 0
    EXPECT_DOUBLE_EQ(pound->rate(), 0.75);
}

TEST_F(CurrencyLogicTest, DefaultSwitchMovesTheMarkAndRebases) {
    // Held separately because the switch replaces store->currency, and the old default is still
    // needed for the checks and for switching back.
    auto dollar = store->currency;
    auto euro = addCurrency("EUR", 0.8, false);
    auto pound = addCurrency("GBP", 0.6, false);

    // One call has to keep four things in step: the store's default currency, the mark on the old
    // default, the mark on the new one, and the rates.
    ASSERT_TRUE(currencies->editDefaultCurrencyWithoutSync(euro));
    EXPECT_EQ(store->currency, euro);
    EXPECT_FALSE(dollar->isDefault());
    EXPECT_TRUE(euro->isDefault());
    EXPECT_EQ(rows("SELECT key, rate, isDefault FROM currency ORDER BY key"),
              (Rows{{"EUR", "1.0", "1"}, {"GBP", "0.75", "0"}, {"USD", "1.25", "0"}}));

    // Saving a currency marked default makes the same switch.
    dollar->setIsDefault(true);
    // Switching back divides by the dollar's 1.25, so EUR returns to 1 / 1.25 = 0.8 and GBP to
    // 0.75 / 1.25 = 0.6, the values the test began with.
    ASSERT_TRUE(currencies->editObject(dollar));
    EXPECT_EQ(store->currency, dollar);
    EXPECT_EQ(rows("SELECT key, rate, isDefault FROM currency ORDER BY key"),
              (Rows{{"EUR", "0.8", "0"}, {"GBP", "0.6", "0"}, {"USD", "1.0", "1"}}));

    // Without an old default in the data store nothing else is touched.
    store->currency = nullptr;
    ASSERT_TRUE(currencies->editDefaultCurrencyWithoutSync(pound));
    // group_concat joins the keys of all marked rows, so a dollar that kept its mark would show up
    // as a second key beside GBP.
    EXPECT_EQ(scalar("SELECT group_concat(key) FROM currency WHERE isDefault=1"), "GBP");
}

// Notes what the logic reports: a count of the finished updates and the text of each failure. A
// finished update need not have changed a rate, so the tests check the rates separately.
class RecordingDelegate : public CurrencyLogicDelegate {
public:
    void currencyRatesUpdateDidDidFinish() override { ++finished; }
    void currencyRatesUpdateDidFailWithError(const std::string& error) override {
        errors.push_back(error);
    }
    int finished = 0;
    std::vector<std::string> errors;
};

class RateDownloadTest : public CurrencyLogicTest {
protected:
    void SetUp() override {
        CurrencyLogicTest::SetUp();
        // The standard user defaults are shared by the whole process. They are reset before and
        // after each test so that no setting carries over from one to the next.
        platform::UserDefaults::resetStandardUserDefaults();
        euro = addCurrency("EUR", 0.8, false);
        pound = addCurrency("GBP", 0.6, false);
        execute("UPDATE currency SET isGeneral=1");
        // The SQL above does not reach objects that are already loaded, so the mark is set on them
        // as well. With a general default the request carries the currency code and no rate.
        for (const auto& currency : {store->currency, euro, pound}) {
            currency->setIsGeneral(true);
        }
        delegate = std::make_shared<RecordingDelegate>();
        currencies->setDelegate(delegate);
    }
    void TearDown() override {
        platform::UserDefaults::resetStandardUserDefaults();
        CurrencyLogicTest::TearDown();
    }
    // Starts a server that gives the same reply to every request and points the rate service
    // address at it. Call it before asking for a download. The handler keeps its own copy of the
    // reply, since it runs after this method has returned.
    void serve(test::HttpTestServer::Reply reply) {
        server = std::make_unique<test::HttpTestServer>(
            test::HttpTestServer::Scheme::Http,
            [reply](const test::HttpTestServer::Request&) { return reply; });
        BaseSettingsHandler::setCurrencyRateServiceAddress(server->url(""));
    }
    Rows rates() { return rows("SELECT key, rate FROM currency ORDER BY key"); }

    std::shared_ptr<Currency> euro, pound;
    std::shared_ptr<RecordingDelegate> delegate;
    std::unique_ptr<test::HttpTestServer> server;
};

TEST_F(RateDownloadTest, GoodAnswerUpdatesKnownCodesAndKeepsTheDefaultAtOne) {
    // One answer with five kinds of entry: EUR is applied, XXX is not in the table, "bad" is no
    // pair, GBP has no number and keeps 0.6, and USD is the default, which stays at 1 whatever the
    // service says.
    serve({.body = "EUR=0.75;XXX=2;bad;GBP=;USD=1.3;"});
    currencies->updateCurrencyRates();
    // The flag is up as soon as the call returns, before the event loop has run; the second call
    // below is turned away on that state.
    EXPECT_TRUE(currencies->isDownloading());
    currencies->updateCurrencyRates(); // a second call while one runs does nothing
    runUntilIdle();

    // A single request shows that the second call was dropped and not queued for later.
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].path, "/scripts/ledrix/get_rates.php?currency=USD");
    EXPECT_EQ(rates(), (Rows{{"EUR", "0.75"}, {"GBP", "0.6"}, {"USD", "1.0"}}));
    EXPECT_DOUBLE_EQ(euro->rate(), 0.75);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_TRUE(delegate->errors.empty());
    EXPECT_FALSE(currencies->isDownloading());
}

// The person hears in words why the service could not be reached; never the address or the
// transfer library's text.
TEST_F(RateDownloadTest, FailuresChangeNoRateAndReachTheDelegateInWords) {
    struct Case {
        const char* name;
        test::HttpTestServer::Reply reply;
        const char* messageKey;
        bool offline = false; // nothing listens at the address any more
    };
    // The bodies of the first and last case hold a well-formed rate, so an unchanged EUR shows
    // that the failure itself stops the update. The oversized body is one byte above the limit,
    // right at the boundary.
    const Case cases[] = {
        {"error status", {.status = 500, .body = "EUR=9;"}, "CurrencyErrorServiceAnswerMessage"},
        {"oversized body",
         {.body = std::string(CurrencyRates::kMaxAnswerBytes + 1, 'x')},
         "CurrencyErrorServiceAnswerMessage"},
        {"time-out", {.hang = true}, "CurrencyErrorTimedOutMessage"},
        {"offline", {.body = "EUR=9;"}, "CurrencyErrorNoConnectionMessage", true},
    };
    // Keeps the time-out case short: its server accepts the request and does not answer, so the
    // test waits for this limit to pass.
    currencies->setRateRequestTimeout(0.3);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Cleared for each case so that the count of one below belongs to this case. The finished
        // count is left to run through all cases and is checked once at the end.
        delegate->errors.clear();
        serve(row.reply);
        if (row.offline)
            server.reset();
        // By now serve() has set the address. In the offline case the server was stopped after
        // that, so the request goes to a port where nobody answers.
        currencies->updateCurrencyRates();
        runUntilIdle();
        ASSERT_EQ(delegate->errors.size(), 1u);
        EXPECT_EQ(delegate->errors[0], localizedString(row.messageKey));
        EXPECT_EQ(delegate->errors[0].find("127.0.0.1"), std::string::npos) << "no address";
        EXPECT_EQ(rates(), (Rows{{"EUR", "0.8"}, {"GBP", "0.6"}, {"USD", "1.0"}}));
        EXPECT_FALSE(currencies->isDownloading()) << "the next request may start";
        server.reset();
    }
    EXPECT_EQ(delegate->finished, 0);
}

TEST_F(RateDownloadTest, OneDownloadADayAndOnlyAnAppliedAnswerCounts) {
    serve({.body = "EUR=0.75;"});
    currencies->updateCurrencyRatesIfNeed();
    runUntilIdle();
    ASSERT_TRUE(store->info.currencyUpdate);
    // The exact comparison works because the test moves the time itself, through advance().
    EXPECT_EQ(*store->info.currencyUpdate, platform::Date::now());

    // One hour after the first download is less than a day, so no request goes out, but the
    // delegate still hears that the update is finished.
    advance(3600);
    currencies->updateCurrencyRatesIfNeed();
    runUntilIdle();
    EXPECT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(delegate->finished, 2) << "told at once when no download is due";

    // Now 3600 + 86400 = 90000 seconds have passed since the first download, more than a day, and
    // the second request goes out.
    advance(86400);
    currencies->updateCurrencyRatesIfNeed();
    runUntilIdle();
    EXPECT_EQ(server->requests().size(), 2u);
}

// The transfer succeeds here and only the content is useless. The delegate is told of a finished
// update, not of an error, but the update date stays empty, so the day's download is not used up.
TEST_F(RateDownloadTest, DamagedAnswerChangesNothing) {
    serve({.body = "<html>Service moved</html>"});
    currencies->updateCurrencyRates();
    runUntilIdle();
    EXPECT_FALSE(store->info.currencyUpdate) << "the next start tries again";
    EXPECT_EQ(rates(), (Rows{{"EUR", "0.8"}, {"GBP", "0.6"}, {"USD", "1.0"}}));
    EXPECT_EQ(delegate->finished, 1);
}

} // namespace
} // namespace ledrix::testing

namespace ledrix::testing {
namespace {

class CurrencyListTest : public ReferenceTest {
protected:
    // The loaded USD object and the default currency must go along with the rows; otherwise the
    // store would still know a currency that the table no longer has.
    void SetUp() override {
        ReferenceTest::SetUp();
        currencies = store->getLogicForType<Currency>();
        // These tests make their own lists: start from an empty table.
        store->removeObjectForKey("USD");
        store->currency = nullptr;
        execute("DELETE FROM currency");
    }
    std::string defaultCode() { return scalar("SELECT key FROM currency WHERE isDefault=1"); }
    std::shared_ptr<CurrencyLogic> currencies;
};

// The table is not emptied between the two locales, so the German round runs on the rows of the
// American one and must still end with exactly one default.
TEST_F(CurrencyListTest, NewDatabaseTakesTheLocalesCurrencyAsDefault) {
    struct Case {
        const char* locale;
        const char* defaultCode;
        const char* symbol;
    };
    const Case cases[] = {{"en_US", "USD", "$"}, {"de_DE", "EUR", "€"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.locale);
        ScopedLocale locale(row.locale);
        // Forgets the objects loaded in the round before, so that the fill and the checks do not
        // work on stale ones. In the first round the table is still empty.
        for (const auto& code : currencies->getCurrencyCodes()) {
            store->removeObjectForKey(code);
        }
        ASSERT_TRUE(currencies->fillNewDatabase());
        EXPECT_EQ(defaultCode(), row.defaultCode);
        EXPECT_EQ(scalar("SELECT count(*) FROM currency WHERE isDefault=1"), "1");
        // The three columns are joined into one text: symbol, favorite mark 1 and rate 1.0 give
        // "$11.0" for the dollar.
        EXPECT_EQ(
            scalar(std::string("SELECT symbol || isFavorite || rate FROM currency WHERE key='") +
                   row.defaultCode + "'"),
            std::string(row.symbol) + "11.0");
        EXPECT_GT(std::stoi(scalar("SELECT count(*) FROM currency")), 100);
        EXPECT_EQ(scalar("SELECT count(*) FROM currency WHERE key IN ('USD','EUR','GBP','JPY')"),
                  "4");
    }
}

TEST_F(CurrencyListTest, ThereIsAlwaysADefaultCurrency) {
    // Neither a default nor USD: USD is added and made the default.
    addCurrency("EUR", 0.8, false);
    // More than a plain getter: when no default exists it writes one to the table, as the rows
    // below show.
    auto dollar = currencies->getDefaultCurrency();
    ASSERT_TRUE(dollar);
    EXPECT_EQ(dollar->key(), "USD");
    EXPECT_EQ(rows("SELECT key, rate, isDefault, isFavorite FROM currency ORDER BY key"),
              (Rows{{"EUR", "0.8", "0", "0"}, {"USD", "1.0", "1", "1"}}));

    // USD present but not default: it becomes the default and the rates are rebased on it.
    execute("UPDATE currency SET isDefault=0");
    // With USD at 2 the rebasing can be seen: EUR goes from 0.8 to 0.8 / 2 = 0.4 and USD to 1.
    execute("UPDATE currency SET rate=2 WHERE key='USD'");
    // Both objects were loaded before the SQL changes, so they are dropped to make the store read
    // the rows again.
    store->removeObjectForKey("USD");
    store->removeObjectForKey("EUR");
    ASSERT_TRUE(currencies->getDefaultCurrency());
    EXPECT_EQ(rows("SELECT key, rate, isDefault FROM currency ORDER BY key"),
              (Rows{{"EUR", "0.4", "0"}, {"USD", "1.0", "1"}}));
}

TEST_F(CurrencyListTest, UnknownCodesAreAddedOnceAndAnnouncedLater) {
    ScopedLocale locale("en_US");
    // The count lives outside the Counter object, so the test and the callback share the same
    // number.
    auto observer = std::make_shared<int>(0);
    struct Counter {
        std::shared_ptr<int> count;
        void reload() { ++*count; }
    };
    auto counter = std::make_shared<Counter>(Counter{observer});
    currencies->addTarget(counter, &Counter::reload);

    addCurrency("USD", 1.0, true);
    // Returns how many currencies were added. The announcement is left to the event loop, so the
    // observer's count is still 0 until runUntilIdle() has run.
    int added = currencies->checkUnknownCurrency();
    EXPECT_GT(added, 100);
    EXPECT_EQ(*observer, 0) << "never told while the caller still works";
    runUntilIdle();
    // More than a hundred added currencies lead to one notification, not one for each.
    EXPECT_EQ(*observer, 1);
    // A currency added this way starts at rate 1 with neither mark, so the existing default is not
    // disturbed.
    EXPECT_EQ(rows("SELECT rate, isDefault, isFavorite FROM currency WHERE key='EUR'"),
              (Rows{{"1.0", "0", "0"}}));

    EXPECT_EQ(currencies->checkUnknownCurrency(), 0);
    runUntilIdle();
    EXPECT_EQ(*observer, 1) << "nothing missing notifies nobody";
}

} // namespace
} // namespace ledrix::testing
