/*
 * Implements BitmapLibrary. A std::map owns the bitmaps by name, and a vector of pointers into its
 * nodes records insertion order. Copies rebuild the pointer vector against their own map, while
 * moves swap both containers together with the id. Every constructor draws a new id from the
 * shared counter.
 */
#include "data/bitmap_library.h"

#include <atomic>

namespace quarrix::client::assets {

namespace {

std::uint64_t NextGenerationId() {
    // The atomic fetch_add gives each caller a distinct value even across threads. Relaxed order
    // suffices because only uniqueness matters, not ordering with other memory.
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

BitmapLibrary::BitmapLibrary() : generation_id_(NextGenerationId()) {}

BitmapLibrary::BitmapLibrary(const BitmapLibrary& other)
    : bitmaps_(other.bitmaps_), generation_id_(NextGenerationId()) {
    // The same insertion order as the source: world loading fixes it (map
    // geometry first, sky last) and the renderers upload in that order.
    order_.reserve(other.order_.size());
    // The source's pointers point into the source's nodes, so each entry is looked up by name to
    // point at this copy's node instead.
    for (const Entry* entry : other.order_) order_.push_back(&*bitmaps_.find(entry->first));
}

BitmapLibrary::BitmapLibrary(BitmapLibrary&& other) noexcept : generation_id_(NextGenerationId()) {
    // The fresh id drawn above goes to the source through the swap, leaving the source empty under
    // an id it never gave away.
    Swap(other);
}

BitmapLibrary& BitmapLibrary::operator=(const BitmapLibrary& other) {
    // Builds a temporary with a fresh id and move-assigns it. This target takes the temporary's
    // fresh id, and the temporary takes the old id and is destroyed.
    if (this != &other) *this = BitmapLibrary(other);
    return *this;
}

BitmapLibrary& BitmapLibrary::operator=(BitmapLibrary&& other) noexcept {
    if (this != &other) {
        Swap(other);
        // After the swap, other holds this library's former contents; Clear drops them while other
        // keeps this library's former id.
        other.Clear();
    }
    return *this;
}

void BitmapLibrary::Swap(BitmapLibrary& other) noexcept {
    bitmaps_.swap(other.bitmaps_);
    order_.swap(other.order_);
    std::swap(generation_id_, other.generation_id_);
}

void BitmapLibrary::Clear() noexcept {
    bitmaps_.clear();
    order_.clear();
}

BitmapLibrary::Map BitmapLibrary::TakeEntries() noexcept {
    Map taken;
    taken.swap(bitmaps_);
    // order_ must be cleared because its pointers now point into nodes owned by taken.
    order_.clear();
    return taken;
}

bool BitmapLibrary::Insert(std::string name, Bitmap bitmap) {
    auto [position, added] = bitmaps_.try_emplace(std::move(name), std::move(bitmap));
    // The pointer is recorded only for a new name, so a duplicate insert never appears twice in
    // the insertion order.
    if (added) order_.push_back(&*position);
    return added;
}

const Bitmap* BitmapLibrary::Find(std::string_view name) const {
    const auto found = bitmaps_.find(name);
    return found == bitmaps_.end() ? nullptr : &found->second;
}

}  // namespace quarrix::client::assets
