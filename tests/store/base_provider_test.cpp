// The SQLite store base: guarded statements, readers and binders, savepoints under the write
// lock, errors that reach the caller, and the identity map.
#include "store/base_object.h"
#include "store/base_provider.h"
#include "store/record_keys.h"
#include "store_test_support.h"
#include "support/platform_fixture.h"
#include "support/small_disk.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include <sys/resource.h>

namespace ledrix {
namespace {

using testing::FileProvider;
using testing::queryRows;
using testing::TemporaryFolder;

class BaseProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        provider = std::make_shared<FileProvider>(folder.path("books.sql"));
        ASSERT_TRUE(provider->initializeDatabase());
        ASSERT_TRUE(provider->execute("CREATE TABLE `item` (`primaryKey` TEXT PRIMARY KEY NOT "
                                      "NULL, `name` TEXT, `count` INTEGER, `amount` REAL)"));
    }

    void insert(const std::string& key) {
        Statement statement =
            provider->prepareStatement("INSERT INTO `item` (`primaryKey`) VALUES (?)");
        sqliteBindString(statement, 1, key);
        ASSERT_EQ(provider->sqlite3Step(statement), SQLITE_DONE);
    }

    std::size_t rowCount() { return queryRows(*provider, "SELECT * FROM `item`").size(); }

    TemporaryFolder folder;
    std::shared_ptr<FileProvider> provider;
};

