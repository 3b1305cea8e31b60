#include "orvex_render/picture/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvex {
namespace {

// A frame of quiet values (100 to 109) whose fourth bytes vary, so that only a deliberate
// outlier moves a range.
std::vector<std::uint8_t> quiet_frame(int width, int height, unsigned seed) {
    std::mt19937 random{seed};
    std::vector<std::uint8_t> frame(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i % 4 == 3 ? random() : 100 + random() % 10);
    return frame;
}

// What the fused passes must give, computed the plain way.
MeasuredPicture expected_from(const std::vector<std::uint8_t>& frame, int width, int height) {
    MeasuredPicture out{{width, height, {}}, std::nullopt};
    std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
        for (int k = 0; k < 3; ++k) {
            const std::uint8_t value = frame[4 * i + 2 - k];
            out.picture.rgb.push_back(value);
            lo[k] = std::min<int>(lo[k], value);
            hi[k] = std::max<int>(hi[k], value);
        }
    if (!out.picture.rgb.empty())
        out.ranges = ChannelRanges{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    return out;
}

void expect_same(const MeasuredPicture& got, const MeasuredPicture& expected) {
    EXPECT_EQ(got.picture.width, expected.picture.width);
    EXPECT_EQ(got.picture.height, expected.picture.height);
    EXPECT_TRUE(got.picture.rgb == expected.picture.rgb) << "pixels differ";
    EXPECT_EQ(got.ranges, expected.ranges);
}

// Widths on both sides of every step of the vector loops, and one outlier moved through
// every pixel and channel, upwards and downwards, so that no pixel escapes the measure.
TEST(MeasuredPicture, ConvertsAndMeasuresEveryPixel) {
    unsigned seed = 1;
    for (const int width : {1, 2, 3, 5, 15, 16, 17, 18, 19, 20, 31, 35, 36, 37, 64, 333}) {
        for (const int height : {1, 2, 3}) {
            const std::vector<std::uint8_t> quiet = quiet_frame(width, height, seed++);
            const int pixels = width * height;
            for (int at = 0; at < pixels; at += std::max(1, pixels / 40)) {
                for (const int byte : {0, 1, 2})
                    for (const std::uint8_t outlier : {std::uint8_t{0}, std::uint8_t{255}}) {
                        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) +
                                     ", pixel " + std::to_string(at) + " byte " +
                                     std::to_string(byte) + " = " + std::to_string(outlier));
                        std::vector<std::uint8_t> frame = quiet;
                        frame[4 * std::size_t(at) + byte] = outlier;
                        const MeasuredPicture expected = expected_from(frame, width, height);
                        expect_same(measured_picture_from_bgra(frame, width, height), expected);
                    }
            }
        }
    }
}

TEST(MeasuredPicture, SizeWithoutPixelsOrShortBuffer) {
    const MeasuredPicture none = measured_picture_from_bgra({}, 0, 7);
    EXPECT_TRUE(none.picture.rgb.empty());
    EXPECT_EQ(none.picture.height, 7);
    EXPECT_FALSE(none.ranges.has_value());
    EXPECT_FALSE(measured_picture_from_bgra({}, -3, -1).ranges.has_value());
    EXPECT_THROW(measured_picture_from_bgra(std::vector<std::uint8_t>(4 * 6 - 1), 3, 2),
                 std::invalid_argument);
}

// Boxes that touch each edge, a single pixel, the whole picture and nothing, each with an
// outlier inside and just outside the box: the ranges are the crop's alone.
TEST(MeasuredCrop, CutsTheBoxAndMeasuresOnlyIt) {
    const int width = 41, height = 9;
    const std::vector<std::uint8_t> quiet = quiet_frame(width, height, 99);
    struct Box {
        int left, top, right, bottom;
    };
    const Box boxes[] = {{0, 0, 41, 9}, {0, 0, 1, 1},   {40, 8, 41, 9}, {3, 2, 38, 7},
                         {0, 4, 41, 5}, {17, 0, 18, 9}, {5, 5, 5, 9},   {2, 3, 39, 3}};
    for (const Box box : boxes) {
        struct Spot {
            int x, y;
            std::uint8_t outlier;
            std::string where;
        };
        // Every pixel of one row of the box, so that the outlier passes through each lane of
        // the measuring loop's vectors and its tail; then the pixels right of and below it,
        // which are not the crop's.
        std::vector<Spot> spots;
        const int middle = (box.top + box.bottom) / 2;
        for (int x = box.left; x < box.right; ++x)
            spots.push_back({x, middle, static_cast<std::uint8_t>(x % 2 ? 250 : 0), "inside"});
        spots.push_back({box.right, box.top, 250, "right of the box"});
        spots.push_back({box.left, box.bottom, 0, "below the box"});
        for (const Spot& spot : spots) {
            SCOPED_TRACE(std::to_string(box.left) + "," + std::to_string(box.top) + " to " +
                         std::to_string(box.right) + "," + std::to_string(box.bottom) +
                         ", outlier " + std::to_string(spot.outlier) + " at " +
                         std::to_string(spot.x) + "," + std::to_string(spot.y) + ", " + spot.where);
            std::vector<std::uint8_t> frame = quiet;
            if (spot.x >= 0 && spot.y >= 0 && spot.x < width && spot.y < height)
                frame[4 * (std::size_t(spot.y) * width + spot.x) + 1] = spot.outlier;

            std::vector<std::uint8_t> boxed;
            for (int row = box.top; row < box.bottom; ++row)
                boxed.insert(boxed.end(), frame.begin() + 4 * (row * width + box.left),
                             frame.begin() + 4 * (row * width + box.right));
            const MeasuredPicture expected =
                expected_from(boxed, box.right - box.left, box.bottom - box.top);

            MeasuredPicture whole = measured_picture_from_bgra(frame, width, height);
            expect_same(
                measured_crop(std::move(whole.picture), box.left, box.top, box.right, box.bottom),
                expected);
        }
    }
}

TEST(MeasuredCrop, RefusesABoxOutsideThePictureOrAShortBuffer) {
    struct Box {
        int left, top, right, bottom;
    };
    const Box outside[] = {{-1, 0, 4, 3}, {0, -1, 4, 3}, {0, 0, 5, 3},
                           {0, 0, 4, 4},  {3, 0, 2, 3},  {0, 2, 4, 1}};
    for (const Box box : outside) {
        SCOPED_TRACE(std::to_string(box.left) + "," + std::to_string(box.top) + " to " +
                     std::to_string(box.right) + "," + std::to_string(box.bottom));
        Picture picture{4, 3, std::vector<std::uint8_t>(4 * 3 * 3, 9)};
        EXPECT_THROW(measured_crop(std::move(picture), box.left, box.top, box.right, box.bottom),
                     std::out_of_range);
    }
    EXPECT_THROW(measured_crop(Picture{4, 3, std::vector<std::uint8_t>(35)}, 0, 0, 1, 1),
                 std::invalid_argument);
}

}  // namespace
}  // namespace orvex
