#pragma once

#include <cstdio>
#include <filesystem>
#include <span>

namespace orvex {

// A file created or truncated on opening. Failures throw std::system_error with
// the system's description and the path.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const unsigned char> bytes);
    void close();

private:
    std::filesystem::path path_;
    std::FILE* file_;
};

// The path as UTF-8 text, for messages.
std::string display_path(const std::filesystem::path& path);

}  // namespace orvex
