// The bridge among clients that misbehave or crowd it: idle connections by the
// hundred, heads as large as allowed, clients that read their answer slowly or
// never, clients that leave before their turn, and recaptures asked all at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "orvex_render/bridge/http_bridge.h"
#include "orvex_render/bridge/http_request.h"
#include "orvex_render/picture/png_encoder.h"
#include "tests/bridge/bridge_fixture.h"

namespace orvex::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string STATUS_REQUEST = "GET /status HTTP/1.1\r\n\r\n";
const std::string RECAPTURE_REQUEST = "POST /recapture HTTP/1.1\r\n\r\n";
const std::string JSON_200 = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n";

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// True when the bridge has closed the connection (its end, or a reset) within
// `wait`; what it sent before is read away.
bool closed_by_bridge(LoopbackClient& client, std::chrono::milliseconds wait) {
    client.set_timeout(wait);
    char chunk[64 * 1024];
    try {
        while (client.receive(chunk) > 0) {
        }
        return true;
    } catch (const std::system_error& e) {
        // The receive time-out ran out: still open.
        return e.code() != std::errc::timed_out;
    }
}

// A picture whose PNG is many megabytes, more than loopback buffers hold.
Picture noise_picture(int width, int height) {
    Picture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : picture.rgb) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return picture;
}

// A recapture that the test holds until it lets go, counting every one; each
// stores small_picture().
class HeldCapture {
public:
    RecaptureOperation recapture(CaptureSlot& slot) {
        return [this, &slot] {
            {
                std::unique_lock lock{mutex_};
                ++started_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
            slot.store(small_picture());
            return RecaptureResult{true, {}};
        };
    }
    void wait_until_started(int count) {
        std::unique_lock lock{mutex_};
        ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return started_ >= count; }));
    }
    void release() {
        const std::lock_guard lock{mutex_};
        released_ = true;
        changed_.notify_all();
    }
    int started() {
        const std::lock_guard lock{mutex_};
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool released_ = false;
};

using CrowdedBridge = BridgeTest;

TEST_F(CrowdedBridge, IdleConnectionsBeyondTheBoundDoNotHoldUpARequest) {
    start(no_window_recapture, {.allowed_origins = {}, .limits = {.head_time = 2s}});
    std::vector<LoopbackClient> idle;
    for (int i = 0; i < 600; ++i) idle.push_back(open());
    LoopbackClient half = open();
    half.send_all("GET /status HTTP/1.1\r\nHost: " + host() + "\r\n");
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(ask(STATUS_REQUEST), JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}");
    EXPECT_LT(seconds_since(asked), 1.5);
    // The head time-out counts from when the bridge took the connection in.
    EXPECT_TRUE(closed_by_bridge(half, 5s));
    EXPECT_TRUE(closed_by_bridge(idle.back(), 1s));
}

TEST_F(CrowdedBridge, AtTheBoundTheConnectionIdleLongestMakesRoom) {
    start(no_window_recapture, {.allowed_origins = {}, .limits = {.open_connections = 8}});
    // One that has sent part of its head, then seven that have sent nothing, the
    // oldest of them first: the oldest silent one goes, not the one that spoke.
    LoopbackClient half = open();
    half.send_all("GET /status HTTP/1.1\r\n");
    std::this_thread::sleep_for(100ms);
    std::vector<LoopbackClient> silent;
    for (int i = 0; i < 7; ++i) {
        silent.push_back(open());
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ask(STATUS_REQUEST), JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}");
    EXPECT_TRUE(closed_by_bridge(silent.front(), 2s));
    for (std::size_t i = 1; i < silent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(closed_by_bridge(silent[i], 50ms));
    }
    half.send_all("\r\n");
    EXPECT_EQ(read_to_end(half), JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}");
}

// A head that fills exactly MAX_HEAD_BYTES (with its blank line) plus `more` bytes
// in its last header line.
std::string head_of_bound_size(std::size_t more = 0) {
    std::string head = STATUS_REQUEST.substr(0, STATUS_REQUEST.size() - 2);
    const std::string field_line = "X: " + std::string(32000, 'a') + "\r\n";
    while (MAX_HEAD_BYTES - head.size() > 2 * field_line.size()) head += field_line;
    head += "X: " + std::string(MAX_HEAD_BYTES - head.size() - 7 + more, 'a') + "\r\n";
    return head + "\r\n";
}

