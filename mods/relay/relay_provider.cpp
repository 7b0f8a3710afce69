// The relay provider's settings, session events and the per-frame session
// tick: binding, receiving, keep-alives, time-outs, readiness, statistics.
#include "mods/relay/relay_provider.h"
#include "mods/relay/relay_common.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "base/protected_text.h"
#include "base/secure_wipe.h"
#include "mods/relay/relay_build_settings.h"
#include "session/sequence.h"

namespace quarrix::client::relay {
namespace {

constexpr std::uint32_t kProfileText = 512;
constexpr std::size_t kSettingBuffer = 128;
constexpr std::size_t kHelloKeyBuffer = 128;
// Caps the datagrams handled in one tick, so a steady stream of arrivals cannot keep a single
// OnSessionTick looping; anything left over is read on the next tick.
constexpr int kDatagramsPerTick = 64;
constexpr std::uint64_t kKeepAliveMs = 1000;
constexpr std::uint64_t kStatisticsMs = 5000;
constexpr std::uint64_t kResetNoticeMs = 2000;
// Together with kGameHostRelayOffset this maps game-host server ports 2627..2630 to relay ports
// 38010..38013; for example, 2627 + 35383 = 38010, which is also the default of the relay_port
// setting.
constexpr std::uint32_t kGameHostFirstPort = 2627;
constexpr std::uint32_t kGameHostLastPort = 2630;
constexpr std::uint32_t kGameHostRelayOffset = 35383;
// These coast values match the defaults of RelayMessage::horizontal_coast. BeginBind writes them
// back to the host whenever a bind starts.
constexpr float kTankCoast = 2.5f;
constexpr float kScoutCoast = 4.0f;
// The HELLO's own field: which client speaks.
constexpr char kHelloField[] = "Quarrix client relay provider v2";
// sizeof counts the terminating null, so the 32 visible characters plus one make 33; the
// constructor's memcpy copies only hello_field_.size() bytes, so the null is not copied.
static_assert(sizeof kHelloField == 33, "the HELLO field is 32 bytes");

std::string Decimal(std::uint64_t value) {
    return std::to_string(value);
}

}  // namespace

// hello_field_ is filled before anything can throw. Configure throws on an incompatible API or bad
// settings, so construction then fails. ResetSession puts every session field into its starting
// state.
RelayProvider::RelayProvider(const ModHostApi* api) : api_(api) {
    std::memcpy(hello_field_.data(), kHelloField, hello_field_.size());
    Configure();
    ResetSession();
}

void RelayProvider::Log(std::int32_t level, const std::string& text) const {
    api_->Log(Context(), level, text.c_str());
}

// Turns any SDK result other than QUARRIX_MOD_OK into a runtime_error that names the step, such as
// "Open relay failed (SDK 3)".
void RelayProvider::Check(std::int32_t code, const char* step) {
    if (code != QUARRIX_MOD_OK) {
        throw std::runtime_error(std::string(step) + " failed (SDK " + std::to_string(code) + ")");
    }
}

// failed_ is set first, so every later OnSessionTick returns at once even if logging throws.
// Exceptions from Log and FailSession are swallowed to keep the noexcept promise, and the host is
// told only when the snapshot carries a nonzero session token.
void RelayProvider::Fail(const std::string& text) noexcept {
    failed_ = true;
    try {
        Log(2, text);
        if (snapshot_.sessionToken != 0) api_->FailSession(Context(), snapshot_.sessionToken, text.c_str());
    } catch (...) {
    }
}

// Reads the text into a 128-byte buffer and parses it as base-10 with stoull. For example, "60abc"
// for send_hz parses 60 with used = 2, not 5, so it throws "Invalid setting: send_hz". A value
// outside [lowest, highest] also throws, while parse failures are rethrown with the stoul-style
// messages.
std::uint32_t RelayProvider::ReadIntegerSetting(const char* key, const char* defaultText, std::uint32_t lowest,
                                                std::uint32_t highest) const {
    char buffer[kSettingBuffer];
    Check(api_->ReadSetting(Context(), key, defaultText, buffer, sizeof buffer), "Read setting");
    const std::string text = buffer;
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(text, &used, 10);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoul argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoul argument out of range");
    }
    // The same on every platform, whatever the width of unsigned long.
    if (value > 0xFFFFFFFFull) throw std::out_of_range("stoul argument out of range");
    if (used != text.size() || value < lowest || value > highest) {
        throw std::runtime_error(std::string("Invalid setting: ") + key);
    }
    return static_cast<std::uint32_t>(value);
}

