// The category logic over a real profile database: the built-in tree of a new database, the
// lists, the category form's save with its refusals, the General split, the soft-delete rule,
// the change records of sub-categories, key replacement, matching and account links.
#include "logic/reference_test_support.h"

#include "logic/reference/category_logic.h"
#include "store/store_host.h"
#include "store/sync_logic.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ledrix {
namespace {

using testing::ReferenceTest;
using testing::Rows;

// Stands in for the application's host and keeps the alert texts in the order they arrive, so a
// test can check both the wording and that exactly one alert was shown.
class AlertRecorder : public StoreHost {
public:
    void showErrorAlert(const std::string& message) override { alerts.push_back(message); }
    std::vector<std::string> alerts;
};

// Keeps the order of the list, so comparing the result with a vector checks the sorting as well as
// the content.
std::vector<std::string> names(const Categories::CategoryList& list) {
    std::vector<std::string> result;
    for (const auto& category : list) {
        result.push_back(category->name());
    }
    return result;
}

// Gives each test the category logic of the base fixture's store, with a recorder registered as
// the store host so that refusals can be read back as text.
class CategoriesTest : public ReferenceTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the logic is fetched from its store afterwards.
        ReferenceTest::SetUp();
        alerts = std::make_shared<AlertRecorder>();
        setStoreHost(alerts);
        categories = store->getLogicForType<Categories>();
    }
    void TearDown() override {
        // The recorder is unregistered before the base is torn down, so it does not stay
        // registered as the host after its test.
        setStoreHost(nullptr);
        ReferenceTest::TearDown();
    }
    // Creates a category through saveCategory, the form's own path, so the refusal checks and the
    // General split apply here too. The false marks a new record rather than an edit. A failed
    // save is reported under the category's name but does not stop the test, and the record is
    // returned either way. Without a parent the category is top-level.
    std::shared_ptr<Categories> add(const std::string& name, std::int32_t flowType,
                                    const std::shared_ptr<Categories>& parent = nullptr) {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setFlowType(flowType);
        category->setParentCategory(parent);
        EXPECT_EQ(categories->saveCategory(category, false), CategoryLogic::kSaved) << name;
        return category;
    }
    // The name is pasted into the statement as an SQL expression, so callers can also pass a
    // concatenation such as flowType || name and check two columns at once. The key is pasted in
    // too and must not contain a quote.
    std::string column(const std::string& key, const std::string& name) {
        return scalar("SELECT " + name + " FROM category WHERE primaryKey = '" + key + "'");
    }
    std::shared_ptr<AlertRecorder> alerts;
    std::shared_ptr<CategoryLogic> categories;
};

TEST_F(CategoriesTest, NewDatabaseHoldsTheBuiltInTreeJournalledAtOneSecond) {
    ASSERT_TRUE(categories->fillNewDatabase());
    // 66 rows against 64 journal entries: the two import categories are stored but not journalled,
    // and the unfiltered count of 64 further down shows that the journal holds nothing else.
    EXPECT_EQ(scalar("SELECT count(*) FROM category"), "66");
    EXPECT_EQ(scalar("SELECT count(*) FROM sync WHERE tableName = 'category' AND action = 1 AND "
                     "systemDate = 1"),
              "64");
    EXPECT_EQ(scalar("SELECT count(*) FROM sync"), "64");
    // The underscore in LIKE matches any one character, so this pattern covers both import keys,
    // the one starting with II and the one starting with IE.
    EXPECT_EQ(scalar("SELECT count(*) FROM sync WHERE itemId LIKE 'I_A0E5DC%'"), "0");
    EXPECT_EQ(rows("SELECT name, flowType, hidden, imageName FROM category WHERE primaryKey IN "
                   "('IIA0E5DC-2BED-11DE-A1C2-7DA455D89593', "
                   "'IEA0E5DC-2BED-11DE-A1C2-7DA455D89593') ORDER BY flowType"),
              (Rows{{"Imported Income", "1", "1", ""}, {"Imported Expenses", "2", "1", ""}}));
    // Row 10 of the tree: a sub-category of row 9 with its fixed lower-case key.
    EXPECT_EQ(column("94c063a6-c762-4192-b218-1c55955339c7", "parentPrimaryKey"),
              "42ef44c1-41e6-40ff-aa0d-03d87da641f3");
    EXPECT_EQ(categories->arrayIncomeCategory().size(), 8u);
    EXPECT_EQ(categories->arrayOutcomeCategory().size(), 13u);
    // The import category is hidden, yet it must still be found through its own getter.
    EXPECT_TRUE(categories->getIncomeImportCategory());
    EXPECT_TRUE(categories->getIncomeImportCategory()->hidden());

    // An empty parent key means top-level and is turned into no value at all, while any other
    // text, here P, is kept as the parent key.
    auto topLevel = CategoryLogic::newCategory("K", "Name", "101", 2, "");
    EXPECT_FALSE(topLevel->parentCategoryPrimaryKey().has_value());
    EXPECT_EQ(CategoryLogic::newCategory("K", "Name", "101", 2, "P")->parentCategoryPrimaryKey(),
              std::optional<std::string>("P"));
}

