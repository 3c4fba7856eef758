#include "exchange/import/ofx_file_parser.h"

#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_transaction_loader.h"
#include "logic/accounts/balance_logic.h"
#include "logic/reference/currency_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/rules/hash_functions.h"
#include "logic/transactions/transaction_logic.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/record_keys.h"
#include "store/store_host.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ledrix {
namespace {

constexpr std::int32_t kExpense = 0;
constexpr std::int32_t kIncome = 1;
constexpr std::int32_t kTransfer = 2;
constexpr std::int32_t kLoanPayment = 6;

// The rows made so far by the hash of their keys, to find a repeated key: a table of open
// addressing made once for the statement's rows and never more than two thirds full. A slot holds
// the row's number plus one (0: free) beside the upper half of its key's hash; the rows hold no
// key text, so a key is made again only for a row whose slot a later one's hash matches.
class RowKeyTable {
public:
    explicit RowKeyTable(std::size_t rows) : slots_(rows + rows / 2 + 1) {}

    // Whether a row added before has the hash and `sameKey(its number)` holds.
    template <typename SameKey> bool contains(std::size_t hash, SameKey sameKey) const {
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t at = hash % slots_.size(); slots_[at].row != 0; at = next(at))
            if (slots_[at].tag == tag && sameKey(slots_[at].row - 1))
                return true;
        return false;
    }
    // Adds row `row`; the table has room for as many rows as it was made for.
    void add(std::size_t hash, std::size_t row) {
        std::size_t at = hash % slots_.size();
        while (slots_[at].row != 0)
            at = next(at);
        slots_[at] = {static_cast<std::uint32_t>(row + 1), tagOf(hash)};
    }

private:
    struct Slot {
        std::uint32_t row = 0;
        std::uint32_t tag = 0;
    };
    static std::uint32_t tagOf(std::size_t hash) {
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
    }
    std::size_t next(std::size_t at) const { return at + 1 == slots_.size() ? 0 : at + 1; }
    std::vector<Slot> slots_;
};

bool containsTransferText(std::string_view type) {
    std::string lower(type);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower.find("transfer") != std::string::npos;
}

