#pragma once
// A property that does not hold ends the run with its name, so that libFuzzer
// keeps the input that broke it as a crash.

#include <cstdio>
#include <cstdlib>

namespace orvex::fuzz {

inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

}  // namespace orvex::fuzz
