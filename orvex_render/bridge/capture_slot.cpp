/*
 * Publishes a capture by replacing a shared pointer and its time together under one mutex. Readers
 * copy the pointer, not the bytes, so they hold the lock briefly and their buffer outlives a later
 * store.
 */
#include "orvex_render/bridge/capture_slot.h"

#include <chrono>
#include <utility>

#include "orvex_render/picture/png_encoder.h"

namespace orvex {

std::int64_t unix_seconds_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

CaptureSlot::CaptureSlot() : CaptureSlot(unix_seconds_now) {}

// An empty vector instead of a null pointer lets empty() dereference the buffer without a check.
CaptureSlot::CaptureSlot(Clock clock)
    : clock_{std::move(clock)}, png_bytes_{std::make_shared<const std::vector<std::uint8_t>>()} {}

void CaptureSlot::store(const Picture& picture) {
    PngBuffer png = std::make_shared<const std::vector<std::uint8_t>>(encode_png(picture));
    const std::int64_t ts = clock_();
    // The swap hands the old buffer back, so its last owner frees it after the lock.
    const std::lock_guard lock{mutex_};
    png_bytes_.swap(png);
    capture_ts_ = ts;
}

SlotReading CaptureSlot::read() const {
    const std::lock_guard lock{mutex_};
    return {png_bytes_, capture_ts_};
}

bool CaptureSlot::empty() const {
    const std::lock_guard lock{mutex_};
    return png_bytes_->empty();
}

}  // namespace orvex
