#pragma once
// The built-in relay provider over a host table of the test's own: every
// entry the provider calls records what it was given and answers what the
// test scripted, and the session time is the test's clock. RelayDriver loads
// the provider through its query as the mod host would and calls its
// callbacks with a session snapshot the test controls.

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mods/mod_api.h"

namespace quarrix::test {

using RelayBytes = std::vector<std::uint8_t>;

struct FakeRelayHost {
    FakeRelayHost();
    // The table the provider is given; its context is this host.
    ModHostApi api{};

    // Scripted answers.
    std::map<std::string, std::string> settings;
    std::optional<std::string> hello_key;  // none: ReadHelloKey answers 2
    std::int32_t open_result = 0;
    std::int32_t send_result = 0;
    std::deque<RelayBytes> inbox;
    std::optional<ModVehicleState> vehicle;  // none: ReadVehicle answers 2
    std::vector<ModEntityRecord> entities;
    ModMovementTuning movement_defaults{};
    std::int32_t readiness_result = 0;
    ModTraceResult trace{};

    // What the provider did.
    std::vector<std::pair<std::int32_t, std::string>> logs;
    std::vector<std::string> failures;
    std::vector<std::uint32_t> opened_ports;
    std::vector<RelayBytes> sent;
    std::vector<std::array<float, 4>> server_input;
    std::vector<float> smoothing;
    std::vector<std::array<float, 2>> coast;
    std::vector<std::array<float, 8>> bomber;
    std::vector<std::uint32_t> bomber_availability;
    std::vector<std::array<float, 3>> missile_costs;
    std::vector<std::pair<std::uint32_t, std::int32_t>> readiness;
    std::vector<ModOwnerPolicy> policies;
    std::vector<ModMovementTuning> movement;
    std::vector<std::pair<std::uint32_t, RelayBytes>> delivered;
    std::vector<std::array<float, 6>> traces;

    bool Logged(const std::string& text) const;
};

class RelayDriver {
public:
    explicit RelayDriver(std::map<std::string, std::string> settings = {});
    ~RelayDriver();
    RelayDriver(const RelayDriver&) = delete;
    RelayDriver& operator=(const RelayDriver&) = delete;

    // The initialize callback's answer.
    std::int32_t Initialized() const { return initialized_; }
    void Event(std::uint32_t event);
    void Tick(std::uint64_t now);       // onSessionTick
    void FrameTick(std::uint64_t now);  // onTick
    const ModInfo& Info() const { return info_; }

    FakeRelayHost host;
    ModSessionInfo session{};

private:
    ModInfo info_{};
    std::int32_t initialized_ = -1;
};

}  // namespace quarrix::test
