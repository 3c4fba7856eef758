// OfxFileLogic: the statement import's rules, one object per open profile store
// (getLogicForType<OfxFile>):
//  - the list of statement files in the documents folder with their remembered facts, and the
//    files other programs hand over (ofx_file_list.cpp);
//  - the categorisation of new statement rows from earlier imports and learned memo words, and
//    the learning of those words (ofx_categorisation.cpp);
//  - the batch import that stores chosen rows into an account (ofx_import.cpp).
//
//   auto files = provider->getLogicForType<OfxFile>();
//   auto list = files->getArray([](std::shared_ptr<OfxFile> filled) { ... });  // fills later
//   files->fillCashForTransfers(parser, account, true);
//   auto result = files->importArray(parser.transactions(), false, Date::now(), account, ...);
//
// Design notes of the batch import:
//  1. A batch writes its rows in parts of a few thousand, each one savepoint: the part's stored
//     transactions, OFX entries and import-log rows with their change records; the last part
//     also holds the opening balance, the account's statement facts and its bank-balance row.
//     Each part's change records are sent when it commits, and the memory they took goes then
//     (a batch's memory does not grow with the statement); observers are told once, when the
//     batch is over.
//  2. A failure rolls back the part it happened in; the parts committed before stay in the books
//     with their rows marked imported, so importing the statement again stores the rest. The
//     touched accounts are then recounted from the books, the failed part's new records leave
//     the identity map, its rows get back their flags and keys, and the caller gets the failure
//     with the rows the committed parts stored. The memory of files is not touched by a batch.
//     A first import opens the account (its opening balance brings the account to the bank's
//     balance) in its last part; whether it does is decided before its first part: the account
//     has no transactions of its own, or only rows of its own statements and no finished import
//     (the committed parts of a first import that failed). So a first import that failed and is
//     imported again leaves the books a clean one leaves, whatever part it failed in.
//  3. Batches of one store run one at a time (the bank download's queue and the import screen
//     may both start one).
//  4. A replacement is stored before the chosen duplicate is deleted.
//  5. Import-log rows are written only for rows whose transaction is in the books (stored by this
//     batch, or imported earlier and found by its OFX key), keyed by that transaction's key.
//  6. Once its part has committed, a stored row lets its transaction go and keeps its key: its
//     flags, amount, currency and statement entry stay, and the transaction leaves the identity
//     map too unless something else (a screen's list) holds it. So the batch's memory does not
//     grow by a transaction and its repeat rule per row. The import screen pops after a batch
//     that succeeded; after a failure it shows the rows again, and reloadStoredRows reads their
//     transactions back from the books first (on the worker that ran the batch).
//  7. Keyword learning reads each category's memos once per batch and keeps them as a word
//     multiset, updated as rows are stored; a row's own earlier entry (same OFX key) is left out,
//     so a replaced row does not learn from its own memo.
//
// Bank balance of a credit card (the account's sum is the amount owed, positive): the owed amount
// is limit - AVAILBAL when the statement gave the available balance and the card has a limit;
// else -LEDGERBAL when it gave the ledger balance (OFX gives a card's debt negative); otherwise
// the statement gives no usable balance and none is stored (no date, no opening balance).
#pragma once

#include "exchange/import/ofx_file.h"
#include "exchange/import/ofx_statement_reader.h"

#include "store/base_logic.h"

#include "platform/foundation/date.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ledrix {

class Balance;
class Categories;
class ClassType;
class KeyWord;
class Payee;
class OfxFileParser;
struct OfxTransaction;

// The outcome of a batch import.
struct OfxImportResult {
    bool ok = false;
    // Why the batch was rolled back (empty on success).
    std::string error;
    // The batch was rolled back because the disk is full.
    bool diskFull = false;
    // Rows stored as new transactions and rows that replaced their stored transaction (after a
    // failure, those of the parts committed before it).
    int added = 0;
    int replaced = 0;
};

// The values of the imported entry editor.
struct OfxEntryEditorValues {
    double sum = 0;
    double secondSum = 0;
    std::shared_ptr<Balance> secondCashFlow;
    std::shared_ptr<Balance> assets;
    std::shared_ptr<Balance> liabilities;
    std::string description;
    std::shared_ptr<Payee> payee;
    std::shared_ptr<ClassType> classType;
    std::string checkNumber;
    // The stored transaction the entry is to replace, none for none.
    std::shared_ptr<OfxTransaction> confirmationTransaction;
};

class OfxFileLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
    using Files = std::vector<std::shared_ptr<OfxFile>>;
    using Rows = std::vector<std::shared_ptr<OfxTransaction>>;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;

    // The logic of the open profile store; none without one.
    static std::shared_ptr<OfxFileLogic> openStoreLogic();

    // File list (ofx_file_list.cpp) ------------------------------------------------------------
    // The ".ofx" and ".qfx" names (any case) of the documents folder in listing order.
    static std::vector<std::string> getArrayOfOfxFiles();
    static int countOfOFXFiles();
    // The list from the memory of files only: unknown files are listed without facts.
    static Files getArrayFromMemory();
    Files getArray() { return getArrayFromMemory(); }
    // The list at once; files not yet in the memory are read one at a time on a private queue,
    // and each filled entry then reaches `completion` on the main queue, followed by one call
    // with none (the end marker), also when nothing had to be read.
    Files getArray(std::function<void(std::shared_ptr<OfxFile>)> completion);
    // Whether some statement file has no entry in the memory of files.
    static bool changedListOfOFXFiles();
    // Not imported; imported and begun this month; imported earlier. Each sorted by end date,
    // latest first, files without an end date (not yet read) first.
    static std::array<Files, 3> sortedCurrentMonthArray(const Files& files);
    // Builds the memory of files once (when its file does not exist): the facts of every
    // statement file, looked for in the live cash and card accounts.
    void firstLoadOfOfxFiles();
    // Removes the file from the documents folder; false when it could not be removed.
    bool deleteObject(const Record& record) override;

    // Takes in a statement file handed over by another program: only ".ofx"/".qfx" names
    // without a leading dot, separator or ".."; the file lands in the documents folder under its
    // own name, or name-N.ext when that is listed or taken by another file (never overwriting a
    // file that is not a statement). A file inside the documents folder tree is moved, one from
    // outside copied (the original stays). The name it lies under; none, with the reason in
    // `error`, when it was refused or could not be moved or copied.
    static std::optional<std::string> handleDocumentOpenURL(const std::string& path,
                                                            std::string* error = nullptr);
    // Whether the name is of a kind the import reads (".ofx" or ".qfx", in any case).
    static bool isStatementFileName(const std::string& name);
    // Whether a file of the quick list has exactly that name.
    static bool checkExist(const std::string& name);
    // Copies the file into the documents folder as base-N.ext; the name, or none on failure.
    std::optional<std::string> addCopyFromURL(const std::string& path);
    // Writes the file's contents into the documents folder under its own name (atomically).
    bool addObjectFromURL(const std::string& path, bool reload);
    // documents/".<name without extension>.plist".
    static std::string createDopOfxFilePath(const OfxFile& file);

    // Categorisation (ofx_categorisation.cpp) -------------------------------------------------
    // Gives the parser's new rows without a category one (the reader calls it after reading).
    static void fillParser(OfxFileParser& parser);
    void fillParserRows(Rows& rows);
    std::shared_ptr<Categories> findCategory(const OfxTransaction& row);
    std::shared_ptr<Categories> findCategoryBySIC(const OfxTransaction& row);
    std::shared_ptr<Categories> findCategoryByKeyWords(const OfxTransaction& row,
                                                       const CategoryList& categoryArray);
    std::shared_ptr<Categories> findCategoryByPAYEE(const OfxTransaction& row,
                                                    const CategoryList& categoryArray);
    CategoryList KeyWordsCategoryArrayByCategoryArray(const CategoryList& categoryArray,
                                                      const OfxTransaction& row);
    // The categories the words point to as key words, in word order and repeats kept: those on
    // the income side exactly when `income`, and among `categoryArray` unless it is empty. The
    // file import and the bank download split their memos into words each their own way.
    CategoryList keyWordsCategories(const std::vector<std::string>& words,
                                    const CategoryList& categoryArray, bool income);
    std::shared_ptr<Categories> SICLastImportCategory(const std::shared_ptr<Categories>& a,
                                                      const std::shared_ptr<Categories>& b,
                                                      const std::optional<std::string>& sic);
    std::shared_ptr<Categories> ofxNameLastImportCategory(const std::shared_ptr<Categories>& a,
                                                          const std::shared_ptr<Categories>& b,
                                                          const std::optional<std::string>& name);
    std::shared_ptr<Categories> KeyWordsLastImportCategory(const std::shared_ptr<Categories>& a,
                                                           const std::shared_ptr<Categories>& b);
    // Learns the memo words the row shares with earlier memos of its category.
    void addKeyWord(const OfxTransaction& row);
    // The non-empty memos of the imported transactions of the category, leaving out the entry
    // stored under `exceptOfxKey`.
    std::vector<std::string> getOfxMEMOArrayByCategory(const std::string& categoryPrimaryKey,
                                                       const std::string& exceptOfxKey = {});
    // Hands the row's category to the parser's other new rows of the same payee text and
    // direction that have none.
    static void changeTransactionCategory(const OfxTransaction& row, OfxFileParser& parser);

    // Import (ofx_import.cpp) -----------------------------------------------------------------
    // True when the row may be imported; otherwise the alert of the first missing account.
    bool checkOfxTransactionBeforeImport(const OfxTransaction& row);
    // The message key of the first missing account of a selected row, none when it may go.
    static std::optional<std::string> missingAccountMessage(const OfxTransaction& row);
    // Stores the rows into the account (see the design notes). `bankBalanceKind` says which
    // balance of the statement `ofxBalance` is (none: the statement gave none).
    OfxImportResult importArray(Rows& rows, bool replace, platform::Date importDate,
                                const std::shared_ptr<Balance>& account,
                                const std::string& ofxAccountId,
                                std::optional<platform::Date> ofxBalanceDate, double ofxBalance,
                                OfxBalanceKind bankBalanceKind = OfxBalanceKind::available);
    // Reads back the transaction of every row whose transaction a batch let go (see the design
    // notes) from the books, for a screen that shows the rows again after a failed batch; on a
    // worker. False when a row's transaction is no longer in the books (the row then stays
    // without one).
    bool reloadStoredRows(Rows& rows);
    // The rows a batch writes in one savepoint (see the design notes); tests choose small parts.
    static constexpr std::size_t kRowsPerSavepoint = 2000;
    void setRowsPerSavepoint(std::size_t rows) { rowsPerSavepoint_ = rows > 0 ? rows : 1; }
    // The SQLite page cache of the connection while a batch runs, in KiB.
    static constexpr std::int64_t kBatchPageCacheKiB = 16 * 1024;
    // The bank balance the import stores for the account; none when the statement's balance
    // cannot give one (see the file's comment).
    static std::optional<double> bankBalanceForAccount(const Balance& account, double ofxBalance,
                                                       OfxBalanceKind kind);
    // Puts every row on the account and fills the other account of transfers.
    void fillCashForTransfers(OfxFileParser& parser, const std::shared_ptr<Balance>& account,
                              bool isFirst);
    void fillCashFlowForTransfer(OfxTransaction& row, const std::shared_ptr<Balance>& account,
                                 std::shared_ptr<Balance>& lastIncoming,
                                 std::shared_ptr<Balance>& lastOutgoing);
    // The entry editor: applies its values to the row (the parser records the chosen duplicate),
    // and tells whether they differ from the row.
    static void insertDataToTransaction(OfxTransaction& row, const OfxEntryEditorValues& values,
                                        OfxFileParser& parser);
    static bool checkIsChangedDataToTransaction(const OfxTransaction& row,
                                                const OfxEntryEditorValues& values);
    // The memo with line breaks, control characters and punctuation as blanks.
    static std::string clearMEMO(const std::string& memo);

private:
    enum class RowOutcome { stopped, stored, failed };
    struct BatchState;
    RowOutcome importOfxTransaction(OfxTransaction& row, bool replace, BatchState& batch);
    // The words of the earlier memos of a category, counted, and each entry's words by its OFX
    // key (so that a replaced entry's old memo can be taken out).
    struct CategoryMemos {
        std::unordered_map<std::string, int> counts;
        std::unordered_map<std::string, std::vector<std::string>> wordsByOfxKey;
    };
    CategoryMemos readCategoryMemos(const std::string& categoryKey,
                                    const std::string& exceptOfxKey);
    void learnWords(const OfxTransaction& row, const std::unordered_map<std::string, int>& words,
                    const std::string& categoryKey);

    std::mutex batchMutex_;
    std::size_t rowsPerSavepoint_ = kRowsPerSavepoint;
    // Set while a batch runs: the word multisets of the categories met so far.
    std::map<std::string, CategoryMemos>* batchWords_ = nullptr;
    // Set while a batch runs: the stored key word of each word looked up so far (none: not
    // stored), kept in step with the batch's own adds and deletes.
    std::unordered_map<std::string, std::shared_ptr<KeyWord>>* batchKeyWords_ = nullptr;
};

} // namespace ledrix
