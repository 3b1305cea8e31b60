/*
 * Holds the PNG encoder to its output at three levels: the pixels a decoder gets back, the chunks
 * the bytes are laid out in, and the file written to disk. Seeded pictures go through encode_png,
 * and a shared round-trip helper decodes the result and compares size, channels and pixels. Many
 * checks compare whole byte vectors, so they rest on one picture giving the same bytes on every
 * run and thread count. The file tests share a fixture that gives each test a temporary folder of
 * its own and removes it afterwards.
 */
#include "orvex_render/picture/png_encoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "orvex_render/picture/png_decoder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/rgb_picture_file.h"
#include "tests/support/smooth_shaded_view.h"

namespace orvex {
namespace {

using testing::read_file_bytes;

// Noise with flat runs and repeated rows, so that the deflater's matches cross rows and
// band edges, with every byte value from 0 to 255 in reach of the filter's arithmetic.
Picture random_picture(int width, int height, unsigned seed) {
    // The generator is seeded from the argument alone, so a failing size can be reproduced from
    // its seed. Adding or reordering draws changes every picture made after that point.
    std::mt19937 random{seed};
    Picture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        // 0 repeats the row above, 1 fills the row with 255, and 2 and 3 both give noise, so about
        // half the rows are noise. Row 0 has nothing above it, so a 0 drawn there falls through to
        // the noise branch.
        const unsigned kind = random() % 4;
        if (kind == 0 && y > 0) {
            std::copy(picture.row(y - 1), picture.row(y - 1) + std::size_t(width) * 3, row);
            continue;
        }
        for (int i = 0; i < width * 3; ++i)
            row[i] = kind == 1 ? std::uint8_t{255} : static_cast<std::uint8_t>(random());
    }
    return picture;
}

// The ASSERT guards the dereferences below it, but it returns from this helper only; the calling
// test carries on with its next case. Pixels are compared inside EXPECT_TRUE so that a mismatch
// prints the message and not two whole buffers.
void expect_round_trip(const Picture& picture, const std::vector<std::uint8_t>& png) {
    const auto decoded = decode_png(png);
    ASSERT_TRUE(decoded.has_value()) << "not a PNG the reader accepts";
    EXPECT_EQ(decoded->width, static_cast<std::uint32_t>(picture.width));
    EXPECT_EQ(decoded->height, static_cast<std::uint32_t>(picture.height));
    EXPECT_EQ(decoded->channels, 3);
    EXPECT_TRUE(decoded->pixels == picture.rgb) << "pixels differ after the round trip";
}

std::filesystem::path corpus_dir() {
    return ORVEX_TEST_CORPUS_DIR;
}

TEST(PngEncoder, RoundTripsAwkwardSizesOnAnyThreadCount) {
    struct Size {
        int width, height;
    };
    // Single pixels, rows and columns; widths off every multiple of 4 and 16 pixels that a
    // vector loop could assume; and rows so wide that each is a band of its own, fewer
    // bands than threads or just more.
    const Size sizes[] = {{1, 1},      {1, 57},    {57, 1},    {2, 2},   {3, 5},
                          {5, 3},      {15, 9},    {17, 33},   {31, 64}, {333, 77},
                          {1000, 700}, {90001, 3}, {30000, 11}};
    unsigned seed = 1;
    for (const Size size : sizes) {
        const Picture picture = random_picture(size.width, size.height, seed++);
        // The single-threaded bytes are the reference for every count below. The list starts at 1
        // again, which also checks that encoding the same picture twice gives the same bytes.
        const std::vector<std::uint8_t> alone = encode_png(picture, 1);
        for (const int threads : {1, 2, 3, 8, 64}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " on " +
                         std::to_string(threads) + " threads");
            const std::vector<std::uint8_t> png = encode_png(picture, threads);
            expect_round_trip(picture, png);
            EXPECT_TRUE(png == alone) << "the bytes depend on the thread count";
        }
    }
}

