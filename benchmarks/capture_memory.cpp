// Peak memory of one 4K capture on the fake desktop, from capture_archicad through
// storing it in the slot, as bytes above what was allocated before it began, over the
// size of the BGRA frame. Every allocation of the process is counted (the C++ ones, zlib's
// and the fake window system's bitmap, which stands in for GDI's), by taking malloc and
// its relatives over from the C library. Prints: <peak bytes> <frame bytes>.
// Run on its own, so that no benchmark before it has left memory behind.

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "benchmarks/bench_corpus.h"
#include "benchmarks/bench_desktop.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/capture/capture_strategy.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

void* counted(void* block) {
    if (block != nullptr) {
        const std::int64_t now = live_bytes += static_cast<std::int64_t>(malloc_usable_size(block));
        std::int64_t peak = peak_bytes.load();
        while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
        }
    }
    return block;
}

void uncount(void* block) {
    if (block != nullptr) live_bytes -= static_cast<std::int64_t>(malloc_usable_size(block));
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
    return counted(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size) {
    return counted(__libc_calloc(count, size));
}
void* realloc(void* block, std::size_t size) {
    uncount(block);
    return counted(__libc_realloc(block, size));
}
void* memalign(std::size_t alignment, std::size_t size) {
    return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    *out = memalign(alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}
void free(void* block) {
    uncount(block);
    __libc_free(block);
}
}

int main(int argc, char** argv) {
    using namespace orvex;
    constexpr int WIDTH = 3840, HEIGHT = 2160;
    Picture view = bench::synthetic_view(WIDTH, HEIGHT);
    if (argc > 1 && std::filesystem::is_directory(argv[1]))
        for (bench::CorpusPicture& entry : bench::load_corpus(argv[1]))
            if (entry.name.rfind("scene_", 0) == 0 && entry.picture.width == WIDTH &&
                entry.picture.height == HEIGHT)
                view = std::move(entry.picture);

    testing::FakeWindowSystem desk;
    bench::add_archicad(desk, {WIDTH, HEIGHT}, view);
    Picture{}.rgb.swap(view.rgb);  // the canvas holds its own copy
    StreamConsole quiet{nullptr, "\n"};
    CaptureSlot slot{[] { return std::int64_t{1}; }};

    const std::int64_t before = live_bytes;
    peak_bytes = before;
    {
        CaptureOutcome outcome = capture_archicad(desk, quiet);
        if (!outcome.picture) {
            std::fprintf(stderr, "capture failed: %s\n", outcome.reason.c_str());
            return 1;
        }
        slot.store(*outcome.picture);
    }
    std::printf("%lld %lld\n", static_cast<long long>(peak_bytes - before),
                static_cast<long long>(std::int64_t{WIDTH} * HEIGHT * 4));
    return 0;
}
