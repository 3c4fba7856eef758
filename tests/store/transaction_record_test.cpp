// The transaction record: its defaults, its amounts in the default currency and as seen from each
// of its accounts, its titles, its copy and its archive (the payload of its change records).
#include "store/transaction.h"

#include "store/balance.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/reference_archive_classes.h"
#include "store/transaction_type.h"

#include <cmath>

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <gtest/gtest.h>

#include <functional>

namespace ledrix {
namespace {

// The record reads its default currency and class type from the open store, so this one answers
// them from plain fields a test can set. Its data provider is null: no database stands behind
// these tests.
class TransactionStubDataStore : public OpenDataStore {
public:
    std::string accountPath() const override { return "/nonexistent"; }
    std::string accountPrimaryKey() const override { return "PROFILE"; }
    std::shared_ptr<BaseProvider> dataProvider() override { return nullptr; }
    std::shared_ptr<Currency> defaultCurrency() override { return currency; }
    std::shared_ptr<ClassType> defaultClassType() override { return classType; }
    void setDefaultClassType(std::shared_ptr<ClassType> c) override { classType = c; }
    std::shared_ptr<Currency> currency;
    std::shared_ptr<ClassType> classType;
};

// The rate divides: an amount in this currency over the rate gives the default currency. At rate
// 2, a sum of 500 becomes 250.
std::shared_ptr<Currency> makeTransactionCurrency(const std::string& code,
                                                  const std::string& symbol, double rate) {
    auto currency = std::make_shared<Currency>();
    currency->setKey(code);
    currency->setSymbol(symbol);
    currency->setRate(rate);
    return currency;
}

std::shared_ptr<TransactionType> type(std::int32_t identifier) {
    auto t = std::make_shared<TransactionType>(
        TransactionType::primaryKeyForIndentifier(identifier).value_or("UNKNOWN"));
    t->setIdentifier(identifier);
    return t;
}

std::shared_ptr<Balance> account(const std::string& name, std::int32_t kind,
                                 std::shared_ptr<Currency> currency) {
    auto a = std::make_shared<Balance>();
    a->setName(name);
    a->setBalanceType(kind);
    a->setCurrency(std::move(currency));
    return a;
}

// The wallet is in the default currency at rate 1; the loan and the house are in euro at rate 2. A
// conversion that is left out, or that uses the wrong account's rate, therefore shows as an amount
// off by a factor of two.
class TransactionRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerReferenceArchiveClasses();
        store = std::make_shared<TransactionStubDataStore>();
        store->currency = makeTransactionCurrency("USD", "$", 1);
        store->classType = std::make_shared<ClassType>();
        // A store must be open before a test makes a Transaction, since a new record takes its
        // class type from it.
        setOpenDataStore(store);
        euro = makeTransactionCurrency("EUR", "€", 2);
        wallet = account("Wallet", Balance::kCash, store->currency);
        loan = account("Loan", Balance::kLiability, euro);
        house = account("House", Balance::kAsset, euro);
    }
    void TearDown() override { setOpenDataStore({}); }

    std::shared_ptr<Transaction> make(std::int32_t identifier, double sum) {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(type(identifier));
        t->setSum(sum);
        return t;
    }

    std::shared_ptr<TransactionStubDataStore> store;
    std::shared_ptr<Currency> euro;
    std::shared_ptr<Balance> wallet, loan, house;
};

TEST_F(TransactionRecordTest, NewAndClearRecords) {
    auto t = std::make_shared<Transaction>();
    EXPECT_EQ(t->classType(), store->classType);
    // No repetition is a Periodicity object of kind kNone, not a null pointer; null is what
    // decoding an archive without the key gives.
    ASSERT_TRUE(t->periodicity());
    EXPECT_EQ(t->periodicity()->periodicityType(), Periodicity::kNone);
    EXPECT_TRUE(t->isCleared());
    EXPECT_TRUE(t->isQuantitative());
    EXPECT_EQ(t->transactionClassType(), Transaction::kRegistered);
    EXPECT_TRUE(t->date().has_value());
    EXPECT_EQ(t->primaryKey().size(), 36u);
    EXPECT_FALSE(t->hasPlanTransaction());

    auto blank = Transaction::initClear();
    EXPECT_FALSE(blank->classType());
    EXPECT_FALSE(blank->category());
    EXPECT_NE(blank->primaryKey(), t->primaryKey());
}

