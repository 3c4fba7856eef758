// Stored statement entries: the synchronised writes of OfxLogic with their change records, the
// received-change path, the entry's archive, and an imported transaction's entry removed with it.
#include "logic/books_test_support.h"
#include "logic/import/ofx_logic.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "store/reference_archive_classes.h"
#include "store/sync.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ledrix::testing {
namespace {

class OfxLogicTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        entries = store->getLogicForType<Ofx>();
    }
    static std::shared_ptr<Ofx> entry(const std::string& key) {
        auto e = std::make_shared<Ofx>(key);
        e->setFITID("F1");
        e->setSIC("5411");
        e->setTRTYPE("DEBIT");
        e->setPAYEEID("P9");
        e->setPAYEE("GROCER");
        e->setMEMO("WEEKLY");
        e->setDate(platform::Date(1700000000));
        return e;
    }
    Rows journal() { return rows("SELECT itemId, tableName, action FROM sync ORDER BY rowid"); }
    std::shared_ptr<OfxLogic> entries;
};

TEST_F(OfxLogicTest, WritesAreStoredAndJournalled) {
    auto e = entry("ACC#F1#KEY");
    ASSERT_TRUE(entries->addObject(e));
    EXPECT_EQ(
        rows("SELECT primaryKey, FITID, SIC, TRTYPE, PAYEEID, PAYEE, MEMO, date FROM ofx"),
        (Rows{{"ACC#F1#KEY", "F1", "5411", "DEBIT", "P9", "GROCER", "WEEKLY", "1700000000.0"}}));
    EXPECT_EQ(journal(), (Rows{{"ACC#F1#KEY", "ofx", "1"}}));
    e->setMEMO("CHANGED");
    ASSERT_TRUE(entries->editObject(e));
    EXPECT_EQ(scalar("SELECT MEMO FROM ofx"), "CHANGED");
    EXPECT_EQ(journal().size(), 1u);
    // A second add of the same key fails on the primary key.
    EXPECT_FALSE(entries->addObject(entry("ACC#F1#KEY")));
    EXPECT_EQ(scalar("SELECT MEMO FROM ofx"), "CHANGED");
    ASSERT_TRUE(entries->deleteObject(e));
    EXPECT_EQ(scalar("SELECT count(*) FROM ofx"), "0");
    EXPECT_EQ(journal(), (Rows{{"ACC#F1#KEY", "ofx", "3"}}));
}

// The texts most entries leave empty read empty again once given empty, each on its own, and a
// copy's texts are its own.
TEST_F(OfxLogicTest, TextsGivenEmptyReadEmptyAndLeaveTheOthers) {
    auto e = entry("K");
    e->setCHECKNUM("1001");
    e->setREFNUM("R7");
    e->setSIC("");
    e->setCHECKNUM("");
    EXPECT_EQ(e->SIC(), "");
    EXPECT_EQ(e->CHECKNUM(), "");
    EXPECT_EQ(e->PAYEEID(), "P9");
    EXPECT_EQ(e->REFNUM(), "R7");
    EXPECT_EQ(Ofx().SIC(), "");
    // A copy keeps its own texts.
    Ofx copy(*e);
    e->setREFNUM("R8");
    EXPECT_EQ(copy.REFNUM(), "R7");
    EXPECT_EQ(copy.PAYEEID(), "P9");
    copy = *e;
    EXPECT_EQ(copy.REFNUM(), "R8");
}

// Entries given the same account id one after another share its text; each still reads the id
// it was given last, also when ids alternate, an empty id is not none, and none reads none.
TEST_F(OfxLogicTest, EachEntryReadsTheAccountIdItWasGiven) {
    Ofx first("A"), second("B"), third("C"), fourth("D");
    EXPECT_FALSE(first.accountId());
    first.setAccountId("ACC-1");
    second.setAccountId("ACC-1");
    third.setAccountId("ACC-2");
    fourth.setAccountId(std::string());
    Ofx copy(first);
    first.setAccountId("ACC-3");
    second.setAccountId("ACC-1");
    EXPECT_EQ(first.accountId(), std::optional<std::string>("ACC-3"));
    EXPECT_EQ(second.accountId(), std::optional<std::string>("ACC-1"));
    EXPECT_EQ(third.accountId(), std::optional<std::string>("ACC-2"));
    EXPECT_EQ(fourth.accountId(), std::optional<std::string>(""));
    EXPECT_EQ(copy.accountId(), std::optional<std::string>("ACC-1"));
    second.setAccountId(std::nullopt);
    EXPECT_FALSE(second.accountId());
    EXPECT_EQ(copy.accountId(), std::optional<std::string>("ACC-1"));
}

