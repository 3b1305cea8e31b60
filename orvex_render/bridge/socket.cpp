/*
 * Gives the bridge its loopback sockets on Winsock or POSIX: the two #ifdef branches define the
 * same small helpers, and nearly everything below is written once against those names. Socket owns
 * a handle kept as an integer; Listener, Waker and the client functions wrap theirs as soon as it
 * is opened, so a failure in a later step still closes it. start_sockets has to run before the
 * first socket is opened. wait_ready tells which sockets can go on, after which accepting,
 * receiving and sending on non-blocking sockets return at once, with "nothing now" kept apart from
 * failure.
 */
#include "orvex_render/bridge/socket.h"

#include <algorithm>
#include <climits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "orvex_render/base/utf16_text.h"
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvex::net {
namespace {

#ifdef _WIN32
using NativeSocket = SOCKET;
using PollEntry = WSAPOLLFD;
using IoSize = int;
// Winsock raises no signal when the peer has gone, so the shared send calls pass no flag.
constexpr int NO_SIGNAL = 0;

int last_error() {
    return WSAGetLastError();
}
bool would_block(int error) {
    return error == WSAEWOULDBLOCK;
}
bool interrupted(int error) {
    return error == WSAEINTR;
}
// A shortage of buffers counts as well as a full descriptor table.
bool out_of_descriptors(int error) {
    return error == WSAEMFILE || error == WSAENOBUFS;
}
// The client reset the connection while it waited to be taken.
bool gone_before_taken(int error) {
    return error == WSAECONNRESET || error == WSAEINTR;
}
int close_native(NativeSocket s) {
    return closesocket(s);
}
int poll_native(PollEntry* entries, std::size_t count, int timeout_ms) {
    return WSAPoll(entries, static_cast<ULONG>(count), timeout_ms);
}
constexpr int SHUT_SEND = SD_SEND;

// Winsock's texts come from the system's message table, in UTF-16.
class SocketCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "socket"; }
    std::string message(int code) const override {
        wchar_t* text = nullptr;
        // With ALLOCATE_BUFFER the system allocates the text and writes its address into `text`,
        // hence the cast; the buffer must go back through LocalFree. IGNORE_INSERTS leaves
        // placeholders such as %1 alone, as no arguments are passed for them.
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::u16string message;
        if (length != 0 && text != nullptr)
            message.assign(reinterpret_cast<const char16_t*>(text), length);
        LocalFree(text);
        // System messages end in a full stop and a line break, which would sit badly inside a
        // longer error text. A code without a message ends up empty here and becomes, for example,
        // "socket error 10054".
        while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' ||
                                    message.back() == u' ' || message.back() == u'.'))
            message.pop_back();
        return message.empty() ? "socket error " + std::to_string(code) : to_utf8(message);
    }
};

// Winsock needs starting once per process; it is never stopped, as the bridge
// lives until the process ends.
void start_sockets() {
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    // WSAStartup returns its error instead of leaving it for WSAGetLastError. The static keeps
    // that result, so after a failed start each later call throws again.
    if (started != 0) throw std::system_error(started, std::system_category(), "WSAStartup");
}

