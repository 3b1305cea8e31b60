#pragma once
// The loops over every pixel of a capture, each done in one trip through memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "orvex_render/picture/hot_loop_forms.h"

namespace orvex {

// Largest minus smallest value of red, green and blue.
using ChannelRanges = std::array<int, 3>;

// Smallest and largest value per channel, over as many pixels as are added.
class ChannelExtremes {
public:
    // Packed RGB pixels.
    void add_rgb(const std::uint8_t* rgb, std::size_t pixels);
    // Extremes already folded into red, green, blue order.
    void add(const std::array<std::uint8_t, 3>& lo, const std::array<std::uint8_t, 3>& hi);
    // std::nullopt when nothing was added.
    std::optional<ChannelRanges> ranges() const;

private:
    std::array<std::uint8_t, 3> lo_{255, 255, 255};
    std::array<std::uint8_t, 3> hi_{0, 0, 0};
};

// Packed RGB from 32-bit blue, green, red, fourth byte (dropped), measuring on the way. rgb
// may be the very buffer bgra is read from: each pixel is read before it is overwritten.
void bgra_to_rgb_measured(const std::uint8_t* bgra, std::size_t pixels, std::uint8_t* rgb,
                          ChannelExtremes& extremes);

namespace detail {

using BgraToRgb = void (*)(const std::uint8_t* bgra, std::size_t pixels, std::uint8_t* rgb,
                           ChannelExtremes& extremes);
// portable, avx2 (sixteen pixels a step).
Forms<BgraToRgb> bgra_to_rgb_forms();

using AddRgb = void (*)(const std::uint8_t* rgb, std::size_t pixels, ChannelExtremes& extremes);
// portable, sse2 (sixteen pixels a step); what ChannelExtremes::add_rgb runs.
Forms<AddRgb> add_rgb_forms();

}  // namespace detail

}  // namespace orvex
