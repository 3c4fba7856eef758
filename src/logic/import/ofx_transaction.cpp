/*
 * Holds a statement row's transaction as light fields until something needs the real object, and
 * keys and matches the row against the books. A RowTransaction goes from fields to a made
 * transaction, and on to a stored key that may still carry that transaction; the accessors branch
 * on this state, and make() turns the fields into a Transaction. OfxTransaction adds the OFX key,
 * the choice of account side and the duplicate tests. The memo is one text shared by entry and
 * description, and make(), fillDescription() and takeBackMemo() keep memoHeldAsDescription_ in
 * step with where it lies.
 */
#include "logic/import/ofx_transaction.h"

#include "logic/rules/hash_functions.h"
#include "logic/rules/period_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/open_data_store.h"
#include "store/recently_given.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>
#include <type_traits>
#include <unordered_set>

namespace ledrix {
namespace {

constexpr std::int32_t kTransferIdentifier = 2;

// Compares keys, so two objects of one account match; a missing account matches nothing, not even
// another missing one.
bool sameAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
    return a && b && a->primaryKey() == b->primaryKey();
}

double rateOfAccount(const Balance& account) {
    return account.currency() ? account.currency()->rate() : 1.0;
}

// The digits of a date text that say its date and time: 14 when it starts with as many, else 8
// with a time of midnight; the text itself when it starts with fewer.
std::string dateTimeDigits(std::string_view text) {
    // "20240315123045" gives itself, "202403151230" has only 12 digits and becomes
    // "20240315000000", and "2024-03-15" stops at 4 digits and is returned whole.
    std::size_t digits = 0;
    while (digits < text.size() && digits < 14 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 14)
        return std::string(text.substr(0, 14));
    if (digits >= 8)
        return std::string(text.substr(0, 8)) + "000000";
    return std::string(text);
}

std::atomic<std::uint64_t> rowTransactionsMade{0};

const std::string kNoText;
const std::shared_ptr<Balance> kNoAccount;

} // namespace

void RowTransaction::startDraft() {
    // What a fresh transaction holds (Transaction's constructors and initClearWithoutRule). Its
    // kind, the settings' default, is looked up only if the transaction is made before a kind is
    // given (the parse gives every row one).
    Draft& draft = state_.emplace<Draft>();
    draft.date = platform::Date::now();
    draft.hasDate = true;
    if (auto store = openDataStore())
        setCurrency(store->defaultCurrency());
}

std::uint64_t RowTransaction::madeFromFields() {
    return rowTransactionsMade.load(std::memory_order_relaxed);
}

// Gives the draft a set equal to its present one but for one field. Sets are shared between rows,
// so the present one is never written: the method looks for a recent set with the wanted four
// pointers and makes one only when there is none.
template <class Value>
void RowTransaction::setShared(std::shared_ptr<Value> SharedFields::*field,
                               std::shared_ptr<Value> value) {
    Draft& fields = *draft();
    const SharedFields& now = sharedFields();
    if (now.*field == value)
        return;
    // The set the row asks for, by the objects it names.
    std::array<const void*, 4> key{now.type.get(), now.cashFlow.get(), now.secondCashFlow.get(),
                                   now.currency.get()};
    // Slots are 0 for the kind, 1 and 2 for the first and second account, 3 for the currency. Both
    // accounts have the type Balance, so only the member pointer tells them apart.
    if constexpr (std::is_same_v<Value, TransactionType>)
        key[0] = value.get();
    else if constexpr (std::is_same_v<Value, Currency>)
        key[3] = value.get();
    else
        key[field == &SharedFields::cashFlow ? 1 : 2] = value.get();
    if (key == std::array<const void*, 4>{}) {
        fields.shared = nullptr;
        return;
    }
    // The sets given last on this thread, the latest first. A kept set holds the very objects
    // compared (none can be another at the same address); it keeps them until it is pushed out
    // or the thread ends, a few records at most. A row given its fields goes through sets of its
    // own on the way (the currency, then the account, then the kind): kept strongly, they are
    // not made again for each row.
    struct Kept {
        std::array<const void*, 4> key;
        std::shared_ptr<const SharedFields> set;
    };
    thread_local RecentlyGiven<Kept, 16> recent;
    if (const Kept* kept =
            recent.find([&](const Kept& candidate) { return candidate.key == key; })) {
        fields.shared = kept->set;
        return;
    }
    // `now` refers into the set held by `fields.shared` or to kNoFields, so the copy is made
    // before that pointer is replaced.
    SharedFields wanted = now;
    wanted.*field = std::move(value);
    auto made = std::make_shared<const SharedFields>(std::move(wanted));
    recent.add(Kept{key, made});
    fields.shared = std::move(made);
}

