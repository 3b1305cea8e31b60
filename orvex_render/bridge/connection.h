#pragma once
// One connection of the bridge: its socket, the phase it is in and that phase's own
// deadline, so a reader sees at once what may happen to it next.

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "orvex_render/bridge/bridge_answers.h"
#include "orvex_render/bridge/http_request.h"
#include "orvex_render/bridge/socket.h"

namespace orvex {

enum class Phase {
    reading_head,     // its head is arriving, until head_due
    waiting_capture,  // a whole recapture head, for the next capture; waits on the bridge
    in_capture,       // a whole recapture head, answered by the capture that runs
    sending,          // its answer goes out, until answer_due
    closing,          // answered; what the client still sends is read away until close_due
    closed,           // its socket is closed; it goes at the end of the pass
};

struct Connection {
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t NOT_WATCHED = std::numeric_limits<std::size_t>::max();

    net::Socket socket;
    Phase phase = Phase::reading_head;
    Clock::time_point taken_in;
    Clock::time_point head_due;
    Clock::time_point answer_due;
    Clock::time_point close_due;

    std::string received;     // the head so far, while it is read
    std::size_t heard = 0;    // head bytes received in all
    bool large_head = false;  // holds one of the few places for a large head
    HeadProgress progress;    // how far received has been read
    HeadParse request;
    // It has ended its sending side after its whole head: its answer still goes out.
    bool client_done = false;
    std::string recapture_for;  // what the recapture answer names as its origin
    Answer answer;              // while it goes out
    std::size_t sent = 0;
    // Where its interest stands among those of this pass's wait.
    std::size_t watch = NOT_WATCHED;

    // The deadline of its phase; std::nullopt while it waits on the bridge.
    std::optional<Clock::time_point> due() const;
    // Whether the serving loop waits for it to be readable (false) or to take more
    // (true); std::nullopt: not waited for in this phase.
    std::optional<bool> waits_to_send() const;
};

// Takes its answer's text, then its PNG, as far as the socket takes them now. True
// once all of it is out; throws when the client has gone.
bool send_on(Connection& c);
// Reads what the client sent after its answer. False once the client has ended or
// broken the connection.
bool read_away(Connection& c, std::span<char> scratch);

}  // namespace orvex
