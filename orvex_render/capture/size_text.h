#pragma once
// How the capture's messages and the screen grab's errors write a size.

#include <cstdint>
#include <string>

namespace orvex {

// Width, "x", height: "600x500".
std::string size_text(std::int64_t width, std::int64_t height);

}  // namespace orvex
