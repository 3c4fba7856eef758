/*
 * Checks that Date's two epochs lie 978307200 seconds apart, or 11323 days (31 times 365 plus 8
 * leap days), and how dates subtract and compare.
 */
#include "platform/foundation/date.h"

#include <gtest/gtest.h>

using platform::Date;

TEST(Date, ReferenceDateIsThirtyOneYearsAfter1970) {
    Date reference = Date::dateWithTimeIntervalSinceReferenceDate(0);
    EXPECT_EQ(reference.timeIntervalSince1970(), 978307200.0);
    EXPECT_EQ(Date(1000).timeIntervalSinceDate(Date(400)), 600);
    EXPECT_LT(Date::distantPast(), reference);
    EXPECT_GT(Date::distantFuture(), reference.addingTimeInterval(1e9));
}
