/*
 * Round-trips object graphs through KeyedArchiver and KeyedUnarchiver, checks the written layout
 * key by key, and feeds in archives that must be refused. Three record types write themselves into
 * a Coder and read themselves back under the same keys, so shared references, a parent and child
 * cycle and absent values all pass through ordinary record code. The fixture registers the record
 * classes before each test, and an unarchiver also takes an allow list of the classes it may
 * build. sampleAccount builds the graph and expectSample checks the decoded copy against the same
 * literals, so the two must change together.
 */
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace platform;

namespace {

// Small records shaped like the system's: a currency shared by several owners, a category tree
// whose children point back at their parent, and an account holding every kind of field.
struct TestCurrency : Codable {
    std::string key;
    double rate = 1;
    bool isDefault = false;

    // The same text appears in SetUp's registration and in kAllowed; the three must agree for a
    // record to be written and read back.
    std::string archiveClassName() const override { return "TestCurrency"; }
    // Every key here has to recur in initWithCoder with the matching type. Decoding an absent key
    // gives zero, false or nothing rather than an error, so a misspelt key shows only as a lost
    // value.
    void encodeWithCoder(Coder& coder) const override {
        coder.encodeObject(key, "key");
        coder.encodeDouble(rate, "rate");
        coder.encodeBool(isDefault, "isDefault");
    }
    void initWithCoder(Coder& coder) override {
        // value_or folds an absent key and an empty text into the same "", which is enough for a
        // field with no nil state.
        key = coder.decodeStringForKey("key").value_or("");
        rate = coder.decodeDoubleForKey("rate");
        isDefault = coder.decodeBoolForKey("isDefault");
    }
};

struct TestCategory : Codable {
    std::string name;
    std::weak_ptr<TestCategory> parent; // weak: the parent holds its children
    std::vector<std::shared_ptr<TestCategory>> children;

    std::string archiveClassName() const override { return "TestCategory"; }
    void encodeWithCoder(Coder& coder) const override {
        coder.encodeObject(name, "name");
        // lock() gives an empty pointer when no living parent exists. A top category is therefore
        // encoded without one, and so is a child whose parent has already been destroyed.
        coder.encodeObject(parent.lock(), "parentCategory");
        coder.encodeObject(ArchiveObject::arrayOf(children), "categoryArray");
    }
    // In a cycle this runs re-entrantly: reading Groceries asks for its parent Food, whose
    // categoryArray leads back to Groceries before its own children are read. The coder must then
    // hand out the Groceries already under construction, so records received here may be half
    // filled and should only be stored, not inspected.
    void initWithCoder(Coder& coder) override {
        name = coder.decodeStringForKey("name").value_or("");
        // The decoded pointer is a temporary and the member is weak, so this assignment does not
        // keep the parent alive; another owner has to.
        parent = coder.decodeRecordForKey<TestCategory>("parentCategory");
        children = coder.decodeRecordArrayForKey<TestCategory>("categoryArray")
                       .value_or(std::vector<std::shared_ptr<TestCategory>>{});
    }
};

struct TestAccount : Codable {
    std::string name;
    // Optional so that nil and "" stay apart: the sample account carries an empty note while its
    // linked card has none, and both states must survive.
    std::optional<std::string> note;
    double sum = 0;
    std::int32_t balanceType = 0;
    std::int64_t counter = 0;
    bool useReconcile = false;
    std::optional<Date> lastUpdate;
    std::optional<PropertyListData> image;
    std::shared_ptr<TestCurrency> currency;
    // These are owning pointers, so accounts linked to each other would never be freed; the sample
    // links in one direction only.
    std::vector<std::shared_ptr<TestAccount>> links;
    std::shared_ptr<TestCategory> category;
    std::optional<ArchiveDictionary> extras;

