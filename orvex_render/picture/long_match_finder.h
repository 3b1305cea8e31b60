#pragma once
// Long matches at any distance in the window, for line drawings, whose filtered rows repeat
// shapes that runs of one byte miss, and for smooth shaded views, whose gradients repeat
// the rows before them a few pixels aside. One candidate per hash of eight bytes, and the
// distances of the last two matches, which edges and gradients keep for a while: cheap,
// and what pays there. Where it finds little it gives up.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orvex_render/picture/deflate_symbols.h"
#include "orvex_render/picture/hot_loop_forms.h"

namespace orvex::deflate {

namespace detail {

// How many of the first limit bytes of a and b agree; b must lie before a. Both may read
// up to 31 bytes past limit.
using CommonLength = std::size_t (*)(const std::uint8_t* a, const std::uint8_t* b,
                                     std::size_t limit);

// portable, sse2, avx2: one loop at two vector widths beside the portable one.
Forms<CommonLength> common_length_forms();

std::size_t common_length_portable(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit);

// Eight bytes from p, which need not be aligned, as one word to compare.
inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct LongMatch {
    int length = 0;  // 0 for none
    int distance = 0;

    friend bool operator==(const LongMatch&, const LongMatch&) = default;
};

// The longest match at position i of data, ending by end, at one of count distances whose
// first LongMatchFinder::MIN_LENGTH bytes agree there (each at most i), the first of equally
// long ones; none where it would end inside the run that follows its first byte or fewer
// than four bytes past it, since the literal and the run cost less. data must be readable
// 32 bytes past end.
using LongestMatch = LongMatch (*)(const std::uint8_t* data, std::size_t i, std::size_t end,
                                   const std::size_t* distances, std::size_t count);

// portable, sse2, avx2: each with its form of the common length inlined, for no call per
// candidate.
Forms<LongestMatch> longest_match_forms();

}  // namespace detail

class LongMatchFinder {
public:
    // The shortest match taken: shorter ones seldom beat the runs and literals they replace.
    static constexpr int MIN_LENGTH = 16;

    LongMatchFinder();

    // Forgets every position and starts searching again; call before each new input of
    // size bytes.
    void reset(std::size_t size);

    // False once the search has stopped paying on this input; find() then finds nothing.
    bool active() const { return least_left_ != STOPPED; }

    // Records position i of data and returns the length of the longest match found that
    // starts there and ends by end, setting distance; 0 when there is none. data must be
    // readable 32 bytes past end.
    int find(const std::uint8_t* data, std::size_t i, std::size_t end, int& distance) {
        if (end - i < least_left_) return 0;
        if (--round_left_ == 0) close_round();
        const std::uint64_t head = detail::load64(data + i), next = detail::load64(data + i + 8);
        std::uint32_t& slot = last_[(head * 0x9E3779B97F4A7C15ull) >> (64 - HASH_BITS)];
        const std::uint32_t seen = slot;
        slot = static_cast<std::uint32_t>(base_ + i + 1);
        // A candidate that differs in its first two words, as most do, costs no call.
        const auto starts_alike = [&](std::size_t d) {
            return detail::load64(data + i - d) == head && detail::load64(data + i - d + 8) == next;
        };
        // A recent distance was matched at an earlier position of this input, so it reaches
        // no further back than data. Where a run follows the first byte, as around most
        // edges of a shaded view, it is not tried: the literal and the run cost little,
        // and most matches there end inside the run and are refused at a cost.
        std::size_t candidates[3];
        std::size_t count = 0;
        if (detail::load64(data + i + 2) != detail::load64(data + i + 1))
            for (const std::size_t d : recent_)
                if (d != 0 && starts_alike(d)) candidates[count++] = d;
        if (seen > base_ && base_ + i + 1 - seen <= static_cast<std::size_t>(WINDOW) &&
            starts_alike(base_ + i + 1 - seen))
            candidates[count++] = base_ + i + 1 - seen;
        if (count == 0) return 0;
        const detail::LongMatch found = longest_(data, i, end, candidates, count);
        if (found.length == 0) return 0;
        gained_ += static_cast<std::size_t>(found.length);
        const auto d = static_cast<std::size_t>(found.distance);
        if (d != recent_[0]) {
            recent_[1] = recent_[0];
            recent_[0] = d;
        }
        distance = found.distance;
        return found.length;
    }

private:
    static constexpr int HASH_BITS = 13;
    static constexpr std::size_t PROBE_ROUND = 1024;
    static constexpr std::size_t STOPPED = SIZE_MAX;

    void close_round();

    detail::LongestMatch longest_;
    // Per hash: base_ + 1 + the position last seen; no higher than base_ for none.
    std::vector<std::uint32_t> last_;
    std::uint64_t base_ = 0;
    std::uint64_t top_ = 0;  // base_ + the size of the input
    // The fewest bytes left before end that find() searches, STOPPED once the search
    // stopped paying: one test a probe for both.
    std::size_t least_left_ = MIN_LENGTH;
    std::size_t round_left_ = PROBE_ROUND, gained_ = 0;  // probes left in this round
    std::size_t recent_[2] = {0, 0};  // the distances of the last two matches, 0 for none
};

}  // namespace orvex::deflate
