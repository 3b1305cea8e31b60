#pragma once
// Long matches at any distance in the window, for line drawings, whose filtered rows repeat
// shapes that runs of one byte miss. One candidate per hash of eight bytes, and only long
// matches taken: cheap, and what pays there.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvex::deflate {

class LongMatchFinder {
public:
    // The shortest match taken: shorter ones seldom beat the runs and literals they replace.
    static constexpr int MIN_LENGTH = 16;

    LongMatchFinder();

    // Forgets every position; call before each new input.
    void reset();

    // Records position i of data and returns the length of a match of at least MIN_LENGTH
    // that starts there and ends by end, setting distance; 0 when there is none. data must be
    // readable 16 bytes past end.
    int find(const std::uint8_t* data, std::size_t i, std::size_t end, int& distance);

    // False once the search has stopped paying on this input; find() then finds nothing.
    bool active() const { return active_; }

private:
    std::vector<std::uint32_t> last_;
    bool active_ = true;
    std::size_t probes_ = 0, gained_ = 0;  // per hash: 1 + the position last seen, 0 for none
};

namespace detail {
// How many of the first limit bytes of a and b agree; b must lie before a. Both may read
// up to 15 bytes past limit.
std::size_t common_length_portable(const std::uint8_t* a, const std::uint8_t* b,
                                   std::size_t limit);
std::size_t common_length_sse2(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit);
}  // namespace detail

}  // namespace orvex::deflate