TEST_F(CrowdedBridge, HeadsAreBoundedAtOneMebibyteInAll) {
    // The verdicts are the point here, not the time-out, which a crowd of large heads
    // can outlast under a sanitizer on a busy machine.
    start(no_window_recapture, {.allowed_origins = {}, .limits = {.head_time = 60s}});
    const std::string too_large =
        "HTTP/1.0 431 Request Header Fields Too Large\r\n"
        "Content-Length: 0\r\n\r\n";
    ASSERT_EQ(head_of_bound_size().size(), MAX_HEAD_BYTES);
    EXPECT_EQ(ask(head_of_bound_size()), JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}");
    EXPECT_EQ(ask(head_of_bound_size(1)), too_large);

    // Many at once: the memory for unfinished heads is shared out, and every one of
    // them still gets its verdict while a small request goes through.
    // Twice as many as may grow past their own share at once.
    std::vector<std::string> answers(16);
    std::vector<std::thread> senders;
    for (std::string& answer : answers)
        senders.emplace_back([&] {
            try {
                answer = ask(head_of_bound_size(1));
            } catch (const std::system_error& e) {
                answer = e.what();
            }
        });
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(ask(STATUS_REQUEST), JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}");
    EXPECT_LT(seconds_since(asked), 2.0);
    for (std::thread& sender : senders) sender.join();
    for (const std::string& answer : answers) EXPECT_EQ(answer, too_large);
}

TEST_F(CrowdedBridge, AnAnswerHasOneDeadlineInAllAndHoldsUpNobody) {
    store_ts = 1700000000;
    slot.store(noise_picture(3000, 2500));
    const std::size_t png_size = slot.read().png_bytes->size();
    start(no_window_recapture, {.allowed_origins = {}, .limits = {.answer_time = 1500ms}});
    LoopbackClient never_reads = open();
    never_reads.send_all("GET /capture HTTP/1.1\r\n\r\n");
    // Takes a little every so often: each piece would restart a time-out per send.
    std::atomic<std::size_t> slow_got{0};
    std::atomic<double> slow_ended_after{0};
    std::thread slow_reader{[&] {
        LoopbackClient client = open();
        const Clock::time_point started = Clock::now();
        client.send_all("GET /capture HTTP/1.1\r\n\r\n");
        char piece[2048];
        try {
            while (const std::size_t got = client.receive(piece)) {
                slow_got += got;
                std::this_thread::sleep_for(20ms);
            }
        } catch (const std::system_error&) {
        }
        slow_ended_after = seconds_since(started);
    }};
    std::this_thread::sleep_for(200ms);
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(ask(STATUS_REQUEST), JSON_200 + cors() + "\r\n{\"ready\":true,\"ts\":1700000000}");
    EXPECT_LT(seconds_since(asked), 0.5);
    slow_reader.join();
    EXPECT_LT(slow_got.load(), png_size);
    EXPECT_GT(slow_ended_after.load(), 1.0);
    EXPECT_LT(slow_ended_after.load(), 4.0);
    EXPECT_TRUE(closed_by_bridge(never_reads, 3s));
    served.reset();
    // Both time-outs are of one kind: the second is counted in the line that ends.
    expected_error_lines = 2;
    ASSERT_EQ(err.lines().size(), 2u);
    EXPECT_EQ(err.lines()[0], "Orvex: bridge request failed: send timed out");
    EXPECT_EQ(err.lines()[1].rfind("Orvex: bridge request failed: send timed out (and 1 more like "
                                   "it in ",
                                   0),
              0u)
        << err.lines()[1];
}

