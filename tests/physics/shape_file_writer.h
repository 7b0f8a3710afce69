/*
 * Builds shape file images byte by byte for the reader's tests. Each method appends little-endian
 * fields to the public bytes vector, so the order of calls is the order of the file. File chains
 * the usual sequence of name, string list, two meshes and BSP table; tests that need a broken
 * layout call the pieces themselves. CubeMesh and kOne supply a cube in the 16.16 format the
 * meshes store.
 */
#pragma once
// Writes shape files of the older game's layout for the tests: the name,
// the string list, two mesh blocks and the BSP table.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarrix::physics::testing {

struct ShapeFileMesh {
    std::vector<std::array<std::int32_t, 3>> vertices;  // 16.16 values
    std::vector<std::vector<std::uint16_t>> polygons;
    std::vector<std::string> points;
};

struct ShapeFileNode {
    std::uint16_t front = 0xFFFF;
    std::uint16_t back = 0xFFFF;
    std::vector<std::uint16_t> polygons;  // written as a = size, b = 0
};

class ShapeFileWriter {
public:
    // Low byte first, and only the low 16 bits are kept: 0x1234 writes 34 12, and a value above
    // 0xFFFF wraps.
    void U16(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // Shifting the unsigned form keeps negative values well defined: -65536 writes 00 00 FF FF.
    void I32(std::int32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
    }
    void Text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    void Mesh(const ShapeFileMesh& mesh) {
        U16(static_cast<std::uint32_t>(mesh.vertices.size()));
        for (const auto& v : mesh.vertices) {
            for (std::int32_t c : v) I32(c);
        }
        U16(static_cast<std::uint32_t>(mesh.polygons.size()));
        for (const auto& polygon : mesh.polygons) {
            // Each polygon is a zero field and its index count, then for each index the U16 index
            // followed by eight zero bytes.
            U16(0);
            U16(static_cast<std::uint32_t>(polygon.size()));
            for (std::uint16_t index : polygon) {
                U16(index);
                I32(0);
                I32(0);
            }
        }
        U16(static_cast<std::uint32_t>(mesh.points.size()));
        for (const std::string& name : mesh.points) {
            Text(name);
            I32(0), I32(0), I32(0);
        }
    }
    void Bsp(const std::vector<ShapeFileNode>& nodes, int total_adjust = 0) {
        std::uint32_t total = 0;
        // The total counts every polygon reference across all nodes, and total_adjust lets a test
        // write a wrong one, e.g. 6 + 1 = 7 for CubeNodes.
        for (const auto& node : nodes) total += static_cast<std::uint32_t>(node.polygons.size());
        U16(static_cast<std::uint32_t>(nodes.size()));
        U16(static_cast<std::uint32_t>(static_cast<int>(total) + total_adjust));
        for (const auto& node : nodes) {
            // Per node: four zero bytes, front, back, the polygon count, a zero, then the polygon
            // indices.
            I32(0);
            U16(node.front);
            U16(node.back);
            U16(static_cast<std::uint32_t>(node.polygons.size()));
            U16(0);
            for (std::uint16_t p : node.polygons) U16(p);
        }
    }
    // A whole file: header, an unused first mesh, the collision mesh, the table.
    static std::vector<std::uint8_t> File(const ShapeFileMesh& collision, const std::vector<ShapeFileNode>& nodes) {
        ShapeFileWriter w;
        w.Text("shape");
        w.U16(2);
        w.Text("a");
        w.Text("bc");
        // One vertex and one point but no polygons, so a reader must step over non-empty blocks to
        // reach the collision mesh.
        w.Mesh({{{0, 0, 0}}, {}, {"eye"}});
        w.Mesh(collision);
        w.Bsp(nodes);
        return w.bytes;
    }

    std::vector<std::uint8_t> bytes;
};

constexpr std::int32_t kOne = 0x10000;

// A unit cube from -1 to 1: six quads (polygons 0..5, triangles 2p and 2p+1).
inline ShapeFileMesh CubeMesh() {
    ShapeFileMesh mesh;
    for (int k = 0; k < 8; ++k) {
        // Bit 0 of k picks x, bit 1 picks y and bit 2 picks z, so k = 5 gives (1, -1, 1).
        mesh.vertices.push_back({(k & 1) ? kOne : -kOne, (k & 2) ? kOne : -kOne, (k & 4) ? kOne : -kOne});
    }
    // Polygon 0 uses only vertices with bit 2 clear, the face z = -1.
    mesh.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    mesh.points = {"eye"};
    return mesh;
}

}  // namespace quarrix::physics::testing
