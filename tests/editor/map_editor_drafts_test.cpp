// Drafts on a temporary player folder: revision names, the files of a
// revision, round trips of the state, land and grounding, and the refusals
// of loading. Also run under Wine: the files keep bare line feeds there.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "data/land_grid.h"
#include "editor/draft_files.h"
#include "editor/editor_fixtures.h"
#include "editor/map_editor.h"
#include "support/device_names.h"

namespace quarrix::client {
namespace {

using quarrix::test::ReadFile;
using quarrix::test::WriteFile;

// Runs f and returns the message of any std::exception it throws, or "" when it returns normally.
std::string Failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

class MapEditorDraftsTest : public ::testing::Test {
protected:
    MapEditorDraftsTest() {
        // tagmap2 uses CR LF line ends, which a draft's copy must keep byte for byte.
        WriteFile(rig_.MapFolder("alpha") / "tagmap2", "grass\r\n+a Gdt 15\r\n");
        WriteFile(rig_.MapFolder("alpha") / "start_script", "sky bluesky\n");
        // heights[0] = 0.1f shows up in the land file with nine digits as "0 0.100000001".
        world_.land.heights[0] = 0.1f;
        world_.land.heights[5] = -7.25f;
        editor().Enter(world_, "alpha", rig_.shapes);
    }
    MapEditor& editor() { return *rig_.editor; }
    std::filesystem::path Revisions() const { return rig_.player / "MapDrafts" / "alpha"; }

    test::EditorRig rig_;
    assets::WorldAssets world_ = test::EditorRig::FlatWorld(11, 11, 100.0f);
};

TEST_F(MapEditorDraftsTest, RevisionsAreNeverOverwrittenAndCompleteLast) {
    // A fixed clock gives all three saves the same stamp, so the second and third get the suffixes
    // -1 and -2 and no folder is written over.
    rig_.clock_ms = 1712345678901;
    for (int i = 0; i < 3; ++i) editor().SaveDraft();
    EXPECT_EQ(editor().drafts,
              (std::vector<std::string>{"draft-1712345678901", "draft-1712345678901-1", "draft-1712345678901-2"}));
    EXPECT_EQ(editor().draft_index, 2u);
    EXPECT_EQ(editor().status, "Saved MapDrafts/alpha/draft-1712345678901-2");
    EXPECT_FALSE(editor().unsaved_changes);

    const std::filesystem::path folder = Revisions() / "draft-1712345678901";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"UPLOAD.txt", "complete", "draft.quarrix-map.json", "editor-objects",
                                               "geometry.qfg", "land", "map-name", "quarrix-project.json",
                                               "start_script", "state", "tagmap2"}));
    // The marker is written last. A save that fails part way leaves a folder with "state" but no
    // "complete", and Enter does not list such a folder.
    EXPECT_EQ(ReadFile(folder / "complete"), "quarrix-map-draft 1\nalpha\n");
    EXPECT_EQ(ReadFile(folder / "map-name"), "draft");
    EXPECT_EQ(ReadFile(folder / "tagmap2"), "grass\r\n+a Gdt 15\r\n");  // copied as it is
    EXPECT_EQ(ReadFile(folder / "geometry.qfg"), "QUARRIX_GEOMETRY 1\n");
    EXPECT_EQ(ReadFile(folder / "state"), "");
    EXPECT_EQ(ReadFile(folder / "editor-objects"), "");
    EXPECT_EQ(ReadFile(folder / "draft.quarrix-map.json"), ReadFile(folder / "quarrix-project.json"));
    EXPECT_NE(ReadFile(folder / "quarrix-project.json").find(R"("tagmap":[],"tagmap2":["grass","+a Gdt 15"])"),
              std::string::npos);
    const std::string land = ReadFile(folder / "land");
    // The land file starts with the sample grid and the world size. Then comes one line per
    // sample: texture index, then height. 2 + 121 lines for an 11 x 11 grid, with bare line feeds
    // only.
    EXPECT_EQ(land.substr(0, 34), "11x11\n100x100\n0 0.100000001\n0 0\n0 ");
    EXPECT_EQ(land.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(land.begin(), land.end(), '\n'), 2 + 121);
}