TEST_F(TransactionRecordTest, AmountsInTheDefaultCurrency) {
    auto opening = make(7, 500);
    opening->setCashFlow(loan);
    EXPECT_EQ(opening->defaultCurrencySum(), 500); // system types keep their sum
    // The record's currency is that of its cash flow account, here the loan's euro: 500 / 2 = 250.
    EXPECT_EQ(opening->defaultCurrencyValue(), 250);

    auto expense = make(0, 100);
    expense->setCashFlow(account("Card", Balance::kCreditCard, euro));
    expense->setCount(3); // the quantity never multiplies
    EXPECT_EQ(expense->value(), 100);
    EXPECT_EQ(expense->defaultCurrencySum(), 50);
    EXPECT_EQ(expense->currency(), euro);

    auto assetOpening = make(7, 80); // no paying account: the default currency
    assetOpening->setAssets(house);
    EXPECT_EQ(assetOpening->currency(), store->currency);
    // The house is in euro, but an asset account does not set the record's currency: 80 / 1 = 80,
    // where the euro rate would give 40.
    EXPECT_EQ(assetOpening->defaultCurrencyValue(), 80);

    auto transfer = make(2, 10);
    transfer->setCashFlow(wallet);
    transfer->setSecondCashFlow(loan);
    transfer->setSecondSum(30);
    // The second sum is converted at the receiving account's rate, not the payer's: 30 / 2 = 15.
    EXPECT_EQ(transfer->defaultCurrencySecondSum(), 15);
}

TEST_F(TransactionRecordTest, AmountSeenFromEachAccount) {
    struct Case {
        const char* name;
        std::int32_t type;
        bool balanceChange;
        std::shared_ptr<Balance> seenFrom;
        double expected;
    };
    // The sum of 120 is made of interest 20, principal 90 and extra payment 10. The loan sees 90 +
    // 10 = 100, as interest does not reduce what is owed, while the payer sees all 120. For types
    // 5 and 3 the linked loan or asset sees the sum only when the balance change flag is set.
    const Case cases[] = {
        {"loan payment from the loan: principal and extra", 6, false, loan, 100},
        {"loan payment from the paying account", 6, false, wallet, 120},
        {"loan received without balance change", 5, false, loan, 0},
        {"loan received with balance change", 5, true, loan, 120},
        {"asset purchase without balance change", 3, false, house, 0},
        {"asset purchase with balance change", 3, true, house, 120},
        {"no account given", 6, false, nullptr, 120},
    };
    for (const Case& c : cases) {
        auto t = make(c.type, 120);
        t->setInterest(20);
        t->setPrincipal(90);
        t->setExtraPayment(10);
        t->setIsBalanceChange(c.balanceChange);
        t->setCashFlow(wallet);
        t->setLiabilities(loan);
        t->setAssets(house);
        EXPECT_EQ(t->sumShowBalance(c.seenFrom), c.expected) << c.name;
    }
    auto transfer = make(2, 10);
    transfer->setCashFlow(wallet);
    transfer->setSecondCashFlow(loan);
    transfer->setSecondSum(30);
    // A transfer carries two amounts: the receiving account sees the second, 30, rather than the
    // 10 that left the wallet.
    EXPECT_EQ(transfer->sumShowBalance(loan), 30);
    // Accounts compare by key: another object of the same account counts as the same account.
    auto sameLoan = std::make_shared<Balance>(loan->primaryKey());
    EXPECT_EQ(transfer->sumShowBalance(sameLoan), 30);
}