TEST_F(CrowdedBridge, ClientsGoneBeforeTheirTurnHaveNothingRun) {
    HeldCapture held;
    start(held.recapture(slot));
    std::string first_answer;
    std::thread first{[&] { first_answer = ask(RECAPTURE_REQUEST); }};
    held.wait_until_started(1);
    // While the first recapture runs: twenty clients reset, one closes, one waits.
    // A close reads like the end of a request (printf | ncat ends its side so), so
    // that one is served; the resets are not.
    std::vector<LoopbackClient> resets;
    for (int i = 0; i < 20; ++i) {
        resets.push_back(open());
        resets.back().send_all(RECAPTURE_REQUEST);
    }
    LoopbackClient closes = open();
    closes.send_all(RECAPTURE_REQUEST);
    std::this_thread::sleep_for(50ms);
    for (LoopbackClient& client : resets) client.abort();
    closes.close();
    LoopbackClient waits = open();
    waits.send_all("POST /recapture HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc");
    std::this_thread::sleep_for(50ms);
    held.release();
    first.join();
    EXPECT_EQ(first_answer, JSON_200 + cors() + "\r\n{\"ok\":true}");
    EXPECT_EQ(read_to_end(waits), JSON_200 + cors() + "\r\n{\"ok\":true}");
    EXPECT_EQ(held.started(), 2);  // the first, and one for those that stayed
}

TEST_F(CrowdedBridge, RecapturesWaitingWhenOneBeginsShareIt) {
    HeldCapture held;
    start(held.recapture(slot),
          {.allowed_origins = {TAVREL, "http://localhost:5173"}, .limits = {}});
    std::string first_answer;
    std::thread first{[&] { first_answer = ask(RECAPTURE_REQUEST); }};
    held.wait_until_started(1);
    // All of these arrive while the first capture runs, so the next one is fresh
    // for every one of them; each is answered for its own origin.
    std::vector<LoopbackClient> waiting;
    for (int i = 0; i < 6; ++i) {
        waiting.push_back(open());
        waiting.back().send_all(i % 2 == 0 ? RECAPTURE_REQUEST
                                           : "POST /recapture HTTP/1.1\r\n"
                                             "Origin: http://localhost:5173\r\n\r\n");
    }
    // Answered from the slot at once, while the capture runs.
    EXPECT_EQ(ask(STATUS_REQUEST), JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}");
    std::this_thread::sleep_for(100ms);
    held.release();
    first.join();
    EXPECT_EQ(first_answer, JSON_200 + cors() + "\r\n{\"ok\":true}");
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(
            read_to_end(waiting[i]),
            JSON_200 + cors(i % 2 == 0 ? "*" : "http://localhost:5173") + "\r\n{\"ok\":true}");
    }
    EXPECT_EQ(held.started(), 2);
    // A recapture asked after those began is not folded into one already done.
    EXPECT_EQ(ask(RECAPTURE_REQUEST), JSON_200 + cors() + "\r\n{\"ok\":true}");
    EXPECT_EQ(held.started(), 3);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class SlowCaptureBridge : public BridgeTest {
protected:
    // Seconds for one answer, asked afresh, whose body is expected_body.
    double answer_seconds(std::string_view request, std::string_view expected_body) {
        const Clock::time_point asked = Clock::now();
        const std::string answer = ask(request);
        const double seconds = seconds_since(asked);
        EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), expected_body);
        return seconds;
    }
};

