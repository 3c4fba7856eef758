// The background recount of account sums and the account logic's queues and delegate notices.
// Every account made from a row or reloaded is recounted on `getSumQueue`, one account at a time;
// between recounts the posting engine moves the in-memory sums (transaction_posting.cpp).
//
//   accounts->calcSum(wallet);          // wallet->calculatingSum until the result is stored
//   ...                                 // delegate: balanceChange(); observers: litePerform()
//
// Design notes (invariants):
//  1. A sum and a cleared sum are only changed under the account's lock (account_sum_lock.h).
//  2. A recount reads its rows and the two counts under one hold of the store's write lock, and
//     the posting engine stores a row and moves its sums under one hold of it: so the rows a
//     recount reads are exactly those whose postings have already moved the sums.
//  3. A recount stores its result only when no sum of the account changed between the start of
//     its operation and the store (Balance::setSum raises needRecalculateSum while calculatingSum
//     is on); otherwise its result is thrown away and the account is queued again, so a posting
//     that lands while a recount runs is never lost. Only the last recount asked for stores:
//     calcSum clears needRecalculateSum, so an earlier one still running could not tell a posting
//     that overtook it, and calculatingSum stays on until that last one (queuedRecounts), so a
//     posting during it raises the flag.
//  4. The observers get the lighter notice after the last queued recount, not once per account:
//     `pendingRecounts` counts queued recounts; the one that brings it to 0 sends the notice.
//  5. Dropping the logic cancels what its queues still hold; an operation that starts after the
//     logic is gone does nothing. The store, as it goes, stops the recount and status queues and
//     waits for what runs on them (stopBackgroundWork) before it clears the logic's store.
//  6. Many accounts are counted in one pass over the rows: the first recount that finds no
//     counted sums for its account counts every account still waiting for its recount, and
//     clears their needRecalculateSum under the same hold of the write lock; the later recounts
//     of that batch take their sums from it. So invariant 3 holds for them from the moment of
//     the batch read: a posting after it raises needRecalculateSum and the batch's sums are
//     thrown away. A new calcSum of an account drops its counted sums, so its recount reads anew.
//  7. The recounts queued while the account list is read are queued when the read ends, so the
//     recount after an open reads the rows once for all accounts.
//
// Lock order: the store's write lock, then one account's lock; nothing waits on the main queue
// while holding either.
#include "logic/accounts/account_sum_lock.h"
#include "logic/accounts/balance_logic.h"
#include "logic/accounts/balance_logic_queues.h"
#include "logic/transactions/posting_rules.h"
#include "store/base_provider.h"
#include "store/transaction.h"

#include "platform/foundation/operation_queue.h"
#include "platform/foundation/queue.h"

#include <atomic>

