#pragma once
// Where the program's lines go. Every message is one call of line(), so lines
// from the serving thread and the watcher never mix within a line.

#include <cstdio>
#include <mutex>
#include <string_view>

namespace orvex {

class Console {
public:
    virtual ~Console() = default;
    // One UTF-8 line, without its line ending.
    virtual void line(std::string_view utf8) = 0;
};

// Writes to a C stream with the platform's line ending; a null stream drops everything.
class StreamConsole final : public Console {
public:
    StreamConsole(std::FILE* stream, std::string_view line_end) : stream_{stream}, end_{line_end} {}
    void line(std::string_view utf8) override;

private:
    std::mutex mutex_;
    std::FILE* stream_;
    std::string_view end_;
};

// The process's two streams, as start-up prepared them.
Console& standard_output();
Console& standard_error();

}  // namespace orvex
