// Prints the handle of the window in the foreground, in decimal and CR LF-ended; 0
// when there is none. The end-to-end tests compare it with the stand-ins' reports.
#include <windows.h>

#include <cstdint>
#include <cstdio>

int main() {
    const auto handle = reinterpret_cast<std::uintptr_t>(GetForegroundWindow());
    std::printf("%llu\r\n", static_cast<unsigned long long>(handle));
    return 0;
}
