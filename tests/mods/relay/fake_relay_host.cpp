/*
 * Provides a fake host table for the built-in relay provider, plus a driver that loads that
 * provider and feeds it callbacks. Each table entry is a lambda with no captures, so it converts
 * to the C function pointer the table holds, and it finds its FakeRelayHost again through the
 * context pointer. Inputs are appended to the host's record vectors, and answers come from its
 * scripted fields. RelayDriver fills ModInfo through the provider's query, calls initialize with
 * the table, and stamps the test's clock into the session snapshot before each tick.
 */
#include "mods/relay/fake_relay_host.h"

#include <algorithm>
#include <cstring>

#include "mods/relay/relay_query.h"

namespace quarrix::test {
namespace {

// The constructor sets api.context to this. A copy of a FakeRelayHost keeps a context that still
// points at the original, so only the instance that built the table should hand it out.
FakeRelayHost& Host(ModHostContext* context) {
    return *reinterpret_cast<FakeRelayHost*>(context);
}

// Requires a non-null buffer with room; the buffer is emptied before the size check. The text must
// fit with its terminator: "abc" needs capacity 4, and with capacity 3 the caller gets
// BUFFER_TOO_SMALL and an empty string.
std::int32_t CopyText(const std::string& text, char* buffer, std::uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return QUARRIX_MOD_INVALID;
    buffer[0] = '\0';
    if (text.size() >= capacity) return QUARRIX_MOD_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return QUARRIX_MOD_OK;
}

}  // namespace

FakeRelayHost::FakeRelayHost() {
    api.size = sizeof(ModHostApi);
    api.api = QUARRIX_MOD_API_VERSION;
    api.build = "";
    api.context = reinterpret_cast<ModHostContext*>(this);
    // Keeps the level next to the text, so tests can find a line with Logged whatever its level.
    api.Log = [](ModHostContext* c, std::int32_t level, const char* text) { Host(c).logs.emplace_back(level, text); };
    api.ReadSetting = [](ModHostContext* c, const char* key, const char* fallback, char* buffer,
                         std::uint32_t capacity) {
        const auto found = Host(c).settings.find(key);
        // A key the test did not script answers with the caller's fallback instead.
        return CopyText(found != Host(c).settings.end() ? found->second : std::string(fallback), buffer, capacity);
    };
    api.ReadVehicle = [](ModHostContext* c, ModVehicleState* out) {
        if (!Host(c).vehicle) return QUARRIX_MOD_NOT_NOW;
        *out = *Host(c).vehicle;
        return QUARRIX_MOD_OK;
    };
    // The full entity count is reported even when the buffer is too small, so the caller can size
    // a retry. With 3 entities and capacity 2, count is 3, nothing is copied, and the call answers
    // BUFFER_TOO_SMALL.
    api.CopyEntities = [](ModHostContext* c, ModEntityRecord* records, std::uint32_t capacity, std::uint32_t* count) {
        const auto& entities = Host(c).entities;
        *count = static_cast<std::uint32_t>(entities.size());
        if (capacity < entities.size()) return QUARRIX_MOD_BUFFER_TOO_SMALL;
        std::copy(entities.begin(), entities.end(), records);
        return QUARRIX_MOD_OK;
    };
    api.JumpSupportTrace = [](ModHostContext* c, const float* from, const float* to, std::int32_t,
                              ModTraceResult* out) {
        // Each trace is recorded as from xyz followed by to xyz. The vehicle id is ignored, and
        // the scripted result comes back with its size forced to the struct's.
        Host(c).traces.push_back({from[0], from[1], from[2], to[0], to[1], to[2]});
        *out = Host(c).trace;
        out->size = sizeof(ModTraceResult);
        return QUARRIX_MOD_OK;
    };
    api.ReadHelloKey = [](ModHostContext* c, std::uint64_t, char* buffer, std::uint32_t capacity) {
        if (!Host(c).hello_key) return QUARRIX_MOD_NOT_NOW;
        return CopyText(*Host(c).hello_key, buffer, capacity);
    };
    api.DeliverGamePacket = [](ModHostContext* c, std::uint64_t, std::uint32_t route, const std::uint8_t* data,
                               std::uint32_t size) {
        Host(c).delivered.emplace_back(route, RelayBytes(data, data + size));
        return QUARRIX_MOD_OK;
    };
    api.ReadMovementDefaults = [](ModHostContext* c, ModMovementTuning* out) {
        *out = Host(c).movement_defaults;
        return QUARRIX_MOD_OK;
    };
    api.ConfigureMovement = [](ModHostContext* c, std::uint64_t, const ModMovementTuning* tuning) {
        Host(c).movement.push_back(*tuning);
        return QUARRIX_MOD_OK;
    };
    api.ReleaseReadiness = [](ModHostContext* c, std::uint64_t, std::uint32_t ready, std::int32_t value) {
        // Every release is recorded, even when the scripted answer is a failure.
        Host(c).readiness.emplace_back(ready, value);
        return Host(c).readiness_result;
    };
    api.ApplyOwnerPolicy = [](ModHostContext* c, const ModOwnerPolicy* policy) {
        Host(c).policies.push_back(*policy);
        return QUARRIX_MOD_OK;
    };
    api.OpenRelay = [](ModHostContext* c, std::uint64_t, std::uint32_t port) {
        // A port is recorded only when opening succeeds; SendRelayDatagram below likewise records
        // only datagrams it accepted.
        if (Host(c).open_result == QUARRIX_MOD_OK) Host(c).opened_ports.push_back(port);
        return Host(c).open_result;
    };
    api.SendRelayDatagram = [](ModHostContext* c, std::uint64_t, const std::uint8_t* data, std::uint32_t size) {
        if (Host(c).send_result == QUARRIX_MOD_OK) Host(c).sent.emplace_back(data, data + size);
        return Host(c).send_result;
    };
    api.ReceiveRelay = [](ModHostContext* c, std::uint64_t, std::uint8_t* buffer, std::uint32_t capacity,
                          std::uint32_t* received) {
        *received = 0;
        auto& inbox = Host(c).inbox;
        if (inbox.empty()) return QUARRIX_MOD_NOT_NOW;
        const RelayBytes datagram = std::move(inbox.front());
        inbox.pop_front();
        // One datagram is taken per call and cut to fit the buffer. A 10-byte datagram with
        // capacity 4 yields 4 bytes, and the other 6 are gone.
        const std::size_t length = std::min<std::size_t>(datagram.size(), capacity);
        std::copy_n(datagram.begin(), length, buffer);
        *received = static_cast<std::uint32_t>(length);
        return QUARRIX_MOD_OK;
    };
    api.FailSession = [](ModHostContext* c, std::uint64_t, const char* text) {
        Host(c).failures.emplace_back(text);
        return QUARRIX_MOD_OK;
    };
    api.ConfigureServerInput = [](ModHostContext* c, std::uint64_t, const float* values) {
        Host(c).server_input.push_back({values[0], values[1], values[2], values[3]});
        return QUARRIX_MOD_OK;
    };
    api.ConfigureBomberTuning = [](ModHostContext* c, std::uint64_t, const float* values) {
        std::array<float, 8> copy{};
        // Exactly eight floats are read from values.
        std::copy_n(values, 8, copy.begin());
        Host(c).bomber.push_back(copy);
        return QUARRIX_MOD_OK;
    };
    api.ConfigureHorizontalCoast = [](ModHostContext* c, std::uint64_t, float tank, float scout) {
        Host(c).coast.push_back({tank, scout});
        return QUARRIX_MOD_OK;
    };
    api.ConfigureHorizontalSmoothing = [](ModHostContext* c, std::uint64_t, float value) {
        Host(c).smoothing.push_back(value);
        return QUARRIX_MOD_OK;
    };
    api.ConfigureBomberAvailability = [](ModHostContext* c, std::uint64_t, std::uint32_t enabled) {
        Host(c).bomber_availability.push_back(enabled);
        return QUARRIX_MOD_OK;
    };
    api.ConfigureMissileFuelCosts = [](ModHostContext* c, std::uint64_t, float a, float b, float d) {
        Host(c).missile_costs.push_back({a, b, d});
        return QUARRIX_MOD_OK;
    };
}

// Compares against the whole text of each line, whatever its level.
bool FakeRelayHost::Logged(const std::string& text) const {
    return std::any_of(logs.begin(), logs.end(), [&](const auto& line) { return line.second == text; });
}

RelayDriver::RelayDriver(std::map<std::string, std::string> settings) {
    host.settings = std::move(settings);
    info_.size = sizeof info_;
    // A failed query leaves the callbacks null and initialized_ at -1, so Initialized shows that
    // initialize was never reached.
    if (client::BuiltInRelayQuery(QUARRIX_MOD_API_VERSION, &info_) != 0) return;
    session.size = sizeof session;
    // The snapshot starts in connection state 7 with token 1, the values the provider checks
    // against in the tests.
    session.connectionState = 7;
    session.sessionToken = 1;
    session.serverPort = 2627;
    std::strcpy(session.peerAddress, "127.0.0.1");
    std::strcpy(session.mapName, "melee");
    initialized_ = info_.initialize(info_.userData, &host.api);
}

RelayDriver::~RelayDriver() {
    // Shutdown runs only if the query supplied it.
    if (info_.shutdown != nullptr) info_.shutdown(info_.userData);
}

void RelayDriver::Event(std::uint32_t event) {
    info_.onSessionEvent(info_.userData, event, &session);
}

void RelayDriver::Tick(std::uint64_t now) {
    // The provider reads "now" from the snapshot, so setting hostTime first makes the test's
    // number its clock.
    session.hostTime = now;
    info_.onSessionTick(info_.userData, &session);
}

void RelayDriver::FrameTick(std::uint64_t now) {
    session.hostTime = now;
    // Unlike onSessionTick, onTick may be absent, and then the frame tick does nothing.
    if (info_.onTick != nullptr) info_.onTick(info_.userData, &session);
}

}  // namespace quarrix::test