TEST_F(MapEditorDraftsTest, BadNamesAndAMissingTagMapFailTheSave) {
    // Too long (41), empty, with a blank, with a dot: each is refused before anything is written.
    for (const std::string& name :
         {std::string(41, 'a'), std::string(), std::string("two words"), std::string("v1.2")}) {
        editor().draft_name = name;
        EXPECT_EQ(Failure([&] { editor().SaveDraft(); }), "Use 1-40 letters, digits, - or _ for the draft name")
            << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(Revisions()));

    editor().draft_name = "draft";
    // Without tagmap2 the save fails on reading it, after "state" is already in the new folder.
    std::filesystem::remove(rig_.MapFolder("alpha") / "tagmap2");
    editor().unsaved_changes = true;
    const std::string failure = Failure([&] { editor().SaveDraft(); });
    EXPECT_EQ(failure.rfind("Cannot read ", 0), 0u) << failure;
    EXPECT_NE(failure.find("tagmap2"), std::string::npos);
    const std::filesystem::path partial = Revisions() / "draft-1700000000123";
    EXPECT_TRUE(std::filesystem::exists(partial / "state"));
    EXPECT_FALSE(std::filesystem::exists(partial / "complete"));
    // A failed save adds no draft to the list and keeps unsaved_changes set.
    EXPECT_TRUE(editor().drafts.empty());
    EXPECT_TRUE(editor().unsaved_changes);
    // Entering again lists complete revisions only.
    editor().Deactivate();
    editor().Enter(world_, "alpha", rig_.shapes);
    EXPECT_TRUE(editor().drafts.empty());
}

TEST_F(MapEditorDraftsTest, ObjectsLandAndGroundingSurviveASaveAndALoad) {
    MapObject a;
    // Values chosen to test the round trip: -0.0, 1e-7, an offset with more than six digits, and
    // one object of each grounding.
    a.kind = 19;  // "cM"
    a.team = 2;
    a.x = 0.1f;
    a.y = 1234.5678f;
    a.z = -0.0f;
    a.roll = 1e-7f;
    a.pitch = 3.14159274f;
    a.yaw = -1.0f / 3.0f;
    a.grounded = true;
    a.ground_offset = 1.23456789f;
    a.active = 0;
    MapObject b = a;
    b.kind = 5;
    b.grounded = false;
    b.ground_offset = -2.5f;
    b.active = 1;
    editor().map.objects = {a, b};
    editor().map.kept_lines = {"# kept", "  "};
    editor().map.land.heights[7] = 8192.0f;
    editor().map.land.cell_tags[3] = 1;
    editor().map.caves = std::string("\0\x01\xff cave", 8);
    editor().draft_name = "Saved_Map-1";
    editor().SaveDraft();
    const EditableMap saved = editor().map;
    // One line per object, in order: the grounded flag, then the ground offset with six
    // significant digits.
    EXPECT_EQ(ReadFile(Revisions() / editor().drafts[0] / "editor-objects"), "1 1.23457\n0 -2.5\n");

    // Changes the map before loading, so that the comparisons below prove it came from the draft.
    editor().map.objects.clear();
    editor().map.land.heights.assign(121, 3.0f);
    editor().draft_name = "other";
    editor().LoadDraft();
    EXPECT_EQ(editor().status, "Loaded " + editor().drafts[0] + " (Undo restores previous draft)");
    // The name comes back from the draft's "map-name" file.
    EXPECT_EQ(editor().draft_name, "Saved_Map-1");
    EXPECT_EQ(editor().map.land.heights, saved.land.heights);
    EXPECT_EQ(editor().map.land.cell_tags, saved.land.cell_tags);
    EXPECT_EQ(editor().map.caves, saved.caves);
    EXPECT_EQ(editor().map.kept_lines, saved.kept_lines);
    EXPECT_TRUE(editor().map.decorations.empty());
    ASSERT_EQ(editor().map.objects.size(), 2u);
    MapObject expectedA = a;
    expectedA.ground_offset = 1.23457f;  // six digits through "editor-objects"
    EXPECT_EQ(editor().map.objects[0], expectedA);
    // == treats -0 as equal to 0, so the sign is checked on its own.
    EXPECT_TRUE(std::signbit(editor().map.objects[0].z));
    EXPECT_EQ(editor().map.objects[1], b);
    // A loaded draft counts as unsaved and marks the geometry for rebuilding.
    EXPECT_TRUE(editor().unsaved_changes);
    EXPECT_TRUE(editor().geometry_dirty);

    // One undo restores the map as it was just before the load.
    editor().RunAction(MapEditor::kActionUndo);
    EXPECT_TRUE(editor().map.objects.empty());
    EXPECT_EQ(editor().map.land.heights[0], 3.0f);
}