TEST(PngEncoder, RoundTripsTheCorpus) {
    // GTEST_SKIP returns from the test, so the directory iterator below, which throws on a folder
    // that doesn't exist, is not reached.
    if (!std::filesystem::is_directory(corpus_dir()))
        GTEST_SKIP() << "no corpus at " << corpus_dir();
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_dir())) {
        if (entry.path().extension() != ".png") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto picture = testing::read_rgb_picture(entry.path());
        ASSERT_TRUE(picture.has_value());
        for (const int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            expect_round_trip(*picture, encode_png(*picture, threads));
        }
        ++pictures;
    }
    // Without the count, a folder holding no PNG would pass with nothing checked; it is reported
    // as skipped instead.
    if (pictures == 0) GTEST_SKIP() << "no PNG in " << corpus_dir();
}

TEST(PngEncoder, WritesSignatureHeaderDataAndEndWithGoodCrcs) {
    // Large enough for several bands and for IDAT chunks of the full size.
    const Picture picture = random_picture(1200, 400, 7);
    const std::vector<std::uint8_t> png = encode_png(picture);
    const auto chunks = read_png_chunks(png);
    ASSERT_TRUE(chunks.has_value());
    ASSERT_GE(chunks->size(), 3u);

    // Width and height are four bytes each, high byte first: 0x04B0 is 4 * 256 + 176 = 1200 and
    // 0x0190 is 256 + 144 = 400. Then come bit depth 8, colour type 2 for RGB, and zeros for
    // compression, filter method and interlace.
    const std::vector<std::uint8_t> header = {0, 0, 0x04, 0xB0, 0, 0, 0x01, 0x90, 8, 2, 0, 0, 0};
    EXPECT_EQ(chunks->front().type, "IHDR");
    EXPECT_EQ(chunks->front().data, header) << "1200 x 400, 8-bit RGB, no interlace";
    EXPECT_EQ(chunks->back().type, "IEND");
    EXPECT_TRUE(chunks->back().data.empty());
    std::size_t largest_idat = 0;
    for (std::size_t i = 0; i < chunks->size(); ++i) {
        const PngChunk& chunk = (*chunks)[i];
        SCOPED_TRACE(chunk.type + " chunk " + std::to_string(i));
        EXPECT_TRUE(chunk.crc_ok);
        // Leaves out the first and last chunks, which were checked above as IHDR and IEND, so that
        // each chunk between them has to be a non-empty IDAT.
        if (i > 0 && i + 1 < chunks->size()) {
            EXPECT_EQ(chunk.type, "IDAT") << "nothing but image data between header and end";
            EXPECT_FALSE(chunk.data.empty());
            largest_idat = std::max(largest_idat, chunk.data.size());
        }
    }
    // More than four chunks means at least three IDAT between the header and the end.
    EXPECT_GT(chunks->size(), 4u) << "a picture of several bands in one chunk";
    EXPECT_LE(largest_idat, 64u * 1024u);
}

// Bands that deflate to little share chunks, so that a chunk's frame is not paid per band:
// as few IDAT chunks as their 64 KiB allow, whatever the number of threads.
TEST(PngEncoder, LaysTheBandsIntoAsFewChunksAsTheirSizeAllows) {
    struct Case {
        const char* name;
        Picture picture;
    };
    const Case cases[] = {
        {"one colour, 1920x1080",
         {1920, 1080, std::vector<std::uint8_t>(std::size_t{1920} * 1080 * 3, 90)}},
        {"a smooth shaded view, 1920x1080", testing::smooth_shaded_view(1920, 1080)},
    };
    for (const Case& c : cases) {
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(std::string{c.name} + " on " + std::to_string(threads) + " threads");
            const std::vector<std::uint8_t> png = encode_png(c.picture, threads);
            expect_round_trip(c.picture, png);
            const auto chunks = read_png_chunks(png);
            ASSERT_TRUE(chunks.has_value());
            std::size_t idat_chunks = 0, idat_bytes = 0;
            for (const PngChunk& chunk : *chunks) {
                if (chunk.type != "IDAT") continue;
                EXPECT_TRUE(chunk.crc_ok);
                ++idat_chunks;
                idat_bytes += chunk.data.size();
            }
            // The division rounds up: 65536 bytes allow one chunk, while 65537 give (65537 +
            // 65535) / 65536 = 2. With at most 64 KiB in a chunk, no layout could use fewer.
            EXPECT_EQ(idat_chunks, (idat_bytes + 65535) / 65536) << idat_bytes << " bytes";
        }
    }
}

