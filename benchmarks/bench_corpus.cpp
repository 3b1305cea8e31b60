#include "benchmarks/bench_corpus.h"

#include <algorithm>
#include <stdexcept>

#include "orvex_render/picture/png_decoder.h"
#include "tests/support/file_bytes.h"

namespace orvex::bench {

std::vector<CorpusPicture> load_corpus(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    std::vector<CorpusPicture> corpus;
    for (const std::filesystem::path& file : files) {
        const auto bytes = testing::read_file_bytes(file);
        const auto png = bytes ? decode_png(*bytes) : std::nullopt;
        if (!png) throw std::runtime_error("not an 8-bit RGB or RGBA PNG: " + file.string());
        Picture picture{static_cast<int>(png->width), static_cast<int>(png->height), {}};
        picture.rgb.reserve(std::size_t{png->width} * png->height * 3);
        for (std::size_t i = 0; i < png->pixels.size();
             i += static_cast<std::size_t>(png->channels))
            picture.rgb.insert(picture.rgb.end(), &png->pixels[i], &png->pixels[i] + 3);
        corpus.push_back({file.filename().string(), std::move(picture)});
    }
    return corpus;
}

Picture synthetic_view(int width, int height) {
    Picture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (int x = 0; x < width; ++x) {
            const bool wall = (x / 97 + y / 61) % 5 == 0;
            const int shade = (x * 255 / width + y * 128 / height) / 2;
            row[3 * x] = static_cast<std::uint8_t>(wall ? 200 : shade);
            row[3 * x + 1] = static_cast<std::uint8_t>(wall ? 190 : shade + 40);
            row[3 * x + 2] = static_cast<std::uint8_t>(wall ? 170 : 230 - shade / 2);
        }
    }
    return picture;
}

}  // namespace orvex::bench
