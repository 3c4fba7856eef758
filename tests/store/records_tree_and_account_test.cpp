// The category and account records: display names, currency, budget caches and the archives that
// carry a category's whole branch and an account's links, and the account's bank password,
// which lives only in the keychain.
#include "store/balance.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/reference_archive_classes.h"
#include "store/vault_item_keeper.h"

#include "platform/foundation/keychain.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

// Supplies the open profile that category, account and plan records consult for their default
// currency and profile key, without any database behind it. The fixtures install it before a
// record is made and remove it afterwards. Records are then built in memory, linked into trees or
// cycles, archived and decoded through the registered classes. For accounts a keychain held in
// memory is added, because the bank password is kept there under a key made from account and
// profile. Tests change the currency or the profile key midway to see which answers follow and
// which are cached.
class StubDataStore : public OpenDataStore {
public:
    std::string accountPath() const override { return "/nonexistent"; }
    std::string accountPrimaryKey() const override { return profileKey; }
    std::shared_ptr<BaseProvider> dataProvider() override { return nullptr; }
    std::shared_ptr<Currency> defaultCurrency() override { return currency; }
    std::shared_ptr<ClassType> defaultClassType() override { return nullptr; }
    void setDefaultClassType(std::shared_ptr<ClassType>) override {}
    // Public so that a test can switch profiles while its records live on. This value is also the
    // ending of the expected keychain keys.
    std::string profileKey = "PROFILE";
    std::shared_ptr<Currency> currency;
};

// Each call makes a new object, even for the same code. Tests rely on this to tell a cached
// currency from an equal one given later.
std::shared_ptr<Currency> makeCurrency(const std::string& code, const std::string& symbol,
                                       double rate) {
    auto currency = std::make_shared<Currency>();
    currency->setKey(code);
    currency->setSymbol(symbol);
    currency->setRate(rate);
    return currency;
}

// The archive object is returned untyped, so each caller chooses the record type it expects with
// recordAs.
platform::ArchiveObject roundTrip(const std::shared_ptr<platform::Codable>& record) {
    auto bytes =
        platform::KeyedArchiver::archivedData(record, platform::PropertyListFormat::Binary);
    return platform::KeyedUnarchiver::unarchivedObject(bytes, referenceArchiveClassAllowList());
}

class RecordsTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerReferenceArchiveClasses();
        dataStore = std::make_shared<StubDataStore>();
        // The default currency has rate 1, so a converted sum is simply the record's sum divided
        // by its own rate.
        dataStore->currency = makeCurrency("USD", "$", 1);
        setOpenDataStore(dataStore);
    }
    // The open store is global. Clearing it keeps the next test from reading this one's currency
    // or profile.
    void TearDown() override { setOpenDataStore({}); }
    std::shared_ptr<StubDataStore> dataStore;
};

TEST_F(RecordsTreeTest, NewCategoryAndDisplayNames) {
    auto food = std::make_shared<Categories>();
    // These are the starting values of a new category. The decoding test further down shows that
    // missing archive keys give others: flow type 0 instead of 2.
    EXPECT_EQ(food->flowType(), 2);
    EXPECT_EQ(food->description(), "");
    EXPECT_FALSE(food->hasParent());
    EXPECT_EQ(food->ownCurrency(), nullptr);
    EXPECT_EQ(food->checkForGeneralCategory(), std::optional<std::string>(""));
    food->setName("Food");
    food->setDescription("home");
    auto lunch = std::make_shared<Categories>();
    lunch->setName("Lunch");
    lunch->setDescription("work");
    lunch->setParentCategory(food);
    EXPECT_EQ(lunch->parentCategoryPrimaryKey(), food->primaryKey());
    // The parent's name comes first, and the description in brackets is the category's own. The
    // parent's "home" does not appear.
    EXPECT_EQ(lunch->fullName(), "Food: Lunch (work)");
    EXPECT_EQ(lunch->fullNameWithoutDescription(), "Food: Lunch");
    EXPECT_EQ(food->fullName(), "Food (home)");
    EXPECT_EQ(food->fullNameWithoutDescription(), "Food");
    lunch->setHidden(true);
    // A hidden sub-category takes its parent's whole display name, here "Food (home)", description
    // included.
    EXPECT_EQ(lunch->fullName(), food->fullName());

    auto orphan = std::make_shared<Categories>();
    orphan->setParentCategoryPrimaryKey("");
    EXPECT_EQ(orphan->parentCategory(), nullptr);
    orphan->setParentCategoryPrimaryKey("NO-SUCH-KEY");
    EXPECT_EQ(orphan->parentCategory(), nullptr); // no logic to ask: no parent, no crash
}

