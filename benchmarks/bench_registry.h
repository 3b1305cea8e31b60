#pragma once
// Each benchmark file registers its cases from the options of the run.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "benchmarks/bench_corpus.h"
#include "benchmarks/bench_options.h"

namespace orvex::bench {

struct FrameSize {
    int width, height;
};

void register_png_benchmarks(const std::vector<CorpusPicture>& corpus);
// The checksums, the row filters and the deflater's loops in each form the processor runs,
// the filters and the deflater on frame.
void register_hot_loop_benchmarks(const Picture& frame);
void register_pixel_benchmarks(const std::vector<FrameSize>& sizes);
void register_pane_benchmarks(int buttons_per_palette);
// Python's http.server serves the folder's "status" and "capture" files, which
// write_bridge_files fills with the bytes the bridge serves after storing the capture.
void write_bridge_files(const std::filesystem::path& folder, const Picture& capture);
// The bridge that the bridge benchmarks ask, serving until the result is dropped.
std::shared_ptr<void> register_bridge_benchmarks(const Picture& capture,
                                                 std::optional<std::uint16_t> python_port);
void register_capture_benchmarks(const std::vector<FrameSize>& sizes,
                                 const std::vector<CorpusPicture>& corpus);

}  // namespace orvex::bench
