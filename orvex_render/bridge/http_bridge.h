#pragma once
// The bridge's own small HTTP/1.0 server on 127.0.0.1. Requests are handled one at
// a time on the thread that runs serve(), in the order their heads arrive; the
// heads of all waiting connections are read side by side, so a connection that a
// browser opened ahead of need and left idle never holds up one that has asked.
// One answer per connection, then close.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvex_render/base/console.h"
#include "orvex_render/bridge/bridge_handler.h"
#include "orvex_render/bridge/bridge_port.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/bridge/http_request.h"
#include "orvex_render/bridge/socket.h"

namespace orvex {

struct BridgeSettings {
    std::uint16_t port = BRIDGE_PORT;  // 0: any free port (tests)
    // Origins whose pages may use the bridge, as origin_of serialises them.
    std::vector<std::string> allowed_origins;
    // A connection whose request head is not whole by then is dropped.
    std::chrono::milliseconds head_timeout{5000};
    // A client that takes nothing of the answer for this long is dropped.
    std::chrono::milliseconds send_timeout{10000};
};

class HttpBridge {
public:
    // Binds and listens at once. Throws std::system_error with the platform's
    // description when 127.0.0.1:port cannot be had. Failures while serving are
    // reported on err, one line each.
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
    // From any other thread: lets the request in hand finish, takes no further one,
    // and returns once serve() has returned (at once when it is not running).
    void shutdown();

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        net::Socket socket;
        Clock::time_point deadline;  // for its head, or for its close once answered
        std::string received;        // the head so far
        HeadParse request;
    };

    void wait_and_take_in();
    std::optional<std::chrono::milliseconds> time_to_wait(Clock::time_point now,
                                                          bool accepting) const;
    void accept_waiting(Clock::time_point now);
    void handle(Connection connection);

    net::Listener listener_;
    net::Waker waker_;
    detail::Bridge handler_;
    Console& err_;
    std::chrono::milliseconds head_timeout_;
    std::chrono::milliseconds send_timeout_;

    // Serving thread only.
    std::deque<Connection> reading_;    // heads still arriving, in order of acceptance
    std::deque<Connection> ready_;      // whole heads, in order of arrival
    std::vector<Connection> answered_;  // closing: what the client still sends is read away
    Clock::time_point accept_paused_until_{};

    std::atomic<bool> stop_{false};
    std::mutex state_mutex_;
    std::condition_variable state_changed_;
    bool serving_ = false;
};

}  // namespace orvex
