#pragma once
// Reads request heads side by side within a bounded amount of memory: each head has
// room of its own for an ordinary request, and only a few at a time may grow beyond
// it, each up to its verdict.

#include <chrono>
#include <cstddef>
#include <span>

#include "orvex_render/bridge/bridge_limits.h"
#include "orvex_render/bridge/connection.h"

namespace orvex {

class HeadIntake {
public:
    explicit HeadIntake(const BridgeLimits& limits) : limits_{limits} {}

    // How much more of its head c may take now; 0: its bytes stay with the system
    // until room is free.
    std::size_t room(const Connection& c) const;
    // Takes what has arrived, as far as there is room, and parses on. Throws
    // std::system_error once the client has ended or broken the connection before its
    // head was whole.
    void receive(Connection& c, std::span<char> scratch);
    // Frees what c's head held, once it is whole or its connection goes.
    void release(Connection& c);

private:
    const BridgeLimits& limits_;
    std::size_t large_heads_ = 0;
};

}  // namespace orvex
