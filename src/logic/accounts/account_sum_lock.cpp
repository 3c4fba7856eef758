/*
 * Picks an account's mutex by hashing its key.
 */
#include "logic/accounts/account_sum_lock.h"

#include <array>
#include <functional>

namespace ledrix {

std::mutex& accountSumLock(const std::string& accountPrimaryKey) {
    // Built once, even when first calls race.
    static std::array<std::mutex, 64> locks;
    return locks[std::hash<std::string>{}(accountPrimaryKey) % locks.size()];
}

} // namespace ledrix
