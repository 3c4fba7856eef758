// OfxFileParser: one statement file on its way into the books. `parse` reads the file into import
// rows sorted by date (OfxStatementReader), chooses the account, recognises and completes the rows
// already in the books, fills payees from the bank's texts and runs the duplicate analysis; the
// import screen then lets the user pick rows, an account and matches for possible duplicates.
// The parser never writes to the books: rows of transactions already there carry copies of them.
//
//   OfxFileParser parser(documents + "/march.ofx");
//   parser.setFileName("march.ofx");
//   if (!parser.parse()) alert(localizedString("OfxParseError"));   // parser.parseError() says why
//   parser.selectAll();
//
// Duplicate analysis. Setting an account adds up what the rows not yet in the books would change
// its sum by (`sumAfterImport`). When that disagrees with the bank's balance by 2^-23 or more,
// the account's stored transactions of equal amounts within 14 days of a row are offered to the
// rows as candidates: an exact duplicate (same second, amount, description and kind) is a row's
// only candidate; possible duplicates are listed in the order found. A candidate the user chose
// for one row is taken out of the other rows' lists and given back when the choice changes.
//
// The record of seen files (`.dictionaryOfHashOfxFiles.plist` in the documents folder) keeps,
// under the MD5 digest of each file's content, {"fileName", "accountId", "balance" (the account's
// key), "dateStart", "dateEnd", "imported"}; a fact without a value is left out. Each change
// reads, changes and replaces the file atomically under one lock, so writers never lose each
// other's entries.
#pragma once

#include "exchange/import/ofx_statement_reader.h"

#include "logic/import/ofx_transaction.h"
#include "platform/foundation/date.h"
#include "platform/foundation/property_list.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class Balance;
class Currency;
class OpenDataStore;
class TransactionLogic;
struct DuplicateCondition;

class OfxFileParser {
public:
    using Rows = std::vector<std::shared_ptr<OfxTransaction>>;

    // A parser of the file at `filePath` for the open profile's books.
    explicit OfxFileParser(std::string filePath);
    OfxFileParser(std::string filePath, std::shared_ptr<OpenDataStore> store);

    // Reads the file and prepares the rows (see the file's comment); false when the file cannot
    // be read, with the reason in parseError(). `imported` is set in every case except a file
    // that cannot be opened at all.
    bool parse();
    const std::string& parseError() const { return parseError_; }
    // The categorisation of the import's rules, which parse ends with.
    void fillParser();

