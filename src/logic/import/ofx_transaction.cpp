#include "logic/import/ofx_transaction.h"

#include "logic/rules/hash_functions.h"
#include "logic/rules/period_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/stored_date.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace ledrix {
namespace {

constexpr std::int32_t kTransferIdentifier = 2;

bool sameAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
    return a && b && a->primaryKey() == b->primaryKey();
}

double rateOfAccount(const Balance& account) {
    return account.currency() ? account.currency()->rate() : 1.0;
}

// The digits of a date text that say its date and time: 14 when it starts with as many, else 8
// with a time of midnight; the text itself when it starts with fewer.
std::string dateTimeDigits(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && digits < 14 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 14)
        return std::string(text.substr(0, 14));
    if (digits >= 8)
        return std::string(text.substr(0, 8)) + "000000";
    return std::string(text);
}

} // namespace

std::string OfxKeyPartsWithoutFITID::next(std::string_view dateText, double amount,
                                          std::string_view name, std::string_view memo) {
    char amountText[32];
    const auto written = std::to_chars(amountText, amountText + sizeof amountText, amount);
    std::string identity = dateTimeDigits(dateText);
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
    last = &*keys->insert(accountKey).first;
    return last;
}

} // namespace

std::string OfxTransaction::ofxKey() const {
    if (!ofx)
        return {};
    if (!ofx->primaryKey().empty() || !keyAccount_)
        return ofx->primaryKey();
    return primaryKeyForOfxAccountId(ofx->accountId(), keyFITID(), *keyAccount_);
}

const std::string& OfxTransaction::keyFITID() const {
    return ofx->FITID().empty() ? keyPartWithoutFITID() : ofx->FITID();
}

std::string OfxTransaction::primaryKeyForOfxAccountId(const std::optional<std::string>& accountId,
                                                      const std::string& fitid,
                                                      const std::string& cashflowPrimaryKey) {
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
    if (transaction && !transaction->ofxId().empty())
        transaction->setOfxId(key);
    const bool wasImported = isImported;
    isImported = books.existTransactionByOfxId(key, accountKey);
    // The row stood for the transaction stored in another account: it is a new one here.
    if (wasImported && !isImported && transaction)
        transaction->setPrimaryKey(BaseObject::generateNewPrimaryKey());
}

void OfxTransaction::fillDescription() {
    if (!transaction || !ofx)
        return;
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
    return isIncome && transaction && transaction->typeIdentifier() == kTransferIdentifier;
}

std::shared_ptr<Balance> OfxTransaction::ofxCashFlow() const {
    if (!transaction)
        return nullptr;
    return isIncomingTransfer() ? transaction->secondCashFlow() : transaction->cashFlow();
}

void OfxTransaction::setOfxCashFlow(const std::shared_ptr<Balance>& account,
                                    TransactionLogic& books) {
    if (transaction) {
        if (isIncomingTransfer())
            transaction->setSecondCashFlow(account);
        else
            transaction->setCashFlow(account);
    }
    setPrimaryKeyForOfx(account, books);
}

std::shared_ptr<Balance> OfxTransaction::cashFlow() const {
    if (!transaction)
        return nullptr;
    return isIncomingTransfer() ? transaction->cashFlow() : transaction->secondCashFlow();
}

void OfxTransaction::setCashFlow(const std::shared_ptr<Balance>& account) {
    if (!transaction)
        return;
    if (isIncomingTransfer())
        transaction->setCashFlow(account);
    else
        transaction->setSecondCashFlow(account);
}

void OfxTransaction::recalculateSecondSumWith(const Balance& statementAccount,
                                              const Balance& otherAccount) {
    if (!transaction)
        return;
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
    const auto& mine = transaction;
    const auto& theirs = candidate.transaction;
    if (!mine || !theirs)
        return false;
    if (theirs->typeIdentifier() == kTransferIdentifier) {
        if (sameAccount(mine->cashFlow(), theirs->cashFlow()))
            return true;
        return sameAccount(mine->secondCashFlow(), theirs->secondCashFlow());
    }
    return mine->isIncome() == theirs->isIncome();
}

bool OfxTransaction::checkCorrectConfirmationTransaction(const OfxTransaction& candidate) const {
    const auto& mine = transaction;
    const auto& theirs = candidate.transaction;
    if (!mine || !theirs || !mine->date() || !theirs->date())
        return false;
    return storedSeconds(*mine->date()) == storedSeconds(*theirs->date()) &&
           std::fabs(mine->sum() - theirs->sum()) < kAmountTolerance &&
           mine->description() == theirs->description() && correctTypeConfirmation(candidate);
}

bool OfxTransaction::checkConfirmationTransaction(const OfxTransaction& candidate) const {
    const auto& mine = transaction;
    const auto& theirs = candidate.transaction;
    if (!mine || !theirs || !mine->date() || !theirs->date())
        return false;
    if (std::fabs(mine->sum() - theirs->sum()) >= kAmountTolerance ||
        !correctTypeConfirmation(candidate))
        return false;
    return PeriodMethods::periodContainDate(*theirs->date(),
                                            PeriodMethods::dateByAddingDays(*mine->date(), -14),
                                            PeriodMethods::dateByAddingDays(*mine->date(), 14));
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
    if (!duplicates_.isMade())
        return;
    Duplicates& duplicates = duplicates_.toChange();
    std::erase(duplicates.candidates, candidate);
    if (duplicates.exact == candidate)
        duplicates.exact = nullptr;
}

std::optional<DuplicateCondition> OfxTransaction::duplicateCondition() const {
    if (!transaction || !transaction->date())
        return std::nullopt;
    return DuplicateCondition{transaction->sum(),
                              PeriodMethods::dateByAddingDays(*transaction->date(), -14),
                              PeriodMethods::dateByAddingDays(*transaction->date(), 14)};
}

bool OfxTransaction::isConfirmationTransaction(const OfxTransaction& candidate) {
    if (!candidate.ofx || candidate.ofx->FITID().empty())
        return true;
    return candidate.ofx->FITID().find("TP2") != std::string::npos;
}

} // namespace ledrix
