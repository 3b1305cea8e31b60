// The real bridge on loopback against a script of clients that the input spells:
// requests split at any byte, clients that end their side, close or reset at any
// point, that read slowly or never, and more of them than the bridge may hold. Each
// connection gets at most one answer, the one its request calls for, whole or cut
// off by its deadline, or is closed; none stays open past its deadlines; the stop
// is prompt; and no descriptor is left behind.

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "fuzz/property.h"
#include "orvex_render/base/console.h"
#include "orvex_render/bridge/bridge_answers.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/bridge/http_bridge.h"
#include "orvex_render/bridge/socket.h"

namespace orvex::fuzz {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t STORE_TS = 1700000000;
constexpr std::size_t MOST_CLIENTS = 10;
// Small limits, so that every deadline passes within an input's run.
const BridgeLimits LIMITS{.open_connections = 4,
                          .accepts_per_pass = 2,
                          .head_time = 60ms,
                          .answer_time = 60ms,
                          .close_time = 30ms,
                          .stop_grace = 30ms,
                          .accept_retry = 10ms,
                          .head_bytes_own = 48,
                          .large_heads_at_once = 1,
                          .body_looked_through = 64,
                          .failure_line_period = 20ms};
// However busy the machine, a connection is closed this long after the script ends.
constexpr auto CLOSED_WITHIN = 5s;

struct Request {
    std::string_view bytes;
    // Up to and with the blank line.
    std::size_t head_size() const { return bytes.find("\r\n\r\n") + 4; }
};

constexpr Request REQUESTS[] = {
    {"GET /status HTTP/1.0\r\n\r\n"},
    {"GET /capture HTTP/1.1\r\n\r\n"},
    {"POST /recapture HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"},
    {"OPTIONS /x HTTP/1.1\r\n\r\n"},
    {"GET /nowhere HTTP/1.1\r\n\r\n"},
    {"HEAD / HTTP/1.1\r\n\r\n"},
    {"GET /status HTTP/1.1\r\nHost: elsewhere:1\r\n\r\n"},
    {"GET /status\r\n\r\n"},
};
constexpr std::size_t REQUEST_KINDS = std::size(REQUESTS);

// A picture whose PNG is larger than loopback buffers take at once, so that a
// client that does not read holds an answer half-sent.
Picture noise_picture() {
    Picture picture{700, 600, std::vector<std::uint8_t>(700 * 600 * 3)};
    std::uint32_t state = 99;
    for (std::uint8_t& byte : picture.rgb) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return picture;
}

CaptureSlot& filled_slot() {
    static CaptureSlot slot{[] { return STORE_TS; }};
    static const bool filled = [] {
        slot.store(noise_picture());
        return true;
    }();
    (void)filled;
    return slot;
}

// The exact answer each request kind calls for.
const std::vector<std::string>& expected_answers() {
    static const std::vector<std::string> answers = [] {
        const SlotReading reading = filled_slot().read();
        const auto whole = [](const Answer& a) {
            std::string text = a.text;
            if (a.png) text.append(a.png->begin(), a.png->end());
            return text;
        };
        return std::vector<std::string>{
            whole(status_answer(reading, ANY_ORIGIN)),
            whole(capture_answer(reading, ANY_ORIGIN)),
            whole(recapture_answer(recapture_success_body(), ANY_ORIGIN)),
            whole(options_answer(ANY_ORIGIN)),
            whole(not_found_answer()),
            whole(refusal_answer(501)),
            whole(refusal_answer(403)),
            whole(refusal_answer(400)),
        };
    }();
    return answers;
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_{data}, size_{size} {}
    bool more() const { return at_ < size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    std::string_view take(std::size_t n) {
        n = std::min(n, size_ - at_);
        const std::string_view bytes{reinterpret_cast<const char*>(data_ + at_), n};
        at_ += n;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Client {
    net::Socket socket;
    std::size_t kind = 0;
    std::size_t sent = 0;  // of REQUESTS[kind]
    bool raw = false;      // sent bytes of the input's own
    bool gone = false;     // closed or reset on the client's side
    std::string received;
    bool bridge_closed = false;
};

// What has arrived, without waiting; false once the bridge has closed or reset.
bool read_now(Client& c) {
    char piece[4096];
    try {
        const std::optional<std::size_t> got = c.socket.receive_available(piece);
        if (got && *got == 0) return false;
        if (got) c.received.append(piece, *got);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Waits until the socket is ready as asked, or until then, or until a signal (the
// fuzzer's own timer) breaks the wait: the caller looks again either way.
void wait_until(const net::Socket& socket, bool to_send, Clock::time_point until) {
    net::Interest interest{&socket, to_send};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    net::wait_ready({&interest, 1}, std::max(left, 0ms));
}

// Reads until the bridge closes; false when it has not within the time.
bool read_to_close(Client& c, Clock::time_point until) {
    char piece[64 * 1024];
    for (;;) {
        try {
            const std::optional<std::size_t> got = c.socket.receive_available(piece);
            if (got && *got == 0) return true;
            if (got) {
                c.received.append(piece, *got);
                continue;
            }
        } catch (const std::system_error&) {
            return true;  // reset by the bridge
        }
        if (Clock::now() >= until) return false;
        wait_until(c.socket, false, until);
    }
}

// All of it, within a second; throws when the bridge has closed the connection.
void send_all(net::Socket& socket, std::string_view bytes) {
    const Clock::time_point until = Clock::now() + 1s;
    while (!bytes.empty()) {
        const std::size_t took = socket.send_available(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        bytes.remove_prefix(took);
        if (took != 0) continue;
        if (Clock::now() >= until)
            throw std::system_error(std::make_error_code(std::errc::timed_out));
        wait_until(socket, true, until);
    }
}

// Tells whether the bridge has said that it stopped serving by itself.
class StopNotice final : public Console {
public:
    void line(std::string_view utf8) override {
        if (utf8.starts_with("Orvex: the bridge stopped serving")) stopped_ = true;
    }
    bool stopped() const { return stopped_; }

private:
    std::atomic<bool> stopped_{false};
};

bool starts_with(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Any one answer the bridge gives, possibly cut off: a status line of its own form
// once it is whole, and after the head no more than a Content-Length allows.
bool well_formed_start(std::string_view got) {
    if (got.empty()) return true;
    const std::string_view prefix = "HTTP/1.0 ";
    if (got.size() < prefix.size()) return starts_with(prefix, got);
    if (!starts_with(got, prefix)) return false;
    const std::size_t head_end = got.find("\r\n\r\n");
    if (head_end == std::string_view::npos) return true;
    for (const std::string& answer : expected_answers()) {
        const std::size_t end = answer.find("\r\n\r\n");
        if (got.substr(0, head_end) == std::string_view{answer}.substr(0, end))
            return starts_with(answer, got);
    }
    return false;
}

void check_answer(const Client& c) {
    const std::string_view got = c.received;
    if (c.raw) {
        require(well_formed_start(got), "an answer to bytes of any kind is one of the bridge's");
        return;
    }
    const Request& request = REQUESTS[c.kind];
    // A head never whole may still have had its verdict (a malformed request line).
    if (c.sent < request.head_size()) {
        require(well_formed_start(got), "an answer to part of a head is one of the bridge's");
        return;
    }
    const std::string& answer = expected_answers()[c.kind];
    require(starts_with(answer, got), "the answer is the one its request calls for");
    // Only an answer larger than the socket's buffers can be cut off by its deadline.
    require(got.empty() || got.size() == answer.size() || answer.size() > 64 * 1024,
            "a small answer is whole or not sent at all");
}

void run(Script& script) {
    std::atomic<int> captures{0};
    StopNotice err;
    HttpBridge bridge{filled_slot(),
                      [&captures] {
                          ++captures;
                          std::this_thread::sleep_for(2ms);
                          return RecaptureResult{true, {}};
                      },
                      err,
                      {.port = 0, .allowed_origins = {}, .limits = LIMITS}};
    std::thread serving{[&bridge] { bridge.serve(); }};
    std::vector<Client> clients;
    int recaptures_asked = 0;
    const auto serving_on = [&err] { return !err.stopped(); };

    try {
        while (script.more()) {
            const std::uint8_t op = script.next();
            const std::uint8_t arg = script.next();
            if (clients.empty() || op % 8 == 0) {
                if (clients.size() == MOST_CLIENTS) continue;
                // Connected first: a client that could not connect is none.
                net::Socket socket = net::connect_loopback(bridge.port());
                Client& c = clients.emplace_back();
                c.socket = std::move(socket);
                c.kind = arg % REQUEST_KINDS;
                continue;
            }
            Client& c = clients[arg % clients.size()];
            if (c.gone) continue;
            const Request& request = REQUESTS[c.kind];
            switch (op % 8) {
                case 1:  // the next piece of its request, split anywhere
                case 2: {
                    const std::size_t n = std::min<std::size_t>(1 + script.next() % 24,
                                                                request.bytes.size() - c.sent);
                    if (c.raw || n == 0) break;
                    const bool was_whole = c.sent >= request.head_size();
                    send_all(c.socket, request.bytes.substr(c.sent, n));
                    c.sent += n;
                    if (!was_whole && c.sent >= request.head_size() && c.kind == 2)
                        ++recaptures_asked;
                    break;
                }
                case 3:
                    c.socket.shutdown_send();
                    break;
                case 4:
                    c.socket.close();
                    c.gone = true;
                    break;
                case 5:
                    c.socket.abort();
                    c.gone = true;
                    break;
                case 6:  // a slow reader takes a little
                    if (!read_now(c)) c.bridge_closed = true;
                    break;
                case 7: {  // bytes of the input's own, once its request has not begun
                    if (c.sent != 0) break;
                    c.raw = true;
                    send_all(c.socket, script.take(1 + script.next() % 32));
                    break;
                }
                default:
                    break;
            }
            if (script.next() % 4 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds{script.next() % 8});
        }
    } catch (const std::system_error&) {
        // The bridge closed a connection while a client still sent: allowed.
    }

    require(serving_on(), "the bridge serves until it is stopped");
    const Clock::time_point until = Clock::now() + CLOSED_WITHIN;
    for (Client& c : clients) {
        if (c.gone) continue;
        if (!c.bridge_closed) {
            // A client that has sent its whole request and ended its side is answered.
            c.socket.shutdown_send();
            const bool closed = read_to_close(c, until);
            if (!closed) {
                std::fprintf(stderr, "open: kind %zu, %zu bytes sent, raw %d, %zu received\n",
                             c.kind, c.sent, int(c.raw), c.received.size());
            }
            require(serving_on(), "the bridge serves until it is stopped");
            require(closed, "every connection is closed within its deadlines");
        }
        check_answer(c);
    }
    const bool any_raw =
        std::any_of(clients.begin(), clients.end(), [](const Client& c) { return c.raw; });
    require(any_raw || captures <= recaptures_asked, "a capture runs only for a recapture asked");

    const Clock::time_point stopping = Clock::now();
    bridge.shutdown();
    serving.join();
    require(Clock::now() - stopping < 2s, "the stop is prompt");
}

}  // namespace
}  // namespace orvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::size_t descriptors_before = [] {
        orvex::fuzz::expected_answers();
        return orvex::fuzz::open_descriptors();
    }();
    orvex::fuzz::Script script{data, std::min<std::size_t>(size, 512)};
    orvex::fuzz::run(script);
    // libFuzzer itself may hold a file or two open at times; a leak per input would
    // pass any fixed slack within a few inputs.
    orvex::fuzz::require(orvex::fuzz::open_descriptors() <= descriptors_before + 4,
                         "no descriptor outlives its input");
    return 0;
}