void RowTransaction::copyDraftTo(Transaction& into) const {
    const Draft& draft = *this->draft();
    const SharedFields& shared = sharedFields();
    into.setDate(draft.hasDate ? std::optional<platform::Date>(draft.date) : std::nullopt);
    into.setSum(draft.sum);
    // Without a given kind the target keeps its own; in make() that is the settings' default set
    // just before.
    if (draft.typeGiven)
        into.setTransactionType(shared.type);
    into.setCashFlow(shared.cashFlow);
    into.setSecondCashFlow(shared.secondCashFlow);
    into.setCategory(draft.category);
    into.setPayee(draft.payee);
    into.setCurrency(shared.currency);
    if (draft.imported)
        into.setTransactionClassType(Transaction::kImported);
}

// Returns the transaction at once when it exists, and a null pointer for a row with none. For a
// draft it starts from a new key and the default kind if needed, then adds the fields, and last
// the texts from the entry. It is const because reading through `->` calls it, yet it replaces the
// mutable state_, so references into the draft do not survive it.
const std::shared_ptr<Transaction>& RowTransaction::make() const {
    if (!draft())
        return made();
    // What Transaction::initClearWithoutRule gives, without the look-ups of the values the
    // fields replace: a new key, no repeat rule, no category and no class; the settings' default
    // kind only when none was given.
    auto made = std::make_shared<Transaction>(BaseObject::generateNewPrimaryKey());
    if (!draft()->typeGiven)
        if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler())
            made->setTransactionType(settings->transactionType());
    copyDraftTo(*made);
    OfxTransaction& row = *row_;
    made->setCheckNumber(row.ofx ? row.ofx->CHECKNUM() : std::string());
    // As OfxTransaction::fillDescription does for a made transaction.
    if (draft()->describedByMemo && row.ofx) {
        // The text moves out of the entry; the flag makes memo() find it in the description from
        // here on.
        made->setDescription(row.ofx->takeMEMO());
        row.memoHeldAsDescription_ = true;
    }
    // Replaces the Draft in the variant, so everything read from draft() has to come before it.
    setMade(std::move(made));
    rowTransactionsMade.fetch_add(1, std::memory_order_relaxed);
    return this->made();
}

std::optional<platform::Date> RowTransaction::madeDate() const {
    if (const auto& transaction = made())
        return transaction->date();
    return std::nullopt;
}

void RowTransaction::setDate(std::optional<platform::Date> date) {
    if (Draft* fields = draft()) {
        fields->hasDate = date.has_value();
        fields->date = date.value_or(platform::Date());
    } else if (const auto& transaction = made()) {
        transaction->setDate(date);
    }
}

double RowTransaction::sum() const {
    return draft() ? draft()->sum : made() ? made()->sum() : 0;
}

void RowTransaction::setSum(double sum) {
    if (draft())
        draft()->sum = sum;
    else if (made())
        made()->setSum(sum);
}

const std::shared_ptr<TransactionType>& RowTransaction::transactionType() const {
    static const std::shared_ptr<TransactionType> kNoType;
    return draft() ? sharedFields().type : made() ? made()->transactionType() : kNoType;
}

void RowTransaction::setTransactionType(std::shared_ptr<TransactionType> type) {
    if (draft()) {
        setShared(&SharedFields::type, std::move(type));
        // Set even when the given kind is null: make() then skips the settings' default and the
        // transaction ends up without a kind.
        draft()->typeGiven = true;
    } else if (made()) {
        made()->setTransactionType(std::move(type));
    }
}

std::int32_t RowTransaction::typeIdentifier() const {
    const auto& type = transactionType();
    return type ? type->identifier() : -1;
}

bool RowTransaction::isIncome() const {
    const auto& type = transactionType();
    return type && type->isIncome();
}

