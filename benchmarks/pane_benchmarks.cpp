// The pane search over a large window tree, as it runs before every capture.

#include <benchmark/benchmark.h>

#include <string>

#include "benchmarks/bench_desktop.h"
#include "benchmarks/bench_registry.h"
#include "orvex_render/capture/pane_locator.h"

namespace orvex::bench {

void register_pane_benchmarks(int buttons_per_palette) {
    const ArchicadLayout layout{1920, 1080, buttons_per_palette};
    const std::string name =
        "pane_search/" + std::to_string(archicad_window_count(layout)) + "_windows";
    // The layout is captured by value because the benchmark runs after this function has returned.
    // The window tree is built once ahead of the loop, so only the rounds are timed.
    benchmark::RegisterBenchmark(name.c_str(), [layout](benchmark::State& state) {
        testing::FakeWindowSystem desk;
        const FakeArchicad archicad = add_archicad(desk, layout, synthetic_view(16, 16));
        for (auto _ : state) {
            const auto pane = _find_doc_pane(desk, archicad.host);
            // A fast search that finds the wrong window must not pass as a result, so one miss
            // ends the run with an error.
            if (!pane || pane->window != archicad.canvas) {
                state.SkipWithError("the search missed the canvas");
                break;
            }
            // Runs inside the timed loop, so its cost counts in each round.
            desk.clear_calls();
        }
    })->Unit(benchmark::kMicrosecond);
}

}  // namespace orvex::bench
