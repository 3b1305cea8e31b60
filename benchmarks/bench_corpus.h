#pragma once
// The benchmark pictures: every PNG of a folder, decoded once before anything is timed.

#include <filesystem>
#include <string>
#include <vector>

#include "orvex_render/picture/picture.h"

namespace orvex::bench {

struct CorpusPicture {
    std::string name;  // the file name, e.g. "scene_1920x1080.png"
    Picture picture;
};

// In file-name order. Throws std::runtime_error for a file that is not 8-bit RGB or RGBA
// (an alpha channel is dropped), so that a broken corpus is not benchmarked as empty.
std::vector<CorpusPicture> load_corpus(const std::filesystem::path& folder);

// The smooth shaded view of tests/support, named smooth_<width>x<height>: the kind of
// capture the corpus lacks.
CorpusPicture smooth_shaded_picture(int width, int height);

// A picture that stands in for a capture when the corpus lacks one of that size: soft
// gradients with a few hard edges, as a shaded view has.
Picture synthetic_view(int width, int height);

}  // namespace orvex::bench
