// The small reference records: their initial values, derived values and keyed archives.
#include "store/class_type.h"
#include "store/currency.h"
#include "store/payee.h"
#include "store/reference_archive_classes.h"
#include "store/transaction_type.h"

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ledrix {
namespace {

// Passes records through a binary keyed archive and back, and checks which values survive, which
// are replaced and which are derived again. Decoding accepts only classes on the reference allow
// list and finds them by archive name, so the fixture registers them before each test. A forged
// record uses this to write chosen fields under a real class's name and have them decoded as that
// class. Each test asserts the decoded pointer before reading it.
template <class T> std::shared_ptr<T> roundTrip(const std::shared_ptr<platform::Codable>& record) {
    auto bytes =
        platform::KeyedArchiver::archivedData(record, platform::PropertyListFormat::Binary);
    return platform::KeyedUnarchiver::unarchivedObject(bytes, referenceArchiveClassAllowList())
        .recordAs<T>();
}

// Writes whatever fields a test wants under a registered class name, as a damaged peer could.
class ForgedRecord : public platform::Codable {
public:
    // The class name and the fields are chosen per test. The function runs when the record is
    // archived, so whatever it captures by reference must still be alive then.
    ForgedRecord(std::string className, std::function<void(platform::Coder&)> write)
        : className_(std::move(className)), write_(std::move(write)) {}
    // This name goes into the archive and selects the class built on decoding, which is how a
    // forged record comes back as a real one.
    std::string archiveClassName() const override { return className_; }
    void encodeWithCoder(platform::Coder& coder) const override { write_(coder); }
    // Nothing to read: the archive is decoded by the class registered under the borrowed name, not
    // by this one.
    void initWithCoder(platform::Coder&) override {}

private:
    std::string className_;
    std::function<void(platform::Coder&)> write_;
};

class ReferenceRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { registerReferenceArchiveClasses(); }
};

TEST_F(ReferenceRecordsTest, CurrencyKeyIsItsPrimaryKeyAlsoWhenDecoded) {
    auto currency = std::make_shared<Currency>();
    EXPECT_EQ(currency->rate(), 1.0);
    EXPECT_EQ(currency->key(), "");
    EXPECT_FALSE(currency->isDefault() || currency->isFavorite() || currency->isGeneral());
    currency->setKey("USD");
    // The second key replaces the first in both key and primaryKey, since the two are one value
    // for a currency.
    currency->setKey("EUR");
    EXPECT_EQ(currency->primaryKey(), "EUR");
    EXPECT_EQ(currency->description(), "EUR");

    auto forged = std::make_shared<ForgedRecord>("Currency", [](platform::Coder& coder) {
        // The archive gives two different keys on purpose. The decoded record must answer GBP,
        // taken from "key", and ignore the other.
        coder.encodeObject("XYZ-OTHER-KEY", "primaryKey");
        coder.encodeObject("GBP", "key");
        coder.encodeObject("Pound", "name");
        coder.encodeObject("£", "symbol");
        coder.encodeDouble(0.5, "rate");
        coder.encodeBool(true, "isFavorite");
    });
    auto decoded = roundTrip<Currency>(forged);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->primaryKey(), "GBP");
    EXPECT_EQ(decoded->name(), "Pound");
    EXPECT_EQ(decoded->symbol(), "£");
    EXPECT_EQ(decoded->rate(), 0.5);
    EXPECT_TRUE(decoded->isFavorite());
    // The archive has no isDefault entry, and a missing flag reads as false.
    EXPECT_FALSE(decoded->isDefault());
}

TEST_F(ReferenceRecordsTest, CurrencyRateThatCannotDivideIsUsedAsOne) {
    struct Case {
        const char* name;
        double rate;
    };
    // A rate serves as a divisor, so zero, negative, infinite and not-a-number values are all
    // unusable. The record is still decoded with its rate set to 1, so one bad number does not
    // lose the currency.
    for (const Case& row : {Case{"zero", 0.0}, Case{"negative", -2.0},
                            Case{"not a number", std::numeric_limits<double>::quiet_NaN()},
                            Case{"infinite", std::numeric_limits<double>::infinity()}}) {
        // Capturing the row by reference is enough, because the record is archived within the same
        // pass of the loop.
        auto forged = std::make_shared<ForgedRecord>("Currency", [&](platform::Coder& coder) {
            coder.encodeObject("EUR", "primaryKey");
            coder.encodeObject("EUR", "key");
            coder.encodeDouble(row.rate, "rate");
        });
        auto decoded = roundTrip<Currency>(forged);
        ASSERT_TRUE(decoded) << row.name;
        EXPECT_EQ(decoded->rate(), 1.0) << row.name;
        EXPECT_FALSE(Currency::isUsableRate(row.rate)) << row.name;
    }
}

