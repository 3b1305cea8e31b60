#include "orvex_render/bridge/http_bridge.h"

#include <algorithm>
#include <exception>
#include <span>
#include <system_error>
#include <utility>

namespace orvex {
namespace {

// What each head may hold whatever the others hold: an ordinary browser request
// fits. Only LARGE_HEADS_AT_ONCE heads may grow beyond it, each then up to its
// verdict; the others wait their turn. So a crowd of huge heads takes a bounded
// amount of memory, every one of them still reaches its verdict, and small
// requests get through meanwhile.
constexpr std::size_t HEAD_BYTES_OWN = 16 * 1024;
constexpr std::size_t LARGE_HEADS_AT_ONCE = 8;
// Whatever the bytes, a head has its verdict by then.
constexpr std::size_t HEAD_BYTES_FOR_A_VERDICT = MAX_HEAD_BYTES + 1;
// Closing at once with unread request bytes (a POST body) would reset the
// connection and could destroy the answer before the client has read it, so the
// bridge reads on until the client closes, for at most this long.
constexpr std::chrono::seconds CLOSE_GRACE{1};
// A listener that signals a connection which accept() then cannot take (out of
// descriptors) would otherwise be retried at once, again and again.
constexpr std::chrono::milliseconds ACCEPT_RETRY{100};
// What is read of a request body, looking for the client's end, before a request
// is served; a client still sending beyond it is taken to be there.
constexpr std::size_t BODY_LOOKED_THROUGH = 1024 * 1024;

// False once the client has ended or broken the connection.
bool read_away(net::Socket& socket, std::span<char> scratch) {
    try {
        const std::optional<std::size_t> got = socket.receive_available(scratch);
        return !got || *got > 0;
    } catch (const std::system_error&) {
        return false;
    }
}

// Takes an answer's text, then its PNG, as far as the socket takes them now. True
// once all of it is out; throws when the client has gone.
bool send_on(net::Socket& socket, const Answer& answer, std::size_t& sent) {
    const auto text =
        std::span{reinterpret_cast<const std::uint8_t*>(answer.text.data()), answer.text.size()};
    const std::size_t png_size = answer.png ? answer.png->size() : 0;
    while (sent < text.size() + png_size) {
        const std::span<const std::uint8_t> rest =
            sent < text.size() ? text.subspan(sent)
                               : std::span{*answer.png}.subspan(sent - text.size());
        const std::size_t took = socket.send_available(rest);
        if (took == 0) return false;
        sent += took;
    }
    return true;
}

// Idle longest first: a connection that has never sent a byte has been idle since
// it was taken in, longer than any that has.
template <typename Connection>
bool idler(const Connection& a, const Connection& b) {
    if (a.heard != b.heard) return !a.heard;
    return a.last_active < b.last_active;
}

}  // namespace

HttpBridge::HttpBridge(CaptureSlot& slot, RecaptureOperation recapture, Console& err,
                       BridgeSettings settings)
    : listener_{settings.port},
      handler_{slot, std::move(recapture), listener_.port(), std::move(settings.allowed_origins)},
      err_{err},
      head_timeout_{settings.head_timeout},
      answer_timeout_{settings.answer_timeout},
      max_connections_{std::max<std::size_t>(settings.max_connections, 1)} {}

void HttpBridge::serve() {
    {
        const std::lock_guard lock{state_mutex_};
        if (stop_) return;
        serving_ = true;
    }
    try {
        while (!stop_) {
            wait_and_carry_on(true);
            if (!stop_ && !ready_.empty()) serve_next();
        }
        // The answers already going out finish, each within its own deadline.
        listener_.close();
        reading_.clear();
        ready_.clear();
        while (!sending_.empty() || !closing_.empty()) wait_and_carry_on(false);
    } catch (const std::exception& e) {
        err_.line(std::string{"Orvex: the bridge stopped serving: "} + e.what());
    }
    listener_.close();
    reading_.clear();
    ready_.clear();
    sending_.clear();
    closing_.clear();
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

void HttpBridge::report(const std::string& failure) {
    err_.line("Orvex: bridge request failed: " + failure);
}

void HttpBridge::serve_next() {
    Connection next = std::move(ready_.front());
    ready_.pop_front();
    // A client that has gone before its turn has nothing run for it.
    if (client_gone(next)) return;
    if (std::optional<std::string> origin = handler_.recapture_origin(next.request)) {
        serve_recaptures(std::move(next), std::move(*origin));
        return;
    }
    // Whatever fails ends this request only: the connection closes with what was
    // written so far and the next one is served.
    try {
        Answer answer = handler_.answer(next.request);
        start_answer(std::move(next), std::move(answer));
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("unknown error");
    }
}

// Every recapture request already waiting whole arrived before this capture
// begins, so its picture is fresh for all of them: one capture answers them all.
void HttpBridge::serve_recaptures(Connection first, std::string allow_origin) {
    std::vector<Connection> served;
    std::vector<std::string> origins;
    served.push_back(std::move(first));
    origins.push_back(std::move(allow_origin));
    std::deque<Connection> others;
    for (Connection& c : ready_) {
        std::optional<std::string> origin = handler_.recapture_origin(c.request);
        if (!origin) {
            others.push_back(std::move(c));
        } else if (!client_gone(c)) {
            served.push_back(std::move(c));
            origins.push_back(std::move(*origin));
        }
    }
    ready_ = std::move(others);
    try {
        const std::string body = handler_.recapture();
        for (std::size_t i = 0; i < served.size(); ++i)
            start_answer(std::move(served[i]), recapture_answer(body, origins[i]));
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("unknown error");
    }
}

void HttpBridge::start_answer(Connection connection, Answer answer) {
    const Clock::time_point now = Clock::now();
    connection.answer = std::move(answer);
    connection.sent = 0;
    connection.deadline = now + answer_timeout_;
    connection.last_active = now;
    std::vector<Connection> still_sending;
    carry_on_sending(still_sending, connection, true, now);
    for (Connection& c : still_sending) sending_.push_back(std::move(c));
}

void HttpBridge::wait_and_carry_on(bool taking_in) {
    const bool accepting = taking_in && Clock::now() >= accept_paused_until_;
    std::vector<net::Interest> interests{{&waker_.socket()}};
    if (accepting) interests.push_back({&listener_.socket()});
    // A head without room to grow is not waited for: its bytes stay with the system
    // until room is free.
    std::vector<bool> may_read;
    for (const Connection& c : reading_) {
        may_read.push_back(head_room(c) > 0);
        if (may_read.back()) interests.push_back({&c.socket});
    }
    for (const Connection& c : closing_) interests.push_back({&c.socket});
    for (const Connection& c : sending_) interests.push_back({&c.socket, true});

    const std::vector<bool> ready =
        net::wait_ready(interests, time_to_wait(Clock::now(), taking_in && !accepting));
    const Clock::time_point now = Clock::now();
    std::size_t at = 0;
    if (ready[at++]) waker_.clear();
    const bool connection_waiting = accepting && ready[at++];

    std::vector<Connection> still_reading;
    for (std::size_t i = 0; i < reading_.size(); ++i)
        take_in_head(still_reading, reading_[i], may_read[i] && ready[at++], now);
    reading_ = std::move(still_reading);

    std::vector<Connection> still_closing;
    for (Connection& c : closing_)
        if ((!ready[at++] || read_away(c.socket, scratch_)) && now < c.deadline)
            still_closing.push_back(std::move(c));
    closing_ = std::move(still_closing);

    // After the closing ones: an answer that is done here joins them.
    std::vector<Connection> still_sending;
    for (Connection& c : sending_) carry_on_sending(still_sending, c, ready[at++], now);
    sending_ = std::move(still_sending);

    if (connection_waiting) accept_waiting(now);
}

// Bytes that arrived count before a deadline does: a head that came in while a
// long request was handled is still taken.
void HttpBridge::take_in_head(std::vector<Connection>& still_reading, Connection& c, bool readable,
                              Clock::time_point now) {
    if (readable) {
        try {
            receive_head(c, now);
        } catch (const std::system_error&) {
            // The client has ended or broken the connection before its head was whole.
            stop_reading(c);
            return;
        }
    }
    if (c.request.status != HeadStatus::incomplete) {
        stop_reading(c);
        ready_.push_back(std::move(c));
    } else if (now < c.deadline) {
        still_reading.push_back(std::move(c));
    } else {
        stop_reading(c);
    }
}

void HttpBridge::stop_reading(Connection& c) {
    if (c.large_head) --large_heads_;
    c.large_head = false;
    std::string{}.swap(c.received);
    c.progress = {};
}

void HttpBridge::carry_on_sending(std::vector<Connection>& still_sending, Connection& c,
                                  bool writable, Clock::time_point now) {
    if (writable) {
        try {
            const std::size_t before = c.sent;
            if (send_on(c.socket, c.answer, c.sent)) {
                c.answer = {};
                c.socket.shutdown_send();
                c.deadline = now + CLOSE_GRACE;
                c.last_active = now;
                closing_.push_back(std::move(c));
                return;
            }
            if (c.sent != before) c.last_active = now;
        } catch (const std::exception& e) {
            report(e.what());
            return;
        }
    }
    if (now < c.deadline) {
        still_sending.push_back(std::move(c));
        return;
    }
    report("send timed out");
    // What is still queued for a client that does not read is dropped with it.
    c.socket.abort();
}

std::optional<std::chrono::milliseconds> HttpBridge::time_to_wait(Clock::time_point now,
                                                                  bool accept_paused) const {
    if (!ready_.empty()) return std::chrono::milliseconds{0};
    std::optional<Clock::time_point> soonest;
    const auto consider = [&soonest](Clock::time_point t) {
        if (!soonest || t < *soonest) soonest = t;
    };
    for (const Connection& c : reading_) consider(c.deadline);
    for (const Connection& c : sending_) consider(c.deadline);
    for (const Connection& c : closing_) consider(c.deadline);
    if (accept_paused) consider(accept_paused_until_);
    if (!soonest) return std::nullopt;
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(*soonest - now),
                    std::chrono::milliseconds{0});
}

void HttpBridge::accept_waiting(Clock::time_point now) {
    bool took_any = false;
    for (;;) {
        std::optional<net::Socket> socket = listener_.accept();
        if (!socket) break;
        took_any = true;
        Connection c;
        c.socket = std::move(*socket);
        c.deadline = now + head_timeout_;
        c.last_active = now;
        // A browser sends its request with the connection, so a head that is already
        // there shows this one is not idle.
        std::vector<Connection> taken;
        take_in_head(taken, c, true, now);
        for (Connection& t : taken) reading_.push_back(std::move(t));
        if (open_connections() > max_connections_ && !close_idle_longest()) break;
    }
    if (!took_any) accept_paused_until_ = now + ACCEPT_RETRY;
}

// Among the connections that wait on their client; those whose head is whole wait
// on the bridge and stay. False when the one closed is the one just taken in, or
// none could be.
bool HttpBridge::close_idle_longest() {
    struct Candidate {
        std::vector<Connection>* list;
        std::size_t index;
    };
    std::optional<Candidate> idlest;
    for (std::vector<Connection>* list : {&reading_, &sending_, &closing_})
        for (std::size_t i = 0; i < list->size(); ++i)
            if (!idlest || idler((*list)[i], (*idlest->list)[idlest->index]))
                idlest = Candidate{list, i};
    if (!idlest) return false;
    std::vector<Connection>& list = *idlest->list;
    const bool newest = &list == &reading_ && idlest->index + 1 == list.size();
    if (&list == &reading_) stop_reading(list[idlest->index]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(idlest->index));
    return !newest;
}

std::size_t HttpBridge::head_room(const Connection& c) const {
    const std::size_t held = c.received.size();
    std::size_t room = 0;
    if (c.large_head || (held >= HEAD_BYTES_OWN && large_heads_ < LARGE_HEADS_AT_ONCE))
        room = HEAD_BYTES_FOR_A_VERDICT - std::min(held, HEAD_BYTES_FOR_A_VERDICT);
    else if (held < HEAD_BYTES_OWN)
        room = HEAD_BYTES_OWN - held;
    return std::min(room, scratch_.size());
}

// Throws std::system_error once the client has ended or broken the connection.
void HttpBridge::receive_head(Connection& c, Clock::time_point now) {
    // What has arrived is taken in one go, as far as there is room: each wait on
    // all the sockets costs more than the reads it allows.
    while (c.request.status == HeadStatus::incomplete) {
        const std::size_t room = head_room(c);
        if (room == 0) return;
        const std::optional<std::size_t> got =
            c.socket.receive_available(std::span{scratch_}.first(room));
        if (!got) return;
        if (*got == 0) throw std::system_error(std::make_error_code(std::errc::connection_reset));
        c.received.append(scratch_.data(), *got);
        if (!c.large_head && c.received.size() > HEAD_BYTES_OWN) {
            c.large_head = true;
            ++large_heads_;
        }
        c.heard = true;
        c.last_active = now;
        c.request = continue_request_head(c.progress, c.received);
        if (*got < room) return;
    }
}

// Reads what the client sent after its head, which the bridge never uses, until
// nothing more is there: the client's end or a reset behind it means it has gone.
bool HttpBridge::client_gone(Connection& c) {
    std::size_t looked_through = 0;
    try {
        while (looked_through < BODY_LOOKED_THROUGH) {
            const std::optional<std::size_t> got = c.socket.receive_available(scratch_);
            if (!got) return false;
            if (*got == 0) return true;
            looked_through += *got;
        }
    } catch (const std::system_error&) {
        return true;
    }
    return false;
}

std::size_t HttpBridge::open_connections() const {
    return reading_.size() + ready_.size() + sending_.size() + closing_.size();
}

}  // namespace orvex
