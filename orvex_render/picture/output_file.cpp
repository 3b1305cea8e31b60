/*
 * Writes a file through a buffered C stream, turning a failed open, write or close into an
 * exception built from errno; call close() last to learn of a failed final flush, which the
 * destructor ignores.
 */
#include "orvex_render/picture/output_file.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace orvex {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(),
                            std::string(what) + " " + display_path(path));
}

}  // namespace

std::string display_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // Copied unit by unit, since char8_t text does not convert to std::string.
    return std::string(text.begin(), text.end());
}

OutputFile::OutputFile(const std::filesystem::path& path) : path_{path} {
#ifdef _WIN32
    file_ = _wfopen(path.c_str(), L"wb");
#else
    file_ = std::fopen(path.c_str(), "wb");
#endif
    if (file_ == nullptr) fail("cannot create", path_);
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void OutputFile::write(std::span<const unsigned char> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        fail("cannot write", path_);
}

void OutputFile::close() {
    std::FILE* file = file_;
    // Cleared before fclose, which ends the stream even on failure, so the destructor cannot close
    // it again after a throw and a second close() does nothing.
    file_ = nullptr;
    if (file != nullptr && std::fclose(file) != 0) fail("cannot write", path_);
}

}  // namespace orvex