TEST_F(TransactionRecordTest, TitlesAndTheirDescriptionPart) {
    auto expense = make(0, 5);
    // No title is nullopt, which differs from the empty string that type 9 gives at the end of
    // this test. The combined title then falls back to the type's name.
    EXPECT_EQ(expense->titleString(), std::nullopt);
    EXPECT_EQ(expense->descriptionStringForTitle(), "");
    EXPECT_EQ(expense->titleStringWithDescription(), "Expense");

    auto shop = std::make_shared<Payee>();
    shop->setName("Shop");
    expense->setPayee(shop);
    expense->setCheckNumber("12");
    expense->setDescription("weekly");
    // The parts come in a fixed order, check number behind a #, payee, description, and are joined
    // by single spaces. Without a category they stand alone, with no brackets and no type name.
    EXPECT_EQ(expense->descriptionStringForTitle(), "#12 Shop weekly");
    EXPECT_EQ(expense->titleStringWithDescription(), "#12 Shop weekly");

    auto food = std::make_shared<Categories>();
    food->setName("Food");
    food->setDescription("home");
    expense->setCategory(food);
    EXPECT_EQ(expense->titleString(), "Food");
    EXPECT_EQ(expense->titleStringWithDescription(), "Food (#12 Shop weekly)");

    auto transfer = make(2, 1);
    transfer->setCashFlow(wallet);
    transfer->setSecondCashFlow(loan);
    transfer->setCategory(food); // shown in the description part from type 2 on
    // A transfer is named after its accounts, payer first, and the category moves to the
    // description part.
    EXPECT_EQ(transfer->titleString(), "Wallet > Loan");
    EXPECT_EQ(transfer->descriptionStringForTitle(), "Food");

    auto opening = make(7, 1);
    opening->setAssets(house);
    EXPECT_EQ(opening->titleString(), "House");
    EXPECT_EQ(opening->titleStringForBalance(), "Opening Balance");
    EXPECT_FALSE(opening->canShowInCalendar());

    EXPECT_EQ(make(9, 1)->titleString(), "");
}

TEST_F(TransactionRecordTest, ClassificationAndClassTypeTitles) {
    auto t = make(0, 1);
    // The comma expression sets the class type first and then yields the check's answer. The same
    // record goes through both loops, so it leaves them with class type 4 and is set back to 0
    // before the plan checks.
    for (std::int32_t classType : {0, 3})
        EXPECT_TRUE((t->setTransactionClassType(classType), t->isRegistered())) << classType;
    for (std::int32_t classType : {1, 2, 4})
        EXPECT_FALSE((t->setTransactionClassType(classType), t->isRegistered())) << classType;
    t->setTransactionClassType(0);
    // An empty plan key counts as no plan, just like an absent one.
    t->setPlanPrimaryKey("");
    EXPECT_FALSE(t->hasPlanTransaction());
    t->setPlanPrimaryKey("PLAN");
    EXPECT_TRUE(t->isRegisteredClassTypeFromPlanTransaction());
    t->setTransactionType(type(8));
    EXPECT_FALSE(t->isRegisteredClassTypeFromPlanTransaction());
    EXPECT_TRUE(make(5, 1)->isIncome());
    EXPECT_FALSE(make(7, 1)->isIncome());

    EXPECT_EQ(Transaction::classTypeTitle(0), "Registered");
    EXPECT_EQ(Transaction::classTypeTitle(4), "Template");
    // 5 and -1 lie just past either end of the range 0 to 4 and must give an empty text, not an
    // index out of bounds.
    EXPECT_EQ(Transaction::classTypeTitle(5), "");
    EXPECT_EQ(Transaction::classTypeTitle(-1), "");
}

