#pragma once
// JSON string quoting (RFC 8259) for texts that leave the program inside JSON.

#include <string>
#include <string_view>

namespace orvex {

// The text as a JSON string, quotation marks included. Only the quotation mark, the
// reverse solidus and the controls below U+0020 are escaped; all other bytes,
// UTF-8 sequences included, are written unchanged.
std::string json_quote(std::string_view utf8);

// A JSON string literal with every character outside ASCII as a \u escape, so the
// script text stays ASCII whatever it carries.
std::string ascii_json_literal(std::string_view utf8);

}  // namespace orvex
