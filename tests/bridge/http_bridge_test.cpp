/*
 * Sends raw request bytes to a bridge on a loopback port and compares the whole answer byte for
 * byte, so a missing, extra or reordered header fails a test. Most tests go through the fixture:
 * start() brings the bridge up, with a recapture callback where one matters, and ask() returns all
 * that came back on one connection. The slot links the two sides: what a test or callback stores
 * there is what /capture sends and /status reports. Callbacks that count their calls show whether
 * a refused request still had an effect.
 */
#include "orvex_render/bridge/http_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "orvex_render/picture/png_encoder.h"
#include "tests/bridge/bridge_fixture.h"

namespace orvex::testing {
namespace {

// Stops before the blank line, so that each expectation can add the CORS headers and then the
// body. JSON answers carry no Content-Length: the closing of the connection marks where the body
// ends.
const std::string JSON_200 = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n";
// The blank line follows the status line directly: a 404 has neither CORS headers nor a length.
const std::string NOT_FOUND = "HTTP/1.0 404 Not Found\r\n\r\n";

// Unlike a 404, a refusal states a length of zero; like it, it has no CORS headers, so a page of
// another origin cannot read it.
std::string refusal(std::string_view status_and_reason) {
    return "HTTP/1.0 " + std::string{status_and_reason} + "\r\nContent-Length: 0\r\n\r\n";
}

// Takes the length from the iterators, so zero bytes inside the PNG are kept and the picture can
// be compared as part of one answer string.
std::string png_text(const std::vector<std::uint8_t>& png) {
    return {png.begin(), png.end()};
}

using BridgeAnswers = BridgeTest;

TEST_F(BridgeAnswers, BeforeAnyCapture) {
    start();
    EXPECT_EQ(ask("GET /status HTTP/1.1\r\nHost: " + host() + "\r\n\r\n"),
              JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}");
    // An empty slot is no error: it gives 204 with an explicit zero length. The request has no
    // Host header and is still answered; only a Host that does not fit is refused.
    EXPECT_EQ(ask("GET /capture HTTP/1.1\r\n\r\n"),
              "HTTP/1.0 204 No Content\r\nContent-Type: image/png\r\n" + cors() +
                  "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(ask("OPTIONS /capture HTTP/1.1\r\n\r\n"), "HTTP/1.0 200 OK\r\n" + cors() + "\r\n");
}

TEST_F(BridgeAnswers, AfterACapture) {
    // Set before the store; the same number must come back as "ts" in /status below.
    store_ts = 1700000123;
    slot.store(small_picture());
    // The expected bytes come from a separate encoding of an equal picture, so this comparison
    // needs encode_png to give the same bytes for the same input.
    const std::vector<std::uint8_t> png = encode_png(small_picture());
    start();
    EXPECT_EQ(ask("GET /capture HTTP/1.0\r\n\r\n"),
              "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n" + cors() +
                  "Content-Length: " + std::to_string(png.size()) + "\r\n\r\n" + png_text(png));
    EXPECT_EQ(ask("GET /status HTTP/1.0\r\n\r\n"),
              JSON_200 + cors() + "\r\n{\"ready\":true,\"ts\":1700000123}");
}

// A route matches when the target begins with its path, so "/statusbar" counts as /status. Nothing
// is normalized first: letter case, percent escapes, a doubled slash and the absolute form all
// lead to 404. OPTIONS is answered for whatever target it names.
TEST_F(BridgeAnswers, RoutesByTheStartOfTheRawTarget) {
    std::atomic<int> captures{0};
    start([&] {
        ++captures;
        return no_window_recapture();
    });
    const std::string status = JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}";
    const std::string empty_capture = "HTTP/1.0 204 No Content\r\nContent-Type: image/png\r\n" +
                                      cors() + "Content-Length: 0\r\n\r\n";
    const std::string recapture = JSON_200 + cors() + "\r\n{\"ok\":false,\"err\":\"no_window\"}";
    const std::string options = "HTTP/1.0 200 OK\r\n" + cors() + "\r\n";
    struct Case {
        const char* request_line;
        const std::string& answer;
    };
    const Case cases[] = {
        {"GET /status?since=5", status},
        {"GET /status/more", status},
        {"GET /statusbar", status},
        {"GET /capture?_=1", empty_capture},
        {"GET /captures", empty_capture},
        {"POST /recapture?x=1", recapture},
        {"POST /recapturex", recapture},
        {"OPTIONS /recapture", options},
        {"OPTIONS /nowhere", options},
        {"OPTIONS *", options},
        {"GET /Status", NOT_FOUND},
        {"GET /STATUS", NOT_FOUND},
        {"GET /%73tatus", NOT_FOUND},
        {"GET //status", NOT_FOUND},
        {"GET /", NOT_FOUND},
        {"GET /stat", NOT_FOUND},
        {"GET /recapture", NOT_FOUND},
        {"GET http://127.0.0.1/status", NOT_FOUND},
        {"POST /status", NOT_FOUND},
        {"POST /capture", NOT_FOUND},
        {"POST /", NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request_line);
        EXPECT_EQ(ask(std::string{c.request_line} + " HTTP/1.1\r\n\r\n"), c.answer);
    }
    // Only the two POST rows that begin with /recapture ran the callback; OPTIONS and GET on the
    // same path did not.
    EXPECT_EQ(captures, 2);
}

// The method is judged before the route, as /status exists and still gives 501. Methods are
// case-sensitive, which is why "get" and "Post" are among the unknown ones.
TEST_F(BridgeAnswers, OtherMethodsGet501WithoutCors) {
    start();
    for (const char* method :
         {"HEAD", "PUT", "DELETE", "PATCH", "TRACE", "CONNECT", "get", "Post"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(ask(std::string{method} + " /status HTTP/1.1\r\n\r\n"),
                  refusal("501 Not Implemented"));
    }
}

TEST_F(BridgeAnswers, OneHttp10AnswerPerConnectionWhateverWasAsked) {
    start();
    const std::string status = JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}";
    // read_to_end returns only when the bridge has closed the connection.
    EXPECT_EQ(ask("GET /status HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"), status);
    EXPECT_EQ(ask("GET /status HTTP/1.0\r\nConnection: Keep-Alive\r\nKeep-Alive: 300\r\n\r\n"),
              status);
    // The version is only checked for its form: a request that says 2.0 in plain text gets the
    // usual HTTP/1.0 answer.
    EXPECT_EQ(ask("GET /status HTTP/2.0\r\n\r\n"), status);
    // Two requests sent at once get one answer: the second is dropped with the connection.
    EXPECT_EQ(ask("GET /status HTTP/1.1\r\n\r\nGET /capture HTTP/1.1\r\n\r\n"), status);
}

TEST_F(BridgeAnswers, PostBodyIsNeitherReadNorTakenForARequest) {
    std::atomic<int> captures{0};
    start([&] {
        ++captures;
        return no_window_recapture();
    });
    // Closing a TCP socket that still has unread input can reset the connection and cost the
    // client its answer. With this much body behind the head, the full answer must still arrive.
    const std::string body(200000, 'x');
    const std::string answer = JSON_200 + cors() + "\r\n{\"ok\":false,\"err\":\"no_window\"}";
    EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\n\r\n" + body),
              answer);
    // A body that looks like a request is not one either.
    EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\nContent-Length: 26\r\n\r\n"
                  "POST /recapture HTTP/1.1\r\n\r\n"),
              answer);
    // One capture for each of the two asks. Had the second body been taken for a request, there
    // would be three.
    EXPECT_EQ(captures, 2);
}