namespace ledrix {

std::shared_ptr<BalanceLogic::Queues> BalanceLogic::queues() {
    std::call_once(queuesOnce_, [this] { queues_ = std::make_shared<Queues>(); });
    return queues_;
}

void BalanceLogic::stopBackgroundWork() {
    auto state = queues();
    state->getSumQueue->cancelAllOperations();
    state->statusQueue->cancelAllOperations();
    state->directConnectQueue->cancelAllOperations();
    // The store may go on one of these queues (its work held the last reference): that one
    // cannot wait for itself, and ends as soon as it returns.
    for (const auto& queue : {state->getSumQueue, state->statusQueue})
        if (!queue->isCurrent())
            queue->waitUntilAllOperationsAreFinished();
}

std::shared_ptr<platform::OperationQueue> BalanceLogic::getSumQueue() {
    return queues()->getSumQueue;
}

void BalanceLogic::setSums(Balance& account, double sum, double clearedSum) {
    std::lock_guard lock(accountSumLock(account.primaryKey()));
    account.setSum(sum);
    account.clearedSum = account.useReconcile() ? clearedSum : sum;
    account.calculateSum = true;
}

void BalanceLogic::recountNow(Balance& account) {
    auto store = provider();
    if (!store)
        return;
    auto writing = store->lockForWriting();
    const double sum = getSumForObject(account, false);
    const double cleared = account.useReconcile() ? getSumForObject(account, true) : sum;
    setSums(account, sum, cleared);
}

namespace {

// The recounts held on this thread while an account list is read (invariant 7), with the logic
// that holds them.
struct HeldRecounts {
    const BalanceLogic* logic = nullptr;
    std::vector<std::shared_ptr<Balance>> accounts;
};
thread_local HeldRecounts* heldRecountsOfThisThread = nullptr;

} // namespace

BaseLogic::Records BalanceLogic::fillArrayFromDatabase() {
    HeldRecounts held{this, {}};
    HeldRecounts* outer = heldRecountsOfThisThread;
    heldRecountsOfThisThread = &held;
    struct Release {
        BalanceLogic& logic;
        HeldRecounts& held;
        HeldRecounts* outer;
        ~Release() {
            heldRecountsOfThisThread = outer;
            for (const auto& account : held.accounts)
                logic.queueRecount(account);
        }
    } release{*this, held, outer};
    return BaseSyncLogic::fillArrayFromDatabase();
}

void BalanceLogic::calcSum(const std::shared_ptr<Balance>& account) {
    if (!account)
        return;
    {
        std::lock_guard lock(accountSumLock(account->primaryKey()));
        account->calculatingSum = true;
        account->needRecalculateSum = false;
        account->queuedRecounts += 1;
    }
    auto state = queues();
    ++state->pendingRecounts;
    {
        std::lock_guard lock(state->batchMutex);
        state->counted.erase(account->primaryKey());
        state->waiting[account->primaryKey()] = account;
    }
    if (heldRecountsOfThisThread && heldRecountsOfThisThread->logic == this) {
        heldRecountsOfThisThread->accounts.push_back(account);
        return;
    }
    queueRecount(account);
}

void BalanceLogic::queueRecount(const std::shared_ptr<Balance>& account) {
    auto state = queues();
    std::weak_ptr<BaseLogic> weak = weak_from_this();
    state->getSumQueue->addOperation([weak, account](platform::Operation& operation) {
        if (operation.isCancelled())
            return;
        if (auto self = std::static_pointer_cast<BalanceLogic>(weak.lock()))
            self->runRecount(account);
    });
}

void BalanceLogic::runRecount(const std::shared_ptr<Balance>& account) {
    auto store = provider();
    auto state = queues();
    if (!store) {
        std::lock_guard lock(accountSumLock(account->primaryKey()));
        account->queuedRecounts -= 1;
        --state->pendingRecounts;
        return;
    }
    const CountedSums counted = recountedSums(account);
    const double sum = counted.sum;
    const double cleared = counted.useReconcile ? counted.clearedSum : sum;
    if (recountReadHook_)
        recountReadHook_(*account);
    bool changedMeanwhile = false;
    bool overtaken = false;
    {
        std::lock_guard lock(accountSumLock(account->primaryKey()));
        account->queuedRecounts -= 1;
        // A later recount of the account is queued: it counts what this one may have missed.
        overtaken = account->queuedRecounts > 0;
        changedMeanwhile = !overtaken && account->needRecalculateSum;
        if (!changedMeanwhile && !overtaken) {
            account->calculatingSum = false;
            account->setSum(sum);
            account->clearedSum = cleared;
            account->calculateSum = true;
        }
        if (!overtaken)
            account->needRecalculateSum = false;
    }
    if (overtaken) {
        --state->pendingRecounts; // the later one is counted, so no early notice
        return;
    }
    if (changedMeanwhile) {
        calcSum(account); // counted before this one drops out, so no early notice
        --state->pendingRecounts;
        return;
    }
    // The account's links are not read here: the account logic loads them when first asked, on
    // the thread that asks, so no list of the shared account is replaced under a reader.
    const bool lastOfBatch = --state->pendingRecounts == 0;
    std::weak_ptr<BaseLogic> weak = weak_from_this();
    platform::Queue::main().async([weak, lastOfBatch] {
        auto self = std::static_pointer_cast<BalanceLogic>(weak.lock());
        if (!self)
            return;
        self->sendDelegate();
        if (lastOfBatch)
            self->litePerform();
    });
}

BalanceLogic::CountedSums BalanceLogic::recountedSums(const std::shared_ptr<Balance>& account) {
    auto state = queues();
    {
        std::lock_guard lock(state->batchMutex);
        if (auto found = state->counted.find(account->primaryKey());
            found != state->counted.end()) {
            const CountedSums sums = found->second;
            state->counted.erase(found);
            return sums;
        }
    }
    auto store = provider();
    if (!store)
        return {};
    auto writing = store->lockForWriting();
    std::vector<std::shared_ptr<Balance>> batch{account};
    {
        std::lock_guard lock(state->batchMutex);
        for (const auto& [key, waiting] : state->waiting)
            if (key != account->primaryKey())
                batch.push_back(waiting);
        state->waiting.clear();
    }
    for (const auto& member : batch) {
        std::lock_guard lock(accountSumLock(member->primaryKey()));
        member->needRecalculateSum = false;
    }
    std::vector<CountedSums> sums;
    if (batch.size() == 1) {
        // One account alone reads only its own rows, through the account indexes.
        CountedSums own;
        own.useReconcile = countingTerms(*store, *account).useReconcile;
        own.sum = getSumForObject(*account, false);
        own.clearedSum = own.useReconcile ? getSumForObject(*account, true) : own.sum;
        sums.push_back(own);
    } else {
        sums = countSumsInOnePass(batch);
    }
    std::lock_guard lock(state->batchMutex);
    for (std::size_t index = 1; index < batch.size(); ++index)
        state->counted[batch[index]->primaryKey()] = sums[index];
    return sums.front();
}

void BalanceLogic::setRecountReadHookForTesting(std::function<void(const Balance&)> hook) {
    recountReadHook_ = std::move(hook);
}

std::shared_ptr<BalanceLogicDelegate> BalanceLogic::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

void BalanceLogic::setDelegate(const std::shared_ptr<BalanceLogicDelegate>& delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

void BalanceLogic::sendDelegate() {
    if (platform::Queue::isMainThread()) {
        if (auto target = delegate())
            target->balanceChange();
        return;
    }
    std::weak_ptr<BaseLogic> weak = weak_from_this();
    auto notice = [weak] {
        if (auto self = std::static_pointer_cast<BalanceLogic>(weak.lock()))
            if (auto target = self->delegate())
                target->balanceChange();
    };
    if (!NoticeBatch::hold(this, NoticeBatch::Kind::delegate, notice))
        platform::Queue::main().async(std::move(notice));
}

} // namespace ledrix