TEST_F(CategoriesTest, SubCategoriesAreReachedThroughTheirParentByName) {
    auto food = add("Food", 2);
    add("Lunch", 2, food);
    auto dinner = add("Dinner", 2, food);
    auto hidden = add("Hidden", 2, food);
    // The flag is set after the add and written by editObject, so the row is hidden in the
    // database before the parent is loaded afresh below.
    hidden->setHidden(true);
    ASSERT_TRUE(categories->editObject(hidden));
    EXPECT_EQ(names(categories->arrayOutcomeCategory()), (std::vector<std::string>{"Food"}));

    // Dropping Food from the store's shared records and reloading the lists makes the next look-up
    // build it from its row. The children are then the ones the database yields, not those
    // attached while adding.
    store->removeObjectForKey(food->primaryKey());
    categories->reloadArray();
    auto loaded = categories->category(food->primaryKey());
    ASSERT_TRUE(loaded);
    // Lunch was added before Dinner, so this order shows sorting by name, and the hidden child is
    // left out.
    EXPECT_EQ(names(loaded->categoryArray()), (std::vector<std::string>{"Dinner", "Lunch"}));
    ASSERT_TRUE(loaded->hiddenItem());
    // The hidden item answers with the plain name of the parent. It is therefore not the child
    // called Hidden, whose full name would carry the prefix "Food: ".
    EXPECT_EQ(loaded->hiddenItem()->fullName(), "Food");
    // The description is changed in memory only. The full name is put together on demand from the
    // parent's name, a colon, the own name and the description in brackets.
    dinner->setDescription("late");
    EXPECT_EQ(dinner->fullName(), "Food: Dinner (late)");
    EXPECT_EQ(dinner->fullNameWithoutDescription(), "Food: Dinner");
}

