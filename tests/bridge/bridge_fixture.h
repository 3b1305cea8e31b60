#pragma once
// A real bridge on a free loopback port, served on its own thread, spoken to with
// raw bytes. The serving thread is shut down and joined on every way out of a test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/bridge/http_bridge.h"
#include "orvex_render/bridge/socket.h"
#include "tests/support/recording_console.h"

namespace orvex::testing {

// The time a store reads, per storing thread.
inline thread_local std::int64_t store_ts = 1700000000;

inline RecaptureResult no_window_recapture() {
    return {false, "no_window"};
}

inline Picture small_picture(std::uint8_t value = 77) {
    return {4, 3, std::vector<std::uint8_t>(4 * 3 * 3, value)};
}

class ServedBridge {
public:
    ServedBridge(CaptureSlot& slot, RecaptureOperation recapture, Console& err,
                 BridgeSettings settings)
        : bridge_{slot, std::move(recapture), err, std::move(settings)}, thread_{[this] {
              bridge_.serve();
          }} {}
    ~ServedBridge() {
        bridge_.shutdown();
        thread_.join();
    }
    ServedBridge(const ServedBridge&) = delete;
    ServedBridge& operator=(const ServedBridge&) = delete;

    HttpBridge& bridge() { return bridge_; }

private:
    HttpBridge bridge_;
    std::thread thread_;
};

inline std::string read_to_end(net::Socket& socket) {
    std::string all;
    char chunk[64 * 1024];
    while (const std::size_t got = socket.receive(chunk)) all.append(chunk, got);
    return all;
}

// The CORS set as the bridge writes it, with "Vary: Origin" for a named origin.
inline std::string cors(std::string_view origin = "*") {
    std::string set = "Access-Control-Allow-Origin: " + std::string{origin} +
                      "\r\n"
                      "Access-Control-Allow-Methods: GET,POST,OPTIONS\r\n"
                      "Access-Control-Allow-Headers: *\r\n"
                      "Access-Control-Allow-Private-Network: true\r\n"
                      "Cache-Control: no-cache\r\n";
    if (origin != "*") set += "Vary: Origin\r\n";
    return set;
}

inline const std::string TAVREL = "https://tavrel.example";

class BridgeTest : public ::testing::Test {
protected:
    CaptureSlot slot{[] { return store_ts; }};
    RecordingConsole err;
    std::optional<ServedBridge> served;
    // Lines the test expects on the error console; ordinary requests leave none.
    std::size_t expected_error_lines = 0;

    // Configure what the serving thread reads before it starts.
    void start(RecaptureOperation recapture = no_window_recapture, BridgeSettings settings = {}) {
        settings.port = 0;
        if (settings.allowed_origins.empty()) settings.allowed_origins = {TAVREL};
        served.emplace(slot, std::move(recapture), err, std::move(settings));
    }
    std::uint16_t port() { return served->bridge().port(); }
    std::string host() { return "127.0.0.1:" + std::to_string(port()); }

    // A client connection; a bridge that never answers fails the test, not hangs it.
    net::Socket open() {
        net::Socket client = net::connect_loopback(port());
        client.set_receive_timeout(std::chrono::seconds{10});
        return client;
    }
    std::string ask(std::string_view request) {
        net::Socket client = open();
        client.send_all(request);
        return read_to_end(client);
    }

    void TearDown() override {
        served.reset();
        EXPECT_EQ(err.lines().size(), expected_error_lines);
    }
};

}  // namespace orvex::testing
