/*
 * Assembles the demo data set in memory as a FileSet, writes a FileSet to disk, and draws fuzz
 * seed corpora from a finished set. BitmapPackSet collects entries for each pack from the picture
 * builders. It turns them into files only when WriteTo makes one stored zip per pack name, so
 * BuildDemoDataSet calls WriteTo after every builder that adds bitmaps. BuildFuzzSeeds reads the
 * finished FileSet back, reopening its zips. WriteFileSet replaces on disk only the files whose
 * bytes differ.
 */
#include "tools/demo_data/demo_data_set.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "data/asset_file.h"
#include "data/bitmap_packs.h"
#include "tools/demo_data/cockpit_pictures.h"
#include "tools/demo_data/demo_keymaps.h"
#include "tools/demo_data/demo_map.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/demo_shapes.h"
#include "tools/demo_data/entry_screen_pictures.h"
#include "tools/demo_data/game_menu_pictures.h"
#include "tools/demo_data/demo_sounds.h"
#include "tools/demo_data/effect_pictures.h"
#include "tools/demo_data/interface_pictures.h"
#include "tools/demo_data/load_select_pictures.h"
#include "tools/demo_data/lobby_pictures.h"
#include "tools/demo_data/movement_tables_writer.h"
#include "tools/demo_data/sky_pictures.h"
#include "tools/demo_data/tactical_map_pictures.h"
#include "tools/demo_data/terrain_pictures.h"

