// The benchmark suite. Beyond Google Benchmark's own flags it takes
//   --corpus=DIR        every PNG in DIR (else synthetic pictures at 1080p and 4K)
//   --python-port=N     Python's http.server on 127.0.0.1:N, serving the bridge's bytes
//   --smoke             small inputs only, to show in CI that every case runs
//   --write-bridge-files=DIR   writes what the bridge serves for Python's http.server, and
//                              runs nothing

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "benchmarks/bench_registry.h"

namespace {

std::optional<std::string_view> value_of(std::string_view arg, std::string_view flag) {
    if (arg.substr(0, flag.size()) != flag) return std::nullopt;
    return arg.substr(flag.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    orvex::bench::BenchOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (const auto dir = value_of(arg, "--corpus=")) {
            options.corpus = std::string{*dir};
        } else if (const auto port = value_of(arg, "--python-port=")) {
            options.python_port = static_cast<std::uint16_t>(std::stoi(std::string{*port}));
        } else if (const auto dir = value_of(arg, "--write-bridge-files=")) {
            options.bridge_files = std::string{*dir};
        } else if (arg == "--smoke") {
            options.smoke = true;
        } else {
            std::cerr << "unknown argument: " << arg << "\n";
            return 2;
        }
    }

    using orvex::bench::FrameSize;
    const std::vector<FrameSize> sizes = options.smoke
                                             ? std::vector<FrameSize>{{640, 480}}
                                             : std::vector<FrameSize>{{1920, 1080}, {3840, 2160}};
    std::vector<orvex::bench::CorpusPicture> corpus;
    if (!options.smoke && !options.corpus.empty())
        corpus = orvex::bench::load_corpus(options.corpus);
    if (corpus.empty())
        for (const auto [width, height] : sizes)
            corpus.push_back(
                {"synthetic_" + std::to_string(width) + "x" + std::to_string(height) + ".png",
                 orvex::bench::synthetic_view(width, height)});

    // The bridge serves the largest picture there is, a 4K capture in a full run: a shaded
    // scene rather than a line drawing of the same size, for the larger file.
    const auto largest =
        std::max_element(corpus.begin(), corpus.end(), [](const auto& a, const auto& b) {
            return std::pair{a.picture.rgb.size(), a.name} <
                   std::pair{b.picture.rgb.size(), b.name};
        });
    if (!options.bridge_files.empty()) {
        orvex::bench::write_bridge_files(options.bridge_files, largest->picture);
        return 0;
    }
    const std::shared_ptr<void> bridge =
        orvex::bench::register_bridge_benchmarks(largest->picture, options.python_port);
    // The PNG cases add the smooth shaded view at each size; the bridge keeps the corpus's.
    std::vector<orvex::bench::CorpusPicture> png_pictures = corpus;
    for (const auto [width, height] : sizes)
        png_pictures.push_back(orvex::bench::smooth_shaded_picture(width, height));
    orvex::bench::register_png_benchmarks(png_pictures);
    orvex::bench::register_hot_loop_benchmarks(corpus.front().picture);
    orvex::bench::register_pixel_benchmarks(sizes);
    orvex::bench::register_pane_benchmarks(options.smoke ? 10 : 500);
    orvex::bench::register_capture_benchmarks(sizes, corpus);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
