// The categorisation of new statement rows and the learning of memo key words.
//
// A new row's category is guessed from three kinds of evidence in a fixed order: the SIC code of
// its entry, the key words of its memo, its payee text. Each kind gives the categories of earlier
// imports (repeats kept where counts matter); one candidate wins at once, several are narrowed by
// the next kind, and what is still open is decided by counts and recency of earlier imports.
//
// Key words: when a row is imported, every word of its memo that also occurs in an earlier memo
// of its category becomes a key word of that category; a word already pointing to another
// category is deleted as ambiguous (and may be learned again later).
#include "exchange/import/ofx_file_logic.h"

#include "exchange/import/ofx_file_parser.h"

#include "logic/import/key_word.h"
#include "logic/import/ofx_transaction.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/transaction.h"

#include <exception>

namespace ledrix {
namespace {

std::string categoryKeyOf(const std::shared_ptr<Categories>& category) {
    return category ? category->primaryKey() : std::string();
}

bool sameCategory(const std::shared_ptr<Categories>& a, const std::shared_ptr<Categories>& b) {
    return categoryKeyOf(a) == categoryKeyOf(b);
}

// Folds a candidate list through a tie-break, the first element starting as the winner.
template <class TieBreak>
std::shared_ptr<Categories> foldCandidates(const OfxFileLogic::CategoryList& candidates,
                                           TieBreak&& tieBreak) {
    std::shared_ptr<Categories> winner = candidates.front();
    for (std::size_t i = 1; i < candidates.size(); ++i)
        winner = tieBreak(winner, candidates[i]);
    return winner;
}

// Decides among the candidates one kind of evidence gave: none, or the only one; several are
// narrowed by the later kinds of evidence (`narrow`, which gives none when they decide nothing),
// and what is still open goes to `tieBreak` when the row carries this kind of evidence.
template <class Narrow, class TieBreak>
std::shared_ptr<Categories> decideAmongCandidates(const OfxFileLogic::CategoryList& candidates,
                                                  Narrow&& narrow, bool hasEvidence,
                                                  TieBreak&& tieBreak) {
    if (candidates.empty())
        return nullptr;
    if (candidates.size() == 1)
        return candidates.front();
    if (auto category = narrow(candidates))
        return category;
    if (!hasEvidence)
        return nullptr;
    return foldCandidates(candidates, tieBreak);
}

using LastImportByEvidence = std::shared_ptr<Categories> (TransactionLogic::*)(const std::string&,
                                                                               const std::string&,
                                                                               const std::string&);

// The tie-break of two candidates by earlier imports of `store`: the one more of them went to; on
// equal counts, what `lastByEvidence` says of the most recent import with this evidence (none
// without the evidence or the store).
std::shared_ptr<Categories> moreOrLastImportedCategory(const std::shared_ptr<BaseProvider>& store,
                                                       const std::shared_ptr<Categories>& a,
                                                       const std::shared_ptr<Categories>& b,
                                                       const std::optional<std::string>& evidence,
                                                       LastImportByEvidence lastByEvidence) {
    if (!store)
        return nullptr;
    auto transactions = store->getLogicForType<Transaction>();
    const int countA = transactions->ofxTransactionsArrayCountByCategory(categoryKeyOf(a));
    const int countB = transactions->ofxTransactionsArrayCountByCategory(categoryKeyOf(b));
    if (countA != countB)
        return countA > countB ? a : b;
    if (!evidence)
        return nullptr;
    return ((*transactions).*lastByEvidence)(categoryKeyOf(a), categoryKeyOf(b), *evidence);
}

void logCategorisationFailure(const char* operation, const std::exception& failure) {
    debugLog(std::string("CRASH ") + operation + " " + failure.what());
}

} // namespace

std::shared_ptr<OfxFileLogic> OfxFileLogic::openStoreLogic() {
    auto open = openDataStore();
    auto store = open ? open->dataProvider() : nullptr;
    return store ? store->getLogicForType<OfxFile>() : nullptr;
}

void OfxFileLogic::fillParser(OfxFileParser& parser) {
    auto open = parser.dataStore();
    auto store = open ? open->dataProvider() : nullptr;
    if (!store)
        return;
    store->getLogicForType<OfxFile>()->fillParserRows(parser.transactions());
}

void OfxFileLogic::fillParserRows(Rows& rows) {
    for (const auto& row : rows) {
        if (!row || row->isImported || !row->transaction || row->transaction.category())
            continue;
        if (auto category = findCategory(*row))
            row->transaction.setCategory(std::move(category));
    }
}

std::shared_ptr<Categories> OfxFileLogic::findCategory(const OfxTransaction& row) {
    if (auto category = findCategoryBySIC(row))
        return category;
    if (auto category = findCategoryByKeyWords(row, {}))
        return category;
    return findCategoryByPAYEE(row, {});
}

std::shared_ptr<Categories> OfxFileLogic::findCategoryBySIC(const OfxTransaction& row) {
    auto store = provider();
    if (!store || !row.ofx)
        return nullptr;
    try {
        const CategoryList candidates =
            store->getLogicForType<Transaction>()->getCategoryArrayByOfxTransactionSIC(row);
        const std::string& sic = row.ofx->SIC();
        return decideAmongCandidates(
            candidates,
            [&](const CategoryList& open) -> std::shared_ptr<Categories> {
                if (auto category = findCategoryByKeyWords(row, open))
                    return category;
                return findCategoryByPAYEE(row, open);
            },
            !sic.empty(),
            [&](const auto& a, const auto& b) { return SICLastImportCategory(a, b, sic); });
    } catch (const std::exception& failure) {
        logCategorisationFailure("findCategoryBySIC:", failure);
        return nullptr;
    }
}

std::shared_ptr<Categories>
OfxFileLogic::findCategoryByKeyWords(const OfxTransaction& row, const CategoryList& categoryArray) {
    try {
        const CategoryList candidates = KeyWordsCategoryArrayByCategoryArray(categoryArray, row);
        return decideAmongCandidates(
            candidates, [&](const CategoryList& open) { return findCategoryByPAYEE(row, open); },
            row.ofx && !row.memo().empty(),
            [&](const auto& a, const auto& b) { return KeyWordsLastImportCategory(a, b); });
    } catch (const std::exception& failure) {
        logCategorisationFailure("findCategoryByKeyWords:categoryArray:", failure);
        return nullptr;
    }
}

OfxFileLogic::CategoryList
OfxFileLogic::KeyWordsCategoryArrayByCategoryArray(const CategoryList& categoryArray,
                                                   const OfxTransaction& row) {
    if (!row.ofx || !row.transaction)
        return {};
    return keyWordsCategories(OfxFileParser::MEMOParse(row.memo()), categoryArray,
                              row.transaction.isIncome());
}

OfxFileLogic::CategoryList OfxFileLogic::keyWordsCategories(const std::vector<std::string>& words,
                                                            const CategoryList& categoryArray,
                                                            bool income) {
    CategoryList result;
    auto store = provider();
    if (!store)
        return result;
    auto keyWords = store->getLogicForType<KeyWord>();
    for (const std::string& word : words) {
        auto keyWord = keyWords->keyWord(word);
        if (!keyWord || !keyWord->category())
            continue;
        const auto& category = keyWord->category();
        bool accepted = categoryArray.empty();
        for (const auto& allowed : categoryArray)
            accepted = accepted || sameCategory(allowed, category);
        if (accepted && category->isIncome() == income)
            result.push_back(category);
    }
    return result;
}

std::shared_ptr<Categories> OfxFileLogic::findCategoryByPAYEE(const OfxTransaction& row,
                                                              const CategoryList& categoryArray) {
    auto store = provider();
    if (!store || !row.ofx)
        return nullptr;
    try {
        const CategoryList candidates =
            store->getLogicForType<Transaction>()->getCategoryArrayByOfxTransactionPAYEE(
                row, categoryArray);
        const std::string& name = row.ofx->PAYEE();
        return decideAmongCandidates(
            candidates, [](const CategoryList&) { return std::shared_ptr<Categories>(); },
            !name.empty(),
            [&](const auto& a, const auto& b) { return ofxNameLastImportCategory(a, b, name); });
    } catch (const std::exception& failure) {
        logCategorisationFailure("findCategoryByPAYEE:categoryArray:", failure);
        return nullptr;
    }
}

std::shared_ptr<Categories>
OfxFileLogic::SICLastImportCategory(const std::shared_ptr<Categories>& a,
                                    const std::shared_ptr<Categories>& b,
                                    const std::optional<std::string>& sic) {
    return moreOrLastImportedCategory(provider(), a, b, sic,
                                      &TransactionLogic::getLastCategoryByOfxTransactionsSIC);
}

std::shared_ptr<Categories>
OfxFileLogic::ofxNameLastImportCategory(const std::shared_ptr<Categories>& a,
                                        const std::shared_ptr<Categories>& b,
                                        const std::optional<std::string>& name) {
    return moreOrLastImportedCategory(provider(), a, b, name,
                                      &TransactionLogic::getLastCategoryByOfxTransactionsPAYEE);
}

std::shared_ptr<Categories>
OfxFileLogic::KeyWordsLastImportCategory(const std::shared_ptr<Categories>& a,
                                         const std::shared_ptr<Categories>& b) {
    auto store = provider();
    if (!store)
        return nullptr;
    return store->getLogicForType<Transaction>()->getLastCategoryByOfxTransactions(
        categoryKeyOf(a), categoryKeyOf(b));
}

std::vector<std::string> OfxFileLogic::getOfxMEMOArrayByCategory(const std::string& categoryKey,
                                                                 const std::string& exceptOfxKey) {
    std::vector<std::string> memos;
    auto store = provider();
    if (!store)
        return memos;
    Statement statement = store->prepareStatement(
        "SELECT o.`MEMO` FROM `transactions` t JOIN `ofx` o ON o.`primaryKey`=t.`ofxId` "
        "WHERE t.`ofxId`<>'' AND t.`categoryPrimaryKey`=? AND o.`MEMO`<>'' "
        "AND o.`primaryKey`<>?");
    sqliteBindValues(statement, {categoryKey, exceptOfxKey});
    while (store->sqlite3Step(statement) == SQLITE_ROW)
        memos.push_back(sqliteColumnString(statement, 0));
    return memos;
}

OfxFileLogic::CategoryMemos OfxFileLogic::readCategoryMemos(const std::string& categoryKey,
                                                            const std::string& exceptOfxKey) {
    CategoryMemos memos;
    auto store = provider();
    if (!store)
        return memos;
    Statement statement = store->prepareStatement(
        "SELECT o.`MEMO`, o.`primaryKey` FROM `transactions` t JOIN `ofx` o "
        "ON o.`primaryKey`=t.`ofxId` WHERE t.`ofxId`<>'' AND t.`categoryPrimaryKey`=? "
        "AND o.`MEMO`<>'' AND o.`primaryKey`<>?");
    sqliteBindValues(statement, {categoryKey, exceptOfxKey});
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        std::vector<std::string> words = OfxFileParser::MEMOParse(sqliteColumnString(statement, 0));
        for (const std::string& word : words)
            ++memos.counts[word];
        auto& listed = memos.wordsByOfxKey[sqliteColumnString(statement, 1)];
        listed.insert(listed.end(), words.begin(), words.end());
    }
    return memos;
}

