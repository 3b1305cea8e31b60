// The checksums and the row filter in each of their ways, with zlib's checksums beside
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

namespace orvex::bench {
namespace {

using Checksum = std::uint32_t (*)(std::uint32_t, std::span<const std::uint8_t>);
using PaethRow = void (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*);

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

void register_paeth(const std::string& name, const Picture* picture, PaethRow filter) {
    benchmark::RegisterBenchmark(name.c_str(), [picture, filter](benchmark::State& state) {
        const std::size_t row_bytes = static_cast<std::size_t>(picture->width) * 3;
        std::vector<std::uint8_t> out(row_bytes);
        for (auto _ : state) {
            for (int y = 1; y < picture->height; ++y)
                filter(picture->row(y), picture->row(y - 1), row_bytes, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(
            static_cast<std::int64_t>(state.iterations() * row_bytes * (picture->height - 1)));
    });
}

}  // namespace

void register_hot_loop_benchmarks(const Picture& frame) {
    register_checksum("crc32/zlib", zlib_crc32);
    register_checksum("crc32/portable", detail::crc32_portable);
    register_checksum("adler32/zlib", zlib_adler32);
    register_checksum("adler32/portable", detail::adler32_portable);
    const std::string frame_name =
        "paeth/" + std::to_string(frame.width) + "x" + std::to_string(frame.height);
    register_paeth(frame_name + "/portable", &frame, detail::paeth_filter_rgb_row_portable);
#ifdef ORVEX_X64
    if (cpu_has_pclmul()) register_checksum("crc32/pclmul", detail::crc32_pclmul);
    register_checksum("adler32/sse2", detail::adler32_sse2);
    register_paeth(frame_name + "/sse2", &frame, detail::paeth_filter_rgb_row_sse2);
    if (cpu_has_avx2()) {
        register_checksum("adler32/avx2", detail::adler32_avx2);
        register_paeth(frame_name + "/avx2", &frame, detail::paeth_filter_rgb_row_avx2);
    }
#endif
}

}  // namespace orvex::bench