const std::shared_ptr<Balance>& RowTransaction::cashFlow() const {
    return draft() ? sharedFields().cashFlow : made() ? made()->cashFlow() : kNoAccount;
}

void RowTransaction::setCashFlow(std::shared_ptr<Balance> account) {
    if (draft())
        setShared(&SharedFields::cashFlow, std::move(account));
    else if (made())
        made()->setCashFlow(std::move(account));
}

const std::shared_ptr<Balance>& RowTransaction::secondCashFlow() const {
    return draft() ? sharedFields().secondCashFlow : made() ? made()->secondCashFlow() : kNoAccount;
}

void RowTransaction::setSecondCashFlow(std::shared_ptr<Balance> account) {
    if (draft())
        setShared(&SharedFields::secondCashFlow, std::move(account));
    else if (made())
        made()->setSecondCashFlow(std::move(account));
}

const std::shared_ptr<Balance>& RowTransaction::assets() const {
    return made() ? made()->assets() : kNoAccount;
}

const std::shared_ptr<Balance>& RowTransaction::liabilities() const {
    return made() ? made()->liabilities() : kNoAccount;
}

const std::shared_ptr<Categories>& RowTransaction::category() const {
    static const std::shared_ptr<Categories> kNoCategory;
    return draft() ? draft()->category : made() ? made()->category() : kNoCategory;
}

void RowTransaction::setCategory(std::shared_ptr<Categories> category) {
    if (draft())
        draft()->category = std::move(category);
    else if (made())
        made()->setCategory(std::move(category));
}

const std::shared_ptr<Payee>& RowTransaction::payee() const {
    static const std::shared_ptr<Payee> kNoPayee;
    return draft() ? draft()->payee : made() ? made()->payee() : kNoPayee;
}

void RowTransaction::setPayee(std::shared_ptr<Payee> payee) {
    if (draft())
        draft()->payee = std::move(payee);
    else if (made())
        made()->setPayee(std::move(payee));
}

void RowTransaction::setCurrency(std::shared_ptr<Currency> currency) {
    if (draft())
        setShared(&SharedFields::currency, std::move(currency));
    else if (made())
        made()->setCurrency(std::move(currency));
}

void RowTransaction::setTransactionClassType(std::int32_t kind) {
    // The draft can only note imported or not, so any other kind makes the transaction first; a
    // row with neither fields nor transaction ignores the call.
    if (draft() && (kind == Transaction::kImported || kind == Transaction::kRegistered))
        draft()->imported = kind == Transaction::kImported;
    else if (made() || draft())
        make()->setTransactionClassType(kind);
}

const std::string& RowTransaction::description() const {
    if (draft())
        return draft()->describedByMemo && row_->ofx ? row_->ofx->MEMO() : kNoText;
    return made() ? made()->description() : kNoText;
}

const std::string& RowTransaction::primaryKey() const {
    return made() ? made()->primaryKey() : kNoText;
}

std::string_view RowTransaction::storedKey() const {
    const auto* key = std::get_if<StoredKey>(&state_);
    if (!key)
        return {};
    if (key->longer)
        return *key->longer;
    return std::string_view(key->held.data(), key->size);
}

void RowTransaction::setStoredKey(std::string_view key) {
    if (key.empty()) {
        if (auto* stored = std::get_if<StoredKey>(&state_)) {
            // The transaction is taken out and the variant emptied first, because setMade() on a
            // StoredKey would put it back beside the key instead of dropping the key.
            auto transaction = std::move(stored->made);
            state_.emplace<std::monostate>();
            setMade(std::move(transaction));
        }
        return;
    }
    // The key takes the room of the fields: they go into the transaction first.
    StoredKey stored;
    // For a row that had a key already, make() gives the transaction kept beside it, so a new key
    // does not lose it.
    stored.made = make();
    // A key of 36 characters is copied into the 39 held ones; one of 40 goes to a text of its own.
    // Both are copied before state_ is replaced, so the argument may view the row's present key.
    if (key.size() <= StoredKey::kHeld) {
        std::copy(key.begin(), key.end(), stored.held.begin());
        stored.size = static_cast<std::uint8_t>(key.size());
    } else {
        stored.longer = std::make_shared<const std::string>(key);
    }
    state_ = std::move(stored);
}

