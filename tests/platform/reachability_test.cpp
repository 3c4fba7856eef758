/*
 * Checks that a forced answer, false or true, replaces the real reachability result, and that
 * clearing it with nullopt brings back what was reported before.
 */
#include "platform/foundation/reachability.h"

#include <gtest/gtest.h>

namespace {

using platform::Reachability;

TEST(Reachability, OverrideWinsUntilCleared) {
    bool actual = Reachability::isNetworkReachable(); // whatever this machine has
    Reachability::setOverride(false);
    EXPECT_FALSE(Reachability::isNetworkReachable());
    Reachability::setOverride(true);
    EXPECT_TRUE(Reachability::isNetworkReachable());
    Reachability::setOverride(std::nullopt);
    EXPECT_EQ(Reachability::isNetworkReachable(), actual);
}

} // namespace
