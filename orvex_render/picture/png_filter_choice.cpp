#include "orvex_render/picture/png_filter_choice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "orvex_render/picture/png_filter.h"
#include "orvex_render/picture/png_sub_filter.h"

namespace orvex {
namespace {

constexpr std::size_t BPP = 3;
// A few rows spread over the band, a few stretches spread over each row, each long enough
// for the runs the deflater finds: about 2 KiB a candidate, a small part of the filtering.
constexpr std::size_t SAMPLED_ROWS = 4;
constexpr std::size_t STRETCHES = 8;
constexpr std::size_t STRETCH = 64;
constexpr std::size_t MOST_SAMPLED = SAMPLED_ROWS * STRETCHES * STRETCH;
// The widest step of the filters' forms, and room for a row's stretches rounded up to it.
constexpr std::size_t VECTOR = 32;
constexpr std::size_t GATHERED = STRETCHES * (BPP + STRETCH) + VECTOR;
// The deflater codes a run of at least this many bytes equal to the one before as one
// match, which costs about a length code, its extra bits and the code of distance 1.
constexpr std::size_t MIN_RUN = 3;
constexpr double RUN_BITS = 10;

// n * log2(n) for every count a tally can reach.
const std::array<double, MOST_SAMPLED + 1>& n_log_n() {
    static const auto table = [] {
        std::array<double, MOST_SAMPLED + 1> t{};
        for (std::size_t n = 1; n < t.size(); ++n)
            t[n] = static_cast<double>(n) * std::log2(static_cast<double>(n));
        return t;
    }();
    return table;
}

// Where the run of bytes[i] ends, looking at most to size, eight bytes a step: on line
// drawings most sampled bytes lie in runs. bytes must be readable 8 bytes past size.
std::size_t run_end(const std::uint8_t* bytes, std::size_t i, std::size_t size) {
    const std::uint64_t pattern = bytes[i] * 0x0101010101010101ull;
    std::size_t end = i + 1;
    for (; end < size; end += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + end, sizeof word);
        if (const std::uint64_t differ = word ^ pattern; differ != 0) {
            end += static_cast<std::size_t>(std::endian::native == std::endian::little
                                                ? std::countr_zero(differ)
                                                : std::countl_zero(differ)) /
                   8;
            break;
        }
    }
    return std::min(end, size);
}

// The filtered bytes as the deflater sees them: runs, and literals coded by a Huffman code
// fitted to their counts, whose cost is their entropy.
class CostTally {
public:
    // bytes must be readable 8 bytes past size.
    void add(const std::uint8_t* bytes, std::size_t size) {
        bytes_ += size;
        for (std::size_t i = 0; i < size;) {
            // Most bytes of a textured render differ from the next: those cost no scan. The
            // last byte may match the one past it; the scan then ends at size.
            if (bytes[i + 1] != bytes[i]) {
                ++counts_[bytes[i++]];
                continue;
            }
            const std::size_t end = run_end(bytes, i, size);
            const std::size_t repeats = end - i - 1;
            if (repeats >= MIN_RUN) {
                ++counts_[bytes[i]];
                ++runs_;
                in_runs_ += repeats;
            } else {
                counts_[bytes[i]] += static_cast<std::uint32_t>(repeats + 1);
            }
            i = end;
        }
    }
    // How many bits more this tally's bytes cost than other's, both tallies in one pass.
    double bits_over(const CostTally& other) const {
        const auto& table = n_log_n();
        double sum = table[literals()] - table[other.literals()] +
                     RUN_BITS * (static_cast<double>(runs_) - static_cast<double>(other.runs_));
        for (std::size_t b = 0; b < counts_.size(); ++b)
            sum += table[other.counts_[b]] - table[counts_[b]];
        return sum;
    }

private:
    std::size_t literals() const { return bytes_ - in_runs_; }

    std::array<std::uint32_t, 256> counts_{};
    // Every byte is a literal but the repeats of a run, which its match codes.
    std::size_t bytes_ = 0, in_runs_ = 0, runs_ = 0;
};

}  // namespace

RowFilter cheaper_filter(const std::uint8_t* rows, const std::uint8_t* above, std::size_t row_bytes,
                         std::size_t count) {
    if (count == 0 || row_bytes <= BPP) return RowFilter::Paeth;
    // Each stretch starts a pixel early, so that its first byte has its left neighbour.
    const std::size_t stretch = std::min(STRETCH, row_bytes - BPP);
    const std::size_t stretches =
        std::clamp<std::size_t>((row_bytes - BPP) / stretch, 1, STRETCHES);
    const std::size_t spacing = (row_bytes - BPP) / stretches;
    const std::size_t sampled_rows = std::min(SAMPLED_ROWS, count);
    // A row's stretches, each with its pixel before, side by side, so that each filter
    // runs once a row rather than once a stretch. A stretch's first pixel takes as its
    // left neighbour the end of the stretch before, and is not tallied.
    const std::size_t piece = stretch + BPP;
    const std::size_t gathered = stretches * piece;
    // As far as whole vector steps reach, so that neither filter ends on single bytes.
    const std::size_t filtered_size = BPP + (gathered - BPP + VECTOR - 1) / VECTOR * VECTOR;
    std::uint8_t here[GATHERED] = {}, up[GATHERED] = {};
    // The run scan reads up to 8 bytes past a stretch: never garbage.
    std::uint8_t filtered[GATHERED + 8] = {};
    CostTally sub, paeth;
    for (std::size_t k = 0; k < sampled_rows; ++k) {
        const std::size_t r = (2 * k + 1) * count / (2 * sampled_rows);
        const std::uint8_t* row = rows + r * row_bytes;
        const std::uint8_t* row_above = r > 0 ? row - row_bytes : above;
        // Each row's stretches start further along than the row before's, so that
        // columns do not repeat from row to row.
        const std::size_t shift = k * 97 % (spacing - stretch + 1);
        for (std::size_t s = 0; s < stretches; ++s) {
            const std::size_t from = s * spacing + shift;
            std::memcpy(here + s * piece, row + from, piece);
            if (row_above) std::memcpy(up + s * piece, row_above + from, piece);
        }
        sub_filter_rgb_row(here, filtered_size, filtered);
        for (std::size_t s = 0; s < stretches; ++s) sub.add(filtered + s * piece + BPP, stretch);
        paeth_filter_rgb_row(here, row_above ? up : nullptr, filtered_size, filtered);
        for (std::size_t s = 0; s < stretches; ++s) paeth.add(filtered + s * piece + BPP, stretch);
    }
    // On a tie the samples missed what tells the two apart, mostly edges, which Sub codes
    // in fewer bytes; it is also the quicker filter.
    return sub.bits_over(paeth) <= 0 ? RowFilter::Sub : RowFilter::Paeth;
}

}  // namespace orvex
