// The import file screen: reading behind the wait window, the account and entry rows with their
// stamps, selection, the entry editor, and the import with its replace question and its failure.
#include "exchange/import/exchange_screens.h"
#include "exchange/import/ofx_duplcate_info_view_controller.h"
#include "exchange/import/ofx_file.h"
#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_file_parser.h"
#include "exchange/import/ofx_file_view_controller.h"
#include "exchange/import/ofx_transaction_table_view_cell.h"
#include "exchange/import/ofx_transaction_view_controller.h"

#include "transactions/transaction_form_test_support.h"

#include "transactions/balance_table_view_cell.h"
#include "ui/app_delegate.h"
#include "ui/check_button.h"
#include "ui/edit_cells.h"
#include "ui/print_view.h"

#include "logic/import/ofx_transaction.h"
#include "logic/rules/date_with_string.h"
#include "logic/rules/rounding_methods.h"
#include "store/base_provider.h"

#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"

#include <sqlite3.h>

#include "exchange/import/statement_text.h"
#include <algorithm>
#include <atomic>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

namespace ledrix::test {
namespace {

// Values stay text and go into the statement as written: the date as yyyymmdd, the amount with its
// sign, so "-10" is money going out. The fitid also ends up in the entry's name, so tests can tell
// rows apart by it.
struct FileScreenLine {
    std::string date;
    std::string amount;
    std::string fitid;
};

// Each entry named after its FITID ("SHOP A").
std::string fileScreenStatement(const std::vector<FileScreenLine>& lines,
                                const std::string& balance) {
    std::vector<StatementLine> entries;
    for (const auto& line : lines)
        entries.push_back({line.date, line.amount, line.fitid, "MEMO", "SHOP " + line.fitid});
    return bankStatementText(entries, balance);
}

// Gives each test two accounts and drives the screen through the fake host's clock: a statement is
// written to the documents folder, opened by name, and the work behind the wait window runs when
// the test advances time. Checking carries the account id that the statements resolve to; savings
// has none and serves as the other account.
class OfxFileScreenTest : public TransactionScreensTest {
protected:
    void SetUp() override {
        TransactionScreensTest::SetUp();
        checking = addAccount("Checking", Balance::kCash);
        checking->ofx().accountId = "ACC-1";
        // The id is set on the object first and then saved, which has to happen before any
        // statement is opened, since the parser finds its account by it.
        ASSERT_TRUE(accounts->editObject(checking));
        savings = addAccount("Savings", Balance::kCash);
        settle();
    }
    void TearDown() override {
        // The accounts are let go before the base class takes its own set-up apart.
        checking.reset();
        savings.reset();
        TransactionScreensTest::TearDown();
    }
    static std::string documents(const std::string& name) {
        return platform::appendingPathComponent(BaseProvider::documentsPath(), name);
    }
    void writeStatement(const std::string& name, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read at once. Binary mode keeps the line ends exactly as the text
        // has them.
        std::ofstream(documents(name), std::ios::binary) << text;
    }
    // Pushes the screen of the file and lets the wait window's delay pass.
    std::shared_ptr<OfxFileViewController> open(const std::string& name) {
        auto file = std::make_shared<OfxFile>();
        file->setFileName(name);
        auto screen = std::make_shared<OfxFileViewController>(file);
        push(screen);
        // Checked before time moves: the push alone must raise the wait window, and the reading
        // starts only once the delay has passed.
        EXPECT_TRUE(app->isWaitWindowShown());
        pass(OfxFileViewController::kWorkDelay);
        return screen;
    }
    void pass(double seconds) {
        // The extra hundredth carries the clock past the due time, so a timer set for exactly this
        // many seconds has fired before settle runs what it queued.
        host->advance(seconds + 0.01);
        settle();
    }
    // Entries live in section 1, and the row is the index into the parser's transactions(). The
    // result is null if the screen hands back another kind of cell.
    std::shared_ptr<OfxTransactionTableViewCell> rowCell(OfxFileViewController& screen, int row) {
        return std::dynamic_pointer_cast<OfxTransactionTableViewCell>(
            screen.tableViewCellForRowAtIndexPath(*screen.tableView(), {1, row}));
    }
    // Every insert of a transaction after the first `stored` fails as a full disk does, until
    // the trigger `name` is dropped.
    void failInsertsAfter(int stored, const std::string& name) {
        // A counter table and two triggers: one adds a row after each stored transaction, the
        // other refuses an insert once the count has reached the limit. With stored = 2, the first
        // insert sees 0, the second sees 1, and the third sees 2 and is aborted. The counter takes
        // part in rollbacks too, so undone inserts stop counting. Call it through
        // ASSERT_NO_FATAL_FAILURE, because an ASSERT in here leaves just this helper.
        ASSERT_TRUE(store->execute("CREATE TEMP TABLE screenInserts (n INTEGER)"));
        ASSERT_TRUE(store->execute("CREATE TEMP TRIGGER screenCountInserts AFTER INSERT ON "
                                   "transactions BEGIN INSERT INTO screenInserts VALUES (1); END"));
        ASSERT_TRUE(store->execute("CREATE TEMP TRIGGER " + name +
                                   " BEFORE INSERT ON transactions WHEN (SELECT COUNT(*) FROM "
                                   "screenInserts) >= " +
                                   std::to_string(stored) +
                                   " BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    }

    bool stamped(OfxFileViewController& screen, int row) {
        auto cell = rowCell(screen, row);
        // Laid out first, so the stamp's visibility is read as it stands after layout.
        cell->layoutSubviews();
        return !cell->printView()->isHidden();
    }
    // The click merely starts the import; the batch, or the question before it, comes after the
    // work delay that is passed here.
    void import(OfxFileViewController& screen) {
        screen.importButtonClick();
        pass(OfxFileViewController::kWorkDelay);
    }
    // The sum is given without a sign: 10 here is the counterpart of "-10" in a statement. The
    // date must be one that parseOfxDate can read, as its result is dereferenced unchecked.
    std::shared_ptr<Transaction> bookExpense(double sum, const char* date) {
        auto t = newTransaction(0);
        t->setCashFlow(checking);
        t->setSum(sum);
        t->setDate(*DateWithString::parseOfxDate(std::string_view(date)));
        EXPECT_TRUE(transactions->addWithRegisteredObject(t, false));
        settle();
        return t;
    }
    // Has three outcomes: no value when the file has no record or the record lacks the flag,
    // otherwise the flag itself. Comparing with optional(false) therefore also proves that a
    // record exists.
    std::optional<bool> recordedImported(const std::string& name) {
        const auto entry = OfxFileParser::getPreferenceForOFXFilePath(documents(name));
        if (!entry || !entry->find("imported"))
            return std::nullopt;
        return *entry->find("imported")->asBoolean();
    }

    std::shared_ptr<Balance> checking, savings;
};

TEST_F(OfxFileScreenTest, ReadsShowsStampsSelectsAndImports) {
    // Entry A has the same sum one day later, 13 January against 12 January, and counts as a
    // possible duplicate. Entry B, at 7.5, has no counterpart, so its row must stay unstamped.
    bookExpense(10, "20240112");
    writeStatement("march.ofx", fileScreenStatement(
                                    {{"20240113", "-10", "A"}, {"20240120", "-7.5", "B"}}, "500"));
    auto screen = open("march.ofx");
    EXPECT_FALSE(app->isWaitWindowShown());
    const auto parser = screen->ofxParser();
    // A fatal check, because the test indexes both entries further down.
    ASSERT_EQ(parser->transactions().size(), 2u);
    EXPECT_EQ(parser->balance(), checking);
    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(*screen->tableView(), 1), 2);
    EXPECT_TRUE(showsText("Checking"));
    ASSERT_TRUE(parser->needShowWarningDuplicate());
    EXPECT_TRUE(screen->cashFlowCell()->showOfxWarning());

    // Possible duplicates are stamped only after the balloon's button.
    EXPECT_FALSE(stamped(*screen, 0));
    EXPECT_FALSE(stamped(*screen, 1));
    screen->ofxInfoButtonClick();
    settle();
    EXPECT_TRUE(showsText(OfxDuplcateInfoViewController::balanceText(*parser)));
    ASSERT_TRUE(tapFrontmostKey("ShowDuplicatesButtonTitle"));
    settle();
    EXPECT_TRUE(parser->showDuplicateWarning());
    EXPECT_TRUE(stamped(*screen, 0));
    EXPECT_EQ(rowCell(*screen, 0)->printView()->printText(),
              localizedString("OfxPossibleDuplicateStamp"));
    EXPECT_FALSE(stamped(*screen, 1));
    writeScreenshotIfAsked(*host, "ofx_file_screen_stamps");

    // Another account turns the stamps off.
    screen->cashFlowItemSelected(savings);
    EXPECT_FALSE(parser->showDuplicateWarning());
    EXPECT_FALSE(stamped(*screen, 0));
    // Checking is chosen again so that the import below goes to the account the statement names.
    screen->cashFlowItemSelected(checking);

    // Select none, all, and a single box.
    screen->deselectAll();
    EXPECT_FALSE(rowCell(*screen, 0)->checkButton()->checked());
    screen->selectAll();
    EXPECT_TRUE(rowCell(*screen, 1)->checkButton()->checked());
    screen->checkButtonClick(0);
    // The state is sampled between two clicks, so the check is about the second click turning the
    // box over: after selectAll it goes from on to off, then back to on.
    const bool firstSelected = parser->transactions()[0]->isSelected;
    screen->checkButtonClick(0);
    EXPECT_NE(parser->transactions()[0]->isSelected, firstSelected);

    // The editor opens on a tap and its change selects the entry.
    screen->deselectAll();
    // Row 1 is entry B, the one without a booked counterpart.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {1, 1});
    settle();
    auto editor =
        std::dynamic_pointer_cast<OfxTransactionViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    editor->checkNumberCell()->textField()->setText("77");
    editor->backButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_TRUE(screen->isChange());
    EXPECT_TRUE(parser->transactions()[1]->isSelected);

    // Counted before and after, so the check rests on the difference: B is stored and the
    // unselected A is not.
    const auto before = stored(Transaction::kImported).size();
    import(*screen);
    EXPECT_FALSE(app->isWaitWindowShown());
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(stored(Transaction::kImported).size(), before + 1);
    EXPECT_EQ(recordedImported("march.ofx"), std::optional<bool>(true));
}

TEST_F(OfxFileScreenTest, ReopeningAskTheReplaceQuestionOnceAndSkipKeepsTheRecord) {
    writeStatement("a.ofx", fileScreenStatement({{"20240110", "-12", "A"}}, "-12"));
    auto first = open("a.ofx");
    first->selectAll();
    import(*first);
    ASSERT_EQ(navigation->topViewController(), root);
    const auto importedRows = stored(Transaction::kImported);
    ASSERT_EQ(importedRows.size(), 1u);
    // Kept to compare with the row that is there after the replacement.
    const std::string key = importedRows[0]->primaryKey();

    // The record says "not imported" again: Skip must leave it so.
    auto parser = std::make_shared<OfxFileParser>(documents("a.ofx"));
    // A second parser writes the record straight from the file, without a screen. Had the record
    // kept the "true" of the first import, a Skip that wrongly wrote "true" could not be noticed.
    parser->setFileName("a.ofx");
    ASSERT_TRUE(parser->parse());
    parser->createPreferenceOfOFXFile(false);
    ASSERT_EQ(recordedImported("a.ofx"), std::optional<bool>(false));

    auto again = open("a.ofx");
    // The entry is recognised as imported although the record was just set to false, so this mark
    // does not depend on the record's flag.
    ASSERT_TRUE(again->ofxParser()->transactions()[0]->isImported);
    // Set directly on the entry, so that the import has an already imported one to ask about.
    again->ofxParser()->transactions()[0]->isSelected = true;
    import(*again);
    EXPECT_TRUE(showsKey("OfxReplaceDialogText"));
    writeScreenshotIfAsked(*host, "ofx_file_screen_replace_question");
    ASSERT_TRUE(tapFrontmostKey("OfxSkipButtonTitle"));
    // The question is answered after the work delay has already gone by, so a tiny step of the
    // clock is enough for the screen to finish and close.
    pass(0.01);
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(recordedImported("a.ofx"), std::optional<bool>(false));

    auto third = open("a.ofx");
    third->ofxParser()->transactions()[0]->isSelected = true;
    import(*third);
    ASSERT_TRUE(tapFrontmostKey("OfxReplaceButtonTite"));
    pass(0.01);
    EXPECT_EQ(navigation->topViewController(), root);
    // The test still holds the screen, so the choice can be read after it has left the navigation
    // stack.
    EXPECT_TRUE(third->replace());
    EXPECT_EQ(recordedImported("a.ofx"), std::optional<bool>(true));
    const auto after = stored(Transaction::kImported);
    // Still one row: the entry was replaced, not stored a second time.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->primaryKey(), key) << "a replacement keeps its primary key";
}

TEST_F(OfxFileScreenTest, CancellingAfterAnEditAsksWhetherToImportTheEditedEntries) {
    writeStatement("c.ofx",
                   fileScreenStatement({{"20240110", "-5", "A"}, {"20240111", "-6", "B"}}, "-11"));
    // The order matters, as both rounds use the same file. Declining stores nothing, so the second
    // round opens it fresh; the other way round, the first entry would already be imported.
    for (const bool importThem : {false, true}) {
        auto screen = open("c.ofx");
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {1, 0});
        settle();
        auto editor = std::dynamic_pointer_cast<OfxTransactionViewController>(
            navigation->topViewController());
        ASSERT_TRUE(editor);
        // A new check number is change enough to set isChange, and it later identifies the stored
        // row.
        editor->checkNumberCell()->textField()->setText("12");
        editor->backButtonClick();
        settle();
        ASSERT_TRUE(screen->isChange());
        screen->cancelButtonClick();
        settle();
        EXPECT_TRUE(showsKey("OfxTransactionChangeMessage"));
        // Taken while the question is open, before either answer can store anything.
        const auto before = stored(Transaction::kImported).size();
        if (!importThem) {
            ASSERT_TRUE(tapFrontmostKey("CancelButtonTitle"));
            settle();
            EXPECT_EQ(navigation->topViewController(), root);
            EXPECT_EQ(stored(Transaction::kImported).size(), before);
            continue;
        }
        ASSERT_TRUE(tapFrontmostKey("OfxImportButtonTitle"));
        // Here the answer starts the import, so the full work delay has to pass, unlike after a
        // declined one.
        pass(OfxFileViewController::kWorkDelay);
        EXPECT_EQ(navigation->topViewController(), root);
        const auto after = stored(Transaction::kImported);
        ASSERT_EQ(after.size(), before + 1) << "only the edited entry";
        // The edit itself must reach the store, not just the entry as the file had it.
        EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                                [](const auto& t) { return t->checkNumber() == "12"; }));
    }
}

// Told by the books of each transaction they store: counts where it was stored, and the first time
// off the main thread, holds that thread until the main queue has run `look`.
struct StoredMidImport {
    // Atomic because the worker counts while the test's thread reads.
    std::atomic<int> onMain{0};
    std::atomic<int> elsewhere{0};
    std::function<void()> look;
    // Can be fulfilled once; the test on elsewhere below lets just the first store off the main
    // thread get that far.
    std::promise<void> looked;

