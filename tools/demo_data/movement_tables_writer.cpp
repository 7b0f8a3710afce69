/*
 * Writes the built-in Tank movement curves as eight text files: two feedback tables headed "atbl",
 * five sample curves headed "pcw", and one list of keys and values. Each text is stored under
 * "tables/" with the name that client::kMovementTableFiles holds at the same index.
 */
#include "tools/demo_data/movement_tables_writer.h"

#include <string>
#include <string_view>

#include "base/number_text.h"
#include "data/movement_tables.h"
#include "physics/vehicle_parameters.h"

namespace quarrix::demo_data {
namespace {

// Nine significant digits read back as the same float.
std::string Number(float value) {
    return FormatDoubleGeneral(value, 9);
}

// A curve sample list, eight samples to a line.
std::string Samples(const physics::Curve& curve) {
    // The text is the sample count, then a newline and two spaces before every eighth sample
    // starting at index 0. For example, 10 samples give "10\n  s0 ... s7\n  s8 s9\n", and an empty
    // curve gives "0\n".
    std::string text = std::to_string(curve.size());
    for (std::size_t i = 0; i < curve.size(); ++i) text += (i % 8 == 0 ? "\n  " : " ") + Number(curve[i]);
    return text + "\n";
}

std::string FeedbackTableText(const physics::FeedbackTable& table) {
    std::string text = "atbl\n";
    text += "abs_max_error " + Number(table.abs_max_error) + "\n";
    text += "mul_error " + Number(table.mul_error) + "\n";
    text += "abs_max_prime " + Number(table.abs_max_prime) + "\n";
    text += "mul_prime " + Number(table.mul_prime) + "\n";
    text += "abs_out " + Number(table.abs_out) + "\n";
    // The boolean is written as 1 or 0.
    text += std::string("use_damper ") + (table.use_damper ? "1" : "0") + "\n";
    text += "raw " + Samples(table.raw);
    text += "cor " + Samples(table.cor);
    text += "err " + Samples(table.err);
    text += "prm " + Samples(table.prm);
    return text;
}

std::string CurveText(const physics::Curve& curve) {
    return "pcw\n" + Samples(curve);
}

std::string JetMiscText(const physics::MovementCurves& c) {
    std::string text;
    const auto line = [&text](std::string_view key, float value) {
        text += std::string(key) + " " + Number(value) + "\n";
    };
    line("max_xy_speed", c.max_xy_speed);
    line("jet_abate_max", c.jet_abate_max);
    line("tilt_err_mag", c.tilt_err_mag);
    line("roll_err_mag", c.roll_err_mag);
    line("tilt_max", c.tilt_max);
    line("roll_max", c.roll_max);
    line("roll_turn_fac", c.roll_turn_fac);
    line("roll_strafe_fac", c.roll_strafe_fac);
    line("base_react", c.base_react);
    line("slope_react", c.slope_react);
    // The boolean goes through Number as 1 or 0, and zero_push is always written as 0.
    line("degen_on_slope", c.degen_on_slope ? 1.0f : 0.0f);
    line("zero_push", 0.0f);
    return text;
}

}  // namespace

void AddMovementTables(FileSet& files) {
    const physics::MovementCurves curves = physics::BuiltInTankMovementCurves();
    // This order must match kMovementTableFiles: fast, slow, jet_speed, jet_height,
    // jet_height_consider, jet_abate, speed_roll, then the misc list. A different order would
    // store a table under another table's name.
    const std::string texts[8] = {
        FeedbackTableText(curves.fast),         FeedbackTableText(curves.slow),   CurveText(curves.jet_speed),
        CurveText(curves.jet_height),           CurveText(curves.jet_height_consider), CurveText(curves.jet_abate),
        CurveText(curves.speed_roll),           JetMiscText(curves),
    };
    // Assigning by path replaces any file already in the set at that path.
    for (std::size_t i = 0; i < 8; ++i)
        files["tables/" + std::string(client::kMovementTableFiles[i])] = ToBytes(texts[i]);
}

}  // namespace quarrix::demo_data