// Holds an exclusive lock on the record of seen files for one read-change-write.
class SeenFilesLock {
public:
    explicit SeenFilesLock(const std::string& recordPath)
        : fd_(::open((recordPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~SeenFilesLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SeenFilesLock(const SeenFilesLock&) = delete;
    SeenFilesLock& operator=(const SeenFilesLock&) = delete;
    bool locked() const { return fd_ >= 0; }

private:
    int fd_;
};

platform::PropertyListDictionary readSeenFiles(const std::string& recordPath) {
    if (!platform::FileManager::defaultManager().fileExistsAtPath(recordPath))
        return {};
    try {
        platform::PropertyListValue root = platform::readPropertyListFile(recordPath);
        if (auto* dictionary = root.asDictionary())
            return std::move(*dictionary);
    } catch (const platform::PropertyListError&) {
        // A damaged record is started anew: it only remembers what the files themselves hold.
    }
    return {};
}

std::optional<std::string> fileDigest(const std::string& path) {
    return HashFunctions::fileMD5(path);
}

bool isSameAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
    return a == b || (a && b && a->primaryKey() == b->primaryKey());
}

} // namespace

OfxFileParser::OfxFileParser(std::string filePath)
    : OfxFileParser(std::move(filePath), openDataStore()) {}

OfxFileParser::OfxFileParser(std::string filePath, std::shared_ptr<OpenDataStore> store)
    : filePath_(std::move(filePath)), store_(std::move(store)) {
    if (store_)
        if (auto provider = store_->dataProvider())
            transactionLogic_ = provider->getLogicForType<Transaction>();
}

std::string OfxFileParser::tmpFilePath() const {
    const std::string folder = store_ ? store_->accountPath() : std::string();
    const std::string name = fileName_.empty() ? platform::lastPathComponent(filePath_) : fileName_;
    return platform::appendingPathComponent(folder, name + ".tmp");
}

std::string OfxFileParser::structureFile() const {
    auto bytes = platform::FileManager::defaultManager().contentsAtPath(filePath_);
    if (!bytes)
        return {};
    return normalizedOfxText(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool OfxFileParser::parse() {
    parseError_.clear();
    auto& files = platform::FileManager::defaultManager();
    // Older versions left their normalised copy in the profile folder after some reads.
    if (store_ && files.fileExistsAtPath(tmpFilePath()))
        files.removeItemAtPath(tmpFilePath());
    const std::optional<std::uint64_t> size = files.fileSizeAtPath(filePath_);
    if (!size) {
        parseError_ = "cannot open the statement file '" + filePath_ + "'";
        return false;
    }
    imported_ = true;
    if (*size > kMaximumOfxFileBytes) {
        parseError_ =
            "cannot read the statement file '" + filePath_ + "': it is larger than 64 MiB";
        return false;
    }
    OfxStatement statement;
    try {
        statement = readOfxStatementFile(filePath_);
    } catch (const OfxFileReadError& failure) {
        parseError_ = "cannot read the statement file '" + filePath_ + "': " + failure.what();
        return false;
    } catch (const OfxParseError& failure) {
        parseError_ = std::string(failure.what()) + " ('" + filePath_ + "')";
        return false;
    }
    if (!store_ || !store_->dataProvider() || !transactionLogic_) {
        parseError_ = "cannot read the statement file '" + filePath_ + "': no profile is open";
        return false;
    }
    currencyKey_ = statement.currencyKey;
    accountId_ = statement.accountId;
    dateStart_ = statement.dateStart;
    dateEnd_ = statement.dateEnd;
    availableBalanceSum_ = statement.balanceSum;
    availableBalanceDate_ = statement.balanceDate;
    availableBalanceKind_ = statement.balanceKind;
    entriesWithoutDate_ = statement.entriesWithoutDate;
    statementCount_ = statement.statementCount;

    auto provider = store_->dataProvider();
    // Thousands of look-ups, one or two per row: in one read transaction, SQLite takes its file
    // lock once instead of around each of them, which costs more than the look-up itself.
    bool prepared = false;
    const auto prepareRows = [&] {
        prepared = true;
        auto balances = provider->getLogicForType<Balance>();
        std::shared_ptr<Balance> account = balances->getCashFlowByOfxAccountId(accountId_, "");
        if (!account)
            account = getOfxCashForTransactionsArray(transactions_);
        if (!account)
            account = balances->getLastImportObject();
        if (!account)
            account = balances->substituteObjectForCategory(nullptr);

        balance_ = account;
        buildRows(statement);
        // The rows hold the entries' texts now and buildRows let each part of the entries go:
        // what is left of their list goes before the analysis below adds its own memory.
        statement.entries.clear();

        balance_ = nullptr;
        setBalance(account);
        for (const auto& row : transactions_) {
            row->isSelected = false;
            row->sum = row->transaction.sum();
        }
        fillParser();
        return true;
    };
    // A savepoint that cannot be opened only costs the speed.
    if (!provider->performInSavepoint(prepareRows) && !prepared)
        prepareRows();
#if defined(__GLIBC__)
    // The reading's memory (the file's text, the entries, the set of keys) is free now but lies
    // in pages of the heap that the allocator keeps; they go back to the system before the rows
    // are shown and imported. Only whole free pages go: a statement of 100,000 entries held
    // about 35 MB more without it.
    ::malloc_trim(0);
#endif
    return true;
}

void OfxFileParser::fillParser() {
    OfxFileLogic::fillParser(*this);
}

void OfxFileParser::buildRows(OfxStatement& statement) {
    auto provider = store_->dataProvider();
    currency_ = provider->getLogicForType<Currency>()->currency(currencyKey_);
    const OfxTransactionLoader::PayeeDirectory payees(*provider->getLogicForType<Payee>());
    // The table is one block: it leaves no holes between the rows' records once it is gone.
    RowKeyTable keys(statement.entries.size());
    OfxKeyPartsWithoutFITID keyParts;
    Rows rows;
    rows.reserve(statement.entries.size());
    // The entry's texts move into its row: the statement is not read again. Each part of the
    // entries goes once its rows are made, so the entries and the rows do not take their memory
    // at the same time.
    while (!statement.entries.empty()) {
        std::vector<OfxStatementEntry> part = statement.entries.takeFirstPart();
        for (OfxStatementEntry& entry : part) {
            // The row's transaction gets its repeat rule only when it is stored, and is made only
            // when it is first used (RowTransaction): the passes below read and write its fields.
            // Its entry has no key of its own: the entry is keyed for its account below.
            auto row = std::make_shared<OfxTransaction>(OfxTransaction::NewStatementRow{},
                                                        std::make_shared<Ofx>(std::string()));
            if (entry.FITID.empty())
                row->setKeyPartWithoutFITID(
                    keyParts.next(entry.dateText, entry.amount, entry.NAME, entry.MEMO));
            Ofx& ofx = *row->ofx;
            ofx.setAccountId(accountId_);
            ofx.setTRTYPE(std::move(entry.TRTYPE));
            ofx.setFITID(std::move(entry.FITID));
            ofx.setSIC(std::move(entry.SIC));
            ofx.setPAYEEID(std::move(entry.PAYEEID));
            ofx.setPAYEE(std::move(entry.NAME));
            ofx.setMEMO(std::move(entry.MEMO));
            ofx.setDate(entry.date);
            row->transaction.setDate(entry.date);
            row->transaction.setSum(entry.amount);
            // The transaction's check number is the entry's, given as it is made.
            ofx.setCHECKNUM(std::move(entry.CHECKNUM));
            row->setOfxCashFlow(balance_, *transactionLogic_);
            if (!entry.writtenFITID.empty() && !row->isImported)
                keepKeyOfEarlierImport(*row, entry.writtenFITID);
            const std::string key = row->ofxKey();
            const std::size_t keyHash = std::hash<std::string_view>{}(key);
            row->isRepeated = keys.contains(
                keyHash, [&rows, &key](std::size_t seen) { return rows[seen]->ofxKey() == key; });
            if (!row->isRepeated)
                keys.add(keyHash, rows.size());
            if (!isAcceptableRecordKey(key)) {
                // Every other device would refuse the entry's record: it stays out of the books.
                row->setNotImportableReason(localizedString("OfxEntryKeyNotImportable"));
                row->isImported = false;
            }
            insertData(row);
            OfxTransactionLoader::fillPayee(*row, payees);
            rows.push_back(std::move(row));
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return *a->transaction.date() < *b->transaction.date();
    });
    transactions_ = std::move(rows);
}

void OfxFileParser::keepKeyOfEarlierImport(OfxTransaction& row, const std::string& writtenFITID) {
    if (!balance_)
        return;
    const std::string earlierKey = OfxTransaction::primaryKeyForOfxAccountId(
        row.ofx->accountId(), writtenFITID, balance_->primaryKey());
    if (!transactionLogic_->existTransactionByOfxId(earlierKey, balance_->primaryKey()))
        return;
    row.ofx->setFITID(writtenFITID);
    row.setPrimaryKeyForOfx(balance_, *transactionLogic_);
}

std::shared_ptr<OfxTransaction>
OfxFileParser::insertData(const std::shared_ptr<OfxTransaction>& row) {
    if (!row || !transactionLogic_)
        return row;
    auto provider = store_->dataProvider();
    auto types = provider->getLogicForType<TransactionType>();
    const double amount = row->transaction.sum();
    const double size = std::fabs(amount);
    row->isIncome = amount >= 0;
    row->sum = size;
    const bool transferText = containsTransferText(row->ofx->TRTYPE());
    std::shared_ptr<Transaction> found;
    if (!row->isRepeated && row->notImportableReason().empty())
        found = transactionLogic_->getTransactionByOfxId(row->ofxKey());
    if (found) {
        // A copy: the books' own object stays as stored until the import saves the row.
        auto t = found->copyTransaction();
        t->setOfxId(found->ofxId());
        row->isSelected = false;
        row->isImported = true;
        t->setDate(row->transaction.date());
        const std::int32_t kind = t->typeIdentifier();
        if (kind == kTransfer && row->isIncome) {
            t->setSecondSum(size);
        } else if (kind == kLoanPayment) {
            t->setPrincipal(size);
            t->setExtraPayment(0);
            t->setInterest(0);
            t->setSum(size);
        } else {
            t->setSum(size);
        }
        if (t->isIncome() != row->isIncome) {
            if (transferText)
                t->setTransactionType(types->getTransactionTypeByIdentifier(kTransfer));
            else if (kind != kTransfer)
                t->setTransactionType(
                    types->getTransactionTypeByIdentifier(row->isIncome ? kIncome : kExpense));
        }
        row->transaction = t;
    } else {
        row->transaction.setSum(size);
        row->transaction.setTransactionType(types->getTransactionTypeByIdentifier(
            transferText ? kTransfer : (row->isIncome ? kIncome : kExpense)));
        // The statement's account stays on the row's side of the transaction.
        if (transferText && row->isIncome) {
            row->transaction.setSecondCashFlow(row->transaction.cashFlow());
            row->transaction.setCashFlow(nullptr);
        }
    }
    row->transaction.setTransactionClassType(Transaction::kImported);
    row->fillDescription();
    return row;
}

std::shared_ptr<Balance> OfxFileParser::getOfxCashForTransactionsArray(const Rows& rows) const {
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (!(*it)->isImported)
            continue;
        auto account = (*it)->ofxCashFlow();
        if (account && !account->isDeleted() &&
            (account->balanceType() == 0 || account->balanceType() == 1))
            return account;
    }
    return nullptr;
}

void OfxFileParser::setBalance(const std::shared_ptr<Balance>& account) {
    if (account == balance_)
        return;
    balance_ = account;
    if (!account)
        return;
    sumAfterImport_ = 0;
    for (const auto& row : transactions_) {
        if (!isSameAccount(row->ofxCashFlow(), account)) {
            row->setOfxCashFlow(account, *transactionLogic_);
            if (!row->notImportableReason().empty())
                row->isImported = false;
        }
        if (!row->isImported)
            sumAfterImport_ += row->transaction.readFields([&](const Transaction& t) {
                return transactionLogic_->changeCashFlow(*account, t);
            });
    }
    for (const auto& row : transactions_) {
        row->forgetDuplicates();
    }
    needShowWarningDuplicate_ = false;
    showDuplicateWarning_ = false;
    if (std::fabs(sumAfterImport_ - availableBalanceSum_) < OfxTransaction::kAmountTolerance)
        return;
    calculateConfirmationTransactionsArray();
    needShowWarningDuplicate_ =
        std::any_of(transactions_.begin(), transactions_.end(),
                    [](const auto& row) { return !row->confirmationTransactions().empty(); });
}

double OfxFileParser::balanceAfterImport() const {
    const auto provider = store_ ? store_->dataProvider() : nullptr;
    if (!balance_ || !provider)
        return sumAfterImport_;
    const double after =
        provider->getLogicForType<Balance>()->getSumForObject(*balance_, false) + sumAfterImport_;
    if (balance_->balanceType() != Balance::kCreditCard)
        return after;
    // A card's books hold what is owed (OfxFileLogic::bankBalanceForAccount, the other way).
    if (availableBalanceKind_ == OfxBalanceKind::available &&
        std::fabs(balance_->limit()) >= OfxTransaction::kAmountTolerance)
        return balance_->limit() - after;
    return -after;
}

std::vector<DuplicateCondition> OfxFileParser::getConfirmationConditions() const {
    std::vector<DuplicateCondition> conditions;
    for (const auto& row : transactions_)
        if (!row->isImported)
            if (auto condition = row->duplicateCondition())
                conditions.push_back(*condition);
    return conditions;
}

void OfxFileParser::offerCandidates() {
    for (const auto& row : transactions_)
        for (const auto& candidate : confirmationTransactionsArray_) {
            if (row->correctDuplicate())
                break;
            row->addConfirmationTransactionIfNeed(candidate);
        }
}

void OfxFileParser::searchCandidates() {
    confirmationTransactionsArray_.clear();
    if (balance_ && transactionLogic_) {
        const auto conditions = getConfirmationConditions();
        if (!conditions.empty())
            confirmationTransactionsArray_ = transactionLogic_->loadConfirmationTransactions(
                transactionLogic_->getConfirmationTransactionsArrayForConditions(conditions,
                                                                                 *balance_));
    }
}

void OfxFileParser::calculateConfirmationTransactionsArray() {
    searchCandidates();
    offerCandidates();
}

void OfxFileParser::reloadConfirmationTransactionsArray() {
    searchCandidates();
    for (const auto& row : transactions_) {
        row->setConfirmationTransactions({});
        row->setCorrectDuplicate(nullptr);
    }
    offerCandidates();
    // A chosen match is the same stored transaction as a new candidate when their keys agree.
    for (const auto& row : transactions_) {
        if (!row->confirmationObject())
            continue;
        const std::string key = row->confirmationObject()->transaction->primaryKey();
        auto again = std::find_if(
            row->confirmationTransactions().begin(), row->confirmationTransactions().end(),
            [&key](const auto& candidate) { return candidate->transaction->primaryKey() == key; });
        if (again == row->confirmationTransactions().end()) {
            row->setConfirmationObject(nullptr);
            continue;
        }
        row->setConfirmationObject(*again);
        for (const auto& other : transactions_)
            if (other != row)
                other->removeConfirmationTransactionIfNeed(*again);
    }
}

void OfxFileParser::selectConfirmationTransaction(const std::shared_ptr<OfxTransaction>& candidate,
                                                  const std::shared_ptr<OfxTransaction>& row) {
    if (!row || row->confirmationObject() == candidate)
        return;
    if (auto previous = row->confirmationObject())
        for (const auto& other : transactions_)
            if (other != row && !other->correctDuplicate())
                other->addConfirmationTransactionIfNeed(previous);
    if (candidate)
        for (const auto& other : transactions_)
            if (other != row)
                other->removeConfirmationTransactionIfNeed(candidate);
    row->setConfirmationObject(candidate);
}

void OfxFileParser::setShowDuplicateWarning(bool show) {
    if (show == showDuplicateWarning_)
        return;
    showDuplicateWarning_ = show;
    if (show)
        std::stable_partition(transactions_.begin(), transactions_.end(),
                              [](const auto& row) { return row->hasConfirmation(); });
}

void OfxFileParser::selectAll() {
    for (const auto& row : transactions_)
        if (!row->isRepeated && !row->isImported && row->notImportableReason().empty() &&
            (!row->hasConfirmation() || !showDuplicateWarning_))
            row->isSelected = true;
}

bool OfxFileParser::checkSelectedTransaction() const {
    if (std::any_of(transactions_.begin(), transactions_.end(),
                    [](const auto& row) { return row->isSelected; }))
        return true;
    storeHost()->showErrorAlert(localizedString("NotSelectTransactionForImport"));
    return false;
}

bool OfxFileParser::testOnlyNumeralCharacters(std::string_view word) {
    return word.find_first_not_of("01234567890&#-_") == std::string_view::npos;
}

std::vector<std::string> OfxFileParser::MEMOParse(std::string_view memo) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= memo.size()) {
        std::size_t end = memo.find_first_of("\n\r ", start);
        if (end == std::string_view::npos)
            end = memo.size();
        const std::string_view word = memo.substr(start, end - start);
        start = end + 1;
        if (word.empty() || testOnlyNumeralCharacters(word) ||
            OfxTransactionLoader::readsAsOfxDate(word))
            continue;
        words.emplace_back(word);
    }
    return words;
}