    std::string archiveClassName() const override { return "TestAccount"; }
    void encodeWithCoder(Coder& coder) const override {
        coder.encodeObject(name, "name");
        // Some keys differ from their members: note is stored as "description" and lastUpdate as
        // "ofxLastUpdateDate". Match the two methods by key, not by member name.
        coder.encodeObject(note, "description");
        coder.encodeDouble(sum, "sum");
        coder.encodeInt32(balanceType, "balanceType");
        coder.encodeInt64(counter, "counter");
        coder.encodeBool(useReconcile, "useReconcile");
        coder.encodeObject(lastUpdate, "ofxLastUpdateDate");
        coder.encodeObject(image, "image");
        coder.encodeObject(currency, "currency");
        coder.encodeObject(ArchiveObject::arrayOf(links), "linksArray");
        coder.encodeObject(category, "category");
        coder.encodeObject(extras, "extras");
    }
    void initWithCoder(Coder& coder) override {
        name = coder.decodeStringForKey("name").value_or("");
        // No value_or here, unlike name: a fallback would turn a nil note into an empty one.
        note = coder.decodeStringForKey("description");
        sum = coder.decodeDoubleForKey("sum");
        balanceType = coder.decodeInt32ForKey("balanceType");
        counter = coder.decodeInt64ForKey("counter");
        useReconcile = coder.decodeBoolForKey("useReconcile");
        lastUpdate = coder.decodeDateForKey("ofxLastUpdateDate");
        image = coder.decodeDataForKey("image");
        currency = coder.decodeRecordForKey<TestCurrency>("currency");
        // An absent array becomes an empty vector, so a record without links needs no special case
        // in its users.
        links = coder.decodeRecordArrayForKey<TestAccount>("linksArray")
                    .value_or(std::vector<std::shared_ptr<TestAccount>>{});
        category = coder.decodeRecordForKey<TestCategory>("category");
        extras = coder.decodeDictionaryForKey("extras");
    }
};

// Registration alone does not admit a class: the last test drops two of these names and expects
// the same registered records to be refused.
const ArchiveClassAllowList kAllowed = {"TestCurrency", "TestCategory", "TestAccount"};

class KeyedArchive : public ::testing::Test {
protected:
    // GoogleTest runs this before each test, so the same names are registered repeatedly within
    // one process. The second argument lists the ancestors, nearest first and without NSObject,
    // which the archiver adds to $classes itself.
    void SetUp() override {
        registerArchiveClass<TestCurrency>("TestCurrency", {"TestBase"});
        registerArchiveClass<TestCategory>("TestCategory", {"TestGuide", "TestBase"});
        registerArchiveClass<TestAccount>("TestAccount", {"TestGuide", "TestBase"});
    }

    // An account whose link shares its currency, with a category branch holding a cycle.
    std::shared_ptr<TestAccount> sampleAccount() {
        // One instance goes to both the account and its card, so that decoding can be checked for
        // a single shared currency instead of two equal copies.
        auto euro = std::make_shared<TestCurrency>();
        euro->key = "EUR";
        // Ten decimal places, later compared with exact equality: a format that printed the number
        // with fewer digits would fail the round trip.
        euro->rate = 0.8123456789;
        euro->isDefault = true;

        auto food = std::make_shared<TestCategory>();
        food->name = "Food";
        auto groceries = std::make_shared<TestCategory>();
        groceries->name = "Groceries";
        // This link is weak, so Food would die when this method returns if categoryTree_ did not
        // hold it, and the archive would then contain no parent.
        groceries->parent = food;
        food->children = {groceries};
        categoryTree_ = food; // what the category list would hold

        auto card = std::make_shared<TestAccount>();
        card->name = "Card";
        card->currency = euro;
        // The smallest 32-bit value, written as a subtraction because 2147483648 does not fit an
        // int and the minus sign is applied only after the literal is read.
        card->balanceType = -2147483647 - 1;

        auto account = std::make_shared<TestAccount>();
        account->name = "Cash – Küche";
        account->note = "";
        account->sum = -1234.56;
        account->balanceType = 3;
        // 2^40 lies far outside 32 bits, so a counter passed through a narrower integer anywhere
        // on the way would come back changed.
        account->counter = std::int64_t{1} << 40;
        account->useReconcile = true;
        account->lastUpdate = Date::dateWithTimeIntervalSinceReferenceDate(386'000'000.5);
        // The trailing zero byte and the non-ASCII first byte catch code that treats data as text
        // or stops at a terminator.
        account->image = PropertyListData{0x89, 'P', 'N', 'G', 0};
        account->currency = euro;
        account->links = {card};
        account->category = groceries;
        // The order of these entries matters, since expectSample reads them back by position. The
        // list holds a nil between two equal texts, so dropping nils would shift the last element.
        account->extras = ArchiveDictionary{{"count", 3},
                                            {"ratio", 2.5},
                                            {"flag", false},
                                            {"list", ArchiveArray{"a", nullptr, "a"}},
                                            {"when", Date(0)}};
        return account;
    }

