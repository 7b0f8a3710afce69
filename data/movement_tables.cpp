/*
 * Loads the movement tables from the data folder's "tables" directory into the built-in vehicle
 * defaults and derives a parameter-set id from their checksums. OpenMovementTable reads each file
 * whole and records its CRC-32. The text then goes to ReadFeedbackTable, ReadMovementCurveText or
 * ReadJetMisc, which read with TextCursor, reject non-finite numbers, duplicate and unknown keys,
 * and require every field. LoadLegacyMovementTables handles the eight files in kMovementTableFiles
 * order and joins name=CRC pairs into the id, so any byte change in any file changes it.
 */
#include "data/movement_tables.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include "base/protected_text.h"
#include "base/regular_file.h"
#include "data/asset_file.h"
#include "data/crc32.h"

namespace quarrix::client {
namespace {

constexpr std::uint32_t kParameterSetPrefixText = 511;
// Bounds the sample count, and so the size of the allocation a table can request.
constexpr std::int64_t kMinCurveSamples = 2;
constexpr std::int64_t kMaxCurveSamples = 4096;

// Marked noreturn, so the switch cases that call it need no break.
[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Rejects NaN and infinity as well as text that is not a number.
bool ReadFinite(assets::TextCursor& cursor, float& value) {
    return cursor.ReadFloat(value) && std::isfinite(value);
}

}  // namespace

MovementTableFile OpenMovementTable(const std::filesystem::path& data_folder, std::string_view file_name) {
    const std::filesystem::path path = data_folder / "tables" / assets::PathFromUtf8(file_name);
    MovementTableFile file;
    assets::Bytes bytes;
    // Only a missing path or a path that is not a regular file gets the message naming the table;
    // length and read failures name the full path instead.
    switch (ReadRegularFile(path, assets::kMaxAssetFileBytes, bytes)) {
        case FileReadResult::Ok:
            break;
        case FileReadResult::CannotOpen:
        case FileReadResult::NotAFile:
            Fail("Missing original movement table: " + std::string(file_name));
        case FileReadResult::InvalidLength:
            assets::ThrowAssetError("Invalid asset length: " + assets::PathToUtf8(path));
        case FileReadResult::CannotRead:
            assets::ThrowAssetError("Cannot read asset: " + assets::PathToUtf8(path));
    }
    // The CRC is taken over the raw bytes, so the id reflects the exact file contents.
    file.crc32 = assets::Crc32(bytes);
    file.text = assets::BytesToString(bytes);
    return file;
}

void ReadCurveSamples(assets::TextCursor& cursor, physics::Curve& curve) {
    std::int64_t count = 0;
    // The count comes first, then exactly that many samples: "3 0.1 0.5 1" gives three samples.
    // assign replaces anything the curve held before.
    if (!cursor.ReadInt(count) || count < kMinCurveSamples || count > kMaxCurveSamples)
        Fail("Invalid authored curve length");
    curve.assign(static_cast<std::size_t>(count), 0.0f);
    for (float& sample : curve) {
        if (!ReadFinite(cursor, sample)) Fail("Invalid authored curve sample");
    }
}

void ReadFeedbackTable(std::string_view text, physics::FeedbackTable& table) {
    assets::TextCursor cursor(text);
    std::string_view token;
    // The first token is a header and is discarded unchecked.
    cursor.ReadToken(token);  // header
    std::set<std::string, std::less<>> seen;
    while (cursor.ReadToken(token)) {
        const std::string key(token);
        // The first occurrence of an unknown key fails as unknown further down; a second
        // occurrence of any key fails here.
        if (!seen.insert(key).second) Fail("Duplicate feedback field");
        if (key == "raw") {
            ReadCurveSamples(cursor, table.raw);
        } else if (key == "cor") {
            ReadCurveSamples(cursor, table.cor);
        } else if (key == "err") {
            ReadCurveSamples(cursor, table.err);
        } else if (key == "prm") {
            ReadCurveSamples(cursor, table.prm);
        } else if (key == "mul_error" || key == "mul_prime") {
            float value = 0.0f;
            if (!ReadFinite(cursor, value)) Fail("Invalid feedback scalar");
            (key == "mul_error" ? table.mul_error : table.mul_prime) = value;
        } else {
            float value = 0.0f;
            if (!ReadFinite(cursor, value)) Fail("Invalid feedback setting");
            if (key == "abs_max_error")
                table.abs_max_error = value;
            else if (key == "abs_max_prime")
                table.abs_max_prime = value;
            else if (key == "abs_out")
                table.abs_out = value;
            else if (key == "use_damper")
                table.use_damper = value != 0.0f;
            else
                Fail("Unknown feedback field: " + key);
        }
    }
    // Unknown keys have already failed, so ten keys seen means all ten fields are present. Both
    // error bounds must be positive.
    if (seen.size() != 10 || !(table.abs_max_error > 0.0f) || !(table.abs_max_prime > 0.0f))
        Fail("Incomplete feedback table");
}

void ReadMovementCurveText(std::string_view text, std::string_view file_name, physics::Curve& curve) {
    assets::TextCursor cursor(text);
    std::string_view token;
    // The first token is a header. Any token after the samples is rejected, so the file holds
    // exactly one curve.
    if (!cursor.ReadToken(token)) Fail("Empty curve");
    ReadCurveSamples(cursor, curve);
    if (cursor.ReadToken(token)) Fail("Trailing authored curve data: " + std::string(file_name));
}

void ReadJetMisc(std::string_view text, physics::MovementCurves& curves) {
    // Pointers to members let one loop assign all ten float fields.
    struct Field {
        std::string_view key;
        float physics::MovementCurves::*value;
    };
    static constexpr Field kFields[] = {
        {"max_xy_speed", &physics::MovementCurves::max_xy_speed},
        {"jet_abate_max", &physics::MovementCurves::jet_abate_max},
        {"tilt_err_mag", &physics::MovementCurves::tilt_err_mag},
        {"roll_err_mag", &physics::MovementCurves::roll_err_mag},
        {"tilt_max", &physics::MovementCurves::tilt_max},
        {"roll_max", &physics::MovementCurves::roll_max},
        {"roll_turn_fac", &physics::MovementCurves::roll_turn_fac},
        {"roll_strafe_fac", &physics::MovementCurves::roll_strafe_fac},
        {"base_react", &physics::MovementCurves::base_react},
        {"slope_react", &physics::MovementCurves::slope_react},
    };
    assets::TextCursor cursor(text);
    std::string_view token;
    std::set<std::string, std::less<>> seen;
    while (cursor.ReadToken(token)) {
        const std::string key(token);
        float value = 0.0f;
        // The value is read before the duplicate check, so a duplicate key fails with the same
        // message as a bad number.
        if (!ReadFinite(cursor, value) || !seen.insert(key).second) Fail("Invalid jet misc setting");
        bool known = false;
        for (const Field& field : kFields) {
            if (field.key == key) {
                curves.*field.value = value;
                known = true;
            }
        }
        if (key == "degen_on_slope") {
            curves.degen_on_slope = value != 0.0f;
            known = true;
        } else if (key == "zero_push") {
            known = true;  // read and checked, not used
        }
        if (!known) Fail("Unknown jet misc setting: " + key);
    }
    // Twelve keys: the ten in kFields plus degen_on_slope and zero_push.
    if (seen.size() != 12 || !(curves.max_xy_speed > 0.0f)) Fail("Incomplete jet misc table");
}

std::uint32_t ReadFeedbackTableFile(const std::filesystem::path& data_folder, std::string_view file_name,
                                    physics::FeedbackTable& table) {
    const MovementTableFile file = OpenMovementTable(data_folder, file_name);
    ReadFeedbackTable(file.text, table);
    return file.crc32;
}

std::uint32_t ReadMovementCurve(const std::filesystem::path& data_folder, std::string_view file_name,
                                physics::Curve& curve) {
    const MovementTableFile file = OpenMovementTable(data_folder, file_name);
    ReadMovementCurveText(file.text, file_name, curve);
    return file.crc32;
}

physics::VehicleDefaults LoadLegacyMovementTables(const std::filesystem::path& data_folder) {
    physics::VehicleDefaults defaults = physics::BuiltInVehicleDefaults();
    physics::MovementCurves& curves = defaults.tank.curves;
    // Entry i is filled from kMovementTableFiles[2 + i], so this order must match the file list.
    physics::Curve* const curve_of[5] = {&curves.jet_speed, &curves.jet_height, &curves.jet_height_consider,
                                         &curves.jet_abate, &curves.speed_roll};
    // crc[i] belongs to kMovementTableFiles[i].
    std::uint32_t crc[8] = {};
    crc[0] = ReadFeedbackTableFile(data_folder, kMovementTableFiles[0], curves.fast);
    crc[1] = ReadFeedbackTableFile(data_folder, kMovementTableFiles[1], curves.slow);
    for (std::size_t i = 0; i < 5; ++i)
        crc[2 + i] = ReadMovementCurve(data_folder, kMovementTableFiles[2 + i], *curve_of[i]);
    const MovementTableFile misc = OpenMovementTable(data_folder, kMovementTableFiles[7]);
    ReadJetMisc(misc.text, curves);
    crc[7] = misc.crc32;

    // The id takes the form prefix:name=crc repeated for all eight files, in file order.
    std::string id = ProtectedTextString(kParameterSetPrefixText);
    for (std::size_t i = 0; i < 8; ++i)
        id += ":" + std::string(kMovementTableFiles[i]) + "=" + assets::Crc32Text(crc[i]);
    defaults.parameter_set_id = std::move(id);
    return defaults;
}

}  // namespace quarrix::client
