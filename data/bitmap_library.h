#pragma once
// A named, insertion-ordered set of bitmaps: the textures of one loaded world
// or screen.
//
// Each library carries a generation id drawn from a process-wide counter
// (starting at 1) at every construction, so caches elsewhere (the shape
// library's texture registration) can tell one library's contents from
// another's. A move hands the contents together with their id to the target;
// the source is left empty under another id, never under the one it gave away.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/bitmap.h"

namespace quarrix::client::assets {

class BitmapLibrary {
public:
    using Map = std::map<std::string, Bitmap, std::less<>>;
    using Entry = Map::value_type;

    BitmapLibrary();
    // The copy gets a fresh id and keeps the source's insertion order.
    BitmapLibrary(const BitmapLibrary& other);
    // The new library carries the source's contents and id; the source is left
    // empty with a fresh id.
    BitmapLibrary(BitmapLibrary&& other) noexcept;
    // The target carries a copy under a fresh id.
    BitmapLibrary& operator=(const BitmapLibrary& other);
    // The target carries the source's contents and id; the source is left empty
    // with the target's former id.
    BitmapLibrary& operator=(BitmapLibrary&& other) noexcept;
    ~BitmapLibrary() = default;

    // Adds the bitmap when the name is new; an existing entry is never replaced
    // (the offered bitmap is then dropped). Returns whether it was added.
    bool Insert(std::string name, Bitmap bitmap);

    // Hands every entry over, in name order, and leaves the library empty
    // under its id: for rebuilding a library without copying its bitmaps.
    Map TakeEntries() noexcept;

    const Bitmap* Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return bitmaps_.find(name) != bitmaps_.end(); }
    std::size_t Size() const { return bitmaps_.size(); }
    bool Empty() const { return bitmaps_.empty(); }

    // In ascending name order.
    const Map& ByName() const { return bitmaps_; }
    // In the order the entries were added.
    const std::vector<const Entry*>& InsertionOrder() const { return order_; }

    std::uint64_t GenerationId() const { return generation_id_; }

private:
    void Swap(BitmapLibrary& other) noexcept;
    void Clear() noexcept;

    Map bitmaps_;
    std::vector<const Entry*> order_;  // points into bitmaps_; map nodes never move
    std::uint64_t generation_id_;
};

}  // namespace quarrix::client::assets
