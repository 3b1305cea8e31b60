/*
 * Checks the picture _capture_hwnd_pw makes of a window that prints itself, and when _looks_blank
 * calls a picture blank. Windows on a fake desktop are painted by functions of x and y, so a
 * shift, a scaling or swapped channels show up pixel by pixel. The desk also makes chosen GDI
 * calls fail or throw, counts the objects still alive and records the order of calls. The
 * LooksBlank tests need no desktop: they build pictures by hand and have them measured in two
 * ways.
 */
#include "orvex_render/capture/pixel_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tests/capture/capture_desk.h"

namespace orvex {
namespace {

using testing::Bgra;
using testing::busy_pixel;
using PixelCapture = testing::CaptureDeskTest;

constexpr Rect WINDOW{100, 50, 140, 80};  // 40 x 30, somewhere on the screen

// The picture's pixel as red, green, blue.
std::array<std::uint8_t, 3> rgb_at(const Picture& picture, int x, int y) {
    const std::uint8_t* p = picture.row(y) + static_cast<std::size_t>(x) * 3;
    return {p[0], p[1], p[2]};
}

std::array<std::uint8_t, 3> rgb_of(Bgra px) {
    return {px.r, px.g, px.b};
}

Picture flat_picture(int width, int height, std::array<std::uint8_t, 3> colour) {
    Picture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        picture.rgb.insert(picture.rgb.end(), colour.begin(), colour.end());
    return picture;
}

TEST_F(PixelCapture, GivesTheWholeWindowAsItPaintsItself) {
    const Hwnd window = add_window(WINDOW);
    desk.paint(window, busy_pixel);
    const Hwnd child = add_child(window, {120, 60, 130, 70});
    desk.paint(child, [](int, int) { return Bgra{1, 2, 3, 4}; });

    const auto picture = _capture_hwnd_pw(desk, window, 40, 30);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->picture.width, 40);
    ASSERT_EQ(picture->picture.height, 30);
    ASSERT_EQ(picture->picture.rgb.size(), 40u * 30u * 3u);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The child starts at 120,60 on the screen and the window at 100,50, so in the picture
            // the child covers x 20 to 29 and y 10 to 19.
            const bool in_child = x >= 20 && x < 30 && y >= 10 && y < 20;
            const Bgra expected = in_child ? Bgra{1, 2, 3, 4} : busy_pixel(x, y);
            ASSERT_EQ(rgb_at(picture->picture, x, y), rgb_of(expected)) << x << "," << y;
        }
    const auto print = first_call_args("PrintWindow");
    ASSERT_TRUE(print.has_value());
    EXPECT_EQ(print->at(2), 2) << "PW_RENDERFULLCONTENT";
}

TEST_F(PixelCapture, SizeDecidesWhatOfTheWindowIsInThePicture) {
    const Hwnd window = add_window(WINDOW);
    desk.paint(window, busy_pixel);

    const auto larger = _capture_hwnd_pw(desk, window, 50, 45);
    ASSERT_TRUE(larger.has_value());
    ASSERT_EQ(larger->picture.width, 50);
    ASSERT_EQ(larger->picture.height, 45);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 50; ++x) {
            // The size asked for is the size of the picture, and nothing is scaled: columns from
            // 40 and rows from 30 lie outside the window and stay black.
            const auto expected =
                x < 40 && y < 30 ? rgb_of(busy_pixel(x, y)) : std::array<std::uint8_t, 3>{};
            ASSERT_EQ(rgb_at(larger->picture, x, y), expected) << x << "," << y;
        }

    const auto smaller = _capture_hwnd_pw(desk, window, 25, 12);
    ASSERT_TRUE(smaller.has_value());
    ASSERT_EQ(smaller->picture.width, 25);
    ASSERT_EQ(smaller->picture.height, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 25; ++x)
            ASSERT_EQ(rgb_at(smaller->picture, x, y), rgb_of(busy_pixel(x, y))) << x << "," << y;
}

TEST_F(PixelCapture, FailedStepGivesNothingAndReleasesAll) {
    const Hwnd window = add_window(WINDOW);
    desk.paint(window, busy_pixel);
    const std::vector<std::vector<std::string>> failures{
        {"GetWindowDC"},
        {"CreateCompatibleDC"},
        {"CreateCompatibleBitmap"},
        {"CreateCompatibleDC", "CreateCompatibleBitmap"},
        {"SelectObject"},
        {"PrintWindow"},
        {"GetDIBits"},
    };
    for (const auto& steps : failures) {
        SCOPED_TRACE(::testing::PrintToString(steps));
        for (const std::string& step : steps) desk.fail_next(step);
        EXPECT_FALSE(_capture_hwnd_pw(desk, window, 40, 30).has_value());
        EXPECT_EQ(desk.live_gdi_objects(), 0) << desk.ledger();
        // Drops failures that were armed but not reached, such as the second of the pair if the
        // capture stops at the first.
        desk.clear_failures();
    }
    // An exception leaves the capture by another path than a failed return value, so the release
    // is checked for it as well.
    for (const char* step : {"CreateCompatibleBitmap", "PrintWindow", "GetDIBits"}) {
        SCOPED_TRACE(std::string("out of memory at ") + step);
        desk.throw_at(step);
        EXPECT_FALSE(_capture_hwnd_pw(desk, window, 40, 30).has_value());
        EXPECT_EQ(desk.live_gdi_objects(), 0) << desk.ledger();
    }
    EXPECT_TRUE(_capture_hwnd_pw(desk, window, 40, 30).has_value());
}

