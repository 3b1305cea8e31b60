// The bridge in a process of its own whose descriptors run out: a crowd of idle
// connections, refilled as the bridge closes them, must not keep /status waiting.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/bridge/bridge_fixture.h"

namespace orvex::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr rlim_t DESCRIPTOR_LIMIT = 256;
constexpr int IDLE_CONNECTIONS = 400;
const std::string JSON_200 = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n";

// The browser tests' bridge_server in a child process with DESCRIPTOR_LIMIT
// descriptors (a process of its own: the limit is per process), killed on every way
// out of the test.
class LimitedBridge {
public:
    LimitedBridge() {
        int to_child[2];
        int from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0)
            throw std::system_error(errno, std::system_category(), "pipe");
        child_ = fork();
        if (child_ == 0) {
            // Only what is safe between fork and exec.
            const rlimit limit{DESCRIPTOR_LIMIT, DESCRIPTOR_LIMIT};
            setrlimit(RLIMIT_NOFILE, &limit);
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            execl(ORVEX_TEST_BRIDGE_SERVER, ORVEX_TEST_BRIDGE_SERVER, "http://localhost:1/",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        stdin_ = to_child[1];
        // Its first line: "port N".
        std::string line;
        char c = 0;
        while (read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(from_child[0]);
        if (line.rfind("port ", 0) == 0)
            port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
    }
    ~LimitedBridge() {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        ::close(stdin_);
    }
    LimitedBridge(const LimitedBridge&) = delete;
    LimitedBridge& operator=(const LimitedBridge&) = delete;

    std::uint16_t port() const { return port_; }

private:
    pid_t child_ = -1;
    int stdin_ = -1;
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
        EXPECT_EQ(answer.rfind(JSON_200, 0), 0u) << answer;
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
