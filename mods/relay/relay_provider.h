#pragma once
// The built-in relay provider: the client's own session provider, loaded by
// the mod host like a mod DLL that declared itself one, and speaking to the
// host only through the interface's host table. It
//   - binds a second UDP channel to the game server, the relay: HELLO with the
//     key the server gave over the game connection, the bind reply with the
//     datagram key, then tagged samples, keep-alives and tuning (see
//     relay_protocol.h), rebinding when the relay asks or goes quiet;
//   - takes over every incoming game packet and delivers it normalised
//     (relay_packets.cpp);
//   - sends the own vehicle as samples, applies the server's corrections as
//     owner policies, runs the tank's jump and lift, body locks and the map
//     bounds, and hides concealed enemies (relay_sync.cpp);
//   - decides when the client may report itself ready.
//
// Its only clock is the session time of the snapshots the host hands it
// ("now" is the hostTime of the latest one). Every host call goes through
// Check: a code other than 0 throws "<step> failed (SDK <code>)", and the
// callback guards turn every exception into Fail, which ends the session.
//
// The relay channel within one session:
//
//   Waiting for key --HELLO key read--> Binding --bind reply--> Bound
//        ^                                 ^   \--3 x timeout: session fails
//        |                                 |
//   session start/end             rebind request or contact time-out

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mods/mod_api.h"
#include "mods/relay/relay_protocol.h"
#include "mods/relay/relay_sync.h"
#include "net/protocol/decoder.h"

namespace quarrix::client::relay {

class RelayProvider {
public:
    // Keeps the host table and reads the settings (Configure); throws what
    // the settings' checks throw.
    explicit RelayProvider(const ModHostApi* api);

    // --- Callbacks (guarded by the caller, relay_query.cpp) --------------------
    void OnSessionEvent(std::uint32_t event, const ModSessionInfo& session);
    void OnSessionTick(const ModSessionInfo& session);
    // relay_packets.cpp
    std::int32_t OnIncomingPacket(std::uint32_t route, const std::uint8_t* data, std::uint32_t size);
    // relay_sync.cpp
    void FilterActions(const ModSessionInfo& session, float* actions);
    void OnTick(const ModSessionInfo& session);
    std::int32_t OnOwnerUpdate(const ModOwnerUpdate& update);
    std::int32_t OnInputEvent(const ModInputEvent& event);
    std::int32_t TargetFilter(const ModEntityRecord& entity);
    std::int32_t VisibilityFilter(const ModEntityRecord& entity);
    std::int32_t FilterOutgoing(const std::uint8_t* data, std::uint32_t size);

    // Marks the provider failed, logs the text as an error and, within a
    // session, ends it with the text. Never throws.
    void Fail(const std::string& text) noexcept;
    bool Failed() const { return failed_; }

    // The relay port: the game port + 35383 on the maker's game host on game
    // ports 2627..2630, else the setting.
    static std::uint32_t RelayPortFor(const ModSessionInfo& session, std::uint32_t relayPortSetting);

private:
    struct Counters {
        std::uint64_t sent = 0;
        std::uint64_t replies = 0;
        std::uint64_t rejected = 0;
        std::uint64_t rebinds = 0;
        std::uint64_t owner_motion = 0;
        std::uint64_t forced_poses = 0;
        std::uint64_t dock_changes = 0;
        std::uint64_t sleep_changes = 0;
        std::uint64_t lock_changes = 0;
    };
    // The relay's tuning as last received.
    struct ServerTuning {
        std::array<float, 4> input{1.0f, 1.0f, 1.0f, 0.0f};
        float fifth_value = 80.0f;
        float sixth_value = 85.0f;
        float jump_impulse = 100.0f;
        float jump_acceleration = 0.0f;
        float jump_energy_cost = 3.0f;  // percent
        float lift_gravity_percent = 100.0f;
        bool received = false;
    };