TEST_F(BaseProviderTest, ReadersGiveDefinedValuesForEveryStoredShape) {
    ASSERT_TRUE(
        provider->execute("INSERT INTO `item` VALUES ('null', NULL, NULL, NULL), "
                          "('bad-utf8', CAST(X'41FF42C3' AS TEXT), 3000000000, -1), "
                          "('wide', 'x', -3000000000, 2.5), ('date2100', '', 4102444800, '')"));
    struct Case {
        const char* name;
        const char* key;
        std::string text;
        bool textIsNull;
        std::int32_t count32;
        std::int64_t count64;
        double amount;
    };
    const Case cases[] = {
        {"NULL reads as empty text and zero", "null", "", true, 0, 0, 0.0},
        {"invalid UTF-8 reads lossy, 32-bit saturates high", "bad-utf8",
         "A\xEF\xBF\xBD"
         "B\xEF\xBF\xBD",
         false, std::numeric_limits<std::int32_t>::max(), 3000000000LL, -1.0},
        {"32-bit saturates low", "wide", "x", false, std::numeric_limits<std::int32_t>::min(),
         -3000000000LL, 2.5},
        {"dates past 2038 keep 64 bits, empty text reads 0", "date2100", "", false,
         std::numeric_limits<std::int32_t>::max(), 4102444800LL, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Statement statement = provider->prepareStatement(
            "SELECT `name`, `count`, `amount` FROM `item` WHERE `primaryKey` = ?");
        sqliteBindString(statement, 1, c.key);
        ASSERT_EQ(provider->sqlite3Step(statement), SQLITE_ROW);
        EXPECT_EQ(sqliteColumnString(statement, 0), c.text);
        EXPECT_EQ(!sqliteColumnText(statement, 0).has_value(), c.textIsNull);
        EXPECT_EQ(sqliteColumnInt(statement, 1), c.count32);
        EXPECT_EQ(sqliteColumnInt64(statement, 1), c.count64);
        EXPECT_EQ(sqliteColumnDouble(statement, 2), c.amount);
    }
}

TEST_F(BaseProviderTest, NullTextBindsAsEmptyTextAndLargeIntegersKeepTheirValue) {
    Statement statement = provider->prepareStatement(
        "INSERT INTO `item` (`primaryKey`, `name`, `count`) VALUES (?, ?, ?)");
    ASSERT_EQ(sqliteBindString(statement, 1, "k"), SQLITE_OK);
    ASSERT_EQ(sqliteBindText(statement, 2, nullptr, -1), SQLITE_OK);
    ASSERT_EQ(sqliteBindInt64(statement, 3, 4102444800LL), SQLITE_OK);
    ASSERT_EQ(provider->sqlite3Step(statement), SQLITE_DONE);
    EXPECT_EQ(queryRows(*provider, "SELECT `name` IS NULL, `name`, `count` FROM `item`"),
              (std::vector<std::vector<std::string>>{{"0", "", "4102444800"}}));
}

TEST_F(BaseProviderTest, WithoutConnectionEverythingAnswersItsDefault) {
    FileProvider closed(folder.path("never-opened.sql"));
    Statement statement = closed.prepareStatement("SELECT 1");
    EXPECT_FALSE(statement);
    EXPECT_EQ(closed.sqlite3Step(statement), SQLITE_ERROR);
    EXPECT_EQ(sqliteColumnString(statement, 0), "");
    EXPECT_EQ(sqliteColumnInt(statement, 0), 0);
    EXPECT_EQ(sqliteColumnDouble(statement, 0), 0.0);
    EXPECT_EQ(sqliteBindInt(statement, 1, 1), SQLITE_MISUSE);
    EXPECT_FALSE(closed.performInSavepoint([] { return true; }));
    EXPECT_FALSE(std::filesystem::exists(folder.path("never-opened.sql")));
}

TEST_F(BaseProviderTest, StatementHeldAcrossCloseBecomesInertAndReopenWorks) {
    insert("a");
    Statement held = provider->prepareStatement("SELECT `primaryKey` FROM `item`");
    ASSERT_EQ(provider->sqlite3Step(held), SQLITE_ROW);
    provider->closeDatabase();
    provider->closeDatabase(); // a second close does nothing
    EXPECT_FALSE(provider->isOpen());
    EXPECT_EQ(provider->sqlite3Step(held), SQLITE_ERROR);
    EXPECT_EQ(sqliteColumnString(held, 0), "");
    ASSERT_TRUE(provider->initializeDatabase());
    EXPECT_EQ(provider->sqlite3Step(held), SQLITE_ERROR); // still the old connection's
    held.finalize();
    EXPECT_EQ(rowCount(), 1u);
}

TEST_F(BaseProviderTest, CachedStatementsAreReusedOnlyOnceGivenBack) {
    const char* sql = "SELECT count(*) FROM `item`";
    sqlite3_stmt* first = nullptr;
    sqlite3_stmt* second = nullptr;
    {
        Statement statement = provider->prepareStatement(sql);
        first = statement.handle();
        ASSERT_EQ(provider->sqlite3Step(statement), SQLITE_ROW); // left mid-way on purpose
        Statement concurrent = provider->prepareStatement(sql);
        second = concurrent.handle();
        EXPECT_NE(second, first); // in use: a second one is prepared
    }
    Statement again = provider->prepareStatement(sql);
    EXPECT_TRUE(again.handle() == first || again.handle() == second);
    ASSERT_EQ(provider->sqlite3Step(again), SQLITE_ROW); // reset and bindings cleared on return
    EXPECT_EQ(sqliteColumnInt(again, 0), 0);
}

// The cache finds a caller's text again by where it lies, but only while it is the same text:
// texts written in turn into one buffer each get their own statement, also once the connection
// was closed and opened again.
TEST_F(BaseProviderTest, ACachedStatementIsTheOneOfItsTextWhereverTheTextLies) {
    ASSERT_TRUE(provider->execute("INSERT INTO `item` (`primaryKey`, `count`) VALUES ('a', 1), "
                                  "('b', 2), ('c', 3)"));
    auto countOf = [&](std::string_view sql) {
        Statement statement = provider->prepareStatement(sql);
        EXPECT_EQ(provider->sqlite3Step(statement), SQLITE_ROW) << sql;
        return sqliteColumnInt(statement, 0);
    };
    char buffer[] = "SELECT `count` FROM `item` WHERE `primaryKey`='a'";
    const std::size_t key = std::strlen(buffer) - 2;
    for (int round = 0; round < 2; ++round) {
        for (const char letter : {'a', 'b', 'c', 'b', 'a'}) {
            buffer[key] = letter;
            EXPECT_EQ(countOf(buffer), letter - 'a' + 1) << buffer;
            // The same text from elsewhere finds the same answer.
            EXPECT_EQ(countOf(std::string(buffer)), letter - 'a' + 1) << buffer;
        }
        provider->closeDatabase();
        ASSERT_TRUE(provider->initializeExistingDatabase());
    }
}

// Many texts at many places, used in turn and in a changing order while some are rewritten in
// place: the places meet in the look-up's sets, and every text still finds its own statement.
TEST_F(BaseProviderTest, ManyTextsAtManyPlacesInTurnEachFindTheirOwnStatement) {
    ASSERT_TRUE(provider->execute("INSERT INTO `item` (`primaryKey`, `count`) VALUES ('k', 7)"));
    constexpr int kTexts = 150;
    std::vector<std::string> texts;
    for (int i = 0; i < kTexts; ++i)
        texts.push_back("SELECT `count` + " + std::to_string(i) + " FROM `item`");
    auto answer = [&](const std::string& sql) {
        Statement statement = provider->prepareStatement(sql);
        EXPECT_EQ(provider->sqlite3Step(statement), SQLITE_ROW) << sql;
        return sqliteColumnInt(statement, 0);
    };
    for (int round = 0; round < 4; ++round) {
        for (int step = 0; step < kTexts; ++step) {
            // Two texts in turn, then a third: each round pairs other texts.
            const int i = (step * (round + 1) * 7) % kTexts;
            const int j = (i + 1 + round) % kTexts;
            for (int again = 0; again < 3; ++again) {
                EXPECT_EQ(answer(texts[static_cast<std::size_t>(i)]), 7 + i);
                EXPECT_EQ(answer(texts[static_cast<std::size_t>(j)]), 7 + j);
            }
        }
        // Rewritten where they lie (same length, another number): the old statement is not
        // taken for the new text.
        for (int i = 0; i < kTexts; i += 3) {
            std::string& text = texts[static_cast<std::size_t>(i)];
            const std::string other = "SELECT `count` - " + std::to_string(i) + " FROM `item`";
            ASSERT_EQ(other.size(), text.size());
            const char* place = text.data();
            text.replace(0, text.size(), other);
            ASSERT_EQ(text.data(), place);
        }
        for (int i = 0; i < kTexts; i += 3) {
            std::string& text = texts[static_cast<std::size_t>(i)];
            EXPECT_EQ(answer(text), 7 - i) << text;
            text = "SELECT `count` + " + std::to_string(i) + " FROM `item`";
        }
    }
}

TEST_F(BaseProviderTest, SavepointRolledBackLeavesNoRowAndRunsNoAfterCommitWork) {
    int notified = 0;
    bool committed = provider->performInSavepoint([&] {
        insert("a");
        provider->performAfterCommit([&] { ++notified; });
        return false;
    });
    EXPECT_FALSE(committed);
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_EQ(notified, 0);
}

TEST_F(BaseProviderTest, NestedSavepointsCommitTogetherAndNotifyAfterTheOuterRelease) {
    std::vector<std::string> events;
    bool committed = provider->performInSavepoint([&] {
        insert("outer");
        EXPECT_FALSE(provider->performInSavepoint([&] {
            insert("dropped");
            provider->performAfterCommit([&] { events.push_back("dropped"); });
            return false;
        }));
        EXPECT_TRUE(provider->performInSavepoint([&] {
            insert("inner");
            provider->performAfterCommit([&] { events.push_back("inner"); });
            return true;
        }));
        events.push_back("before release");
        return true;
    });
    EXPECT_TRUE(committed);
    EXPECT_EQ(events, (std::vector<std::string>{"before release", "inner"}));
    EXPECT_EQ(queryRows(*provider, "SELECT `primaryKey` FROM `item` ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"inner"}, {"outer"}}));
}

// The version a cache of query answers keeps: equal while nothing was written, different after a
// write of this connection or of another one and after a reopen, none while a write is open.
TEST_F(BaseProviderTest, ContentVersionChangesWithEveryWriteAndIsNoneWhileOneIsOpen) {
    const auto before = provider->contentVersion();
    ASSERT_TRUE(before);
    EXPECT_EQ(provider->contentVersion(), before);
    provider->performReading([&] { EXPECT_EQ(provider->contentVersion(), before); });

    insert("a");
    const auto afterInsert = provider->contentVersion();
    EXPECT_NE(afterInsert, before);

    provider->performInSavepoint([&] {
        insert("b");
        EXPECT_FALSE(provider->contentVersion()) << "a write still open may be rolled back";
        return false;
    });
    EXPECT_TRUE(provider->contentVersion());

    const auto beforeOther = provider->contentVersion();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.path("books.sql").c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO `item` (`primaryKey`) VALUES ('c')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_NE(provider->contentVersion(), beforeOther);

    const auto beforeReopen = provider->contentVersion();
    provider->closeDatabase();
    EXPECT_FALSE(provider->contentVersion());
    ASSERT_TRUE(provider->initializeDatabase());
    EXPECT_NE(provider->contentVersion(), beforeReopen);
}

// The counts the logic's caches of stored values are kept by: every row a statement writes to a
// watched table moves that table's count (and no other), and so does anything that may undo
// what was read (a rolled-back savepoint, a ROLLBACK, SQLite's own rollback after an error) or
// make it another file's (a close, an open). Writes of other tables and statements that write
// nothing leave the counts alone.
TEST_F(BaseProviderTest, RowWritesCountEachWatchedTablesRowsAndEveryUndoOrReopening) {
    using Table = BaseProvider::WatchedTable;
    ASSERT_TRUE(provider->execute("CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY "
                                  "NOT NULL, `date` DOUBLE)"));
    ASSERT_TRUE(provider->execute(
        "CREATE TABLE `balance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `useReconcile` INT)"));
    ASSERT_TRUE(provider->execute("INSERT INTO `balance` VALUES ('A', 0)"));
    struct Counts {
        std::uint64_t transactions, balance;
    };
    auto counts = [&] {
        return Counts{provider->rowWrites(Table::kTransactions),
                      provider->rowWrites(Table::kBalance)};
    };
    // What a step does to the counts: each moved by `transactions` and `balance` rows, or both
    // moved (by any amount) when `everyTable`.
    struct Case {
        const char* what;
        std::function<void()> step;
        std::uint64_t transactions, balance;
        bool everyTable = false;
    };
    const std::vector<Case> cases = {
        {"a write of another table", [&] { insert("x"); }, 0, 0},
        {"two rows in one statement",
         [&] {
             ASSERT_TRUE(provider->execute(
                 "INSERT INTO `transactions` VALUES ('t1', 10), ('t2', 20)"));
         },
         2, 0},
        {"an update", [&] { ASSERT_TRUE(provider->execute(
                               "UPDATE `transactions` SET `date`=5 WHERE `primaryKey`='t1'")); },
         1, 0},
        {"an update of no row",
         [&] { ASSERT_TRUE(provider->execute(
                   "UPDATE `transactions` SET `date`=5 WHERE `primaryKey`='none'")); },
         0, 0},
        {"a replacing insert",
         [&] { ASSERT_TRUE(provider->execute(
                   "INSERT OR REPLACE INTO `transactions` VALUES ('t2', 1)")); },
         1, 0},
        {"a delete", [&] { ASSERT_TRUE(provider->execute(
                              "DELETE FROM `transactions` WHERE `primaryKey`='t2'")); },
         1, 0},
        {"an account's row",
         [&] { ASSERT_TRUE(provider->execute("UPDATE `balance` SET `useReconcile`=1")); }, 0, 1},
        {"a read", [&] { queryRows(*provider, "SELECT * FROM `transactions`, `balance`"); }, 0,
         0},
        {"a committed savepoint that wrote nothing watched",
         [&] { EXPECT_TRUE(provider->performInSavepoint([&] { insert("y"); return true; })); },
         0, 0},
        {"a rolled-back savepoint that wrote nothing",
         [&] { EXPECT_FALSE(provider->performInSavepoint([] { return false; })); }, 0, 0, true},
        {"a rolled-back savepoint of no watched table",
         [&] { EXPECT_FALSE(provider->performInSavepoint([&] { insert("z"); return false; })); },
         0, 0, true},
        {"a ROLLBACK",
         [&] {
             ASSERT_TRUE(provider->execute("BEGIN"));
             ASSERT_TRUE(provider->execute("ROLLBACK"));
         },
         0, 0, true},
        {"a reopening",
         [&] {
             provider->closeDatabase();
             ASSERT_TRUE(provider->initializeDatabase());
         },
         0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Counts before = counts();
        c.step();
        const Counts after = counts();
        if (c.everyTable) {
            EXPECT_GT(after.transactions, before.transactions);
            EXPECT_GT(after.balance, before.balance);
        } else {
            EXPECT_EQ(after.transactions - before.transactions, c.transactions);
            EXPECT_EQ(after.balance - before.balance, c.balance);
        }
    }
    // A failed statement's own rows, undone by SQLite inside the transaction, were counted as
    // written; on its own, SQLite's rollback of its transaction counts for every table.
    Counts before = counts();
    EXPECT_TRUE(provider->performInSavepoint([&] {
        EXPECT_FALSE(provider->execute("INSERT INTO `transactions` VALUES ('t3', 1), ('t1', 2)"));
        return true;
    }));
    EXPECT_EQ(counts().transactions, before.transactions + 1);
    EXPECT_EQ(counts().balance, before.balance);
    before = counts();
    EXPECT_FALSE(provider->execute("INSERT INTO `transactions` VALUES ('t3', 1), ('t1', 2)"));
    EXPECT_GT(counts().transactions, before.transactions + 1);
    EXPECT_GT(counts().balance, before.balance);
}

// A report's statements share one read transaction; without a file the work still runs.
TEST_F(BaseProviderTest, ReadingRunsItsStatementsInOneTransactionOrWithoutOne) {
    insert("a");
    bool inTransaction = false;
    std::size_t rows = 0;
    provider->performReading([&] {
        inTransaction = sqlite3_get_autocommit(provider->database()) == 0;
        rows = rowCount();
    });
    EXPECT_TRUE(inTransaction);
    EXPECT_EQ(rows, 1u);
    EXPECT_NE(sqlite3_get_autocommit(provider->database()), 0) << "the transaction ended";

    provider->closeDatabase();
    bool ran = false;
    provider->performReading([&] { ran = true; });
    EXPECT_TRUE(ran);
}

int countSavepointStatements(unsigned, void* counter, void*, void* sql) {
    if (std::strncmp(static_cast<const char*>(sql), "SAVEPOINT", 9) == 0)
        ++*static_cast<int*>(counter);
    return 0;
}

TEST_F(BaseProviderTest, WritesWithoutNestedSavepointsCommitTogetherOrFailTheBatch) {
    // Nested writes take no savepoint of their own; their after-commit work runs after the
    // outer release, in order.
    std::vector<std::string> events;
    int savepoints = 0;
    sqlite3_trace_v2(provider->database(), SQLITE_TRACE_STMT, countSavepointStatements,
                     &savepoints);
    bool committed = provider->performInSavepoint([&] {
        return provider->performWithoutNestedSavepoints([&] {
            for (const char* key : {"a", "b"})
                EXPECT_TRUE(provider->performInSavepoint([&] {
                    insert(key);
                    provider->performAfterCommit([&events, key] { events.push_back(key); });
                    return true;
                }));
            events.push_back("before release");
            return true;
        });
    });
    sqlite3_trace_v2(provider->database(), 0, nullptr, nullptr);
    EXPECT_TRUE(committed);
    EXPECT_EQ(savepoints, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"before release", "a", "b"}));
    EXPECT_EQ(rowCount(), 2u);

    // A nested failure that the work goes past still fails the call: the caller rolls back, and
    // neither its rows nor any after-commit work survive. Without an open savepoint the call
    // opens its own.
    for (bool enclosed : {true, false}) {
        SCOPED_TRACE(enclosed ? "inside a savepoint" : "opening its own");
        events.clear();
        auto batch = [&] {
            return provider->performWithoutNestedSavepoints([&] {
                EXPECT_TRUE(provider->performInSavepoint([&] {
                    insert("kept by the inner work");
                    provider->performAfterCommit([&] { events.push_back("kept"); });
                    return true;
                }));
                EXPECT_FALSE(provider->performInSavepoint([&] {
                    insert("half written");
                    provider->performAfterCommit([&] { events.push_back("failed"); });
                    return false;
                }));
                return true; // the work ignores the failure
            });
        };
        const bool stored =
            enclosed ? provider->performInSavepoint([&] { return batch(); }) : batch();
        EXPECT_FALSE(stored);
        EXPECT_EQ(rowCount(), 2u);
        EXPECT_TRUE(events.empty());
    }

    // The failure is forgotten once the call has ended: the next batch commits.
    EXPECT_TRUE(provider->performWithoutNestedSavepoints([&] {
        return provider->performInSavepoint([&] {
            insert("c");
            return true;
        });
    }));
    EXPECT_EQ(rowCount(), 3u);
}

TEST_F(BaseProviderTest, FailedStatementInsideSavepointRollsBackEarlierRows) {
    insert("taken");
    bool committed = provider->performInSavepoint([&] {
        insert("new");
        Statement duplicate =
            provider->prepareStatement("INSERT INTO `item` (`primaryKey`) VALUES ('taken')");
        return provider->sqlite3Step(duplicate) == SQLITE_DONE;
    });
    EXPECT_FALSE(committed);
    EXPECT_EQ(rowCount(), 1u);
}

TEST_F(BaseProviderTest, StatementOfAnotherThreadWaitsForTheSavepointInsteadOfJoiningIt) {
    // Prepared beforehand, so that only the step meets the savepoint.
    Statement otherInsert =
        provider->prepareStatement("INSERT INTO `item` (`primaryKey`) VALUES ('other thread')");
    std::atomic<bool> otherAboutToWrite{false};
    std::thread other;
    provider->performInSavepoint([&] {
        insert("rolled back");
        other = std::thread([&] {
            otherAboutToWrite = true;
            EXPECT_EQ(provider->sqlite3Step(otherInsert), SQLITE_DONE);
        });
        while (!otherAboutToWrite) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 20000; ++i) {
            std::this_thread::yield(); // give the other thread every chance to barge in
        }
        return false;
    });
    other.join();
    EXPECT_EQ(queryRows(*provider, "SELECT `primaryKey` FROM `item`"),
              (std::vector<std::vector<std::string>>{{"other thread"}}));
}

TEST_F(BaseProviderTest, CloseWaitsForASavepointOfAnotherThread) {
    std::atomic<bool> inside{false};
    std::atomic<bool> closeCalled{false};
    bool committed = false;
    std::thread writer([&] {
        committed = provider->performInSavepoint([&] {
            inside = true;
            while (!closeCalled) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 20000; ++i) {
                std::this_thread::yield(); // the close is waiting, or about to
            }
            insert("written before the close");
            return true;
        });
    });
    while (!inside) {
        std::this_thread::yield();
    }
    closeCalled = true;
    provider->closeDatabase();
    writer.join();
    EXPECT_TRUE(committed);
    ASSERT_TRUE(provider->initializeDatabase());
    EXPECT_EQ(rowCount(), 1u);
}