// Sockets are created unheritable: a process that the program starts (the
// browser) must not keep the bridge's port open after the program ends.
NativeSocket open_socket(int type, int protocol) {
    return WSASocketW(AF_INET, type, protocol, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

void set_blocking(NativeSocket s, bool blocking) {
    // FIONBIO switches non-blocking mode on with 1, the reverse of the parameter.
    u_long non_blocking = blocking ? 0 : 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
}

// The bridge serves every connection from one thread, so none may block it. An
// accepted socket takes the listener's non-blocking mode (Wine 8 does the same), and
// every further call per connection is a round trip to the Wine server, which a flood
// of connections multiplies.
NativeSocket accept_non_blocking(NativeSocket listener) {
    return ::accept(listener, nullptr, nullptr);
}

// Without this another process could bind the same port and take connections.
int guard_address(NativeSocket s) {
    const BOOL on = TRUE;
    return setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                      sizeof on);
}
#else
using NativeSocket = int;
using PollEntry = pollfd;
using IoSize = ssize_t;
// The Winsock names for POSIX's -1, so that the shared code below can test results the same way on
// both platforms.
constexpr NativeSocket INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
#ifdef MSG_NOSIGNAL
constexpr int NO_SIGNAL = MSG_NOSIGNAL;
#else
constexpr int NO_SIGNAL = 0;  // SO_NOSIGPIPE does the job instead
#endif

int last_error() {
    return errno;
}
bool would_block(int error) {
    // POSIX lets the two codes differ, so both are tested.
    return error == EAGAIN || error == EWOULDBLOCK;
}
bool interrupted(int error) {
    return error == EINTR;
}
bool out_of_descriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}
// The client reset the connection while it waited to be taken (Linux also passes
// on some network errors of the new connection).
bool gone_before_taken(int error) {
    return error == ECONNABORTED || error == EPROTO || error == EINTR || error == EPERM;
}
int close_native(NativeSocket s) {
    return ::close(s);
}
int poll_native(PollEntry* entries, std::size_t count, int timeout_ms) {
    return ::poll(entries, static_cast<nfds_t>(count), timeout_ms);
}
constexpr int SHUT_SEND = SHUT_WR;

class SocketCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "socket"; }
    std::string message(int code) const override { return std::system_category().message(code); }
};

void start_sockets() {}

NativeSocket open_socket(int type, int protocol) {
    const NativeSocket s = ::socket(AF_INET, type, protocol);
    // The POSIX counterpart of the unheritable handle: the descriptor closes when a child process
    // runs another program.
    if (s != INVALID_SOCKET) fcntl(s, F_SETFD, FD_CLOEXEC);
    return s;
}

void set_blocking(NativeSocket s, bool blocking) {
    // The flags are read first and only O_NONBLOCK is changed, so the descriptor's other status
    // flags survive.
    const int flags = fcntl(s, F_GETFL);
    if (flags != -1) fcntl(s, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// The bridge serves every connection from one thread, so none may block it. POSIX
// accept does not pass on the listener's mode; accept4 sets it in the same call.
NativeSocket accept_non_blocking(NativeSocket listener) {
#ifdef SOCK_NONBLOCK
    return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
#else
    const NativeSocket s = ::accept(listener, nullptr, nullptr);
    if (s != INVALID_SOCKET) {
        fcntl(s, F_SETFD, FD_CLOEXEC);
        set_blocking(s, false);
    }
    return s;
#endif
}

// Lets a restarted program bind while connections of the previous run linger in
// TIME_WAIT; it does not let two listeners share the port.
int guard_address(NativeSocket s) {
    const int on = 1;
    return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}
#endif

const std::error_category& socket_category() {
    // Error codes compare their categories by address, so there must be a single instance for the
    // whole process.
    static const SocketCategory category;
    return category;
}

[[noreturn]] void fail(const char* what, int error) {
    throw std::system_error(error, socket_category(), what);
}

// For use right after the failed call: the error number is read only here, and another system call
// in between could replace it.
[[noreturn]] void fail(const char* what) {
    fail(what, last_error());
}

NativeSocket native_of(std::uintptr_t handle) {
    return static_cast<NativeSocket>(handle);
}
// A failed open fits the empty Socket: on POSIX, -1 widens to all bits set, which equals
// NO_HANDLE, and native_of turns that back into -1. Callers can therefore wrap the result first
// and ask is_open afterwards.
std::uintptr_t handle_of(NativeSocket s) {
    return static_cast<std::uintptr_t>(s);
}

// A peer that has gone must end the send with an error, not kill the process.
void keep_signals_out(NativeSocket s) {
#ifdef SO_NOSIGPIPE
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#else
    (void)s;
#endif
}

// Port and address go in network byte order: port 8080 (0x1F90) is stored as the bytes 1F 90.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Needed after binding to port 0, where the system picks the number and only the socket knows it.
std::uint16_t bound_port(NativeSocket s) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == SOCKET_ERROR)
        fail("cannot read the bridge's port");
    return ntohs(address.sin_port);
}

}  // namespace

