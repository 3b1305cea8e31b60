/*
 * Builds a whole PNG file in memory and writes it to disk in one go. The rows are laid out with
 * their filter bytes, compressed by zlib into a single IDAT chunk and framed between IHDR and
 * IEND. Failures surface as exceptions, from the compression as well as from the file calls.
 */
#include "orvex_render/capture/png_encoder.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvex {
namespace {

// PNG stores its integers most significant byte first: 600 (0x258) becomes 00 00 02 58.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
               std::size_t size) {
    put_u32(out, static_cast<std::uint32_t>(size));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    // The checksum covers the type and the data but not the length before them, hence the start at
    // type_at.
    const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(size + 4));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

// Goes through UTF-8 so that the error text does not depend on the platform's native path
// encoding.
std::string display(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Picture& picture) {
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
    std::vector<std::uint8_t> raw;
    raw.reserve((row_bytes + 1) * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        // Each PNG row starts with its filter type, 0 for unfiltered, so a 2x2 picture takes 2 *
        // (6 + 1) = 14 bytes.
        raw.push_back(0);
        raw.insert(raw.end(), picture.row(y), picture.row(y) + row_bytes);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) !=
        Z_OK)
        throw std::runtime_error("PNG compression failed");

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(picture.width));
    put_u32(header, static_cast<std::uint32_t>(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no interlace
    put_chunk(out, "IHDR", header.data(), header.size());
    // compress2 has lowered packed_size from the upper bound to the real length; packed.size()
    // would still be the bound.
    put_chunk(out, "IDAT", packed.data(), packed_size);
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}

void write_png_file(const Picture& picture, const std::filesystem::path& path) {
    // Encoding comes before the open, which truncates, so a picture that fails to encode leaves an
    // existing file as it was.
    const std::vector<std::uint8_t> bytes = encode_png(picture);
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (file == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot open " + display(path));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose flushes what is still buffered, so a full disk may show only here; it also runs after
    // a short write, to release the file.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        throw std::system_error(errno, std::generic_category(), "cannot write " + display(path));
}

}  // namespace orvex
