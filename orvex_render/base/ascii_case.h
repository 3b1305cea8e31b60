#pragma once
// Letter case of ASCII only, for protocol names (schemes, hosts, header names) and
// for the executable names and titles that discovery matches; every other byte or
// UTF-16 unit stays as it is.

#include <string>
#include <string_view>

namespace orvex {

std::string to_ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

std::u16string ascii_upper(std::u16string_view text);
std::u16string ascii_lower(std::u16string_view text);

}  // namespace orvex