TEST_F(PixelCapture, ReleasesInTheOrderGdiNeeds) {
    const Hwnd window = add_window(WINDOW);
    ASSERT_TRUE(_capture_hwnd_pw(desk, window, 40, 30).has_value());
    const auto names = desk.call_names();
    const auto read = std::find(names.begin(), names.end(), "GetDIBits");
    ASSERT_NE(read, names.end());
    // The old bitmap is selected back first, because GDI does not delete a bitmap that is still
    // selected into a DC. The comparison runs to the end of the record, so a further call after
    // ReleaseDC would fail the test too.
    EXPECT_EQ(std::vector<std::string>(read + 1, names.end()),
              (std::vector<std::string>{"SelectObject", "DeleteObject", "DeleteDC", "ReleaseDC"}));
}

TEST_F(PixelCapture, WindowThatPrintsBlackStillGivesABlankPicture) {
    const Hwnd window = add_window(WINDOW);
    desk.paint(window, busy_pixel);
    desk.set_prints_black(window);
    // A black print still counts as a successful capture; only the separate question to
    // _looks_blank tells it apart.
    const auto picture = _capture_hwnd_pw(desk, window, 40, 30);
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(_looks_blank(*picture));
}

TEST_F(PixelCapture, FourthByteIsDropped) {
    const Hwnd window = add_window(WINDOW);
    desk.paint(window, [](int x, int y) {
        // Only the fourth byte varies: 0 at 0,0 and 5 x 37 + 7 = 192 at 5,7. If it entered the
        // measure, the picture would not be blank. Blue comes first in Bgra, so 10, 20, 30 turns
        // into 30, 20, 10.
        return Bgra{10, 20, 30, static_cast<std::uint8_t>(x * 37 + y)};
    });
    const auto picture = _capture_hwnd_pw(desk, window, 40, 30);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(rgb_at(picture->picture, 0, 0), (std::array<std::uint8_t, 3>{30, 20, 10}));
    EXPECT_EQ(rgb_at(picture->picture, 5, 7), rgb_at(picture->picture, 0, 0));
    EXPECT_TRUE(_looks_blank(*picture));
}

// The picture as the capture measures it: converted from a frame whose fourth bytes
// differ, and cut out of a larger picture (a crop keeps only the box).
MeasuredPicture measured_from_frame(const Picture& picture) {
    std::vector<std::uint8_t> frame;
    // Adding to i instead of subtracting from the size keeps an empty picture out of the loop, as
    // an unsigned 0 - 3 would wrap round.
    for (std::size_t i = 0; i + 3 <= picture.rgb.size(); i += 3)
        frame.insert(frame.end(), {picture.rgb[i + 2], picture.rgb[i + 1], picture.rgb[i],
                                   static_cast<std::uint8_t>(i * 7)});
    return measured_picture_from_bgra(std::move(frame), picture.width, picture.height);
}

MeasuredPicture measured_by_crop(const Picture& picture) {
    // Green surrounds the picture on the left, right and top. The box's right and bottom edges are
    // exclusive, so it takes in exactly the picture; one green pixel let in would raise the green
    // spread of a black picture to 255.
    Picture framed = flat_picture(picture.width + 2, picture.height + 1, {0, 255, 0});
    for (int y = 0; y < picture.height; ++y)
        std::copy(picture.row(y), picture.row(y) + picture.width * 3, framed.row(y + 1) + 3);
    return measured_crop(std::move(framed), 1, 1, picture.width + 1, picture.height + 1);
}

TEST(LooksBlank, LargestChannelSpreadBelowTwelveIsBlank) {
    struct Case {
        const char* name;
        Picture picture;
        bool blank;
    };
    // Rows of 37 pixels: whole vector steps of the measuring loops and a tail after them.
    const auto with_pixel = [](int x, int y, std::array<std::uint8_t, 3> colour) {
        Picture p = flat_picture(37, 6, {100, 100, 100});
        std::copy(colour.begin(), colour.end(), p.row(y) + x * 3);
        return p;
    };
    // A spread is the highest minus the lowest value of one channel across the picture. The single
    // pixel 200, 10, 99 is blank because channels are not compared with each other, and 11 in all
    // three stays blank because spreads are not added up.
    const Case cases[] = {
        {"a single pixel", flat_picture(1, 1, {200, 10, 99}), true},
        {"one colour throughout", flat_picture(37, 6, {0, 0, 0}), true},
        {"white throughout", flat_picture(37, 6, {255, 255, 255}), true},
        {"red spread 11", with_pixel(3, 2, {111, 100, 100}), true},
        {"red spread 12", with_pixel(3, 2, {112, 100, 100}), false},
        {"green spread 12 downwards", with_pixel(20, 4, {100, 88, 100}), false},
        {"green spread 12 in the last pixel", with_pixel(36, 5, {100, 112, 100}), false},
        {"blue spread 12 in the first pixel", with_pixel(0, 0, {100, 100, 112}), false},
        {"blue spread 11 downwards", with_pixel(0, 5, {100, 100, 89}), true},
        {"spread of 11 in every channel", with_pixel(33, 4, {111, 89, 111}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_looks_blank(measured_from_frame(c.picture)), c.blank) << "converted";
        EXPECT_EQ(_looks_blank(measured_by_crop(c.picture)), c.blank) << "cropped";
    }
}

TEST(LooksBlank, PictureThatCouldNotBeMeasuredIsNotBlank) {
    EXPECT_FALSE(_looks_blank(measured_from_frame(Picture{0, 0, {}})));
    EXPECT_FALSE(_looks_blank(measured_by_crop(Picture{0, 0, {}})));
    // One flat colour, but without a measure: the stored measure decides, not the pixels, and a
    // missing one must not pass for a spread of 0.
    EXPECT_FALSE(_looks_blank(MeasuredPicture{flat_picture(8, 6, {1, 1, 1}), std::nullopt}));
}

}  // namespace
}  // namespace orvex
