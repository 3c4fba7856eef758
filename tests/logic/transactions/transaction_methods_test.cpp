// Texts and next dates of a transaction: the sum with the right account's currency symbol, the
// tooltip's subject, titles fitted to a width, the next dates of simple and custom repeat rules,
// and the diagnostic line.
#include "logic/books_test_support.h"
#include "logic/transactions/transaction_methods.h"
#include "store/categories.h"
#include "store/periodicity.h"
#include "support/data_store_fixture.h"
#include "support/device_settings.h"

#include "platform/graphics/image.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

// Sets up three accounts in different currencies: cash in the default one, a credit card in euros
// at a rate of 2 and a house in pounds at a rate of 0.5. The texts and totals below depend on
// which of these accounts a transaction refers to. The Lunch category exists only in memory, which
// is enough where the transaction holds the object itself.
class TransactionMethodsTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        cash = addAccount("Cash", Balance::kCash);
        card = addAccount("Card", Balance::kCreditCard, addCurrency("EUR", 2.0, false));
        house = addAccount("House", Balance::kAsset, addCurrency("GBP", 0.5, false));
        lunch = std::make_shared<Categories>();
        lunch->setName("Lunch");
    }
    // The fill callback runs last, so it can add accounts and dates or replace the type and sum
    // set here. The result is not stored; a test that needs it in the database adds it itself.
    std::shared_ptr<Transaction> make(std::int32_t type, double sum,
                                      const std::function<void(Transaction&)>& fill) {
        auto t = Transaction::initClear();
        t->setTransactionType(store->getLogicForType<TransactionType>()->transactionType(
            *TransactionType::primaryKeyForIndentifier(type)));
        t->setSum(sum);
        fill(*t);
        return t;
    }
    // A member is constructed before SetUp runs and destroyed with the fixture, so the locale
    // covers the whole test. The expected currency symbols, decimal points and names depend on it.
    ScopedLocale locale{"en_US"};
    std::shared_ptr<Balance> cash, card, house;
    std::shared_ptr<Categories> lunch;
};

