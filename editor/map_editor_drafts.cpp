// Drafts: every save writes a new revision folder that is never overwritten,
//
//   MapDrafts/<map>/<draft>-<UTC ms>[-n]/
//     caves.qfd (when the map has caves)  geometry.qfg  land  state
//     tagmap tagmap2 start_script (copied when the map's folder has them)
//     editor-objects  quarrix-project.json  <draft>.quarrix-map.json
//     map-name  UPLOAD.txt  complete (last: the revision counts as saved)
//
// and loading takes the selected revision back after checking all of it.
#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "data/land_grid.h"
#include "data/static_geometry.h"
#include "editor/draft_files.h"
#include "editor/map_editor.h"
#include "editor/map_project.h"
#include "editor/number_writer.h"

namespace quarrix::client {
namespace {

// Saves the editor's map as a new revision folder and loads a chosen revision back. SaveDraft
// writes the map's own files, copies the tag maps and start script from the source map folder, and
// derives the project JSON from what ended up in the folder. It then records the revision in
// drafts and selects it. LoadDraft rejects oversized files, another grid, unknown terrain tags,
// out-of-range heights or a bad name, all into a separate EditableMap. Only after every check
// passes does it push undo and swap the map in, so a throw leaves the editor unchanged.
constexpr std::string_view kCompleteMarker = "quarrix-map-draft 1\n";
// A draft's land is taken as large as any reader of a land takes it, so every
// land the editor saves loads back.
constexpr std::uint64_t kMaxDraftLandBytes = assets::kMaxLandFileBytes;

bool FileExists(const std::filesystem::path& path) {
    return std::filesystem::exists(path);  // throws the platform's error when it cannot tell
}

// "WxH" at the start of a land text (after white space).
bool ReadGridHeader(std::string_view text, std::uint32_t& width, std::uint32_t& height) {
    // Only the first 64 characters are parsed, using the classic locale, so "256x256 …" gives
    // width 256 and height 256 whatever the user's locale is.
    std::istringstream in{std::string(text.substr(0, 64))};
    in.imbue(std::locale::classic());
    char x = 0;
    in >> width >> x >> height;
    return !in.fail() && x == 'x';
}

// Writes one line per object, in object order: the grounded flag as 0 or 1, then the ground
// offset.
std::string EditorObjectsText(const std::vector<MapObject>& objects) {
    std::string out;
    for (const MapObject& object : objects) {
        out += object.grounded ? '1' : '0';
        out += ' ';
        AppendFloat6(out, object.ground_offset);
        out += '\n';
    }
    return out;
}

// Fills objects that ReadState has already created, matching by position; lines beyond the object
// count are ignored, and a missing or malformed line throws.
void ReadEditorObjects(std::string_view text, std::vector<MapObject>& objects) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    for (MapObject& object : objects) {
        int grounded = -1;
        float offset = 0.0f;
        in >> grounded >> offset;
        if (in.fail() || (grounded != 0 && grounded != 1) || !std::isfinite(offset)) {
            throw std::runtime_error("Invalid object grounding metadata");
        }
        object.grounded = grounded == 1;
        object.ground_offset = offset;
    }
}

}  // namespace

void MapEditor::SaveDraft() {
    if (!IsValidDraftName(draft_name) || !IsValidDraftName(map_name)) {
        throw std::runtime_error("Use 1-40 letters, digits, - or _ for the draft name");
    }
    const std::filesystem::path mapDrafts = drafts_root / map_name;
    std::filesystem::create_directories(mapDrafts);
    // The revision name is the draft name plus the current UTC milliseconds; if that folder
    // exists, "-1", "-2" and so on are appended until a name is free.
    const std::string plain = draft_name + "-" + std::to_string(utc_now_ms());
    std::string revision = plain;
    for (std::uint64_t n = 1; FileExists(mapDrafts / revision); ++n) revision = plain + "-" + std::to_string(n);
    const std::filesystem::path folder = mapDrafts / revision;
    // A false return means the folder was already there, so the save stops rather than writing
    // into another revision.
    if (!std::filesystem::create_directory(folder)) throw std::runtime_error("Could not create draft revision");

    if (!map.caves.empty()) WriteWholeFile(folder / "caves.qfd", map.caves);
    WriteWholeFile(folder / "geometry.qfg", SerializeStaticGeometry(map.geometry));
    WriteWholeFile(folder / "land", map.WriteLand());
    WriteWholeFile(folder / "state", map.WriteState());
    const std::filesystem::path source = data_folder / "maps" / map_name;
    for (const char* name : {"tagmap", "tagmap2", "start_script"}) {
        if (FileExists(source / name)) std::filesystem::copy_file(source / name, folder / name);
    }
    WriteWholeFile(folder / "editor-objects", EditorObjectsText(map.objects));
    // The tag maps are read back from the revision folder, so the project JSON embeds exactly what
    // was copied into it.
    const std::string tagmap2 = ReadWholeFile(folder / "tagmap2");
    const std::string tagmap = FileExists(folder / "tagmap") ? ReadWholeFile(folder / "tagmap") : std::string();
    const std::string project =
        map.WriteProjectJson(draft_name, map_copy ? map_copy->sky_name : std::string(), tagmap, tagmap2);
    WriteWholeFile(folder / "quarrix-project.json", project);
    // The same project text is also written under the draft's name; that is the file the upload
    // message tells the user to send.
    WriteWholeFile(folder / (draft_name + ".quarrix-map.json"), project);
    WriteWholeFile(folder / "map-name", draft_name);
    WriteWholeFile(folder / "UPLOAD.txt", UploadInstructions(draft_name, map.geometry));
    WriteWholeFile(folder / "complete", std::string(kCompleteMarker) + map_name + "\n");

    // Appending and selecting the new revision is what lets SaveAndOpen find the folder through
    // draft_index.
    drafts.push_back(revision);
    draft_index = static_cast<std::uint32_t>(drafts.size() - 1);
    unsaved_changes = false;
    status = "Saved MapDrafts/" + map_name + "/" + revision;
}

