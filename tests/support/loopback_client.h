#pragma once
// A blocking client over real loopback TCP, for the tests and the benchmarks: what a
// browser or curl does to the bridge, one call at a time, built on the same socket
// layer as the bridge so it runs wherever the bridge does.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orvex_render/bridge/socket.h"

namespace orvex::testing {

class LoopbackClient {
public:
    // Connects to 127.0.0.1:port; throws std::system_error when it cannot.
    explicit LoopbackClient(std::uint16_t port);

    // Each receive, and each wait for room to send, then throws std::system_error
    // with std::errc::timed_out once this has passed (std::nullopt: no limit).
    void set_timeout(std::optional<std::chrono::milliseconds> timeout) { timeout_ = timeout; }
    // All of it; throws when the peer has gone.
    void send_all(std::string_view bytes);
    // Up to into.size() bytes, as soon as any are there; 0 once the peer has ended its
    // side. Throws when the connection was reset.
    std::size_t receive(std::span<char> into);

    // The peer reads the end of the stream; the answer can still come back.
    void shutdown_send() noexcept { socket_.shutdown_send(); }
    // The peer sees a reset.
    void abort() noexcept { socket_.abort(); }
    void close() noexcept { socket_.close(); }

private:
    void wait_for(bool to_send);

    net::Socket socket_;
    std::optional<std::chrono::milliseconds> timeout_;
};

}  // namespace orvex::testing