// Joins the four parts and the count of equal entries before, then hashes the result. For
// "20240315", 12.5, "Shop" and an empty memo the parts are "20240315000000", "12.5", "Shop" and
// nothing; the first such entry ends in 0, the next in 1, so the hashed texts differ. One object
// must therefore serve one whole statement.
std::string OfxKeyPartsWithoutFITID::next(std::string_view dateText, double amount,
                                          std::string_view name, std::string_view memo) {
    char amountText[32];
    // Writes the shortest text that reads back as the same double, at most 24 characters and
    // independent of the locale.
    const auto written = std::to_chars(amountText, amountText + sizeof amountText, amount);
    std::string identity = dateTimeDigits(dateText);
    // The separator keeps neighbours apart: name "AB" with memo "C" must not give the same text as
    // "A" with "BC".
    identity += '\x1F';
    identity.append(amountText, written.ptr);
    identity += '\x1F';
    identity += name;
    identity += '\x1F';
    identity += memo;
    const int before = seen_[identity]++;
    identity += '\x1F';
    identity += std::to_string(before);
    return "~" + HashFunctions::sha1(identity);
}

// `transaction` is declared first and so copied first, and copying it makes the other row's
// transaction. That may move the other entry's memo into the description and set its flag, so
// memoHeldAsDescription_ has to be copied afterwards. Declaring the flag ahead of `transaction`
// would leave the copy with an outdated value.
OfxTransaction::OfxTransaction(const OfxTransaction& other)
    : transaction(*this, other.transaction), isImported(other.isImported),
      isSelected(other.isSelected), isIncome(other.isIncome), isRepeated(other.isRepeated),
      editCash(other.editCash), memoHeldAsDescription_(other.memoHeldAsDescription_),
      ofx(other.ofx), sum(other.sum), keyAccount_(other.keyAccount_), seldom_(other.seldom_),
      duplicates_(other.duplicates_) {}

namespace {

// The one text of an account key for every row keyed for that account. Account keys are few (the
// accounts of the books), so their texts stay for the life of the process and a row holds a
// pointer to one instead of a key of its own.
const std::string* sharedAccountKey(const std::string& accountKey) {
    thread_local const std::string* last = nullptr;
    if (last && *last == accountKey)
        return last;
    static std::mutex lock;
    static auto* const keys = new std::unordered_set<std::string>;
    std::lock_guard guard(lock);
    // Elements of an unordered_set keep their address when it grows, and none is erased here, so
    // the pointer stays valid; a key already present gives its existing text.
    last = &*keys->insert(accountKey).first;
    return last;
}

} // namespace

std::string OfxTransaction::ofxKey() const {
    if (!ofx)
        return {};
    // The entry's own key comes first, so an outdated one would hide the key made from the parts;
    // that is why setPrimaryKeyForOfx empties it.
    if (!ofx->primaryKey().empty() || !keyAccount_)
        return ofx->primaryKey();
    return primaryKeyForOfxAccountId(ofx->accountId(), keyFITID(), *keyAccount_);
}

bool OfxTransaction::forgetEntryKeyMadeFromParts() {
    if (!ofx || !keyAccount_ || ofx->primaryKey().empty() ||
        ofx->primaryKey() != primaryKeyForOfxAccountId(ofx->accountId(), keyFITID(), *keyAccount_))
        return false;
    ofx->setPrimaryKey(std::string());
    return true;
}

const std::string& OfxTransaction::keyFITID() const {
    return ofx->FITID().empty() ? keyPartWithoutFITID() : ofx->FITID();
}

std::string OfxTransaction::primaryKeyForOfxAccountId(const std::optional<std::string>& accountId,
                                                      const std::string& fitid,
                                                      const std::string& cashflowPrimaryKey) {
    // An absent account id, FITID "A1" and account key "K7" give "(null)#A1#K7".
    return accountId.value_or("(null)") + "#" + fitid + "#" + cashflowPrimaryKey;
}

