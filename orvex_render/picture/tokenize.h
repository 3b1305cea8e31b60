#pragma once
// The tokens of a block: greedy, at each position a run of the byte before it (a match at
// distance 1) of at least MIN_MATCH bytes, else a long match at another distance when a
// finder is given, else a literal. Filtered rows of rendered pictures are mostly such
// runs and literals, and finding runs takes only wide compares.

#include <cstddef>
#include <cstdint>

#include "orvex_render/picture/deflate_tokens.h"
#include "orvex_render/picture/hot_loop_forms.h"
#include "orvex_render/picture/long_match_finder.h"

namespace orvex::deflate {

// Bytes past end that the search may read.
constexpr std::size_t SEARCH_PADDING = 64;

// The tokens of data[begin, end) in block, which was reset for end - begin bytes and is
// finished here; matches look back to data[0] and stop at end. finder may be null. Runs the fastest
// form the processor runs; all give the same tokens.
void tokenize(const std::uint8_t* data, std::size_t begin, std::size_t end, LongMatchFinder* finder,
              TokenBlock& block);

namespace detail {

using Tokenizer = void (*)(const std::uint8_t* data, std::size_t begin, std::size_t end,
                           LongMatchFinder* finder, TokenBlock& block);

// portable, sse2, avx2 (with BMI1 and BMI2): one loop at two vector widths beside the portable
// one.
Forms<Tokenizer> tokenize_forms();

void tokenize_portable(const std::uint8_t* data, std::size_t begin, std::size_t end,
                       LongMatchFinder* finder, TokenBlock& block);

}  // namespace detail

}  // namespace orvex::deflate