TEST_F(BaseProviderTest, BusyAndLockedReachTheCallerAsFailures) {
    provider->setBusyTimeout(0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.path("books.sql").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    Statement write = provider->prepareStatement("INSERT INTO `item` (`primaryKey`) VALUES ('x')");
    EXPECT_EQ(provider->sqlite3Step(write), SQLITE_BUSY);
    Statement read = provider->prepareStatement("SELECT * FROM `item`");
    EXPECT_EQ(provider->sqlite3Step(read), SQLITE_BUSY); // not a silent empty result

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    write.finalize();
    insert("after");
    EXPECT_EQ(rowCount(), 1u);
}

TEST_F(BaseProviderTest, RefusedCommitReportsFailureAndEndsTheTransaction) {
    provider->setBusyTimeout(0);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(folder.path("books.sql").c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM item;", nullptr, nullptr, nullptr),
              SQLITE_OK); // holds a read lock: the commit cannot take the file

    int notified = 0;
    EXPECT_FALSE(provider->performInSavepoint([&] {
        insert("not committed");
        provider->performAfterCommit([&] { ++notified; });
        return true;
    }));
    EXPECT_EQ(notified, 0);
    EXPECT_NE(sqlite3_get_autocommit(provider->database()), 0); // no transaction left open

    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(rowCount(), 0u);
    insert("later");
    EXPECT_EQ(rowCount(), 1u);
}

TEST_F(BaseProviderTest, FullDiskIsTheErrorReportedNotTheUndoOfTheSavepoint) {
    insert("first");
    // No page may be added: the next large row fills the "disk", and SQLite rolls the whole
    // transaction back, so undoing the savepoint fails on its own.
    const std::string pages = queryRows(*provider, "PRAGMA page_count")[0][0];
    ASSERT_TRUE(provider->execute("PRAGMA max_page_count = " + pages));

    EXPECT_FALSE(provider->performInSavepoint([&] {
        Statement statement = provider->prepareStatement(
            "INSERT INTO `item` (`primaryKey`, `name`) VALUES ('big', zeroblob(200000))");
        return provider->sqlite3Step(statement) == SQLITE_DONE;
    }));

    EXPECT_NE(provider->lastErrorMessage().find("full"), std::string::npos)
        << provider->lastErrorMessage();
    EXPECT_EQ(rowCount(), 1u);
}

TEST_F(BaseProviderTest, CommitRefusedByAFullDiskReportsTheDisksErrorNotTheUndos) {
    insert("first");
    // The rows fit in memory; the commit must grow the file, which a file-size limit refuses as
    // a full disk does. The transaction stays open, and undoing the savepoint succeeds.
    struct rlimit previous {};
    getrlimit(RLIMIT_FSIZE, &previous);
    auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    bool written = provider->performInSavepoint([&] {
        for (int row = 0; row < 40; ++row) {
            Statement statement = provider->prepareStatement(
                "INSERT INTO `item` (`primaryKey`, `name`) VALUES (?, zeroblob(3000))");
            sqliteBindString(statement, 1, "row " + std::to_string(row));
            if (provider->sqlite3Step(statement) != SQLITE_DONE)
                return false;
        }
        struct rlimit small = previous;
        small.rlim_cur = std::filesystem::file_size(folder.path("books.sql")) + 8192;
        setrlimit(RLIMIT_FSIZE, &small);
        return true;
    });
    const std::string message = provider->lastErrorMessage();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_FALSE(written);
    EXPECT_NE(message, "not an error");
    EXPECT_NE(message.find("I/O error"), std::string::npos) << message;
    EXPECT_NE(sqlite3_get_autocommit(provider->database()), 0);
    EXPECT_EQ(rowCount(), 1u);
}

// A work that goes on after a write the disk refused (as the change journal's writes do) ends in
// a release SQLite no longer knows: the disk's error is what the caller hears, never "no such
// savepoint". Once on SQLite's own page limit, once on a real file system with no room left.
TEST_F(BaseProviderTest, AWriteTheDiskRefusedStaysTheCauseWhateverFailsAfterIt) {
    const auto bigWriteThenMore = [](BaseProvider& store) {
        return store.performInSavepoint([&] {
            Statement big = store.prepareStatement(
                "INSERT INTO `item` (`primaryKey`, `name`) VALUES ('big', zeroblob(400000))");
            store.sqlite3Step(big); // not checked: the failure must still be the one reported
            Statement small =
                store.prepareStatement("INSERT INTO `item` (`primaryKey`) VALUES ('after')");
            store.sqlite3Step(small);
            return true;
        });
    };
    {
        SCOPED_TRACE("page limit");
        insert("first");
        const std::string pages = queryRows(*provider, "PRAGMA page_count")[0][0];
        ASSERT_TRUE(provider->execute("PRAGMA max_page_count = " + pages));
        EXPECT_FALSE(bigWriteThenMore(*provider));
        EXPECT_TRUE(provider->lastErrorIsDiskFull()) << provider->lastErrorMessage();
        EXPECT_EQ(provider->lastErrorMessage().find("savepoint"), std::string::npos)
            << provider->lastErrorMessage();
        EXPECT_EQ(queryRows(*provider, "SELECT `primaryKey` FROM `item`").size(), 1u);
    }
    {
        SCOPED_TRACE("a full file system");
        test::SmallDisk disk(1u << 20);
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot();
        auto store = std::make_shared<FileProvider>(disk.path("books.sql"));
        ASSERT_TRUE(store->initializeDatabase());
        ASSERT_TRUE(store->execute("CREATE TABLE `item` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                                   "`name` TEXT)"));
        ASSERT_TRUE(store->execute("INSERT INTO `item` (`primaryKey`) VALUES ('first')"));
        disk.fillLeaving(64u << 10);
        EXPECT_FALSE(bigWriteThenMore(*store));
        EXPECT_TRUE(store->lastErrorIsDiskFull()) << store->lastErrorMessage();
        EXPECT_EQ(store->lastErrorMessage().find("savepoint"), std::string::npos)
            << store->lastErrorMessage();
        disk.makeRoom();
        EXPECT_EQ(queryRows(*store, "SELECT `primaryKey` FROM `item`").size(), 1u);
        ASSERT_TRUE(store->execute("INSERT INTO `item` (`primaryKey`) VALUES ('later')"));
        store->closeDatabase();
    }
}

TEST_F(BaseProviderTest, IdentityMapKeepsOneObjectPerKeyUnderConcurrentLoads) {
    constexpr int kThreads = 8;
    constexpr int kKeys = 200;
    std::vector<std::vector<std::shared_ptr<BaseObject>>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "key-" + std::to_string(k);
                seen[t].push_back(
                    provider->mapObjectIfAbsent(key, std::make_shared<BaseGuideObject>(key)));
                EXPECT_EQ(provider->getObject(key), seen[t].back());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
    }
    EXPECT_EQ(provider->identityMapSize(), static_cast<std::size_t>(kKeys));

    provider->setObject(nullptr, "key-1");
    provider->setObject(std::make_shared<BaseObject>("empty"), "");
    EXPECT_EQ(provider->getObject("key-1"), seen[0][1]);
    EXPECT_EQ(provider->getObject(""), nullptr);
    provider->removeObjectForKey("key-1");
    EXPECT_EQ(provider->getObject("key-1"), nullptr);
}

TEST_F(BaseProviderTest, ForgettingUnheldRecordsKeepsHeldAndUnnamedOnes) {
    auto held = std::make_shared<BaseObject>("held");
    provider->setObject(held, "held");
    provider->setObject(std::make_shared<BaseObject>("unheld"), "unheld");
    provider->setObject(std::make_shared<BaseObject>("other"), "other");
    std::weak_ptr<BaseObject> unheld = provider->getObject("unheld");

    EXPECT_EQ(provider->forgetUnheldObjects({"held", "unheld", "missing", ""}), 1u);

    EXPECT_EQ(provider->getObject("held"), held);
    EXPECT_NE(provider->getObject("other"), nullptr) << "not named";
    EXPECT_EQ(provider->getObject("unheld"), nullptr);
    EXPECT_TRUE(unheld.expired()) << "the record itself is let go";
    EXPECT_EQ(provider->identityMapSize(), 2u);
    held.reset();
    EXPECT_EQ(provider->forgetUnheldObjects({"held"}), 1u);
    EXPECT_EQ(provider->getObject("held"), nullptr);
}

class DamagedFileTest : public ledrix::test::PlatformTest {};

TEST_F(DamagedFileTest, CorruptionFailsTheStepAndSchedulesOneRepairOnTheMainQueue) {
    TemporaryFolder folder;
    std::string path = folder.path("damaged.sql");
    testing::executeScript(path, "CREATE TABLE `item` (`primaryKey` TEXT PRIMARY KEY, `note` TEXT);"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < 2000) INSERT INTO `item` SELECT i, hex(randomblob(60)) "
                                 "FROM n;");
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096 * 3);
        std::string garbage(4096 * 4, '\xA5');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    auto provider = std::make_shared<FileProvider>(path);
    ASSERT_TRUE(provider->initializeExistingDatabase());
    for (int attempt = 0; attempt < 2; ++attempt) {
        Statement statement = provider->prepareStatement("SELECT count(`note`) FROM `item`");
        ASSERT_TRUE(statement);
        EXPECT_EQ(provider->sqlite3Step(statement), SQLITE_CORRUPT);
    }
    EXPECT_EQ(provider->repairRequests, 0); // never on the calling thread
    runUntilIdle();
    EXPECT_EQ(provider->repairRequests, 1);
}

