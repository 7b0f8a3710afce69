/*
 * Checks the exact text the movement trace writer emits. A step is written as one JSON line
 * holding the tick, time, duration, the body state before and after, and each event. The header is
 * a metadata line, and a body state can also be written on its own. Because whole strings are
 * compared, any change to number formatting or field order breaks these tests.
 */
#include "session/movement_trace.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace quarrix::client {
namespace {

TEST(MovementTrace, AStepLine) {
    physics::BodyState pre;
    pre.position = {1.5f, -2.0f, 0.1f};  // 0.1f is 0.100000001490116119384765625
    pre.mass_properties.friction = 0.25f;
    pre.mass_properties.linear_drag = 3.0f;
    physics::BodyState post = pre;
    post.asleep = true;
    // One third as a double prints with 17 significant digits, so doubles are written at full
    // round-trip precision.
    post.orientation.m01 = 1.0 / 3.0;
    physics::Event event;
    event.type = 9;
    event.feature = 4;
    // All bits set is printed unsigned as 18446744073709551615, while unset feature, secondary and
    // bucket print as -1.
    event.other = 0xffffffffffffffffu;
    event.value_vector = {0, 0, 200};
    event.scalar0 = 6000.0;
    event.scalar1 = 77.0;

    std::ostringstream out;
    // The second, default-constructed event pins the defaults: type 0, feature -1, other 0 and
    // zero vectors and scalars.
    WriteMovementTraceStep(out, 12, 480, 40, pre, post, {event, physics::Event{}});
    const std::string state_tail =
        "\"velocity\":[0,0,0],\"euler\":[0,0,0],\"spin\":[0,0,0],\"orientation\":[1,%s,0,0,1,0,0,0,1],"
        "\"friction\":0.25,\"drag\":3,\"sleeping\":%s}";
    // Pre and post differ only in m01 and the sleeping flag, so one template serves both.
    const auto state = [&](const char* m01, const char* sleeping) {
        char text[512];
        std::snprintf(text, sizeof text, state_tail.c_str(), m01, sleeping);
        return "{\"position\":[1.5,-2,0.10000000149011612]," + std::string(text);
    };
    EXPECT_EQ(out.str(), "{\"tick\":12,\"time_ms\":480,\"duration_ms\":40,\"pre\":" + state("0", "false") +
                             ",\"post\":" + state("0.33333333333333331", "true") +
                             ",\"events\":[{\"type\":9,\"feature\":4,\"secondary\":-1,\"bucket\":-1,"
                             "\"other\":18446744073709551615,\"point\":[0,0,0],\"normal\":[0,0,0],"
                             "\"value\":[0,0,200],\"scalar0\":6000,\"scalar1\":77},"
                             "{\"type\":0,\"feature\":-1,\"secondary\":-1,\"bucket\":-1,\"other\":0,"
                             "\"point\":[0,0,0],\"normal\":[0,0,0],\"value\":[0,0,0],\"scalar0\":0,\"scalar1\":0}]}\n");

    std::ostringstream empty;
    // With no events the line still closes with an empty array.
    WriteMovementTraceStep(empty, 1, 0, 0, pre, pre, {});
    EXPECT_NE(empty.str().find(",\"events\":[]}\n"), std::string::npos);
}

TEST(MovementTrace, NonFiniteNumbersAndControlCharactersStayJson) {
    physics::BodyState state;
    state.position = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()};
    state.orientation.m22 = std::numeric_limits<double>::quiet_NaN();
    std::ostringstream out;
    WriteBodyStateJson(out, state);
    // A prefix test: NaN and both infinities become null.
    EXPECT_EQ(out.str().rfind("{\"position\":[null,null,null],", 0), 0u);
    EXPECT_NE(out.str().find("\"orientation\":[1,0,0,0,1,0,0,0,null]"), std::string::npos);

    std::ostringstream header;
    WriteMovementTraceHeader(header, "tables:a=1", "tank\"1\\\n\t\x01\x7f", "0.7.0-dev");
    EXPECT_EQ(header.str(),
              "{\"metadata\":{\"configuration\":\"tables:a=1\",\"collider\":\"tank\\\"1\\\\\\u000a\\u0009\\u0001\x7f\","
              "\"physics_version\":\"0.7.0-dev\"}}\n");
}

}  // namespace
}  // namespace quarrix::client