// The API version and struct size are checked before any call goes through api_. The profile must
// match the looked-up text exactly. Each numeric setting is then range-checked, and an
// out-of-range value throws with the setting's key.
void RelayProvider::Configure() {
    if (api_ == nullptr || api_->api != QUARRIX_MOD_API_VERSION || api_->size != sizeof(ModHostApi)) {
        throw std::runtime_error("Incompatible network interface");
    }
    {
        ProtectedTextBuffer profile;
        ProtectedTextBuffer expected;
        expected.Lookup(kProfileText);
        Check(api_->ReadSetting(Context(), "profile", expected.Text(), profile.Data(), ProtectedText::kBufferSize),
              "Read setting");
        if (profile.View() != expected.View()) throw std::runtime_error("Unsupported network profile");
    }
    relay_port_ = ReadIntegerSetting("relay_port", "38010", 1, 65535);
    send_hz_ = ReadIntegerSetting("send_hz", "60", 10, 120);
    step_ms_ = ReadIntegerSetting("step_ms", "40", 5, 50);
    bind_retry_ms_ = ReadIntegerSetting("bind_retry_ms", "500", 100, 2000);
    timeout_ms_ = ReadIntegerSetting("timeout_ms", "5000", 1000, 30000);
    diagnostics_ = ReadIntegerSetting("diagnostics", "0", 0, 1) == 1;
    Log(0, "Networking initialized; relay port " + Decimal(relay_port_) + ", optional UI capabilities disabled");
}

// strncmp is bounded by the size of the peerAddress array. The offset applies only to that host
// and only to server ports 2627..2630; every other peer uses the relay_port setting.
std::uint32_t RelayProvider::RelayPortFor(const ModSessionInfo& session, std::uint32_t relayPortSetting) {
    const bool gameHost = std::strncmp(session.peerAddress, kMakerGameHost, sizeof session.peerAddress) == 0;
    if (gameHost && session.serverPort >= kGameHostFirstPort && session.serverPort <= kGameHostLastPort) {
        return session.serverPort + kGameHostRelayOffset;
    }
    return relayPortSetting;
}

// Clears per-world state but keeps the binding (session id, keys, bound_). sequence_at_bind_ is
// moved up to the current sample sequence.
void RelayProvider::ResetWorldState() {
    sequence_at_bind_ = sample_sequence_;
    lift_ = {};
    body_locked_ = false;
    reported_lock_ = false;
    docked_ = false;
    relay_sleep_ = false;
    support_id_ = -1;
    generation_known_ = false;
    sleep_sequence_known_ = false;
    last_generation_ = 0;
    last_sleep_sequence_ = 0;
    input_ = {};
    entities_.clear();
}

// Full reset for a new or ended session. It resets only the four basic counters; the diagnostic
// counters are zeroed only by the SESSION_START branch. Because ResetWorldState runs last,
// sequence_at_bind_ starts at 1, matching sample_sequence_.
void RelayProvider::ResetSession() {
    tuning_ = {};
    next_keep_alive_ = 0;
    hello_key_ = {};
    datagram_key_ = {};
    nonce_ = {};
    hello_datagram_.clear();
    session_id_ = 0;
    relay_opened_ = false;
    hello_key_read_ = false;
    hello_sent_ = false;
    bound_ = false;
    movement_applied_ = false;
    world_loaded_ = false;
    readiness_released_ = false;
    failed_ = false;
    sample_sequence_ = 1;
    next_sample_ = 0.0;
    bind_start_ = 0;
    last_hello_sent_ = 0;
    last_contact_ = 0;
    bound_at_ = 0;
    last_statistics_ = 0;
    last_new_world_ = 0;
    new_world_seen_ = false;
    reset_notice_ = 0;
    readiness_deadline_ = 0;
    counters_.sent = 0;
    counters_.replies = 0;
    counters_.rejected = 0;
    counters_.rebinds = 0;
    decoder_ = server::protocol::Decoder();
    ResetWorldState();
}

