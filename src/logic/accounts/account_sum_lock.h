// The per-account lock under which an account's in-memory sum and cleared sum change, shared by
// the posting engine (transaction_posting.cpp) and the recount (account_recount_queue.cpp).
//
//   auto writing = store->lockForWriting();                 // always first, when both are held
//   std::lock_guard lock(accountSumLock(account.primaryKey()));
//   account.setSum(account.sum() + change);
//
// Locks are shared by key (a fixed set of stripes): two writers of one account never interleave
// their read and write of its sums, while writers of different accounts rarely wait on each
// other. Because two accounts may share a stripe, a thread holds at most one of these locks at a
// time; and since SQL steps take the store's write lock, a thread that needs both takes the
// store's write lock first.
#pragma once

#include <mutex>
#include <string>

namespace ledrix {

std::mutex& accountSumLock(const std::string& accountPrimaryKey);

} // namespace ledrix