Socket::~Socket() {
    close();
}

Socket::Socket(Socket&& other) noexcept : handle_{std::exchange(other.handle_, NO_HANDLE)} {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        // The handle held so far is closed before the new one is taken, or it would leak. Without
        // the check for self-assignment this would close the very handle that is to be kept.
        close();
        handle_ = std::exchange(other.handle_, NO_HANDLE);
    }
    return *this;
}

bool Socket::is_open() const {
    return native_of(handle_) != INVALID_SOCKET;
}

std::optional<std::size_t> Socket::receive_available(std::span<char> into) {
    for (;;) {
        // Winsock takes the length as an int, so a larger span is cut to INT_MAX. `into` needs
        // room for at least one byte: a zero-length read can also give 0, which callers take for
        // the peer's end.
        const int size = static_cast<int>(std::min<std::size_t>(into.size(), INT_MAX));
        const IoSize got = ::recv(native_of(handle_), into.data(), size, 0);
        if (got != SOCKET_ERROR) return static_cast<std::size_t>(got);
        const int error = last_error();
        if (would_block(error)) return std::nullopt;
        if (!interrupted(error)) fail("receive failed", error);
    }
}

std::size_t Socket::send_available(std::span<const std::uint8_t> bytes) {
    for (;;) {
        // At most 1 GiB is offered per call, which fits an int: of 3 GiB, the first 1073741824
        // bytes. The socket may take fewer still, so the caller has to go on from the returned
        // count.
        const int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
        const IoSize sent = ::send(native_of(handle_), reinterpret_cast<const char*>(bytes.data()),
                                   piece, NO_SIGNAL);
        if (sent != SOCKET_ERROR) return static_cast<std::size_t>(sent);
        const int error = last_error();
        if (would_block(error)) return 0;
        if (!interrupted(error)) fail("send failed", error);
    }
}

