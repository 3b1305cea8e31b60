#pragma once
// How often each byte value comes among a block's literals, counted from the literal bytes
// that the tokenizer gathered, in one pass when the block is finished.

#include <array>
#include <cstddef>
#include <cstdint>

#include "orvex_render/picture/hot_loop_forms.h"

namespace orvex::deflate {

// Several tables in turn, so that a byte that follows itself does not wait for its own
// count to be stored; a value's count is its sum over the tables.
constexpr std::size_t LITERAL_TABLES = 8;
using LiteralTables = std::array<std::array<std::uint32_t, 256>, LITERAL_TABLES>;

// Sets tables to the counts of bytes[0, count). The bytes are spent: a form may overwrite
// them. Runs the fastest form the processor runs; all give the same sums.
void count_literals(std::uint8_t* bytes, std::size_t count, LiteralTables& tables);

namespace detail {

using LiteralCounter = void (*)(std::uint8_t* bytes, std::size_t count, LiteralTables& tables);

// portable, avx512 (F, BW and VBMI2): the commonest values of filtered rows counted by wide
// compares, the other bytes packed together and counted in the tables.
Forms<LiteralCounter> literal_counter_forms();

void count_literals_portable(std::uint8_t* bytes, std::size_t count, LiteralTables& tables);

}  // namespace detail

}  // namespace orvex::deflate
