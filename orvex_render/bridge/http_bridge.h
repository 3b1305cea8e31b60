#pragma once
// The bridge's own small HTTP/1.0 server on 127.0.0.1. The serving thread only
// moves bytes: it takes connections in, reads their heads side by side, answers
// each whole head from the slot at once and writes the answers side by side, so
// neither a connection left idle nor a client that reads slowly holds up the
// others. Recaptures run on the bridge's capture thread meanwhile; every recapture
// waiting whole when one begins is answered by it. One answer per connection, then
// close.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvex_render/base/console.h"
#include "orvex_render/bridge/bridge_handler.h"
#include "orvex_render/bridge/bridge_limits.h"
#include "orvex_render/bridge/bridge_port.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/bridge/capture_thread.h"
#include "orvex_render/bridge/connection.h"
#include "orvex_render/bridge/failure_lines.h"
#include "orvex_render/bridge/head_intake.h"
#include "orvex_render/bridge/socket.h"

namespace orvex {

struct BridgeSettings {
    std::uint16_t port = BRIDGE_PORT;  // 0: any free port (tests)
    // Origins whose pages may use the bridge, as origin_of serialises them.
    std::vector<std::string> allowed_origins;
    BridgeLimits limits;
};

class HttpBridge {
public:
    // Binds and listens at once. Throws std::system_error with the platform's
    // description when 127.0.0.1:port cannot be had. Failures while serving are
    // reported on err, boundedly (FailureLines). recapture runs on the bridge's
    // capture thread.
    HttpBridge(CaptureSlot& slot, RecaptureOperation recapture, Console& err,
               BridgeSettings settings);
    HttpBridge(const HttpBridge&) = delete;
    HttpBridge& operator=(const HttpBridge&) = delete;
    // Only once serve() has returned or will never run.
    ~HttpBridge() = default;

    // The port it listens on.
    std::uint16_t port() const { return listener_.port(); }

    // Serves until shutdown(), on the calling thread; call it once. Returns at once
    // when shutdown() came first. Stops listening when it returns.
    void serve();
    // From any other thread: lets a recapture in hand finish and answer, gives the
    // answers going out a short grace, takes no further connection, and returns once
    // serve() has returned (at once when it is not running).
    void shutdown();

private:
    using Clock = std::chrono::steady_clock;

    // One wait on every socket, and what it allows.
    void pass(bool taking_in);
    void carry_on(Connection& c, const net::Interest& seen, Clock::time_point now);
    void head_done(Connection& c, Clock::time_point now);
    void start_answer(Connection& c, Answer answer, Clock::time_point now);
    void send_more(Connection& c, Clock::time_point now);
    void start_capture();
    void capture_ended(const CaptureDone& done, Clock::time_point now);
    void accept_waiting(Clock::time_point now, std::size_t at_most);
    void take_in(net::Socket socket, Clock::time_point now);
    bool make_room(Clock::time_point now, bool only_silent);
    void begin_stop(Clock::time_point now);
    bool client_reset(Connection& c);
    void close(Connection& c);
    void drop_closed();
    std::size_t open_connections() const;
    std::optional<std::chrono::milliseconds> time_to_wait(Clock::time_point now,
                                                          bool accept_paused) const;
    void report(const std::string& failure, Clock::time_point now);

    Console& err_;
    BridgeLimits limits_;
    net::Listener listener_;
    net::Waker waker_;
    detail::Bridge handler_;

    // Serving thread only.
    FailureLines failures_;
    HeadIntake heads_;
    std::vector<Connection> connections_;
    Clock::time_point accept_paused_until_{};
    bool stopping_ = false;
    std::array<char, 64 * 1024> scratch_{};

    std::atomic<bool> stop_{false};
    std::mutex state_mutex_;
    std::condition_variable state_changed_;
    bool serving_ = false;

    // Last: its thread runs the handler's recapture and wakes the serving thread.
    CaptureThread capture_;
};

}  // namespace orvex