void OfxTransaction::setPrimaryKeyForOfx(const std::shared_ptr<Balance>& account,
                                         TransactionLogic& books) {
    const std::string accountKey = account ? account->primaryKey() : std::string();
    const std::string key = primaryKeyForOfxAccountId(ofx->accountId(), keyFITID(), accountKey);
    // The entry is given its key as it is stored; until then ofxKey() makes it from its parts.
    if (!ofx->primaryKey().empty())
        ofx->setPrimaryKey(std::string());
    keyAccount_ = sharedAccountKey(accountKey);
    // A row's transaction holds an OFX id only when it came from the books; a new one is given
    // the entry's key as it is stored.
    if (transaction.isMade() && !transaction->ofxId().empty())
        transaction->setOfxId(key);
    // Kept before the new answer overwrites it, to tell a row that was stored for the former
    // account but is not for this one.
    const bool wasImported = isImported;
    isImported = books.existTransactionByOfxId(key, accountKey);
    // The row stood for the transaction stored in another account: it is a new one here. (A
    // transaction not made yet gets a new key when it is made.)
    if (wasImported && !isImported && transaction.isMade())
        transaction->setPrimaryKey(BaseObject::generateNewPrimaryKey());
}

void OfxTransaction::fillDescription() {
    if (!transaction || !ofx)
        return;
    if (transaction.isDraft()) {
        // The memo becomes the description as the transaction is made.
        transaction.draft()->describedByMemo = true;
        return;
    }
    // On a second call the memo already sits in the description; without putting it back first,
    // takeMEMO() would take the entry's emptied text and the description would be lost.
    takeBackMemo();
    transaction->setDescription(ofx->takeMEMO());
    memoHeldAsDescription_ = true;
}

void OfxTransaction::takeBackMemo() {
    if (!memoHeldAsDescription_)
        return;
    memoHeldAsDescription_ = false;
    if (transaction && ofx)
        ofx->setMEMO(transaction->description());
}

bool OfxTransaction::isIncomingTransfer() const {
    return isIncome && transaction && transaction.typeIdentifier() == kTransferIdentifier;
}

std::shared_ptr<Balance> OfxTransaction::ofxCashFlow() const {
    if (!transaction)
        return nullptr;
    // For an incoming transfer the first account is the one the money came from, and the second is
    // the statement's.
    return isIncomingTransfer() ? transaction.secondCashFlow() : transaction.cashFlow();
}

void OfxTransaction::setOfxCashFlow(const std::shared_ptr<Balance>& account,
                                    TransactionLogic& books) {
    if (transaction) {
        if (isIncomingTransfer())
            transaction.setSecondCashFlow(account);
        else
            transaction.setCashFlow(account);
    }
    // Done even without a transaction and from the argument itself, as the account is part of the
    // OFX key and isImported depends on it.
    setPrimaryKeyForOfx(account, books);
}

std::shared_ptr<Balance> OfxTransaction::cashFlow() const {
    if (!transaction)
        return nullptr;
    return isIncomingTransfer() ? transaction.cashFlow() : transaction.secondCashFlow();
}

void OfxTransaction::setCashFlow(const std::shared_ptr<Balance>& account) {
    if (!transaction)
        return;
    // Mirror of setOfxCashFlow: writes the opposite side and leaves the key as it is, since only
    // the statement's account is part of it.
    if (isIncomingTransfer())
        transaction.setCashFlow(account);
    else
        transaction.setSecondCashFlow(account);
}

void OfxTransaction::recalculateSecondSumWith(const Balance& statementAccount,
                                              const Balance& otherAccount) {
    if (!transaction)
        return;
    // With rate 2 for the statement account and 3 for the other the factor is 1.5, so a sum of 100
    // gives 150 on the other side: incoming, second sum 100 and sum 150; outgoing, sum 100 and
    // second sum 150.
    const double factor = rateOfAccount(otherAccount) / rateOfAccount(statementAccount);
    if (isIncome) {
        transaction->setSecondSum(sum);
        transaction->setSum(sum * factor);
    } else {
        transaction->setSum(sum);
        transaction->setSecondSum(sum * factor);
    }
}