TEST_F(BridgeAnswers, MalformedAndOversizedHeads) {
    start();
    std::string many_headers;
    // Counts from 0 to 100 inclusive, which makes 101 lines, one more than a head may have.
    for (int i = 0; i <= 100; ++i) many_headers += "X-" + std::to_string(i) + ": 1\r\n";
    struct Case {
        std::string request;
        std::string answer;
    };
    const Case cases[] = {
        {"GET /status\r\n\r\n", refusal("400 Bad Request")},
        {"GET  /status HTTP/1.1\r\n\r\n", refusal("400 Bad Request")},
        {"GET /status HTTP/1.1\r\nBad Header\r\n\r\n", refusal("400 Bad Request")},
        {"\r\n\r\n", refusal("400 Bad Request")},
        {"GET /" + std::string(70000, 'a') + " HTTP/1.1\r\n\r\n", refusal("414 URI Too Long")},
        {"GET /status HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n",
         refusal("431 Request Header Fields Too Large")},
        {"GET /status HTTP/1.1\r\n" + many_headers + "\r\n",
         refusal("431 Request Header Fields Too Large")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        EXPECT_EQ(ask(c.request), c.answer);
    }
}

TEST_F(BridgeAnswers, ForeignHostIsRefusedAndNothingIsDone) {
    std::atomic<int> captures{0};
    start([&] {
        ++captures;
        return no_window_recapture();
    });
    const std::string port_text = std::to_string(port());
    // Near misses in turn: a wrong name with the right port, the right address without a port,
    // another port, and the right port with one more digit, which a comparison of beginnings would
    // let through.
    for (const std::string& foreign :
         std::vector<std::string>{"attacker.example:" + port_text, "127.0.0.1", "localhost:1",
                                  "127.0.0.1:" + port_text + "0"}) {
        SCOPED_TRACE(foreign);
        EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\nHost: " + foreign + "\r\n\r\n"),
                  refusal("403 Forbidden"));
        EXPECT_EQ(ask("GET /status HTTP/1.1\r\nHost: " + foreign + "\r\n\r\n"),
                  refusal("403 Forbidden"));
        EXPECT_EQ(ask("OPTIONS /status HTTP/1.1\r\nHost: " + foreign + "\r\n\r\n"),
                  refusal("403 Forbidden"));
    }
    EXPECT_EQ(captures, 0);
    // Host names have no letter case, so this spelling of localhost with the right port is
    // accepted.
    EXPECT_EQ(ask("GET /status HTTP/1.1\r\nHost: LocalHost:" + port_text + "\r\n\r\n"),
              JSON_200 + cors() + "\r\n{\"ready\":false,\"ts\":0}");
}

