#include "orvex_render/launcher/normal_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "orvex_render/bridge/socket.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/recording_console.h"

namespace orvex::testing {
namespace {

using namespace std::chrono_literals;

const std::string CAPTURED = "Orvex: captured ArchiCAD view (4x3 px)";
const std::string WATCHING = "Orvex: watching for ArchiCAD to open\xE2\x80\xA6";
const std::vector<std::string> ANNOUNCED = {
    "Orvex: Tavrel opened in your browser.",
    "       Change your ArchiCAD view, then click 'Re-capture from ArchiCAD' in Tavrel.",
    "       Press Ctrl+C here to stop.",
};
const std::vector<std::string> STOPPED = {"", "Orvex: stopped."};

std::string not_detected(const std::string& reason) {
    return "Orvex: ArchiCAD not detected yet (" + reason +
           ") \xE2\x80\x94 Tavrel will open and wait for it.";
}

std::string bridge_line(std::uint16_t port) {
    return "Orvex: bridge running on http://127.0.0.1:" + std::to_string(port);
}

std::string status_body(std::uint16_t port) {
    net::Socket client = net::connect_loopback(port);
    client.set_receive_timeout(std::chrono::seconds{10});
    client.send_all("GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    const std::string answer = read_to_end(client);
    return answer.substr(answer.find("\r\n\r\n") + 4);
}

// A normal run on a free port whose Ctrl+C the test presses once the wait has begun,
// after asking the bridge for its status.
class NormalRunTest : public ::testing::Test {
protected:
    FakeWindowSystem desk;
    RecordingConsole out;
    RecordingConsole err;
    std::unique_ptr<StopEvent> ctrl_c = std::make_unique<StopEvent>();
    std::thread presser;
    std::atomic<std::uint16_t> port{0};
    std::string status_in_the_wait;
    std::atomic<int> captures{0};
    int captures_before_ctrl_c = 1;

    int run(std::function<CaptureOutcome()> capture, std::uint16_t listen_on = 0) {
        const int status = run_normal(NormalRun{
            .ws = desk,
            .out = out,
            .err = err,
            .capture =
                [this, capture] {
                    ++captures;
                    return capture();
                },
            .base_folder = ::testing::TempDir(),
            .arm_ctrl_c =
                [this] {
                    presser = std::thread{[this] {
                        status_in_the_wait = status_body(bridge_port());
                        const auto give_up = std::chrono::steady_clock::now() + 10s;
                        while (captures < captures_before_ctrl_c &&
                               std::chrono::steady_clock::now() < give_up)
                            std::this_thread::sleep_for(1ms);
                        ctrl_c->set();
                    }};
                },
            .ctrl_c = *ctrl_c,
            .port = listen_on,
        });
        if (presser.joinable()) presser.join();
        return status;
    }

    // The port the run announced; the test reads it off the console.
    std::uint16_t bridge_port() {
        for (const std::string& line : out.lines()) {
            const std::string prefix = "Orvex: bridge running on http://127.0.0.1:";
            if (line.rfind(prefix, 0) == 0)
                return static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
        }
        ADD_FAILURE() << "no bridge line";
        return 0;
    }

    std::vector<std::string> expected(std::vector<std::string> head, bool watching) {
        head.push_back(bridge_line(bridge_port()));
        if (watching) head.push_back(WATCHING);
        head.insert(head.end(), ANNOUNCED.begin(), ANNOUNCED.end());
        head.insert(head.end(), STOPPED.begin(), STOPPED.end());
        return head;
    }
};

TEST_F(NormalRunTest, CapturedAtStartUpServesTheCaptureAndStartsNoWatcher) {
    EXPECT_EQ(run([] { return CaptureOutcome{small_picture(), {}}; }), 0);
    EXPECT_EQ(out.lines(), expected({CAPTURED}, false));
    EXPECT_EQ(captures, 1);
    EXPECT_NE(status_in_the_wait.find("{\"ready\":true,"), std::string::npos) << status_in_the_wait;
    EXPECT_TRUE(err.lines().empty());

    const std::vector<std::u16string> urls = desk.opened_urls();
    ASSERT_EQ(urls.size(), 1u);
    const std::string url(urls[0].begin(), urls[0].end());
    EXPECT_NE(url.find("_port=" + std::to_string(bridge_port())), std::string::npos) << url;
}

TEST_F(NormalRunTest, WithoutCaptureTheWatcherRunsUntilTheStop) {
    struct Case {
        std::string reason;
        std::string shown;
    };
    for (const Case& c : {Case{"no_window", "no_window"}, Case{"", "unknown"}}) {
        SCOPED_TRACE(c.shown);
        out.clear();
        ctrl_c = std::make_unique<StopEvent>();
        captures = 0;
        captures_before_ctrl_c = 2;  // the start-up capture and the watcher's first attempt
        const std::string reason = c.reason;
        EXPECT_EQ(run([reason] { return CaptureOutcome{std::nullopt, reason}; }), 0);
        EXPECT_EQ(out.lines(), expected({not_detected(c.shown)}, true));
        EXPECT_GE(captures, 2);
        EXPECT_NE(status_in_the_wait.find("{\"ready\":false,\"ts\":0}"), std::string::npos)
            << status_in_the_wait;
    }
}

TEST_F(NormalRunTest, PortInUseEndsTheRunBeforeAnythingIsAnnounced) {
    const net::Listener taken{0};
    EXPECT_THROW(run(
                     [] {
                         return CaptureOutcome{std::nullopt, "no_window"};
                     },
                     taken.port()),
                 std::system_error);
    EXPECT_EQ(out.lines(), std::vector<std::string>{not_detected("no_window")});
    EXPECT_EQ(captures, 1);
    EXPECT_TRUE(desk.opened_urls().empty());
}

TEST_F(NormalRunTest, StopWaitsForTheWatchersAttemptInHand) {
    std::atomic<int> in_hand{0};
    std::atomic<bool> attempt_ended{false};
    captures_before_ctrl_c = 2;
    EXPECT_EQ(run([&] {
                  if (captures > 1) {
                      ++in_hand;
                      std::this_thread::sleep_for(300ms);
                      attempt_ended = true;
                      --in_hand;
                  }
                  return CaptureOutcome{std::nullopt, "no_window"};
              }),
              0);
    EXPECT_TRUE(attempt_ended);
    EXPECT_EQ(in_hand, 0);
    EXPECT_EQ(out.lines(), expected({not_detected("no_window")}, true));
}

}  // namespace
}  // namespace orvex::testing