TEST_F(CategoriesTest, SaveRefusesWithTheFirstFailingCheckAndChangesNothing) {
    auto salary = add("Salary", 1);
    auto food = add("Food", 2);
    auto lunch = add("Lunch", 2, food);
    auto old = add("Old", 2, food);
    ASSERT_TRUE(categories->deleteObject(old)); // used by nothing: but keep a soft-deleted one
    // With a sync count above zero a deletion keeps the row and only marks it. Stale therefore
    // stays behind as a soft-deleted child of Food and still occupies its name there, whereas Old
    // above was removed outright.
    store->info.syncCount = 1;
    auto stale = add("Stale", 2, food);
    ASSERT_TRUE(categories->deleteObject(stale));
    // A flow type of 0 gives a parent without a direction, which the last case below uses to take
    // an expense.
    auto open = add("Open", 0);
    alerts->alerts.clear();

    // An expected value of 0 stands for a save and 1 for a refusal. The alert text is compared
    // only for refusals.
    struct Case {
        const char* name;
        std::string newName;
        std::int32_t flowType;
        std::shared_ptr<Categories> parent;
        std::int32_t expected;
        std::string alert;
    };
    // The cases share one database, so what an accepted case saves is still there for the later
    // ones. Names clash only among siblings: Stale is refused under Food but accepted at the top
    // level. Soup can be used three times because its first two attempts are refused and leave no
    // row.
    const Case cases[] = {
        {"empty name", "", 2, nullptr, 1, "Please enter a name."},
        {"name of a soft-deleted sibling", "Stale", 2, food, 1,
         "An item with this name already exists."},
        {"sub-category as parent", "Soup", 2, lunch, 1,
         "A sub-category cannot be chosen as the parent category."},
        {"expense under income", "Soup", 2, salary, 1,
         "The parent category must have the same direction (income or expense) as this "
         "category."},
        {"same name under another parent", "Stale", 2, nullptr, 0, ""},
        {"same name in the other direction", "Lunch", 1, salary, 0, ""},
        {"under a parent without direction", "Soup", 2, open, 0, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        alerts->alerts.clear();
        // The number of rows before the attempt shows afterwards that a refusal inserted nothing.
        std::string before = scalar("SELECT count(*) FROM category");
        auto category = std::make_shared<Categories>();
        category->setName(row.newName);
        category->setFlowType(row.flowType);
        category->setParentCategory(row.parent);
        EXPECT_EQ(categories->saveCategory(category, false), row.expected);
        if (row.expected == 1) {
            // Comparing with a list of one element proves that checking stops at the first
            // failure, since a second alert would make the lists differ.
            EXPECT_EQ(alerts->alerts, std::vector<std::string>{row.alert});
            EXPECT_EQ(scalar("SELECT count(*) FROM category"), before);
        } else {
            EXPECT_EQ(column(category->primaryKey(), "name"), row.newName);
        }
    }

    // Choosing the category itself as its parent is refused, and the shared record keeps its
    // values because the form edited a copy.
    auto draft = food->editingCopy();
    draft->setName("Groceries");
    draft->setParentCategory(food);
    EXPECT_EQ(categories->saveCategory(draft, true), CategoryLogic::kRefused);
    EXPECT_EQ(food->name(), "Food");
    EXPECT_FALSE(food->hasParent());
    EXPECT_EQ(column(food->primaryKey(), "name"), "Food");
}

// Food is an expense with an expense child, so turning it into income would leave Lunch with the
// opposite direction. The save answers with a code of its own instead of the general refusal, and
// nothing is stored, not even the new name.
TEST_F(CategoriesTest, TurningAParentToTheOtherDirectionAnswersTwoAndWritesNothing) {
    auto food = add("Food", 2);
    add("Lunch", 2, food);
    // The journal is counted after both adds, so that any entry written by the refused save would
    // show.
    std::string journal = scalar("SELECT count(*) FROM sync");
    auto draft = food->editingCopy();
    draft->setFlowType(1);
    draft->setName("Income now");
    EXPECT_EQ(categories->saveCategory(draft, true), CategoryLogic::kSubcategoryDirectionDiffers);
    // Flow type 2 joined to the name Food gives "2Food", so one comparison shows that neither
    // column was touched.
    EXPECT_EQ(column(food->primaryKey(), "flowType || name"), "2Food");
    EXPECT_EQ(food->flowType(), 2);
    EXPECT_EQ(food->name(), "Food");
    EXPECT_EQ(scalar("SELECT count(*) FROM sync"), journal);
    EXPECT_EQ(names(food->categoryArray()), (std::vector<std::string>{"Lunch"}));
}

// A category that already has transactions cannot simply become a parent. A new record with a new
// key takes over its name, description, image and direction, and the old record becomes the child
// named General below it. The old key stays with the child, so the transactions need no change.
TEST_F(CategoriesTest, AddingASubCategoryToACategoryWithTransactionsSplitsIt) {
    auto car = add("Car", 2);
    car->setDescription("old");
    car->setImageName("130");
    ASSERT_TRUE(categories->editObject(car));
    // The transaction is inserted directly with only the columns needed. Its link to Car is what
    // makes the next add split the category.
    execute("INSERT INTO transactions (primaryKey, categoryPrimaryKey) VALUES ('T1', '" +
            car->primaryKey() + "')");
    auto fuel = add("Fuel", 2, car);

    // The shared record of Car has itself been turned into the General child, so its parent is now
    // the newly created category.
    auto parent = car->parentCategory();
    ASSERT_TRUE(parent);
    EXPECT_NE(parent->primaryKey(), car->primaryKey());
    // The new parent is top-level, shown by its empty parent key, and remembers in
    // checkForGeneralCategoryPK the key of the child that came from the split.
    EXPECT_EQ(rows("SELECT name, description, imageName, flowType, parentPrimaryKey, "
                   "checkForGeneralCategoryPK FROM category WHERE primaryKey = '" +
                   parent->primaryKey() + "'"),
              (Rows{{"Car", "old", "130", "2", "", car->primaryKey()}}));
    EXPECT_EQ(column(car->primaryKey(), "name || '/' || parentPrimaryKey"),
              "General/" + parent->primaryKey());
    EXPECT_EQ(column(fuel->primaryKey(), "parentPrimaryKey"), parent->primaryKey());
    // The transaction still carries the old key and thus now belongs to General.
    EXPECT_EQ(scalar("SELECT categoryPrimaryKey FROM transactions"), car->primaryKey());
    EXPECT_EQ(names(parent->categoryArray()), (std::vector<std::string>{"Fuel", "General"}));
    // One Car is still listed at the top level: the new parent has taken the place of the old
    // record.
    EXPECT_EQ(names(categories->arrayOutcomeCategory()), (std::vector<std::string>{"Car"}));
    // The old key is reported to the cloud as removed, once, although its row lives on locally as
    // a sub-category.
    EXPECT_EQ(cloud->removed, std::vector<std::string>{car->primaryKey()});
    // The surrounding add journals the new parent, which carries the branch.
    EXPECT_EQ(scalar("SELECT action FROM sync WHERE itemId = '" + parent->primaryKey() + "'"), "2");
}

// The split takes several writes, so a failure in the middle must undo all of them. Here a plan
// item rather than a transaction makes Car count as used.
TEST_F(CategoriesTest, AFailedSplitLeavesTheDatabaseAsItWas) {
    auto car = add("Car", 2);
    execute("INSERT INTO planItem (primaryKey, parentPrimaryKey) VALUES ('P1', '" +
            car->primaryKey() + "')");
    // The trigger lets the split start and fails it at the renaming to General. In SQLite,
    // RAISE(ABORT) undoes only the statement that failed and keeps earlier changes of the open
    // transaction, so the counts below hold only if the logic rolls the rest back itself.
    execute("CREATE TRIGGER refuse_general BEFORE UPDATE OF name ON category "
            "WHEN NEW.name = 'General' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::string rowsBefore = scalar("SELECT count(*) FROM category");
    std::string journalBefore = scalar("SELECT count(*) FROM sync");
    auto fuel = std::make_shared<Categories>();
    fuel->setName("Fuel");
    fuel->setParentCategory(car);
    EXPECT_EQ(categories->saveCategory(fuel, false), CategoryLogic::kRefused);
    EXPECT_EQ(scalar("SELECT count(*) FROM category"), rowsBefore);
    EXPECT_EQ(scalar("SELECT count(*) FROM sync"), journalBefore);
    // The result "Car" also shows that the parent key is still an empty string: a NULL would make
    // the whole concatenation NULL.
    EXPECT_EQ(column(car->primaryKey(), "name || parentPrimaryKey"), "Car");
    // The new record must not remain among the shared records either, or a later look-up would
    // answer with a category that has no row.
    EXPECT_EQ(store->getObject(fuel->primaryKey()), nullptr);
}

// A row disappears only if both conditions hold: nothing refers to it and no synchronisation has
// taken place. Otherwise it stays with isDeleted set. The journal tells the two apart, with action
// 3 for a removed row and action 2, the same as for an edit, for a kept one.
TEST_F(CategoriesTest, DeleteRemovesTheRowOnlyWhenUnreferencedAndNeverSynchronised) {
    struct Case {
        const char* name;
        std::int32_t syncCount;
        bool linkedToAccount;
        const char* rowsLeft;
        const char* action;
    };
    for (const Case& row : {Case{"free, never synchronised", 0, false, "0", "3"},
                            Case{"free, synchronised once", 1, false, "1", "2"},
                            Case{"linked to an account", 0, true, "1", "2"}}) {
        SCOPED_TRACE(row.name);
        // The count is reset before the add and set to the case's value afterwards, so each
        // category is created under the same conditions and only the deletion differs.
        store->info.syncCount = 0;
        auto category = add(std::string("Gone ") + row.name, 2);
        store->info.syncCount = row.syncCount;
        if (row.linkedToAccount) {
            // The link to an account is enough to count as a reference, even though no transaction
            // uses the category.
            ASSERT_TRUE(categories->editOutcomeCategoryArrayForBalance("ACCOUNT", {category}));
        }
        ASSERT_TRUE(categories->deleteObject(category));
        EXPECT_EQ(scalar("SELECT count(*) FROM category WHERE primaryKey = '" +
                         category->primaryKey() + "'"),
                  row.rowsLeft);
        EXPECT_EQ(scalar("SELECT action FROM sync WHERE itemId = '" + category->primaryKey() + "'"),
                  row.action);
        // The conversion to std::string makes this compare the text. Comparing the two character
        // pointers directly would compare addresses.
        if (row.rowsLeft == std::string("1")) {
            EXPECT_EQ(column(category->primaryKey(), "isDeleted"), "1");
            // The list of soft-deleted expenses must hold the very same shared record as its last
            // element, not a second one read from the row.
            EXPECT_EQ(categories->arrayIsDeletedOutcomeCategory().back(), category);
        }
    }
}

// Both the child and its parent are journalled with action 2, but only the parent is sent, since
// it carries the branch with its children.
TEST_F(CategoriesTest, EditingASubCategoryJournalsItQuietlyAndSendsItsParent) {
    auto food = add("Food", 2);
    auto lunch = add("Lunch", 2, food);
    // The adds above may have sent records of their own. Clearing the list leaves only what the
    // edit causes.
    cloud->sent.clear();
    lunch->setDescription("work");
    ASSERT_TRUE(categories->editObject(lunch));
    EXPECT_EQ(scalar("SELECT action FROM sync WHERE itemId = '" + lunch->primaryKey() + "'"), "2");
    EXPECT_EQ(scalar("SELECT action FROM sync WHERE itemId = '" + food->primaryKey() + "'"), "2");
    // The sending happens through queued work, so the queue has to run dry before the sent records
    // are counted.
    runUntilIdle();
    ASSERT_EQ(cloud->sent.size(), 1u);
    EXPECT_EQ(cloud->sent[0]->itemId, food->primaryKey());
    EXPECT_TRUE(lunch->dateLastChange().has_value());
}

// A sub-category cannot be a parent, so the tree has two levels. When Garden moves under Home, its
// own children have to move to Home as well, including soft-deleted ones, whose rows would
// otherwise point to a sub-category.
TEST_F(CategoriesTest, MovingACategoryUnderAnotherTakesItsSoftDeletedChildrenAlong) {
    auto home = add("Home", 2);
    auto garden = add("Garden", 2);
    auto seeds = add("Seeds", 2, garden);
    // The sync count makes the deletion of Seeds a soft one, so a row is left that has to follow
    // the move.
    store->info.syncCount = 1;
    ASSERT_TRUE(categories->deleteObject(seeds));
    auto draft = garden->editingCopy();
    draft->setParentCategory(home);
    ASSERT_EQ(categories->saveCategory(draft, true), CategoryLogic::kSaved);
    EXPECT_EQ(column(garden->primaryKey(), "parentPrimaryKey"), home->primaryKey());
    EXPECT_EQ(column(seeds->primaryKey(), "parentPrimaryKey"), home->primaryKey());
    // The shared records are brought in line with the rows: Home lists both, the soft-deleted
    // Seeds included, and Garden has no children left.
    EXPECT_EQ(names(home->categoryArray()), (std::vector<std::string>{"Garden", "Seeds"}));
    EXPECT_TRUE(garden->categoryArray().empty());
    EXPECT_EQ(names(categories->arrayOutcomeCategory()), (std::vector<std::string>{"Home"}));
}

// Sets up one reference of each kind to Food: a transaction, a plan item, a keyword, an account
// link and a sub-category. After the replacement each must carry the new key.
TEST_F(CategoriesTest, ReplaceCategoryRekeysEveryReference) {
    auto food = add("Food", 2);
    auto lunch = add("Lunch", 2, food);
    // A copy of the key is taken before the replacement, so the statements below keep using the
    // old value whatever happens to the record.
    const std::string oldKey = food->primaryKey();
    execute("INSERT INTO transactions (primaryKey, categoryPrimaryKey) VALUES ('T1', '" + oldKey +
            "')");
    execute("INSERT INTO planItem (primaryKey, parentPrimaryKey) VALUES ('P1', '" + oldKey + "')");
    execute("INSERT INTO keyWords (categoryId, keyWord) VALUES ('" + oldKey + "', 'bread')");
    ASSERT_TRUE(categories->editIncomeCategoryArrayForBalance("ACCOUNT", {food}));
    ASSERT_TRUE(categories->replaceCategory(oldKey, "NEW-KEY"));
    EXPECT_EQ(scalar("SELECT categoryPrimaryKey FROM transactions"), "NEW-KEY");
    EXPECT_EQ(scalar("SELECT parentPrimaryKey FROM planItem"), "NEW-KEY");
    EXPECT_EQ(scalar("SELECT categoryId FROM keyWords"), "NEW-KEY");
    EXPECT_EQ(scalar("SELECT categoryPrimaryKey FROM balanceIncomeCategory"), "NEW-KEY");
    EXPECT_EQ(column("NEW-KEY", "name"), "Food");
    EXPECT_EQ(column(lunch->primaryKey(), "parentPrimaryKey"), "NEW-KEY");
    // The category has a single journal entry under its new key.
    EXPECT_EQ(scalar("SELECT count(*) FROM sync WHERE itemId = 'NEW-KEY'"), "1");

    std::string everything = scalar("SELECT group_concat(primaryKey) FROM category");
    // A key without a row counts as success and changes nothing, as the unchanged list of all keys
    // shows.
    EXPECT_TRUE(categories->replaceCategory("NOWHERE", "ELSEWHERE"));
    EXPECT_EQ(scalar("SELECT group_concat(primaryKey) FROM category"), everything);
}

// Matching compares names within the same level. A top-level Lunch finds nothing although a
// sub-category of that name exists, while a Lunch below an incoming Food finds the local one
// through the parent's name. The answer is the local shared record itself.
TEST_F(CategoriesTest, IncomingTopLevelCategoryNeverMatchesALocalSubCategory) {
    auto food = add("Food", 2);
    auto lunch = add("Lunch", 2, food);
    auto topLunch = std::make_shared<Categories>();
    topLunch->setName("Lunch");
    EXPECT_EQ(categories->getCategoryByCategory(*topLunch), nullptr);

    auto incomingFood = std::make_shared<Categories>();
    incomingFood->setName("Food");
    auto incomingLunch = std::make_shared<Categories>();
    incomingLunch->setName("Lunch");
    incomingLunch->setParentCategory(incomingFood);
    EXPECT_EQ(categories->getCategoryByCategory(*incomingLunch), lunch);
    EXPECT_EQ(categories->getCategoryByCategory(*incomingFood), food);
}

// The links are given as Food, Car and come back sorted by name. Income and expense links of the
// same account are kept apart, so the income list stays empty.
TEST_F(CategoriesTest, AccountLinksAreReplacedWholeAndAnEmptyListRemovesThem) {
    auto food = add("Food", 2);
    auto car = add("Car", 2);
    ASSERT_TRUE(categories->editOutcomeCategoryArrayForBalance("ACCOUNT", {food, car}));
    EXPECT_EQ(names(categories->getOutcomeCategoryArrayForBalance("ACCOUNT")),
              (std::vector<std::string>{"Car", "Food"}));
    EXPECT_TRUE(categories->getIncomeCategoryArrayForBalance("ACCOUNT").empty());
    ASSERT_TRUE(categories->editOutcomeCategoryArrayForBalance("ACCOUNT", {}));
    EXPECT_EQ(scalar("SELECT count(*) FROM balanceOutcomeCategory"), "0");
}

TEST_F(CategoriesTest, UncategorizedStandInsAndBudgetGrouping) {
    auto income = CategoryLogic::unCategorizedCategory(1);
    EXPECT_EQ(income->primaryKey(), "");
    EXPECT_EQ(income->name(), "Income");
    EXPECT_EQ(income->imageName(), "135");
    auto expense = CategoryLogic::unCategorizedCategory(2);
    EXPECT_EQ(expense->name(), "Expense");
    EXPECT_EQ(expense->imageName(), "134");

    auto food = add("Food", 2);
    auto lunch = add("Lunch", 2, food);
    auto dinner = add("Dinner", 2, food);
    auto car = add("Car", 2);
    platform::Date begin(1356998400), end(1359590400);
    // Each sub-category is replaced by its parent, which appears once, at the place of its first
    // child. Lunch, Car, Dinner therefore become Food, Car, and Food's budget for the period
    // collects Lunch and Dinner in the order given.
    auto grouped = categories->arrayCategoryWithoutSubCategoryWithArray({lunch, car, dinner}, begin,
                                                                        end, false);
    EXPECT_EQ(names(grouped), (std::vector<std::string>{"Food", "Car"}));
    EXPECT_EQ(names(food->budgetInfoFrom(begin, end)->subItems),
              (std::vector<std::string>{"Lunch", "Dinner"}));

    // The budget info belongs to the category and the period, so sums set here are seen by the
    // sort below. The larger fact sum comes first and the plan sum decides a tie: Lunch and Car
    // both have 50, and Lunch leads with its plan of 100. Food comes last despite a plan of 80,
    // because no fact sum was set for it.
    car->budgetInfoFrom(begin, end)->factSum = 50;
    food->budgetInfoFrom(begin, end)->planSum = 80;
    lunch->budgetInfoFrom(begin, end)->factSum = 50;
    lunch->budgetInfoFrom(begin, end)->planSum = 100;
    EXPECT_EQ(names(categories->sortCategoryArray({food, car, lunch}, begin, end)),
              (std::vector<std::string>{"Lunch", "Car", "Food"}));
}

// Counts the statements that read category rows by key.
int countCategoryRowReads(unsigned, void* counter, void*, void* sql) {
    // For a statement trace SQLite passes the SQL text as the last argument. This counts
    // statements, not rows: one statement fetching many keys adds 1. Reads that do not select
    // whole rows, such as the counts made by the tests, do not match the prefix.
    if (std::string_view(static_cast<const char*>(sql)).starts_with("SELECT * FROM `category`")) {
        ++*static_cast<int*>(counter);
    }
    // SQLite asks trace callbacks to return zero.
    return 0;
}

TEST_F(CategoriesTest, ABatchLoadMakesTheRecordsAndListsOfSingleLookUpsInOneStatement) {
    ASSERT_TRUE(categories->fillNewDatabase());
    auto food = add("Food", 2);
    auto lunch = add("Lunch", 2, food);
    auto hiddenTop = add("Old", 1);
    // The row is changed behind the logic's back, so the shared record is out of date until
    // loadFresh clears it. The NULL currency key adds the case of a category without a currency.
    execute("UPDATE category SET isDeleted = 1, currencyKey = NULL WHERE primaryKey = '" +
            hiddenTop->primaryKey() + "'");
    // A sub-category, a top-level one, a soft-deleted one, a hidden import category, a key
    // without a row, a repeat and the empty key.
    const std::vector<std::string> keys = {lunch->primaryKey(),
                                           food->primaryKey(),
                                           hiddenTop->primaryKey(),
                                           "IIA0E5DC-2BED-11DE-A1C2-7DA455D89593",
                                           "NO-SUCH-KEY",
                                           lunch->primaryKey(),
                                           ""};
    // Two loads after a clearing give different objects, so they are compared by value in this
    // text form. A dash marks a missing parent, currency or General key, and "none" a key that
    // produced no record.
    auto describe = [](const BaseLogic::Record& record) -> std::string {
        auto category = std::dynamic_pointer_cast<Categories>(record);
        if (!category) {
            return "none";
        }
        return category->primaryKey() + "|" + category->name() + "|" + category->imageName() + "|" +
               std::to_string(category->flowType()) + "|" +
               category->parentCategoryPrimaryKey().value_or("-") + "|" +
               (category->hidden() ? "h" : "") + (category->isDeleted() ? "d" : "") + "|" +
               (category->currency() ? category->currency()->key() : "-") + "|" +
               category->checkForGeneralCategory().value_or("-");
    };
    auto listed = [&](const BaseLogic::Records& records) {
        std::vector<std::string> result;
        for (const auto& record : records) {
            result.push_back(record->primaryKey());
        }
        return result;
    };
    struct Loaded {
        std::vector<std::string> records, live, deleted, income, expense;
        int rowReads = 0;
    };
    // Clears the shared records and the lists, then loads the same keys either in one call or one
    // by one. The trace is active only during the loading, so the list reads that follow are not
    // counted.
    auto loadFresh = [&](bool batch) {
        store->clearIdentityMap();
        categories->clearArrays();
        Loaded loaded;
        sqlite3_trace_v2(store->database(), SQLITE_TRACE_STMT, countCategoryRowReads,
                         &loaded.rowReads);
        BaseLogic::Records records;
        if (batch) {
            records = categories->getObjects(keys);
        } else {
            for (const auto& key : keys) {
                records.push_back(categories->getObject(key));
            }
        }
        // The trace must end before the function returns, because it holds the address of a
        // counter in a local variable.
        sqlite3_trace_v2(store->database(), 0, nullptr, nullptr);
        for (const auto& record : records) {
            loaded.records.push_back(describe(record));
        }
        loaded.live = listed(categories->arrayObject());
        loaded.deleted = listed(categories->arrayDeletedObject());
        loaded.income = names(categories->arrayAllIncomeCategory());
        loaded.expense = names(categories->arrayAllOutcomeCategory());
        return std::make_pair(loaded, records);
    };

    // The batch load runs second on purpose: its records are the ones left in the store for the
    // look-ups at the end of the test.
    const auto [single, singleRecords] = loadFresh(false);
    const auto [batch, batchRecords] = loadFresh(true);
    EXPECT_EQ(batch.records, single.records);
    // Positions are kept, so the key without a row and the empty key each have an empty entry at
    // their own index, 4 and 6.
    EXPECT_EQ(batch.records[4], "none");
    EXPECT_EQ(batch.records[6], "none");
    EXPECT_EQ(batch.live, single.live);
    EXPECT_EQ(batch.deleted, single.deleted);
    EXPECT_EQ(batch.income, single.income);
    EXPECT_EQ(batch.expense, single.expense);
    EXPECT_EQ(batch.rowReads, 1);
    EXPECT_EQ(single.rowReads, 4);
    // The repeated key yields the same object as its first occurrence, not a second record for one
    // row.
    EXPECT_EQ(batchRecords[5], batchRecords[0]);

    // Later look-ups answer the shared records without reading again.
    int rowReads = 0;
    sqlite3_trace_v2(store->database(), SQLITE_TRACE_STMT, countCategoryRowReads, &rowReads);
    for (std::size_t index : {0u, 1u, 2u, 3u}) {
        EXPECT_EQ(categories->category(keys[index]), batchRecords[index]) << keys[index];
    }
    // The parent attached to the sub-category is the shared record of Food, and reaching it costs
    // no read either.
    EXPECT_EQ(categories->category(keys[0])->parentCategory(), batchRecords[1]);
    sqlite3_trace_v2(store->database(), 0, nullptr, nullptr);
    EXPECT_EQ(rowReads, 0);
}

TEST_F(CategoriesTest, RowsReadAheadMapNothingAndLaterMapLikeSingleLookUps) {
    ASSERT_TRUE(categories->fillNewDatabase());
    auto food = add("Food", 2);
    auto lunch = add("Lunch", 2, food);
    // The 66 built-in rows plus Food and Lunch make 68, enough to exceed the limit checked next.
    const int rows = std::stoi(scalar("SELECT count(*) FROM category"));
    ASSERT_GT(rows, 40) << "the table must be larger than a read of few keys goes";
    const std::string last = scalar("SELECT primaryKey FROM category ORDER BY rowid DESC LIMIT 1");
    std::vector<std::string> all;
    // Collects the keys in table order, one query each, because scalar answers with a single
    // value.
    for (int index = 0; index < rows; ++index) {
        all.push_back(scalar("SELECT primaryKey FROM category ORDER BY rowid LIMIT 1 OFFSET " +
                             std::to_string(index)));
    }
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int statements;
    };
    const Case cases[] = {
        {"every key: the table is read through once", all, 1},
        {"a few keys, one of them the last row: the rest is looked up",
         {lunch->primaryKey(), last, "NO-SUCH-KEY", food->primaryKey(), ""},
         2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto describe = [](const BaseLogic::Records& records) {
            std::vector<std::string> result;
            for (const auto& record : records) {
                auto category = std::dynamic_pointer_cast<Categories>(record);
                result.push_back(category ? category->primaryKey() + "|" + category->name() + "|" +
                                                category->parentCategoryPrimaryKey().value_or("-")
                                          : "none");
            }
            return result;
        };
        // Both ways of loading have to start from empty shared records and lists. Otherwise the
        // second would answer from what the first left behind.
        auto fresh = [&] {
            store->clearIdentityMap();
            categories->clearArrays();
        };
        fresh();
        BaseLogic::Records single;
        for (const auto& key : row.keys) {
            single.push_back(categories->getObject(key));
        }
        const auto singleLive = names(categories->arrayAllIncomeCategory());

        fresh();
        int reads = 0;
        sqlite3_trace_v2(store->database(), SQLITE_TRACE_STMT, countCategoryRowReads, &reads);
        // Reading ahead only fetches rows. The records are made later by getObjects, which
        // receives this result.
        const auto read = categories->readObjects(row.keys);
        EXPECT_EQ(reads, row.statements);
        for (const auto& key : row.keys) {
            EXPECT_FALSE(store->getObject(key)) << key << " is mapped by the read ahead";
            // Every key that was asked for counts as looked up, even one without a row, but not
            // the empty key. This lets getObjects tell a key known to be absent from one never
            // asked for, so NO-SUCH-KEY causes no further read below.
            EXPECT_EQ(read.looked.contains(key), !key.empty()) << key;
        }
        EXPECT_FALSE(read.records.contains("NO-SUCH-KEY"));
        reads = 0;
        const auto batch = categories->getObjects(row.keys, &read);
        sqlite3_trace_v2(store->database(), 0, nullptr, nullptr);
        EXPECT_EQ(reads, 0) << "the rows read ahead are not read again";
        EXPECT_EQ(describe(batch), describe(single));
        EXPECT_EQ(names(categories->arrayAllIncomeCategory()), singleLive);
        for (std::size_t index = 0; index < row.keys.size(); ++index) {
            // For keys without a row both sides are null, so this also checks that a missing key
            // stays missing.
            EXPECT_EQ(categories->category(row.keys[index]), batch[index]) << row.keys[index];
        }
    }
}

// Counts the statements of the lists' load: the visible top-level rows by name.
int countListLoads(unsigned, void* counter, void*, void* sql) {
    // Searches anywhere in the text, because the condition on an empty parent key stands in the
    // middle of the statement.
    if (std::string_view(static_cast<const char*>(sql)).find("`parentPrimaryKey`='' AND") !=
        std::string_view::npos) {
        ++*static_cast<int*>(counter);
    }
    return 0;
}

TEST_F(CategoriesTest, RowsReadAheadForAReportLoadTheListsAsTheirStatementDoes) {
    ASSERT_TRUE(categories->fillNewDatabase());
    // Top-level rows that the load's statement orders by their names' bytes (the same name in
    // both directions keeps table order) and rows it leaves out: hidden, soft-deleted, a NULL
    // parent key, a sub-category.
    auto giftsOut = add("Gifts", 2);
    // The same name is accepted twice at the top level because the two categories differ in
    // direction.
    add("Gifts", 1);
    // In UTF-8 the first letter starts with the byte C3, which is greater than that of any ASCII
    // letter. In byte order this name therefore comes after "zoo", unlike in a dictionary.
    add("\u00c9pargne", 1);
    auto zoo = add("zoo", 2);
    auto lunch = add("Lunch", 2, giftsOut);
    auto hidden = add("Hidden", 2);
    auto gone = add("Gone", 2);
    auto loose = add("Loose", 2);
    execute("UPDATE category SET hidden = 1 WHERE primaryKey = '" + hidden->primaryKey() + "'");
    execute("UPDATE category SET isDeleted = 1 WHERE primaryKey = '" + gone->primaryKey() + "'");
    // In SQL a comparison of NULL with an empty string is not true, so this row fails the load's
    // condition although it has no parent.
    execute("UPDATE category SET parentPrimaryKey = NULL WHERE primaryKey = '" +
            loose->primaryKey() + "'");
    const platform::Date begin(1356998400), end(1359590400);
    // An empty list of plan lines is handed over, so the report has only the one fact to work
    // with.
    const std::vector<std::shared_ptr<PlanItem>> noLines;
    // A fact of the sub-category, whose parent is then looked up with the lists loaded first.
    const CategoryLogic::ReportFacts facts = {{lunch->primaryKey(), "", 5}};

    struct Case {
        const char* name;
        std::string change;
        int listLoads;
    };
    const Case cases[] = {
        {"names of text: the rows read ahead are listed", "", 0},
        {"a listed name held as a blob: the load reads its rows",
         "UPDATE category SET name = CAST(name AS BLOB) WHERE primaryKey = '" + zoo->primaryKey() +
             "'",
         1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // SQLite sorts every blob after every text, whatever the bytes. With its name as a blob,
        // zoo would follow the accented name instead of preceding it, so sorting by bytes alone
        // would give another order than the statement.
        if (!row.change.empty()) {
            execute(row.change);
        }
        auto describe = [](const BaseLogic::Records& records) {
            std::vector<std::string> result;
            for (const auto& record : records) {
                auto category = std::dynamic_pointer_cast<Categories>(record);
                result.push_back(category->primaryKey() + "|" + category->name() + "|" +
                                 std::to_string(category->flowType()) +
                                 (category->isDeleted() ? "|d" : ""));
            }
            return result;
        };
        auto fresh = [&] {
            store->clearIdentityMap();
            categories->clearArrays();
        };
        // The lists loaded in the ordinary way serve as the reference for the ones built from the
        // rows read ahead.
        fresh();
        const auto live = describe(categories->arrayObject());
        const auto deleted = describe(categories->arrayDeletedObject());

        fresh();
        const auto read = categories->readObjectsAndListRows({lunch->primaryKey()});
        // The list rows are present only when they can replace the statement. With a blob among
        // the listed names they are left out, and the report has to load the lists itself.
        EXPECT_EQ(read.listRows.has_value(), row.listLoads == 0);
        // Holds plain pointers to both objects, so they must outlive the call to the report.
        const CategoryLogic::ReportReadAhead ahead{&noLines, &read};
        int loads = 0;
        sqlite3_trace_v2(store->database(), SQLITE_TRACE_STMT, countListLoads, &loads);
        const auto report = categories->getReportBudgetArrayForPeriod(
            begin, end, false, CategoryLogic::ReportFactGrouping::Category, nullptr, nullptr,
            &facts, &ahead);
        sqlite3_trace_v2(store->database(), 0, nullptr, nullptr);
        EXPECT_EQ(loads, row.listLoads);
        // These calls come after the report, so they show the lists it has set up, either from the
        // rows read ahead or through the statement.
        EXPECT_EQ(describe(categories->arrayObject()), live);
        EXPECT_EQ(describe(categories->arrayDeletedObject()), deleted);
        // The fact belongs to Lunch, but the report has a single entry for its parent, the expense
        // Gifts, and that entry is the shared record.
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report.front(), categories->category(giftsOut->primaryKey()));
        EXPECT_EQ(categories->category(lunch->primaryKey())->parentCategory(), report.front());
    }
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

// Has no set-up of its own, so the test registers its recorder and fetches the logic itself.
class CategorySaveItemTest : public ReferenceTest {};

TEST_F(CategorySaveItemTest, OneCallSaveRefusesEmptyAndDuplicateNames) {
    auto alerts = std::make_shared<AlertRecorder>();
    setStoreHost(alerts);
    auto categories = store->getLogicForType<Categories>();
    auto food = std::make_shared<Categories>();
    // saveItem fills in the record and saves it in one call, answering true or false instead of
    // the codes of saveCategory.
    ASSERT_TRUE(categories->saveItem(food, "Food", "", "107", nullptr, nullptr, nullptr, false));
    auto lunch = std::make_shared<Categories>();
    lunch->setParentCategory(food);
    ASSERT_TRUE(categories->saveItem(lunch, "Lunch", "work", "107", food, nullptr, nullptr, false));
    EXPECT_EQ(lunch->fullName(), "Food: Lunch (work)");
    EXPECT_EQ(names(food->categoryArray()), (std::vector<std::string>{"Lunch"}));

    auto other = std::make_shared<Categories>();
    other->setParentCategory(food);
    // The same unsaved record is used for both refusals, first with a duplicate name and then with
    // an empty one. The recorder must hold the two alerts in that order.
    EXPECT_FALSE(categories->saveItem(other, "Lunch", "", "107", food, nullptr, nullptr, false));
    EXPECT_FALSE(categories->saveItem(other, "", "", "107", food, nullptr, nullptr, false));
    EXPECT_EQ(alerts->alerts, (std::vector<std::string>{"An item with this name already exists.",
                                                        "Please enter a name."}));
    // Only Food and Lunch are stored. The database of the fixture starts without the built-in
    // tree, which is added by fillNewDatabase alone.
    EXPECT_EQ(scalar("SELECT count(*) FROM category"), "2");
    setStoreHost(nullptr);
}

} // namespace
} // namespace ledrix
