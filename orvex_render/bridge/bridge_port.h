#pragma once
// The bridge's TCP port on 127.0.0.1; the launch URL hands it to the web app.

#include <cstdint>

namespace orvex {

inline constexpr std::uint16_t BRIDGE_PORT = 17432;

}  // namespace orvex
