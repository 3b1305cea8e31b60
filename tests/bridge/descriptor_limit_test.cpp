// The bridge in a process of its own whose descriptors run out: a crowd of idle
// connections, refilled as the bridge closes them, must not keep /status waiting.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "orvex_render/base/console.h"
#include "orvex_render/bridge/http_bridge.h"
#include "tests/bridge/bridge_fixture.h"

namespace orvex::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr rlim_t DESCRIPTOR_LIMIT = 256;
constexpr int IDLE_CONNECTIONS = 400;

// A bridge in a child process with DESCRIPTOR_LIMIT descriptors, killed on every way
// out of the test.
class LimitedBridge {
public:
    LimitedBridge() {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) throw std::system_error(errno, std::system_category(), "pipe");
        child_ = fork();
        if (child_ == 0) serve_in_child(pipe_ends[1]);
        ::close(pipe_ends[1]);
        if (read(pipe_ends[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        ::close(pipe_ends[0]);
    }
    ~LimitedBridge() {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    LimitedBridge(const LimitedBridge&) = delete;
    LimitedBridge& operator=(const LimitedBridge&) = delete;

    std::uint16_t port() const { return port_; }

private:
    [[noreturn]] static void serve_in_child(int port_out) {
        const rlimit limit{DESCRIPTOR_LIMIT, DESCRIPTOR_LIMIT};
        setrlimit(RLIMIT_NOFILE, &limit);
        CaptureSlot slot;
        StreamConsole quiet{nullptr, "\n"};
        HttpBridge bridge{
            slot, no_window_recapture, quiet, {.port = 0, .allowed_origins = {}, .limits = {}}};
        const std::uint16_t port = bridge.port();
        if (write(port_out, &port, sizeof port) != sizeof port) _exit(1);
        bridge.serve();
        _exit(0);
    }

    pid_t child_ = -1;
    std::uint16_t port_ = 0;
};

bool still_open(LoopbackClient& client) {
    client.set_timeout(0ms);
    char scratch[16];
    try {
        return client.receive(scratch) > 0;
    } catch (const std::system_error& e) {
        return e.code() == std::errc::timed_out;
    }
}

TEST(BridgeOutOfDescriptors, StatusStillAnswersWithinASecond) {
    const LimitedBridge bridge;
    ASSERT_NE(bridge.port(), 0);
    std::atomic<bool> done{false};
    std::atomic<int> refills{0};
    // Connections wait in the listener's queue whether or not the bridge has a
    // descriptor for them; each that the bridge closes comes back at once.
    std::thread crowd{[&] {
        std::vector<LoopbackClient> idle;
        for (int i = 0; i < IDLE_CONNECTIONS; ++i) idle.emplace_back(bridge.port());
        while (!done) {
            for (LoopbackClient& client : idle) {
                if (still_open(client)) continue;
                client = LoopbackClient{bridge.port()};
                ++refills;
            }
            std::this_thread::sleep_for(5ms);
        }
    }};
    std::this_thread::sleep_for(1s);
    const std::string request =
        "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge.port()) + "\r\n\r\n";
    std::vector<double> seconds;
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point asked = Clock::now();
        std::string answer;
        try {
            LoopbackClient client{bridge.port()};
            client.set_timeout(5s);
            client.send_all(request);
            answer = read_to_end(client);
        } catch (const std::system_error& e) {
            answer = e.what();
        }
        seconds.push_back(std::chrono::duration<double>(Clock::now() - asked).count());
        EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "{\"ready\":false,\"ts\":0}");
        std::this_thread::sleep_for(200ms);
    }
    done = true;
    crowd.join();
    // The bridge was at its limit: it had to close idle ones to take the probes in.
    EXPECT_GT(refills, 0);
    for (const double s : seconds) EXPECT_LT(s, 1.0);
    RecordProperty("status_ms_worst",
                   std::to_string(*std::max_element(seconds.begin(), seconds.end()) * 1000));
}

}  // namespace
}  // namespace orvex::testing
