#pragma once
// The server's Live map for the map editor's co-editing, shared by the test
// game servers of several clients: it numbers objects, keeps a revision that
// grows with every accepted change, answers each client's request with a
// snapshot or a refusal ("E " and a text), and lets only clients with the
// map-editing role change the map.
//
// Answers (the client's Live texts are in editor/live_messages.h):
//   "P"  a snapshot: the terrain samples changed since the request's revision
//        (all changed ones after another instance or revision 0) and every object;
//   "W"  with the editing role and the current revision: the changes applied,
//        the revision raised, then a snapshot; else a refusal;
//   "R"  with the editing role: the same whatever the revision.
// A snapshot's access is 1 for a client with the role, else 0; the ranges
// and a shield ghost, when set, follow as trailing records.
//
// The host holds the map the servers' script names, loaded from a data
// folder; the test pumps it after each server's Pump with that server's
// client's role.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/land_grid.h"

namespace quarrix::test {

class TestGameServer;

// One object of the Live map, as the Live texts carry it.
struct LiveMapObject {
    std::uint32_t id = 0;
    std::uint32_t kind = 0;
    std::int32_t team = 0;
    std::array<float, 6> pose{};  // x, y, z, roll, pitch, yaw
    bool grounded = true;
    float ground_offset = 0.0f;
};

struct LiveGhostRecord {
    std::int32_t vehicle_id = 0;
    bool valid = true;
    std::array<float, 4> pose{};  // x, y, z, yaw
    std::string reason = "clear";
};

class LiveMapHost {
public:
    // The land and tag map of <dataFolder>/maps/<mapName>.
    LiveMapHost(const std::filesystem::path& dataFolder, std::string mapName);
    LiveMapHost(std::string mapName, client::assets::LandGrid land, std::size_t textureCount);

    // Answers every editor payload the server's client sent since the last
    // call; returns how many there were.
    std::size_t Serve(TestGameServer& server, bool editingRole);
    // The answer to one request.
    std::string Answer(std::string_view request, bool editingRole);

    // Scripting: the next answers are withheld (a silent server), or the next
    // request is refused with the text; ranges and a ghost go with snapshots.
    void SetSilent(bool silent) { silent_ = silent; }
    void RefuseNext(std::string text) { refusal_ = std::move(text); }
    void SetRanges(std::array<float, 9> radii) { ranges_ = radii; }
    void SetGhost(LiveGhostRecord ghost) { ghost_ = std::move(ghost); }

    std::uint64_t Instance() const { return instance_; }
    std::uint64_t Revision() const { return revision_; }
    const client::assets::LandGrid& Land() const { return land_; }
    const std::vector<LiveMapObject>& Objects() const { return objects_; }
    // Every request seen, in order.
    const std::vector<std::string>& Requests() const { return requests_; }

private:
    std::string Snapshot(std::uint64_t sinceRevision, bool sameInstance, bool editingRole) const;
    std::string ApplyChanges(std::string_view request, bool replace);

    std::string map_name_;
    client::assets::LandGrid land_;
    std::size_t texture_count_ = 0;
    std::vector<std::uint64_t> changed_at_;  // revision of each sample's last change; 0 never
    std::vector<LiveMapObject> objects_;
    std::uint64_t instance_ = 4242;
    std::uint64_t revision_ = 1;
    std::uint32_t next_id_ = 1;
    bool silent_ = false;
    std::optional<std::string> refusal_;
    std::optional<std::array<float, 9>> ranges_;
    std::optional<LiveGhostRecord> ghost_;
    std::vector<std::string> requests_;
};

}  // namespace quarrix::test
