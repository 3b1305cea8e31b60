#pragma once
// What the processor offers beyond the x86-64 baseline (SSE2), asked once at run time, and
// the mark that lets one function use it while the rest of the build assumes only SSE2.

#if defined(__x86_64__) || defined(_M_X64)
#define ORVEX_X64 1
#if defined(_MSC_VER) && !defined(__clang__)
// MSVC compiles any intrinsic without a flag, so such functions need no mark.
#define ORVEX_TARGET(features)
#else
#define ORVEX_TARGET(features) __attribute__((target(features)))
#endif
#endif

namespace orvex {

// AVX2 on the processor, and the system saving the wide registers on a thread switch;
// false off x86-64.
bool cpu_has_avx2() noexcept;

// AVX-512 Foundation and Byte/Word (512-bit byte lanes and mask registers), and the system
// saving those registers on a thread switch; false off x86-64.
bool cpu_has_avx512bw() noexcept;

// BMI2 (shifts by any register, bit-field extraction); false off x86-64.
bool cpu_has_bmi2() noexcept;

// AVX-512 Foundation, Byte and Word, and VBMI2 (byte compress), with the system saving the
// mask and 512-bit registers on a thread switch; false off x86-64.
bool cpu_has_avx512_vbmi2() noexcept;

// AVX-512 Foundation, Byte and Word, and VBMI (byte permutes across the register), with the
// system saving the mask and 512-bit registers on a thread switch; false off x86-64.
bool cpu_has_avx512_vbmi() noexcept;

// Carry-less multiplication (PCLMULQDQ) with SSE4.1; false off x86-64.
bool cpu_has_pclmul() noexcept;

}  // namespace orvex
