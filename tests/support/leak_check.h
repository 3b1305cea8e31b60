#pragma once
// Every test on the fake desktop is a leak test too: called from a fixture's
// TearDown, this fails the test when a GDI object or a snapshot handle is left alive.

#include "tests/support/fake_window_system.h"

namespace orvex::testing {

void expect_nothing_left_alive(const FakeWindowSystem& desk);

}  // namespace orvex::testing
