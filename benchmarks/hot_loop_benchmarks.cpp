// The checksums, the row filters, the filter trial's tally and the deflater's loops in each
// of their forms, with zlib's checksums beside them, on what the encoder gives them: 64 KiB
// chunks and batches, a frame's rows, and the frame's rows filtered by Paeth.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "benchmarks/bench_registry.h"
#include "orvex_render/picture/adler32.h"
#include "orvex_render/picture/crc32.h"
#include "orvex_render/picture/huffman_code.h"
#include "orvex_render/picture/literal_counts.h"
#include "orvex_render/picture/png_filter.h"
#include "orvex_render/picture/png_filter_choice.h"
#include "orvex_render/picture/png_sub_filter.h"
#include "orvex_render/picture/token_writer.h"
#include "orvex_render/picture/tokenize.h"

namespace orvex::bench {
namespace {

using Checksum = std::uint32_t (*)(std::uint32_t, std::span<const std::uint8_t>);

constexpr std::size_t CHECKSUM_BYTES = 64 * 1024;

// Gives zlib's function the signature of Checksum. Its result type may be wider than 32 bits, but
// the checksum itself is not, so the cast loses nothing.
std::uint32_t zlib_crc32(std::uint32_t crc, std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(crc32_z(crc, data.data(), data.size()));
}

// The variant taking a size_t length, as for the CRC, so the span's size passes without narrowing.
std::uint32_t zlib_adler32(std::uint32_t adler, std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(adler32_z(adler, data.data(), data.size()));
}

void register_checksum(const std::string& name, Checksum checksum) {
    benchmark::RegisterBenchmark(name.c_str(), [checksum](benchmark::State& state) {
        std::vector<std::uint8_t> data(CHECKSUM_BYTES);
        // A fixed seed gives every form the same bytes, so that the rates differ by the code and
        // not by the data.
        std::mt19937 random{2};
        for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
        // Adler-32 starts from 1; for the CRC it is just a running value to continue from.
        // DoNotOptimize keeps the call from being dropped as unused.
        for (auto _ : state) benchmark::DoNotOptimize(checksum(1, data));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    });
}

// filter_row(y, out) filters row y of the frame, for every row below the top one.
template <class FilterRow>
void register_row_filter(const std::string& name, const Picture* picture, FilterRow filter_row) {
    // Only the pointer is captured, so the picture must stay alive and unmoved until the
    // benchmarks have run, not just until they are registered.
    benchmark::RegisterBenchmark(name.c_str(), [picture, filter_row](benchmark::State& state) {
        const std::size_t row_bytes = static_cast<std::size_t>(picture->width) * 3;
        std::vector<std::uint8_t> out(row_bytes);
        for (auto _ : state) {
            // Row 0 is left out because filter_row may read row y - 1. Each row overwrites the
            // last in out, which therefore needs room for one row only.
            for (int y = 1; y < picture->height; ++y) filter_row(y, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        // Counts the rows really filtered: 1920x1080 gives 5760 * 1079 = 6215040 bytes an
        // iteration.
        state.SetBytesProcessed(
            static_cast<std::int64_t>(state.iterations() * row_bytes * (picture->height - 1)));
    });
}

// The frame as the deflater sees it: each row behind its filter byte, filtered by Paeth,
// with the padding that the search may read.
std::vector<std::uint8_t> filtered_frame(const Picture& frame) {
    // A line is one byte longer than its pixels: 1920x1080 takes 5761 * 1080 = 6221880 bytes
    // before the padding. Users of the result subtract SEARCH_PADDING again to get the size of the
    // data.
    const std::size_t row_bytes = static_cast<std::size_t>(frame.width) * 3;
    std::vector<std::uint8_t> out((row_bytes + 1) * static_cast<std::size_t>(frame.height) +
                                  deflate::SEARCH_PADDING);
    std::uint8_t* line = out.data();
    for (int y = 0; y < frame.height; ++y, line += row_bytes + 1) {
        // The number PNG gives the Paeth filter. It must agree with the filter applied on the next
        // line.
        line[0] = 4;
        // The top row has no row above it, which is passed as null.
        paeth_filter_rgb_row(frame.row(y), y > 0 ? frame.row(y - 1) : nullptr, row_bytes, line + 1);
    }
    return out;
}

// The lengths come first, held to max_bits, because canonical codes are derived from the lengths
// alone. N is deduced from all three arrays, so counts of another size do not compile.
template <std::size_t N>
void set_codes(const std::array<std::uint32_t, N>& counts, int max_bits,
               std::array<std::uint8_t, N>& lengths, std::array<std::uint16_t, N>& codes) {
    deflate::limited_code_lengths(counts, max_bits, lengths);
    deflate::canonical_codes(lengths, codes);
}

// Codes built from the block's counts, as a block's are, literals apart from lengths.
deflate::TokenCodes codes_of(const deflate::TokenBlock& tokens) {
    deflate::TokenCodes codes;
    // Used twice, for the literals and then for the match lengths. The literal codes must be
    // copied into codes before the second set_codes overwrites these arrays.
    std::array<std::uint8_t, 256> lengths{};
    std::array<std::uint16_t, 256> bits{};
    // Literals have a code length limit of their own, apart from the one that lengths and
    // distances share.
    set_codes(tokens.literal_frequencies(), deflate::MAX_LITERAL_CODE_BITS, lengths, bits);
    for (std::size_t b = 0; b < 256; ++b) codes.set_literal(b, bits[b], lengths[b]);
    set_codes(tokens.length_counts, deflate::MAX_CODE_BITS, lengths, bits);
    for (std::size_t k = 0; k < codes.length.size(); ++k)
        codes.length[k] = deflate::Code::of(bits[k], lengths[k]);
    // Distances have a different number of symbols, so they cannot reuse the arrays above.
    std::array<std::uint8_t, deflate::DISTANCE_SYMBOLS> distance_lengths{};
    std::array<std::uint16_t, deflate::DISTANCE_SYMBOLS> distance_bits{};
    set_codes(tokens.distance_counts, deflate::MAX_CODE_BITS, distance_lengths, distance_bits);
    for (std::size_t k = 0; k < codes.distance.size(); ++k)
        codes.distance[k] = deflate::Code::of(distance_bits[k], distance_lengths[k]);
    return codes;
}

using FilteredFrame = std::shared_ptr<const std::vector<std::uint8_t>>;

// Every stretch of the filtered frame tallied as the filter trial tallies its samples.
void register_tally(const std::string& frame_size, const FilteredFrame& filtered) {
    // The padding is there to be read, not to be tallied or counted in the rate.
    const std::size_t size = filtered->size() - deflate::SEARCH_PADDING;
    // The loop ends before any case runs, so each closure takes its own copy of tally and a share
    // in the filtered frame.
    for (const auto& [name, runs_here, tally] : forms_running_here(detail::tally_forms())) {
        benchmark::RegisterBenchmark(
            ("tally/" + frame_size + name).c_str(),
            [filtered, size, tally](benchmark::State& state) {
                constexpr std::size_t STRETCH = detail::MOST_TALLIED;
                // Outlives the loop to serve the rate below. It is set back to zero in each pass,
                // and so ends as the bytes of one pass, not of all.
                std::size_t tallied = 0;
                for (auto _ : state) {
                    detail::StretchTally counts;
                    // Each stretch has the byte before it and 8 bytes past its end.
                    tallied = 0;
                    // The end of the frame that does not fill a stretch is left out. A frame under
                    // STRETCH + 9 bytes gives no stretch at all, and a rate of zero.
                    for (std::size_t at = 1; at + STRETCH + 8 <= size; at += STRETCH) {
                        tally(filtered->data() + at, STRETCH, counts);
                        tallied += STRETCH;
                    }
                    benchmark::DoNotOptimize(counts.runs);
                }
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tallied));
            });
    }
}

// Times the tokenizer, the literal counter and the token writer apart. The input of the last two
// is made here, during registration, so none of that work falls into a timed loop.
void register_deflater_loops(const std::string& frame_size, const FilteredFrame& filtered) {
    const std::size_t size = filtered->size() - deflate::SEARCH_PADDING;
    for (const auto& [name, runs_here, tokenize] :
         forms_running_here(deflate::detail::tokenize_forms())) {
        benchmark::RegisterBenchmark(
            ("tokenize/" + frame_size + name).c_str(),
            [filtered, size, tokenize](benchmark::State& state) {
                // Kept across iterations and reset in each one, so the reset is timed along with
                // the search.
                deflate::LongMatchFinder finder;
                deflate::TokenBlock tokens;
                for (auto _ : state) {
                    finder.reset(size);
                    tokens.reset(size);
                    tokenize(filtered->data(), 0, size, &finder, tokens);
                    benchmark::DoNotOptimize(tokens.tokens.data());
                }
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
            });
    }
    // Shared with the writer cases, which run after this function has returned.
    const auto tokens = std::make_shared<deflate::TokenBlock>();
    deflate::LongMatchFinder finder;
    finder.reset(size);
    tokens->reset(size);
    // One fixed form makes the tokens, whatever the processor runs, so every writer form gets the
    // same ones.
    deflate::detail::tokenize_portable(filtered->data(), 0, size, &finder, *tokens);
    // Built from the very tokens to be written, so each symbol that the writers meet was counted
    // when the codes were made.
    const auto codes = std::make_shared<const deflate::TokenCodes>(codes_of(*tokens));
    // The frame's literals as one block gathers them; each count spends its copy, and the
    // copy is timed with it.
    deflate::TokenBlock gathered;
    gathered.reset(size);
    // No match finder is passed here, unlike above, so these literals need not be the ones held in
    // tokens.
    deflate::detail::tokenize_portable(filtered->data(), 0, size, nullptr, gathered);
    // literal_count says how many bytes were gathered; the size of literal_bytes does not, so only
    // that many are copied.
    const auto literals = std::make_shared<const std::vector<std::uint8_t>>(
        gathered.literal_bytes.begin(),
        gathered.literal_bytes.begin() + std::ptrdiff_t(gathered.literal_count));
    for (const auto& [name, runs_here, count] :
         forms_running_here(deflate::detail::literal_counter_forms())) {
        benchmark::RegisterBenchmark(
            ("literal_counts/" + frame_size + name).c_str(),
            [literals, count](benchmark::State& state) {
                // Sized once, so that an iteration pays for the copy but not for an allocation.
                std::vector<std::uint8_t> bytes(literals->size());
                deflate::LiteralTables tables;
                for (auto _ : state) {
                    std::copy(literals->begin(), literals->end(), bytes.begin());
                    count(bytes.data(), bytes.size(), tables);
                    benchmark::DoNotOptimize(tables.data());
                }
                state.SetBytesProcessed(
                    static_cast<std::int64_t>(state.iterations() * literals->size()));
            });
    }
    for (const auto& [name, runs_here, write] :
         forms_running_here(deflate::detail::token_writer_forms())) {
        benchmark::RegisterBenchmark(
            ("token_writer/" + frame_size + name).c_str(),
            [filtered, size, tokens, codes, write](benchmark::State& state) {
                // Two bytes of room for each input byte. A deflate literal takes at most 15 bits,
                // and a match of three bytes at most 15 + 15 + 13 = 43, under the 48 that three
                // bytes are given.
                std::vector<std::uint8_t> out(2 * size + deflate::BitWriter::SLACK);
                for (auto _ : state) {
                    // A new writer in each iteration starts again at the front of out, so the
                    // buffer never has to hold more than one pass.
                    deflate::BitWriter bits{out.data()};
                    write(bits, *tokens, filtered->data(), *codes);
                    bits.align();
                    benchmark::DoNotOptimize(out.data());
                }
                // The rate is in filtered bytes, not compressed ones, which makes it comparable
                // with the tokenizer's.
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
            });
    }
}

}  // namespace

// The row filters read frame itself while they run, so the caller must keep it until then. The
// tally and the deflater cases share ownership of a filtered copy instead.
void register_hot_loop_benchmarks(const Picture& frame) {
    register_checksum("crc32/zlib", zlib_crc32);
    for (const auto& [name, runs_here, crc] : forms_running_here(detail::crc32_forms()))
        register_checksum(std::string{"crc32/"} + name, crc);
    register_checksum("adler32/zlib", zlib_adler32);
    for (const auto& [name, runs_here, adler] : forms_running_here(detail::adler32_forms()))
        register_checksum(std::string{"adler32/"} + name, adler);
    // Part of the case names, as in paeth/1920x1080/ followed by the form's name.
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
    // Filtered once and held by a shared pointer, so that the many closures do not each carry a
    // copy of the frame.
    const auto filtered = std::make_shared<const std::vector<std::uint8_t>>(filtered_frame(frame));
    register_tally(frame_size, filtered);
    register_deflater_loops(frame_size, filtered);
}

}  // namespace orvex::bench
