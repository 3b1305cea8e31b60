// The socket layer as the serving loop relies on it: what accept hands over never
// blocks, and a wait tells a connection that has ended or failed, with nothing left
// worth reading, from one that still has something to say.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <thread>

#include "orvex_render/bridge/socket.h"
#include "tests/support/loopback_client.h"

namespace orvex::testing {
namespace {

using namespace std::chrono_literals;

// The connection as the bridge takes it in, once the client has connected.
net::Socket accepted(net::Listener& listener) {
    for (int tries = 0; tries < 1000; ++tries) {
        net::Listener::Accepted taken = listener.accept();
        if (taken.taken == net::Listener::Taken::connection) return std::move(taken.socket);
        std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "nothing to accept";
    return {};
}

net::Interest waited_to_read(const net::Socket& socket) {
    std::array<net::Interest, 1> interest{{{&socket}}};
    net::wait_ready(interest, 2s);
    return interest.front();
}

TEST(Socket, AnAcceptedConnectionNeverBlocks) {
    net::Listener listener{0};
    LoopbackClient client{listener.port()};
    net::Socket socket = accepted(listener);
    std::array<char, 16> into{};
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.receive_available(into), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
}

TEST(Socket, AWaitTellsAnEndedConnectionFromOneWithBytesLeft) {
    net::Listener listener{0};
    std::array<char, 16> into{};

    // A reset: nothing it sent can be answered.
    LoopbackClient reset{listener.port()};
    net::Socket reset_side = accepted(listener);
    reset.send_all("GET");
    reset.abort();
    const net::Interest after_reset = waited_to_read(reset_side);
    EXPECT_TRUE(after_reset.ready);
    EXPECT_TRUE(after_reset.ended);

    // Bytes and then the end of the stream: the bytes are still read.
    LoopbackClient half_closed{listener.port()};
    net::Socket half_closed_side = accepted(listener);
    half_closed.send_all("GET");
    half_closed.shutdown_send();
    std::this_thread::sleep_for(50ms);
    const net::Interest after_end = waited_to_read(half_closed_side);
    EXPECT_TRUE(after_end.ready);
    EXPECT_FALSE(after_end.ended);
    EXPECT_EQ(half_closed_side.receive_available(into), 3u);
    EXPECT_EQ(half_closed_side.receive_available(into), 0u);

    // Waited on to send, a connection whose peer has only ended its side is not over:
    // its answer still goes out.
    std::array<net::Interest, 1> to_send{{{&half_closed_side, true}}};
    net::wait_ready(to_send, 2s);
    EXPECT_TRUE(to_send.front().ready);
    EXPECT_FALSE(to_send.front().ended);
}

}  // namespace
}  // namespace orvex::testing
