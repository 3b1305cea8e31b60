/*
 * Drives run_normal as a whole, with a real bridge on the loopback address and real threads, but a
 * fake desktop, recorded consoles and a scripted capture. The run captures once, opens the bridge,
 * starts a watcher if that capture gave no picture, announces itself and waits for Ctrl+C. The
 * arm_ctrl_c hook lets the tests act during the run: the fixture starts a thread there that asks
 * the bridge for its status, waits until enough captures were made and sets the stop event. The
 * port is chosen by the system in most runs, so the tests learn it from the bridge line on the
 * console.
 */
#include "orvex_render/launcher/normal_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "orvex_render/bridge/socket.h"
#include "orvex_render/launcher/settings.h"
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

// Returns the body alone: the header ends with CR LF CR LF, the four bytes skipped here. The
// timeout keeps a silent bridge from holding the test for ever.
std::string status_body(std::uint16_t port) {
    LoopbackClient client{port};
    client.set_timeout(std::chrono::seconds{10});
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
    // Held by pointer so that a test with several runs can put in a new event, the old one having
    // been set by the run before.
    std::unique_ptr<StopEvent> ctrl_c = std::make_unique<StopEvent>();
    std::thread presser;
    std::atomic<std::uint16_t> port{0};
    // Written by the presser thread and read only after run() has joined it, so it needs no lock.
    std::string status_in_the_wait;
    // Atomic because the start-up capture and the watcher count on different threads while the
    // presser reads.
    std::atomic<int> captures{0};
    // How many captures the presser waits for. The start-up capture alone reaches 1, so by default
    // Ctrl+C follows the status request at once.
    int captures_before_ctrl_c = 1;
    std::filesystem::path
        folder;  // the base folder, with no render_url.txt unless a test writes one

    void SetUp() override {
        folder = std::filesystem::path{::testing::TempDir()} /
                 ("orvex_normal_run_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Port 0 lets the system pick a free one, so tests running side by side do not collide.
    int run(std::function<CaptureOutcome()> capture, std::uint16_t listen_on = 0) {
        const int status = run_normal(NormalRun{
            .ws = desk,
            .out = out,
            .err = err,
            .capture =
                [this, capture] {
                    // Counted before the call, so the callable can tell the start-up attempt,
                    // which sees 1, from the watcher's, which see 2 and more.
                    ++captures;
                    return capture();
                },
            .base_folder = folder,
            .arm_ctrl_c =
                [this] {
                    // Needs a thread of its own, because run_normal goes on to its wait only after
                    // this hook has returned.
                    presser = std::thread{[this] {
                        // The bridge line must be on the console by now, as the port is read from
                        // it.
                        status_in_the_wait = status_body(bridge_port());
                        // After 10 s the stop is pressed anyway, so a watcher that never tries
                        // fails the count in the test instead of hanging it.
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
        // An exception from run_normal skips this join. A test that expects one through run() must
        // therefore have it thrown before arm_ctrl_c starts the thread, since destroying a
        // std::thread that is still joinable ends the program.
        if (presser.joinable()) presser.join();
        return status;
    }

    // The port the run announced; the test reads it off the console.
    std::uint16_t bridge_port() {
        // Takes the first bridge line it finds, so a test with several runs must clear the console
        // in between or it gets the port of an earlier run.
        for (const std::string& line : out.lines()) {
            const std::string prefix = "Orvex: bridge running on http://127.0.0.1:";
            if (line.rfind(prefix, 0) == 0)
                return static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
        }
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // 0 handed back.
        ADD_FAILURE() << "no bridge line";
        return 0;
    }

    // To be called after run(), since it takes the port from the console. The head is what the
    // start-up capture told, which comes before the bridge line.
    std::vector<std::string> expected(std::vector<std::string> head, bool watching) {
        head.push_back(bridge_line(bridge_port()));
        if (watching) head.push_back(WATCHING);
        head.insert(head.end(), ANNOUNCED.begin(), ANNOUNCED.end());
        head.insert(head.end(), STOPPED.begin(), STOPPED.end());
        return head;
    }
};

// With a picture in hand there is nothing to watch for, so the count stays at 1 and the watching
// line is absent.
TEST_F(NormalRunTest, CapturedAtStartUpServesTheCaptureAndStartsNoWatcher) {
    EXPECT_EQ(run([] { return CaptureOutcome{small_picture(), {}}; }), 0);
    EXPECT_EQ(out.lines(), expected({CAPTURED}, false));
    EXPECT_EQ(captures, 1);
    EXPECT_NE(status_in_the_wait.find("{\"ready\":true,"), std::string::npos) << status_in_the_wait;
    EXPECT_TRUE(err.lines().empty());

    const std::vector<std::u16string> urls = desk.opened_urls();
    ASSERT_EQ(urls.size(), 1u);
    // Narrowing each UTF-16 unit to a char keeps the text whole because this address is plain
    // ASCII.
    const std::string url(urls[0].begin(), urls[0].end());
    EXPECT_NE(url.find("_port=" + std::to_string(bridge_port())), std::string::npos) << url;
}

TEST_F(NormalRunTest, WithoutCaptureTheWatcherRunsUntilTheStop) {
    struct Case {
        std::string reason;
        std::string shown;
    };
    // A capture that fails without giving a reason is shown as "unknown", so the brackets in the
    // line are not left empty.
    for (const Case& c : {Case{"no_window", "no_window"}, Case{"", "unknown"}}) {
        SCOPED_TRACE(c.shown);
        // Both cases share one fixture. The first run has left its lines on the console, its event
        // set and its count raised, and all three must be put back before the next.
        out.clear();
        ctrl_c = std::make_unique<StopEvent>();
        captures = 0;
        captures_before_ctrl_c = 2;  // the start-up capture and the watcher's first attempt
        const std::string reason = c.reason;
        EXPECT_EQ(run([reason] { return CaptureOutcome{std::nullopt, reason}; }), 0);
        EXPECT_EQ(out.lines(), expected({not_detected(c.shown)}, true));
        // At least 2 and not exactly 2, as the watcher may try again before the stop reaches it.
        EXPECT_GE(captures, 2);
        EXPECT_NE(status_in_the_wait.find("{\"ready\":false,\"ts\":0}"), std::string::npos)
            << status_in_the_wait;
    }
}

// Standard output keeps its fixed announcement whatever the launcher did; standard
// error tells what went wrong with the settings file or the launch.
TEST_F(NormalRunTest, SettingsAndLaunchTroubleAreToldOnStandardError) {
    struct Case {
        const char* name;
        std::string file;  // "" for no render_url.txt
        std::intptr_t shell_result;
        std::string launched_prefix;  // "" when nothing is handed to the shell
        std::vector<std::string> errors;
    };
    const std::string built_in = DEFAULT_RENDER_URL + "?_arch=1&_port=";
    // A shell result of 42 is a success, 5 a failure. The byte order mark and the line end around
    // a good address are dropped. A file that is not UTF-8 falls back to the built-in address,
    // which is opened; a readable file with an unusable address opens nothing and does not fall
    // back.
    const Case cases[] = {
        {"no file", "", 42, built_in, {}},
        {"good address",
         "\xEF\xBB\xBFhttps://a.test/r\r\n",
         42,
         "https://a.test/r?_arch=1&_port=",
         {}},
        {"not UTF-8",
         "https://a.test/\xFF",
         42,
         built_in,
         {"Orvex: render_url.txt is not valid UTF-8 text; the built-in address " +
          DEFAULT_RENDER_URL + " is used instead."}},
        {"no web address",
         "file:///C:/x",
         42,
         "",
         {"Orvex: the address in render_url.txt, \"file:///C:/x\", is not an http:// or "
          "https:// address; the browser is not opened."}},
        {"NUL inside",
         std::string("https://a.test/\0x", 17),
         42,
         "",
         {"Orvex: the address in render_url.txt holds the control character U+0000 at byte 16; "
          "the browser is not opened."}},
        {"the system fails",
         "https://a.test/r",
         5,
         "https://a.test/r?_arch=1&_port=",
         {"Orvex: the system could not open the browser at the address in render_url.txt "
          "(ShellExecuteW returned 5); open this address yourself: "
          "https://a.test/r?_arch=1&_port="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the file of the case before; remove() does not mind that there is none in
        // the first.
        std::filesystem::remove(folder / "render_url.txt");
        // Writing by size keeps the NUL that one case holds, and binary mode keeps its line ends
        // as they are.
        if (!c.file.empty())
            std::ofstream(folder / "render_url.txt", std::ios::binary)
                .write(c.file.data(), static_cast<std::streamsize>(c.file.size()));
        out.clear();
        err.clear();
        ctrl_c = std::make_unique<StopEvent>();
        captures = 0;
        desk.shell_execute_result = c.shell_result;
        // The desk serves all the cases and keeps its list of urls, so only the increase counts. A
        // launch that failed is on the list too, as the last case expects.
        const std::size_t opened_before = desk.opened_urls().size();

        EXPECT_EQ(run([] { return CaptureOutcome{small_picture(), {}}; }), 0);
        EXPECT_EQ(out.lines(), expected({CAPTURED}, false));

        const std::vector<std::u16string> urls = desk.opened_urls();
        if (c.launched_prefix.empty()) {
            EXPECT_EQ(urls.size(), opened_before);
        } else {
            ASSERT_EQ(urls.size(), opened_before + 1);
            const std::string url(urls.back().begin(), urls.back().end());
            EXPECT_EQ(url.rfind(c.launched_prefix, 0), 0u) << url;
        }
        const std::vector<std::string> errors = err.lines();
        ASSERT_EQ(errors.size(), c.errors.size());
        // Compared as beginnings, because the last case's line ends in a url whose port is known
        // only while running.
        for (std::size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(errors[i].rfind(c.errors[i], 0), 0u) << errors[i];
    }
}

// The start-up capture comes before the bridge, so its line is already out when the error leaves
// the run. The browser comes after the bridge, so no url has been opened.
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
    EXPECT_TRUE(err.lines().empty());  // a listener that says nothing is not named
}

// Unlike a silent listener, the bridge on this port answers, so the run can say who holds it. The
// error is still thrown; the line on standard error comes in addition.
TEST_F(NormalRunTest, PortHeldByARunningOrvexRenderIsNamed) {
    CaptureSlot other_slot;
    RecordingConsole other_err;
    BridgeSettings any_port;
    any_port.port = 0;
    ServedBridge running{other_slot, no_window_recapture, other_err, any_port};
    const std::uint16_t taken = running.bridge().port();
    EXPECT_THROW(run(
                     [] {
                         return CaptureOutcome{std::nullopt, "no_window"};
                     },
                     taken),
                 std::system_error);
    EXPECT_EQ(out.lines(), std::vector<std::string>{not_detected("no_window")});
    EXPECT_EQ(err.lines(), std::vector<std::string>{
                               "Orvex: OrvexRender is already running here, answering on port " +
                               std::to_string(taken) + "; use that one, or close it first."});
}

// A count of 2 means the watcher's first attempt has begun, so Ctrl+C is meant to fall into its
// 300 ms of sleep. A run that returned without waiting would leave attempt_ended false or in_hand
// at 1.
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

// An error after both threads have started leaves the run by that error, the watcher's
// attempt in hand finished and the bridge closed, rather than ending the program.
TEST_F(NormalRunTest, ErrorAfterTheThreadsStartedJoinsBothAndPropagates) {
    std::atomic<bool> attempt_ended{false};
    std::uint16_t announced = 0;
    // Built by hand instead of through run(), because arm_ctrl_c has to throw here and no presser
    // thread may be left behind. Nothing sets ctrl_c, so the run can end only by the error.
    const NormalRun failing{
        .ws = desk,
        .out = out,
        .err = err,
        .capture =
            [&] {
                if (++captures > 1) {
                    std::this_thread::sleep_for(300ms);
                    attempt_ended = true;
                }
                return CaptureOutcome{std::nullopt, "no_window"};
            },
        .base_folder = folder,
        .arm_ctrl_c =
            [&] {
                // Noted now, while the run is going, so that the port can be tried again after the
                // run has ended.
                announced = bridge_port();
                while (captures < 2) std::this_thread::sleep_for(1ms);
                // By now the watcher's attempt has begun, so the error has to wait for it. The
                // attempt uses this test's local variables, which a watcher outliving the run
                // could find gone.
                throw std::runtime_error("console handler refused");
            },
        .ctrl_c = *ctrl_c,
        .port = 0,
    };
    EXPECT_THROW(run_normal(failing), std::runtime_error);
    EXPECT_TRUE(attempt_ended);
    EXPECT_EQ(out.lines().back(), ANNOUNCED.back());  // no stop message
    // A connection that fails shows that nothing listens on the bridge's port any more.
    EXPECT_THROW(net::connect_loopback(announced), std::system_error);
}

}  // namespace
}  // namespace orvex::testing
