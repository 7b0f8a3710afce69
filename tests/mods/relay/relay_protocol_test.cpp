// The relay datagrams, byte for byte. The tagged datagrams below were written
// and tagged outside the client, with Python's struct, hmac and hashlib, under
// the key 00 01 .. 1f and the relay session id 0x0102030405060708.
#include "mods/relay/relay_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mods/relay/relay_build_settings.h"

namespace quarrix::client::relay {
namespace {

constexpr std::uint64_t kSessionId = 0x0102030405060708ull;

// Turns each pair of hex digits into one byte, so "0a1f" gives {0x0a, 0x1f}. The loop needs i + 1
// < size, so an odd last digit is dropped. std::stoul throws on a pair with no hex digit at its
// start.
Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// Byte i of the key holds the value i. The tagged fixtures below verify only under this exact key.
RelayKey TestKey() {
    RelayKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
    return key;
}

// A null key makes every tagged kind invalid, as the tagged test checks. The untagged kinds are
// parsed with null throughout.
RelayMessage Parse(const Bytes& bytes, const RelayKey* key) {
    return ParseRelayDatagram(bytes.data(), bytes.size(), key);
}

// An untagged datagram: header, the session id and the given tail.
Bytes Untagged(std::uint8_t kind, std::size_t size) {
    // BuildDatagram gives a header the parser accepts for the kind, since the unchanged 20-byte
    // rebind request below is valid. Only the session id is added here.
    Bytes bytes = BuildDatagram(static_cast<RelayKind>(kind), size);
    // Writes the id least significant byte first into bytes 8 to 15, so byte 8 gets 0x08 and byte
    // 15 gets 0x01.
    for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<std::uint8_t>(kSessionId >> (8 * i));
    return bytes;
}

void PutFloat(Bytes& bytes, std::size_t at, float value) {
    // Copies the float's bytes in host order, with no conversion.
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Pins whole datagrams rather than fields, so any change to layout, byte order or tag length
// breaks the expected bytes.
TEST(RelayProtocolTest, TagsAreTheFirstHalfOfHmacSha256) {
    const RelayKey key = TestKey();
    // The expected keep-alive is 32 bytes: the 8-byte header, the 8-byte session id and a 16-byte
    // tag, with no payload.
    EXPECT_EQ(BuildKeepAlive(kSessionId, key),
              FromHex("51564d52020009000807060504030201f878774c79a070d3d0f995bc80c23e05"));
    ModVehicleState vehicle{};
    const float position[3] = {100, 200, 30}, velocity[3] = {1.5f, -2, 0.25f}, orientation[3] = {0, 0, 1.5707964f},
                forward[3] = {0, 1, 0};
    std::memcpy(vehicle.position, position, sizeof position);
    std::memcpy(vehicle.velocity, velocity, sizeof velocity);
    std::memcpy(vehicle.orientation, orientation, sizeof orientation);
    std::memcpy(vehicle.forward, forward, sizeof forward);
    // The 7 and 1234 follow the session id as little-endian 32-bit words (07000000, d2040000),
    // ahead of the four float vectors.
    EXPECT_EQ(BuildVehicleSample(vehicle, kSessionId, 7, 1234, 0x80000005u, key),
              FromHex("51564d5202000300080706050403020107000000d20400000000c842000048430000f0410000c03f000000c0000080"
                      "3e0000000000000000db0fc93f000000000000803f000000000500008000000000ef81df20f8688da63d8b9c1e7c3a"
                      "8af5"));
    const char relay[] = "relay";
    // A null key still yields a 16-byte tag here; the expected value pins what that path computes
    // over the five bytes.
    const RelayTag plain = ComputeDatagramTag(nullptr, reinterpret_cast<const std::uint8_t*>(relay), 5);
    EXPECT_EQ(Bytes(plain.begin(), plain.end()), FromHex("682fbae20f3428bcec4c117c57bea18d"));
}

// The bounds are inclusive: position magnitude 1e6 and velocity 1e5 pass. NaN is refused, and
// forward 1.01 passes while 1.02 does not.
TEST(RelayProtocolTest, SamplesOutOfRangeAreRefused) {
    const RelayKey key = TestKey();
    struct Case {
        const char* name;
        std::size_t group;  // 0 position, 1 velocity, 2 orientation, 3 forward
        float value;
        bool valid;
    };
    const Case cases[] = {{"position at the limit", 0, -1000000.0f, true},
                          {"position beyond", 0, 1000001.0f, false},
                          {"velocity at the limit", 1, 100000.0f, true},
                          {"velocity beyond", 1, -100001.0f, false},
                          {"orientation NaN", 2, std::nanf(""), false},
                          {"forward 1.01", 3, 1.01f, true},
                          {"forward 1.02", 3, 1.02f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModVehicleState vehicle{};
        // The order matches Case::group. Only component 1 is changed, and every other float stays
        // zero.
        float* groups[4] = {vehicle.position, vehicle.velocity, vehicle.orientation, vehicle.forward};
        groups[c.group][1] = c.value;
        if (c.valid) {
            EXPECT_EQ(BuildVehicleSample(vehicle, kSessionId, 1, 0, 0, key).size(), kVehicleSampleBytes);
        } else {
            // Only std::runtime_error with this exact text passes. Any other exception type
            // escapes the loop and fails the test.
            try {
                BuildVehicleSample(vehicle, kSessionId, 1, 0, 0, key);
                ADD_FAILURE() << "built";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Invalid local vehicle relay sample");
            }
        }
    }
}

// Layout checked by the first and last byte of each field: 8-byte header, nonce at 8..23, key at
// 24..55, field at 56..87, readiness code at 88..91.
TEST(RelayProtocolTest, HelloCarriesNonceKeyFieldAndReadinessCode) {
    RelayNonce nonce{};
    nonce.fill(0xA1);
    RelayKey key{};
    key.fill(0xB2);
    std::array<std::uint8_t, 32> field{};
    field.fill(0xC3);
    const Bytes hello = BuildHello(nonce, key, field);
    ASSERT_EQ(hello.size(), 92u);
    EXPECT_EQ(Bytes(hello.begin(), hello.begin() + 8), FromHex("51564d5202000100"));
    EXPECT_EQ(hello[8], 0xA1);
    EXPECT_EQ(hello[23], 0xA1);
    EXPECT_EQ(hello[24], 0xB2);
    EXPECT_EQ(hello[55], 0xB2);
    EXPECT_EQ(hello[56], 0xC3);
    EXPECT_EQ(hello[87], 0xC3);
    std::uint32_t code = 0;
    // Reads the code little-endian: i runs from 3 down, so hello[91] ends up as the most
    // significant byte.
    for (int i = 3; i >= 0; --i) code = code << 8 | hello[88 + i];
    EXPECT_EQ(code, kRelayReadinessCode);
    // Two calls must differ, so a constant nonce fails this check.
    EXPECT_NE(NewNonce(), NewNonce());
}

// Each fixture is checked for its values, then under four changes that must each be refused: no
// key, a flipped tag bit, one byte fewer and one byte more.
TEST(RelayProtocolTest, TaggedKindsParseWithTheirValuesAndOnlyWithTheKey) {
    const RelayKey key = TestKey();
    struct Case {
        const char* hex;
        std::function<void(const RelayMessage&)> check;
    };
    const Case cases[] = {
        {"51564d5202000c0008070605040302010000c03f00000040cdcccc3d0000be420000a0420000aa420000c842000000007f28cf9094"
         "5400b0ae9dbabc64a540d1",
         [](const RelayMessage& m) {
             EXPECT_EQ(m.input, (std::array<float, 4>{1.5f, 2.0f, 0.1f, 95.0f}));
             EXPECT_EQ(m.jump_energy_cost, 3.0f);  // the default of a kind without it
             EXPECT_EQ(m.lift_gravity_percent, 100.0f);
         }},
        {"51564d5202000d0008070605040302010000803f0000803f0000803f000000000000a0420000aa4200007a43000020420000404"
         "0c679f6f5a5eeae9e2d488bb7225c751a",
         [](const RelayMessage& m) {
             EXPECT_EQ(m.jump_impulse, 250.0f);
             EXPECT_EQ(m.jump_acceleration, 40.0f);
             EXPECT_EQ(m.jump_energy_cost, 3.0f);
         }},
        {"51564d5202000e0008070605040302010000a040cdcccc3d0000803f000020410000803f0000fa4300007a4400007a440000c842"
         "00009643590f3af5cb20ee336402e31878de10b9",
         [](const RelayMessage& m) {
             EXPECT_EQ(m.input[0], 5.0f);
             EXPECT_EQ(m.fifth_value, 1.0f);
             EXPECT_EQ(m.sixth_value, 500.0f);
             EXPECT_EQ(m.jump_energy_cost, 100.0f);
             EXPECT_EQ(m.lift_gravity_percent, 300.0f);
         }},
        {"51564d5202000f0008070605040302010000803f0000fa430000484200409c4567b1f01a1c32306812ed69515bd56d7a",
         [](const RelayMessage& m) {
             EXPECT_EQ(m.bomber, (std::array<float, 8>{1, 500, 50, 5000, 85, 69.7f, 100, 100}));
         }},
        {"51564d520200100008070605040302010000a042000096420000484200007a440000fa44000000000000fa4300000000db33ae13"
         "cb1db8f681a8cd2f5ae151ae",
         [](const RelayMessage& m) {
             EXPECT_EQ(m.bomber, (std::array<float, 8>{80, 75, 50, 1000, 2000, 0, 500, 0}));
         }},
        {"51564d520200110008070605040302010000003f0000a041dc0e8cbbb911e94b40d8e364c12a3a67",
         [](const RelayMessage& m) {
             EXPECT_EQ(m.horizontal_coast, (std::array<float, 2>{0.5f, 20.0f}));
         }},
        {"51564d520200120008070605040302010000be42ee0933cac2b6fad2cb93184d499e6e50",
         [](const RelayMessage& m) { EXPECT_EQ(m.horizontal_smoothing, 95.0f); }},
        {"51564d520200130008070605040302010159fb9370eb817d5ce22fb5f77b1a1ef0",
         [](const RelayMessage& m) { EXPECT_TRUE(m.bomber_available); }},
        {"51564d5202001400080706050403020100000000000048420000c842b8c9078c4a6de93e28c83447fb110b4a",
         [](const RelayMessage& m) {
             EXPECT_EQ(m.missile_fuel_costs, (std::array<float, 3>{0, 50, 100}));
         }},
    };
    for (const Case& c : cases) {
        const Bytes bytes = FromHex(c.hex);
        // Byte 6 is the kind byte, so a failing fixture is reported by its kind.
        SCOPED_TRACE(testing::Message() << "kind " << int{bytes[6]});
        const RelayMessage message = Parse(bytes, &key);
        ASSERT_TRUE(message.valid);
        EXPECT_EQ(message.kind, bytes[6]);
        EXPECT_EQ(message.session_id, kSessionId);
        c.check(message);
        // Before the bind (no key), with the last tag byte changed, one byte
        // short or one byte long: invalid.
        EXPECT_FALSE(Parse(bytes, nullptr).valid);
        Bytes changed = bytes;
        // The last byte lies inside the tag, so flipping its low bit must fail verification even
        // though every value is unchanged.
        changed.back() ^= 0x01;
        EXPECT_FALSE(Parse(changed, &key).valid);
        // Truncated and padded copies are refused under the right key, so each tagged kind must
        // have exactly its own length.
        EXPECT_FALSE(Parse(Bytes(bytes.begin(), bytes.end() - 1), &key).valid);
        Bytes longer = bytes;
        longer.push_back(0);
        EXPECT_FALSE(Parse(longer, &key).valid);
    }
}

// Untagged kinds are parsed with a null key. The cases probe the header checks, exact lengths,
// value ranges and the refusal of kinds only a client sends.
TEST(RelayProtocolTest, UntaggedKindsAndTheRangeEdges) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::size_t size;
        std::function<void(Bytes&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"bind reply, tick rate 120", 2, 68, [](Bytes& b) { b[64] = 120; }, true},
        {"bind reply, tick rate 121", 2, 68, [](Bytes& b) { b[64] = 121; }, false},
        {"bind reply, tick rate 0", 2, 68, nullptr, false},
        {"bind reply of 69 bytes", 2, 69, [](Bytes& b) { b[64] = 20; }, false},
        {"acknowledgement", 4, 20, nullptr, true},
        {"acknowledgement of 24 bytes", 4, 24, nullptr, false},
        {"long acknowledgement", 4, 32, [](Bytes& b) { PutFloat(b, 20, 1.0f), b[28] = 7; }, true},
        {"long acknowledgement with 1.5", 4, 32, [](Bytes& b) { PutFloat(b, 20, 1.5f); }, false},
        {"long acknowledgement, negative second value", 4, 32, [](Bytes& b) { PutFloat(b, 24, -1.0f); }, false},
        {"rebind request", 5, 20, nullptr, true},
        {"sleep state", 6, 40, [](Bytes& b) { b[36] = 0xFF; }, true},
        {"sleep state with NaN", 6, 40, [](Bytes& b) { PutFloat(b, 32, std::nanf("")); }, false},
        {"session id 0", 5, 20, [](Bytes& b) { std::fill(b.begin() + 8, b.begin() + 16, 0); }, false},
        {"version 3", 5, 20, [](Bytes& b) { b[4] = 3; }, false},
        {"reserved byte 1", 5, 20, [](Bytes& b) { b[7] = 1; }, false},
        {"magic in lower case", 5, 20, [](Bytes& b) { b[0] = 'q'; }, false},
        {"a client kind (HELLO)", 1, 92, nullptr, false},
        {"a client kind (sample)", 3, 96, nullptr, false},
        {"an unknown kind", 7, 20, nullptr, false},
        {"kind 21", 21, 20, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes the change leaves alone stay as BuildDatagram made them. That is why "tick rate 0"
        // needs no change: byte 64 is already zero and is refused, while 1 to 120 pass.
        Bytes bytes = Untagged(c.kind, c.size);
        if (c.change) c.change(bytes);
        const RelayMessage message = Parse(bytes, nullptr);
        EXPECT_EQ(message.valid, c.valid);
        // Only the sleep state (byte 36 set) and the 32-byte acknowledgement (byte 28 set) are
        // expected to raise message.flag.
        if (c.valid && (c.kind == 6 || c.size == 32)) {
            EXPECT_TRUE(message.flag);
        }
    }
    // Seven bytes cannot hold even the header and session id, so the datagram is refused before
    // its kind matters.
    EXPECT_FALSE(Parse(Bytes{'Q', 'V', 'M', 'R', 2, 0, 5}, nullptr).valid);
}

TEST(RelayProtocolTest, InputTuningRangesAreInclusive) {
    // Kind 13 and 14 datagrams tagged here under the test key: their value
    // checks, not their tags, are the subject.
    const RelayKey key = TestKey();
    auto tuning = [&](std::uint8_t kind, std::size_t at, float value) {
        // Kind 13 is 68 bytes (16 header and id, 9 floats, 16 tag); kind 14 is 72 with 10 floats.
        // The tag starts at 52 and 56.
        Bytes bytes = Untagged(kind, kind == 14 ? 72 : 68);
        const float values[10] = {1, 1, 1, 0, 80, 85, 100, 0, 3, 100};
        // Fills every float with an in-range value first, so the single overwritten float decides
        // validity.
        for (std::size_t i = 0; i < (kind == 14 ? 10u : 9u); ++i) PutFloat(bytes, 16 + 4 * i, values[i]);
        PutFloat(bytes, at, value);
        const std::size_t tagAt = bytes.size() - kRelayTagBytes;
        // Re-tags after the change, so the tag always verifies and only the range checks can
        // refuse.
        const RelayTag tag = ComputeDatagramTag(&key, bytes.data(), tagAt);
        std::memcpy(bytes.data() + tagAt, tag.data(), tag.size());
        return Parse(bytes, &key).valid;
    };
    // Offset 28 is kind 13's fourth float (16 + 3*4): 95 passes and 95.01 does not. Offset 16 is
    // the first float and offset 40 the seventh.
    EXPECT_TRUE(tuning(13, 28, 95.0f));
    EXPECT_FALSE(tuning(13, 28, 95.01f));
    EXPECT_FALSE(tuning(13, 16, 0.09f));
    EXPECT_FALSE(tuning(13, 40, 0.5f));
    // Offset 52 is kind 14's tenth float, whose lower bound of 10 is inclusive. Offset 48, the
    // ninth, refuses infinity.
    EXPECT_TRUE(tuning(14, 52, 10.0f));
    EXPECT_FALSE(tuning(14, 52, 9.9f));
    EXPECT_FALSE(tuning(14, 48, std::numeric_limits<float>::infinity()));
}

// Length is checked before the digits: the "g" case has 64 characters and gets the encoding error,
// not the length error.
TEST(RelayProtocolTest, HelloKeyTextIsSixtyFourHexDigits) {
    const std::string lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const RelayKey key = DecodeHelloKey(lower.c_str());
    // Byte 1 comes from digits 2..3 ("11") and byte 15 from digits 30..31 ("ff").
    EXPECT_EQ(key[1], 0x11);
    EXPECT_EQ(key[15], 0xFF);
    EXPECT_EQ(DecodeHelloKey(upper.c_str()), key);
    std::string mixed = lower;
    // Index 20 is the first digit of byte 10, so "Aa" must decode like "aa".
    mixed[20] = 'A';
    EXPECT_EQ(DecodeHelloKey(mixed.c_str())[10], 0xAA);
    const struct {
        std::string text;
        const char* error;
    } refused[] = {{lower.substr(1), "relay requires a 64-digit HELLO key"},
                   {lower + "0", "relay requires a 64-digit HELLO key"},
                   {"g" + lower.substr(1), "Invalid HELLO key encoding"},
                   {lower.substr(0, 63) + " ", "Invalid HELLO key encoding"}};
    for (const auto& c : refused) {
        try {
            DecodeHelloKey(c.text.c_str());
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    EXPECT_THROW(DecodeHelloKey(nullptr), std::runtime_error);
}

}  // namespace
}  // namespace quarrix::client::relay
