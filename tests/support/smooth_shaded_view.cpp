#include "tests/support/smooth_shaded_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace orvex::testing {
namespace {

struct Point {
    double x, y;
};

using Colour = std::array<double, 3>;

// A convex polygon, corners in either order.
using Polygon = std::vector<Point>;

// A polygon ready for many distance questions: each edge's line as a point and a unit
// normal that points inside, and the box that holds it.
class Shape {
public:
    explicit Shape(const Polygon& polygon) {
        double area = 0;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            area += a.x * b.y - b.x * a.y;
            low_ = {std::min(low_.x, a.x), std::min(low_.y, a.y)};
            high_ = {std::max(high_.x, a.x), std::max(high_.y, a.y)};
        }
        const double side = area > 0 ? 1 : -1;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            edges_.push_back({a, {-side * (b.y - a.y) / length, side * (b.x - a.x) / length}});
        }
    }

    // Positive inside, in pixels: the distance to the nearest edge's line, which is exact
    // inside and close enough just outside; -reach or less further than reach outside.
    double signed_distance(Point p, double reach) const {
        if (p.x < low_.x - reach || p.x > high_.x + reach || p.y < low_.y - reach ||
            p.y > high_.y + reach)
            return -reach;
        double inside = 1e9;
        for (const Edge& e : edges_)
            inside = std::min(inside, (p.x - e.at.x) * e.normal.x + (p.y - e.at.y) * e.normal.y);
        return inside;
    }

private:
    struct Edge {
        Point at, normal;
    };
    std::vector<Edge> edges_;
    Point low_{1e9, 1e9}, high_{-1e9, -1e9};
};

// The convex hull of the points.
Polygon hull(std::vector<Point> points) {
    std::sort(points.begin(), points.end(),
              [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto turn = [](Point o, Point a, Point b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    Polygon out(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && turn(out[k - 2], out[k - 1], points[i]) >= 0) --k;
        out[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(out[k - 2], out[k - 1], points[i]) >= 0) --k;
        out[k++] = points[i];
    }
    out.resize(k - 1);
    return out;
}

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

Colour mix(const Colour& a, const Colour& b, double t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Colour scaled(const Colour& c, double s) {
    return {c[0] * s, c[1] * s, c[2] * s};
}

// A box in an oblique view: its front face, the side and top that recede up and to the
// right, and the shadow its footprint throws across the floor away from the light.
struct Box {
    double left, base, width, height, depth;  // in picture heights
    Colour colour;
};

constexpr Box BOXES[] = {
    {0.15, 0.80, 0.30, 0.32, 0.16, {232, 228, 218}},  // a white wall
    {0.58, 0.92, 0.22, 0.46, 0.12, {196, 122, 92}},   // terracotta
    {1.02, 0.74, 0.34, 0.18, 0.22, {150, 162, 178}},  // blue-grey
    {1.38, 0.97, 0.16, 0.58, 0.10, {212, 192, 150}},  // light wood
};

constexpr double HORIZON = 0.42;

struct Faces {
    Shape front, side, top, shadow;
};

Faces faces_of(const Box& box, double scale) {
    const double dx = 0.7 * box.depth, dy = -0.5 * box.depth;
    const auto at = [scale](double x, double y) { return Point{x * scale, y * scale}; };
    const double l = box.left, r = box.left + box.width, b = box.base, t = box.base - box.height;
    // The light stands high on the left, a little in front: shadows fall right and back.
    const double sx = 0.55 * box.height, sy = -0.08 * box.height;
    std::vector<Point> footprint = {at(l, b), at(r, b), at(r + dx, b + dy), at(l + dx, b + dy)};
    for (std::size_t i = 0; i < 4; ++i)
        footprint.push_back({footprint[i].x + sx * scale, footprint[i].y + sy * scale});
    return {Shape{{at(l, t), at(r, t), at(r, b), at(l, b)}},
            Shape{{at(r, t), at(r + dx, t + dy), at(r + dx, b + dy), at(r, b)}},
            Shape{{at(l + dx, t + dy), at(r + dx, t + dy), at(r, t), at(l, t)}},
            Shape{hull(footprint)}};
}

Colour sky_colour(double x, double y, double aspect) {
    // Deeper blue overhead, paler at the horizon, a glow where the sun stands.
    const double t = y / HORIZON;
    const Colour blue = mix({92, 142, 214}, {206, 222, 238}, t * t);
    const double glow = std::exp(-std::hypot(x - 0.8 * aspect, y - 0.1) * 2.2);
    return mix(blue, {250, 246, 230}, 0.45 * glow);
}

Colour floor_colour(double x, double y, double aspect) {
    // Brighter toward the viewer, falling off toward the sides.
    const double near = std::max(0.0, (y - HORIZON) / (1 - HORIZON));
    const double side = (x / aspect - 0.45) * (x / aspect - 0.45);
    return scaled({168, 160, 146}, 0.72 + 0.3 * near - 0.25 * side);
}

}  // namespace

Picture smooth_shaded_view(int width, int height) {
    Picture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    const double scale = height;  // points in picture heights, to pixels
    const double aspect = static_cast<double>(width) / height;
    std::vector<Faces> boxes;
    for (const Box& box : BOXES) boxes.push_back(faces_of(box, scale));
    // The penumbra widens with the picture, as a renderer's soft shadow does.
    const double penumbra = 0.012 * scale;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (int x = 0; x < width; ++x) {
            const Point p{x + 0.5, y + 0.5};
            // The horizon, too, is anti-aliased: the floor covers what of the pixel lies
            // below it.
            const double on_floor = std::clamp(0.5 + p.y - HORIZON * scale, 0.0, 1.0);
            Colour colour = floor_colour(p.x / scale, p.y / scale, aspect);
            if (on_floor > 0)
                for (const Faces& faces : boxes) {
                    const double d = faces.shadow.signed_distance(p, penumbra);
                    if (d > -penumbra)
                        colour = scaled(colour, 1 - 0.42 * smoothstep(-penumbra, penumbra, d));
                }
            if (on_floor < 1)
                colour = mix(sky_colour(p.x / scale, p.y / scale, aspect), colour, on_floor);
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const Faces& faces = boxes[i];
                const Colour& base = BOXES[i].colour;
                // The front face darkens a little toward the floor, as ambient light does.
                const double low =
                    (p.y / scale - (BOXES[i].base - BOXES[i].height)) / BOXES[i].height;
                const std::pair<const Shape*, Colour> shaded[] = {
                    {&faces.front, scaled(base, 0.86 - 0.08 * std::clamp(low, 0.0, 1.0))},
                    {&faces.side, scaled(base, 0.62)},
                    {&faces.top, scaled(base, 1.0)},
                };
                for (const auto& [face, face_colour] : shaded) {
                    const double coverage = std::clamp(0.5 + face->signed_distance(p, 1), 0.0, 1.0);
                    if (coverage > 0) colour = mix(colour, face_colour, coverage);
                }
            }
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(colour[k]), 0L, 255L));
        }
    }
    return picture;
}

}  // namespace orvex::testing
