/*
 * Gathers the pictures that the benchmarks work on, decoded from PNG files, taken from the tests'
 * shaded view or computed from pixel coordinates alone.
 */
#include "benchmarks/bench_corpus.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/rgb_picture_file.h"
#include "tests/support/smooth_shaded_view.h"

namespace orvex::bench {

std::vector<CorpusPicture> load_corpus(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            files.push_back(entry.path());
    // A directory iterator gives entries in no fixed order, and a caller that takes the first
    // picture needs the same one in each run.
    std::sort(files.begin(), files.end());

    std::vector<CorpusPicture> corpus;
    for (const std::filesystem::path& file : files) {
        std::optional<Picture> picture = testing::read_rgb_picture(file);
        if (!picture) throw std::runtime_error("not an 8-bit RGB or RGBA PNG: " + file.string());
        corpus.push_back({file.filename().string(), std::move(*picture)});
    }
    return corpus;
}

CorpusPicture smooth_shaded_picture(int width, int height) {
    return {"smooth_" + std::to_string(width) + "x" + std::to_string(height),
            testing::smooth_shaded_view(width, height)};
}

Picture synthetic_view(int width, int height) {
    Picture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (int x = 0; x < width; ++x) {
            // Cells of 97 by 61 pixels, every fifth one a wall: in the top row x = 0 and x = 485
            // start one, x = 97 does not.
            const bool wall = (x / 97 + y / 61) % 5 == 0;
            // At most (254 + 127) / 2 = 190, so shade + 40 stays within 230 and 230 - shade / 2 at
            // or above 135: no channel wraps in its byte.
            const int shade = (x * 255 / width + y * 128 / height) / 2;
            row[3 * x] = static_cast<std::uint8_t>(wall ? 200 : shade);
            row[3 * x + 1] = static_cast<std::uint8_t>(wall ? 190 : shade + 40);
            row[3 * x + 2] = static_cast<std::uint8_t>(wall ? 170 : 230 - shade / 2);
        }
    }
    return picture;
}

}  // namespace orvex::bench