// With an allow list, the CORS headers name the origin that asked and not the whole list. An
// origin that is not on it gets a bare 403, even for a GET that changes nothing.
TEST_F(BridgeAnswers, AllowedOriginIsNamedAndOthersAreRefused) {
    std::atomic<int> captures{0};
    start(
        [&] {
            ++captures;
            return no_window_recapture();
        },
        {.allowed_origins = {TAVREL, "http://localhost:5173"}});
    const std::string from_tavrel = "Host: " + host() + "\r\nOrigin: " + TAVREL + "\r\n\r\n";
    EXPECT_EQ(ask("OPTIONS /recapture HTTP/1.1\r\n" + from_tavrel +
                  "Access-Control-Request-Method: POST\r\n"
                  "Access-Control-Request-Private-Network: true\r\n\r\n"),
              "HTTP/1.0 200 OK\r\n" + cors(TAVREL) + "\r\n");
    EXPECT_EQ(ask("GET /status HTTP/1.1\r\n" + from_tavrel),
              JSON_200 + cors(TAVREL) + "\r\n{\"ready\":false,\"ts\":0}");
    EXPECT_EQ(ask("GET /capture HTTP/1.1\r\nOrigin: http://localhost:5173\r\n\r\n"),
              "HTTP/1.0 204 No Content\r\nContent-Type: image/png\r\n" +
                  cors("http://localhost:5173") + "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\n" + from_tavrel),
              JSON_200 + cors(TAVREL) + "\r\n{\"ok\":false,\"err\":\"no_window\"}");
    // Only the POST captured; the OPTIONS request for the same path before it did not run the
    // callback.
    EXPECT_EQ(captures, 1);
    // A 404 stays bare for an allowed origin too.
    EXPECT_EQ(ask("GET /nowhere HTTP/1.1\r\n" + from_tavrel), NOT_FOUND);

    for (const char* origin : {"null", "https://attacker.example", "http://tavrel.example",
                               "https://tavrel.example:8443", "http://localhost:5174"}) {
        SCOPED_TRACE(origin);
        const std::string headers = "Origin: " + std::string{origin} + "\r\n\r\n";
        EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\n" + headers), refusal("403 Forbidden"));
        EXPECT_EQ(ask("OPTIONS /recapture HTTP/1.1\r\n" + headers), refusal("403 Forbidden"));
        EXPECT_EQ(ask("GET /capture HTTP/1.1\r\n" + headers), refusal("403 Forbidden"));
    }
    // Still the one capture of the allowed POST: the refused POSTs were turned away before the
    // callback.
    EXPECT_EQ(captures, 1);
}

using Recaptures = BridgeTest;

// The bridge puts "unknown" in place of an empty reason, so a client that reads "err" finds a word
// there.
TEST_F(Recaptures, EmptyReasonIsUnknown) {
    start([] { return RecaptureResult{false, ""}; });
    EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\n\r\n"),
              JSON_200 + cors() + "\r\n{\"ok\":false,\"err\":\"unknown\"}");
}