TEST_F(RecordsTreeTest, CategoryCurrencyFollowsTheDefaultAndCachesTheActualOne) {
    auto food = std::make_shared<Categories>();
    EXPECT_EQ(food->currency(), dataStore->currency);
    // The category has no currency of its own and keeps no copy of the default, so the new default
    // shows at once.
    dataStore->currency = makeCurrency("EUR", "€", 1);
    EXPECT_EQ(food->currency()->key(), "EUR");

    food->setCurrency(makeCurrency("GBP", "£", 0.5));
    auto cached = food->actualCurrency();
    EXPECT_EQ(cached->key(), "GBP");
    // The cache goes by the key. A second GBP object with rate 0.6 leaves the first one, with 0.5,
    // in place, while the change to JPY below replaces it.
    food->setCurrency(makeCurrency("GBP", "£", 0.6));
    EXPECT_EQ(food->actualCurrency(), cached);
    food->setCurrency(makeCurrency("JPY", "¥", 100));
    EXPECT_EQ(food->actualCurrency()->key(), "JPY");
    // No repetition rule has been given, and -1 is the answer for that.
    EXPECT_EQ(food->periodicityType(), -1);
}

TEST_F(RecordsTreeTest, BudgetLinesAreCachedPerExactPeriod) {
    auto food = std::make_shared<Categories>();
    // The two moments are 30 days apart. The pair as a whole is the key of the cached line.
    platform::Date begin(1356998400), end(1359590400);
    auto line = food->budgetInfoFrom(begin, end);
    EXPECT_EQ(food->budgetInfoFrom(begin, end), line);
    // A period that ends one second later is a different one and gets its own line. Report lines
    // are kept apart as well, so the same period gives another object there.
    EXPECT_NE(food->budgetInfoFrom(begin, end.addingTimeInterval(1)), line);
    EXPECT_NE(food->reportBudgetInfoFrom(begin, end), line);
    EXPECT_EQ(line->category(), food);

    struct Case {
        const char* name;
        double plan, fact;
        float progress;
    };
    // Progress is fact divided by plan, so 50 of 100 gives 0.5. A plan of zero cannot divide and
    // is handled first: 2.0 when something was spent, 0 when nothing was.
    for (const Case& row : {Case{"fact without plan", 0, 10, 2.0F}, Case{"neither", 0, 0, 0.0F},
                            Case{"half", 100, 50, 0.5F}}) {
        line->planSum = row.plan;
        line->factSum = row.fact;
        EXPECT_EQ(line->progressValue(), row.progress) << row.name;
    }
    food->clearBudget();
    EXPECT_TRUE(food->budgetInfoArray().empty());
}

TEST_F(RecordsTreeTest, ArchivedSubCategoryCarriesItsParentAndSiblings) {
    auto food = std::make_shared<Categories>();
    food->setName("Food");
    food->setCategoryArray(Categories::CategoryList{});
    auto lunch = std::make_shared<Categories>();
    lunch->setName("Lunch");
    lunch->setCurrency(makeCurrency("EUR", "€", 0.8));
    lunch->setDateLastChange(platform::Date(1367409780));
    lunch->setExistTransaction(true);
    auto dinner = std::make_shared<Categories>();
    dinner->setName("Dinner");
    // Lunch is added before Dinner, yet the decoded list below starts with Dinner, so the children
    // come back ordered by name and not by insertion.
    for (const auto& child : {lunch, dinner}) {
        child->setParentCategory(food);
        child->setCategoryArray(Categories::CategoryList{});
        food->addCategory(child);
    }

    // Archiving the sub-category writes the whole branch.
    auto bytes = platform::KeyedArchiver::archivedData(lunch, platform::PropertyListFormat::Xml);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Dinner"), std::string::npos);
    EXPECT_NE(text.find("Food"), std::string::npos);
    auto decodedChild =
        platform::KeyedUnarchiver::unarchivedObject(bytes, referenceArchiveClassAllowList())
            .recordAs<Categories>();
    ASSERT_TRUE(decodedChild);
    EXPECT_EQ(decodedChild->parentCategoryPrimaryKey(), food->primaryKey());
    EXPECT_EQ(decodedChild->ownCurrency()->key(), "EUR");
    EXPECT_EQ(decodedChild->dateLastChange(), platform::Date(1367409780));
    EXPECT_TRUE(decodedChild->existTransaction());

    // The parent's archive carries its sub-categories, each pointing back to the same object.
    auto parent = roundTrip(food).recordAs<Categories>();
    ASSERT_TRUE(parent);
    auto children = parent->categoryArray();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->name(), "Dinner");
    EXPECT_EQ(children[1]->name(), "Lunch");
    // This compares pointers: the child must point to the very object that was decoded, not to a
    // second copy of the parent. The full name depends on that link.
    EXPECT_EQ(children[1]->parentCategory(), parent);
    EXPECT_EQ(children[1]->fullName(), "Food: Lunch");
}