    // An SQL function called from a trigger. Its user data is the StoredMidImport given at
    // registration, and the null result is there only because the trigger's SELECT needs a value.
    static void stored(sqlite3_context* context, int, sqlite3_value**) {
        auto& self = *static_cast<StoredMidImport*>(sqlite3_user_data(context));
        sqlite3_result_null(context);
        // Leaves before the wait below: the main thread would otherwise wait for a block that it
        // has to run itself.
        if (platform::Queue::isMainThread()) {
            ++self.onMain;
            return;
        }
        // The old value is tested, so the first call sees 0 and goes on, while later calls merely
        // count.
        if (self.elsewhere++ != 0)
            return;
        platform::Queue::main().async([&self] {
            self.look();
            self.looked.set_value();
        });
        // The limit keeps a blocked main queue from hanging the test: after 20 seconds the worker
        // goes on, and the test can fail on its checks instead.
        self.looked.get_future().wait_for(std::chrono::seconds(20));
    }
};

TEST_F(OfxFileScreenTest, TheBatchRunsOnAWorkerWhileTheMainQueueGoesOn) {
    writeStatement("w.ofx",
                   fileScreenStatement({{"20240110", "-4", "A"}, {"20240111", "-5", "B"}}, "-9"));
    auto screen = open("w.ofx");
    screen->selectAll();
    StoredMidImport mid;
    bool looked = false;
    // Runs on the main queue while the worker stands inside an insert, so these checks see the
    // screen in the middle of the batch.
    mid.look = [&] {
        looked = true;
        EXPECT_TRUE(app->isWaitWindowShown());
        EXPECT_EQ(navigation->topViewController(), screen);
        EXPECT_TRUE(screen->importing());
    };
    // The function takes no arguments and keeps the address of mid, so it must be registered
    // before the trigger that calls it and removed before mid goes out of scope.
    ASSERT_EQ(sqlite3_create_function_v2(store->database(), "storedMidImport", 0, SQLITE_UTF8, &mid,
                                         &StoredMidImport::stored, nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(store->execute("CREATE TEMP TRIGGER screenStoredMidImport AFTER INSERT ON "
                               "transactions BEGIN SELECT storedMidImport(); END"));
    import(*screen);
    // The trigger goes first, since it calls the function. Registering the same name and argument
    // count with null callbacks then removes the function from the connection.
    ASSERT_TRUE(store->execute("DROP TRIGGER screenStoredMidImport"));
    sqlite3_create_function_v2(store->database(), "storedMidImport", 0, SQLITE_UTF8, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(looked) << "the main queue ran while the batch was being stored";
    EXPECT_EQ(mid.onMain.load(), 0);
    // One call for each of the two entries at least, all of them off the main thread.
    EXPECT_GE(mid.elsewhere.load(), 2);
    EXPECT_FALSE(app->isWaitWindowShown());
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(recordedImported("w.ofx"), std::optional<bool>(true));
}

TEST_F(OfxFileScreenTest, AFailedBatchShowsTheErrorAndRecordsNothing) {
    writeStatement(
        "b.ofx",
        fileScreenStatement(
            {{"20240110", "-1", "A"}, {"20240111", "-2", "B"}, {"20240112", "-3", "C"}}, "0"));
    auto screen = open("b.ofx");
    screen->selectAll();
    // A and B are inserted and C is refused, so the failure comes with rows already written in the
    // same batch.
    ASSERT_NO_FATAL_FAILURE(failInsertsAfter(2, "screenFailThird"));
    const auto before = stored(Transaction::kImported).size();
    import(*screen);
    EXPECT_FALSE(app->isWaitWindowShown());
    EXPECT_EQ(navigation->topViewController(), screen) << "the screen stays";
    EXPECT_TRUE(showsKey("ErrorWorkDatabaseMessage"));
    // The two rows that went in before the failure are undone with it.
    EXPECT_EQ(stored(Transaction::kImported).size(), before);
    // Both no record at all and a record that says "not imported" are accepted here.
    EXPECT_FALSE(recordedImported("b.ofx").value_or(false));
}

// An entry's amount shows its account's currency symbol; an entry whose transaction has no
// account shows the statement's currency's.
TEST_F(OfxFileScreenTest, AnEntryWithoutAnAccountShowsTheStatementsCurrencySymbol) {
    writeStatement("c.ofx", fileScreenStatement({{"20240110", "-4.25", "A"}}, "0"));
    auto screen = open("c.ofx");
    auto& parser = *screen->ofxParser();
    ASSERT_TRUE(parser.currency());
    const std::string symbol = parser.currency()->symbol();
    ASSERT_FALSE(symbol.empty());
    // Fetches the cell anew on each call, so the second reading reflects the account taken away in
    // between. The amount is shown without its sign: "-4.25" reads as 4.25 with the symbol.
    const auto amountShown = [&] {
        auto cell = rowCell(*screen, 0);
        cell->layoutSubviews();
        return cell->sumLabel()->text();
    };
    EXPECT_EQ(amountShown(),
              RoundingMethods::bankingRoundingString(4.25, checking->currencySymbol()));
    parser.transactions()[0]->transaction->setCashFlow(nullptr);
    EXPECT_EQ(amountShown(), RoundingMethods::bankingRoundingString(4.25, symbol));
}

// A batch that fails after parts of it were stored leaves the screen showing every row as it
// showed it before the import (title, amount, date and kind), the stored ones stamped as imported;
// importing again stores the rest.
TEST_F(OfxFileScreenTest, AFailureAfterStoredPartsShowsEveryRowAsBeforeWithTheStoredOnesStamped) {
    std::vector<FileScreenLine> lines;
    // Gives five entries from "20240111", "-1.25", "A" to "20240115", "-5.25", "E". The date is
    // built by appending one digit, so the loop cannot go past 9.
    for (int i = 1; i <= 5; ++i)
        lines.push_back({"2024011" + std::to_string(i), "-" + std::to_string(i) + ".25",
                         std::string(1, static_cast<char>('A' + i - 1))});
    writeStatement("p.ofx", fileScreenStatement(lines, "0"));
    // Splits the five rows into parts of two: A and B, C and D, then E. It is set on the store's
    // own logic object, the one that does the import, and has to be in place before the import
    // starts.
    std::static_pointer_cast<OfxFileLogic>(store->getLogicForType<OfxFile>())
        ->setRowsPerSavepoint(2);
    auto screen = open("p.ofx");
    screen->selectAll();
    // Reads the texts from freshly requested cells, so the two snapshots compare what the screen
    // would show at each moment.
    const auto shown = [&] {
        std::vector<std::vector<std::string>> texts;
        for (int row = 0; row < 5; ++row) {
            auto cell = rowCell(*screen, row);
            cell->layoutSubviews();
            texts.push_back(
                {cell->titleLabel()->text(), cell->sumLabel()->text(), cell->otherLabel()->text()});
        }
        return texts;
    };
    const auto before = shown();
    // Makes sure the snapshot holds real texts, name and memo joined by a space, so that the later
    // comparison cannot pass on empty ones.
    ASSERT_EQ(before[2][0], "SHOP C MEMO");
    for (int row = 0; row < 5; ++row)
        ASSERT_FALSE(stamped(*screen, row));
    // The fourth insert fails, in the middle of the second part: C has gone in and D is refused.
    // The first part is already complete by then.
    ASSERT_NO_FATAL_FAILURE(failInsertsAfter(3, "screenFailFourth"));
    const auto storedBefore = stored(Transaction::kImported).size();
    import(*screen);
    // Takes away the refusal but leaves the counter, so the second import below can go through.
    ASSERT_TRUE(store->execute("DROP TRIGGER screenFailFourth"));
    EXPECT_EQ(navigation->topViewController(), screen) << "the screen stays";
    // The error message has to be closed before the screen can be used again.
    ASSERT_TRUE(tapFrontmostKey("OkButtonTitle"));
    settle();
    // Three inserts succeeded but two rows remain, because C is undone together with D's part.
    EXPECT_EQ(stored(Transaction::kImported).size(), storedBefore + 2) << "the first part";
    EXPECT_EQ(shown(), before);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(stamped(*screen, row), row < 2);
        // Each entry must still have its transaction, the undone ones included, or the second
        // import would have nothing to store for them.
        EXPECT_TRUE(
            screen->ofxParser()->transactions()[static_cast<std::size_t>(row)]->transaction);
    }
    // The stamp must be the one for imported entries, not the one for possible duplicates, which
    // uses the same print view.
    EXPECT_EQ(rowCell(*screen, 0)->printView()->printText(), localizedString("OfxImported"));
    writeScreenshotIfAsked(*host, "ofx_file_screen_after_failed_part");

    import(*screen);
    EXPECT_EQ(navigation->topViewController(), root);
    // Five in all: A and B from the first attempt, and C, D and E from the second, with none
    // stored twice.
    EXPECT_EQ(stored(Transaction::kImported).size(), storedBefore + 5);
}

TEST_F(OfxFileScreenTest, AFileTheReaderRefusesSaysSoInTheUsersWordsAndCloses) {
    // A web page saved under a statement's name: the reader's detail and the file's path stay
    // out of the message.
    for (const char* content :
         {"this is not a statement", "<html><body><CODE>x</CODE></body></html>"}) {
        SCOPED_TRACE(content);
        writeStatement("broken.ofx", content);
        auto screen = open("broken.ofx");
        EXPECT_FALSE(app->isWaitWindowShown());
        EXPECT_EQ(navigation->topViewController(), root);
        // The reader's detail is kept on the parser, where it can be looked up, while the checks
        // below make sure it does not reach the user.
        ASSERT_FALSE(screen->ofxParser()->parseError().empty());
        EXPECT_TRUE(showsKey("OfxParseError")) << "the message shows alone";
        // The whole view tree is searched, so a leak would be found in any view: the path, the
        // page's own "CODE" tag or the reader's "cannot read".
        const std::string shown = host->dumpViewTree();
        EXPECT_EQ(shown.find(documents("broken.ofx")), std::string::npos) << shown;
        EXPECT_EQ(shown.find("CODE"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("cannot read"), std::string::npos) << shown;
        // Closes the message so that the next round starts without it and cannot find this one's
        // text.
        tapFrontmostKey("OkButtonTitle");
        settle();
    }
}

// A file handed over (dropped on the window, named on the command line) that is not of a kind
// the import reads is refused in words that name the kinds it reads; a statement is taken in
// without a word.
TEST_F(OfxFileScreenTest, AHandedOverFileOfAnotherKindNamesTheKindsTheImportReads) {
    // A folder beside the documents folder, so the file really comes from outside.
    const std::string outside = platform::appendingPathComponent(
        platform::deletingLastPathComponent(BaseProvider::documentsPath()), "handed");
    std::filesystem::create_directories(outside);
    // The second name is in mixed case, and the message has to repeat it just as it was given.
    for (const char* name : {"may.qif", "May.CSV"}) {
        SCOPED_TRACE(name);
        const std::string path = platform::appendingPathComponent(outside, name);
        std::ofstream(path) << "!Type:Bank\nD05/01/2026\nT-12.00\n^\n";
        EXPECT_FALSE(openHandedOverFile(path));
        settle();
        std::string expected = localizedString("HandedOverFileNotStatementMessage");
        // The placeholder must be in the text: if it were missing, find would return npos and
        // replace would throw.
        expected.replace(expected.find("%@"), 2, name);
        EXPECT_TRUE(showsText(expected)) << host->dumpViewTree();
        // Neither test name contains ".ofx", so it can only come from the message's own list of
        // kinds.
        EXPECT_NE(expected.find(".ofx"), std::string::npos);
        // The message gives the file's name but not the folder it lies in.
        EXPECT_EQ(expected.find(outside), std::string::npos);
        ASSERT_TRUE(tapFrontmostKey("OkButtonTitle"));
        settle();
    }
    const std::string statement = platform::appendingPathComponent(outside, "june.ofx");
    // The content is no statement, yet the file is taken in and its name returned: handing over
    // does not read it, so a bad content shows up when the file is opened.
    std::ofstream(statement) << "not read yet";
    EXPECT_EQ(openHandedOverFile(statement), "june.ofx");
    settle();
    // No OK button in the view tree means that no message was raised.
    EXPECT_FALSE(host->findViewWithText(localizedString("OkButtonTitle")));
}

} // namespace
} // namespace ledrix::test
