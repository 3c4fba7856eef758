// Posting: the transaction logic keeps the in-memory sums of the accounts current between
// recounts. Every change of a sum happens under that account's lock, and the sums move by the
// same rules the recount folds (posting_rules.h), so the two always agree.
//
// Storing a row and moving the sums it posts happen under one hold of the store's write lock, and
// the background recount reads its rows under that lock too: a recount therefore never sees a row
// whose posting has not moved the sums yet (it would count it twice), nor the other way round.
#include "logic/accounts/account_sum_lock.h"
#include "logic/accounts/balance_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "logic/transactions/transaction_methods.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/transaction_type.h"

#include <mutex>

namespace ledrix {
namespace {

std::mutex& accountLock(const std::string& key) {
    return accountSumLock(key);
}

// `useReconcile` is the account's stored choice (its posting terms): the account's own field
// belongs to the main queue, which may be refilling it from a re-read row.
void moveSums(Balance& account, bool useReconcile, double sum, double clearedSum) {
    std::lock_guard lock(accountLock(account.primaryKey()));
    account.setSum(account.sum() + sum);
    // An account without reconciliation has its cleared sum equal to its sum, as a recount
    // leaves it.
    account.clearedSum = useReconcile ? account.clearedSum + clearedSum : account.sum();
}

// Counts the sold asset's sum and cleared sum again from its rows, leaving out the row keyed
// `excluding` (none: every row counts).
void recountAssetSums(BalanceLogic& balances, Balance& asset, bool useReconcile,
                      const std::string& excluding) {
    // The caller holds the asset's sum lock.
    asset.setSum(balances.getSumForObject(asset, false, excluding));
    asset.clearedSum =
        useReconcile ? balances.getSumForObject(asset, true, excluding) : asset.sum();
}

// Moves the sums of every account the posting names; `direction` is 1 to post, -1 to take back.
void moveSumsOfPosting(const Transaction& t, const PostingFacts& facts, double direction) {
    for (const SumChange& change : PostingRules::postingChanges(facts)) {
        Balance& account = *TransactionMethods::accountInRole(t, change.role);
        // A change comes only for a role whose account the facts hold.
        const bool useReconcile = PostingRules::accountInRole(facts, change.role)->useReconcile;
        moveSums(account, useReconcile, direction * change.sum, direction * change.clearedSum);
    }
}

} // namespace

PostingFacts TransactionLogic::postingFacts(const Transaction& t) {
    PostingFacts facts;
    facts.typeIdentifier = t.typeIdentifier();
    facts.sum = t.sum();
    facts.secondSum = t.secondSum();
    facts.principal = t.principal();
    facts.extraPayment = t.extraPayment();
    facts.isBalanceChange = t.isBalanceChange();
    facts.isCleared = t.isCleared();
    facts.date = static_cast<std::int64_t>(timeInterval(t.date()));
    auto store = provider();
    auto balances = store ? store->getLogicForType<Balance>() : nullptr;
    auto factsOf = [&](const std::shared_ptr<Balance>& account) -> std::optional<PostingAccount> {
        if (!account)
            return std::nullopt;
        PostingAccount a;
        if (store && balances) {
            // Postings run on workers (imports, received changes) while the main queue may be
            // copying a re-read row into this account: take its terms from the stored row.
            a = balances->countingTerms(*store, *account);
        } else {
            a.kind = account->balanceType();
            a.useReconcile = account->useReconcile();
            a.retired = account->isDeleted();
            a.rate = account->currency() ? account->currency()->rate() : 1.0;
        }
        if (a.kind == Balance::kAsset && balances)
            a.latestSaleDate = balances->latestSaleDate(*account);
        return a;
    };
    facts.cashFlow = factsOf(t.cashFlow());
    facts.secondCashFlow = factsOf(t.secondCashFlow());
    facts.assets = factsOf(t.assets());
    facts.liabilities = factsOf(t.liabilities());
    return facts;
}

// A sold asset or a repaid loan is retired by its row's deleted mark (storeRetiredMark): the
// shared account takes the mark on the main queue after the commit, so a posting decides by the
// mark its row holds (the facts' `retired`), which an earlier posting of the same batch may have
// changed already. A loan's credit-card kind is never retired.
void TransactionLogic::registerTransaction(const std::shared_ptr<Transaction>& t,
                                           bool sendDelegate) {
    auto store = provider();
    if (!store || !t)
        return;
    auto writing = store->lockForWriting();
    auto balances = store->getLogicForType<Balance>();
    const PostingFacts facts = postingFacts(*t);
    const std::int32_t type = facts.typeIdentifier;
    if (type == PostingRules::kAssetSale && t->assets()) {
        std::lock_guard lock(accountLock(t->assets()->primaryKey()));
        balances->storeRetiredMark(t->assets(), true);
        recountAssetSums(*balances, *t->assets(), facts.assets->useReconcile, {});
    }
    moveSumsOfPosting(*t, facts, 1);
    const auto& loan = t->liabilities();
    if ((type == PostingRules::kLoanReceived || type == PostingRules::kLoanPayment) && loan &&
        facts.liabilities->kind != Balance::kCreditCard) {
        std::lock_guard lock(accountLock(loan->primaryKey()));
        if (type == PostingRules::kLoanPayment && loan->sum() <= 0)
            balances->storeRetiredMark(loan, true);
        else if (loan->sum() > 0 && facts.liabilities->retired)
            balances->storeRetiredMark(loan, false);
    }
    writing.unlock();
    if (sendDelegate)
        balances->sendDelegate();
}

void TransactionLogic::unregisterTransaction(const std::shared_ptr<Transaction>& t,
                                             bool sendDelegate) {
    auto store = provider();
    if (!store || !t)
        return;
    auto writing = store->lockForWriting();
    auto balances = store->getLogicForType<Balance>();
    const PostingFacts facts = postingFacts(*t);
    const std::int32_t type = facts.typeIdentifier;
    if (type == PostingRules::kAssetSale && t->assets()) {
        std::lock_guard lock(accountLock(t->assets()->primaryKey()));
        if (facts.assets->retired)
            balances->storeRetiredMark(t->assets(), false);
        // The value the asset had without this sale (not that value plus the price).
        recountAssetSums(*balances, *t->assets(), facts.assets->useReconcile, t->primaryKey());
    }
    moveSumsOfPosting(*t, facts, -1);
    const auto& loan = t->liabilities();
    if (loan && type == PostingRules::kLoanPayment) {
        std::lock_guard lock(accountLock(loan->primaryKey()));
        if (facts.liabilities->retired)
            balances->storeRetiredMark(loan, false);
    } else if (loan && type == PostingRules::kLoanReceived &&
               facts.liabilities->kind != Balance::kCreditCard) {
        std::lock_guard lock(accountLock(loan->primaryKey()));
        if (loan->sum() > 0 && facts.liabilities->retired)
            balances->storeRetiredMark(loan, false);
    }
    writing.unlock();
    if (sendDelegate)
        balances->sendDelegate();
}

} // namespace ledrix