TEST_F(TransactionMethodsTest, SumAndTooltipTakeTheirAccountsCurrencyAndSubject) {
    struct Case {
        const char* name;
        std::shared_ptr<Transaction> transaction;
        std::string sum;
        std::string tooltip;
    };
    // 0.125 is exact in binary, so it is a true tie between 0.12 and 0.13, and the even last digit
    // wins: $0.12. Where no subject is available the tooltip still keeps its separator, hence the
    // expected text that begins with a colon.
    const Case cases[] = {
        {"expense with a category",
         make(0, 12.5,
              [&](Transaction& t) {
                  t.setCashFlow(cash);
                  t.setCategory(lunch);
              }),
         "$12.50", "Lunch: $12.50"},
        {"banker's rounding of the stored sum",
         make(0, 0.125, [&](Transaction& t) { t.setCashFlow(cash); }), "$0.12", ": $0.12"},
        {"transfer from the euro card",
         make(2, 20,
              [&](Transaction& t) {
                  // The paying account decides the currency, although the receiving account is in
                  // dollars. The sum is shown as stored, so 20 stays 20.00 and is not converted.
                  // The code and the amount are joined by a no-break space.
                  t.setCashFlow(card);
                  t.setSecondCashFlow(cash);
              }),
         "EUR\u00a020.00", "Card > Cash: EUR\u00a020.00"},
        {"an asset's opening balance has no paying account",
         make(7, 500, [&](Transaction& t) { t.setAssets(house); }), "GBP\u00a0500.00",
         "House: GBP\u00a0500.00"},
        {"no account at all: the default currency", make(1, 5, [](Transaction&) {}), "$5.00",
         ": $5.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TransactionMethods::sumString(*c.transaction), c.sum) << c.name;
        EXPECT_EQ(TransactionMethods::tooltipString(*c.transaction), c.tooltip) << c.name;
    }
}

TEST_F(TransactionMethodsTest, TitlesFittedToAWidth) {
    const auto font = platform::Font::systemFontOfSize(14);
    auto withNote = make(0, 1, [&](Transaction& t) {
        t.setCategory(lunch);
        t.setDescription("with the whole team from the office downstairs");
    });
    const std::string fitted = TransactionMethods::titleStringForWidth(*withNote, font, 120);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // that does not scan the rest of the title.
    EXPECT_EQ(fitted.rfind("Lunch (", 0), 0u) << fitted;
    // The description is cut inside the brackets: the dots come first and the closing bracket is
    // kept, so the shortened title still has a matching pair.
    EXPECT_EQ(fitted.substr(fitted.size() - 4), "...)") << fitted;

    // Without a category the description stands alone and gets no brackets. With neither of them,
    // as in the next case, the title falls back to the name of the transaction type.
    auto noCategory = make(0, 1, [](Transaction& t) { t.setDescription("coffee"); });
    EXPECT_EQ(TransactionMethods::titleStringForWidth(*noCategory, font, 120), "coffee");
    auto bare = make(0, 1, [](Transaction&) {});
    EXPECT_EQ(TransactionMethods::titleStringForWidth(*bare, font, 120),
              bare->transactionType()->name());
    auto opening = make(7, 1, [&](Transaction& t) { t.setCashFlow(cash); });
    EXPECT_EQ(TransactionMethods::titleStringBalanceForWidth(*opening, font, 120),
              opening->transactionType()->name());
}

TEST_F(TransactionMethodsTest, NextDatesStepTheRuleUnitCountTimesWhenCustom) {
    // Dates are stepped through the calendar, so the zone is fixed: in UTC each day has exactly
    // 86400 seconds and the expected intervals do not shift with daylight saving time.
    ScopedTimeZone zone("UTC");
    // The last day of a long month before a short one is where the two functions differ. One month
    // on, the first overflows 28 February by three days to 3 March, which is 31 days later; the
    // second stops at 28 February, 28 days later.
    const platform::Date january31(1359590400); // 2013-01-31 00:00 UTC
    struct Case {
        const char* name;
        std::int32_t type;
        bool custom;
        std::int32_t count;
        double next;        // seconds after january31
        double intelectual; // with one period per step
    };
    // The count matters only for a custom rule: a weekly rule with count 3 steps 7 days when not
    // custom and 21 when custom. Custom steps are taken one after another from the previous
    // result, so two months from 31 January give 3 April or 28 March, 62 or 56 days on, and not 31
    // March, which would be 59.
    const Case cases[] = {
        {"daily", 1, false, 5, 86400, 86400},
        {"weekly", 2, false, 3, 7 * 86400, 7 * 86400},
        {"custom weekly, count 3", 2, true, 3, 21 * 86400, 21 * 86400},
        {"monthly: over the short month, or to its end", 4, false, 1, 31 * 86400, 28 * 86400},
        // 31 January, 3 March, 3 April; clamped: 28 February, 28 March.
        {"custom every 2 months", 4, true, 2, 62 * 86400, 56 * 86400},
        {"yearly", 5, false, 1, 365 * 86400, 365 * 86400},
        {"not repeating steps a day", 0, false, 1, 86400, 86400},
    };
    for (const Case& c : cases) {
        // The rule is attached inside the callback, and the transaction's own date stays unset, so
        // the start comes only from the date passed to the functions.
        auto t = make(0, 1, [&](Transaction& r) {
            auto rule = std::make_shared<Periodicity>();
            rule->setPeriodicityType(c.type);
            rule->setIsCustom(c.custom);
            rule->setCount(c.count);
            r.setPeriodicity(rule);
        });
        EXPECT_EQ(TransactionMethods::getNextDateFor(*t, january31),
                  january31.addingTimeInterval(c.next))
            << c.name;
        EXPECT_EQ(TransactionMethods::getIntelectualNextDateFor(*t, january31, 1),
                  january31.addingTimeInterval(c.intelectual))
            << c.name;
    }
}

TEST_F(TransactionMethodsTest, DiagnosticLineNamesKeysDatesAndAccount) {
    ScopedTimeZone zone("UTC");
    auto t = make(0, 12.5, [&](Transaction& r) {
        r.setCashFlow(cash);
        r.setCategory(lunch);
        r.setDate(platform::Date(1359590400));
        r.setPlanPrimaryKey("PLAN");
        r.setPlanDate(platform::Date(1359590400));
    });
    // The spacing is part of the expected text: two spaces stand before planDate and none before
    // sum. The sum has six decimals, the category appears by name and the account by key and name.
    // The transaction's key and the rule's description vary from run to run, so they are read from
    // the objects.
    EXPECT_EQ(TransactionMethods::transactionLogString(*t),
              "primaryKey=" + t->primaryKey() +
                  " planPrimaryKey=PLAN transactionClassType=0 date=2013-01-31 00:00:00 +0000 "
                  " planDate=2013-01-31 00:00:00 +0000sum=12.500000 isDeleted=0 category=Lunch "
                  "periodicity=" +
                  t->periodicity()->description() +
                  "  transactionType=0 cashflow=" + cash->primaryKey() + " Cash");
}

TEST_F(TransactionMethodsTest, ListTotalsSkipTransfersAndSystemTypes) {
    std::vector<std::shared_ptr<Transaction>> list;
    // One transaction of 10 for each type from 0 to 8. Type 2 is the transfer, and types 7 and 8
    // are the opening balance and the adjustment, so six of the nine remain.
    for (std::int32_t type = 0; type <= 8; ++type)
        list.push_back(make(type, 10, [&](Transaction& t) { t.setCashFlow(cash); }));
    list.push_back(make(0, 30, [&](Transaction& t) { t.setCashFlow(card); })); // 2 EUR a dollar
    list.push_back(nullptr);
    // Six entries from the loop and the card expense give 7; the null entry is passed over. For
    // the sum, the card's 30 euros at 2 a dollar add 15, so the total is 75. Expense and income
    // both add to it, without a sign.
    EXPECT_EQ(TransactionLogic::countTransaction(list), 7);
    EXPECT_DOUBLE_EQ(TransactionLogic::sumTransaction(list), 6 * 10 + 15);
}

TEST_F(TransactionMethodsTest, PlannedArrayHoldsThePlansComingOccurrencesInThePeriod) {
    ScopedTimeZone zone("UTC");
    auto rent = make(0, 800, [&](Transaction& t) {
        t.setCashFlow(cash);
        t.setTransactionClassType(Transaction::kPlanned);
        t.setDate(platform::Date(1356998400)); // 2013-01-01
        auto monthly = std::make_shared<Periodicity>();
        monthly->setPeriodicityType(4);
        t.setPeriodicity(monthly);
    });
    // The plan starts on 1 January and repeats monthly. Its first date lies inside the requested
    // period but before the clock's present, so only 1 February and 1 March remain; 1 April falls
    // after the end.
    ASSERT_TRUE(logic->addObject(rent));
    auto occurrences = logic->getPlannedArray(*rent, platform::Date(1356998400),
                                              platform::Date(1364688000)); // to 2013-03-31
    // The clock stands at 16 January: the occurrences still to come.
    ASSERT_EQ(occurrences.size(), 2u);
    EXPECT_EQ(occurrences[0]->date(), platform::Date(1359676800)); // 2013-02-01
    EXPECT_EQ(occurrences[1]->date(), platform::Date(1362096000)); // 2013-03-01
    // The occurrence carries the plan's key, which is what later look-ups use to match it to a
    // stored one.
    EXPECT_EQ(occurrences[0]->planPrimaryKey(), rent->primaryKey());
}

// Builds on the plain data store fixture, so the test opens the database itself and creates the
// few accounts and categories it needs in memory.
class TransactionImageTest : public ledrix::test::DataStoreTest {};

TEST_F(TransactionImageTest, PictureOfTheTypesRecordOrElseOfTheTransactionType) {
    auto store = DatabaseProvider::open(ledrix::test::kProfileKey);
    ASSERT_TRUE(store);
    // Icons told apart by their width.
    auto icon = [&](int width) {
        // One alpha byte for each pixel, all fully opaque. The buffer must hold width times height
        // bytes, which for these square icons is width * width.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * width), 255);
        auto name =
            store->addGuideImage(*platform::Image::imageWithAlphaBytes(width, width, pixels));
        EXPECT_FALSE(name.empty());
        return name;
    };
    auto types = store->getLogicForType<TransactionType>();
    // Sets the icon on the type record that the logic hands out, without saving it. Each case
    // calls this again before it asks for the picture.
    auto type = [&](std::int32_t identifier, const std::string& imageName) {
        auto found = types->transactionType(*TransactionType::primaryKeyForIndentifier(identifier));
        found->setImageName(imageName);
        return found;
    };
    const std::string typeIcon = icon(2);
    auto withCategory = std::make_shared<Categories>();
    withCategory->setImageName(icon(3));
    auto withoutIcon = std::make_shared<Categories>();
    auto house = std::make_shared<Balance>();
    house->setImageName(icon(4));
    auto plainAccount = std::make_shared<Balance>();
    struct Case {
        const char* name;
        std::int32_t type;
        std::function<void(Transaction&)> fill;
        double width;
    };
    // Widths identify the source: 2 is the type, 3 the category and 4 the account. The transfer is
    // the telling case, because its account has an icon and the type's is still expected. For the
    // other types the record's own icon goes first and the type's is the fallback.
    const Case cases[] = {
        {"expense: its category's", 0, [&](Transaction& t) { t.setCategory(withCategory); }, 3},
        {"expense, category without icon: the type's", 0,
         [&](Transaction& t) { t.setCategory(withoutIcon); }, 2},
        {"transfer: the type's", 2, [&](Transaction& t) { t.setCashFlow(house); }, 2},
        {"asset purchase: the asset's", 3, [&](Transaction& t) { t.setAssets(house); }, 4},
        {"opening balance: the paying account's", 7, [&](Transaction& t) { t.setCashFlow(house); },
         4},
        {"opening balance of an account without icon", 7,
         [&](Transaction& t) { t.setCashFlow(plainAccount); }, 2},
    };
    for (const Case& c : cases) {
        auto t = Transaction::initClear();
        t->setTransactionType(type(c.type, typeIcon));
        c.fill(*t);
        auto picture = TransactionMethods::transactionImage(*t);
        ASSERT_TRUE(picture) << c.name;
        EXPECT_EQ(picture->size().width, c.width) << c.name;
    }
    auto untyped = Transaction::initClear();
    untyped->setTransactionType(type(0, ""));
    EXPECT_FALSE(TransactionMethods::transactionImage(*untyped));
}

} // namespace
} // namespace ledrix::testing
