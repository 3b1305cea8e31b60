// The fused pass that turns a captured BGRA frame into the measured RGB picture, against a
// plain copy of the same frame: the pass should cost about one trip through memory.

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/bench_registry.h"
#include "orvex_render/picture/picture.h"

namespace orvex::bench {
namespace {

std::vector<std::uint8_t> random_frame(int width, int height) {
    std::vector<std::uint8_t> frame(std::size_t(width) * height * 4);
    std::mt19937 random{1};
    for (std::uint8_t& byte : frame) byte = static_cast<std::uint8_t>(random());
    return frame;
}

}  // namespace

void register_pixel_benchmarks(const std::vector<FrameSize>& sizes) {
    for (const FrameSize size : sizes) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        benchmark::RegisterBenchmark(("pixels/" + name + "/memcpy").c_str(),
                                     [size](benchmark::State& state) {
                                         const auto frame = random_frame(size.width, size.height);
                                         std::vector<std::uint8_t> copy(frame.size());
                                         for (auto _ : state) {
                                             std::memcpy(copy.data(), frame.data(), frame.size());
                                             benchmark::ClobberMemory();
                                         }
                                     })
            ->Unit(benchmark::kMillisecond);
        // The pass converts in the frame's own buffer, as the capture does, so each round
        // gets a fresh copy of the frame, made and freed outside the timing.
        benchmark::RegisterBenchmark(("pixels/" + name + "/fused").c_str(), [size](benchmark::State&
                                                                                       state) {
            const auto frame = random_frame(size.width, size.height);
            for (auto _ : state) {
                state.PauseTiming();
                std::optional<MeasuredPicture> picture;
                std::vector<std::uint8_t> captured = frame;
                state.ResumeTiming();
                picture = measured_picture_from_bgra(std::move(captured), size.width, size.height);
                benchmark::DoNotOptimize(picture->picture.rgb.data());
                state.PauseTiming();
                picture.reset();
                state.ResumeTiming();
            }
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace orvex::bench