namespace ledrix {

bool TransactionLogic::addWithRegisteredObject(const std::shared_ptr<Transaction>& t,
                                               bool perform) {
    auto store = provider();
    if (!store || !t)
        return false;
    {
        auto writing = store->lockForWriting();
        if (!addObject(t, SyncWriteOptions::withoutPerform()))
            return false;
        registerTransaction(t);
    }
    saveTransactionSettings(t);
    if (perform)
        this->perform();
    return true;
}

bool TransactionLogic::editWithRegisteredObject(const std::shared_ptr<Transaction>& t,
                                                bool unregisteredBefore, bool perform) {
    auto store = provider();
    if (!store || !t)
        return false;
    auto writing = store->lockForWriting();
    // The earlier posting is taken back from the stored row, which still holds the old values.
    std::shared_ptr<Transaction> before;
    if (unregisteredBefore) {
        before = getObjectFromBase(t->primaryKey());
        if (before == t) {
            store->removeObjectForKey(t->primaryKey());
            before = getObjectFromBase(t->primaryKey());
            store->setObject(t, t->primaryKey());
        }
    }
    if (before)
        unregisterTransaction(before, false); // the delegate hears of the new posting below
    store->setObject(t, t->primaryKey());
    if (!editObject(t, SyncWriteOptions::withoutPerform())) {
        if (before)
            registerTransaction(before); // nothing was stored: the old posting stands
        return false;
    }
    registerTransaction(t);
    writing.unlock();
    saveTransactionSettings(t);
    if (perform)
        this->perform();
    return true;
}

bool TransactionLogic::deleteWithUnregisteredObject(const std::shared_ptr<Transaction>& t,
                                                    bool perform) {
    auto store = provider();
    if (!store || !t)
        return false;
    {
        auto writing = store->lockForWriting();
        unregisterTransaction(t);
        if (!deleteObject(t)) {
            registerTransaction(t); // the row is still there, so is its posting
            return false;
        }
    }
    if (perform)
        this->perform();
    store->getLogicForType<Balance>()->perform();
    return true;
}

void TransactionLogic::saveTransactionSettings(const std::shared_ptr<Transaction>& t) {
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    const std::int32_t type = t ? t->typeIdentifier() : -1;
    if (!settings || !t || type == 7 || type == 8 ||
        t->transactionClassType() == Transaction::kImported)
        return;
    // The last choices of one save reach the settings file in one write, shared with the saves
    // that follow within a moment; choices the file holds already cost none.
    settings->setLastChoices(
        t->transactionType(),
        BaseSettingsHandler::categoryKeyForTypeIdentifier(type).value_or(std::string_view()),
        t->category(), t->cashFlow());
}

bool TransactionLogic::showRegisteredButton(const std::shared_ptr<BaseObject>& object) {
    auto t = std::dynamic_pointer_cast<Transaction>(object);
    if (!t)
        return false;
    bool planAlive = false;
    if (t->hasPlanTransaction()) {
        auto plan = transaction(*t->planPrimaryKey());
        planAlive = plan && !plan->isDeleted();
    }
    if (t->transactionClassType() != Transaction::kRegistered || planAlive)
        return t->transactionClassType() != Transaction::kImported;
    return false;
}

bool TransactionLogic::updateOpenningTransactionForBalance(const std::shared_ptr<Balance>& account,
                                                           double sum) {
    auto store = provider();
    if (!store || !account)
        return false;
    auto opening = openingTransaction(*account);
    if (!opening)
        return false;
    opening->setSum(opening->sum() + sum);
    if (!editObject(opening)) {
        opening->setSum(opening->sum() - sum);
        return false;
    }
    store->getLogicForType<Balance>()->recountNow(*account);
    return true;
}

} // namespace ledrix

namespace ledrix {
namespace {

bool isAccount(const std::shared_ptr<Balance>& role, const Balance& account) {
    return role && role->primaryKey() == account.primaryKey();
}

} // namespace

double TransactionLogic::changeCashFlow(const Balance& account, const Transaction& t) {
    return PostingRules::changeCashFlow(account.balanceType(), isAccount(t.cashFlow(), account),
                                        isAccount(t.secondCashFlow(), account), postingFacts(t));
}

double TransactionLogic::transactionSumForBalance(const std::shared_ptr<Balance>& account,
                                                  const std::shared_ptr<Transaction>& t) {
    if (!account || !t)
        return 0;
    std::vector<PostingRole> roles;
    for (PostingRole role : {PostingRole::CashFlow, PostingRole::SecondCashFlow,
                             PostingRole::Assets, PostingRole::Liabilities})
        if (isAccount(TransactionMethods::accountInRole(*t, role), *account))
            roles.push_back(role);
    return PostingRules::transactionSumForBalance(account->balanceType(), roles, postingFacts(*t));
}

} // namespace ledrix