bool OfxTransaction::correctTypeConfirmation(const OfxTransaction& candidate) const {
    const RowTransaction& mine = transaction;
    const RowTransaction& theirs = candidate.transaction;
    if (!mine || !theirs)
        return false;
    // Only the candidate's kind is asked. Accounts are compared position by position, first with
    // first and second with second, and one equal pair is enough; a first account equal to the
    // other's second does not count.
    if (theirs.typeIdentifier() == kTransferIdentifier) {
        if (sameAccount(mine.cashFlow(), theirs.cashFlow()))
            return true;
        return sameAccount(mine.secondCashFlow(), theirs.secondCashFlow());
    }
    return mine.isIncome() == theirs.isIncome();
}

bool OfxTransaction::checkCorrectConfirmationTransaction(const OfxTransaction& candidate) const {
    const RowTransaction& mine = transaction;
    const RowTransaction& theirs = candidate.transaction;
    if (!mine || !theirs || !mine.date() || !theirs.date())
        return false;
    return storedSeconds(*mine.date()) == storedSeconds(*theirs.date()) &&
           std::fabs(mine.sum() - theirs.sum()) < kAmountTolerance &&
           mine.description() == theirs.description() && correctTypeConfirmation(candidate);
}

bool OfxTransaction::checkConfirmationTransaction(const OfxTransaction& candidate) const {
    const RowTransaction& mine = transaction;
    const RowTransaction& theirs = candidate.transaction;
    if (!mine || !theirs || !mine.date() || !theirs.date())
        return false;
    if (std::fabs(mine.sum() - theirs.sum()) >= kAmountTolerance ||
        !correctTypeConfirmation(candidate))
        return false;
    // A row dated 20 March accepts candidates from 6 March to 3 April.
    return PeriodMethods::periodContainDate(*theirs.date(),
                                            PeriodMethods::dateByAddingDays(*mine.date(), -14),
                                            PeriodMethods::dateByAddingDays(*mine.date(), 14));
}

void OfxTransaction::setConfirmationTransactions(Candidates candidates) {
    duplicates_.assign(&Duplicates::candidates, std::move(candidates));
}

void OfxTransaction::setConfirmationObject(std::shared_ptr<OfxTransaction> chosen) {
    duplicates_.assign(&Duplicates::chosen, std::move(chosen));
}

void OfxTransaction::setCorrectDuplicate(std::shared_ptr<OfxTransaction> exact) {
    duplicates_.assign(&Duplicates::exact, std::move(exact));
}

void OfxTransaction::addConfirmationTransactionIfNeed(
    const std::shared_ptr<OfxTransaction>& candidate) {
    if (!candidate)
        return;
    // The exact test goes first, because an exact match can pass the looser one too. It replaces
    // the earlier candidates, while later possible ones are still appended: P, then the exact E,
    // then Q leave E and Q in the list.
    if (checkCorrectConfirmationTransaction(*candidate)) {
        Duplicates& duplicates = duplicates_.toChange();
        duplicates.exact = candidate;
        duplicates.candidates = {candidate};
    } else if (checkConfirmationTransaction(*candidate)) {
        duplicates_.toChange().candidates.push_back(candidate);
    }
}

void OfxTransaction::removeConfirmationTransactionIfNeed(
    const std::shared_ptr<OfxTransaction>& candidate) {
    // A row without duplicates has nothing to remove, and returning here keeps toChange() from
    // making the fields for it.
    if (!duplicates_.isMade())
        return;
    Duplicates& duplicates = duplicates_.toChange();
    // Compares pointers, so the same object that was added has to be given; the chosen match is
    // not touched.
    std::erase(duplicates.candidates, candidate);
    if (duplicates.exact == candidate)
        duplicates.exact = nullptr;
}

std::optional<DuplicateCondition> OfxTransaction::duplicateCondition() const {
    if (!transaction || !transaction.date())
        return std::nullopt;
    return DuplicateCondition{transaction.sum(),
                              PeriodMethods::dateByAddingDays(*transaction.date(), -14),
                              PeriodMethods::dateByAddingDays(*transaction.date(), 14)};
}

bool OfxTransaction::isConfirmationTransaction(const OfxTransaction& candidate) {
    if (!candidate.ofx || candidate.ofx->FITID().empty())
        return true;
    // The mark is found anywhere in the text and case counts, so "A-TP2-9" passes and "A-tp2-9"
    // does not.
    return candidate.ofx->FITID().find("TP2") != std::string::npos;
}

} // namespace ledrix
