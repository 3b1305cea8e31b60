#pragma once
// How a hot loop chooses its form. Each loop lists its forms once, from the portable one to
// the fastest, each with the check that says whether this processor runs it; the loop runs
// the last form that runs here, chosen once, and the tests and benchmarks walk the same list,
// so no form goes untested or untimed.

#include <span>
#include <vector>

#include "orvex_render/picture/cpu_features.h"

// For a loop written once over a vector width: compiled into each form's entry point, it
// takes that entry point's instruction set and inlines its wide steps.
#if defined(__GNUC__) || defined(__clang__)
#define ORVEX_WIDE_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define ORVEX_WIDE_INLINE __forceinline
#else
#define ORVEX_WIDE_INLINE inline
#endif

namespace orvex {

template <class Fn>
struct Form {
    const char* name;
    bool (*runs_here)();
    Fn fn;
};

// A loop's forms, the portable one first; the list lives as long as the program.
template <class Fn>
using Forms = std::span<const Form<Fn>>;

// The portable form, and the x86-64 baseline (SSE2), run on every processor we build for.
inline bool runs_anywhere() {
    return true;
}

// AVX2 with BMI1 and BMI2, whose bit scans and shifts by any register the wide mask loops
// use; every processor with BMI2 has BMI1.
inline bool runs_avx2_and_bmi2() {
    return cpu_has_avx2() && cpu_has_bmi2();
}

// The last form whose runs_here() holds; the portable one when no other does.
template <class Fn>
Fn fastest(Forms<Fn> forms) {
    for (auto form = forms.rbegin(); form != forms.rend(); ++form)
        if (form->runs_here()) return form->fn;
    return forms.front().fn;
}

// The forms this processor runs, the portable one first.
template <class Fn>
std::vector<Form<Fn>> forms_running_here(Forms<Fn> forms) {
    std::vector<Form<Fn>> running;
    for (const Form<Fn>& form : forms)
        if (form.runs_here()) running.push_back(form);
    return running;
}

}  // namespace orvex
