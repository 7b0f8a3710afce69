/*
 * Tests the loader of the legacy movement tables against the demo data folder and against
 * temporary copies in which single files are replaced or removed. TableFolder copies every file
 * listed in kMovementTableFiles into a temporary tables folder; a test then overwrites or deletes
 * one file and calls LoadLegacyMovementTables on that directory. The loaded parameter_set_id is
 * expected to be "tables" followed by one ":name=crc" entry per file, in kMovementTableFiles
 * order. The text readers ReadMovementCurveText, ReadFeedbackTable and ReadJetMisc are driven by
 * case tables that pair input text with the exact runtime_error message, where an empty message
 * means success.
 */
#include "data/movement_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "data/crc32.h"
#include "demo_data_folder.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

using assets::test::DemoDataFolder;

// The message of the runtime error `read` throws, or "" when it does not.
template <typename Read>
std::string ErrorOf(Read read) {
    // Only std::runtime_error is caught, so any other exception type escapes to gtest and fails
    // the test there instead of being compared as a message.
    try {
        read();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // An empty result stands for success, so a runtime_error whose what() is empty cannot be told
    // apart from a normal return.
    return "";
}

// Formats a CRC the way the expected parameter_set_id spells it.
std::string HexDigits(std::uint32_t value) {
    char text[9];
    // %x gives lower-case digits with no leading zeros, so 0x0000abcd prints as "abcd"; nine chars
    // hold the eight digits of a 32-bit value plus the terminator.
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

// A data folder holding the demo data's eight tables.
struct TableFolder {
    quarrix::test::TempDir dir;
    TableFolder() {
        // Each demo table is copied byte for byte, so an untouched TableFolder loads exactly as
        // the demo folder does.
        for (std::string_view name : kMovementTableFiles) Put(name, quarrix::test::ReadFile(Demo(name)));
    }
    // Used both to seed the copy and to read the bytes whose CRC the identity test expects.
    static std::filesystem::path Demo(std::string_view name) { return DemoDataFolder() / "tables" / std::string(name); }
    // Writing over an existing name replaces that table, which is how the tests swap in one bad
    // file.
    void Put(std::string_view name, std::string_view text) {
        quarrix::test::WriteFile(dir / "tables" / std::string(name), text);
    }
};

TEST(MovementTables, TheDemoTablesAreTheBuiltInTankTables) {
    // The defaults are compared field by field, leaving parameter_set_id out; it is built from the
    // file bytes and is checked against them at the end.
    const physics::VehicleDefaults loaded = LoadLegacyMovementTables(DemoDataFolder());
    const physics::VehicleDefaults built_in = physics::BuiltInVehicleDefaults();
    EXPECT_EQ(loaded.tank.curves, built_in.tank.curves);
    EXPECT_EQ(loaded.tank.tuning, built_in.tank.tuning);
    EXPECT_EQ(loaded.scout, built_in.scout);
    EXPECT_EQ(loaded.physics_version, built_in.physics_version);
    // The expected identity starts with "tables" and gains one ":name=hex" entry per file, for
    // example ":tank_speed_roll.pcw=9f2479a2".
    std::string id = "tables";
    for (std::string_view name : kMovementTableFiles) {
        // The bytes are read straight from the demo file, so the CRC covers exactly what the
        // loader read from disk.
        const std::string bytes = quarrix::test::ReadFile(TableFolder::Demo(name));
        id += ":" + std::string(name) + "=" +
              HexDigits(assets::Crc32(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    EXPECT_EQ(loaded.parameter_set_id, id);
}

TEST(MovementTables, FileErrorsNameTheFile) {
    TableFolder folder;
    // A declared length of 2 with three samples leaves "2" unread, and the error names the file it
    // came from.
    folder.Put("tank_jet_speed.pcw", "pcw 2 0 1 2");
    EXPECT_EQ(ErrorOf([&] { LoadLegacyMovementTables(folder.dir.Path()); }),
              "Trailing authored curve data: tank_jet_speed.pcw");
    // Restores a valid two-sample curve so that the next failure can come only from the deleted
    // table.
    folder.Put("tank_jet_speed.pcw", "pcw 2 0 1");
    std::filesystem::remove(folder.dir / "tables" / "tank_jet_abate.pcw");
    EXPECT_EQ(ErrorOf([&] { LoadLegacyMovementTables(folder.dir.Path()); }),
              "Missing original movement table: tank_jet_abate.pcw");
}

TEST(MovementTables, TheIdentityFollowsTheBytesRead) {
    TableFolder folder;
    // A length of 2 and the samples 0 and 1, separated by newlines instead of spaces.
    const std::string text = "pcw\n2\n0 1\n";
    folder.Put("tank_speed_roll.pcw", text);
    const physics::VehicleDefaults loaded = LoadLegacyMovementTables(folder.dir.Path());
    EXPECT_EQ(loaded.tank.curves.speed_roll, (physics::Curve{0.0f, 1.0f}));
    // CRC-32 of "pcw\n2\n0 1\n" by another implementation (Python's zlib):
    // 0x9f2479a2.
    EXPECT_NE(loaded.parameter_set_id.find(":tank_speed_roll.pcw=9f2479a2:"), std::string::npos);
}

TEST(MovementTables, AuthoredCurves) {
    struct Case {
        const char* text;
        const char* error;
        physics::Curve expected;
    };
    // Builds the largest accepted curve, with a length of 4096 and 4096 samples; the cases below
    // refuse 4097.
    std::string longest = "pcw 4096";
    for (int i = 0; i < 4096; ++i) longest += " 0.5";
    // The header word is not checked ("head" reads like "pcw"), and any whitespace separates
    // tokens. 1e-50 underflows to a float zero and is accepted, while 1e39 overflows a float and
    // is refused like nan and inf. Lengths below 2, negative lengths and non-numeric lengths give
    // the length error, and too few samples give the sample error.
    const Case cases[] = {
        {"pcw 2 0 1", "", {0.0f, 1.0f}},
        {"head\n\t3\n 0.25\n\n0.5   1e-50", "", {0.25f, 0.5f, 0.0f}},
        {longest.c_str(), "", physics::Curve(4096, 0.5f)},
        {"", "Empty curve", {}},
        {"pcw", "Invalid authored curve length", {}},
        {"pcw 1 0", "Invalid authored curve length", {}},
        {"pcw 4097 0", "Invalid authored curve length", {}},
        {"pcw -2 0 1", "Invalid authored curve length", {}},
        {"pcw two 0 1", "Invalid authored curve length", {}},
        {"pcw 2 0 nan", "Invalid authored curve sample", {}},
        {"pcw 2 inf 0", "Invalid authored curve sample", {}},
        {"pcw 2 0 1e39", "Invalid authored curve sample", {}},
        {"pcw 2 0 one", "Invalid authored curve sample", {}},
        {"pcw 2 0", "Invalid authored curve sample", {}},
        {"pcw 2 0 1 x", "Trailing authored curve data: c.pcw", {}},
    };
    for (const Case& c : cases) {
        // The trace keeps only the first 40 characters so that the 4096-sample case does not flood
        // the log.
        SCOPED_TRACE(std::string(c.text).substr(0, 40));
        physics::Curve curve;
        // "c.pcw" is passed as the file name, and it shows up only in the trailing-data message.
        EXPECT_EQ(ErrorOf([&] { ReadMovementCurveText(c.text, "c.pcw", curve); }), c.error);
        // The curve is compared only on success; after a failure its contents are not asserted.
        if (*c.error == '\0') {
            EXPECT_EQ(curve, c.expected);
        }
    }
}

// Holds every field a feedback table needs: four curves after "atbl" and six scalars; use_damper
// 0.5 reads as true.
constexpr const char* kCompleteTable =
    "atbl raw 2 0 1 cor 2 0 0.5 err 2 1 1 prm 2 1 0 mul_error 2 mul_prime 0.5 "
    "abs_max_error 4 abs_max_prime 8 abs_out 1.5 use_damper 0.5";

TEST(MovementTables, FeedbackTables) {
    physics::FeedbackTable table;
    ReadFeedbackTable(kCompleteTable, table);
    EXPECT_EQ(table.raw, (physics::Curve{0, 1}));
    EXPECT_EQ(table.cor, (physics::Curve{0, 0.5f}));
    EXPECT_EQ(table.err, (physics::Curve{1, 1}));
    EXPECT_EQ(table.prm, (physics::Curve{1, 0}));
    EXPECT_EQ(table.mul_error, 2.0f);
    EXPECT_EQ(table.mul_prime, 0.5f);
    EXPECT_EQ(table.abs_max_error, 4.0f);
    EXPECT_EQ(table.abs_max_prime, 8.0f);
    EXPECT_EQ(table.abs_out, 1.5f);
    EXPECT_TRUE(table.use_damper);

    struct Case {
        std::string text;
        const char* error;
    };
    const std::string all = kCompleteTable;
    // Replaces the first occurrence of from. Each from must occur in kCompleteTable; otherwise
    // find returns npos and std::string::replace throws out_of_range while the cases are being
    // built.
    const auto replace = [&all](std::string_view from, std::string_view to) {
        std::string text = all;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Fields may come in any order (first case). An abs_max_error of 0 or an abs_max_prime of -1
    // counts as missing, not as invalid. An unknown key followed by a number is named in the
    // error, but followed by a word it gives "Invalid feedback setting". inf for abs_out is
    // refused as a setting and nan for mul_error as a scalar. A curve error inside the table comes
    // through unchanged.
    const Case cases[] = {
        {"atbl\nuse_damper 0\nabs_out 1 abs_max_prime 8\nabs_max_error 4\nmul_prime 0.5 mul_error 2\n"
         "prm 2 1 0\nerr 2 1 1\ncor 2 0 0.5\nraw 2 0 1\n",
         ""},
        {replace(" prm 2 1 0", ""), "Incomplete feedback table"},
        {replace("abs_max_error 4", "abs_max_error 0"), "Incomplete feedback table"},
        {replace("abs_max_prime 8", "abs_max_prime -1"), "Incomplete feedback table"},
        {"", "Incomplete feedback table"},
        {all + " raw 2 0 1", "Duplicate feedback field"},
        {all + " bogus 1", "Unknown feedback field: bogus"},
        {all + " bogus word", "Invalid feedback setting"},
        {replace("abs_out 1.5", "abs_out inf"), "Invalid feedback setting"},
        {replace("mul_error 2", "mul_error nan"), "Invalid feedback scalar"},
        {replace("mul_prime 0.5", "mul_prime"), "Invalid feedback scalar"},
        {replace("raw 2 0 1", "raw 1 0"), "Invalid authored curve length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        physics::FeedbackTable t;
        EXPECT_EQ(ErrorOf([&] { ReadFeedbackTable(c.text, t); }), c.error);
    }
    physics::FeedbackTable off;
    // Only a value of 0 turns the damper off; the 0.5 above made it true.
    ReadFeedbackTable(replace("use_damper 0.5", "use_damper 0"), off);
    EXPECT_FALSE(off.use_damper);
}

// All twelve jet misc settings; zero_push is read but is not asserted below.
constexpr const char* kCompleteMisc =
    "max_xy_speed 55 jet_abate_max 1.5 tilt_err_mag 0.5 roll_err_mag 0.25 tilt_max 0.75 roll_max 0.875 "
    "roll_turn_fac 0.125 roll_strafe_fac 0.0625 base_react 2 slope_react 3 degen_on_slope 0 zero_push 7";

TEST(MovementTables, JetValues) {
    physics::MovementCurves curves;
    ReadJetMisc(kCompleteMisc, curves);
    EXPECT_EQ(curves.max_xy_speed, 55.0f);
    EXPECT_EQ(curves.jet_abate_max, 1.5f);
    EXPECT_EQ(curves.tilt_err_mag, 0.5f);
    EXPECT_EQ(curves.roll_err_mag, 0.25f);
    EXPECT_EQ(curves.tilt_max, 0.75f);
    EXPECT_EQ(curves.roll_max, 0.875f);
    EXPECT_EQ(curves.roll_turn_fac, 0.125f);
    EXPECT_EQ(curves.roll_strafe_fac, 0.0625f);
    EXPECT_EQ(curves.base_react, 2.0f);
    EXPECT_EQ(curves.slope_react, 3.0f);
    EXPECT_FALSE(curves.degen_on_slope);

    const std::string all = kCompleteMisc;
    const auto replace = [&all](std::string_view from, std::string_view to) {
        std::string text = all;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string text;
        const char* error;
    };
    // Unlike the feedback table, a repeated key is reported as an invalid setting and not as a
    // duplicate. max_xy_speed 0 counts as missing, and nan or a missing value both give "Invalid
    // jet misc setting".
    const Case cases[] = {
        {all + " zero_push 7", "Invalid jet misc setting"},
        {replace(" zero_push 7", ""), "Incomplete jet misc table"},
        {replace("max_xy_speed 55", "max_xy_speed 0"), "Incomplete jet misc table"},
        {replace("tilt_max 0.75", "tilt_max nan"), "Invalid jet misc setting"},
        {replace("tilt_max 0.75", "tilt_max"), "Invalid jet misc setting"},
        {all + " spin 1", "Unknown jet misc setting: spin"},
        {"", "Incomplete jet misc table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        physics::MovementCurves m;
        EXPECT_EQ(ErrorOf([&] { ReadJetMisc(c.text, m); }), c.error);
    }
}

}  // namespace
}  // namespace quarrix::client