    // Owns the top of the category tree for the life of the fixture; sampleAccount has to set it
    // before the account is archived.
    std::shared_ptr<TestCategory> categoryTree_;

    // The ASSERT macros return from this function only, so a caller continues after a fatal
    // failure here. They guard the dereferences that follow them.
    static void expectSample(const std::shared_ptr<TestAccount>& account) {
        ASSERT_TRUE(account);
        EXPECT_EQ(account->name, "Cash – Küche");
        EXPECT_EQ(account->note, std::optional<std::string>(""));
        EXPECT_EQ(account->sum, -1234.56);
        EXPECT_EQ(account->balanceType, 3);
        EXPECT_EQ(account->counter, std::int64_t{1} << 40);
        EXPECT_TRUE(account->useReconcile);
        EXPECT_EQ(account->lastUpdate, Date::dateWithTimeIntervalSinceReferenceDate(386'000'000.5));
        EXPECT_EQ(account->image, (PropertyListData{0x89, 'P', 'N', 'G', 0}));

        ASSERT_TRUE(account->currency);
        EXPECT_EQ(account->currency->key, "EUR");
        EXPECT_EQ(account->currency->rate, 0.8123456789);
        EXPECT_TRUE(account->currency->isDefault);
        ASSERT_EQ(account->links.size(), 1u);
        EXPECT_EQ(account->links[0]->balanceType, -2147483647 - 1);
        // Compares pointers, not contents: two currencies with equal fields would fail.
        EXPECT_EQ(account->links[0]->currency, account->currency) << "shared reference kept";
        EXPECT_FALSE(account->links[0]->note.has_value()) << "nil stays nil";

        ASSERT_TRUE(account->category);
        // The account reaches Food only through this weak pointer, so some other owner must still
        // exist. The round trip test calls this while its unarchiver is in scope.
        auto parent = account->category->parent.lock();
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->name, "Food");
        ASSERT_EQ(parent->children.size(), 1u);
        EXPECT_EQ(parent->children[0], account->category) << "cycle closes on the same object";

        ASSERT_TRUE(account->extras);
        const ArchiveDictionary& extras = *account->extras;
        ASSERT_EQ(extras.size(), 5u);
        EXPECT_EQ(*extras[0].second.asInteger(), 3);
        EXPECT_EQ(*extras[1].second.asReal(), 2.5);
        EXPECT_EQ(*extras[2].second.asBoolean(), false);
        const ArchiveArray& list = *extras[3].second.asArray();
        ASSERT_EQ(list.size(), 3u);
        EXPECT_TRUE(list[1].isNil());
        EXPECT_EQ(*list[2].asString(), "a");
        EXPECT_EQ(*extras[4].second.asDate(), Date(0));
    }
};

// Joins the registering fixture with a format parameter, so one test body runs for both XML and
// binary while the TEST_F tests run once.
class KeyedArchiveFormats : public KeyedArchive,
                            public ::testing::WithParamInterface<PropertyListFormat> {};


TEST_P(KeyedArchiveFormats, RecordGraphWithSharedObjectsAndCyclesRoundTrips) {
    // Stored under "Data" instead of "root", which lets the next checks show that a missing
    // top-level object decodes as nil without throwing.
    PropertyListData bytes = KeyedArchiver::archivedData(sampleAccount(), GetParam(), "Data");
    KeyedUnarchiver unarchiver(bytes, kAllowed);
    EXPECT_FALSE(unarchiver.containsValueForKey("root"));
    EXPECT_TRUE(unarchiver.decodeObjectForKey("root").isNil());
    auto account = unarchiver.decodeRecordForKey<TestAccount>("Data");
    expectSample(account);
    // Decoding the same key again hands out the same objects.
    EXPECT_EQ(unarchiver.decodeRecordForKey<TestAccount>("Data"), account);
}

// The empty first argument leaves out the instantiation prefix, and the lambda supplies readable
// test name suffixes, which must be unique for each parameter.
INSTANTIATE_TEST_SUITE_P(, KeyedArchiveFormats,
                         ::testing::Values(PropertyListFormat::Xml, PropertyListFormat::Binary),
                         [](const auto& info) {
                             return info.param == PropertyListFormat::Xml ? "Xml" : "Binary";
                         });