namespace quarrix::demo_data {

// A pack name outside kBitmapPackNames throws invalid_argument before anything is stored. A pack's
// list is created on its first entry, and a name added twice is kept twice, in order.
void BitmapPackSet::Add(std::string_view pack, std::string name, Bytes bitmap) {
    if (std::find(client::assets::kBitmapPackNames.begin(), client::assets::kBitmapPackNames.end(), pack) ==
        client::assets::kBitmapPackNames.end()) {
        throw std::invalid_argument("not a bitmap pack: " + std::string(pack));
    }
    packs_[std::string(pack)].emplace_back(std::move(name), std::move(bitmap));
}

void BitmapPackSet::WriteTo(FileSet& files) const {
    // Iterating the fixed name list rather than packs_ writes a zip for every pack, including one
    // that got no entries, and fixes the order in which packs are written. Each zip holds its
    // entries in the order they were added.
    for (std::string_view pack : client::assets::kBitmapPackNames) {
        StoredZipWriter zip;
        for (const auto& [name, bitmap] : Entries(pack)) zip.Add(name, bitmap);
        files["bitmaps/" + std::string(pack) + ".zip"] = zip.Finish();
    }
}

const std::vector<std::pair<std::string, Bytes>>& BitmapPackSet::Entries(std::string_view pack) const {
    // Returned for a pack without entries, and static so the reference outlives the call. The
    // transparent std::less<> lets find take the string_view without building a string.
    static const std::vector<std::pair<std::string, Bytes>> kNone;
    const auto found = packs_.find(pack);
    return found == packs_.end() ? kNone : found->second;
}

FileSet BuildDemoDataSet() {
    FileSet files;
    // One palette is written as palette0 and passed to the builders that map colours to indices,
    // so their bitmaps index the same colours.
    const client::assets::Palette palette = DemoPalette();
    files["palette0"] = EncodePalette(palette);

    BitmapPackSet packs;
    AddTerrainPictures(packs, palette);
    AddInterfacePictures(packs);
    AddCockpitPictures(packs);
    AddEntryScreenPictures(packs);
    AddTacticalMapPictures(packs);
    AddGameMenuPictures(packs);
    AddLoadSelectPictures(packs);
    AddShapePictures(packs, palette);
    AddSkyPictures(packs, palette);
    AddLobbyData(packs, files);
    AddEffectPictures(packs, palette);
    // Comes after the last builder that adds bitmaps, since entries added later would not reach
    // any zip.
    packs.WriteTo(files);
    AddStripMaps(files);
    AddShapes(files);
    AddDemoMaps(files);
    AddDemoSounds(files);
    AddMovementTables(files);
    AddKeymaps(files);
    AddHelpFiles(files);
    return files;
}

namespace {

// Small archives that between them reach every branch of the reader (whole
// packs are megabytes and mutate a hundred times slower): empty, a comment
// holding a stray end signature, a streamed entry, an empty entry, a name given
// twice.
void AddZipFuzzSeeds(FileSet& seeds) {
    seeds["fuzz_zip_archive/empty"] = StoredZipWriter().Finish();

    StoredZipWriter entries;
    entries.Add("palette0", ToBytes("abc"));
    entries.Add("dir/streamed", ToBytes("written without sizes"), true);
    entries.Add("empty", {});
    seeds["fuzz_zip_archive/entries"] = entries.Finish(std::string_view("PK\x05\x06 stray", 10));

    StoredZipWriter twice;
    twice.Add("same", ToBytes("first"));
    twice.Add("same", ToBytes("second"));
    seeds["fuzz_zip_archive/twice"] = twice.Finish();
}

}  // namespace

FileSet BuildFuzzSeeds(const FileSet& dataSet) {
    FileSet seeds;
    // A seed is named by the file-name part of its path. If two paths with the same file name feed
    // one target, the corpus keeps the later one in path order.
    for (const auto& [path, bytes] : dataSet) {
        const std::string name = std::filesystem::path(path).filename().string();
        if (path == "palette0") seeds["fuzz_palette/" + name] = bytes;
        if (path == "base_sound/index.qgn") seeds["fuzz_sound_index/" + name] = bytes;
        if (path.starts_with("base_sound/") && path.ends_with(".ogg")) seeds["fuzz_sound_sample/" + name] = bytes;
        if (path.starts_with("tables/")) {
            if (path.ends_with(".atbl")) seeds["fuzz_feedback_table/" + name] = bytes;
            if (path.ends_with(".pcw")) seeds["fuzz_movement_curve/" + name] = bytes;
            if (path.ends_with(".misc")) seeds["fuzz_jet_misc/" + name] = bytes;
        }
        if (path.starts_with("docs/")) seeds["fuzz_briefing_document/" + name] = bytes;
        if (path == "stripmaps2.zip") {
            // The archive is opened on a copy of the bytes, and each entry becomes a seed named by
            // its entry name.
            const client::assets::ZipArchive pack{Bytes(bytes)};
            for (const std::string& entry : pack.EntryNames()) seeds["fuzz_strip_map/" + entry] = pack.Read(entry);
        }
        if (path == "shapes.zip") {
            // The same shape files feed the asset reader and the physics' own reader.
            const client::assets::ZipArchive pack{Bytes(bytes)};
            for (const std::string& entry : pack.EntryNames()) {
                seeds["fuzz_shape/" + entry] = pack.Read(entry);
                seeds["fuzz_shape_file/" + entry] = pack.Read(entry);
            }
        }
    }
    // Bitmaps: the first few entries of every pack, small enough to mutate fast.
    for (const auto& [path, bytes] : dataSet) {
        if (!path.starts_with("bitmaps/")) continue;
        const client::assets::ZipArchive pack{Bytes(bytes)};
        int taken = 0;
        for (const std::string& entry : pack.EntryNames()) {
            Bytes bitmap = pack.Read(entry);
            // Entries over 32768 bytes are skipped without counting, and at most eight are taken
            // per pack, in EntryNames order. Entry names alone name the seeds, so a name shared by
            // two packs keeps the bitmap of the pack later in path order.
            if (bitmap.size() > 32768 || taken == 8) continue;
            seeds["fuzz_bitmap/" + entry] = std::move(bitmap);
            ++taken;
        }
    }
    AddZipFuzzSeeds(seeds);
    AddMapFuzzSeeds(dataSet, seeds);
    return seeds;
}

void WriteFileSet(const FileSet& files, const std::string& folderUtf8) {
    const std::filesystem::path folder = client::assets::PathFromUtf8(folderUtf8);
    for (const auto& [relative, bytes] : files) {
        const std::filesystem::path path = folder / client::assets::PathFromUtf8(relative);
        std::filesystem::create_directories(path.parent_path());
        std::error_code error;
        // A file that already holds the same bytes is left untouched. The error_code form makes a
        // failed check count as no file instead of throwing.
        if (std::filesystem::is_regular_file(path, error) && client::assets::ReadAssetFile(path) == bytes) continue;
        // Written beside the target and moved over it, so a reader never sees half a file.
        std::filesystem::path temporary = path;
        temporary += ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // A failed open or write throws before the rename, leaving the target as it was.
            if (!out) throw std::runtime_error("cannot write " + client::assets::PathToUtf8(temporary));
        }
        // rename replaces an existing target file at path.
        std::filesystem::rename(temporary, path);
    }
}

}  // namespace quarrix::demo_data