TEST(PngEncoder, RefusesPicturesWithoutPixelsOrWithTheWrongBuffer) {
    // The empty pictures have buffers that match their zero area, and -2 x 3 comes with the 18
    // bytes that 2 x 3 would need, so a check of the buffer's size alone would not be enough to
    // refuse them.
    const Picture cases[] = {
        {0, 5, {}},
        {5, 0, {}},
        {-2, 3, std::vector<std::uint8_t>(18)},
        {2, 3, std::vector<std::uint8_t>(17)},  // one byte short
        {2, 3, std::vector<std::uint8_t>(19)},  // one byte over
        {2, 3, {}},
    };
    for (const Picture& picture : cases) {
        SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                     " with " + std::to_string(picture.rgb.size()) + " bytes");
        EXPECT_THROW(encode_png(picture), std::invalid_argument);
    }
}

TEST(PngEncoder, EncodesFromSeveralThreadsAtOnce) {
    std::vector<Picture> pictures;
    std::vector<std::vector<std::uint8_t>> expected;
    for (unsigned i = 0; i < 4; ++i) {
        pictures.push_back(random_picture(700 + 13 * static_cast<int>(i), 300, 100 + i));
        // Expected bytes come from one thread, before any concurrent work starts, while the calls
        // below use the default thread count. The comparison therefore also needs the output not
        // to depend on that count.
        expected.push_back(encode_png(pictures.back(), 1));
    }
    // Sized before the threads start, so that the vector never reallocates under them. Each thread
    // writes only its own element and reads a picture nobody changes, so no lock is needed; i is
    // captured by value because the loop moves on while the threads run.
    std::vector<std::vector<std::uint8_t>> got(pictures.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) got[i] = encode_png(pictures[i]);
        });
    // The joins must come before the comparison, which reads what the threads wrote.
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < pictures.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << i;
}

class PngFile : public ::testing::Test {
protected:
    std::filesystem::path folder;
    void SetUp() override {
        // The random number keeps test processes running side by side out of each other's folders.
        // TearDown also runs after a failed assertion, so the folder goes either way.
        folder = std::filesystem::temp_directory_path() /
                 ("orvex_png_test_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(PngFile, ReplacesAnExistingFileWithTheEncodedBytes) {
    const std::filesystem::path path = folder / "capture.png";
    // The old file is 1 MiB, far more than the 33 * 21 * 3 = 2079 bytes of pixels, so any tail
    // left from it would show in the comparison. The temporary stream closes at the end of this
    // statement, before the encoder opens the path.
    std::ofstream(path, std::ios::binary) << std::string(1 << 20, 'x');
    const Picture picture = random_picture(33, 21, 5);
    write_png_file(picture, path);
    EXPECT_EQ(read_file_bytes(path), encode_png(picture));
}

TEST_F(PngFile, UnwritablePathThrowsSystemError) {
    const Picture picture = random_picture(4, 4, 6);
    // The parent folder "missing" is never created, so the file can't be opened there.
    EXPECT_THROW(write_png_file(picture, folder / "missing" / "capture.png"), std::system_error);
    EXPECT_THROW(write_png_file(picture, folder), std::system_error) << "a folder, not a file";
}

}  // namespace
}  // namespace orvex
