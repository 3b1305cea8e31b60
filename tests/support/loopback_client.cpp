/*
 * Turns a socket that reports "nothing now" into blocking calls. send_all and receive try the
 * socket first and enter wait_for only when no byte could move, then try again. A timeout
 * therefore limits each wait, not a whole send_all.
 */
#include "tests/support/loopback_client.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace orvex::testing {

LoopbackClient::LoopbackClient(std::uint16_t port) : socket_{net::connect_loopback(port)} {}

void LoopbackClient::wait_for(bool to_send) {
    using Clock = std::chrono::steady_clock;
    // Fixed once per call, so a wait broken by a signal does not start the time afresh.
    const std::optional<Clock::time_point> until =
        timeout_ ? std::optional{Clock::now() + *timeout_} : std::nullopt;
    net::Interest interest{&socket_, to_send};
    for (;;) {
        std::optional<std::chrono::milliseconds> left;
        // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on zero; a deadline
        // already past gives 0, not a negative wait.
        if (until)
            left = std::max(std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()),
                            std::chrono::milliseconds{0});
        net::wait_ready({&interest, 1}, left);
        if (interest.ready) return;
        // Not ready: the time ran out, or a signal broke the wait and it goes on.
        if (until && Clock::now() >= *until)
            throw std::system_error(std::make_error_code(std::errc::timed_out),
                                    to_send ? "send timed out" : "receive timed out");
    }
}

void LoopbackClient::send_all(std::string_view bytes) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const std::size_t took = socket_.send_available({at, left});
        if (took == 0) {
            wait_for(true);
            continue;
        }
        at += took;
        left -= took;
    }
}

std::size_t LoopbackClient::receive(std::span<char> into) {
    for (;;) {
        // An empty optional means nothing has come yet; a 0 is a real answer, the end of the
        // stream, and must not wait.
        if (const std::optional<std::size_t> got = socket_.receive_available(into)) return *got;
        wait_for(false);
    }
}

}  // namespace orvex::testing
