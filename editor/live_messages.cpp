/*
 * Writes the object lines of Live co-editing requests and reads the server's snapshot answer into
 * a LiveSnapshot. ReadLiveSnapshot pulls fields one at a time through a FieldReader over the
 * payload. It checks the header against the context's map name and loaded land, patches the
 * terrain records into a copy of that land and validates the object records into the object list.
 * Trailing RANGES and GHOST records are then written straight into the context's targets by
 * ReadRanges and ReadGhost. Every failed check throws std::runtime_error with one of the fixed
 * messages through Fail, so no partial snapshot is ever returned.
 */
#include "editor/live_messages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "editor/number_writer.h"

namespace quarrix::client {
namespace {

constexpr const char* kMapChanged = "Live map changed; waiting for the current map";
constexpr const char* kGridMismatch = "Live map grid mismatch";
constexpr const char* kBadTerrain = "Invalid Live terrain patch";
constexpr const char* kBadObject = "Invalid Live object";
constexpr const char* kBadIdentity = "Invalid Live object identity";
constexpr const char* kBadRange = "Invalid editor range";
constexpr const char* kBadGhost = "Invalid shield placement";
constexpr const char* kBadTrailing = "Invalid Live trailing data";
// Upper bound of each editor range radius; ReadRanges refuses any radius above it or below zero.
constexpr float kMaxRange = 100000.0f;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads white-space separated fields as formatted stream input would in the
// classic locale: leading white space skipped, decimal integers with an
// optional sign, decimal floats with an optional fraction and exponent (no
// infinity or NaN), a value out of its field's range failing.
class FieldReader {
public:
    // The view is not copied, so the payload must outlive the reader; at_ is the index of the next
    // unread byte.
    explicit FieldReader(std::string_view text) : text_(text) {}

