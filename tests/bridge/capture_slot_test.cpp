#include "orvex_render/bridge/capture_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "orvex_render/picture/png_encoder.h"

namespace orvex {
namespace {

Picture solid(int width, int height, std::uint8_t value) {
    return {width, height,
            std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, value)};
}

TEST(CaptureSlot, StartsEmptyWithTimeZero) {
    const CaptureSlot slot{[] { return std::int64_t{99}; }};
    EXPECT_TRUE(slot.empty());
    const SlotReading reading = slot.read();
    ASSERT_NE(reading.png_bytes, nullptr);
    EXPECT_TRUE(reading.png_bytes->empty());
    EXPECT_EQ(reading.capture_ts, 0);
}

TEST(CaptureSlot, StoresThePngWithTheClocksTime) {
    std::int64_t now = 1700000000;
    CaptureSlot slot{[&now] { return now; }};
    const Picture first = solid(3, 2, 10);
    slot.store(first);
    EXPECT_FALSE(slot.empty());
    const SlotReading taken = slot.read();
    EXPECT_EQ(*taken.png_bytes, encode_png(first));
    EXPECT_EQ(taken.capture_ts, 1700000000);

    // A reader keeps the bytes it took, whole, after a later store replaced them.
    now = 1700000007;
    const Picture second = solid(5, 5, 200);
    slot.store(second);
    EXPECT_EQ(*taken.png_bytes, encode_png(first));
    const SlotReading latest = slot.read();
    EXPECT_EQ(*latest.png_bytes, encode_png(second));
    EXPECT_EQ(latest.capture_ts, 1700000007);
}

TEST(CaptureSlot, WallClockGivesWholeUnixSeconds) {
    CaptureSlot slot;
    const std::int64_t before = unix_seconds_now();
    slot.store(solid(1, 1, 0));
    const std::int64_t after = unix_seconds_now();
    EXPECT_GE(slot.read().capture_ts, before);
    EXPECT_LE(slot.read().capture_ts, after);
    EXPECT_GT(before, 1600000000);  // seconds, not milliseconds or a zero clock
    EXPECT_LT(before, 100000000000);
}

// Each storing thread names the time of the picture it stores, so a reader can tell
// which bytes belong to which time.
thread_local std::int64_t storing_ts = 0;

// Two threads store (the watcher and a recapture may) while two read. Pictures large
// enough to be encoded in bands also have both stores share the encoder's threads.
TEST(CaptureSlot, ReadersNeverSeeATimeWithAnotherCapturesBytes) {
    struct Case {
        const char* name;
        int width;
        int height;
        int rounds;
    };
    const Case cases[] = {
        {"small pictures", 2, 2, 150},
        {"pictures encoded in bands on several threads", 400, 300, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int pictures = 8;
        std::map<std::int64_t, std::vector<std::uint8_t>> png_of_ts;
        std::vector<Picture> picture_of_ts(pictures + 1);
        for (int ts = 1; ts <= pictures; ++ts) {
            picture_of_ts[ts] = solid(c.width + ts, c.height, static_cast<std::uint8_t>(ts * 20));
            png_of_ts[ts] = encode_png(picture_of_ts[ts]);
        }
        CaptureSlot slot{[] { return storing_ts; }};
        std::atomic<bool> storing{true};
        std::atomic<int> mismatches{0};
        std::atomic<int> filled_reads{0};

        std::vector<std::thread> threads;
        for (int reader = 0; reader < 2; ++reader)
            threads.emplace_back([&] {
                while (storing) {
                    const SlotReading r = slot.read();
                    if (r.capture_ts == 0) {
                        if (!r.png_bytes->empty()) ++mismatches;
                        continue;
                    }
                    ++filled_reads;
                    if (*r.png_bytes != png_of_ts.at(r.capture_ts)) ++mismatches;
                }
            });
        std::vector<std::thread> storers;
        for (int offset = 0; offset < 2; ++offset)
            storers.emplace_back([&, offset] {
                for (int round = 0; round < c.rounds; ++round) {
                    storing_ts = (round * 2 + offset) % pictures + 1;
                    slot.store(picture_of_ts[storing_ts]);
                }
            });
        for (std::thread& t : storers) t.join();
        // Readers go on until they have seen filled readings too.
        while (filled_reads < 100) std::this_thread::yield();
        storing = false;
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
}  // namespace orvex