// The account id and the type are held as one pair that entries share: each entry reads the pair
// it was given, whichever of the two was given last, through more alternating pairs than are kept
// for sharing, also made on another thread, and a changed entry leaves its copies as they were.
// The date and the type number are held together: no date is not the date of 1970's start.
TEST_F(OfxLogicTest, EachEntryReadsTheTypeAccountIdAndDateItWasGiven) {
    struct Given {
        std::optional<std::string> accountId;
        std::string type;
        std::optional<platform::Date> date;
        std::int32_t number;
    };
    std::vector<Given> table = {
        {std::nullopt, "", std::nullopt, 0},
        {std::nullopt, "DEBIT", platform::Date(0), 0},
        {"ACC-1", "", platform::Date(-86400.5), -1},
        {"", "CREDIT", std::nullopt, 9},
        {"ACC-1", "DEBIT", platform::Date(1700000000), 2147483647},
        {"ACC-1", "CREDIT", platform::Date(1700000001), 1},
        {"ACC-1", std::string(300, 'T'), platform::Date(2), 3},
        {std::string(300, 'A'), "DEBIT", platform::Date(3), 4},
    };
    for (int i = 0; i < 40; ++i)
        table.push_back({"ACC-" + std::to_string(i % 3), "TYPE " + std::to_string(i % 20),
                         platform::Date(i), i});
    const auto check = [](const Ofx& entry, const Given& given) {
        EXPECT_EQ(entry.accountId(), given.accountId);
        EXPECT_EQ(entry.TRTYPE(), given.type);
        EXPECT_EQ(entry.date(), given.date);
        EXPECT_EQ(entry.trnType(), given.number);
    };
    std::vector<Ofx> typeFirst, idFirst;
    for (const Given& given : table) {
        typeFirst.emplace_back("T");
        typeFirst.back().setTRTYPE(given.type);
        typeFirst.back().setAccountId(given.accountId);
        typeFirst.back().setDate(given.date);
        typeFirst.back().setTrnType(given.number);
        idFirst.emplace_back("I");
        idFirst.back().setTrnType(given.number);
        idFirst.back().setDate(given.date);
        idFirst.back().setAccountId(given.accountId);
        idFirst.back().setTRTYPE(given.type);
    }
    std::vector<Ofx> madeElsewhere;
    std::thread([&] {
        for (const Given& given : table) {
            madeElsewhere.emplace_back("E");
            madeElsewhere.back().setAccountId(given.accountId);
            madeElsewhere.back().setTRTYPE(given.type);
            madeElsewhere.back().setDate(given.date);
            madeElsewhere.back().setTrnType(given.number);
        }
    }).join();
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        check(typeFirst[i], table[i]);
        check(idFirst[i], table[i]);
        check(madeElsewhere[i], table[i]);
    }
    // Changing one half of the pair keeps the other, in the entry and not in its copy.
    Ofx copy(typeFirst[4]);
    typeFirst[4].setTRTYPE("XFER");
    typeFirst[4].setDate(std::nullopt);
    check(typeFirst[4], {"ACC-1", "XFER", std::nullopt, 2147483647});
    check(copy, table[4]);
    copy.setAccountId(std::nullopt);
    check(copy, {std::nullopt, "DEBIT", platform::Date(1700000000), 2147483647});
    check(typeFirst[4], {"ACC-1", "XFER", std::nullopt, 2147483647});
    // Through the archive, as a change record carries it.
    registerReferenceArchiveClasses();
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        auto e = std::make_shared<Ofx>(idFirst[i]);
        const auto bytes = platform::KeyedArchiver::archivedData(
            platform::ArchiveObject(std::static_pointer_cast<platform::Codable>(e)),
            platform::PropertyListFormat::Binary);
        auto back =
            platform::KeyedUnarchiver::unarchivedObject(bytes, referenceArchiveClassAllowList())
                .recordAs<Ofx>();
        ASSERT_TRUE(back);
        check(*back, table[i]);
    }
}

