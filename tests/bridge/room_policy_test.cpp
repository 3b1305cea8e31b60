#include "orvex_render/bridge/room_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvex::testing {
namespace {

using namespace std::chrono_literals;
using Clock = Connection::Clock;

const Clock::time_point NOW = Clock::time_point{} + 100s;

struct Shape {
    const char* name;
    Phase phase;
    Clock::duration age;
    std::size_t heard;
    bool whole = false;
};

std::vector<Connection> connections_of(const std::vector<Shape>& shapes) {
    std::vector<Connection> connections;
    for (const Shape& shape : shapes) {
        Connection& c = connections.emplace_back();
        c.phase = shape.phase;
        c.taken_in = NOW - shape.age;
        c.close_due = NOW + 1s - shape.age;
        c.heard = shape.heard;
        if (shape.whole) c.request.status = HeadStatus::complete;
    }
    return connections;
}

// The names in the order the policy closes them, until it closes none.
std::vector<std::string> closing_order(const std::vector<Shape>& shapes, bool only_silent) {
    std::vector<Connection> connections = connections_of(shapes);
    std::vector<std::string> order;
    while (const std::optional<std::size_t> chosen = whom_to_close(connections, NOW, only_silent)) {
        order.emplace_back(shapes[*chosen].name);
        connections[*chosen].phase = Phase::closed;
    }
    return order;
}

const std::vector<Shape> CROWD = {
    {"slow request", Phase::reading_head, 2s, 60},
    {"one byte, old", Phase::reading_head, 4s, 1},
    {"one byte, new", Phase::reading_head, 0s, 1},
    {"silent, new", Phase::reading_head, 0s, 0},
    {"silent, old", Phase::reading_head, 3s, 0},
    {"answered", Phase::closing, 1s, 30},
    {"whole head", Phase::reading_head, 1s, 40, true},
    {"waiting for a capture", Phase::waiting_capture, 1s, 30},
    {"in a capture", Phase::in_capture, 1s, 30},
    {"answer going out", Phase::sending, 5s, 30},
};

TEST(RoomPolicy, AnsweredThenLeastBytesForTheirTimeAndNeverWorkInProgress) {
    // A newcomer is judged as if it had had a second: its one byte weighs as much as
    // an old one's, and ties go to the one that has had longer.
    EXPECT_EQ(closing_order(CROWD, false),
              (std::vector<std::string>{"answered", "silent, old", "silent, new", "one byte, old",
                                        "one byte, new", "slow request"}));
}

TEST(RoomPolicy, ForANewcomerNotYetKnownOnlyTheSilentMakeWay) {
    // "silent, new" was taken in this very pass: nothing of it has been read yet, so
    // a request sent with its connection would be lost with it.
    EXPECT_EQ(closing_order(CROWD, true), (std::vector<std::string>{"answered", "silent, old"}));
}

}  // namespace
}  // namespace orvex::testing
