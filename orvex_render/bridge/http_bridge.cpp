#include "orvex_render/bridge/http_bridge.h"

#include <algorithm>
#include <exception>
#include <span>
#include <system_error>
#include <utility>

#include "orvex_render/bridge/bridge_answers.h"
#include "orvex_render/bridge/room_policy.h"

namespace orvex {

HttpBridge::HttpBridge(CaptureSlot& slot, RecaptureOperation recapture, Console& err,
                       BridgeSettings settings)
    : err_{err},
      limits_{settings.limits},
      listener_{settings.port, limits_.waiting_connections},
      handler_{slot, std::move(recapture), listener_.port(), std::move(settings.allowed_origins)},
      failures_{err, limits_.failure_line_period},
      heads_{limits_},
      capture_{[this] { return handler_.recapture(); }, [this] { waker_.wake(); }} {
    limits_.open_connections = std::max<std::size_t>(limits_.open_connections, 1);
    limits_.accepts_per_pass = std::max<std::size_t>(limits_.accepts_per_pass, 1);
}

void HttpBridge::serve() {
    {
        const std::lock_guard lock{state_mutex_};
        if (stop_) return;
        serving_ = true;
    }
    try {
        while (!stop_) pass(true);
        begin_stop(Clock::now());
        while (capture_.running() || !connections_.empty()) pass(false);
    } catch (const std::exception& e) {
        err_.line(std::string{"Orvex: the bridge stopped serving: "} + e.what());
    }
    listener_.close();
    connections_.clear();
    failures_.finish(Clock::now());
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

void HttpBridge::report(const std::string& failure, Clock::time_point now) {
    failures_.report("Orvex: bridge request failed: " + failure, now);
}

void HttpBridge::pass(bool taking_in) {
    const bool accepting = taking_in && Clock::now() >= accept_paused_until_;
    std::vector<net::Interest> interests{{&waker_.socket()}};
    const std::size_t listener_at = interests.size();
    if (accepting) interests.push_back({&listener_.socket()});
    for (Connection& c : connections_) {
        c.watch = Connection::NOT_WATCHED;
        const std::optional<bool> to_send = c.waits_to_send();
        // A head without room to grow is not waited for: its bytes stay with the
        // system until room is free.
        if (!to_send || (c.phase == Phase::reading_head && heads_.room(c) == 0)) continue;
        c.watch = interests.size();
        interests.push_back({&c.socket, *to_send});
    }
    net::wait_ready(interests, time_to_wait(Clock::now(), taking_in && !accepting));
    const Clock::time_point now = Clock::now();
    if (interests.front().ready) waker_.clear();

    // Whether anything besides connections to take in, and ended ones to close, wants
    // the loop this pass.
    bool busy = interests.front().ready;
    if (std::optional<CaptureDone> done = capture_.take()) capture_ended(*done, now);
    for (Connection& c : connections_) {
        const net::Interest seen =
            c.watch == Connection::NOT_WATCHED ? net::Interest{} : interests[c.watch];
        busy = busy || (seen.ready && !seen.ended);
        // Whatever fails ends this request only: the connection closes with what was
        // written so far and the others are served on.
        try {
            carry_on(c, seen, now);
        } catch (const std::exception& e) {
            report(e.what(), now);
            close(c);
        }
    }
    if (!capture_.running()) start_capture();
    if (accepting && interests[listener_at].ready)
        accept_waiting(now, busy ? limits_.accepts_per_pass : limits_.open_connections);
    drop_closed();
    failures_.catch_up(now);
}

// Bytes that arrived count before a deadline does: a head that came in while the
// loop was busy is still taken.
void HttpBridge::carry_on(Connection& c, const net::Interest& seen, Clock::time_point now) {
    switch (c.phase) {
        case Phase::reading_head:
            // Before its head was whole: nothing to read that could be answered. Most
            // connections of a flood end so, and each read saved is one system call.
            if (seen.ended) {
                close(c);
                return;
            }
            if (seen.ready) {
                try {
                    heads_.receive(c, scratch_);
                } catch (const std::system_error&) {
                    // The client has ended or broken the connection before its head
                    // was whole.
                    close(c);
                    return;
                }
            }
            if (c.request.status != HeadStatus::incomplete) {
                heads_.release(c);
                head_done(c, now);
            } else if (now >= c.head_due) {
                close(c);
            }
            return;
        case Phase::sending:
            if (seen.ready) send_more(c, now);
            if (c.phase == Phase::sending && now >= c.answer_due) {
                report("send timed out", now);
                // What is still queued for a client that does not read is dropped with it.
                c.socket.abort();
                c.phase = Phase::closed;
            }
            return;
        case Phase::closing:
            if (seen.ended || (seen.ready && !read_away(c, scratch_)) || now >= c.close_due)
                close(c);
            return;
        default:
            return;
    }
}

void HttpBridge::head_done(Connection& c, Clock::time_point now) {
    // A client that has gone before its turn has nothing run for it.
    if (client_reset(c)) {
        close(c);
        return;
    }
    Reply reply = handler_.answer(c.request);
    if (reply.recapture_for) {
        c.recapture_for = std::move(*reply.recapture_for);
        c.phase = Phase::waiting_capture;
        return;
    }
    start_answer(c, std::move(reply.answer), now);
}

void HttpBridge::start_answer(Connection& c, Answer answer, Clock::time_point now) {
    // The head and the PNG go out in two sends; the second must not wait for the
    // acknowledgement of the first. Only then, as each setting costs a system call
    // (a round trip to the Wine server), which a flood of connections multiplies.
    if (answer.png && !answer.png->empty()) c.socket.send_without_delay();
    c.answer = std::move(answer);
    c.sent = 0;
    c.answer_due = now + (stopping_ ? limits_.stop_grace : limits_.answer_time);
    c.phase = Phase::sending;
    send_more(c, now);
}

void HttpBridge::send_more(Connection& c, Clock::time_point now) {
    try {
        if (!send_on(c)) return;
    } catch (const std::exception& e) {
        report(e.what(), now);
        close(c);
        return;
    }
    c.answer = {};
    if (c.client_done) {
        // Nothing more can come from it: its end of the stream has been read.
        close(c);
        return;
    }
    c.socket.shutdown_send();
    c.close_due =
        now + (stopping_ ? std::min(limits_.close_time, limits_.stop_grace) : limits_.close_time);
    c.phase = Phase::closing;
}

// Every recapture already waiting whole arrived before this capture begins, so its
// picture is fresh for all of them: one capture answers them all.
void HttpBridge::start_capture() {
    if (stopping_) return;
    bool any = false;
    for (Connection& c : connections_) {
        if (c.phase != Phase::waiting_capture) continue;
        if (client_reset(c)) {
            close(c);
            continue;
        }
        c.phase = Phase::in_capture;
        any = true;
    }
    if (any) capture_.start();
}

void HttpBridge::capture_ended(const CaptureDone& done, Clock::time_point now) {
    if (!done.body) report(done.failure, now);
    for (Connection& c : connections_) {
        if (c.phase != Phase::in_capture) continue;
        if (done.body)
            start_answer(c, recapture_answer(*done.body, c.recapture_for), now);
        else
            close(c);
    }
}

void HttpBridge::accept_waiting(Clock::time_point now, std::size_t at_most) {
    bool took_any = false;
    for (std::size_t taken = 0; taken < at_most; ++taken) {
        net::Listener::Accepted accepted = listener_.accept();
        switch (accepted.taken) {
            case net::Listener::Taken::connection:
                take_in(std::move(accepted.socket), now);
                took_any = true;
                break;
            case net::Listener::Taken::none_waiting:
                return;
            case net::Listener::Taken::gone:
                break;
            case net::Listener::Taken::out_of_descriptors:
                // One that has shown nothing makes way, so taking in goes on in order
                // of arrival and a request behind a crowd of idle ones gets its turn.
                if (make_room(now, true)) break;
                // Those taken in this pass are judged after the next wait has read
                // them; only when nobody is left to judge is the listener let rest.
                if (!took_any) accept_paused_until_ = now + limits_.accept_retry;
                return;
            case net::Listener::Taken::failed:
                accept_paused_until_ = now + limits_.accept_retry;
                return;
        }
    }
}

void HttpBridge::take_in(net::Socket socket, Clock::time_point now) {
    Connection& c = connections_.emplace_back();
    c.socket = std::move(socket);
    c.taken_in = now;
    c.head_due = now + limits_.head_time;
    // Its head is read once the next wait shows it, together with the others: a read
    // now would cost a system call for each connection of a flood that closes at once.
    if (open_connections() <= limits_.open_connections) return;
    // Beyond the bound it must be judged now. A browser sends its request with the
    // connection, so a head that is already there shows this one is not idle.
    try {
        heads_.receive(c, scratch_);
    } catch (const std::system_error&) {
        close(c);
        return;
    }
    // The newcomer is among those that may go, after those that have had longer.
    if (!make_room(now, false)) close(c);
    if (c.phase == Phase::reading_head && c.request.status != HeadStatus::incomplete) {
        heads_.release(c);
        head_done(c, now);
    }
}

bool HttpBridge::make_room(Clock::time_point now, bool only_silent) {
    const std::optional<std::size_t> chosen = whom_to_close(connections_, now, only_silent);
    if (!chosen) return false;
    close(connections_[*chosen]);
    return true;
}

void HttpBridge::begin_stop(Clock::time_point now) {
    stopping_ = true;
    listener_.close();
    for (Connection& c : connections_) {
        switch (c.phase) {
            case Phase::reading_head:
            case Phase::waiting_capture:
                close(c);
                break;
            case Phase::sending:
                c.answer_due = std::min(c.answer_due, now + limits_.stop_grace);
                break;
            case Phase::closing:
                c.close_due = std::min(c.close_due, now + limits_.stop_grace);
                break;
            default:
                break;
        }
    }
    // Before the next wait, which would otherwise wait for them.
    drop_closed();
}

void HttpBridge::drop_closed() {
    std::erase_if(connections_, [](const Connection& c) { return c.phase == Phase::closed; });
}

// Reads what the client sent after its head, which the bridge never uses, until
// nothing more is there: a reset behind it means the client has gone. Its end of
// the stream only means it has nothing more to send (printf | ncat, for one).
bool HttpBridge::client_reset(Connection& c) {
    if (c.socket.has_failed()) return true;
    std::size_t looked_through = 0;
    try {
        while (!c.client_done && looked_through < limits_.body_looked_through) {
            const std::optional<std::size_t> got = c.socket.receive_available(scratch_);
            if (!got) return false;
            if (*got == 0) c.client_done = true;
            looked_through += *got;
        }
    } catch (const std::system_error&) {
        return true;
    }
    return false;
}

void HttpBridge::close(Connection& c) {
    heads_.release(c);
    c.answer = {};
    c.socket.close();
    c.phase = Phase::closed;
}

std::size_t HttpBridge::open_connections() const {
    return static_cast<std::size_t>(
        std::count_if(connections_.begin(), connections_.end(),
                      [](const Connection& c) { return c.phase != Phase::closed; }));
}

std::optional<std::chrono::milliseconds> HttpBridge::time_to_wait(Clock::time_point now,
                                                                  bool accept_paused) const {
    std::optional<Clock::time_point> soonest = failures_.next_due();
    const auto consider = [&soonest](Clock::time_point t) {
        if (!soonest || t < *soonest) soonest = t;
    };
    const bool capture_free = !stopping_ && !capture_.running();
    for (const Connection& c : connections_) {
        // A recapture waits for the capture thread to be free, which it is now.
        if (c.phase == Phase::waiting_capture && capture_free) return std::chrono::milliseconds{0};
        if (const std::optional<Clock::time_point> due = c.due()) consider(*due);
    }
    if (accept_paused) consider(accept_paused_until_);
    if (!soonest) return std::nullopt;
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(*soonest - now),
                    std::chrono::milliseconds{0});
}

}  // namespace orvex