TEST_F(ReferenceRecordsTest, CurrencyCopyAndTitle) {
    auto euro = std::make_shared<Currency>();
    euro->setKey("EUR");
    euro->setSymbol("€");
    euro->setRate(0.8);
    euro->setIsFavorite(true);
    // The title shows the inverse of the rate with four decimals: 1 / 0.8 = 1.2500.
    EXPECT_EQ(euro->titleString(), "EUR (1 € = 1.2500 €)");
    euro->setIsDefault(true);
    euro->setRate(1);
    // Being the default currency adds the leading mark, and a rate of 1 gives 1.0000.
    EXPECT_EQ(euro->titleString(), "\u00BB EUR (1 € = 1.0000 €)");
    // The original is both default and favorite at this point. The copy takes key, symbol and rate
    // but neither flag, so copying cannot produce a second default currency.
    auto copied = euro->copy();
    EXPECT_EQ(copied->key(), "EUR");
    EXPECT_EQ(copied->symbol(), "€");
    EXPECT_EQ(copied->rate(), 1.0);
    EXPECT_FALSE(copied->isDefault() || copied->isFavorite());
}

TEST_F(ReferenceRecordsTest, PayeeTextsAreEmptyWhenNewAndNoneWhenAbsentFromArchive) {
    auto payee = std::make_shared<Payee>();
    // Compared with an optional holding an empty string, so that a missing value would fail. Empty
    // and missing are different states here.
    EXPECT_EQ(payee->email(), std::optional<std::string>(""));
    EXPECT_EQ(payee->description(), std::optional<std::string>(""));
    payee->setName("Shop");
    payee->setEmail("shop@example.org");
    payee->setDescription("corner");
    auto decoded = roundTrip<Payee>(payee);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->primaryKey(), payee->primaryKey());
    EXPECT_EQ(decoded->email(), std::optional<std::string>("shop@example.org"));
    EXPECT_EQ(decoded->description(), std::optional<std::string>("corner"));

    // Only the key and the name are written. The absent texts must come back as no value, not as
    // the empty strings a new payee starts with.
    auto bare = std::make_shared<ForgedRecord>("Payee", [](platform::Coder& coder) {
        coder.encodeObject("A1B2C3D4-0000-0000-0000-000000000001", "primaryKey");
        coder.encodeObject("Shop", "name");
    });
    auto decodedBare = roundTrip<Payee>(bare);
    ASSERT_TRUE(decodedBare);
    EXPECT_EQ(decodedBare->email(), std::nullopt);
    EXPECT_EQ(decodedBare->description(), std::nullopt);
}

TEST_F(ReferenceRecordsTest, ClassArchiveHoldsTheBaseKeysAndComparesByKey) {
    auto classType = std::make_shared<ClassType>();
    classType->setName("Business");
    classType->setImageName("112");
    auto decoded = roundTrip<ClassType>(classType);
    ASSERT_TRUE(decoded);
    // The two are separate objects and count as equal through their key. The name and the icon are
    // therefore checked one by one below.
    EXPECT_TRUE(BaseObject::isEqual(decoded.get(), classType.get()));
    EXPECT_EQ(decoded->name(), "Business");
    EXPECT_EQ(decoded->imageName(), "112");
}

// A class record whose copy the test can make, as the records' own copies are made.
class CopyableClassType : public ClassType {
public:
    using ClassType::ClassType;
};