// Writes a category archive as an older or hostile peer could.
class ForgedCategory : public platform::Codable {
public:
    // Set after construction, because the function in the test needs the record itself in order to
    // write it as its own parent.
    std::function<void(platform::Coder&)> write;
    std::string archiveClassName() const override { return "Categories"; }
    void encodeWithCoder(platform::Coder& coder) const override { write(coder); }
    void initWithCoder(platform::Coder&) override {}
};

TEST_F(RecordsTreeTest, DecodingToleratesMissingKeysAndSelfReferences) {
    auto forged = std::make_shared<ForgedCategory>();
    // The pointer is captured by reference. A copy stored inside the record's own function would
    // make the record own itself, and it would never be freed.
    forged->write = [&forged](platform::Coder& coder) {
        coder.encodeObject("A1B2C3D4-0000-0000-0000-000000000001", "primaryKey");
        coder.encodeObject("Loop", "name");
        coder.encodeBool(true, "hidden");
        // The category names itself as its parent and as its own sub-category.
        coder.encodeObject(std::static_pointer_cast<platform::Codable>(forged), "parentCategory");
        coder.encodeObject(platform::ArchiveObject(platform::ArchiveArray{
                               std::static_pointer_cast<platform::Codable>(forged)}),
                           "categoryArray");
    };
    auto decoded = roundTrip(forged).recordAs<Categories>();
    ASSERT_TRUE(decoded);
    // No description was written, so there is no value here, where a new category gives an empty
    // text.
    EXPECT_EQ(decoded->checkForGeneralCategory(), std::nullopt);
    EXPECT_EQ(decoded->flowType(), 0);
    // The reference to itself is dropped from the children. It is dropped as parent too, since the
    // name below is "Loop" and not "Loop: Loop", and walking up the tree comes to an end. Although
    // the category is hidden, it shows its own name, having no parent to borrow one from.
    EXPECT_TRUE(decoded->categoryArray().empty());
    EXPECT_EQ(decoded->fullName(), "Loop");
    // Releases the function and its reference to the local pointer before that pointer goes out of
    // scope.
    forged->write = nullptr;
}

// Adds a default keychain held in memory, so passwords never reach the machine's real one. Each
// test starts with an empty keychain.
class AccountRecordTest : public RecordsTreeTest {
protected:
    void SetUp() override {
        // The base comes first here and last in the tear-down, so a profile is open for as long as
        // this keychain is the default one.
        RecordsTreeTest::SetUp();
        keychain =
            std::make_shared<platform::Keychain>(std::make_shared<platform::MemoryKeychainStore>());
        platform::Keychain::setDefaultKeychain(keychain);
    }
    void TearDown() override {
        platform::Keychain::setDefaultKeychain(nullptr);
        RecordsTreeTest::TearDown();
    }
    std::shared_ptr<platform::Keychain> keychain;
};

