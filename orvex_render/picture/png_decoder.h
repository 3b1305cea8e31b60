#pragma once
// A PNG reader, written apart from the encoder on zlib's inflate and an unfiltering of
// its own, so that reading a file back checks the encoder instead of sharing its
// mistakes: the self-check and the tests use it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvex {

struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
    bool crc_ok = false;
};

// The chunks after the signature, in file order; std::nullopt when the signature is wrong
// or a chunk runs past the end of the file.
std::optional<std::vector<PngChunk>> read_png_chunks(std::span<const std::uint8_t> file);

struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int interlace = 0;
    int channels = 0;                  // 3 for RGB, 4 for RGBA
    std::vector<std::uint8_t> pixels;  // width * height * channels, top row first
};

// Decodes 8-bit RGB or RGBA without interlace. std::nullopt for any other kind, a bad CRC,
// chunks out of order, a damaged or short zlib stream, or data after the stream's end.
std::optional<DecodedPng> decode_png(std::span<const std::uint8_t> file);

}  // namespace orvex