// Captures take a while; /status and /capture are answered from the slot meanwhile.
TEST_F(SlowCaptureBridge, StatusAndCaptureAnswerAtOnceDuringABurstOfRecaptures) {
    store_ts = 1700000000;
    slot.store(small_picture());
    const std::vector<std::uint8_t> png_bytes = encode_png(small_picture());
    const std::string png{png_bytes.begin(), png_bytes.end()};
    std::atomic<int> captures{0};
    start([&] {
        ++captures;
        std::this_thread::sleep_for(400ms);
        return store_small_picture();
    });
    for (const int burst : {8, 64}) {
        SCOPED_TRACE(burst);
        const int captures_before = captures;
        std::vector<LoopbackClient> recaptures;
        for (int i = 0; i < burst; ++i) {
            recaptures.push_back(open());
            recaptures.back().send_all(RECAPTURE_REQUEST);
        }
        std::vector<double> seconds;
        for (int i = 0; i < 10; ++i) {
            seconds.push_back(answer_seconds(STATUS_REQUEST, "{\"ready\":true,\"ts\":1700000000}"));
            seconds.push_back(answer_seconds("GET /capture HTTP/1.1\r\n\r\n", png));
            std::this_thread::sleep_for(20ms);
        }
        for (LoopbackClient& client : recaptures)
            EXPECT_EQ(read_to_end(client), JSON_200 + cors() + "\r\n{\"ok\":true}");
        // The burst arrived while one capture ran or none: two captures at most serve it.
        EXPECT_LE(captures - captures_before, 2);
        EXPECT_LT(*std::max_element(seconds.begin(), seconds.end()), 0.25);
        RecordProperty("answer_ms_median_burst_" + std::to_string(burst),
                       std::to_string(median(seconds) * 1000));
        RecordProperty("answer_ms_max_burst_" + std::to_string(burst),
                       std::to_string(*std::max_element(seconds.begin(), seconds.end()) * 1000));
    }
}

TEST_F(SlowCaptureBridge, StopLetsTheRecaptureInHandAnswerAndIsPromptUnderLoad) {
    store_ts = 1700000000;
    slot.store(noise_picture(1500, 1300));
    HeldCapture held;
    start(held.recapture(slot));
    // One that never reads its large answer, a crowd of idle ones, a crowd of heads
    // half sent, and a recapture in hand.
    LoopbackClient never_reads = open();
    never_reads.send_all("GET /capture HTTP/1.1\r\n\r\n");
    std::vector<LoopbackClient> crowd;
    for (int i = 0; i < 200; ++i) {
        crowd.push_back(open());
        if (i % 2 == 0) crowd.back().send_all("GET /status HTTP/1.1\r\n");
    }
    std::string recapture_answer;
    std::thread recapture{[&] { recapture_answer = ask(RECAPTURE_REQUEST); }};
    held.wait_until_started(1);
    std::this_thread::sleep_for(100ms);
    std::thread releaser{[&] {
        std::this_thread::sleep_for(300ms);
        held.release();
    }};
    const Clock::time_point stopping = Clock::now();
    served.reset();
    const double stop_seconds = seconds_since(stopping);
    releaser.join();
    recapture.join();
    EXPECT_EQ(recapture_answer, JSON_200 + cors() + "\r\n{\"ok\":true}");
    EXPECT_GT(stop_seconds, 0.25);  // it waited for the capture in hand
    EXPECT_LT(stop_seconds, 2.0);
    RecordProperty("stop_ms", std::to_string(stop_seconds * 1000));
    EXPECT_TRUE(closed_by_bridge(never_reads, 1s));
    expected_error_lines = 1;
    EXPECT_EQ(err.lines().at(0), "Orvex: bridge request failed: send timed out");
}

// As printf 'GET /status HTTP/1.0\r\n\r\n' | ncat does: the request, then the end
// of the client's side, then the answer is read.
TEST_F(CrowdedBridge, ClientThatEndsItsSideAfterItsRequestGetsItsAnswer) {
    HeldCapture held;
    start(held.recapture(slot));
    for (const char* request : {"GET /status HTTP/1.0\r\n\r\n", "GET /status HTTP/1.1\r\n\r\n"}) {
        SCOPED_TRACE(request);
        LoopbackClient client = open();
        client.send_all(request);
        client.shutdown_send();
        EXPECT_EQ(read_to_end(client), JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}");
    }
    std::string first_answer;
    std::thread first{[&] { first_answer = ask(RECAPTURE_REQUEST); }};
    held.wait_until_started(1);
    std::vector<LoopbackClient> ended;
    for (int i = 0; i < 3; ++i) {
        ended.push_back(open());
        ended.back().send_all(i == 0 ? RECAPTURE_REQUEST
                                     : "POST /recapture HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}");
        ended.back().shutdown_send();
    }
    std::this_thread::sleep_for(100ms);
    held.release();
    first.join();
    EXPECT_EQ(first_answer, JSON_200 + cors() + "\r\n{\"ok\":true}");
    for (LoopbackClient& client : ended)
        EXPECT_EQ(read_to_end(client), JSON_200 + cors() + "\r\n{\"ok\":true}");
    EXPECT_EQ(held.started(), 2);  // the three that ended their side share one
}

