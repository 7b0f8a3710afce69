#include "tools/demo_data/shape_partition.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quarrix::demo_data {

namespace {

using client::assets::ShapeCorner;
using client::assets::ShapeFace;
using client::assets::ShapeMesh;
using client::assets::Vec3f;

constexpr std::uint16_t kNone = 0xFFFF;
// A corner this close to a plane lies in it: eight steps of the 16.16 grid,
// so the rounding of a cut's new corner never moves it off its plane.
constexpr double kOnPlane = 8.0 / 65536.0;
// A face whose first fan triangle is smaller than this gives no usable plane.
constexpr double kSmallestPlaneArea = 1e-6;

struct Point {
    double x = 0, y = 0, z = 0;
};

Point ToPoint(Vec3f v) {
    return {v.x, v.y, v.z};
}
Point Minus(Point a, Point b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point Cross(Point a, Point b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double OnGrid(double value) {
    return std::round(value * 65536.0) / 65536.0;
}

// n·p = w on the plane; n is unit, or zero for a degenerate triangle.
struct Plane {
    Point n;
    double w = 0;
    double area = 0;  // of the triangle the plane was taken from
};

enum class Side { kOn, kFront, kBack, kBoth };

class Partitioner {
public:
    explicit Partitioner(client::assets::Shape& shape) : mesh_(shape.primary_mesh) {}

    ShapeFileLayout Build() {
        MoveToGrid();
        SplitNonPlanarFaces();
        std::vector<std::uint32_t> all(mesh_.faces.size());
        for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
        if (Subtree(std::move(all)) == kNone) layout_.nodes.emplace_back();  // no faces: one bare root
        layout_.auxiliary.push_back({1, 1, 1});
        return std::move(layout_);
    }

private:
    Point Corner(const ShapeFace& face, std::size_t i) const {
        return ToPoint(mesh_.vertices[face.corners[i].vertex_index]);
    }

    Plane TrianglePlane(Point a, Point b, Point c) const {
        const Point n = Cross(Minus(b, a), Minus(c, a));
        const double length = std::sqrt(Dot(n, n));
        if (!(length > 0)) return {};
        const Point unit{n.x / length, n.y / length, n.z / length};
        return {unit, Dot(unit, a), length / 2};
    }

    Plane FirstTrianglePlane(const ShapeFace& face) const {
        return TrianglePlane(Corner(face, 0), Corner(face, 1), Corner(face, 2));
    }

    // The sum of the fan triangles' area vectors: the way the face faces,
    // however thin its first triangle.
    Point Facing(const ShapeFace& face) const {
        Point sum;
        const Point a = Corner(face, 0);
        for (std::size_t i = 1; i + 1 < face.corners.size(); ++i) {
            const Point n = Cross(Minus(Corner(face, i), a), Minus(Corner(face, i + 1), a));
            sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
        }
        return sum;
    }

    double Distance(const Plane& plane, Point p) const { return Dot(plane.n, p) - plane.w; }

    Side Classify(const Plane& plane, const ShapeFace& face) const {
        bool front = false, back = false;
        for (std::size_t i = 0; i < face.corners.size(); ++i) {
            const double d = Distance(plane, Corner(face, i));
            if (d > kOnPlane) front = true;
            if (d < -kOnPlane) back = true;
        }
        if (front && back) return Side::kBoth;
        return front ? Side::kFront : back ? Side::kBack : Side::kOn;
    }

    std::uint16_t Vertex(Vec3f p) {
        const std::array<float, 3> key{p.x, p.y, p.z};
        const auto found = vertex_at_.find(key);
        if (found != vertex_at_.end()) return found->second;
        if (mesh_.vertices.size() >= kNone) throw std::length_error("too many vertices for a shape file");
        const auto index = static_cast<std::uint16_t>(mesh_.vertices.size());
        mesh_.vertices.push_back(p);
        vertex_at_.emplace(key, index);
        return index;
    }

    std::uint32_t AddFace(ShapeFace face) {
        if (mesh_.faces.size() >= kNone) throw std::length_error("too many faces for a shape file");
        mesh_.faces.push_back(std::move(face));
        return static_cast<std::uint32_t>(mesh_.faces.size() - 1);
    }

    // Every vertex at the value a reader of the file gets back.
    void MoveToGrid() {
        for (Vec3f& v : mesh_.vertices) {
            v = {static_cast<float>(OnGrid(v.x)), static_cast<float>(OnGrid(v.y)), static_cast<float>(OnGrid(v.z))};
        }
        for (std::size_t i = 0; i < mesh_.vertices.size(); ++i) {
            const Vec3f v = mesh_.vertices[i];
            vertex_at_.try_emplace({v.x, v.y, v.z}, static_cast<std::uint16_t>(i));
        }
    }

    // A face that is not flat cannot sit in one node: its fan triangles go
    // in its place (the same triangles a reader makes of it).
    void SplitNonPlanarFaces() {
        const std::size_t count = mesh_.faces.size();
        for (std::size_t f = 0; f < count; ++f) {
            const ShapeFace face = mesh_.faces[f];
            if (face.corners.size() < 4) continue;
            const Plane plane = FirstTrianglePlane(face);
            bool flat = plane.area > 0;
            for (std::size_t i = 3; flat && i < face.corners.size(); ++i) {
                flat = std::fabs(Distance(plane, Corner(face, i))) <= kOnPlane;
            }
            if (flat) continue;
            for (std::size_t i = 1; i + 1 < face.corners.size(); ++i) {
                ShapeFace triangle{face.texture_index, {face.corners[0], face.corners[i], face.corners[i + 1]}};
                if (i == 1) {
                    mesh_.faces[f] = std::move(triangle);
                } else {
                    AddFace(std::move(triangle));
                }
            }
        }
    }

    // The corner where the edge from `a` to `b` meets the plane. Both faces
    // that share an edge get the same vertex: the edge is always taken from
    // its lower vertex index.
    ShapeCorner Crossing(const Plane& plane, ShapeCorner a, ShapeCorner b) {
        if (b.vertex_index < a.vertex_index) std::swap(a, b);
        const Point pa = ToPoint(mesh_.vertices[a.vertex_index]);
        const Point pb = ToPoint(mesh_.vertices[b.vertex_index]);
        const double da = Distance(plane, pa), db = Distance(plane, pb);
        const double t = da / (da - db);
        const Vec3f at{static_cast<float>(OnGrid(pa.x + (pb.x - pa.x) * t)),
                       static_cast<float>(OnGrid(pa.y + (pb.y - pa.y) * t)),
                       static_cast<float>(OnGrid(pa.z + (pb.z - pa.z) * t))};
        const float u = static_cast<float>(a.u + (double(b.u) - a.u) * t);
        const float v = static_cast<float>(a.v + (double(b.v) - a.v) * t);
        return {Vertex(at), u, v};
    }

    // Starts the corner list where the first fan triangle is largest, so the
    // piece's plane is taken from a triangle that is not a sliver.
    void RotateToLargestFirstTriangle(ShapeFace& face) const {
        const std::size_t n = face.corners.size();
        std::size_t best = 0;
        double bestArea = -1;
        for (std::size_t s = 0; s < n; ++s) {
            const double area =
                TrianglePlane(Corner(face, s), Corner(face, (s + 1) % n), Corner(face, (s + 2) % n)).area;
            if (area > bestArea) {
                bestArea = area;
                best = s;
            }
        }
        std::vector<ShapeCorner> rotated;
        for (std::size_t i = 0; i < n; ++i) rotated.push_back(face.corners[(best + i) % n]);
        face.corners = std::move(rotated);
    }

    // The face's pieces on the plane's front and back sides; corners in the
    // plane go to both.
    std::pair<ShapeFace, ShapeFace> Cut(const Plane& plane, const ShapeFace& face) {
        ShapeFace front{face.texture_index, {}}, back{face.texture_index, {}};
        const auto append = [](ShapeFace& piece, const ShapeCorner& corner) {
            if (piece.corners.empty() || piece.corners.back().vertex_index != corner.vertex_index) {
                piece.corners.push_back(corner);
            }
        };
        const std::size_t n = face.corners.size();
        for (std::size_t i = 0; i < n; ++i) {
            const ShapeCorner& a = face.corners[i];
            const ShapeCorner& b = face.corners[(i + 1) % n];
            const double da = Distance(plane, Corner(face, i));
            const double db = Distance(plane, Corner(face, (i + 1) % n));
            if (da >= -kOnPlane) append(front, a);
            if (da <= kOnPlane) append(back, a);
            if ((da > kOnPlane && db < -kOnPlane) || (da < -kOnPlane && db > kOnPlane)) {
                const ShapeCorner crossing = Crossing(plane, a, b);
                append(front, crossing);
                append(back, crossing);
            }
        }
        for (ShapeFace* piece : {&front, &back}) {
            if (piece->corners.size() > 1 &&
                piece->corners.front().vertex_index == piece->corners.back().vertex_index) {
                piece->corners.pop_back();
            }
            if (piece->corners.size() < 3) throw std::logic_error("a cut face lost its corners");
            RotateToLargestFirstTriangle(*piece);
        }
        return {std::move(front), std::move(back)};
    }

    // The face whose plane cuts fewest faces and splits the rest most evenly;
    // the first such face of the list on a tie.
    std::uint32_t ChooseSplitter(const std::vector<std::uint32_t>& faces) const {
        std::uint32_t best = faces.front();
        long bestScore = -1;
        for (const std::uint32_t candidate : faces) {
            const Plane plane = FirstTrianglePlane(mesh_.faces[candidate]);
            if (plane.area < kSmallestPlaneArea) continue;
            long cuts = 0, front = 0, back = 0;
            for (const std::uint32_t f : faces) {
                switch (Classify(plane, mesh_.faces[f])) {
                    case Side::kBoth:
                        ++cuts;
                        break;
                    case Side::kFront:
                        ++front;
                        break;
                    case Side::kBack:
                        ++back;
                        break;
                    case Side::kOn:
                        break;
                }
            }
            const long score = 4 * cuts + std::labs(front - back);
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                best = candidate;
            }
        }
        return best;
    }

    // Appends the node of these faces and its subtrees; returns its index,
    // or kNone when there are no faces.
    std::uint16_t Subtree(std::vector<std::uint32_t> faces) {
        if (faces.empty()) return kNone;
        const std::uint32_t splitter = ChooseSplitter(faces);
        const Plane plane = FirstTrianglePlane(mesh_.faces[splitter]);
        std::vector<std::uint16_t> inPlane{static_cast<std::uint16_t>(splitter)};
        std::vector<std::uint32_t> front, back;
        for (const std::uint32_t f : faces) {
            if (f == splitter) continue;
            switch (Classify(plane, mesh_.faces[f])) {
                case Side::kOn:
                    if (Dot(Facing(mesh_.faces[f]), plane.n) > 0) {
                        inPlane.push_back(static_cast<std::uint16_t>(f));
                    } else {
                        back.push_back(f);
                    }
                    break;
                case Side::kFront:
                    front.push_back(f);
                    break;
                case Side::kBack:
                    back.push_back(f);
                    break;
                case Side::kBoth: {
                    auto [frontPiece, backPiece] = Cut(plane, mesh_.faces[f]);
                    mesh_.faces[f] = std::move(frontPiece);
                    front.push_back(f);
                    back.push_back(AddFace(std::move(backPiece)));
                    break;
                }
            }
        }
        if (layout_.nodes.size() >= kNone) throw std::length_error("too many nodes for a shape file");
        const auto node = static_cast<std::uint16_t>(layout_.nodes.size());
        layout_.nodes.emplace_back().faces_a = std::move(inPlane);
        const std::uint16_t backChild = Subtree(std::move(back));
        const std::uint16_t frontChild = Subtree(std::move(front));
        layout_.nodes[node].first_link = frontChild;
        layout_.nodes[node].second_link = backChild;
        return node;
    }

    ShapeMesh& mesh_;
    std::map<std::array<float, 3>, std::uint16_t> vertex_at_;
    ShapeFileLayout layout_;
};

}  // namespace

PartitionedShape BuildPartitionTree(client::assets::Shape shape) {
    ShapeFileLayout layout = Partitioner(shape).Build();
    shape.linked_mesh = shape.primary_mesh;
    return {std::move(shape), std::move(layout)};
}

Bytes EncodePartitionedShape(client::assets::Shape shape) {
    const PartitionedShape partitioned = BuildPartitionTree(std::move(shape));
    return EncodeShape(partitioned.shape, partitioned.layout);
}

}  // namespace quarrix::demo_data