TEST_F(Recaptures, UnexpectedFailureEndsOnlyThatRequest) {
    std::atomic<int> captures{0};
    start([&]() -> RecaptureResult {
        // Counts before it throws, so the first call fails and the second one stores a picture and
        // succeeds.
        if (++captures == 1) throw std::runtime_error("device context lost");
        slot.store(small_picture());
        return {true, {}};
    });
    // The connection closes without a single byte, not even a status line, when the callback
    // throws.
    EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\n\r\n"), "");
    expected_error_lines = 1;
    EXPECT_EQ(err.lines().at(0), "Orvex: bridge request failed: device context lost");
    // The same bridge goes on serving. A successful result has no "err" member at all.
    EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\n\r\n"), JSON_200 + cors() + "\r\n{\"ok\":true}");
}

// Stores race with /status and /capture: each answer must come from one reading.
TEST_F(BridgeAnswers, AnswersNeverMixTwoCaptures) {
    std::vector<Picture> pictures;
    std::vector<std::string> pngs;
    // Widths of 40, 47, 54 and 61 and a different byte pattern for each give four distinct PNGs.
    // An answer with the length of one and the bytes of another matches none of them.
    for (int i = 0; i < 4; ++i) {
        pictures.push_back({40 + i * 7, 30, std::vector<std::uint8_t>((40 + i * 7) * 30 * 3)});
        for (std::size_t b = 0; b < pictures.back().rgb.size(); ++b)
            pictures.back().rgb[b] = static_cast<std::uint8_t>(b * (i + 3));
        pngs.push_back(png_text(encode_png(pictures.back())));
    }
    // The slot is filled before the bridge starts, so neither a 204 nor "ready":false can turn up
    // in the loop below.
    store_ts = 1;
    slot.store(pictures[0]);
    start();
    std::atomic<bool> storing{true};
    std::thread storer{[&] {
        for (int round = 0; storing; ++round) {
            store_ts = 1 + round % 4;
            slot.store(pictures[static_cast<std::size_t>(round % 4)]);
        }
    }};
    const std::string capture_head = "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n" + cors();
    for (int i = 0; i < 40; ++i) {
        const std::string answer = ask("GET /capture HTTP/1.1\r\n\r\n");
        bool known = false;
        // Which capture is current depends on how far the storer has come, so any of the four is
        // right as long as length and bytes belong together.
        for (const std::string& png : pngs)
            known = known || answer == capture_head +
                                           "Content-Length: " + std::to_string(png.size()) +
                                           "\r\n\r\n" + png;
        // EXPECT and not ASSERT: an early return would destroy the storer while it is still
        // joinable, which ends the process. The message is cut because the rest is binary.
        EXPECT_TRUE(known) << answer.substr(0, 400);
        const std::string status = ask("GET /status HTTP/1.1\r\n\r\n");
        const std::string prefix = JSON_200 + cors() + "\r\n{\"ready\":true,\"ts\":";
        EXPECT_TRUE(status == prefix + "1}" || status == prefix + "2}" || status == prefix + "3}" ||
                    status == prefix + "4}")
            << status;
    }
    // Must come before the join, as the storer loops until it sees this.
    storing = false;
    storer.join();
}

TEST(BridgeListening, TakenPortThrowsThePlatformsDescription) {
    CaptureSlot slot;
    RecordingConsole err;
    // Port 0 lets the system choose a free port, and port() tells which. This bridge lives to the
    // end of the test, so the port stays taken while the second one tries it.
    const HttpBridge first{slot, no_window_recapture, err, {.port = 0, .allowed_origins = {}}};
    try {
        HttpBridge second{
            slot, no_window_recapture, err, {.port = first.port(), .allowed_origins = {}}};
        ADD_FAILURE() << "a second bridge listened on the same port";
    } catch (const std::system_error& e) {
        const std::string what = e.what();
        // The beginning is the bridge's own text and names the address; what follows the colon
        // must be the platform's message for the error code, checked below.
        EXPECT_EQ(
            what.rfind("cannot listen on 127.0.0.1:" + std::to_string(first.port()) + ": ", 0), 0u)
            << what;
        EXPECT_NE(e.code().value(), 0);
        const std::string description = e.code().message();
        EXPECT_FALSE(description.empty());
        EXPECT_EQ(what.substr(what.size() - description.size()), description);
    }
}

}  // namespace
}  // namespace orvex::testing