void OfxFileLogic::addKeyWord(const OfxTransaction& row) {
    if (!row.ofx || !row.transaction)
        return;
    const std::string categoryKey = categoryKeyOf(row.transaction.category());
    const std::string ownKey = row.ofxKey();
    if (!batchWords_) {
        learnWords(row, readCategoryMemos(categoryKey, ownKey).counts, categoryKey);
        return;
    }
    // The entry's earlier memo (a replaced row) leaves whichever category held it.
    for (auto& [key, memos] : *batchWords_) {
        (void)key;
        auto own = memos.wordsByOfxKey.find(ownKey);
        if (own == memos.wordsByOfxKey.end())
            continue;
        for (const std::string& word : own->second)
            --memos.counts[word];
        memos.wordsByOfxKey.erase(own);
    }
    auto found = batchWords_->find(categoryKey);
    if (found == batchWords_->end())
        found = batchWords_->emplace(categoryKey, readCategoryMemos(categoryKey, ownKey)).first;
    CategoryMemos& memos = found->second;
    learnWords(row, memos.counts, categoryKey);
    // The row is stored next: its memo counts for the rows after it. Its words are not kept by
    // its key: no later row of the batch has that key (repeated entries are never stored), so
    // none replaces it, and a batch's memory does not grow with its rows.
    if (row.memo().empty())
        return;
    for (const std::string& word : OfxFileParser::MEMOParse(row.memo()))
        ++memos.counts[word];
}

