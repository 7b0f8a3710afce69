/*
 * Writes the movement trace as JSON lines: one metadata header line, then one object per physics
 * step with the tick, its timing, the body state before and after the step and the step's events.
 * Every number, three-vector and keyed field goes through the small helpers at the top, so each
 * non-finite value becomes null in one place. Body states and events are nested objects built from
 * those helpers. Only the header and the step writers end their output with a newline, so the
 * caller writes the header once and then one step line per step.
 */
#include "session/movement_trace.h"

#include <cmath>
#include <initializer_list>
#include <string>

#include "base/json_string.h"
#include "base/number_text.h"

namespace quarrix::client {
namespace {

// Seventeen significant digits are enough for a double to read back as the same value. Infinities
// and NaN have no JSON form, so they are written as null.
void WriteNumber(std::ostream& out, double value) {
    if (std::isfinite(value))
        out << FormatDoubleGeneral(value, 17);
    else
        out << "null";
}

// [a,b,…] of the numbers in order.
void WriteNumbers(std::ostream& out, std::initializer_list<double> values) {
    out << '[';
    // The separator starts empty, so the first element has no comma before it and every later one
    // has. With no values the output is [].
    const char* separator = "";
    for (const double value : values) {
        out << separator;
        WriteNumber(out, value);
        separator = ",";
    }
    out << ']';
}

// The separator ("{" for an object's first key, else ","), then "key":[x,y,z].
void WriteVectorField(std::ostream& out, const char* separator, const char* key, const physics::Vec3& v) {
    // The key is written without escaping, so it must be a plain literal with no quote or
    // backslash.
    out << separator << '"' << key << "\":";
    WriteNumbers(out, {v.x, v.y, v.z});
}

// ,"key":D

void WriteNumberField(std::ostream& out, const char* key, double value) {
    // Always starts with a comma, so it only serves fields after an object's first.
    out << ",\"" << key << "\":";
    WriteNumber(out, value);
}

}  // namespace

void WriteBodyStateJson(std::ostream& out, const physics::BodyState& state) {
    // Only the position opens the object with '{'. Every later field starts with ',', and the
    // closing brace is written with "sleeping".
    WriteVectorField(out, "{", "position", state.position);
    WriteVectorField(out, ",", "velocity", state.velocity);
    WriteVectorField(out, ",", "euler", state.euler);
    WriteVectorField(out, ",", "spin", state.spin);
    const physics::Mat3& m = state.orientation;
    out << ",\"orientation\":";
    // The nine matrix entries in the order m00 to m22, as one flat array.
    WriteNumbers(out, {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22});
    WriteNumberField(out, "friction", state.mass_properties.friction);
    WriteNumberField(out, "drag", state.mass_properties.linear_drag);
    out << ",\"sleeping\":" << (state.asleep ? "true" : "false") << '}';
}

void WriteEventJson(std::ostream& out, const physics::Event& event) {
    // Integers through to_string: the stream's locale must not group digits.
    out << "{\"type\":" << std::to_string(event.type) << ",\"feature\":" << std::to_string(event.feature)
        << ",\"secondary\":" << std::to_string(event.secondary) << ",\"bucket\":" << std::to_string(event.bucket)
        << ",\"other\":" << std::to_string(event.other);
    WriteVectorField(out, ",", "point", event.point);
    WriteVectorField(out, ",", "normal", event.normal);
    WriteVectorField(out, ",", "value", event.value_vector);
    WriteNumberField(out, "scalar0", event.scalar0);
    WriteNumberField(out, "scalar1", event.scalar1);
    out << '}';
}

void WriteMovementTraceHeader(std::ostream& out, std::string_view configuration, std::string_view collider,
                              std::string_view physics_version) {
    // Each text goes through JsonString, which quotes it and escapes it, so a collider or
    // configuration name cannot break the line.
    out << "{\"metadata\":{\"configuration\":" << JsonString(configuration) << ",\"collider\":" << JsonString(collider)
        << ",\"physics_version\":" << JsonString(physics_version) << "}}\n";
}

void WriteMovementTraceStep(std::ostream& out, std::uint64_t tick, std::uint64_t time_ms, std::uint32_t duration_ms,
                            const physics::BodyState& pre, const physics::BodyState& post,
                            const std::vector<physics::Event>& events) {
    // The counters go through to_string as in WriteEventJson, so the stream's locale cannot add
    // digit grouping.
    out << "{\"tick\":" << std::to_string(tick) << ",\"time_ms\":" << std::to_string(time_ms)
        << ",\"duration_ms\":" << std::to_string(duration_ms) << ",\"pre\":";
    WriteBodyStateJson(out, pre);
    out << ",\"post\":";
    WriteBodyStateJson(out, post);
    out << ",\"events\":[";
    // A comma comes before every event but the first. A step without events gives "events":[].
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) out << ',';
        WriteEventJson(out, events[i]);
    }
    out << "]}\n";
}

}  // namespace quarrix::client