void RelayProvider::BeginBind(std::uint64_t now) {
    Check(api_->ConfigureHorizontalSmoothing(Context(), Token(), 0.0f), "Reset horizontal smoothing");
    Check(api_->ConfigureHorizontalCoast(Context(), Token(), kTankCoast, kScoutCoast), "Reset horizontal coast");
    tuning_ = {};
    next_keep_alive_ = 0;
    lift_ = {};
    const float input[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    Check(api_->ConfigureServerInput(Context(), Token(), input), "Reset server input");
    bound_ = false;
    datagram_key_ = {};
    session_id_ = 0;
    nonce_ = NewNonce();
    hello_datagram_ = BuildHello(nonce_, hello_key_, hello_field_);
    sequence_at_bind_ = sample_sequence_;
    bind_start_ = now;
    last_hello_sent_ = 0;
    hello_sent_ = false;
    relay_sleep_ = false;
    generation_known_ = false;
    sleep_sequence_known_ = false;
}

// NOT_NOW yields an all-zero state whose vehicleId of 0 callers read as "no vehicle"; any other
// failure throws.
ModVehicleState RelayProvider::ReadVehicle() const {
    ModVehicleState vehicle{};
    vehicle.size = sizeof vehicle;
    const std::int32_t result = api_->ReadVehicle(Context(), &vehicle);
    if (result == QUARRIX_MOD_NOT_NOW) return ModVehicleState{};
    Check(result, "Read vehicle");
    return vehicle;
}

// Copies only the identifying fields. policyFlags and the policy values stay zero for the caller
// to fill in.
ModOwnerPolicy RelayProvider::OwnerPolicyFromVehicle(const ModVehicleState& vehicle) const {
    ModOwnerPolicy policy{};
    policy.size = sizeof policy;
    policy.sessionToken = vehicle.sessionToken;
    policy.worldEvents = vehicle.worldEvents;
    policy.vehicleEvents = vehicle.vehicleEvents;
    policy.vehicleId = vehicle.vehicleId;
    return policy;
}

void RelayProvider::ApplyPolicy(const ModOwnerPolicy& policy) const {
    Check(api_->ApplyOwnerPolicy(Context(), &policy), "Apply owner policy");
}

// Returns false on NOT_NOW, so callers leave their send timestamps unchanged and retry on a later
// tick.
bool RelayProvider::SendRelay(const Bytes& datagram) {
    const std::int32_t result =
        api_->SendRelayDatagram(Context(), Token(), datagram.data(), static_cast<std::uint32_t>(datagram.size()));
    if (result == QUARRIX_MOD_NOT_NOW) return false;
    Check(result, "Send relay datagram");
    return true;
}

// snapshot_ is stored before the switch, so Fail and later calls see the newest session token.
void RelayProvider::OnSessionEvent(std::uint32_t event, const ModSessionInfo& session) {
    snapshot_ = session;
    switch (event) {
        case QUARRIX_MOD_EVENT_SESSION_START:
            ResetSession();
            // Zeroes every counter, including the diagnostic ones that ResetSession leaves alone.
            counters_ = {};
            last_owner_diagnostic_ = 0;
            owner_diagnostic_logged_ = false;
            Log(0, "Session begin: waiting for authenticated HELLO key");
            break;
        case QUARRIX_MOD_EVENT_SESSION_END:
            Log(0, "Session end: " + Decimal(counters_.sent) + " relay states, " + Decimal(counters_.rebinds) +
                       " rebinds");
            ResetSession();
            break;
        case QUARRIX_MOD_EVENT_WORLD_UNLOADED:
            world_loaded_ = false;
            ResetWorldState();
            break;
        case QUARRIX_MOD_EVENT_WORLD_LOADED:
            world_loaded_ = true;
            ResetWorldState();
            Log(0, std::string("World loaded: ") + session.mapName);
            break;
        case QUARRIX_MOD_EVENT_VEHICLE_ASSIGNED: {
            ResetWorldState();
            last_contact_ = Now();
            next_sample_ = 0.0;
            const ModVehicleState vehicle = ReadVehicle();
            // The policy is applied only after the HELLO key has been read and while a vehicle is
            // present. Only the asleep field is flagged, and it is set to 0.
            if (hello_key_read_ && vehicle.vehicleId != 0) {
                ModOwnerPolicy policy = OwnerPolicyFromVehicle(vehicle);
                policy.policyFlags = QUARRIX_POLICY_ASLEEP;
                policy.asleep = 0;
                ApplyPolicy(policy);
            }
            Log(0, "Owned vehicle " + Decimal(session.vehicleId) + " spawned");
            break;
        }
        case QUARRIX_MOD_EVENT_VEHICLE_LOST:
            ResetWorldState();
            break;
        default:
            break;
    }
}

// Runs only while loading the world or ready, and never after Fail. The order is: read the HELLO
// key once, open the relay, send or resend HELLO, drain received datagrams, send a keep-alive,
// check the time-outs, release readiness, then log statistics. Exceptions propagate to the caller.
void RelayProvider::OnSessionTick(const ModSessionInfo& session) {
    snapshot_ = session;
    if (failed_ ||
        (session.connectionState != kConnectionLoadingWorld && session.connectionState != kConnectionReady)) {
        return;
    }
    const std::uint64_t now = Now();
    // Unsigned difference: once a reset notice is recorded, the session fails if more than 2000 ms
    // pass.
    if (reset_notice_ != 0 && now - reset_notice_ > kResetNoticeMs) {
        throw std::runtime_error("server reset this session without a replacement world (possible kick or ban)");
    }
    // The key text is wiped on both the success and the throwing path. Binding begins in the same
    // tick.
    if (!hello_key_read_) {
        char text[kHelloKeyBuffer] = {};
        const std::int32_t result = api_->ReadHelloKey(Context(), Token(), text, sizeof text);
        if (result == QUARRIX_MOD_NOT_NOW) return;
        Check(result, "Read HELLO key");
        try {
            hello_key_ = DecodeHelloKey(text);
        } catch (...) {
            SecureWipe(text, sizeof text);
            throw;
        }
        SecureWipe(text, sizeof text);
        hello_key_read_ = true;
        BeginBind(now);
    }
    const std::uint32_t port = RelayPortFor(session, relay_port_);
    if (!relay_opened_) {
        const std::int32_t result = api_->OpenRelay(Context(), Token(), port);
        if (result == QUARRIX_MOD_NOT_NOW) return;
        Check(result, "Open relay");
        relay_opened_ = true;
        Log(0, std::string("Binding relay at ") + session.peerAddress + ":" + Decimal(port));
    }
    // HELLO goes out immediately on the first pass, then again every bind_retry_ms_ (500 by
    // default) until a BindReply binds. A send deferred with NOT_NOW records nothing, so the next
    // tick tries again.
    if (!bound_ && (!hello_sent_ || now - last_hello_sent_ >= bind_retry_ms_) && SendRelay(hello_datagram_)) {
        last_hello_sent_ = now;
        hello_sent_ = true;
    }
    // Read once per tick, so every datagram in the loop sees the same vehicle state.
    const ModVehicleState vehicle = ReadVehicle();
    std::uint8_t buffer[QUARRIX_MOD_RELAY_DATAGRAM_LIMIT];
    for (int count = 0; count < kDatagramsPerTick; ++count) {
        std::uint32_t received = 0;
        const std::int32_t result = api_->ReceiveRelay(Context(), Token(), buffer, sizeof buffer, &received);
        if (result == QUARRIX_MOD_NOT_NOW) break;
        Check(result, "Receive relay");
        // Before binding no key is passed, so tagged kinds parse as invalid and only untagged
        // replies can get through.
        const RelayMessage message = ParseRelayDatagram(buffer, received, bound_ ? &datagram_key_ : nullptr);
        if (!message.valid) {
            ++counters_.rejected;
            continue;
        }
        ++counters_.replies;
        // TakeDatagram returns false after a rebind, and the loop stops so datagrams of the old
        // binding are not handled.
        if (!TakeDatagram(message, vehicle)) break;
    }
    // next_keep_alive_ is 0 after BeginBind, so the first keep-alive follows the bind at once;
    // after that, one goes out every 1000 ms.
    if (bound_ && now >= next_keep_alive_ && SendRelay(BuildKeepAlive(session_id_, datagram_key_))) {
        next_keep_alive_ = now + kKeepAliveMs;
    }
    // The bind gets three time-outs counted from bind_start_, which is 15000 ms with the default
    // timeout_ms_ of 5000. Each BeginBind restarts that count.
    if (!bound_ && now - bind_start_ > 3ull * timeout_ms_) {
        throw std::runtime_error("relay bind timed out; check relay port and authenticated game session");
    }
    // Counted from bound_at_. tuning_ is cleared by BeginBind, so every new binding has to receive
    // tuning again.
    if (bound_ && !tuning_.received && now - bound_at_ > timeout_ms_) {
        throw std::runtime_error(
            "Server did not provide authenticated jump settings; server tuning support is required");
    }
    // last_contact_ is refreshed by the bind reply, by accepted acknowledgements and sleep states,
    // and by vehicle assignment. Silence while a vehicle is owned starts a rebind instead of
    // failing the session.
    if (bound_ && vehicle.vehicleId != 0 && now - last_contact_ > timeout_ms_) {
        ++counters_.rebinds;
        Log(1, "Relay acknowledgement timeout; rebinding");
        BeginBind(now);
    }
    // Released at most once per session, and only while the world is still loading, after binding,
    // tuning, applied movement and a loaded world, and not before readiness_deadline_.
    if (bound_ && tuning_.received && movement_applied_ && world_loaded_ && !readiness_released_ &&
        now >= readiness_deadline_ && session.connectionState == kConnectionLoadingWorld) {
        Check(api_->ReleaseReadiness(Context(), Token(), 1, static_cast<std::int32_t>(kRelayReadinessCode)),
              "Release readiness");
        readiness_released_ = true;
        Log(0, "session bootstrap ready");
    }
    if (now - last_statistics_ >= kStatisticsMs) LogStatistics();
}

// Returns false only for a rebind request; every other outcome lets the receive loop continue.
bool RelayProvider::TakeDatagram(const RelayMessage& message, const ModVehicleState& vehicle) {
    const std::uint64_t now = Now();
    const auto kind = static_cast<RelayKind>(message.kind);
    if (kind == RelayKind::BindReply) {
        // Only an answer to this bind's HELLO: ignored while bound, dropped
        // before the HELLO went out. The socket takes datagrams from the
        // address and port the HELLO went to alone.
        if (bound_) return true;
        if (!hello_sent_) {
            ++counters_.rejected;
            return true;
        }
        session_id_ = message.session_id;
        datagram_key_ = message.datagram_key;
        tick_rate_ = message.tick_rate;
        last_contact_ = now;
        bound_at_ = now;
        bound_ = true;
        hello_datagram_.clear();
        Log(0, "Relay bound; server tick rate " + Decimal(tick_rate_));
        return true;
    }
    if (!bound_ || message.session_id != session_id_) {
        ++counters_.rejected;
        return true;
    }
    // Kinds numbered 13 and above skip the sequence check and do not refresh last_contact_.
    if (message.kind >= static_cast<std::uint8_t>(RelayKind::InputTuningEnergy)) {
        ApplyServerTuning(message);
        return true;
    }
    // A message that fails IsSequenceNewer against the current sample sequence is counted as
    // rejected before a rebind or sleep state can act on it.
    if (!IsSequenceNewer(sample_sequence_, message.sequence)) {
        ++counters_.rejected;
        return true;
    }
    if (kind == RelayKind::RebindRequest) {
        ++counters_.rebinds;
        Log(1, "Server requested relay rebind");
        BeginBind(now);
        return false;
    }
    // Both acknowledgements and sleep states count as contact, but only a sleep state changes
    // anything further here.
    last_contact_ = now;
    if (kind == RelayKind::SleepState) ApplySleepState(message, vehicle);
    return true;
}

// Resets the 5000 ms statistics timer. The diagnostic totals are logged only when the diagnostics
// setting is 1.
void RelayProvider::LogStatistics() {
    last_statistics_ = Now();
    Log(0, "Relay sent=" + Decimal(counters_.sent) + " replies=" + Decimal(counters_.replies) +
               " rejected=" + Decimal(counters_.rejected) + " rebinds=" + Decimal(counters_.rebinds));
    if (!diagnostics_) return;
    Log(0, "Diagnostic totals owner_motion=" + Decimal(counters_.owner_motion) +
               " forced_poses=" + Decimal(counters_.forced_poses) + " dock_changes=" + Decimal(counters_.dock_changes) +
               " sleep_changes=" + Decimal(counters_.sleep_changes) +
               " lock_changes=" + Decimal(counters_.lock_changes));
}

}  // namespace quarrix::client::relay
