/*
 * Keeps one shared Live map and turns each client's text request into a text answer. Answer reads
 * the request's header, checks the kind and the role, hands W and R bodies to ApplyChanges, then
 * builds the reply with Snapshot. ApplyChanges edits copies of the land and objects and commits
 * them with a raised revision only after every entry is accepted, so a refused edit leaves the map
 * untouched. changed_at_ holds each sample's last-change revision, which is how Snapshot picks the
 * samples a client has not yet seen.
 */
#include "live_map_host.h"

#include <algorithm>
#include <locale>
#include <map>
#include <sstream>

#include "data/terrain_tag.h"
#include "temp_dir.h"
#include "test_game_server.h"

namespace quarrix::test {
namespace {

// Sent as the texture of samples that have no cell tag.
constexpr std::uint32_t kNoTexture = 4294967295u;

// The classic locale keeps '.' as the decimal separator whatever global locale the test runs
// under.
std::istringstream ClassicStream(std::string_view text) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    return in;
}

// Reads fields in the order WriteObject writes them; grounded travels as 0 or 1, and any nonzero
// value counts as true.
bool ReadObject(std::istream& in, LiveMapObject& object) {
    int grounded = 0;
    in >> object.id >> object.kind >> object.team;
    for (float& v : object.pose) in >> v;
    in >> grounded >> object.ground_offset;
    object.grounded = grounded != 0;
    return !in.fail();
}

void WriteObject(std::ostream& out, const LiveMapObject& object) {
    out << object.id << ' ' << object.kind << ' ' << object.team;
    for (float v : object.pose) out << ' ' << v;
    out << ' ' << (object.grounded ? 1 : 0) << ' ' << object.ground_offset << '\n';
}

}  // namespace

// The texture count is the number of entries the tag map parses to; ApplyChanges refuses textures
// at or past it.
LiveMapHost::LiveMapHost(const std::filesystem::path& dataFolder, std::string mapName)
    : LiveMapHost(mapName, client::assets::ParseLand(ReadFile(dataFolder / "maps" / mapName / "land")),
                  client::assets::ParseTagMap2(ReadFile(dataFolder / "maps" / mapName / "tagmap2")).size()) {}

LiveMapHost::LiveMapHost(std::string mapName, client::assets::LandGrid land, std::size_t textureCount)
    : map_name_(std::move(mapName)), land_(std::move(land)), texture_count_(textureCount) {
    // Every sample starts at revision 0, below any snapshot's threshold, so untouched samples are
    // never sent.
    changed_at_.assign(land_.heights.size(), 0);
}

std::size_t LiveMapHost::Serve(TestGameServer& server, bool editingRole) {
    const std::vector<std::string> requests = server.TakeEditorPayloads();
    for (const std::string& request : requests) {
        // Answer still runs when silent, so edits are applied and requests recorded; only the
        // reply is withheld.
        const std::string answer = Answer(request, editingRole);
        if (!silent_) server.SendEditorPayload(answer);
    }
    return requests.size();
}

std::string LiveMapHost::Answer(std::string_view request, bool editingRole) {
    // Recorded before any check, so refused and unreadable requests also show in Requests.
    requests_.emplace_back(request);
    // A scripted refusal answers exactly one request of any kind.
    if (refusal_) {
        std::string text = "E " + *refusal_;
        refusal_.reset();
        return text;
    }
    // Skips the kind letter and its separator; the min keeps substr in range for requests shorter
    // than two characters, which the next check refuses.
    std::istringstream in = ClassicStream(request.substr(std::min<std::size_t>(2, request.size())));
    std::uint64_t instance = 0;
    std::uint64_t revision = 0;
    std::int32_t mode = 0;
    in >> instance >> revision >> mode;
    if (request.size() < 2 || in.fail()) return "E Unreadable Live request";
    const bool sameInstance = instance == instance_;
    const char kind = request[0];
    if (kind == 'W' || kind == 'R') {
        if (!editingRole) return "E Live editing needs the map editing role";
        // Only W is tied to the current revision: a W sent at revision 3 while the host is at 4 is
        // refused, whereas R applies anyway.
        if (kind == 'W' && (!sameInstance || revision != revision_)) {
            return "E The Live map moved on to revision " + std::to_string(revision_) + "; edit again";
        }
        const std::string refused = ApplyChanges(request.substr(2), kind == 'R');
        if (!refused.empty()) return "E " + refused;
    } else if (kind != 'P') {
        return "E Unknown Live request";
    }
    // P needs no role. After a W the client's revision is older than revision_, so the snapshot
    // carries the client's own changes back.
    return Snapshot(revision, sameInstance, editingRole);
}

