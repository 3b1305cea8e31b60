#include "orvex_render/bridge/http_bridge.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace orvex {
namespace {

// Connections whose heads are read at once; further ones wait in the listen queue.
constexpr std::size_t MAX_READING = 16;
constexpr std::size_t READ_CHUNK = 64 * 1024;
// Closing at once with unread request bytes (a POST body) would reset the
// connection and could destroy the answer before the client has read it, so the
// bridge reads on until the client closes, for at most this long.
constexpr std::chrono::seconds CLOSE_GRACE{1};
// A listener that signals a connection which accept() then cannot take (out of
// descriptors) would otherwise be retried at once, again and again.
constexpr std::chrono::milliseconds ACCEPT_RETRY{100};

// False once the client has ended or broken the connection.
bool read_away(net::Socket& socket) {
    char scratch[16 * 1024];
    try {
        return socket.receive(scratch) > 0;
    } catch (const std::system_error&) {
        return false;
    }
}

// False once the client has ended or broken the connection before its head was whole.
bool receive_head(std::string& received, net::Socket& socket) {
    const std::size_t had = received.size();
    received.resize(had + READ_CHUNK);
    std::size_t got = 0;
    try {
        got = socket.receive({received.data() + had, READ_CHUNK});
    } catch (const std::system_error&) {
        got = 0;
    }
    received.resize(had + got);
    return got > 0;
}

}  // namespace

HttpBridge::HttpBridge(CaptureSlot& slot, RecaptureOperation recapture, Console& err,
                       BridgeSettings settings)
    : listener_{settings.port},
      handler_{slot, std::move(recapture), listener_.port(), std::move(settings.allowed_origins)},
      err_{err},
      head_timeout_{settings.head_timeout},
      send_timeout_{settings.send_timeout} {}

void HttpBridge::serve() {
    {
        const std::lock_guard lock{state_mutex_};
        if (stop_) return;
        serving_ = true;
    }
    try {
        while (!stop_) {
            wait_and_take_in();
            if (stop_ || ready_.empty()) continue;
            Connection next = std::move(ready_.front());
            ready_.pop_front();
            handle(std::move(next));
        }
    } catch (const std::exception& e) {
        err_.line(std::string{"Orvex: the bridge stopped serving: "} + e.what());
    }
    listener_.close();
    reading_.clear();
    ready_.clear();
    answered_.clear();
    {
        const std::lock_guard lock{state_mutex_};
        serving_ = false;
    }
    state_changed_.notify_all();
}

void HttpBridge::shutdown() {
    std::unique_lock lock{state_mutex_};
    stop_ = true;
    waker_.wake();
    state_changed_.wait(lock, [this] { return !serving_; });
}

void HttpBridge::wait_and_take_in() {
    const bool accepting = reading_.size() < MAX_READING && Clock::now() >= accept_paused_until_;
    std::vector<const net::Socket*> sockets{&waker_.socket()};
    if (accepting) sockets.push_back(&listener_.socket());
    for (const Connection& c : reading_) sockets.push_back(&c.socket);
    for (const Connection& c : answered_) sockets.push_back(&c.socket);

    const std::vector<bool> ready =
        net::wait_readable(sockets, time_to_wait(Clock::now(), accepting));
    const Clock::time_point now = Clock::now();
    std::size_t at = 0;
    if (ready[at++]) waker_.clear();
    const bool connection_waiting = accepting && ready[at++];

    // Bytes that arrived count before a deadline does: a head that came in while a
    // long request was handled is still taken.
    std::deque<Connection> still_reading;
    for (Connection& c : reading_) {
        if (ready[at++]) {
            if (!receive_head(c.received, c.socket)) continue;
            c.request = parse_request_head(c.received);
        }
        if (c.request.status != HeadStatus::incomplete) {
            std::string{}.swap(c.received);
            ready_.push_back(std::move(c));
        } else if (now < c.deadline) {
            still_reading.push_back(std::move(c));
        }
    }
    reading_ = std::move(still_reading);

    std::vector<Connection> still_closing;
    for (Connection& c : answered_)
        if ((!ready[at++] || read_away(c.socket)) && now < c.deadline)
            still_closing.push_back(std::move(c));
    answered_ = std::move(still_closing);

    if (connection_waiting) accept_waiting(now);
}

std::optional<std::chrono::milliseconds> HttpBridge::time_to_wait(Clock::time_point now,
                                                                  bool accepting) const {
    if (!ready_.empty()) return std::chrono::milliseconds{0};
    std::optional<Clock::time_point> soonest;
    const auto consider = [&soonest](Clock::time_point t) {
        if (!soonest || t < *soonest) soonest = t;
    };
    for (const Connection& c : reading_) consider(c.deadline);
    for (const Connection& c : answered_) consider(c.deadline);
    if (!accepting && reading_.size() < MAX_READING) consider(accept_paused_until_);
    if (!soonest) return std::nullopt;
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(*soonest - now),
                    std::chrono::milliseconds{0});
}

void HttpBridge::accept_waiting(Clock::time_point now) {
    bool took_any = false;
    while (reading_.size() < MAX_READING) {
        std::optional<net::Socket> socket = listener_.accept();
        if (!socket) break;
        took_any = true;
        reading_.push_back({std::move(*socket), now + head_timeout_, {}, {}});
    }
    if (!took_any) accept_paused_until_ = now + ACCEPT_RETRY;
}

void HttpBridge::handle(Connection connection) {
    // Whatever fails ends this request only: the connection closes with what was
    // written so far and the next one is served.
    try {
        connection.socket.set_send_timeout(send_timeout_);
        const Answer answer = handler_.answer(connection.request);
        connection.socket.send_all(answer.text);
        if (answer.png) connection.socket.send_all(*answer.png);
    } catch (const std::exception& e) {
        err_.line(std::string{"Orvex: bridge request failed: "} + e.what());
        return;
    } catch (...) {
        err_.line("Orvex: bridge request failed: unknown error");
        return;
    }
    connection.socket.shutdown_send();
    connection.deadline = Clock::now() + CLOSE_GRACE;
    answered_.push_back(std::move(connection));
}

}  // namespace orvex
