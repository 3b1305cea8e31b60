#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvex::testing {

// The whole file; std::nullopt when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);

}  // namespace orvex::testing
