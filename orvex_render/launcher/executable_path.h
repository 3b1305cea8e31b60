#pragma once

#include <filesystem>

namespace orvex {

// Full path of the running executable as the system reports it; empty on failure.
std::filesystem::path executable_path();

}  // namespace orvex
