/*
 * Answers which instruction sets may be used. Off x86-64 each detect function says false; MSVC
 * builds read the CPUID bits themselves, while GCC and Clang builds ask the compiler's builtin.
 * The public functions keep the first answer in a local static, which C++ initializes once even
 * when threads race.
 */
#include "orvex_render/picture/cpu_features.h"

#if defined(ORVEX_X64) && defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace orvex {
namespace {

#if defined(ORVEX_X64) && defined(_MSC_VER) && !defined(__clang__)
bool os_saves_ymm() {
    int info[4];
    __cpuid(info, 1);
    // Bit 27 (OSXSAVE) must be tested first, since xgetbv faults without it. Mask 6 asks for both
    // the XMM and the YMM state.
    return (info[2] & (1 << 27)) != 0 && (_xgetbv(0) & 6) == 6;
}

// The opmask registers and all 512 bits of the 32 vector registers, besides what AVX needs.
bool os_saves_zmm() {
    // 0xE6 is the 6 from above plus bits 5 to 7; os_saves_ymm() goes first because it guards
    // xgetbv.
    return os_saves_ymm() && (_xgetbv(0) & 0xE6) == 0xE6;
}

bool leaf7_ecx_has(int bit) {
    int info[4];
    __cpuidex(info, 7, 0);
    return (info[2] & (1 << bit)) != 0;
}
#endif

bool detect_avx2() noexcept {
#if !defined(ORVEX_X64)
    return false;
#elif defined(_MSC_VER) && !defined(__clang__)
    int info[4];
    __cpuidex(info, 7, 0);
    // Bit 5 of EBX is AVX2.
    return os_saves_ymm() && (info[1] & (1 << 5)) != 0;
#else
    return __builtin_cpu_supports("avx2");
#endif
}

// GCC's and Clang's check asks the system too.
bool detect_avx512bw() noexcept {
#if !defined(ORVEX_X64)
    return false;
#elif defined(_MSC_VER) && !defined(__clang__)
    int info[4];
    __cpuidex(info, 7, 0);
    // Bits 16 and 30 of EBX are AVX-512 Foundation and Byte/Word.
    return os_saves_zmm() && (info[1] & (1 << 16)) != 0 && (info[1] & (1 << 30)) != 0;
#else
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
}

bool detect_bmi2() noexcept {
#if !defined(ORVEX_X64)
    return false;
#elif defined(_MSC_VER) && !defined(__clang__)
    int info[4];
    __cpuidex(info, 7, 0);
    // BMI2 works on general registers, which every system saves, so the processor's bit is enough.
    return (info[1] & (1 << 8)) != 0;
#else
    return __builtin_cpu_supports("bmi2");
#endif
}

// Beyond AVX-512 BW, which cpu_has_avx512bw() asks with the system's part.
bool detect_vbmi2() noexcept {
#if !defined(ORVEX_X64)
    return false;
#elif defined(_MSC_VER) && !defined(__clang__)
    return leaf7_ecx_has(6);
#else
    return __builtin_cpu_supports("avx512vbmi2");
#endif
}

bool detect_vbmi() noexcept {
#if !defined(ORVEX_X64)
    return false;
#elif defined(_MSC_VER) && !defined(__clang__)
    return leaf7_ecx_has(1);
#else
    return __builtin_cpu_supports("avx512vbmi");
#endif
}

bool detect_pclmul() noexcept {
#if !defined(ORVEX_X64)
    return false;
#elif defined(_MSC_VER) && !defined(__clang__)
    int info[4];
    __cpuid(info, 1);
    // Bit 1 of ECX is PCLMULQDQ and bit 19 SSE4.1; both use XMM registers, part of the x86-64
    // baseline.
    return (info[2] & (1 << 1)) != 0 && (info[2] & (1 << 19)) != 0;
#else
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif
}

}  // namespace

bool cpu_has_avx2() noexcept {
    static const bool has = detect_avx2();
    return has;
}

bool cpu_has_avx512bw() noexcept {
    static const bool has = detect_avx512bw();
    return has;
}

bool cpu_has_bmi2() noexcept {
    static const bool has = detect_bmi2();
    return has;
}

bool cpu_has_avx512_vbmi2() noexcept {
    // The first operand carries the check of the system: under MSVC detect_vbmi2() reads only the
    // processor's bit, which can be set where the wide registers are not saved.
    static const bool has = cpu_has_avx512bw() && detect_vbmi2();
    return has;
}

bool cpu_has_avx512_vbmi() noexcept {
    // Both halves are needed here for the same reason.
    static const bool has = cpu_has_avx512bw() && detect_vbmi();
    return has;
}

bool cpu_has_pclmul() noexcept {
    static const bool has = detect_pclmul();
    return has;
}

}  // namespace orvex