// Pins the raw structure instead of a round trip, because a matching mistake in writer and reader
// would cancel out there.
TEST_F(KeyedArchive, WritesThePlatformLayout) {
    auto currency = std::make_shared<TestCurrency>();
    currency->key = "USD";
    KeyedArchiver archiver;
    archiver.encodeObject(
        ArchiveArray{currency, currency, "USD", Date(978307200 + 10), PropertyListData{1}}, "root");
    PropertyListValue archive = archiver.archive();
    const PropertyListDictionary& root = *archive.asDictionary();

    EXPECT_EQ(*root.find("$archiver"), PropertyListValue("NSKeyedArchiver"));
    EXPECT_EQ(*root.find("$version"), PropertyListValue(100000));
    // Slot 0 of $objects is the "$null" entry, so the first encoded object gets UID 1 and $top
    // points to it.
    EXPECT_EQ(*root.find("$top"),
              PropertyListValue(PropertyListDictionary{{"root", PropertyListUid{1}}}));
    const PropertyListArray& objects = *root.find("$objects")->asArray();
    EXPECT_EQ(objects[0], PropertyListValue("$null"));

    // Follows a UID into $objects; pass it references only, since inline values such as rate have
    // no UID to read.
    auto at = [&](const PropertyListValue& reference) -> const PropertyListValue& {
        return objects.at(reference.asUid()->value);
    };
    // Takes two hops: the object's $class UID leads to a class entry, and that entry's $classname
    // holds the text.
    auto className = [&](const PropertyListDictionary& object) {
        return *at(*object.find("$class")).asDictionary()->find("$classname")->asString();
    };
    const PropertyListDictionary& array = *objects[1].asDictionary();
    EXPECT_EQ(className(array), "NSArray");
    const PropertyListArray& items = *array.find("NS.objects")->asArray();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], items[1]) << "one object, referenced twice";

    const PropertyListDictionary& record = *at(items[0]).asDictionary();
    EXPECT_EQ(className(record), "TestCurrency");
    // The chain is the class itself, then the registered ancestors, then NSObject.
    EXPECT_EQ(*at(*record.find("$class")).asDictionary()->find("$classes"),
              PropertyListValue(PropertyListArray{"TestCurrency", "TestBase", "NSObject"}));
    // Texts are shared by value and records by identity: the currency's key and the array's third
    // item were separate strings, yet carry one UID.
    EXPECT_EQ(*record.find("key"), items[2]) << "equal texts are written once";
    EXPECT_EQ(at(items[2]), PropertyListValue("USD"));
    EXPECT_EQ(*record.find("rate"), PropertyListValue(1.0)) << "typed values sit inline";
    // The default false is written out too, not skipped.
    EXPECT_EQ(*record.find("isDefault"), PropertyListValue(false));

    const PropertyListDictionary& date = *at(items[3]).asDictionary();
    EXPECT_EQ(className(date), "NSDate");
    // Date(978307210) is stored as 10.0, because the archive counts from a reference date
    // 978307200 seconds after Date's own zero.
    EXPECT_EQ(*date.find("NS.time"), PropertyListValue(10.0));
    const PropertyListDictionary& data = *at(items[4]).asDictionary();
    EXPECT_EQ(className(data), "NSMutableData");
    EXPECT_EQ(*data.find("NS.data"), PropertyListValue(PropertyListData{1}));
}