void OfxFileParser::createPreferenceOfOFXFile(bool imported) {
    platform::PropertyListDictionary entry;
    entry.set("fileName", fileName_);
    if (!accountId_.empty())
        entry.set("accountId", accountId_);
    if (balance_)
        entry.set("balance", balance_->primaryKey());
    if (dateStart_)
        entry.set("dateStart", *dateStart_);
    if (dateEnd_)
        entry.set("dateEnd", *dateEnd_);
    entry.set("imported", imported);
    addFileToDictionaryOfHashs(entry);
}

void OfxFileParser::addFileToDictionaryOfHashsForClass(
    const platform::PropertyListDictionary& entry) {
    const auto* name = entry.find("fileName") ? entry.find("fileName")->asString() : nullptr;
    if (!name || name->empty())
        return;
    const std::string path = platform::appendingPathComponent(BaseProvider::documentsPath(), *name);
    const std::optional<std::string> digest = fileDigest(path);
    // An unreadable file has no digest; keying it by an error text would make all such files one.
    if (!digest)
        return;
    const std::string recordPath = DatabaseProvider::mainOfxPreferensePath();
    SeenFilesLock lock(recordPath);
    if (!lock.locked())
        return;
    platform::PropertyListDictionary record = readSeenFiles(recordPath);
    record.set(*digest, entry);
    try {
        platform::writePropertyListFile(recordPath, platform::PropertyListValue(std::move(record)),
                                        platform::PropertyListFormat::Xml);
    } catch (const platform::PropertyListError&) {
        // The record only saves work: a file without an entry is read again.
    }
}