void MapEditor::LoadDraft() {
    // The same Live gate as in RunAction, since loading replaces the whole map.
    if (live_mode && (!live_state_received || upload_outstanding)) {
        status = "Waiting for the server Live update";
        return;
    }
    if (drafts.empty()) {
        status = "No saved drafts for this map";
        return;
    }
    const std::string& revision = drafts.at(draft_index);
    const std::filesystem::path folder = drafts_root / map_name / revision;
    // The sizes are checked before anything is read, so an oversized file is never loaded into
    // memory.
    if (std::filesystem::file_size(folder / "land") > kMaxDraftLandBytes ||
        std::filesystem::file_size(folder / "state") > kMaxStateFileBytes) {
        throw std::runtime_error("Draft files exceed size limits");
    }

    EditableMap loaded;
    const std::string landText = ReadWholeFile(folder / "land", kMaxDraftLandBytes);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The header is compared before the full parse, so a draft with another grid size fails
    // without parsing every cell.
    if (!ReadGridHeader(landText, width, height) || width != map.land.width || height != map.land.height) {
        throw std::runtime_error("Draft grid mismatch");
    }
    loaded.land = assets::ParseLand(landText);
    if (loaded.land.width != map.land.width || loaded.land.height != map.land.height ||
        loaded.land.extent_x != map.land.extent_x || loaded.land.extent_z != map.land.extent_z) {
        throw std::runtime_error("Draft belongs to a different map grid");
    }
    // Terrain tags come from the current map, and each cell tag must index into them.
    loaded.land.terrain_tags = map.land.terrain_tags;
    const std::size_t textures = loaded.land.terrain_tags.size();
    for (std::int32_t tag : loaded.land.cell_tags) {
        if (tag < 0 || static_cast<std::size_t>(tag) >= textures) throw std::runtime_error("Unknown terrain texture");
    }
    for (float h : loaded.land.heights) {
        if (!std::isfinite(h) || h < kMinTerrainHeight || h > kMaxTerrainHeight) {
            throw std::runtime_error("Invalid terrain height");
        }
    }
    // When there is no geometry file, loaded.geometry keeps its default value.
    if (FileExists(folder / "geometry.qfg"))
        loaded.geometry = ParseStaticGeometry(ReadWholeFile(folder / "geometry.qfg"));
    if (FileExists(folder / "caves.qfd")) {
        if (std::filesystem::file_size(folder / "caves.qfd") > kMaxEditableFileBytes) {
            throw std::runtime_error("Editable cave source exceeds32MiB");
        }
        loaded.caves = ReadWholeFile(folder / "caves.qfd");
    }
    loaded.ReadState(ReadWholeFile(folder / "state"));
    if (FileExists(folder / "editor-objects"))
        ReadEditorObjects(ReadWholeFile(folder / "editor-objects"), loaded.objects);
    const std::string savedName =
        FileExists(folder / "map-name") ? ReadWholeFile(folder / "map-name") : revision.substr(0, revision.find('-'));
    if (!IsValidDraftName(savedName)) throw std::runtime_error("Invalid saved map name");

    // PushUndo snapshots the current map before it is replaced, so undo brings back the previous
    // state.
    PushUndo();
    map_replaced = live_mode;
    map = std::move(loaded);
    geometry_dirty = true;
    terrain_dirty = true;
    draft_name = savedName;
    selected_object = -1;
    status = "Loaded " + revision + " (Undo restores previous draft)";
}

}  // namespace quarrix::client