TEST_F(KeyedArchive, ReadsAHandMadeXmlArchiveWithSharedObjectsAndACycle) {
    std::ifstream file(std::string(LEDRIX_TEST_DATA_DIR) + "/keyed_archive_cycle.plist",
                       std::ios::binary);
    // The braces stand for the end-of-stream iterator. A file that could not be opened yields no
    // bytes, which the next assertion reports before any decoding.
    PropertyListData bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_FALSE(bytes.empty());
    KeyedUnarchiver unarchiver(bytes, kAllowed);
    auto food = unarchiver.decodeRecordForKey<TestCategory>("root");
    ASSERT_TRUE(food);
    EXPECT_EQ(food->name, "Food");
    EXPECT_TRUE(food->parent.expired());
    ASSERT_EQ(food->children.size(), 2u);
    EXPECT_EQ(food->children[0]->name, "Groceries");
    EXPECT_EQ(food->children[1]->name, "Restaurants") << "a mutable string";
    for (const auto& child : food->children)
        EXPECT_EQ(child->parent.lock(), food);
    auto extra = unarchiver.decodeArrayForKey("extra");
    ASSERT_TRUE(extra);
    ASSERT_EQ(extra->size(), 3u);
    // Reached through a second top-level key, yet the same pointer as in the tree: decoded objects
    // are remembered across keys, not just within one call.
    EXPECT_EQ((*extra)[0].record(), food->children[0]) << "shared with the tree";
    EXPECT_EQ(*(*extra)[1].asData(), (PropertyListData{'h', 'i'})) << "inline data";
    EXPECT_EQ(*(*extra)[2].asDate(), Date::dateWithTimeIntervalSinceReferenceDate(-0.5));
}

TEST_F(KeyedArchive, AbsentKeysDecodeAsNothingAndNumbersConvertWithinRange) {
    KeyedArchiver archiver;
    archiver.encodeDouble(2.9, "real");
    archiver.encodeInt64(std::int64_t{1} << 33, "wide");
    archiver.encodeBool(true, "flag");
    // An empty allow list is enough here, because only numbers and a flag are decoded and no
    // record class is needed.
    KeyedUnarchiver unarchiver(*archiver.archive().asDictionary(), {});

    EXPECT_FALSE(unarchiver.containsValueForKey("missing"));
    // Zero stands for absent as well as for a stored zero; containsValueForKey tells them apart.
    EXPECT_EQ(unarchiver.decodeInt32ForKey("missing"), 0);
    EXPECT_EQ(unarchiver.decodeDoubleForKey("missing"), 0);
    EXPECT_FALSE(unarchiver.decodeBoolForKey("missing"));
    EXPECT_FALSE(unarchiver.decodeStringForKey("missing"));
    EXPECT_FALSE(unarchiver.decodeArrayForKey("missing"));

    EXPECT_EQ(unarchiver.decodeInt32ForKey("real"), 2) << "truncated as the platform does";
    EXPECT_EQ(unarchiver.decodeInt32ForKey("flag"), 1);
    EXPECT_EQ(unarchiver.decodeInt64ForKey("wide"), std::int64_t{1} << 33);
    // 2^33 is 8589934592, above the 32-bit limit of 2147483647, and it must throw instead of
    // wrapping to 0.
    EXPECT_THROW(unarchiver.decodeInt32ForKey("wide"), ArchiveError) << "too large for 32 bits";
    // A key that is present but holds an inline number throws, whereas a missing key gives nil.
    EXPECT_THROW(unarchiver.decodeObjectForKey("real"), ArchiveError) << "not a reference";
}

