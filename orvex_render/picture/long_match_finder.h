#pragma once
// Long matches at any distance in the window, for line drawings, whose filtered rows repeat
// shapes that runs of one byte miss. One candidate per hash of eight bytes, and only long
// matches taken: cheap, and what pays there. On shaded views it finds little and gives up.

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
    bool active() const { return active_; }

    // Records position i of data and returns the length of a match of at least MIN_LENGTH
    // that starts there and ends by end, setting distance; 0 when there is none. data must be
    // readable 32 bytes past end.
    int find(const std::uint8_t* data, std::size_t i, std::size_t end, int& distance) {
        if (!active_ || end - i < static_cast<std::size_t>(MIN_LENGTH)) return 0;
        if (++probes_ == PROBE_ROUND) close_round();
        std::uint64_t head;
        std::memcpy(&head, data + i, sizeof head);
        std::uint32_t& slot = last_[(head * 0x9E3779B97F4A7C15ull) >> (64 - HASH_BITS)];
        const std::uint32_t seen = slot;
        slot = static_cast<std::uint32_t>(base_ + i + 1);
        if (seen <= base_ || base_ + i + 1 - seen > static_cast<std::size_t>(WINDOW)) return 0;
        // A candidate that differs in its first word, as many do on line drawings, costs no
        // call.
        const std::size_t from = seen - base_ - 1;
        std::uint64_t candidate;
        std::memcpy(&candidate, data + from, sizeof candidate);
        if (candidate != head) return 0;
        return extend(data, i, from, end, distance);
    }

private:
    static constexpr int HASH_BITS = 13;
    static constexpr std::size_t PROBE_ROUND = 1024;

    // The rest of find() for a candidate whose first word agrees.
    int extend(const std::uint8_t* data, std::size_t i, std::size_t from, std::size_t end,
               int& distance);
    void close_round();

    detail::CommonLength common_length_;
    // Per hash: base_ + 1 + the position last seen; no higher than base_ for none.
    std::vector<std::uint32_t> last_;
    std::uint64_t base_ = 0;
    std::uint64_t top_ = 0;  // base_ + the size of the input
    bool active_ = true;
    std::size_t probes_ = 0, gained_ = 0;
};

}  // namespace orvex::deflate
