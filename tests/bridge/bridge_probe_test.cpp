/*
 * Checks how a running bridge is told apart from whatever else may listen on a port. One test
 * hands answer texts straight to is_bridge_status_answer; the others have orvex_answers_on probe
 * live ports: a real bridge, a server with a web page, a silent one and a port already given up.
 */
#include "orvex_render/bridge/bridge_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "orvex_render/bridge/bridge_answers.h"
#include "orvex_render/bridge/socket.h"
#include "tests/bridge/bridge_fixture.h"

namespace orvex::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string STATUS_HEAD =
    "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n" + cors() + "\r\n";

TEST(BridgeStatusAnswer, OnlyTheBridgesOwnWholeAnswerCounts) {
    struct Case {
        std::string answer;
        bool ours;
    };
    // The body must be complete and nothing may follow it: the row cut off after 17000 and the one
    // ending in extra are both refused.
    const Case cases[] = {
        {STATUS_HEAD + "{\"ready\":false,\"ts\":0}", true},
        {STATUS_HEAD + "{\"ready\":true,\"ts\":1700000123}", true},
        {"", false},
        {STATUS_HEAD, false},
        {STATUS_HEAD + "{\"ready\":true,\"ts\":17000", false},
        {STATUS_HEAD + "{\"ready\":true,\"ts\":}", false},
        {STATUS_HEAD + "{\"ready\":maybe,\"ts\":1}", false},
        {STATUS_HEAD + "{\"ready\":true,\"ts\":-1}", false},
        {STATUS_HEAD + "{\"ready\":true,\"ts\":1}extra", false},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"ready\":true,\"ts\":1}",
         false},
        {"HTTP/1.0 404 Not Found\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\n\r\nhello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(is_bridge_status_answer(c.answer), c.ours);
    }
}

// A listener on a free port that answers every connection with `answer` once its head
// has come and closes it, or, with no answer, keeps it open and says nothing.
class OtherServer {
public:
    explicit OtherServer(std::string answer) : answer_{std::move(answer)} {}
    ~OtherServer() {
        // The flag has to be set before the join, since serve() leaves its outer loop only when it
        // sees it.
        done_ = true;
        thread_.join();
    }
    OtherServer(const OtherServer&) = delete;
    OtherServer& operator=(const OtherServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }

private:
    void serve() {
        std::vector<net::Socket> held;
        while (!done_) {
            net::Listener::Accepted accepted = listener_.accept();
            // With no connection to take, the short sleep keeps the loop from spinning while it
            // still rechecks done_.
            if (accepted.taken != net::Listener::Taken::connection) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            net::Socket* const client = &accepted.socket;
            std::string head;
            char chunk[1024];
            const auto give_up = Clock::now() + 5s;
            while (head.find("\r\n\r\n") == std::string::npos && Clock::now() < give_up) {
                const std::optional<std::size_t> got = client->receive_available(chunk);
                // An empty optional means nothing has arrived yet and does not equal 0, so only a
                // client that ended its side leaves the loop here.
                if (got == 0) break;
                if (got)
                    head.append(chunk, *got);
                else
                    std::this_thread::sleep_for(1ms);
            }
            if (answer_.empty()) {
                held.push_back(std::move(*client));  // closed when the server ends
                continue;
            }
            std::string_view rest = answer_;
            while (!rest.empty()) {
                // A send may take only part of the answer, so what was taken is cut from the front
                // until nothing is left.
                const std::size_t took = client->send_available(
                    {reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()});
                rest.remove_prefix(took);
                if (took == 0) std::this_thread::sleep_for(1ms);
            }
            client->close();
        }
    }

    std::string answer_;
    net::Listener listener_{0};
    std::atomic<bool> done_{false};
    // Declared last so that the thread starts after the answer, listener and flag that serve()
    // uses have been built.
    std::thread thread_{[this] { serve(); }};
};

using BridgeProbe = BridgeTest;

TEST_F(BridgeProbe, ARunningBridgeAnswersAsOurs) {
    start();
    EXPECT_TRUE(orvex_answers_on(port(), 5s));
    // The probe is repeated with a filled slot, so that both ready:false and ready:true are
    // recognised from a live bridge.
    slot.store(small_picture());
    EXPECT_TRUE(orvex_answers_on(port(), 5s));
}

TEST_F(BridgeProbe, OtherListenersAreNotTakenForOurs) {
    const OtherServer web{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html></html>"};
    EXPECT_FALSE(orvex_answers_on(web.port(), 5s));

    // One that never answers costs the time-out and no more.
    const OtherServer silent{""};
    const Clock::time_point asked = Clock::now();
    EXPECT_FALSE(orvex_answers_on(silent.port(), 300ms));
    // The bound is well above the 300 ms allowed, to tolerate a busy machine, yet still shows that
    // the time-out was kept.
    EXPECT_LT(Clock::now() - asked, 2s);

    // A port nobody listens on any more.
    std::uint16_t free_port = 0;
    {
        // Port 0 lets the system choose; the number is kept while the listener goes away with the
        // block.
        const net::Listener gone{0};
        free_port = gone.port();
    }
    EXPECT_FALSE(orvex_answers_on(free_port, 5s));
}

}  // namespace
}  // namespace orvex::testing
