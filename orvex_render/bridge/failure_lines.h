#pragma once
// The bridge's failure lines on standard error, bounded: the first of a kind is
// written as it is, the rest of that kind within one period are counted and said in
// one line when the period ends. A crowd of clients that go away writes a few lines,
// not one each.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orvex_render/base/console.h"

namespace orvex {

class FailureLines {
public:
    using Clock = std::chrono::steady_clock;

    FailureLines(Console& err, std::chrono::milliseconds period) : err_{err}, period_{period} {}

    // line: the whole line; lines that are equal are of one kind.
    void report(const std::string& line, Clock::time_point now);
    // Writes the count of every kind whose period has ended by now.
    void catch_up(Clock::time_point now);
    // When catch_up next has something to write; std::nullopt while nothing is held.
    std::optional<Clock::time_point> next_due() const;
    // Writes every count held, however little of its period has gone.
    void finish(Clock::time_point now);

private:
    struct Kind {
        std::string line;
        Clock::time_point since;  // when its last line was written
        std::size_t held = 0;     // reported since then and not yet written
    };
    void write_count(Kind& kind, Clock::time_point now);

    // More kinds than this at once are rare (the failures are those of sockets); any
    // beyond them are counted with the last one kept.
    static constexpr std::size_t KINDS_KEPT = 32;

    Console& err_;
    std::chrono::milliseconds period_;
    std::vector<Kind> kinds_;
};

}  // namespace orvex
