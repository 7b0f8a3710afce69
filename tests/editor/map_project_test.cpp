// The map-project export: its JSON quoting and line arrays, the document of
// a small map byte for byte, and the upload instructions.
#include "editor/map_project.h"

#include <gtest/gtest.h>

#include <string>

#include "data/static_geometry.h"
#include "editor/editable_map.h"
#include "editor/editor_fixtures.h"

namespace quarrix::client {
namespace {

// The same validation object is expected twice in the document: once at the top level and once
// inside the draft base layout.
constexpr std::string_view kValidation =
    R"({"serviceRadius":300,"backupRadius":80,"maxSlopeDegrees":22,"minSpacing":20})";

TEST(MapProjectJson, QuotingAndLineArrays) {
    struct Case {
        std::string bytes;
        std::string quoted;
    };
    // The explicit length 13 keeps the embedded NUL; without it, the string would end at "nul".
    const Case quotes[] = {
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"line\nfeed\r\ttab", R"("line\nfeed\r\ttab")"},
        {std::string("nul\0bel\x07unit\x1f", 13), R"("nul\u0000bel\u0007unit\u001f")"},
        {"\x7f\xc3\xa9\xff", "\"\x7f\xc3\xa9\xff\""},  // copied, not checked as UTF-8
        {"", R"("")"},
    };
    for (const Case& k : quotes) EXPECT_EQ(JsonQuote(k.bytes), k.quoted) << k.quoted;

    // Lines split at LF and lose one trailing CR each. A final newline adds no empty element, but
    // an empty line in the middle stays.
    const Case arrays[] = {
        {"", "[]"},
        {"a\nb\n", R"(["a","b"])"},
        {"a\r\nb\r\n", R"(["a","b"])"},  // CRLF gives the same as LF
        {"a\n\nb", R"(["a","","b"])"},
        {"last line", R"(["last line"])"},
        {"x\r\r\n", R"(["x\r"])"},  // one carriage return is removed
    };
    for (const Case& k : arrays) EXPECT_EQ(JsonLineArray(k.bytes), k.quoted) << k.bytes;
}

TEST(MapProjectJson, TheDocumentOfASmallMap) {
    EditableMap map;
    // 0.1f cannot be held exactly as a float; written with nine significant digits, it appears as
    // 0.100000001 in the heights array.
    map.land = test::SmallLand(2, 2, 10.0f, 10.0f, {0.0f, 1.5f, 2.0f, 0.1f}, 2);
    map.land.cell_tags = {1};
    // Object lines and kept raw lines are numbered in order (object-1, object-2, raw-3, raw-4);
    // the comment line is dropped and takes no number. The token cM splits into token c and
    // subtype M.
    map.ReadState(
        "cM 2 1 2 3 0 0 0.5 1\n"
        "S 1 4 5 6 0.25 0 0 0\n"
        "# a comment\n"
        "x raw line\n"
        "   \n");
    map.caves = std::string("x\x01y\n", 4);

    const std::string entities =
        R"([{"id":"object-1","token":"c","subtype":"M","team":2,"position":[1,2,3],"rotation":[0,0,0.5],"active":1},)"
        R"({"id":"object-2","token":"S","team":1,"position":[4,5,6],"rotation":[0.25,0,0],"active":0},)"
        R"({"id":"raw-3","token":"*","team":0,"position":[0,0,0],"rotation":[0,0,0],"active":1,"raw":"x raw line"},)"
        R"({"id":"raw-4","token":"*","team":0,"position":[0,0,0],"rotation":[0,0,0],"active":1,"raw":"   "}])";
    const std::string expected =
        R"({"format":"quarrix-map-project","version":1,"name":"mymap","terrain":{"width":2,"height":2,)"
        R"("worldWidth":10,"worldHeight":10,"skyName":"aurora","textureIds":[1,0,0,0],)"
        R"("heights":[0,1.5,2,0.100000001],"tagmap":["a","b"],"tagmap2":["grass","+a Gdt 15"]},"entities":)" +
        entities + R"(,"validation":)" + std::string(kValidation) +
        R"(,"baseLayouts":[{"id":"draft","name":"mymap","metadata":{},"entities":)" + entities + R"(,"validation":)" +
        std::string(kValidation) +
        R"(,"updatedAt":""}],"activeBaseLayoutId":"draft","updatedAt":"",)"
        R"("geometryQfg":"QUARRIX_GEOMETRY 1\n","cavesQfd":"x\u0001y\n"})";
    // The CRLF tag map gives ["a","b"], and the empty StaticGeometry writes only its header line
    // as geometryQfg.
    EXPECT_EQ(map.WriteProjectJson("mymap", "aurora", "a\r\nb\r\n", "grass\n+a Gdt 15\n"), expected);

    // Without objects or kept lines both entity arrays are empty; without a tag map its array is.
    EditableMap bare;
    bare.land = map.land;
    // An empty tag map gives an empty array, while tagmap2 still holds its one line.
    const std::string document = bare.WriteProjectJson("bare", "sky", "", "grass\n");
    EXPECT_NE(document.find(R"("tagmap":[],"tagmap2":["grass"])"), std::string::npos);
    EXPECT_NE(document.find(R"("entities":[],"validation")"), std::string::npos);
    EXPECT_NE(document.find(R"("metadata":{},"entities":[],"validation")"), std::string::npos);
    EXPECT_EQ(document.back(), '}');
    // Every line break in the content is escaped, so the document itself is a single line.
    EXPECT_EQ(document.find('\n'), std::string::npos);
}

TEST(MapProjectUpload, InstructionsSwitchToGeometryWithOneMesh) {
    StaticGeometry geometry;
    EXPECT_EQ(UploadInstructions("mymap", geometry),
              "Upload mymap.quarrix-map.json at https://quarrix.net/admin/map-control#map-project-upload\n"
              "The saved name becomes the new map name. Sign in with a map administrator account. Existing maps "
              "are not overwritten.\n");
    // One triangle mesh is enough to switch to the geometry message; its name plays no part.
    geometry.meshes.push_back({"unused", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}});
    EXPECT_EQ(UploadInstructions("mymap", geometry),
              "This map includes geometry.qfg. Keep the complete saved folder together. Legacy website upload is "
              "unsupported for static geometry maps; use geometry-aware deployment.\n");
}

}  // namespace
}  // namespace quarrix::client