TEST_F(MapEditorDraftsTest, LoadingRefusesWhatDoesNotFitAndChangesNothing) {
    editor().SaveDraft();
    const std::filesystem::path folder = Revisions() / editor().drafts[0];
    const std::string land = ReadFile(folder / "land");
    // Replaces the first occurrence of from. In this land "\n0 0\n" first matches sample 1, the
    // line after sample 0's.
    const auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    struct Case {
        const char* name;
        std::string file;
        std::string content;
        const char* message;
    };
    const Case cases[] = {
        {"another grid", "land", "12x11\n" + land.substr(6), "Draft grid mismatch"},
        {"no grid", "land", "land", "Draft grid mismatch"},
        {"another world size", "land", replaced(land, "100x100", "100x120"), "Draft belongs to a different map grid"},
        {"a texture beyond the tag map", "land", replaced(land, "\n0 0\n", "\n3 0\n"), "Unknown terrain texture"},
        {"a height above 8192", "land", replaced(land, "\n0 0\n", "\n0 8192.5\n"), "Invalid terrain height"},
        {"a short land", "land", land.substr(0, 40), "Land file ends before its last sample"},
        {"a map name with a line feed", "map-name", "draft\n", "Invalid saved map name"},
        {"a bad object line", "state", "g 4 0 0 0 0 0 0 1\n", "Invalid state object"},
        {"bad grounding", "editor-objects", "2 0\n", "Invalid object grounding metadata"},
        {"a state over 2 MiB", "state", std::string(2097153, '#'), "Draft files exceed size limits"},
        {"bad geometry", "geometry.qfg", "QUARRIX_GEOMETRY 3\n", "Invalid geometry header"},
    };
    for (const Case& k : cases) {
        const std::string original = ReadFile(folder / k.file);
        // "state" is emptied for each case. For the grounding case it holds one object, so that "2
        // 0" has an object to belong to and fails on its flag.
        WriteFile(folder / "state", k.file == std::string("editor-objects") ? "e 1 1 1 1 0 0 0 1\n" : "");
        WriteFile(folder / k.file, k.content);
        // A changed height and the undo stack size show that a refused load changes nothing.
        editor().map.objects.clear();
        editor().map.land.heights[2] = 42.0f;
        const std::size_t history = editor().undo_stack.size();
        EXPECT_EQ(Failure([&] { editor().LoadDraft(); }), k.message) << k.name;
        EXPECT_EQ(editor().map.land.heights[2], 42.0f) << k.name;
        EXPECT_EQ(editor().undo_stack.size(), history) << k.name;
        // Puts the file back so that the next case breaks only its own file.
        WriteFile(folder / k.file, original);
    }
    // A land is taken as large as the largest grid's may be (what follows its
    // last sample is ignored), one byte more is refused by its size.
    std::filesystem::resize_file(folder / "land", assets::kMaxLandFileBytes);
    editor().LoadDraft();
    EXPECT_EQ(editor().map.land.heights, world_.land.heights);
    std::filesystem::resize_file(folder / "land", assets::kMaxLandFileBytes + 1);
    EXPECT_EQ(Failure([&] { editor().LoadDraft(); }), "Draft files exceed size limits");

    // A height of exactly 8192 loads; without "map-name" the name is the folder's up to its first '-'.
    WriteFile(folder / "land", replaced(land, "\n0 0\n", "\n0 8192\n"));
    std::filesystem::remove(folder / "map-name");
    editor().LoadDraft();
    // Without "map-name", a folder "draft-<stamp>" gives the name "draft".
    EXPECT_EQ(editor().draft_name, "draft");
    EXPECT_EQ(editor().map.land.heights[1], 8192.0f);

    // In Live mode before the server's state: only the status; without drafts: another status.
    editor().live_mode = true;
    editor().LoadDraft();
    EXPECT_EQ(editor().status, "Waiting for the server Live update");
    editor().live_mode = false;
    editor().drafts.clear();
    editor().LoadDraft();
    EXPECT_EQ(editor().status, "No saved drafts for this map");
}

TEST(DraftFiles, NamesAndWholeFiles) {
    EXPECT_TRUE(IsValidDraftName("a"));
    EXPECT_TRUE(IsValidDraftName(std::string(40, 'Z')));
    EXPECT_TRUE(IsValidDraftName("Map_2-b"));
    for (const char* bad : {"", " a", "a.b", "a/b", "caf\xc3\xa9"}) EXPECT_FALSE(IsValidDraftName(bad)) << bad;
    EXPECT_FALSE(IsValidDraftName(std::string(41, 'a')));

    quarrix::test::TempDir dir;
    // Bytes are kept as they are: CR LF, a bare LF and a NUL, with no line end translation.
    WriteWholeFile(dir / "bytes", std::string("a\nb\r\n\0c", 7));
    EXPECT_EQ(ReadWholeFile(dir / "bytes"), std::string("a\nb\r\n\0c", 7));
    EXPECT_EQ(std::filesystem::file_size(dir / "bytes"), 7u);
    EXPECT_EQ(Failure([&] { ReadWholeFile(dir / "missing"); }), "Cannot read " + (dir / "missing").string());
    // Files named after reserved device names cannot be read through ReadWholeFile.
    quarrix::test::PlantDeviceNamedFiles(dir.Path());
    for (const std::string_view name : quarrix::test::kDeviceNames) {
        const std::filesystem::path device = dir.Path() / std::filesystem::path(name);
        EXPECT_EQ(Failure([&] { ReadWholeFile(device); }), "Cannot read " + device.string()) << name;
    }
    // Writing into a folder that does not exist fails with "Cannot save" and the path.
    EXPECT_EQ(Failure([&] { WriteWholeFile(dir / "no" / "folder", "x"); }),
              "Cannot save " + (dir / "no" / "folder").string());
}

}  // namespace
}  // namespace quarrix::client
