// The checksums and the row filters in each of their forms, with zlib's checksums beside
// them, on what the encoder gives them: 64 KiB chunks and batches, and a frame's rows.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "benchmarks/bench_registry.h"
#include "orvex_render/picture/adler32.h"
#include "orvex_render/picture/crc32.h"
#include "orvex_render/picture/png_filter.h"
#include "orvex_render/picture/png_sub_filter.h"

namespace orvex::bench {
namespace {

using Checksum = std::uint32_t (*)(std::uint32_t, std::span<const std::uint8_t>);

constexpr std::size_t CHECKSUM_BYTES = 64 * 1024;

std::uint32_t zlib_crc32(std::uint32_t crc, std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(crc32_z(crc, data.data(), data.size()));
}

std::uint32_t zlib_adler32(std::uint32_t adler, std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(adler32_z(adler, data.data(), data.size()));
}

void register_checksum(const std::string& name, Checksum checksum) {
    benchmark::RegisterBenchmark(name.c_str(), [checksum](benchmark::State& state) {
        std::vector<std::uint8_t> data(CHECKSUM_BYTES);
        std::mt19937 random{2};
        for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
        for (auto _ : state) benchmark::DoNotOptimize(checksum(1, data));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    });
}

// filter_row(y, out) filters row y of the frame, for every row below the top one.
template <class FilterRow>
void register_row_filter(const std::string& name, const Picture* picture, FilterRow filter_row) {
    benchmark::RegisterBenchmark(name.c_str(), [picture, filter_row](benchmark::State& state) {
        const std::size_t row_bytes = static_cast<std::size_t>(picture->width) * 3;
        std::vector<std::uint8_t> out(row_bytes);
        for (auto _ : state) {
            for (int y = 1; y < picture->height; ++y) filter_row(y, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(
            static_cast<std::int64_t>(state.iterations() * row_bytes * (picture->height - 1)));
    });
}

}  // namespace

void register_hot_loop_benchmarks(const Picture& frame) {
    register_checksum("crc32/zlib", zlib_crc32);
    for (const auto& [name, runs_here, crc] : forms_running_here(detail::crc32_forms()))
        register_checksum(std::string{"crc32/"} + name, crc);
    register_checksum("adler32/zlib", zlib_adler32);
    for (const auto& [name, runs_here, adler] : forms_running_here(detail::adler32_forms()))
        register_checksum(std::string{"adler32/"} + name, adler);
    const std::string frame_size =
        std::to_string(frame.width) + "x" + std::to_string(frame.height) + "/";
    const std::size_t row_bytes = static_cast<std::size_t>(frame.width) * 3;
    const Picture* picture = &frame;
    for (const auto& [name, runs_here, paeth] : forms_running_here(detail::paeth_forms()))
        register_row_filter("paeth/" + frame_size + name, picture,
                            [picture, row_bytes, paeth](int y, std::uint8_t* out) {
                                paeth(picture->row(y), picture->row(y - 1), row_bytes, out);
                            });
    for (const auto& [name, runs_here, sub] : forms_running_here(detail::sub_filter_forms()))
        register_row_filter("sub/" + frame_size + name, picture,
                            [picture, row_bytes, sub](int y, std::uint8_t* out) {
                                sub(picture->row(y), row_bytes, out);
                            });
}

}  // namespace orvex::bench
