#pragma once
// A small layer over the platform's sockets (Winsock on Windows, POSIX elsewhere),
// so the bridge above it is the same code everywhere and is tested natively over
// real loopback TCP. Failures throw std::system_error carrying the platform's
// description of the socket error.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::net {

// A socket handle, whatever the platform's type; closes itself.
class Socket {
public:
    Socket() = default;
    explicit Socket(std::uintptr_t handle) : handle_{handle} {}  // takes ownership
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool is_open() const;
    std::uintptr_t native() const { return handle_; }

    // Up to into.size() bytes; 0 once the peer has ended its side. Blocks until
    // something arrives.
    std::size_t receive(std::span<char> into);
    // All of it; throws when the peer has gone or the send time-out ran out.
    void send_all(std::span<const std::uint8_t> bytes);
    void send_all(std::string_view text);

    // For a non-blocking socket, without waiting. receive_available: std::nullopt
    // while nothing has arrived, 0 once the peer has ended its side; send_available:
    // how much the socket took, 0 while its buffer is full. Both throw when the
    // connection has failed or been reset.
    std::optional<std::size_t> receive_available(std::span<char> into);
    std::size_t send_available(std::span<const std::uint8_t> bytes);
    // The peer reads the end of the stream after what was sent; reading goes on.
    void shutdown_send() noexcept;
    // Closes at once and discards what is unsent: the peer sees a reset.
    void abort() noexcept;
    void close() noexcept;

    void set_receive_timeout(std::chrono::milliseconds timeout);

private:
    static constexpr std::uintptr_t NO_HANDLE = ~std::uintptr_t{0};
    std::uintptr_t handle_ = NO_HANDLE;
};

// A TCP listening socket on 127.0.0.1 only.
class Listener {
public:
    // Port 0 takes a free port, which port() then names. Another process cannot
    // bind the port while this listens (SO_EXCLUSIVEADDRUSE on Windows).
    explicit Listener(std::uint16_t port);

    std::uint16_t port() const { return port_; }
    const Socket& socket() const { return socket_; }
    // A waiting connection, non-blocking, with Nagle's delay off; std::nullopt when
    // none is waiting or taking it failed.
    std::optional<Socket> accept();
    void close() noexcept { socket_.close(); }

private:
    Socket socket_;
    std::uint16_t port_ = 0;
};

// Wakes a thread that waits in wait_ready, from any thread.
class Waker {
public:
    Waker();
    const Socket& socket() const { return socket_; }
    void wake() noexcept;
    // Takes back every wake so far.
    void clear() noexcept;

private:
    Socket socket_;
};

// A socket to wait for: until it can be read (data, a waiting connection, the
// peer's end or a failure), or until it can take more to send (or has failed).
struct Interest {
    const Socket* socket = nullptr;
    bool to_send = false;
};

// Waits until one of the sockets is ready as asked or the time-out runs out
// (std::nullopt: no limit). Element i tells whether interests[i] is ready; all
// false when the time ran out or a signal broke the wait.
std::vector<bool> wait_ready(std::span<const Interest> interests,
                             std::optional<std::chrono::milliseconds> timeout);

// A connection to 127.0.0.1:port, as a client.
Socket connect_loopback(std::uint16_t port);

// One exchange with whatever listens on 127.0.0.1:port, to learn who holds the port:
// sends `request` and gives what comes back until the peer closes, `limit` bytes have
// come or `timeout` (counted from the start, the connection included) has run out.
// "" when nothing could be connected or sent. Never throws.
std::string exchange_on_loopback(std::uint16_t port, std::string_view request,
                                 std::chrono::milliseconds timeout, std::size_t limit) noexcept;

}  // namespace orvex::net
