#pragma once
// The bridge's own small HTTP/1.0 server on 127.0.0.1. One thread does it all: it
// takes in every waiting connection at once, reads their heads side by side, runs
// the handlers one at a time in the order the heads arrived, and writes the answers
// side by side, so neither a connection left idle nor a client that reads slowly
// holds up the others. One answer per connection, then close.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvex_render/base/console.h"
#include "orvex_render/bridge/bridge_answers.h"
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
    // A connection whose request head is not whole this long after it was taken in
    // is dropped.
    std::chrono::milliseconds head_timeout{5000};
    // A client that has not taken its whole answer this long after it began is cut
    // off: the connection closes.
    std::chrono::milliseconds answer_timeout{10000};
    // Open connections at most; beyond it the one idle longest is closed to make room.
    std::size_t max_connections = 512;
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
        // For its head, for its answer, or for its close once answered.
        Clock::time_point deadline;
        // When it last showed life: taken in, bytes came, bytes went out.
        Clock::time_point last_active;
        bool heard = false;       // has sent anything at all
        bool large_head = false;  // holds one of the few places for a large head
        std::string received;     // the head so far
        HeadProgress progress;    // how far received has been read
        HeadParse request;
        Answer answer;  // while it goes out
        std::size_t sent = 0;
    };

    void serve_next();
    void serve_recaptures(Connection first, std::string allow_origin);
    void start_answer(Connection connection, Answer answer);
    // One wait on every socket, and what it allows: taking in connections and
    // heads (unless stopping), sending answers, reading away before the close.
    void wait_and_carry_on(bool taking_in);
    void take_in_head(std::vector<Connection>& still_reading, Connection& c, bool readable,
                      Clock::time_point now);
    void carry_on_sending(std::vector<Connection>& still_sending, Connection& c, bool writable,
                          Clock::time_point now);
    std::optional<std::chrono::milliseconds> time_to_wait(Clock::time_point now,
                                                          bool accept_paused) const;
    void accept_waiting(Clock::time_point now);
    bool close_idle_longest();
    std::size_t head_room(const Connection& c) const;
    void receive_head(Connection& c, Clock::time_point now);
    // Frees what a head held once it is whole or its connection goes.
    void stop_reading(Connection& c);
    bool client_gone(Connection& c);
    std::size_t open_connections() const;
    void report(const std::string& failure);

    net::Listener listener_;
    net::Waker waker_;
    detail::Bridge handler_;
    Console& err_;
    std::chrono::milliseconds head_timeout_;
    std::chrono::milliseconds answer_timeout_;
    std::size_t max_connections_;

    // Serving thread only.
    std::vector<Connection> reading_;  // heads still arriving, in order of acceptance
    std::deque<Connection> ready_;     // whole heads, in order of arrival
    std::vector<Connection> sending_;  // answers going out
    std::vector<Connection> closing_;  // answered: what the client still sends is read away
    std::size_t large_heads_ = 0;
    Clock::time_point accept_paused_until_{};
    std::array<char, 64 * 1024> scratch_{};

    std::atomic<bool> stop_{false};
    std::mutex state_mutex_;
    std::condition_variable state_changed_;
    bool serving_ = false;
};

}  // namespace orvex
