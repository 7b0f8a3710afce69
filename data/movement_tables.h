#pragma once
// The older game's movement tables: the Tank's two jet feedback tables
// (".atbl"), five authored curves (".pcw") and its jet values (".misc"),
// eight text files in the data folder's "tables" folder. They replace the
// built-in Tank movement tables; the Scout set, the tuning values and the
// physics version stay built in.
//
// The files come from the player's data folder, so they are read strictly:
// every problem throws std::runtime_error with a fixed message. Each file is
// read once; the parameter-set id's checksums describe the very bytes that
// were parsed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/text_cursor.h"
#include "physics/vehicle_parameters.h"

namespace quarrix::client {

// The eight files, in the order they are loaded and listed in the id.
inline constexpr std::string_view kMovementTableFiles[8] = {
    "tank_jet_fast_react.atbl", "tank_jet_slow_react.atbl", "tank_jet_speed.pcw",
    "tank_jet_height.pcw",      "tank_jet_height_consider.pcw", "tank_jet_abate.pcw",
    "tank_speed_roll.pcw",      "tank_jet_misc.misc",
};

// One movement table read whole.
struct MovementTableFile {
    std::string text;
    std::uint32_t crc32 = 0;  // of exactly these bytes
};

// data folder / "tables" / file name. A file that cannot be opened throws
// "Missing original movement table: " + file name; a file too large or
// unreadable throws the asset reader's messages.
MovementTableFile OpenMovementTable(const std::filesystem::path& data_folder, std::string_view file_name);

// A curve sample list: a count of 2 to 4096, then that many finite floats.
void ReadCurveSamples(assets::TextCursor& cursor, physics::Curve& curve);

// The parsers of the three formats, over a file's text.
void ReadFeedbackTable(std::string_view text, physics::FeedbackTable& table);
void ReadMovementCurveText(std::string_view text, std::string_view file_name, physics::Curve& curve);
void ReadJetMisc(std::string_view text, physics::MovementCurves& curves);

// The same for a file of the data folder; each returns the CRC-32 of the
// bytes it parsed.
std::uint32_t ReadFeedbackTableFile(const std::filesystem::path& data_folder, std::string_view file_name,
                                    physics::FeedbackTable& table);
std::uint32_t ReadMovementCurve(const std::filesystem::path& data_folder, std::string_view file_name,
                                physics::Curve& curve);

// The built-in definition with the Tank set's tables read from the eight
// files, and the parameter-set id "<prefix>:<file>=<crc32 in hex>" × 8.
physics::VehicleDefaults LoadLegacyMovementTables(const std::filesystem::path& data_folder);

}  // namespace quarrix::client
