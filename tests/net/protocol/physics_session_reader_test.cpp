/*
 * Checks ReadPhysicsSessionRecord, which reads a physics session record from a packet and checks
 * every value it holds. The tests change one field of the sample record, write it with the test
 * writer, and expect either an exact round trip or a DecodeError with a fixed text. Value limits
 * are checked case by case: tick length, curve length, finite and bounded scalars, positive
 * vehicle limits and visibility. Header, boolean and length errors come from editing the written
 * bytes directly. Fields that are not sent must come back with their starting values.
 */
#include "net/protocol/physics_session_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "net/protocol/codec_error.h"
#include "support/float_values.h"
#include "support/server_message_samples.h"
#include "support/server_message_writer.h"

namespace quarrix::server::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::WriteServerMessage;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using test::kInfinity;
using test::kNaN;

// The sample record changed by `change`, written as "QPC2".
Bytes Changed(const std::function<void(PhysicsSessionRecord&)>& change) {
    PhysicsSessionRecord record = test::SamplePhysicsSessionRecord();
    change(record);
    // The whole changed record is written again, so any checks in the writer also apply to the
    // changed value.
    return WriteServerMessage(record);
}

TEST(PhysicsSessionReaderTest, RefusedValues) {
    using Record = PhysicsSessionRecord;
    struct Case {
        const char* name;
        std::function<void(Record&)> change;
        const char* message;
    };
    // Ticks must be 1..550 ms and curves 2..128 entries long. Floats and doubles must be finite,
    // and 1.1e12 in size is refused. Vehicle limits and feedback scales must be above zero. A
    // visibility of 99 or -500 is refused.
    const Case cases[] = {
        {"tick 0", [](Record& r) { r.tick_ms = 0; }, "Invalid physics tick duration"},
        {"tick 551", [](Record& r) { r.tick_ms = 551; }, "Invalid physics tick duration"},
        {"curve of 1", [](Record& r) { r.defaults.tank.curves.jet_speed.resize(1); }, "Invalid physics curve length"},
        {"curve of 129", [](Record& r) { r.defaults.scout.curves.slow.prm.resize(129, 0.5f); },
         "Invalid physics curve length"},
        {"NaN float", [](Record& r) { r.initial_jet[1] = kNaN; }, "Invalid physics scalar"},
        {"infinite float", [](Record& r) { r.support_jets[3].direction.z = -kInfinity; }, "Invalid physics scalar"},
        {"huge float", [](Record& r) { r.defaults.tank.curves.jet_abate[3] = 1.1e12f; }, "Invalid physics scalar"},
        {"huge double", [](Record& r) { r.defaults.scout.tuning.jump_velocity = -2e12; }, "Invalid physics scalar"},
        {"infinite double", [](Record& r) { r.defaults.tank.tuning.turn_adjust = kInfinity; },
         "Invalid physics scalar"},
        {"no maximum fuel", [](Record& r) { r.defaults.scout.tuning.maximum_fuel = 0.0; },
         "Invalid vehicle physics limits"},
        {"no density", [](Record& r) { r.defaults.tank.tuning.density = 0.0f; }, "Invalid vehicle physics limits"},
        {"negative gravity", [](Record& r) { r.defaults.tank.tuning.gravity = -1.0; },
         "Invalid vehicle physics limits"},
        {"no xy speed", [](Record& r) { r.defaults.tank.curves.max_xy_speed = 0.0f; },
         "Invalid vehicle physics limits"},
        {"no altitude", [](Record& r) { r.defaults.scout.tuning.maximum_altitude = -3.0; },
         "Invalid vehicle physics limits"},
        {"no error scale", [](Record& r) { r.defaults.tank.curves.fast.abs_max_error = 0.0f; },
         "Invalid physics feedback scale"},
        {"negative rate scale", [](Record& r) { r.defaults.scout.curves.slow.abs_max_prime = -1.0f; },
         "Invalid physics feedback scale"},
        {"visibility 99", [](Record& r) { r.maximum_visibility = 99.0f; }, "Invalid maximum visibility"},
        {"visibility above 1e6", [](Record& r) { r.maximum_visibility = 1000001.0f; }, "Invalid maximum visibility"},
        {"negative visibility", [](Record& r) { r.maximum_visibility = -500.0f; }, "Invalid maximum visibility"},
    };
    for (const Case& c : cases) {
        const Bytes packet = Changed(c.change);
        // The record checks throw DecodeError with the matching text.
        EXPECT_THAT([&] { ReadPhysicsSessionRecord(packet); }, ThrowsMessage<DecodeError>(StrEq(c.message))) << c.name;
    }
}