TEST_F(KeyedArchive, RefusesDamagedForeignOrHostileArchives) {
    auto uid = [](std::uint64_t value) { return PropertyListValue(PropertyListUid{value}); };
    auto classEntry = [](const char* name) {
        return PropertyListValue(PropertyListDictionary{
            {"$classname", name}, {"$classes", PropertyListArray{name, "NSObject"}}});
    };
    // Puts "$null" in slot 0, so the first object passed gets UID 1 and becomes the root, the
    // second UID 2, and so on. The parameter is a copy, so the caller's array stays as it was.
    auto archiveOf = [&](PropertyListArray objects) {
        objects.insert(objects.begin(), "$null");
        return (PropertyListDictionary{{"$archiver", "NSKeyedArchiver"},
                                       {"$version", 100000},
                                       {"$top", PropertyListDictionary{{"root", uid(1)}}},
                                       {"$objects", objects}});
    };
    auto arrayOf = [&](PropertyListArray references, std::uint64_t classUid) {
        return PropertyListValue(
            PropertyListDictionary{{"NS.objects", references}, {"$class", uid(classUid)}});
    };
    // The record is UID 1, its class entry UID 2 and the number 5 UID 3, which is why uid(3)
    // serves as the wrongly typed string below.
    auto currencyWith = [&](const char* key, PropertyListValue value) {
        return archiveOf({PropertyListDictionary{{key, value}, {"$class", uid(2)}},
                          classEntry("TestCurrency"), 5});
    };
    // Array i holds array i + 1 twice: 2^40 objects if each use were built.
    PropertyListArray widening;
    // The arrays take UIDs 1 to 40, array 40 refers to the leaf at 41, and the class entry lands
    // at 42. Changing the count moves both of the last two.
    for (std::uint64_t i = 1; i <= 40; ++i)
        widening.push_back(arrayOf({uid(i + 1), uid(i + 1)}, 42));
    widening.push_back("leaf");
    widening.push_back(classEntry("NSArray"));
    // Categories each holding the next one as parent.
    PropertyListArray chain;
    // Records fill UIDs 1 to 300 and "end" takes 301, which puts the class entry at 302. The depth
    // limit must stop decoding before the last record's text parent is reached.
    for (std::uint64_t i = 1; i <= 300; ++i)
        chain.push_back(
            PropertyListDictionary{{"parentCategory", uid(i + 1)}, {"$class", uid(302)}});
    chain.push_back("end");
    chain.push_back(classEntry("TestCategory"));

    std::vector<std::uint8_t> valid =
        KeyedArchiver::archivedData(sampleAccount(), PropertyListFormat::Binary);

    // message is a fragment of the expected error text, so a case cannot pass by being refused for
    // some other reason.
    struct Case {
        const char* name;
        PropertyListDictionary archive;
        const char* message;
    };
    const Case cases[] = {
        {"other archiver", PropertyListDictionary{{"$archiver", "Other"}}, "$archiver"},
        {"class not allowed",
         archiveOf({PropertyListDictionary{{"$class", uid(2)}}, classEntry("TestHidden")}),
         "'TestHidden' is not allowed"},
        {"reference past the objects", archiveOf({arrayOf({uid(9)}, 2), classEntry("NSArray")}),
         "reference to object 9"},
        {"array holding itself", archiveOf({arrayOf({uid(1)}, 2), classEntry("NSArray")}),
         "contains itself"},
        {"object without a class", archiveOf({PropertyListDictionary{{"x", 1}}}), "no $class"},
        {"class entry without a name",
         archiveOf({PropertyListDictionary{{"$class", uid(2)}}, PropertyListDictionary{}}),
         "no $classname"},
        {"number where a string belongs", currencyWith("key", uid(3)),
         "key 'key' holds an integer"},
        {"text where a number belongs", currencyWith("rate", "high"), "expected a number"},
        {"dictionary key not a text",
         archiveOf({PropertyListDictionary{{"NS.keys", PropertyListArray{uid(3)}},
                                           {"NS.objects", PropertyListArray{uid(3)}},
                                           {"$class", uid(2)}},
                    classEntry("NSDictionary"), 7}),
         "not a string"},
        {"shared arrays expanding", archiveOf(widening), "more than"},
        {"records nested too deep", archiveOf(chain), "nested deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Construction sits inside the try because an archive may be refused there or only on
            // decoding; either counts.
            KeyedUnarchiver unarchiver(c.archive, kAllowed);
            unarchiver.decodeObjectForKey("root");
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ArchiveError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }

    // Half a binary property list has lost its trailer, which sits at the end and locates the
    // object table.
    std::vector<std::uint8_t> truncated(valid.begin(), valid.begin() + valid.size() / 2);
    EXPECT_THROW(KeyedUnarchiver(truncated, kAllowed), ArchiveError);
    EXPECT_THROW(KeyedUnarchiver(std::vector<std::uint8_t>{'x'}, kAllowed), ArchiveError);
    EXPECT_THROW(KeyedUnarchiver(dataFromPropertyList(PropertyListArray{}, PropertyListFormat::Xml),
                                 kAllowed),
                 ArchiveError)
        << "a property list that is no archive";
    // A registered class left off this use's list is refused too.
    KeyedUnarchiver narrow(valid, {"TestCurrency"});
    // The root is a TestAccount, so decoding fails on its class although construction with the
    // short list succeeded.
    EXPECT_THROW(narrow.decodeObjectForKey("root"), ArchiveError);
    // A record of the wrong class where a currency belongs.
    KeyedUnarchiver wide(valid, kAllowed);
    // TestAccount is allowed here, but asking for it as another type must throw rather than return
    // an empty pointer.
    EXPECT_THROW(wide.decodeRecordForKey<TestCurrency>("root"), ArchiveError);
}

} // namespace
