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

    // For a non-blocking socket, without waiting. receive_available: std::nullopt
    // while nothing has arrived, 0 once the peer has ended its side; send_available:
    // how much the socket took, 0 while its buffer is full. Both throw when the
    // connection has failed or been reset.
    std::optional<std::size_t> receive_available(std::span<char> into);
    std::size_t send_available(std::span<const std::uint8_t> bytes);
    // True while the platform reports, without reading, that the connection has
    // failed or been reset. Winsock under Wine reads a reset as the end of the
    // stream, and Linux does so once the reset has been read: only this tells a
    // client that has gone from one that has only ended its side.
    bool has_failed() const noexcept;
    // Nagle's delay off, for what is sent in more than one piece.
    void send_without_delay() noexcept;
    // The peer reads the end of the stream after what was sent; reading goes on.
    void shutdown_send() noexcept;
    // Closes at once and discards what is unsent: the peer sees a reset.
    void abort() noexcept;
    void close() noexcept;

private:
    static constexpr std::uintptr_t NO_HANDLE = ~std::uintptr_t{0};
    std::uintptr_t handle_ = NO_HANDLE;
};

// A TCP listening socket on 127.0.0.1 only.
class Listener {
public:
    // Port 0 takes a free port, which port() then names. Another process cannot
    // bind the port while this listens (SO_EXCLUSIVEADDRUSE on Windows). The system
    // holds up to `waiting` connections that have not been taken yet (std::nullopt: as
    // many as it allows) and turns further ones away, which the client's system tries
    // again.
    explicit Listener(std::uint16_t port, std::optional<std::size_t> waiting = std::nullopt);

    std::uint16_t port() const { return port_; }
    const Socket& socket() const { return socket_; }
    enum class Taken {
        connection,  // in socket, non-blocking
        none_waiting,
        gone,                // the client left before it was taken; others may wait
        out_of_descriptors,  // one waits that the process has no descriptor for
        failed,              // for another reason, which taking again at once would not cure
    };
    struct Accepted {
        Taken taken = Taken::none_waiting;
        Socket socket;
    };
    Accepted accept();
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
    // Set by wait_ready. ended, for one waited on to be read: the connection has
    // failed, or the peer has ended it with nothing left to read, so reading it would
    // tell nothing more.
    bool ready = false;
    bool ended = false;
};

// Waits until one of the sockets is ready as asked or the time-out runs out
// (std::nullopt: no limit), and sets each one's ready; all false when the time ran
// out or a signal broke the wait.
void wait_ready(std::span<Interest> interests, std::optional<std::chrono::milliseconds> timeout);

// A non-blocking connection to 127.0.0.1:port, as a client.
Socket connect_loopback(std::uint16_t port);

// One exchange with whatever listens on 127.0.0.1:port, to learn who holds the port:
// sends `request` and gives what comes back until the peer closes, `limit` bytes have
// come or `timeout` (counted from the start, the connection included) has run out.
// "" when nothing could be connected or sent. Never throws.
std::string exchange_on_loopback(std::uint16_t port, std::string_view request,
                                 std::chrono::milliseconds timeout, std::size_t limit) noexcept;

}  // namespace orvex::net
