#pragma once
// A smooth shaded 3D view, the most common kind of capture and one the benchmark corpus
// lacks: a few boxes with flat-shaded faces on a lit floor under a sky gradient, with soft
// shadows and anti-aliased edges, and no texture anywhere. The same picture for the same
// size on every run, for the size tests and the benchmarks.

#include "orvex_render/picture/picture.h"

namespace orvex::testing {

Picture smooth_shaded_view(int width, int height);

}  // namespace orvex::testing
