#pragma once
// Letter case of ASCII only, for protocol names (schemes, hosts, header names);
// every other byte stays as it is.

#include <string>
#include <string_view>

namespace orvex {

std::string to_ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace orvex
