// The encoder on every corpus picture at each thread count, and the yardsticks on the same
// picture in the same run: zlib level 6 once, and the zlib path our encoder replaced at each
// thread count. The byte counts go out as counters so that the run script can
// print the size ratios next to the time ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "benchmarks/bench_corpus.h"
#include "benchmarks/bench_registry.h"
#include "benchmarks/zrle_reference.h"
#include "orvex_render/picture/png_decoder.h"
#include "orvex_render/picture/png_encoder.h"
#include "tests/support/reference_png.h"

namespace orvex::bench {
namespace {

// A yardstick that wrote a wrong picture would make every ratio against it a lie.
bool decodes_to(const std::vector<std::uint8_t>& png, const Picture& picture) {
    const std::optional<DecodedPng> decoded = decode_png(png);
    return decoded && decoded->channels == 3 && decoded->pixels == picture.rgb;
}

template <class Encode>
void time_encode(benchmark::State& state, const Picture& picture, Encode encode) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> png = encode(picture);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

void register_png_benchmarks(const std::vector<CorpusPicture>& corpus) {
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const CorpusPicture& entry : corpus) {
        const Picture* picture = &entry.picture;
        benchmark::RegisterBenchmark(("z6/" + entry.name).c_str(),
                                     [picture](benchmark::State& state) {
                                         time_encode(state, *picture,
                                                     testing::encode_reference_png);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (const int threads : {1, 2, 4, 8}) {
            if (threads > 1 && threads > hardware) continue;
            benchmark::RegisterBenchmark(
                ("png/" + entry.name + "/t" + std::to_string(threads)).c_str(),
                [picture, threads](benchmark::State& state) {
                    time_encode(state, *picture,
                                [threads](const Picture& p) { return encode_png(p, threads); });
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(
                ("zrle/" + entry.name + "/t" + std::to_string(threads)).c_str(),
                [picture, threads](benchmark::State& state) {
                    const auto encode = [threads](const Picture& p) {
                        return encode_zrle_png(p, threads);
                    };
                    if (!decodes_to(encode(*picture), *picture))
                        return state.SkipWithError("the zlib path wrote another picture");
                    time_encode(state, *picture, encode);
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

}  // namespace orvex::bench
