#pragma once
// Exhaust emitters of the vehicle shapes: the spots where the effects draw
// exhaust flames. They are stored nowhere as positions but as texels of named
// textures; each is found on the model by locating its texel on the rear faces
// of the primary mesh that use the texture.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/bitmap_library.h"
#include "data/palette.h"
#include "data/shape.h"

namespace quarrix::client::assets {

class ShapeLibrary;
struct WorldAssets;

struct ExhaustEmitter {
    Vec3f position;  // on the face, model space
    Vec3f normal;    // the face's unit normal, turned so that x is negative
    Vec3f axis_a;    // half-extents along the face, from the texture's directions
    Vec3f axis_b;
    float size = 0;  // length of the shorter axis
};

// Only "tank_1", "tank_2", "scout_1", "scout_2" and "bomber" (the shape's own
// name) have emitters; every other shape gets none.
std::vector<ExhaustEmitter> BuildExhaustEmitters(const Shape& shape);

// Emitters by requested shape name, built once from the shape library's shape
// and kept for the library's life (an empty list too). The library that owns
// the cache supplies the shapes.
class EmitterCache {
public:
    explicit EmitterCache(ShapeLibrary& owner) : owner_(owner) {}
    EmitterCache(const EmitterCache&) = delete;
    EmitterCache& operator=(const EmitterCache&) = delete;

    const std::vector<ExhaustEmitter>& Get(ShapeLibrary& shapes, std::string_view name, const Palette& palette,
                                           BitmapLibrary& bitmaps);
    // From the owning library's shape, with a loaded world's palette and bitmaps.
    const std::vector<ExhaustEmitter>& Get(std::string_view name, WorldAssets& world);

private:
    ShapeLibrary& owner_;
    std::map<std::string, std::vector<ExhaustEmitter>, std::less<>> emitters_;
};

}  // namespace quarrix::client::assets