TEST_F(OfxLogicTest, StoredEntryReadsBackWithoutArchiveOnlyFields) {
    auto e = entry("K");
    e->setCHECKNUM("1001");
    e->setAccountId("ACC");
    ASSERT_TRUE(entries->addObject(e));
    store->removeObjectForKey(e->primaryKey());
    auto loaded = entries->ofx("K");
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded, e);
    EXPECT_EQ(loaded->date(), platform::Date(1700000000));
    EXPECT_EQ(loaded->PAYEE(), "GROCER");
    EXPECT_FALSE(loaded->accountId());
    EXPECT_EQ(loaded->CHECKNUM(), "");
    EXPECT_FALSE(entries->ofx("missing"));
}

TEST_F(OfxLogicTest, ArchiveKeepsEveryField) {
    registerReferenceArchiveClasses();
    auto e = entry("K");
    e->setCHECKNUM("1001");
    e->setREFNUM("R7");
    e->setAccountId("ACC");
    e->setTrnType(9);
    const auto bytes = platform::KeyedArchiver::archivedData(
        platform::ArchiveObject(std::static_pointer_cast<platform::Codable>(e)),
        platform::PropertyListFormat::Binary);
    auto back = platform::KeyedUnarchiver::unarchivedObject(bytes, referenceArchiveClassAllowList())
                    .recordAs<Ofx>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->primaryKey(), "K");
    EXPECT_EQ(back->FITID(), "F1");
    EXPECT_EQ(back->MEMO(), "WEEKLY");
    EXPECT_EQ(back->CHECKNUM(), "1001");
    EXPECT_EQ(back->REFNUM(), "R7");
    EXPECT_EQ(back->accountId(), std::optional<std::string>("ACC"));
    EXPECT_EQ(back->trnType(), 9);
    EXPECT_EQ(back->date(), platform::Date(1700000000));
}

TEST_F(OfxLogicTest, ReceivedEntriesAreStoredAndNotSentBack) {
    const auto change = [](std::shared_ptr<Ofx> record, std::int32_t action) {
        auto c = std::make_shared<Sync>();
        c->itemId = record->primaryKey();
        c->tableName = "ofx";
        c->action = action;
        c->systemDate = platform::Date(1500000000);
        c->object = record;
        return c;
    };
    auto added = entry("REMOTE#F1#KEY");
    ASSERT_TRUE(entries->addObject(added, SyncWriteOptions::fromSync(change(added, 1))));
    auto edited = entry("REMOTE#F1#KEY");
    edited->setPAYEE("RENAMED");
    ASSERT_TRUE(entries->editObjectFromSync(change(edited, 2)));
    EXPECT_EQ(scalar("SELECT PAYEE FROM ofx WHERE primaryKey='REMOTE#F1#KEY'"), "RENAMED");
    EXPECT_EQ(entries->ofx("REMOTE#F1#KEY"), edited);
    runUntilIdle();
    EXPECT_TRUE(cloud->sent.empty());
}

TEST_F(OfxLogicTest, RemovingAnImportedTransactionRemovesItsEntry) {
    auto wallet = addAccount("Wallet", 0);
    ASSERT_TRUE(entries->addObject(entry("ACC#F1#W")));
    ASSERT_TRUE(entries->addObject(entry("ACC#F2#W")));
    auto imported = book(0, 5, 1700000000, [&](Transaction& t) {
        t.setCashFlow(wallet);
        t.setOfxId("ACC#F1#W");
        t.setTransactionClassType(Transaction::kImported);
    });
    ASSERT_TRUE(logic->deleteWithUnregisteredObject(imported, false));
    EXPECT_EQ(rows("SELECT primaryKey FROM ofx"), (Rows{{"ACC#F2#W"}}));
    EXPECT_EQ(scalar("SELECT count(*) FROM sync WHERE tableName='ofx' AND action=3 AND "
                     "itemId='ACC#F1#W'"),
              "1");
}

} // namespace
} // namespace ledrix::testing