TEST_F(AccountRecordTest, CreditCardAmountsPerListKind) {
    auto card = std::make_shared<Balance>();
    EXPECT_EQ(card->currency(), dataStore->currency);
    // New accounts have this flag set. A decoded one has it cleared, as the archive test below
    // checks.
    EXPECT_TRUE(card->calculateSum);
    card->setBalanceType(Balance::kCreditCard);
    card->setLimit(1000);
    card->setSum(250);
    card->setCurrency(makeCurrency("EUR", "€", 0.5));
    // Kinds 0 and 3 show what is left on the card: 1000 - 250 = 750. In the default currency that
    // is 750 / 0.5 = 1500.
    for (std::int32_t kind : {0, 3}) {
        EXPECT_EQ(card->sumWithSelectType(kind), 750) << kind;
        EXPECT_EQ(card->defaultCurrencySumWithSelectType(kind), 1500) << kind;
    }
    // Kinds 1 and 2 show the plain sum and leave the limit out: 250, or 250 / 0.5 = 500.
    for (std::int32_t kind : {1, 2}) {
        EXPECT_EQ(card->sumWithSelectType(kind), 250) << kind;
        EXPECT_EQ(card->defaultCurrencySumWithSelectType(kind), 500) << kind;
    }
    EXPECT_TRUE(card->isCashAccount());
    EXPECT_FALSE(card->isAsset());
}

TEST_F(AccountRecordTest, OnlyARealSumChangeForgetsTheStatus) {
    auto account = std::make_shared<Balance>();
    account->setSum(100);
    account->calculateStatus = true;
    // A difference of 1e-8 counts as rounding noise, so the status survives. The step from 100 to
    // 101 below is a real change and clears it.
    account->setSum(100 + 1e-8);
    EXPECT_TRUE(account->calculateStatus);
    // With a calculation marked as running, a new sum also has to request another pass, because
    // the running one started from the old value.
    account->calculatingSum = true;
    account->setSum(101);
    EXPECT_FALSE(account->calculateStatus);
    EXPECT_TRUE(account->needRecalculateSum);

    account->setUseDirectConnect(true);
    // An empty callback is accepted. The account is connected but has no error yet; the error text
    // set next changes the short status to 8.
    EXPECT_EQ(account->statusWithCompletion({}), 4);
    account->updateError = "timeout";
    EXPECT_EQ(account->smallStatus(), 8);
}

TEST_F(AccountRecordTest, ArchiveCarriesLinksAndCategoriesButNeverThePassword) {
    auto asset = std::make_shared<Balance>();
    asset->setName("House");
    asset->setBalanceType(Balance::kAsset);
    asset->ofx().lastUpdateDate = platform::Date(1367409780);
    asset->ofx().fiUrl = "https://bank.example/ofx";
    auto loan = std::make_shared<Balance>();
    loan->setName("Mortgage");
    loan->setBalanceType(Balance::kLiability);
    // The two accounts refer to each other, so archiving has to write each of them once and refer
    // back, or it would never finish.
    asset->setLinksArray({loan});
    loan->setLinksArray({asset});
    auto rent = std::make_shared<Categories>();
    rent->setName("Rent");
    rent->setFlowType(1);
    rent->setCategoryArray(Categories::CategoryList{});
    asset->setIncomeCategoryArray({rent});
    // The password is stored before archiving. Otherwise its absence from the text below would
    // prove nothing.
    ASSERT_TRUE(asset->setOfxPassword("hunter2"));

    // XML is used so that a password written as text would be visible to the search.
    auto bytes = platform::KeyedArchiver::archivedData(asset, platform::PropertyListFormat::Xml);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    auto decoded =
        platform::KeyedUnarchiver::unarchivedObject(bytes, referenceArchiveClassAllowList())
            .recordAs<Balance>();
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->linksArray().size(), 1u);
    EXPECT_EQ(decoded->linksArray()[0]->name(), "Mortgage");
    ASSERT_EQ(decoded->incomeCategoryArray().size(), 1u);
    EXPECT_EQ(decoded->incomeCategoryArray()[0]->name(), "Rent");
    EXPECT_EQ(decoded->ofx().lastUpdateDate, platform::Date(1367409780));
    EXPECT_EQ(decoded->ofx().fiUrl, "https://bank.example/ofx");
    EXPECT_FALSE(decoded->calculateSum);
    // Each account holds the other through a shared pointer. Emptying one list breaks the ring and
    // lets both be freed.
    loan->setLinksArray({}); // the test's own cycle
}