void OfxFileLogic::learnWords(const OfxTransaction& row,
                              const std::unordered_map<std::string, int>& words,
                              const std::string& categoryKey) {
    auto store = provider();
    if (!store)
        return;
    auto keyWords = store->getLogicForType<KeyWord>();
    for (const std::string& word : OfxFileParser::MEMOParse(row.memo())) {
        auto found = words.find(word);
        if (found == words.end() || found->second <= 0)
            continue;
        std::shared_ptr<KeyWord> existing;
        if (batchKeyWords_) {
            auto cached = batchKeyWords_->find(word);
            if (cached == batchKeyWords_->end())
                cached = batchKeyWords_->emplace(word, keyWords->keyWord(word)).first;
            existing = cached->second;
        } else {
            existing = keyWords->keyWord(word);
        }
        if (existing) {
            if (categoryKeyOf(existing->category()) != categoryKey &&
                keyWords->deleteObject(existing) && batchKeyWords_)
                (*batchKeyWords_)[word] = nullptr;
            continue;
        }
        auto learned = std::make_shared<KeyWord>(word, row.transaction.category());
        if (keyWords->addObject(learned)) {
            if (batchKeyWords_)
                (*batchKeyWords_)[word] = learned;
        } else if (batchKeyWords_) {
            batchKeyWords_->erase(word); // read again when met next
        }
    }
}

void OfxFileLogic::changeTransactionCategory(const OfxTransaction& row, OfxFileParser& parser) {
    if (!row.transaction || !row.ofx)
        return;
    for (const auto& other : parser.transactions()) {
        if (!other || other.get() == &row || other->isImported || !other->ofx ||
            !other->transaction || other->transaction.category())
            continue;
        if (other->ofx->PAYEE() == row.ofx->PAYEE() && other->isIncome == row.isIncome)
            other->transaction.setCategory(row.transaction.category());
    }
}

} // namespace ledrix