// Keys are time-ordered (version 7), so that tables keyed by them take new rows at the end.
TEST(BaseObjectTest, KeysAreFreshUpperCaseUuidsInCreationOrderAndEqualityIsByKey) {
    BaseObject first, second;
    EXPECT_NE(first.primaryKey(), second.primaryKey());
    // A record made in a later millisecond sorts after the earlier ones.
    std::optional<BaseObject> later;
    while (!later || later->primaryKey().substr(0, 13) == second.primaryKey().substr(0, 13))
        later.emplace();
    EXPECT_GT(later->primaryKey(), first.primaryKey());
    EXPECT_GT(later->primaryKey(), second.primaryKey());
    for (const BaseObject* object : {&first, &second, &*later}) {
        const std::string& key = object->primaryKey();
        ASSERT_EQ(key.size(), 36u);
        for (std::size_t i = 0; i < key.size(); ++i) {
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            EXPECT_TRUE(dash ? key[i] == '-' : std::isxdigit(key[i]) && !std::islower(key[i]))
                << key;
        }
        EXPECT_EQ(key[14], '7') << key;
        // Keys become file names of attachments and cloud changes as they are.
        EXPECT_TRUE(isPathSafeKey(key)) << key;
        EXPECT_EQ(fileNameForKey(key), key);
    }
    BaseObject sameKey(first.primaryKey());
    EXPECT_TRUE(BaseObject::isEqual(nullptr, nullptr));
    EXPECT_FALSE(BaseObject::isEqual(&first, nullptr));
    EXPECT_FALSE(BaseObject::isEqual(&first, &second));
    EXPECT_TRUE(BaseObject::isEqual(&first, &sameKey));
}