// The body repeats the header Answer read, then terrainCount entries of index, old height, old
// texture, new height and new texture, then operationCount operations of a number and two objects.
std::string LiveMapHost::ApplyChanges(std::string_view text, bool replace) {
    std::istringstream in = ClassicStream(text);
    std::uint64_t instance = 0, revision = 0, terrainCount = 0, operationCount = 0;
    std::int32_t mode = 0;
    in >> instance >> revision >> mode >> terrainCount >> operationCount;
    if (in.fail()) return "Unreadable Live changes";
    client::assets::LandGrid land = land_;
    std::vector<std::size_t> touched;
    for (std::uint64_t k = 0; k < terrainCount; ++k) {
        std::size_t index = 0;
        float oldHeight = 0, newHeight = 0;
        std::uint32_t oldTexture = 0, newTexture = 0;
        in >> index >> oldHeight >> oldTexture >> newHeight >> newTexture;
        if (in.fail() || index >= land.heights.size()) return "Invalid terrain change";
        // W requires each sample to still hold its old height; R overwrites regardless.
        if (!replace && !(land.heights[index] == oldHeight)) return "Terrain changed under the edit";
        land.heights[index] = newHeight;
        // Samples beyond the cell tag array take only the height.
        if (index < land.cell_tags.size()) {
            if (newTexture >= texture_count_) return "Unknown terrain texture";
            land.cell_tags[index] = static_cast<std::int32_t>(newTexture);
        }
        touched.push_back(index);
    }
    std::vector<LiveMapObject> objects = objects_;
    std::uint32_t nextId = next_id_;
    for (std::uint64_t k = 0; k < operationCount; ++k) {
        int operation = -1;
        LiveMapObject first, second;
        in >> operation;
        if (in.fail() || !ReadObject(in, first) || !ReadObject(in, second)) return "Invalid object operation";
        const auto found =
            std::find_if(objects.begin(), objects.end(), [&](const LiveMapObject& o) { return o.id == first.id; });
        // 0 adds the second object under a fresh id; 1 replaces the object matching the first's id
        // with the second as read; 2 removes it. Anything else refuses the whole edit.
        if (operation == 0) {
            second.id = nextId++;
            objects.push_back(second);
        } else if (operation == 1 && found != objects.end()) {
            *found = second;
        } else if (operation == 2 && found != objects.end()) {
            objects.erase(found);
        } else {
            return "Unknown object " + std::to_string(first.id);
        }
    }
    // The revision rises even for an edit with no entries.
    ++revision_;
    land_ = std::move(land);
    objects_ = std::move(objects);
    next_id_ = nextId;
    // Example: an edit accepted at revision 4 stamps these samples 5, so clients asking from 4 or
    // below receive them.
    for (std::size_t index : touched) changed_at_[index] = revision_;
    return {};
}

std::string LiveMapHost::Snapshot(std::uint64_t sinceRevision, bool sameInstance, bool editingRole) const {
    // Another instance's revision means nothing here, so that client gets every sample that ever
    // changed.
    const std::uint64_t since = sameInstance ? sinceRevision : 0;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Nine significant digits let a float read back to the same value.
    out.precision(9);
    std::vector<std::size_t> samples;
    for (std::size_t i = 0; i < changed_at_.size(); ++i) {
        if (changed_at_[i] > since) samples.push_back(i);
    }
    out << 'S' << instance_ << ' ' << revision_ << ' ' << map_name_ << ' ' << land_.width << ' ' << land_.height << ' '
        << land_.extent_x << ' ' << land_.extent_z << ' ' << samples.size() << ' ' << objects_.size() << ' '
        << (editingRole ? 1 : 0) << '\n';
    for (std::size_t i : samples) {
        const std::uint32_t texture =
            i < land_.cell_tags.size() ? static_cast<std::uint32_t>(land_.cell_tags[i]) : kNoTexture;
        out << i << ' ' << land_.heights[i] << ' ' << texture << '\n';
    }
    for (const LiveMapObject& object : objects_) WriteObject(out, object);
    // Ranges and ghost records appear only after the test has set them.
    if (ranges_) {
        out << "RANGES";
        for (float r : *ranges_) out << ' ' << r;
        out << '\n';
    }
    if (ghost_) {
        out << "GHOST " << ghost_->vehicle_id << ' ' << (ghost_->valid ? 1 : 0);
        for (float v : ghost_->pose) out << ' ' << v;
        out << ' ' << ghost_->reason << '\n';
    }
    return out.str();
}

}  // namespace quarrix::test
