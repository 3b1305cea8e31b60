#pragma once
// The capture slot: the latest capture as PNG bytes and the time it was stored,
// always published and read as one pair.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "orvex_render/picture/picture.h"

namespace orvex {

// Shared and never changed once published, so a reader may go on sending it after
// a newer capture has taken its place.
using PngBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;

struct SlotReading {
    PngBuffer png_bytes;          // never null; empty while no capture exists
    std::int64_t capture_ts = 0;  // whole Unix seconds; 0 while no capture exists
};

class CaptureSlot {
public:
    // Whole seconds since the Unix epoch.
    using Clock = std::function<std::int64_t()>;

    CaptureSlot();  // the wall clock
    explicit CaptureSlot(Clock clock);
    CaptureSlot(const CaptureSlot&) = delete;
    CaptureSlot& operator=(const CaptureSlot&) = delete;

    // Store a capture: encodes and reads the clock outside the lock, then replaces
    // the pair under it. Throws what the encoder throws, leaving the slot as it was.
    void store(const Picture& picture);
    SlotReading read() const;
    bool empty() const;

private:
    Clock clock_;
    mutable std::mutex mutex_;
    PngBuffer png_bytes_;
    std::int64_t capture_ts_ = 0;
};

// The wall clock in whole Unix seconds, the fraction dropped.
std::int64_t unix_seconds_now();

}  // namespace orvex
