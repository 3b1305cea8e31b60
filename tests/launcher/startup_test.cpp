/*
 * Runs _make_dpi_aware on a fake window system with preset answers for the first two DPI calls,
 * and checks which calls it makes, in what order and with what arguments.
 */
#include "orvex_render/launcher/startup.h"

#include <gtest/gtest.h>

#include "tests/support/fake_window_system.h"

namespace orvex {
namespace {

using testing::FakeWindowSystem;

TEST(MakeDpiAware, StopsAtTheFirstLevelThatCounts) {
    struct Case {
        const char* name;
        // What the first call answers: 1 ends the chain, 0 is a refusal, and std::nullopt means
        // the entry point is missing.
        std::optional<int> context;
        // What the second call answers: any value, even a refusal such as -1, ends the chain; only
        // std::nullopt leads on to the third call.
        std::optional<long> awareness;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> all{"SetProcessDpiAwarenessContext", "SetProcessDpiAwareness",
                                       "SetProcessDPIAware"};
    const Case cases[] = {
        {"level 1 done", 1, 0, {all[0]}},
        {"level 1 refused, level 2 succeeds", 0, 0, {all[0], all[1]}},
        {"level 1 refused, level 2 refuses too",
         0,
         static_cast<long>(0x80070005),
         {all[0], all[1]}},
        {"level 1 missing, level 2 refuses", std::nullopt, -1, {all[0], all[1]}},
        {"level 1 refused, shcore missing", 0, std::nullopt, all},
        {"neither level 1 nor shcore", std::nullopt, std::nullopt, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each row, so its record holds this row's calls alone.
        FakeWindowSystem desk;
        desk.dpi_context_result = c.context;
        desk.dpi_awareness_result = c.awareness;
        _make_dpi_aware(desk);
        EXPECT_EQ(desk.call_names(), c.calls);
        const auto calls = desk.calls();
        EXPECT_EQ(calls[0].args, std::vector<std::int64_t>{-4});
        if (calls.size() > 1) {
            EXPECT_EQ(calls[1].args, std::vector<std::int64_t>{2});
        }
    }
}

}  // namespace
}  // namespace orvex
