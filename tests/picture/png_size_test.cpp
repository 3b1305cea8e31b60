// The encoder's files against the yardstick of the benchmarks, zlib level 6 on rows that
// each take the filter with the least sum of absolute differences, for every kind of
// picture: no kind may grow past its bound.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "orvex_render/picture/png_encoder.h"
#include "tests/support/reference_png.h"
#include "tests/support/rgb_picture_file.h"
#include "tests/support/smooth_shaded_view.h"

namespace orvex {
namespace {

double size_against_z6(const Picture& picture) {
    return static_cast<double>(encode_png(picture, 1).size()) /
           static_cast<double>(testing::encode_reference_png(picture).size());
}

// Smooth shaded views repeat their rows a few pixels aside, where the yardstick's search of
// many candidates gains most: the bounds stand a little above what the encoder reaches, so
// that a filter choice or a match search that lets them grow fails.
TEST(PngSize, SmoothShadedViewsStayWithinTheirBound) {
    struct Case {
        int width, height;
        double most;
    };
    for (const Case c : {Case{1920, 1080, 1.142}, Case{3840, 2160, 1.045}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_LE(size_against_z6(testing::smooth_shaded_view(c.width, c.height)), c.most);
    }
}

// Line drawings (cad_*) may be larger than the yardstick, whose matches find their
// repeated shapes; rendered views (every other picture) may not be much larger.
TEST(PngSize, CorpusPicturesStayWithinTheBoundOfTheirKind) {
    const std::filesystem::path corpus = ORVEX_TEST_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".png") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto picture = testing::read_rgb_picture(entry.path());
        ASSERT_TRUE(picture.has_value());
        EXPECT_LE(size_against_z6(*picture), name.starts_with("cad_") ? 1.32 : 1.07);
        ++pictures;
    }
    if (pictures == 0) GTEST_SKIP() << "no PNG in " << corpus;
}

}  // namespace
}  // namespace orvex