    // Takes the next non-space byte by itself, so "S12" yields 'S' and leaves "12" for the next
    // field.
    bool Char(char& c) {
        Skip();
        if (at_ >= text_.size()) return false;
        c = text_[at_++];
        return true;
    }
    template <class T>
    bool Integer(T& value) {
        Skip();
        std::size_t start = at_;
        // std::from_chars does not accept '+', so a '+' is stepped over, while a '-' is stepped
        // back onto so from_chars reads it (unsigned types refuse it first). Example: "-7" into
        // int32 gives -7, into uint32 fails.
        bool negative = false;
        if (start < text_.size() && (text_[start] == '+' || text_[start] == '-')) {
            negative = text_[start] == '-';
            ++start;
        }
        if constexpr (std::is_unsigned_v<T>) {
            if (negative) return false;
        }
        if (negative) --start;
        const char* first = text_.data() + start;
        const char* last = text_.data() + text_.size();
        const std::from_chars_result r = std::from_chars(first, last, value);
        // A missing digit and a value outside T's range both end here, with nothing consumed.
        if (r.ec != std::errc()) return false;
        at_ = static_cast<std::size_t>(r.ptr - text_.data());
        return true;
    }
    bool Float(float& value) {
        Skip();
        std::size_t start = at_;
        std::size_t digit = start;
        // digit looks past one sign of either kind, start past a '+' only, since from_chars takes
        // '-' but not '+'.
        if (digit < text_.size() && (text_[digit] == '+' || text_[digit] == '-')) ++digit;
        if (start < text_.size() && text_[start] == '+') ++start;
        // Only decimal forms: a digit or a point after the one sign.
        if (digit >= text_.size() || !((text_[digit] >= '0' && text_[digit] <= '9') || text_[digit] == '.')) {
            return false;
        }
        // chars_format::general accepts both "12.5" and "1.25e1"; a value that overflows float
        // reports an error and fails.
        const std::from_chars_result r =
            std::from_chars(text_.data() + start, text_.data() + text_.size(), value, std::chars_format::general);
        if (r.ec != std::errc()) return false;
        at_ = static_cast<std::size_t>(r.ptr - text_.data());
        return true;
    }
    bool Word(std::string_view& word) {
        Skip();
        if (at_ >= text_.size()) return false;
        const std::size_t start = at_;
        while (at_ < text_.size() && !IsSpace(text_[at_])) ++at_;
        word = text_.substr(start, at_ - start);
        return true;
    }

private:
    void Skip() {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

[[noreturn]] void Fail(const char* message) {
    throw std::runtime_error(message);
}

void ReadRanges(FieldReader& in, ObjectRanges* ranges) {
    // Reads into a local copy, so a record failing partway leaves the ranges unchanged; with no
    // ranges target the nine radii are still read and checked, then dropped.
    std::array<float, 9> radii = ranges != nullptr ? ranges->radii : ObjectRanges{}.radii;
    for (float& r : radii) {
        if (!in.Float(r) || !std::isfinite(r) || r < 0.0f || r > kMaxRange) Fail(kBadRange);
    }
    if (ranges != nullptr) {
        ranges->radii = radii;
        ranges->received = true;
    }
}

void ReadGhost(FieldReader& in, const LiveSnapshotContext& context) {
    std::int32_t vehicle = 0;
    std::int32_t valid = 0;
    float x = 0, y = 0, z = 0, yaw = 0;
    std::string_view reason;
    if (!in.Integer(vehicle) || !in.Integer(valid) || !in.Float(x) || !in.Float(y) || !in.Float(z) || !in.Float(yaw) ||
        !in.Word(reason)) {
        Fail(kBadGhost);
    }
    // The unsigned cast rejects negative valid flags along with those above 1.
    if (static_cast<std::uint32_t>(valid) > 1 || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) ||
        !std::isfinite(yaw)) {
        Fail(kBadGhost);
    }
    // A record for another vehicle, or one with no ghost target, is consumed and checked but
    // written nowhere.
    if (vehicle != context.own_vehicle_id || context.ghost == nullptr) return;
    ShieldGhost& ghost = *context.ghost;
    ghost.vehicle_id = vehicle;
    ghost.valid = valid != 0 ? 1 : 0;
    ghost.x = x;
    ghost.y = y;
    ghost.z = z;
    // Only yaw travels in the record; the other two rotations are reset to zero.
    ghost.rotation_x = 0.0f;
    ghost.rotation_y = 0.0f;
    ghost.rotation_z = yaw;
    ghost.reason = std::string(reason);
    ghost.received_ms = context.now_ms;
}

}  // namespace

void WriteLiveObject(std::string& out, const MapObject& object) {
    // The identifier goes out as unsigned, matching the unsigned id that ReadLiveSnapshot parses.
    AppendUnsigned(out, static_cast<std::uint32_t>(object.identifier));
    out += ' ';
    AppendUnsigned(out, object.kind);
    out += ' ';
    AppendSigned(out, object.team);
    for (float v : {object.x, object.y, object.z, object.roll, object.pitch, object.yaw}) {
        out += ' ';
        AppendFloat9(out, v);
    }
    out += object.grounded ? " 1 " : " 0 ";
    AppendFloat9(out, object.ground_offset);
    out += '\n';
}

// Compares the written lines, so fields that are not written, such as active, never make two
// objects differ.
bool LiveObjectsEqual(const MapObject& a, const MapObject& b) {
    std::string first;
    std::string second;
    WriteLiveObject(first, a);
    WriteLiveObject(second, b);
    return first == second;
}

bool IsLiveRefusal(std::string_view payload) {
    return payload.size() >= 2 && payload[0] == 'E' && payload[1] == ' ';
}

LiveSnapshot ReadLiveSnapshot(std::string_view payload, const LiveSnapshotContext& context) {
    // context.land is dereferenced without a check, so it must be set.
    const assets::LandGrid& loaded = *context.land;
    FieldReader in(payload);
    LiveSnapshot snapshot;
    char tag = 0;
    std::string_view map;
    std::uint32_t width = 0, height = 0, terrainCount = 0, objectCount = 0;
    float worldWidth = 0, worldHeight = 0;
    // A header field that fails to read, a tag other than 'S', a zero instance or revision, an
    // access above 1 or a different map name all report the map as changed.
    if (!in.Char(tag) || !in.Integer(snapshot.instance) || !in.Integer(snapshot.revision) || !in.Word(map) ||
        !in.Integer(width) || !in.Integer(height) || !in.Float(worldWidth) || !in.Float(worldHeight) ||
        !in.Integer(terrainCount) || !in.Integer(objectCount) || !in.Integer(snapshot.access) || tag != 'S' ||
        snapshot.instance == 0 || snapshot.revision == 0 || snapshot.access > 1 || map != context.map_name) {
        Fail(kMapChanged);
    }
    const std::size_t samples = loaded.heights.size();
    // The world extents must equal the loaded land's exactly. Example: a land with 4225 height
    // samples accepts at most 4225 terrain records.
    if (width != loaded.width || height != loaded.height || worldWidth != loaded.extent_x ||
        worldHeight != loaded.extent_z || terrainCount > samples || objectCount > kMaxMapObjects) {
        Fail(kGridMismatch);
    }

    snapshot.land = loaded;
    const std::size_t cells = loaded.cell_tags.size();
    const std::size_t textures = loaded.terrain_tags.size();
    // seen marks the sample indices already patched, so a repeated index fails.
    std::vector<bool> seen(samples, false);
    for (std::uint32_t k = 0; k < terrainCount; ++k) {
        std::uint32_t index = 0;
        float h = 0.0f;
        std::uint32_t texture = 0;
        if (!in.Integer(index) || !in.Float(h) || !in.Integer(texture) || index >= samples || seen[index] ||
            !std::isfinite(h) || h < -4096.0f || h > 8192.0f) {
            Fail(kBadTerrain);
        }
        // Samples inside the cell table need a texture below the terrain tag count; samples past
        // it must carry kNoLiveTexture.
        if (index < cells ? texture >= textures : texture != kNoLiveTexture) Fail(kBadTerrain);
        seen[index] = true;
        // A height change sets both flags; a texture change alone sets only cell_changed.
        if (!(snapshot.land.heights[index] == h)) {
            snapshot.cell_changed = true;
            snapshot.height_changed = true;
        }
        snapshot.land.heights[index] = h;
        if (index < cells) {
            const auto tag32 = static_cast<std::int32_t>(texture);
            if (snapshot.land.cell_tags[index] != tag32) snapshot.cell_changed = true;
            snapshot.land.cell_tags[index] = tag32;
        }
    }

    const std::size_t kinds = MapObjectKinds().size();
    std::set<std::uint32_t> identities;
    for (std::uint32_t k = 0; k < objectCount; ++k) {
        std::uint32_t id = 0;
        MapObject object;
        std::int32_t grounded = 0;
        if (!in.Integer(id) || !in.Integer(object.kind) || !in.Integer(object.team) || !in.Float(object.x) ||
            !in.Float(object.y) || !in.Float(object.z) || !in.Float(object.roll) || !in.Float(object.pitch) ||
            !in.Float(object.yaw) || !in.Integer(grounded) || !in.Float(object.ground_offset)) {
            Fail(kBadObject);
        }
        // Summing the seven floats finds any infinity or NaN in one test; finite values whose sum
        // overflows to infinity are refused too.
        const float sum =
            object.x + object.y + object.z + object.roll + object.pitch + object.yaw + object.ground_offset;
        // The unsigned cast makes negative teams fail along with teams above 2.
        if (object.kind >= kinds || static_cast<std::uint32_t>(object.team) > 2 || (grounded != 0 && grounded != 1) ||
            !std::isfinite(sum)) {
            Fail(kBadObject);
        }
        // Identity is checked after the other fields, so a record bad in both reports kBadObject;
        // id 0 and a repeated id report kBadIdentity.
        if (id == 0 || !identities.insert(id).second) Fail(kBadIdentity);
        object.identifier = static_cast<std::int32_t>(id);
        object.grounded = grounded == 1;
        object.active = 1;
        snapshot.objects.push_back(object);
    }

    std::string_view word;
    // Trailing records may come in any number and order; any other word fails the whole read,
    // after earlier records have already written their targets.
    while (in.Word(word)) {
        if (word == "RANGES") {
            ReadRanges(in, context.ranges);
        } else if (word == "GHOST") {
            ReadGhost(in, context);
        } else {
            Fail(kBadTrailing);
        }
    }
    return snapshot;
}

}  // namespace quarrix::client
