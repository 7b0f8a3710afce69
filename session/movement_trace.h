#pragma once
// The movement trace of the local movement sandbox: JSON lines, a header
// naming the movement tables, the vehicle's collision shape and the physics
// version, then one line per physics step with the vehicle's state before and
// after it and the step's events.
//
// Numbers are written with 17 significant digits in general notation (floats
// through their double value); a number that is not finite is written as null
// and control characters in texts as \u00XX, so that every line stays JSON.

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "physics/body_state.h"
#include "physics/world.h"

namespace quarrix::client {

// {"position":[x,y,z],"velocity":…,"euler":…,"spin":…,"orientation":[9],
//  "friction":F,"drag":F,"sleeping":B}
void WriteBodyStateJson(std::ostream& out, const physics::BodyState& state);

// {"type":N,"feature":N,"secondary":N,"bucket":N,"other":N,"point":[3],
//  "normal":[3],"value":[3],"scalar0":D,"scalar1":D}; the tick, body and
// 32-bit value are left out.
void WriteEventJson(std::ostream& out, const physics::Event& event);

// {"metadata":{"configuration":S,"collider":S,"physics_version":S}} and "\n".
void WriteMovementTraceHeader(std::ostream& out, std::string_view configuration, std::string_view collider,
                              std::string_view physics_version);

// {"tick":N,"time_ms":N,"duration_ms":N,"pre":STATE,"post":STATE,"events":[…]} and "\n".
void WriteMovementTraceStep(std::ostream& out, std::uint64_t tick, std::uint64_t time_ms, std::uint32_t duration_ms,
                            const physics::BodyState& pre, const physics::BodyState& post,
                            const std::vector<physics::Event>& events);

}  // namespace quarrix::client