// Several fields get values a new record would not have, such as cleared being false, so that a
// field the copy forgets shows up as its default.
TEST_F(TransactionRecordTest, CopyKeepsKeyFieldsAndTheSameRepeatRule) {
    auto plan = make(6, 120);
    plan->setCashFlow(wallet);
    plan->setLiabilities(loan);
    plan->setPrincipal(90);
    plan->setTransactionClassType(Transaction::kPlanned);
    plan->setPlanDate(platform::Date(1000));
    plan->setIsCleared(false);
    plan->setIsDeleted(true);
    plan->setCheckNumber("7");
    plan->ofx().name = "BANK NAME";
    auto copy = plan->copyTransaction();
    EXPECT_NE(copy, plan);
    EXPECT_EQ(copy->primaryKey(), plan->primaryKey());
    // Both records hold the same Periodicity object, so a change made to the rule through one is
    // seen in the other.
    EXPECT_EQ(copy->periodicity(), plan->periodicity());
    EXPECT_EQ(copy->liabilities(), loan);
    EXPECT_EQ(copy->principal(), 90);
    EXPECT_EQ(copy->transactionClassType(), Transaction::kPlanned);
    EXPECT_EQ(copy->planDate(), platform::Date(1000));
    EXPECT_FALSE(copy->isCleared());
    EXPECT_TRUE(copy->isDeleted());
    EXPECT_EQ(copy->checkNumber(), "7");
    // The name in the ofx block is not carried over, so code that needs it must read the original.
    EXPECT_EQ(copy->ofx().name, "");
}

// Takes a Codable rather than a Transaction, so that a forged writer can go through the same path
// as a real record. Decoding is limited to the classes on the allow list.
platform::ArchiveObject transactionRoundTrip(const std::shared_ptr<platform::Codable>& record) {
    auto bytes =
        platform::KeyedArchiver::archivedData(record, platform::PropertyListFormat::Binary);
    return platform::KeyedUnarchiver::unarchivedObject(bytes, referenceArchiveClassAllowList());
}

// The asset and loan accounts, a loan payment's parts and the check number are kept apart from
// the record until one is given: each reads none before, keeps what it was given (a negative zero
// too) through a copy, and reads none again once given none, as a record read anew from a row
// without them must.
TEST_F(TransactionRecordTest, FieldsOfSomeKindsReadNoneUntilGivenAndAfterBeingCleared) {
    // Equality with 0 also holds for -0.0, so this check cannot tell the two apart; the test looks
    // at the sign bit separately.
    auto none = [](const Transaction& t) {
        return !t.assets() && !t.liabilities() && t.interest() == 0 && t.principal() == 0 &&
               t.extraPayment() == 0 && t.checkNumber().empty();
    };
    auto t = make(6, 120);
    EXPECT_TRUE(none(*t));
    EXPECT_TRUE(none(*t->copyTransaction()));
    t->setAssets(house);
    t->setLiabilities(loan);
    t->setInterest(20);
    // A negative zero equals zero, so a setter that took every value equal to 0 as not given would
    // lose the sign.
    t->setPrincipal(-0.0);
    t->setExtraPayment(10);
    t->setCheckNumber("42");
    // Taken before the original is cleared, so the later checks can show that the two do not share
    // these fields.
    auto copy = t->copyTransaction();
    for (const auto& record : {t, copy}) {
        EXPECT_EQ(record->assets(), house);
        EXPECT_EQ(record->liabilities(), loan);
        EXPECT_EQ(record->interest(), 20);
        EXPECT_TRUE(std::signbit(record->principal()));
        EXPECT_EQ(record->extraPayment(), 10);
        EXPECT_EQ(record->checkNumber(), "42");
    }
    t->setAssets(nullptr);
    t->setLiabilities(nullptr);
    t->setInterest(0);
    t->setPrincipal(0);
    t->setExtraPayment(0);
    t->setCheckNumber("");
    EXPECT_TRUE(none(*t));
    EXPECT_FALSE(std::signbit(t->principal()));
    EXPECT_EQ(copy->checkNumber(), "42") << "the copy keeps its own fields";
    // The copy is archived because the original is empty by now. Decoded accounts are new objects,
    // hence the comparison by name.
    auto decoded = transactionRoundTrip(copy).recordAs<Transaction>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->liabilities()->name(), "Loan");
    EXPECT_EQ(decoded->interest(), 20);
    EXPECT_EQ(decoded->checkNumber(), "42");
}

