// The whole road of a recapture on the fake desktop: discovery, the pane search, the
// window's pixels, the crop and its blank test, then storing the capture (the PNG encode
// and the slot). Apart, the fake window system's own share: painting the window into the
// bitmap and copying it out, which GDI does on Windows.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchmarks/bench_desktop.h"
#include "benchmarks/bench_registry.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/capture/capture_strategy.h"

namespace orvex::bench {
namespace {

// Repeats the window calls of a capture with nothing done to the pixels afterwards, so that this
// share can be read beside the time of the whole capture.
void window_system_share(benchmark::State& state, testing::FakeWindowSystem& desk,
                         const HostWindow& host) {
    const int w = host.width, h = host.height;
    // Allocated once, outside the timed loop. Widening before the multiplication keeps the size
    // out of int arithmetic.
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    for (auto _ : state) {
        const Hdc window_dc = desk.GetWindowDC(host._hWnd);
        const Hdc memory_dc = desk.CreateCompatibleDC(window_dc);
        const Hgdiobj bitmap = desk.CreateCompatibleBitmap(window_dc, w, h);
        // The bitmap has to be selected before PrintWindow, which draws into whatever the memory
        // context holds. The previous object is kept to be put back.
        const Hgdiobj old = desk.SelectObject(memory_dc, bitmap);
        desk.PrintWindow(host._hWnd, memory_dc, PRINT_RENDER_FULL_CONTENT);
        BitmapInfoHeader header;
        header.biWidth = w;
        // A negative height asks for rows from the top down. At 32 bits a pixel the rows have no
        // padding, so w * h * 4 bytes are enough.
        header.biHeight = -h;
        header.biPlanes = 1;
        header.biBitCount = 32;
        desk.GetDIBits(memory_dc, bitmap, 0, static_cast<unsigned>(h), pixels.data(), &header,
                       DIB_RGB);
        // GDI does not delete a bitmap that is still selected, so the old object goes back first.
        desk.SelectObject(memory_dc, old);
        desk.DeleteObject(bitmap);
        desk.DeleteDC(memory_dc);
        desk.ReleaseDC(host._hWnd, window_dc);
        // Inside the timed loop, as in the store case, so its cost is part of both figures.
        desk.clear_calls();
    }
}

}  // namespace

// The cases run only after this function has returned, so the closures capture layout and view by
// value.
void register_capture_benchmarks(const std::vector<FrameSize>& sizes,
                                 const std::vector<CorpusPicture>& corpus) {
    for (const FrameSize size : sizes) {
        // A shaded view of the host's size, when the corpus has one.
        Picture view = synthetic_view(size.width, size.height);
        // The last match wins, as the loop does not stop at the first. Without a match the
        // synthetic view stays.
        for (const CorpusPicture& entry : corpus)
            if (entry.name.rfind("scene_", 0) == 0 && entry.picture.width == size.width &&
                entry.picture.height == size.height)
                view = entry.picture;
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        const ArchicadLayout layout{size.width, size.height};

        benchmark::RegisterBenchmark(("capture/" + name + "/store").c_str(),
                                     [layout, view](benchmark::State& state) {
                                         // The desktop is built before the timed loop, and anew
                                         // whenever the library calls this function again with
                                         // another iteration count.
                                         testing::FakeWindowSystem desk;
                                         add_archicad(desk, layout, view);
                                         StreamConsole quiet{nullptr, "\n"};
                                         CaptureSlot slot{[] { return std::int64_t{1}; }};
                                         for (auto _ : state) {
                                             CaptureOutcome outcome = capture_archicad(desk, quiet);
                                             if (!outcome.picture) {
                                                 // The library needs the loop to be left after an
                                                 // error. Going on would also dereference an empty
                                                 // picture in the store below.
                                                 state.SkipWithError(outcome.reason.c_str());
                                                 break;
                                             }
                                             slot.store(*outcome.picture);
                                             desk.clear_calls();
                                         }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("capture/" + name + "/window_system").c_str(),
                                     [layout](benchmark::State& state) {
                                         testing::FakeWindowSystem desk;
                                         // A view of 64 by 64 repeated over the canvas will do,
                                         // since this case never searches, crops or encodes the
                                         // pixels.
                                         const FakeArchicad archicad =
                                             add_archicad(desk, layout, synthetic_view(64, 64));
                                         window_system_share(state, desk, archicad.host);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

}  // namespace orvex::bench