// A record given a shorter key, or none, keeps no room of its longer old one (a record that gives
// its key text back frees it); given its own key it keeps it.
TEST(BaseObjectTest, AShorterKeyLetsTheOldKeysRoomGo) {
    BaseObject record;
    for (const std::string& shorter : {std::string(), std::string("K1"), std::string(20, 'k')}) {
        record.setPrimaryKey(std::string(80, 'x'));
        record.setPrimaryKey(shorter);
        EXPECT_EQ(record.primaryKey(), shorter);
        EXPECT_LT(record.primaryKey().capacity(), 80u) << '"' << shorter << '"';
    }
    const std::string own = record.primaryKey();
    record.setPrimaryKey(record.primaryKey());
    EXPECT_EQ(record.primaryKey(), own);
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

class DocumentsFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = platform::FileManager::defaultManager().documentsDirectory();
        platform::FileManager::defaultManager().setDocumentsDirectory(folder.path());
    }
    void TearDown() override {
        platform::FileManager::defaultManager().setDocumentsDirectory(previous);
    }
    std::string previous;
    TemporaryFolder folder;
};

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST_F(DocumentsFolderTest, StandardFilesLiveInTheDocumentsFolder) {
    const std::string documents = folder.path();
    EXPECT_EQ(BaseProvider::tmpiCloudPath(), documents + "/.tmpiCloudPath");
    EXPECT_EQ(BaseProvider::firstiCloudPath(), documents + "/.firstRunPath");
    EXPECT_EQ(BaseProvider::getOfxReportDataFilePath(), documents + "/.reportData.txt");

    std::string log = BaseProvider::getOfxLogFilePath(false);
    EXPECT_EQ(log, documents + "/.OfxLog.txt");
    writeText(log, "kept");
    EXPECT_TRUE(std::filesystem::exists(BaseProvider::getOfxLogFilePath(false)));
    EXPECT_FALSE(std::filesystem::exists(BaseProvider::getOfxLogFilePath(true)));

    // An account's log always starts anew; a key with separators stays inside the folder.
    std::string accountLog = BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey(
        "1B4E28BA-2FA1-41D2-883F-0016D3CCA427");
    EXPECT_EQ(accountLog, documents + "/.OfxLog1B4E28BA-2FA1-41D2-883F-0016D3CCA427.txt");
    writeText(accountLog, "old");
    EXPECT_FALSE(std::filesystem::exists(BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey(
        "1B4E28BA-2FA1-41D2-883F-0016D3CCA427")));
    std::string odd = BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey("../../etc/x");
    EXPECT_EQ(std::filesystem::path(odd).parent_path(), std::filesystem::path(documents));
}

TEST(LoadQueueTest, OneSerialQueuePerStoreMadeOnFirstUse) {
    BaseProvider first, second;
    auto queue = first.qLoadData();
    ASSERT_TRUE(queue);
    EXPECT_EQ(first.qLoadData(), queue);
    EXPECT_NE(second.qLoadData(), queue);
    EXPECT_EQ(queue->label(), "com.zembraworks.ledrix");
}

} // namespace
} // namespace ledrix