void Socket::send_without_delay() noexcept {
    const int on = 1;
    setsockopt(native_of(handle_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
               sizeof on);
}

bool Socket::has_failed() const noexcept {
    if (!is_open()) return false;
    PollEntry entry{};
    entry.fd = native_of(handle_);
    entry.events = POLLIN;
    // A time-out of 0 only looks and does not wait. POLLERR is reported without being asked for,
    // and a poll that itself fails counts as no failure of the connection.
    return poll_native(&entry, 1, 0) > 0 && (entry.revents & POLLERR) != 0;
}

void Socket::shutdown_send() noexcept {
    ::shutdown(native_of(handle_), SHUT_SEND);
}

void Socket::abort() noexcept {
    if (!is_open()) return;
    // Lingering switched on with a time of 0 turns the following close into a reset; without it
    // the system would go on delivering what is unsent.
    linger hard{};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    setsockopt(native_of(handle_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
               sizeof hard);
    close();
}

void Socket::close() noexcept {
    if (!is_open()) return;
    close_native(native_of(handle_));
    // Forgetting the handle makes a second close, or the destructor after it, do nothing.
    // Otherwise it could close a new socket that has been given the same number.
    handle_ = NO_HANDLE;
}

Listener::Listener(std::uint16_t port, std::optional<std::size_t> waiting) {
    start_sockets();
    const std::string what = "cannot listen on 127.0.0.1:" + std::to_string(port);
    socket_ = Socket{handle_of(open_socket(SOCK_STREAM, IPPROTO_TCP))};
    if (!socket_.is_open()) fail(what.c_str());
    const NativeSocket s = native_of(socket_.native());
    const sockaddr_in address = loopback(port);
    // The address option only counts if set before bind. The chain stops at the first call that
    // fails, so the error reported is that call's.
    if (guard_address(s) == SOCKET_ERROR ||
        bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
        listen(s, waiting ? static_cast<int>(std::min<std::size_t>(*waiting, INT_MAX))
                          : SOMAXCONN) == SOCKET_ERROR)
        fail(what.c_str());
    // A connection reset between the wait and accept() must not block the loop.
    set_blocking(s, false);
    port_ = bound_port(s);
}

Listener::Accepted Listener::accept() {
    const NativeSocket s = accept_non_blocking(native_of(socket_.native()));
    if (s == INVALID_SOCKET) {
        // Kept in a local, as several tests follow and each must judge the same error.
        const int error = last_error();
        if (would_block(error)) return {Taken::none_waiting, {}};
        if (gone_before_taken(error)) return {Taken::gone, {}};
        if (out_of_descriptors(error)) return {Taken::out_of_descriptors, {}};
        return {Taken::failed, {}};
    }
    // Where SO_NOSIGPIPE exists it is set per socket, so each connection needs it before anything
    // is sent on it.
    keep_signals_out(s);
    return {Taken::connection, Socket{handle_of(s)}};
}

Waker::Waker() {
    start_sockets();
    // A datagram socket connected to itself: it hears only its own wakes.
    socket_ = Socket{handle_of(open_socket(SOCK_DGRAM, IPPROTO_UDP))};
    if (!socket_.is_open()) fail("cannot create the bridge's wake-up socket");
    const NativeSocket s = native_of(socket_.native());
    const sockaddr_in any_port = loopback(0);
    // Binding to port 0 comes first, because the socket's own address, which connect needs, is
    // known only once the system has chosen the port.
    if (bind(s, reinterpret_cast<const sockaddr*>(&any_port), sizeof any_port) == SOCKET_ERROR)
        fail("cannot bind the bridge's wake-up socket");
    const sockaddr_in self = loopback(bound_port(s));
    if (connect(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) == SOCKET_ERROR)
        fail("cannot connect the bridge's wake-up socket");
    set_blocking(s, false);
}

void Waker::wake() noexcept {
    // The result is ignored: if the buffer is full, earlier wakes are still unread and the waiting
    // thread wakes anyway.
    const char byte = 1;
    ::send(native_of(socket_.native()), &byte, 1, NO_SIGNAL);
}

void Waker::clear() noexcept {
    char scratch[64];
    // Each wake is a datagram of its own, so one read takes back one wake. The loop ends when recv
    // finds nothing, which relies on the socket being non-blocking.
    while (::recv(native_of(socket_.native()), scratch, sizeof scratch, 0) > 0) {
    }
}

void wait_ready(std::span<Interest> interests, std::optional<std::chrono::milliseconds> timeout) {
    std::vector<PollEntry> entries(interests.size());
    for (std::size_t i = 0; i < interests.size(); ++i) {
        entries[i].fd = native_of(interests[i].socket->native());
        entries[i].events = interests[i].to_send ? POLLOUT : POLLIN;
    }
    // Poll takes a negative time as no limit, so a time already past, such as -5 ms, becomes 0 and
    // returns at once; only std::nullopt gives -1.
    const int timeout_ms =
        timeout ? static_cast<int>(std::clamp<std::int64_t>(timeout->count(), 0, INT_MAX)) : -1;
    // Cleared before the wait, so that one broken by a signal returns with nothing marked ready.
    for (Interest& interest : interests) interest.ready = false;
    if (poll_native(entries.data(), entries.size(), timeout_ms) == SOCKET_ERROR) {
        if (interrupted(last_error())) return;
        fail("waiting for the bridge's connections failed");
    }
    // Entries and interests share their indexes. POLLIN with POLLHUP means ready but not ended, as
    // data is left to read; POLLHUP alone means both. One waited on to send is never marked ended.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const short seen = entries[i].revents;
        interests[i].ready = (seen & (POLLIN | POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0;
        // Wine reports a hang-up only once nothing is left to read (it peeks), and a
        // reset as POLLERR whatever is left; Linux adds POLLIN to both.
        interests[i].ended =
            !interests[i].to_send &&
            ((seen & (POLLERR | POLLNVAL)) != 0 || ((seen & POLLHUP) != 0 && (seen & POLLIN) == 0));
    }
}

Socket connect_loopback(std::uint16_t port) {
    start_sockets();
    Socket socket{handle_of(open_socket(SOCK_STREAM, IPPROTO_TCP))};
    if (!socket.is_open()) fail("cannot create a socket");
    const NativeSocket s = native_of(socket.native());
    const sockaddr_in address = loopback(port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR)
        fail(("cannot connect to 127.0.0.1:" + std::to_string(port)).c_str());
    // Only now, so that connect above waits for its result and the caller gets a connection that
    // is already made.
    set_blocking(s, false);
    keep_signals_out(s);
    return socket;
}

namespace {

// A non-blocking connect that has begun and ends later.
bool connect_under_way(int error) {
#ifdef _WIN32
    return error == WSAEWOULDBLOCK;
#else
    return error == EINPROGRESS;
#endif
}

// Until the socket is ready for `events` or the deadline has passed.
bool ready_before(NativeSocket s, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Rounded up: with 0.4 ms left, truncation would give 0 and end the wait early. The time
        // left is worked out anew on each pass, so signals cannot stretch the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        PollEntry entry{};
        entry.fd = s;
        entry.events = events;
        const int ready =
            poll_native(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
        if (ready > 0) return (entry.revents & events) != 0;
        if (ready == 0 || !interrupted(last_error())) return false;
    }
}

}  // namespace

std::string exchange_on_loopback(std::uint16_t port, std::string_view request,
                                 std::chrono::milliseconds timeout, std::size_t limit) noexcept {
    // Fixed once, so connecting, sending and receiving draw on the same time instead of each
    // getting the full time-out.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    try {
        start_sockets();
        const Socket socket{handle_of(open_socket(SOCK_STREAM, IPPROTO_TCP))};
        if (!socket.is_open()) return {};
        const NativeSocket s = native_of(socket.native());
        set_blocking(s, false);
        keep_signals_out(s);
        const sockaddr_in address = loopback(port);
        if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            SOCKET_ERROR) {
            if (!connect_under_way(last_error()) || !ready_before(s, POLLOUT, deadline)) return {};
            // A refused connection also ends the wait, so being ready does not prove success;
            // SO_ERROR holds the real result, 0 when connected.
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) ==
                    SOCKET_ERROR ||
                error != 0)
                return {};
        }
        while (!request.empty()) {
            const int piece = static_cast<int>(std::min<std::size_t>(request.size(), INT_MAX));
            const IoSize sent = ::send(s, request.data(), piece, NO_SIGNAL);
            if (sent != SOCKET_ERROR) {
                request.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            const int error = last_error();
            // A signal means trying again at once, a full buffer means waiting until the deadline;
            // anything else gives up with "".
            if (!interrupted(error) && !(would_block(error) && ready_before(s, POLLOUT, deadline)))
                return {};
        }
        std::string answer;
        char chunk[4096];
        while (answer.size() < limit) {
            // Never reads past the limit: with 10000 and full chunks, the reads ask for 4096, 4096
            // and then 1808 bytes.
            const int room = static_cast<int>(std::min(sizeof chunk, limit - answer.size()));
            const IoSize got = ::recv(s, chunk, room, 0);
            if (got == 0) break;
            if (got != SOCKET_ERROR) {
                answer.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            const int error = last_error();
            // Unlike in the sending loop, a failure or the deadline only ends the reading: what
            // has come so far is still returned.
            if (!interrupted(error) && !(would_block(error) && ready_before(s, POLLIN, deadline)))
                break;
        }
        return answer;
    } catch (...) {
        // Keeps the noexcept promise when start_sockets throws or memory for the answer runs out;
        // what was received is dropped.
        return {};
    }
}

}  // namespace orvex::net
