#pragma once

#include <span>
#include <string_view>

namespace orvex {

enum class RunMode { self_check, capture_test, normal };

// The switches count only as whole, exact arguments; "--selfcheck" wins over
// "--capture-test". The arguments exclude the program's own name.
RunMode choose_mode(std::span<const std::string_view> arguments);

}  // namespace orvex