void OfxFileParser::addEntriesToDictionaryOfHashs(const platform::PropertyListDictionary& entries) {
    const std::string recordPath = DatabaseProvider::mainOfxPreferensePath();
    SeenFilesLock lock(recordPath);
    if (!lock.locked())
        return;
    platform::PropertyListDictionary record = readSeenFiles(recordPath);
    for (const auto& [digest, entry] : entries)
        record.set(digest, entry);
    try {
        platform::writePropertyListFile(recordPath, platform::PropertyListValue(std::move(record)),
                                        platform::PropertyListFormat::Xml);
    } catch (const platform::PropertyListError&) {
        // The record only saves work: a file without an entry is read again.
    }
}

std::optional<platform::PropertyListDictionary>
OfxFileParser::getPreferenceForOFXFilePath(const std::string& path) {
    return getPreferenceForOFXFilePath(path, getDictionaryOfHashs());
}

platform::PropertyListDictionary OfxFileParser::getDictionaryOfHashs() {
    const std::string recordPath = DatabaseProvider::mainOfxPreferensePath();
    SeenFilesLock lock(recordPath);
    return readSeenFiles(recordPath);
}

std::optional<platform::PropertyListDictionary>
OfxFileParser::getPreferenceForOFXFilePath(const std::string& path,
                                           const platform::PropertyListDictionary& record) {
    const std::optional<std::string> digest = fileDigest(path);
    if (!digest)
        return std::nullopt;
    const platform::PropertyListValue* entry = record.find(*digest);
    if (!entry || !entry->asDictionary())
        return std::nullopt;
    return *entry->asDictionary();
}

void OfxFileParser::deletePreferenceFile() const {
    const std::string folder = platform::deletingLastPathComponent(filePath_);
    const std::string name =
        "." + platform::deletingPathExtension(platform::lastPathComponent(fileName_)) + ".plist";
    const std::string path = platform::appendingPathComponent(folder, name);
    auto& files = platform::FileManager::defaultManager();
    if (files.fileExistsAtPath(path))
        files.removeItemAtPath(path);
}

} // namespace ledrix