TEST(PhysicsSessionReaderTest, AcceptedLimits) {
    using Record = PhysicsSessionRecord;
    // Each change sits exactly on an accepted edge. Gravity may be zero. A magnitude of 1e12
    // passes while 1.1e12 does not. Visibility may be 0, or 100 up to 1e6.
    const std::function<void(Record&)> changes[] = {
        [](Record& r) { r.tick_ms = 1; },
        [](Record& r) { r.tick_ms = 550; },
        [](Record& r) {
            r.defaults.tank.curves.jet_speed = {0.0f, 1.0f};
        },
        [](Record& r) { r.defaults.tank.curves.fast.raw.assign(128, 0.25f); },
        [](Record& r) { r.defaults.tank.tuning.gravity = 0.0; },
        [](Record& r) { r.defaults.scout.tuning.low_fuel_level = -1e12; },
        [](Record& r) { r.maximum_visibility = 0.0f; },
        [](Record& r) { r.maximum_visibility = 100.0f; },
        [](Record& r) { r.maximum_visibility = 1000000.0f; },
    };
    for (const auto& change : changes) {
        PhysicsSessionRecord record = test::SamplePhysicsSessionRecord();
        change(record);
        // Accepted values must survive the write and read unchanged, compared on the whole record.
        EXPECT_EQ(ReadPhysicsSessionRecord(WriteServerMessage(record)), record);
    }
}

TEST(PhysicsSessionReaderTest, FieldsOffTheWireKeepTheirStartingValues) {
    PhysicsSessionRecord sent = test::SamplePhysicsSessionRecord();
    sent.defaults.tank.damping_scale = 3.0f;
    sent.defaults.scout.zoom_gain = 2.5f;
    sent.defaults.scout.always_zoomed = true;
    const PhysicsSessionRecord read = ReadPhysicsSessionRecord(WriteServerMessage(sent));
    // These three fields are not on the wire. The read record shows their starting values 1.0, 0.0
    // and false, not the sent ones.
    EXPECT_EQ(read.defaults.tank.damping_scale, 1.0f);
    EXPECT_EQ(read.defaults.scout.zoom_gain, 0.0f);
    EXPECT_FALSE(read.defaults.scout.always_zoomed);
    // The fields around them still round-trip, so skipping the unsent fields does not shift the
    // rest.
    EXPECT_EQ(read.defaults.scout.tuning, sent.defaults.scout.tuning);
    EXPECT_EQ(read.support_jets, sent.support_jets);
}

TEST(PhysicsSessionReaderTest, HeaderAndFormChecks) {
    const Bytes good = WriteServerMessage(test::SamplePhysicsSessionRecord());
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"opcode", [](Bytes& p) { p[0] = 85; }, "Invalid physics session opcode"},
        {"version QPC3", [](Bytes& p) { p[4] = '3'; }, "Invalid physics session version"},
        {"version qpc2", [](Bytes& p) { p[1] = 'q'; }, "Invalid physics session version"},
        // The last support jet's flag byte sits before the two initial jets and
        // the visibility.
        {"boolean 2", [](Bytes& p) { p[p.size() - 13] = 2; }, "Invalid physics boolean"},
        {"extra byte", [](Bytes& p) { p.push_back(0); }, "unexpected packet tail or non-zero padding"},
        {"missing byte", [](Bytes& p) { p.pop_back(); }, "packet ended inside a field"},
    };
    for (const Case& c : cases) {
        Bytes packet = good;
        c.change(packet);
        EXPECT_THAT([&] { ReadPhysicsSessionRecord(packet); }, ThrowsMessage<DecodeError>(StrEq(c.message))) << c.name;
    }

    // A first-version message carries no visibility: one more float is a bad tail.
    PhysicsSessionRecord older = test::SamplePhysicsSessionRecord();
    // The false argument writes the first-version layout, which has no visibility field.
    Bytes withVisibility = WriteServerMessage(older, false);
    for (const std::uint8_t byte : {0x43, 0xFA, 0x00, 0x00}) withVisibility.push_back(byte);  // 500.0f
    EXPECT_THAT([&] { ReadPhysicsSessionRecord(withVisibility); },
                ThrowsMessage<DecodeError>(StrEq("unexpected packet tail or non-zero padding")));
    older.maximum_visibility = 0.0f;
    // A first-version record reads with visibility 0.
    EXPECT_EQ(ReadPhysicsSessionRecord(WriteServerMessage(older, false)), older);
}

}  // namespace
}  // namespace quarrix::server::protocol