    // The profile store the parser reads (the open one unless given).
    const std::shared_ptr<OpenDataStore>& dataStore() const { return store_; }
    const std::string& filePath() const { return filePath_; }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string name) { fileName_ = std::move(name); }
    const std::string& currencyKey() const { return currencyKey_; }
    // The books' currency of that code, which the rows' amounts are in; none when the books have
    // no currency of that code.
    const std::shared_ptr<Currency>& currency() const { return currency_; }
    const std::string& accountId() const { return accountId_; }
    void setAccountId(std::string value) { accountId_ = std::move(value); }
    const std::optional<platform::Date>& getdateStart() const { return dateStart_; }
    const std::optional<platform::Date>& getdateEnd() const { return dateEnd_; }
    void setDateStart(std::optional<platform::Date> date) { dateStart_ = date; }
    void setDateEnd(std::optional<platform::Date> date) { dateEnd_ = date; }
    // The rows in display order.
    Rows& transactions() { return transactions_; }
    bool imported() const { return imported_; }
    void setImported(bool value) { imported_ = value; }
    // The bank's balance (0 without one), its date, and whether it was the available balance.
    double availableBalanceSum() const { return availableBalanceSum_; }
    const std::optional<platform::Date>& availableBalanceDate() const {
        return availableBalanceDate_;
    }
    OfxBalanceKind availableBalanceKind() const { return availableBalanceKind_; }
    // Entries left out for want of a date, and the statements of the file (only the first one's
    // entries are read): the import screen says so.
    int entriesWithoutDate() const { return entriesWithoutDate_; }
    int statementCount() const { return statementCount_; }

    // The account of the import. Another account re-keys the rows for it and runs the analysis;
    // none only clears it.
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(const std::shared_ptr<Balance>& account);

    // Duplicate analysis and row selection.
    double sumAfterImport() const { return sumAfterImport_; }
    // The account's balance once the rows not yet in the books are imported (its sum now plus
    // sumAfterImport), in the statement's sign: for a card the available credit when the
    // statement gives that and the card has a limit, else the ledger balance, negative for a
    // debt. sumAfterImport without an account.
    double balanceAfterImport() const;
    bool needShowWarningDuplicate() const { return needShowWarningDuplicate_; }
    bool showDuplicateWarning() const { return showDuplicateWarning_; }
    // On: rows with candidates first, each group in its former order.
    void setShowDuplicateWarning(bool show);
    const Rows& confirmationTransactionsArray() const { return confirmationTransactionsArray_; }
    // One candidate search per row not yet in the books, in row order.
    std::vector<DuplicateCondition> getConfirmationConditions() const;
    void calculateConfirmationTransactionsArray();
    // Finds the candidates anew, keeping the chosen matches that still qualify.
    void reloadConfirmationTransactionsArray();
    // Makes `candidate` (or none) the row's match and moves it between the rows' lists.
    void selectConfirmationTransaction(const std::shared_ptr<OfxTransaction>& candidate,
                                       const std::shared_ptr<OfxTransaction>& row);
    // Selects every row that may be imported: not repeated, not in the books, importable, and
    // without candidates while the duplicate display is on.
    void selectAll();
    // True when a row is selected; otherwise the alert "NotSelectTransactionForImport" and false.
    bool checkSelectedTransaction() const;

    // The fallback account choice: going from the last row, the account of the first row already
    // in the books when it is a live cash or card account.
    std::shared_ptr<Balance> getOfxCashForTransactionsArray(const Rows& rows) const;
    // Completes a row after reading (found in the books or new: kind, amounts, description, payee).
    std::shared_ptr<OfxTransaction> insertData(const std::shared_ptr<OfxTransaction>& row);

    // The memo's words for keyword learning: words of digits and "&#-_" and date words left out.
    static std::vector<std::string> MEMOParse(std::string_view memo);
    static bool testOnlyNumeralCharacters(std::string_view word);

    // The normalised text of the file (the reader works on it in memory) and where older versions
    // wrote it; parse removes a copy left there.
    std::string structureFile() const;
    std::string tmpFilePath() const;

    // The record of seen files.
    void createPreferenceOfOFXFile(bool imported);
    // Stores the entry under the digest of the documents folder's file named by its "fileName";
    // nothing for a file that cannot be read. Both forms do the same.
    void addFileToDictionaryOfHashs(const platform::PropertyListDictionary& entry) const {
        addFileToDictionaryOfHashsForClass(entry);
    }
    static void addFileToDictionaryOfHashsForClass(const platform::PropertyListDictionary& entry);
    // Adds entries already keyed by digest in one read-change-write of the record.
    static void addEntriesToDictionaryOfHashs(const platform::PropertyListDictionary& entries);
    static std::optional<platform::PropertyListDictionary>
    getPreferenceForOFXFilePath(const std::string& path);
    // The whole record of seen files (digest to entry), read once for a caller that looks up
    // many files: getPreferenceForOFXFilePath reads the record anew for each.
    static platform::PropertyListDictionary getDictionaryOfHashs();
    // The entry of the file at `path` in a record read before, or none.
    static std::optional<platform::PropertyListDictionary>
    getPreferenceForOFXFilePath(const std::string& path,
                                const platform::PropertyListDictionary& record);
    // Removes an older per-file record ("." + name without extension + ".plist") beside the file.
    void deletePreferenceFile() const;

private:
    // Moves the entries' texts into the rows.
    void buildRows(OfxStatement& statement);
    // Versions before entities were decoded in FITIDs keyed an entry by the FITID as written
    // ("N&amp;1206"): an entry stored under that key keeps it, so it is still found.
    void keepKeyOfEarlierImport(OfxTransaction& row, const std::string& writtenFITID);
    // The account's stored transactions that meet the rows' searches, one read for all rows.
    void searchCandidates();
    void offerCandidates();

    std::string filePath_;
    std::string fileName_;
    std::shared_ptr<OpenDataStore> store_;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    std::string parseError_;
    std::string currencyKey_;
    std::shared_ptr<Currency> currency_;
    std::string accountId_;
    std::optional<platform::Date> dateStart_, dateEnd_;
    Rows transactions_;
    bool imported_ = false;
    std::shared_ptr<Balance> balance_;
    double availableBalanceSum_ = 0;
    std::optional<platform::Date> availableBalanceDate_;
    OfxBalanceKind availableBalanceKind_ = OfxBalanceKind::none;
    int entriesWithoutDate_ = 0;
    int statementCount_ = 0;
    double sumAfterImport_ = 0;
    bool needShowWarningDuplicate_ = false;
    bool showDuplicateWarning_ = false;
    Rows confirmationTransactionsArray_;
};

} // namespace ledrix