TEST_F(TransactionRecordTest, ArchiveRoundTrip) {
    auto t = make(5, 300);
    t->setCashFlow(wallet);
    t->setLiabilities(loan);
    t->setIsBalanceChange(true);
    t->setIsCleared(false);
    t->setOfxId("OFX1");
    t->ofx().memo = "memo";
    t->ofx().trnType = "CREDIT";
    t->setPlanPrimaryKey("PLAN");
    t->setPlanDate(platform::Date(86400));
    t->setBalanceAdjasmentPK("2013-05-01 12:00:00 +0000");
    t->setDescription("note");
    auto decoded = transactionRoundTrip(t).recordAs<Transaction>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->primaryKey(), t->primaryKey());
    EXPECT_EQ(decoded->sum(), 300);
    EXPECT_EQ(decoded->typeIdentifier(), 5);
    EXPECT_EQ(decoded->cashFlow()->name(), "Wallet");
    EXPECT_EQ(decoded->liabilities()->currency()->key(), "EUR");
    EXPECT_TRUE(decoded->isBalanceChange());
    EXPECT_FALSE(decoded->isCleared());
    EXPECT_EQ(decoded->ofxId(), "OFX1");
    EXPECT_EQ(decoded->ofx().memo, "memo");
    EXPECT_EQ(decoded->ofx().trnType, "CREDIT");
    EXPECT_EQ(decoded->planPrimaryKey(), "PLAN");
    EXPECT_EQ(decoded->planDate(), platform::Date(86400));
    EXPECT_EQ(decoded->balanceAdjasmentPK(), "2013-05-01 12:00:00 +0000");
    EXPECT_EQ(decoded->description(), "note");
    // The kNone object itself was written and read back; a missing key would give null instead.
    EXPECT_EQ(decoded->periodicity()->periodicityType(), Periodicity::kNone);
    EXPECT_FALSE(decoded->category());
}

// Writes a transaction archive as another writer could: the cleared flag in a wider integer.
class ForgedTransaction : public platform::Codable {
public:
    std::function<void(platform::Coder&)> write;
    // The borrowed class name makes the unarchiver build a real Transaction from whatever write
    // stored.
    std::string archiveClassName() const override { return "Transaction"; }
    void encodeWithCoder(platform::Coder& coder) const override { write(coder); }
    void initWithCoder(platform::Coder&) override {}
};

TEST_F(TransactionRecordTest, ClearedFlagIsTheLowByteAndAbsentKeysReadAsNone) {
    struct Case {
        std::int32_t stored;
        bool cleared;
    };
    // 257 is 0x101 with low byte 1, so it reads as cleared; 256 is 0x100 with low byte 0, so it
    // reads as not cleared although it is not zero.
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{257, true}, Case{256, false}}) {
        auto forged = std::make_shared<ForgedTransaction>();
        forged->write = [&c](platform::Coder& coder) {
            coder.encodeObject("A1B2C3D4-0000-0000-0000-000000000002", "primaryKey");
            coder.encodeInt32(c.stored, "isCleared");
        };
        auto decoded = transactionRoundTrip(forged).recordAs<Transaction>();
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->isCleared(), c.cleared) << c.stored;
        // Absent keys do not all read alike: the plan key becomes nullopt, the periodicity null
        // and the ofx id an empty text.
        EXPECT_EQ(decoded->planPrimaryKey(), std::nullopt);
        EXPECT_FALSE(decoded->periodicity());
        EXPECT_EQ(decoded->ofxId(), "");
    }
}

} // namespace
} // namespace ledrix