    ModHostContext* Context() const { return api_->context; }
    std::uint64_t Now() const { return snapshot_.hostTime; }
    std::uint64_t Token() const { return snapshot_.sessionToken; }
    void Log(std::int32_t level, const std::string& text) const;
    // Throws "<step> failed (SDK <code>)" for a code other than 0.
    static void Check(std::int32_t code, const char* step);
    std::uint32_t ReadIntegerSetting(const char* key, const char* defaultText, std::uint32_t lowest,
                                     std::uint32_t highest) const;
    void Configure();
    void ResetWorldState();
    void ResetSession();
    void BeginBind(std::uint64_t now);
    // The own vehicle; all zero without one.
    ModVehicleState ReadVehicle() const;
    ModOwnerPolicy OwnerPolicyFromVehicle(const ModVehicleState& vehicle) const;
    void ApplyPolicy(const ModOwnerPolicy& policy) const;
    // One valid relay datagram; false ends the receive loop (a rebind).
    bool TakeDatagram(const RelayMessage& message, const ModVehicleState& vehicle);
    void ApplyServerTuning(const RelayMessage& message);
    void ApplySleepState(const RelayMessage& message, const ModVehicleState& vehicle);
    bool SendRelay(const Bytes& datagram);
    void LogStatistics();

    // relay_packets.cpp
    void NormalizeGamePacket(std::uint32_t route, const std::uint8_t* data, std::size_t size);
    void Deliver(std::uint32_t route, const std::uint8_t* data, std::size_t size);

    // relay_sync.cpp
    void RefreshEntities();
    bool IsConcealed(const ModEntityRecord& entity) const;
    bool IsLocked(const ModVehicleState& vehicle) const;

    const ModHostApi* api_;
    ModSessionInfo snapshot_{};
    server::protocol::Decoder decoder_;

    // Settings.
    std::uint32_t relay_port_ = 38010;
    std::uint32_t send_hz_ = 60;
    std::uint32_t step_ms_ = 40;
    std::uint32_t bind_retry_ms_ = 500;
    std::uint32_t timeout_ms_ = 5000;
    bool diagnostics_ = false;

    // Keys and the HELLO.
    RelayKey hello_key_{};
    RelayKey datagram_key_{};
    RelayNonce nonce_{};
    Bytes hello_datagram_;
    std::uint64_t session_id_ = 0;
    std::array<std::uint8_t, 32> hello_field_{};

    bool relay_opened_ = false;
    bool hello_key_read_ = false;
    bool hello_sent_ = false;  // this bind's HELLO has gone out: a bind reply may answer it
    bool bound_ = false;
    bool movement_applied_ = false;
    bool world_loaded_ = false;
    bool readiness_released_ = false;
    bool failed_ = false;
    bool relay_sleep_ = false;
    bool docked_ = false;
    std::int32_t support_id_ = -1;

    std::uint64_t bind_start_ = 0;
    std::uint64_t last_hello_sent_ = 0;
    std::uint64_t last_contact_ = 0;
    std::uint64_t bound_at_ = 0;
    std::uint64_t last_statistics_ = 0;
    std::uint64_t last_new_world_ = 0;
    bool new_world_seen_ = false;
    std::uint64_t reset_notice_ = 0;        // 0: none pending
    std::uint64_t readiness_deadline_ = 0;  // 0: none
    std::uint64_t next_keep_alive_ = 0;
    double next_sample_ = 0.0;
    std::uint64_t last_owner_diagnostic_ = 0;
    bool owner_diagnostic_logged_ = false;

    std::uint32_t sample_sequence_ = 1;
    std::uint32_t sequence_at_bind_ = 1;
    std::uint32_t last_generation_ = 0;
    std::uint32_t last_sleep_sequence_ = 0;
    bool generation_known_ = false;
    bool sleep_sequence_known_ = false;

    ServerTuning tuning_;
    std::uint32_t tick_rate_ = 20;
    RelayInputState input_;
    LiftState lift_;
    bool body_locked_ = false;    // the body lock applied last
    bool reported_lock_ = false;  // the body-lock value reported last
    std::vector<ModEntityRecord> entities_;
    Counters counters_;
};

}  // namespace quarrix::client::relay
