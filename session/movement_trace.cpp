#include "session/movement_trace.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/number_text.h"

namespace quarrix::client {
namespace {

void WriteNumber(std::ostream& out, double value) {
    if (std::isfinite(value))
        out << FormatDoubleGeneral(value, 17);
    else
        out << "null";
}

void WriteVector(std::ostream& out, const physics::Vec3& v) {
    out << '[';
    WriteNumber(out, v.x);
    out << ',';
    WriteNumber(out, v.y);
    out << ',';
    WriteNumber(out, v.z);
    out << ']';
}

}  // namespace

void WriteJsonString(std::ostream& out, std::string_view text) {
    out << '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (byte < 0x20) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
            out << escaped;
        } else {
            out << c;
        }
    }
    out << '"';
}

void WriteBodyStateJson(std::ostream& out, const physics::BodyState& state) {
    out << "{\"position\":";
    WriteVector(out, state.position);
    out << ",\"velocity\":";
    WriteVector(out, state.velocity);
    out << ",\"euler\":";
    WriteVector(out, state.euler);
    out << ",\"spin\":";
    WriteVector(out, state.spin);
    const physics::Mat3& m = state.orientation;
    const double rows[9] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
    out << ",\"orientation\":[";
    for (int i = 0; i < 9; ++i) {
        if (i > 0) out << ',';
        WriteNumber(out, rows[i]);
    }
    out << "],\"friction\":";
    WriteNumber(out, state.mass_properties.friction);
    out << ",\"drag\":";
    WriteNumber(out, state.mass_properties.linear_drag);
    out << ",\"sleeping\":" << (state.asleep ? "true" : "false") << '}';
}

void WriteEventJson(std::ostream& out, const physics::Event& event) {
    // Integers through to_string: the stream's locale must not group digits.
    out << "{\"type\":" << std::to_string(event.type) << ",\"feature\":" << std::to_string(event.feature)
        << ",\"secondary\":" << std::to_string(event.secondary) << ",\"bucket\":" << std::to_string(event.bucket)
        << ",\"other\":" << std::to_string(event.other) << ",\"point\":";
    WriteVector(out, event.point);
    out << ",\"normal\":";
    WriteVector(out, event.normal);
    out << ",\"value\":";
    WriteVector(out, event.value_vector);
    out << ",\"scalar0\":";
    WriteNumber(out, event.scalar0);
    out << ",\"scalar1\":";
    WriteNumber(out, event.scalar1);
    out << '}';
}

void WriteMovementTraceHeader(std::ostream& out, std::string_view configuration, std::string_view collider,
                              std::string_view physics_version) {
    out << "{\"metadata\":{\"configuration\":";
    WriteJsonString(out, configuration);
    out << ",\"collider\":";
    WriteJsonString(out, collider);
    out << ",\"physics_version\":";
    WriteJsonString(out, physics_version);
    out << "}}\n";
}

void WriteMovementTraceStep(std::ostream& out, std::uint64_t tick, std::uint64_t time_ms, std::uint32_t duration_ms,
                            const physics::BodyState& pre, const physics::BodyState& post,
                            const std::vector<physics::Event>& events) {
    out << "{\"tick\":" << std::to_string(tick) << ",\"time_ms\":" << std::to_string(time_ms)
        << ",\"duration_ms\":" << std::to_string(duration_ms) << ",\"pre\":";
    WriteBodyStateJson(out, pre);
    out << ",\"post\":";
    WriteBodyStateJson(out, post);
    out << ",\"events\":[";
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) out << ',';
        WriteEventJson(out, events[i]);
    }
    out << "]}\n";
}

}  // namespace quarrix::client