// A local process keeps 600 sockets open that have each sent a byte: the bound is
// passed, and room is made from them, not from the work in progress beside them.
TEST_F(CrowdedBridge, MakingRoomSparesARequestInProgressAndAnAnswerGoingOut) {
    store_ts = 1700000000;
    slot.store(noise_picture(1500, 1300));
    const std::size_t png_size = slot.read().png_bytes->size();
    HeldCapture held;
    start(held.recapture(slot));
    // A download that pauses while the crowd comes, as a busy browser tab may.
    std::atomic<bool> download_paused{false};
    std::size_t downloaded = 0;
    std::string download_head;
    std::thread download{[&] {
        LoopbackClient client = open();
        client.send_all("GET /capture HTTP/1.1\r\n\r\n");
        char piece[64 * 1024];
        std::string all;
        try {
            all.append(piece, client.receive(piece));
            download_paused = true;
            std::this_thread::sleep_for(800ms);
            while (const std::size_t got = client.receive(piece)) all.append(piece, got);
        } catch (const std::system_error&) {
        }
        download_head = all.substr(0, all.find("\r\n\r\n") + 4);
        downloaded = all.size() - download_head.size();
    }};
    // A recapture whose capture runs meanwhile, and a request sent at a typing pace.
    std::string recapture_answer;
    std::thread recapture{[&] { recapture_answer = ask(RECAPTURE_REQUEST); }};
    held.wait_until_started(1);
    LoopbackClient slow = open();
    slow.send_all("GET /status HTTP/1.1\r\n");
    while (!download_paused) std::this_thread::sleep_for(1ms);

    std::vector<LoopbackClient> crowd;
    for (int i = 0; i < 600; ++i) {
        crowd.push_back(open());
        crowd.back().send_all("G");
        if (i == 300) slow.send_all("Host: " + host() + "\r\n");
    }
    std::this_thread::sleep_for(200ms);
    slow.send_all("\r\n");
    EXPECT_EQ(read_to_end(slow), JSON_200 + cors() + "\r\n{\"ready\":true,\"ts\":1700000000}");
    held.release();
    recapture.join();
    EXPECT_EQ(recapture_answer, JSON_200 + cors() + "\r\n{\"ok\":true}");
    download.join();
    EXPECT_EQ(download_head, "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n" + cors() +
                                 "Content-Length: " + std::to_string(png_size) + "\r\n\r\n");
    EXPECT_EQ(downloaded, png_size);
    // The crowd paid: the bound holds.
    std::size_t closed = 0;
    for (LoopbackClient& client : crowd) closed += closed_by_bridge(client, 0ms) ? 1 : 0;
    EXPECT_GE(closed, 600u - 512u);
}

// Dropped clients by the dozen: one line, then one that counts the rest.
TEST_F(CrowdedBridge, RepeatedFailuresCollapseIntoOneCountedLine) {
    store_ts = 1700000000;
    slot.store(noise_picture(1500, 1300));
    start(no_window_recapture, {.allowed_origins = {}, .limits = {.answer_time = 300ms}});
    std::vector<LoopbackClient> never_read;
    for (int i = 0; i < 12; ++i) {
        never_read.push_back(open());
        never_read.back().send_all("GET /capture HTTP/1.1\r\n\r\n");
    }
    // Past their deadline without reading a byte.
    std::this_thread::sleep_for(800ms);
    for (LoopbackClient& client : never_read) EXPECT_TRUE(closed_by_bridge(client, 5s));
    served.reset();
    expected_error_lines = 2;
    ASSERT_EQ(err.lines().size(), 2u);
    EXPECT_EQ(err.lines()[0], "Orvex: bridge request failed: send timed out");
    EXPECT_EQ(err.lines()[1].rfind(
                  "Orvex: bridge request failed: send timed out (and 11 more like it in ", 0),
              0u)
        << err.lines()[1];
}

}  // namespace
}  // namespace orvex::testing
