// The bridge among clients that misbehave or crowd it: idle connections by the
// hundred, heads as large as allowed, clients that read their answer slowly or
// never, clients that leave before their turn, and recaptures asked all at once.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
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
bool closed_by_bridge(net::Socket& client, std::chrono::milliseconds wait) {
    client.set_receive_timeout(wait);
    char chunk[64 * 1024];
    try {
        while (client.receive(chunk) > 0) {
        }
        return true;
    } catch (const std::system_error& e) {
        // The receive time-out ran out: still open.
        return e.code().value() != EAGAIN && e.code().value() != EWOULDBLOCK;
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

// A recapture that the test holds until it lets go, counting every one.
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
    start(no_window_recapture, {.allowed_origins = {}, .head_timeout = 2s});
    std::vector<net::Socket> idle;
    for (int i = 0; i < 600; ++i) idle.push_back(open());
    net::Socket half = open();
    half.send_all("GET /status HTTP/1.1\r\nHost: " + host() + "\r\n");
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(ask(STATUS_REQUEST), JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}");
    EXPECT_LT(seconds_since(asked), 1.5);
    // The head time-out counts from when the bridge took the connection in.
    EXPECT_TRUE(closed_by_bridge(half, 5s));
    EXPECT_TRUE(closed_by_bridge(idle.back(), 1s));
}

TEST_F(CrowdedBridge, AtTheBoundTheConnectionIdleLongestMakesRoom) {
    start(no_window_recapture, {.allowed_origins = {}, .max_connections = 8});
    // One that has sent part of its head, then seven that have sent nothing, the
    // oldest of them first: the oldest silent one goes, not the one that spoke.
    net::Socket half = open();
    half.send_all("GET /status HTTP/1.1\r\n");
    std::this_thread::sleep_for(100ms);
    std::vector<net::Socket> silent;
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
    start(no_window_recapture, {.allowed_origins = {}, .head_timeout = 60s});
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
    start(no_window_recapture, {.allowed_origins = {}, .answer_timeout = 1500ms});
    net::Socket never_reads = open();
    never_reads.send_all("GET /capture HTTP/1.1\r\n\r\n");
    // Takes a little every so often: each piece would restart a time-out per send.
    std::atomic<std::size_t> slow_got{0};
    std::atomic<double> slow_ended_after{0};
    std::thread slow_reader{[&] {
        net::Socket client = open();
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
    expected_error_lines = 2;
    for (const std::string& line : err.lines())
        EXPECT_EQ(line, "Orvex: bridge request failed: send timed out");
}

TEST_F(CrowdedBridge, ClientsGoneBeforeTheirTurnHaveNothingRun) {
    HeldCapture held;
    start(held.recapture(slot));
    std::string first_answer;
    std::thread first{[&] { first_answer = ask(RECAPTURE_REQUEST); }};
    held.wait_until_started(1);
    // While the first recapture runs: one client resets, one closes, one waits.
    net::Socket resets = open();
    resets.send_all(RECAPTURE_REQUEST);
    net::Socket closes = open();
    closes.send_all(RECAPTURE_REQUEST);
    std::this_thread::sleep_for(50ms);
    resets.abort();
    closes.close();
    net::Socket waits = open();
    waits.send_all("POST /recapture HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc");
    held.release();
    first.join();
    EXPECT_EQ(first_answer, JSON_200 + cors() + "\r\n{\"ok\":true}");
    EXPECT_EQ(read_to_end(waits), JSON_200 + cors() + "\r\n{\"ok\":true}");
    EXPECT_EQ(held.started(), 2);  // the first and the one that waited
}

TEST_F(CrowdedBridge, RecapturesWaitingWhenOneBeginsShareIt) {
    HeldCapture held;
    start(held.recapture(slot), {.allowed_origins = {TAVREL, "http://localhost:5173"}});
    std::string first_answer;
    std::thread first{[&] { first_answer = ask(RECAPTURE_REQUEST); }};
    held.wait_until_started(1);
    // All of these arrive while the first capture runs, so the next one is fresh
    // for every one of them; each is answered for its own origin.
    std::vector<net::Socket> waiting;
    for (int i = 0; i < 6; ++i) {
        waiting.push_back(open());
        waiting.back().send_all(i % 2 == 0 ? RECAPTURE_REQUEST
                                           : "POST /recapture HTTP/1.1\r\n"
                                             "Origin: http://localhost:5173\r\n\r\n");
    }
    net::Socket status = open();
    status.send_all(STATUS_REQUEST);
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
    EXPECT_EQ(read_to_end(status), JSON_200 + cors() + "\r\n{\"ready\":true,\"ts\":1700000000}");
    EXPECT_EQ(held.started(), 2);
    // A recapture asked after those began is not folded into one already done.
    EXPECT_EQ(ask(RECAPTURE_REQUEST), JSON_200 + cors() + "\r\n{\"ok\":true}");
    EXPECT_EQ(held.started(), 3);
}

}  // namespace
}  // namespace orvex::testing