// A name and an icon are held only once given: a record reads them empty until then and once
// given empty again; a copy carries its own (a change to one never shows in the other); the
// archive carries them, and a received picture stays until a new icon name is given.
TEST_F(ReferenceRecordsTest, NameAndIconReadEmptyUntilGivenAndAreCopiedWithTheRecord) {
    // Giving an empty text must leave the record as if nothing had been given, and its copy must
    // read the same.
    CopyableClassType blank;
    blank.setName("");
    blank.setImageName("");
    const CopyableClassType blankCopy(blank);
    // The list type is spelled out because one address is to a const object and the other is not,
    // so a plain braced list could not settle on one element type.
    for (const ClassType* record : std::initializer_list<const ClassType*>{&blank, &blankCopy}) {
        EXPECT_EQ(record->name(), "");
        EXPECT_EQ(record->imageName(), "");
        EXPECT_FALSE(record->imageData());
    }

    CopyableClassType named;
    named.setName("Business");
    named.setImageName("112");
    CopyableClassType copy(named);
    // The original changes after the copy was constructed. If the two shared their texts, the copy
    // would now read "Home" and "7".
    named.setName("Home");
    named.setImageName("7");
    EXPECT_EQ(copy.name(), "Business");
    EXPECT_EQ(copy.imageName(), "112");
    // Assignment is a separate path from construction, because the target already holds texts that
    // must be replaced. Clearing the original afterwards shows that the assigned values are the
    // copy's own.
    copy = named;
    named.setName("");
    named.setImageName("");
    EXPECT_EQ(named.name(), "");
    EXPECT_EQ(named.imageName(), "");
    EXPECT_EQ(copy.name(), "Home");
    EXPECT_EQ(copy.imageName(), "7");

    // The test class adds no archive name, so its copy is written and decoded as a plain
    // ClassType. Empty texts must come back empty, with no picture.
    auto emptyDecoded = roundTrip<ClassType>(std::make_shared<CopyableClassType>(named));
    ASSERT_TRUE(emptyDecoded);
    EXPECT_EQ(emptyDecoded->name(), "");
    EXPECT_EQ(emptyDecoded->imageName(), "");
    EXPECT_FALSE(emptyDecoded->imageData());

    auto withPicture = std::make_shared<ForgedRecord>("ClassType", [](platform::Coder& coder) {
        coder.encodeObject("A1B2C3D4-0000-0000-0000-000000000002", "primaryKey");
        coder.encodeObject("Trips", "name");
        coder.encodeObject("31", "imageName");
        // The content does not matter here. It is enough that the four bytes arrive, as the size
        // check shows.
        coder.encodeObject(platform::PropertyListData{0x89, 'P', 'N', 'G'}, "image");
    });
    auto received = roundTrip<ClassType>(withPicture);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->name(), "Trips");
    EXPECT_EQ(received->imageName(), "31");
    ASSERT_TRUE(received->imageData());
    EXPECT_EQ(received->imageData()->size(), 4u);
    received->setImageName("32");
    EXPECT_EQ(received->imageName(), "32");
    EXPECT_FALSE(received->imageData()) << "a new icon name drops the received picture";
}

TEST_F(ReferenceRecordsTest, TransactionTypeKindsByIdentifier) {
    struct Case {
        std::int32_t identifier;
        const char* name;
        std::optional<std::string> key;
        std::int32_t sign;
        bool system;
        bool income;
    };
    // The sign and the income flag are separate: identifiers 7 and 8 have sign 1 and are system
    // types, yet do not count as income. A transfer has sign 0. The values 9 and -1 stand for
    // unknown identifiers, which give an empty name, no key and sign 0 instead of failing.
    const Case cases[] = {
        {0, "Expense", "CEAFD00D-D319-4311-B405-A58CC28848D6", -1, false, false},
        {1, "Income", "24715B86-D04C-48E5-9D64-97C7281ECDF4", 1, false, true},
        {2, "Transfer", "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E", 0, false, false},
        {4, "Asset Sale", "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC", 1, false, true},
        {5, "Loan Received", "09867C96-F234-4B34-8A3B-E907F087D318", 1, false, true},
        {6, "Loan Payment", "34B65126-F1C7-4093-B3A3-704AB4130CFC", -1, false, false},
        {7, "Opening Balance", "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593", 1, true, false},
        {8, "Balance Adjustment", "F9EA3B78-2BED-11DE-829A-8CA455D89593", 1, true, false},
        {9, "", std::nullopt, 0, false, false},
        {-1, "", std::nullopt, 0, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.identifier);
        auto type = std::make_shared<TransactionType>();
        type->setIdentifier(row.identifier);
        // The base class's setter is called by its full name to change the stored name. name()
        // must still answer from the identifier, so a renamed record keeps its fixed name.
        type->BaseSyncObject::setName("renamed");
        EXPECT_EQ(type->name(), row.name);
        EXPECT_EQ(TransactionType::primaryKeyForIndentifier(row.identifier), row.key);
        EXPECT_EQ(type->resolveIncomeExpense(), row.sign);
        EXPECT_EQ(type->isSystemTransactionType(), row.system);
        EXPECT_EQ(type->isIncome(), row.income);
        // Unknown identifiers pass through the archive too, so a value this table does not know is
        // kept and not turned into a known one.
        auto decoded = roundTrip<TransactionType>(type);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->identifier(), row.identifier);
    }
}

} // namespace
} // namespace ledrix