TEST_F(AccountRecordTest, PasswordLivesInTheKeychainItemOfAccountAndProfile) {
    auto account = std::make_shared<Balance>();
    // The key joins the account's primary key and the open profile's key with a hyphen, which
    // keeps the items of two profiles apart.
    EXPECT_EQ(account->keychainKey(), account->primaryKey() + "-PROFILE");
    EXPECT_EQ(account->ofxPassword(), "");
    ASSERT_TRUE(account->setOfxPassword("secret"));
    // The item is read through a separate keeper, so the check does not depend on the value the
    // account has cached.
    VaultItemKeeper stored(kBankPasswordService, std::nullopt, account->keychainKey());
    EXPECT_EQ(stored.password(), "secret");

    // Forgetting the cached value reads the keychain again.
    ASSERT_TRUE(account->setOfxPassword(std::nullopt));
    EXPECT_EQ(account->ofxPassword(), "secret");

    // The same account in another profile has its own item.
    dataStore->profileKey = "OTHER";
    // It has the same primary key but is made while the other profile is open, so it looks under
    // another keychain key and finds nothing.
    auto copy = std::make_shared<Balance>(account->primaryKey());
    EXPECT_EQ(copy->ofxPassword(), "");
    // The profile is switched back before the clearing below, since the key follows the profile
    // open at that moment and the wrong item would be addressed.
    dataStore->profileKey = "PROFILE";

    // Clearing the password deletes the item.
    ASSERT_TRUE(account->setOfxPassword(""));
    VaultItemKeeper cleared(kBankPasswordService, std::nullopt, account->keychainKey());
    EXPECT_FALSE(cleared.isStored());
    // The password is stored again so that the explicit delete has an item to remove. It must end
    // in the same state as setting an empty text.
    ASSERT_TRUE(account->setOfxPassword("again"));
    ASSERT_TRUE(account->deleteOfxPassword());
    EXPECT_FALSE(
        VaultItemKeeper(kBankPasswordService, std::nullopt, account->keychainKey()).isStored());
}

} // namespace
} // namespace ledrix

#include "store/class_type.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/plan_item.h"

namespace ledrix {
namespace {

// Reuses the category fixture for its registered classes and for the default currency with rate 1,
// which the converted sum at the end needs.
TEST_F(RecordsTreeTest, PlanLineArchiveBringsItsReferencesAlong) {
    auto line = std::make_shared<PlanItem>();
    line->setParentPrimaryKey("CATEGORY-KEY");
    line->setSum(300);
    line->setBeginDate(platform::Date(1356998400));
    line->setIsIncome(false);
    // The rate is chosen for the converted sum: 300 / 0.8 = 375.
    line->setCurrency(makeCurrency("EUR", "€", 0.8));
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(Periodicity::kWeekly);
    line->setPeriodicity(rule);
    auto business = std::make_shared<ClassType>();
    business->setName("Business");
    line->setClassType(business);
    auto shop = std::make_shared<Payee>();
    shop->setName("Shop");
    line->setPayee(shop);

    // Currency, rule, class and payee are not stored anywhere else in this test, so they can be
    // read back only if the archive carries the whole objects and not just their keys.
    auto decoded = roundTrip(line).recordAs<PlanItem>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->primaryKey(), line->primaryKey());
    EXPECT_EQ(decoded->parentPrimaryKey(), "CATEGORY-KEY");
    EXPECT_EQ(decoded->sum(), 300);
    EXPECT_EQ(decoded->beginDate(), platform::Date(1356998400));
    // No end date was given. It must come back as missing and not as some default date.
    EXPECT_FALSE(decoded->endDate().has_value());
    EXPECT_FALSE(decoded->isIncome());
    EXPECT_EQ(decoded->currency()->key(), "EUR");
    EXPECT_EQ(decoded->periodicity()->periodicityType(), Periodicity::kWeekly);
    EXPECT_EQ(decoded->classType()->name(), "Business");
    EXPECT_EQ(decoded->payee()->name(), "Shop");
    // Compared with a tolerance, because 0.8 has no exact binary form and the division may be off
    // in the last digits.
    EXPECT_DOUBLE_EQ(decoded->defaultCurrencySum(), 375);
}

} // namespace
} // namespace ledrix
