/*
 * Changes case by arithmetic on A to Z or a to z alone, so neither the locale nor a byte of a
 * multi-byte UTF-8 sequence is ever affected. The conversions map a copy unit by unit, while the
 * comparisons fold both sides to lower case as they go and build no strings.
 */
#include "orvex_render/base/ascii_case.h"

#include <algorithm>

namespace orvex {
namespace {

template <typename Unit>
Unit lower(Unit c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Unit>(c - 'A' + 'a') : c;
}

template <typename Unit>
Unit upper(Unit c) {
    return c >= 'a' && c <= 'z' ? static_cast<Unit>(c - 'a' + 'A') : c;
}

bool same_ignoring_case(char x, char y) {
    return lower(x) == lower(y);
}

template <typename Unit>
std::basic_string<Unit> each_unit(std::basic_string_view<Unit> text, Unit (*change)(Unit)) {
    std::basic_string<Unit> out{text};
    std::transform(out.begin(), out.end(), out.begin(), change);
    return out;
}

}  // namespace

std::string to_ascii_lower(std::string_view text) {
    return each_unit(text, lower<char>);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // The sizes must match first, because std::equal reads as many bytes from b as a holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_ignoring_case);
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::u16string ascii_upper(std::u16string_view text) {
    return each_unit(text, upper<char16_t>);
}

std::u16string ascii_lower(std::u16string_view text) {
    return each_unit(text, lower<char16_t>);
}

}  // namespace orvex
