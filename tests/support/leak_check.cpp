/*
 * Both counts are checked with non-fatal expectations, so one leak does not hide the other.
 */
#include "tests/support/leak_check.h"

#include <gtest/gtest.h>

namespace orvex::testing {

void expect_nothing_left_alive(const FakeWindowSystem& desk) {
    EXPECT_EQ(desk.live_gdi_objects(), 0) << desk.ledger();
    EXPECT_EQ(desk.live_handles(), 0) << desk.ledger();
}

}  // namespace orvex::testing
