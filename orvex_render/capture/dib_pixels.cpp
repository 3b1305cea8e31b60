#include "orvex_render/capture/dib_pixels.h"

namespace orvex {

std::optional<std::vector<std::uint8_t>> read_dib_pixels(WindowSystem& ws, Hdc dc, Hgdiobj bitmap,
                                                         int width, int height) {
    BitmapInfoHeader header;
    header.biSize = sizeof(BitmapInfoHeader);
    header.biWidth = width;
    header.biHeight = -height;  // negative: rows come top row first
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BITMAP_RGB;  // 32-bit BI_RGB needs no colour table after the header
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height) * 4);
    if (ws.GetDIBits(dc, bitmap, 0, static_cast<unsigned>(height), pixels.data(), &header,
                     DIB_RGB) == 0)
        return std::nullopt;
    return pixels;
}

}  // namespace orvex
