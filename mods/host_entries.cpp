// The host entries of the mod interface: the table each mod gets, the common
// prologue every entry runs (context, thread, failed mod), and the entries.
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "mods/mod_host_impl.h"
#include "mods/movement_tuning.h"
#include "session/game_session.h"
#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::client {
namespace {

using ModRecord = ModHost::Impl::ModRecord;

// Packet payloads handed to SendGamePacket and DeliverGamePacket may hold at most this many bytes,
// and it is also the largest receive buffer ReceiveRelay accepts. It equals the largest value an
// unsigned 16-bit field can hold.
constexpr std::uint32_t kLargestGamePacket = 65535;
// Ports must lie from 1 up to this bound, so the cast to std::uint16_t in EntryOpenRelay never
// truncates.
constexpr std::uint32_t kHighestPort = 65535;
// Overlay positions lie from -32768 to 32768 inclusive, and FillRect sizes from 0 to 32768. At the
// extremes, x = 32768 with width = 32768 gives a right edge of 65535, which still fits
// std::int32_t.
constexpr std::int32_t kCoordinateLimit = 32768;
// Fonts 0..3 and colours 0..255 are checked before their casts to ui::UiFont and std::uint8_t, so
// neither cast changes the value.
constexpr std::uint32_t kHighestFont = 3;
constexpr std::uint32_t kHighestColour = 255;
// The three input scales of ConfigureServerInput each lie in 0.1..5. Its limit, and the smoothing
// value, lie in 0..95.
constexpr float kLowestInputScale = 0.1f;
constexpr float kHighestInputScale = 5.0f;
constexpr float kHighestInputLimit = 95.0f;
// Both coast values of ConfigureHorizontalCoast lie in 0.5..20, and each missile fuel cost in
// 0..100. All bounds are inclusive.
constexpr float kLowestCoast = 0.5f;
constexpr float kHighestCoast = 20.0f;
constexpr float kHighestFuelCost = 100.0f;

// A context is the address of the mod's own ModRecord, stored by FillApi, so casting it back is
// valid only for contexts taken from a table FillApi filled.
ModRecord* RecordOf(ModHostContext* context) {
    return reinterpret_cast<ModRecord*>(context);
}

// The prologue and the exception rule of every entry but Log: a null context
// answers 1, another thread or a failed mod 3; an exception inside the entry
// answers 4, a standard one logged as an error line under the caller's id.
template <class Body>
std::int32_t RunEntry(ModHostContext* context, Body&& body) noexcept {
    if (context == nullptr) return QUARRIX_MOD_INVALID;
    ModRecord& record = *RecordOf(context);
    ModHost::Impl& host = *record.host;
    // The failed check sits here, ahead of every body, so a failed mod gets 3 from every entry.
    // EntryLog leaves out this check, so such a mod can still log.
    if (std::this_thread::get_id() != host.ownerThread || record.failed) return QUARRIX_MOD_REFUSED;
    try {
        return body(record, host);
    } catch (const std::exception& error) {
        // Logging may throw in turn; this inner catch keeps the function noexcept, since an
        // escaping exception would call std::terminate.
        try {
            host.Log(record.id, kModLogError, error.what());
        } catch (...) {
        }
    } catch (...) {
    }
    // This is reached only after a caught exception. A non-standard exception answers 4 without
    // any log line.
    return QUARRIX_MOD_HOST_FAILURE;
}

// Texts the host copies out: null buffer or no room answers 1; otherwise the
// buffer starts empty, and a text that does not fit with its NUL answers 5.
std::int32_t CopyOut(const std::string& text, char* buffer, std::uint32_t capacity) {
    // Example: for "abc" (3 bytes), capacity 3 answers 5 with an empty buffer, while capacity 4
    // copies all four bytes including the NUL.
    if (buffer == nullptr || capacity == 0) return QUARRIX_MOD_INVALID;
    // The buffer is emptied before the size test, so a caller that gets 5 still holds a
    // terminated, empty string.
    buffer[0] = '\0';
    if (text.size() >= capacity) return QUARRIX_MOD_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return QUARRIX_MOD_OK;
}

// Log has no result code. A null context or a call from another thread drops the text silently.
// The text passes through CopySdkString with the general text limit.
void EntryLog(ModHostContext* context, std::int32_t level, const char* text) noexcept {
    if (context == nullptr) return;
    ModRecord& record = *RecordOf(context);
    if (std::this_thread::get_id() != record.host->ownerThread) return;
    try {
        record.host->Log(record.id, level, CopySdkString(text, QUARRIX_MOD_TEXT_LIMIT));
    } catch (...) {
    }
}

// The key, copied with the setting-key limit, is looked up in the mod's own settings map. A
// missing key falls back to defaultValue. Either way CopyOut applies, so an over-long value
// answers 5 and leaves an empty buffer.
std::int32_t EntryReadSetting(ModHostContext* context, const char* key, const char* defaultValue, char* buffer,
                              std::uint32_t capacity) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl&) {
        const std::string name = CopySdkString(key, QUARRIX_MOD_SETTING_KEY_LIMIT);
        const auto found = record.settings.find(name);
        const std::string value =
            found != record.settings.end() ? found->second : CopySdkString(defaultValue, QUARRIX_MOD_TEXT_LIMIT);
        return CopyOut(value, buffer, capacity);
    });
}

// The session-caller test of an entry of the session family; `code` is what
// a failing test answers (3, or 2 for four of the configure entries).
#define QUARRIX_REQUIRE_SESSION_CALLER(code) \
    if (!host.IsSessionCaller(record, token)) return code

// Both bounds are inclusive, and the std::isfinite test makes NaN and infinities fail. For
// example, InRange(0.1f, 0.1f, 5.0f) is true.
bool InRange(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

bool WithinCoordinateLimit(std::int32_t value) {
    return value >= -kCoordinateLimit && value <= kCoordinateLimit;
}

// Any mod may call this, even with no session. The size test turns away a record built for another
// layout before the whole struct is overwritten.
std::int32_t EntryReadSession(ModHostContext* context, ModSessionInfo* out) noexcept {
    return RunEntry(context, [&](ModRecord&, ModHost::Impl& host) {
        if (out == nullptr || out->size != sizeof(ModSessionInfo)) return QUARRIX_MOD_INVALID;
        *out = host.SessionInfo();
        return QUARRIX_MOD_OK;
    });
}

// Answers 2 while there is no active session, no owner present, or no own vehicle (id 0). The
// record is left untouched in that case.
std::int32_t EntryReadVehicle(ModHostContext* context, ModVehicleState* out) noexcept {
    return RunEntry(context, [&](ModRecord&, ModHost::Impl& host) {
        if (out == nullptr || out->size != sizeof(ModVehicleState)) return QUARRIX_MOD_INVALID;
        if (!host.sessionActive || !host.ownerPresent || host.session.OwnVehicleId() == 0) return QUARRIX_MOD_NOT_NOW;
        *out = host.VehicleState(nullptr);
        return QUARRIX_MOD_OK;
    });
}

// The count is written before the capacity test, so a mod can call first with null records and
// capacity 0 to learn the count, then again with room. With 5 entities and capacity 3, it sets
// *count = 5, answers 5 and writes no record. Records follow the iteration order of Entities().
std::int32_t EntryCopyEntities(ModHostContext* context, ModEntityRecord* records, std::uint32_t capacity,
                               std::uint32_t* count) noexcept {
    return RunEntry(context, [&](ModRecord&, ModHost::Impl& host) {
        if (count == nullptr || (records == nullptr && capacity != 0)) return QUARRIX_MOD_INVALID;
        const auto& entities = host.session.World().Entities();
        *count = static_cast<std::uint32_t>(entities.size());
        if (capacity < entities.size()) return QUARRIX_MOD_BUFFER_TOO_SMALL;
        std::size_t index = 0;
        for (const auto& [id, entity] : entities) records[index++] = host.EntityRecord(entity);
        return QUARRIX_MOD_OK;
    });
}

// All six coordinates must be finite and skipBody not negative; its value is widened to the 64-bit
// body id given to CastSegment. Without a prediction world there is nothing to trace, so it
// answers 2.
std::int32_t EntryJumpSupportTrace(ModHostContext* context, const float* from, const float* to, std::int32_t skipBody,
                                   ModTraceResult* out) noexcept {
    return RunEntry(context, [&](ModRecord&, ModHost::Impl& host) {
        if (out == nullptr || out->size != sizeof(ModTraceResult) || from == nullptr || to == nullptr) {
            return QUARRIX_MOD_INVALID;
        }
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(from[i]) || !std::isfinite(to[i])) return QUARRIX_MOD_INVALID;
        }
        if (skipBody < 0) return QUARRIX_MOD_INVALID;
        Prediction* world = host.session.GetPrediction();
        if (world == nullptr) return QUARRIX_MOD_NOT_NOW;
        const physics::SegmentHit hit = world->CastSegment({from[0], from[1], from[2]}, {to[0], to[1], to[2]},
                                                           static_cast<std::uint64_t>(skipBody), 0);
        *out = ModTraceResult{};
        // Value-initialising the result just above cleared size, so it is set back here before the
        // fields are filled. bodyId below keeps only the low 32 bits of the body hit.
        out->size = sizeof(ModTraceResult);
        out->hit = hit.hit ? 1 : 0;
        out->bodyId = static_cast<std::uint32_t>(hit.body);
        out->point[0] = hit.point.x;
        out->point[1] = hit.point.y;
        out->point[2] = hit.point.z;
        out->normal[0] = hit.normal.x;
        out->normal[1] = hit.normal.y;
        out->normal[2] = hit.normal.z;
        out->fraction = hit.fraction;
        return QUARRIX_MOD_OK;
    });
}

// Only the current session caller may read the key. An empty key answers 2 rather than copying an
// empty text.
std::int32_t EntryReadHelloKey(ModHostContext* context, std::uint64_t token, char* buffer,
                               std::uint32_t capacity) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        const std::string& key = host.session.ConnectionOf().SessionKey();
        if (key.empty()) return QUARRIX_MOD_NOT_NOW;
        return CopyOut(key, buffer, capacity);
    });
}

// Only routes 1, 2 and 3 are sent; route 4 and any other value answer 1. Route 3 goes out through
// SendReliable with false as its second argument.
std::int32_t EntrySendGamePacket(ModHostContext* context, std::uint64_t token, std::uint32_t route,
                                 const std::uint8_t* data, std::uint32_t size) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        if (data == nullptr || size == 0 || size > kLargestGamePacket) return QUARRIX_MOD_INVALID;
        if (route != QUARRIX_MOD_ROUTE_TCP && route != QUARRIX_MOD_ROUTE_DATAGRAM &&
            route != QUARRIX_MOD_ROUTE_ORDERED) {
            return QUARRIX_MOD_INVALID;
        }
        net::Connection& connection = host.session.ConnectionOf();
        const std::span<const std::uint8_t> bytes(data, size);
        if (route == QUARRIX_MOD_ROUTE_TCP) {
            connection.SendTcp(bytes);
        } else if (route == QUARRIX_MOD_ROUTE_DATAGRAM) {
            connection.SendUdp(bytes);
        } else {
            connection.SendReliable(bytes, false);
        }
        return QUARRIX_MOD_OK;
    });
}

// Unlike SendGamePacket, this function passes route to DeliverRaw without checking it.
std::int32_t EntryDeliverGamePacket(ModHostContext* context, std::uint64_t token, std::uint32_t route,
                                    const std::uint8_t* data, std::uint32_t size) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        if (data == nullptr || size == 0 || size > kLargestGamePacket) return QUARRIX_MOD_INVALID;
        host.session.ConnectionOf().DeliverRaw(route, std::span<const std::uint8_t>(data, size));
        return QUARRIX_MOD_OK;
    });
}

// This needs only the session-provider record, with no token and no active session. A provider can
// therefore read the defaults before a session starts. The baseline is built on first use.
std::int32_t EntryReadMovementDefaults(ModHostContext* context, ModMovementTuning* out) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        if (&record != host.sessionMod) return QUARRIX_MOD_REFUSED;
        if (out == nullptr || out->size != sizeof(ModMovementTuning)) return QUARRIX_MOD_INVALID;
        FillMovementDefaults(host.MovementBaseline(), *out);
        return QUARRIX_MOD_OK;
    });
}

// ConfigureMovementRecord checks the tuning against the baseline and fills the session record. Any
// code other than 0 is returned as it is, and then nothing is applied to the session.
std::int32_t EntryConfigureMovement(ModHostContext* context, std::uint64_t token,
                                    const ModMovementTuning* tuning) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        if (tuning == nullptr || tuning->size != sizeof(ModMovementTuning)) return QUARRIX_MOD_INVALID;
        net::PhysicsSessionRecord configured;
        const std::int32_t checked = ConfigureMovementRecord(host.MovementBaseline(), *tuning, configured);
        if (checked != QUARRIX_MOD_OK) return checked;
        host.session.ApplyVehicleParameters(configured);
        return QUARRIX_MOD_OK;
    });
}

// ready must be 0 or 1, and value must not be negative, so its cast to std::uint32_t keeps the
// number.
std::int32_t EntryReleaseReadiness(ModHostContext* context, std::uint64_t token, std::uint32_t ready,
                                   std::int32_t value) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        if (ready > 1 || value < 0) return QUARRIX_MOD_INVALID;
        host.session.ConnectionOf().ReleaseReadiness(ready == 1, static_cast<std::uint32_t>(value));
        return QUARRIX_MOD_OK;
    });
}

// The token travels inside the record, so the session-caller test is written out here instead of
// using the macro. The event counts and the vehicle id must match the host's current ones. A
// policy built for an earlier world or vehicle therefore answers 3.
std::int32_t EntryApplyOwnerPolicy(ModHostContext* context, const ModOwnerPolicy* policy) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        if (policy == nullptr || policy->size != sizeof(ModOwnerPolicy)) return QUARRIX_MOD_INVALID;
        if (!host.IsSessionCaller(record, policy->sessionToken)) return QUARRIX_MOD_REFUSED;
        if (policy->worldEvents != host.worldEvents || policy->vehicleEvents != host.vehicleEvents ||
            policy->vehicleId != static_cast<std::uint32_t>(host.session.OwnVehicleId())) {
            return QUARRIX_MOD_REFUSED;
        }
        const Prediction* prediction = host.session.GetPrediction();
        const std::optional<physics::BodyState> body = prediction != nullptr ? prediction->OwnerBody() : std::nullopt;
        // The identity checks above run first, so a stale policy answers 3 even when no owner body
        // exists. Only a current policy can get 2 here.
        if (!host.ownerPresent || !body) return QUARRIX_MOD_NOT_NOW;
        OwnerPolicy correction;
        // OwnerPolicyFromRecord receives the body's present velocity along with the record. Its
        // own code is returned unchanged, and then no correction is applied.
        const std::int32_t checked = OwnerPolicyFromRecord(*policy, body->velocity, correction);
        if (checked != QUARRIX_MOD_OK) return checked;
        host.session.ApplyOwnerPolicy(correction);
        return QUARRIX_MOD_OK;
    });
}

// A second open while the socket is open answers 1 rather than replacing it. If the peer address
// does not parse as IPv4, the call answers 2. Otherwise the socket's own result is returned.
std::int32_t EntryOpenRelay(ModHostContext* context, std::uint64_t token, std::uint32_t port) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        if (port == 0 || port > kHighestPort || host.modSocket.IsOpen()) return QUARRIX_MOD_INVALID;
        const std::optional<Ipv4Address> address = ParseIpv4(host.session.ConnectionOf().PeerAddress());
        if (!address) return QUARRIX_MOD_NOT_NOW;
        return host.modSocket.Open(*address, static_cast<std::uint16_t>(port));
    });
}

// At most QUARRIX_MOD_RELAY_DATAGRAM_LIMIT bytes go out per datagram. A closed socket answers 2.
std::int32_t EntrySendRelayDatagram(ModHostContext* context, std::uint64_t token, const std::uint8_t* data,
                                    std::uint32_t size) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        if (data == nullptr || size == 0 || size > QUARRIX_MOD_RELAY_DATAGRAM_LIMIT) return QUARRIX_MOD_INVALID;
        if (!host.modSocket.IsOpen()) return QUARRIX_MOD_NOT_NOW;
        return host.modSocket.Send(data, size);
    });
}

// The capacity must be at least the datagram limit, so any datagram within the limit fits, and at
// most kLargestGamePacket. received is zeroed before the socket test, so it reads 0 after a
// NOT_NOW answer.
std::int32_t EntryReceiveRelay(ModHostContext* context, std::uint64_t token, std::uint8_t* buffer,
                               std::uint32_t capacity, std::uint32_t* received) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        if (buffer == nullptr || received == nullptr || capacity < QUARRIX_MOD_RELAY_DATAGRAM_LIMIT ||
            capacity > kLargestGamePacket) {
            return QUARRIX_MOD_INVALID;
        }
        *received = 0;
        if (!host.modSocket.IsOpen()) return QUARRIX_MOD_NOT_NOW;
        return host.modSocket.Receive(buffer, capacity, *received);
    });
}

// Only the record stored as overlayMod may draw, and no other record. The text is cut to the
// general text limit before drawing.
std::int32_t EntryDrawText(ModHostContext* context, std::int32_t x, std::int32_t y, std::uint32_t font,
                           std::uint32_t colour, const char* text) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        if (&record != host.overlayMod) return QUARRIX_MOD_REFUSED;
        if (font > kHighestFont || colour > kHighestColour || !WithinCoordinateLimit(x) || !WithinCoordinateLimit(y)) {
            return QUARRIX_MOD_INVALID;
        }
        const std::string line = CopySdkString(text, QUARRIX_MOD_TEXT_LIMIT);
        host.overlayCanvas->DrawText(*host.overlayResources, static_cast<ui::UiFont>(font), x, y, line,
                                     static_cast<std::uint8_t>(colour));
        return QUARRIX_MOD_OK;
    });
}

// The rectangle is passed as inclusive corners. Example: x = 10, width = 5 gives columns 10..14. A
// width of 0 gives a right edge one column left of x.
std::int32_t EntryFillRect(ModHostContext* context, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, std::uint32_t colour) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        if (&record != host.overlayMod) return QUARRIX_MOD_REFUSED;
        if (colour > kHighestColour || width < 0 || width > kCoordinateLimit || height < 0 ||
            height > kCoordinateLimit || !WithinCoordinateLimit(x) || !WithinCoordinateLimit(y)) {
            return QUARRIX_MOD_INVALID;
        }
        host.overlayCanvas->FillRect({x, y, x + width - 1, y + height - 1}, static_cast<std::uint8_t>(colour));
        return QUARRIX_MOD_OK;
    });
}

// A name holding '/', '\\' or ':' is refused, so it can only name a resource, never a path. The
// bitmap is drawn at scale 1 with its first pixel as the colour key.
std::int32_t EntryDrawImage(ModHostContext* context, const char* name, std::int32_t x, std::int32_t y) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        if (&record != host.overlayMod) return QUARRIX_MOD_REFUSED;
        if (!WithinCoordinateLimit(x) || !WithinCoordinateLimit(y)) return QUARRIX_MOD_INVALID;
        const std::string image = CopySdkString(name, QUARRIX_MOD_IMAGE_NAME_LIMIT);
        if (image.find_first_of("/\\:") != std::string::npos) return QUARRIX_MOD_INVALID;
        const assets::Bitmap& bitmap = host.overlayResources->GetBitmap(image);
        host.overlayCanvas->DrawBitmap(bitmap, x, y, 0, 1.0f, ui::kBitmapKeyFirstPixel);
        return QUARRIX_MOD_OK;
    });
}

// The reason is cut to the fail-text limit, logged as an error under the mod's id, and then handed
// to the connection's Fail.
std::int32_t EntryFailSession(ModHostContext* context, std::uint64_t token, const char* text) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        const std::string reason = CopySdkString(text, QUARRIX_MOD_FAIL_TEXT_LIMIT);
        host.Log(record.id, kModLogError, reason);
        host.session.ConnectionOf().Fail(reason);
        return QUARRIX_MOD_OK;
    });
}

// A failed session-caller test answers 2 here instead of 3. All four values are checked before any
// is stored, so one bad value leaves host.serverInput fully unchanged.
std::int32_t EntryConfigureServerInput(ModHostContext* context, std::uint64_t token, const float* values) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_NOT_NOW);
        if (values == nullptr) return QUARRIX_MOD_INVALID;
        for (int i = 0; i < 3; ++i) {
            if (!InRange(values[i], kLowestInputScale, kHighestInputScale)) return QUARRIX_MOD_INVALID;
        }
        if (!InRange(values[3], 0.0f, kHighestInputLimit)) return QUARRIX_MOD_INVALID;
        ServerInputTuning& tuning = host.serverInput;
        tuning.scale = values[0];
        tuning.scout_scale = values[1];
        tuning.second_scale = values[2];
        tuning.limit = values[3];
        return QUARRIX_MOD_OK;
    });
}

// Smoothing shares the 0..95 range of the input limit and is stored in host.serverInput as well.
std::int32_t EntryConfigureHorizontalSmoothing(ModHostContext* context, std::uint64_t token, float value) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_NOT_NOW);
        if (!InRange(value, 0.0f, kHighestInputLimit)) return QUARRIX_MOD_INVALID;
        host.serverInput.horizontal_smoothing = value;
        return QUARRIX_MOD_OK;
    });
}

// Values are read for every slot of BomberTuning. The first four have a lower bound of 1, the rest
// 0, with upper bounds from kHighest; for example values[3] = 5000 passes and 5000.5 fails. On
// failure the local copy is dropped and the session is not touched.
std::int32_t EntryConfigureBomberTuning(ModHostContext* context, std::uint64_t token, const float* values) noexcept {
    // Speed, height, radius, range from 1; acceleration, strafe, thrust, drag from 0.
    static constexpr float kHighest[8] = {500.0f, 500.0f, 500.0f, 5000.0f, 2000.0f, 2000.0f, 500.0f, 500.0f};
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_NOT_NOW);
        if (values == nullptr) return QUARRIX_MOD_INVALID;
        BomberTuning tuning{};
        for (std::size_t i = 0; i < tuning.size(); ++i) {
            if (!InRange(values[i], i < 4 ? 1.0f : 0.0f, kHighest[i])) return QUARRIX_MOD_INVALID;
            tuning[i] = values[i];
        }
        host.session.SetBomberTuning(tuning);
        return QUARRIX_MOD_OK;
    });
}

// Both values are checked before either is passed on, so the session sees the pair or nothing.
std::int32_t EntryConfigureHorizontalCoast(ModHostContext* context, std::uint64_t token, float tank,
                                           float scout) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_NOT_NOW);
        if (!InRange(tank, kLowestCoast, kHighestCoast) || !InRange(scout, kLowestCoast, kHighestCoast)) {
            return QUARRIX_MOD_INVALID;
        }
        host.session.SetCoastTuning({tank, scout});
        return QUARRIX_MOD_OK;
    });
}

// enabled must be exactly 0 or 1. Any larger value answers 1 rather than counting as true.
std::int32_t EntryConfigureBomberAvailability(ModHostContext* context, std::uint64_t token,
                                              std::uint32_t enabled) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        if (enabled > 1) return QUARRIX_MOD_INVALID;
        host.session.SetBomberAvailable(enabled == 1);
        return QUARRIX_MOD_OK;
    });
}

// Each of the three costs must be finite and within 0..100, or the call answers 1 and sets
// nothing.
std::int32_t EntryConfigureMissileFuelCosts(ModHostContext* context, std::uint64_t token, float first, float second,
                                            float third) noexcept {
    return RunEntry(context, [&](ModRecord& record, ModHost::Impl& host) {
        QUARRIX_REQUIRE_SESSION_CALLER(QUARRIX_MOD_REFUSED);
        for (const float cost : {first, second, third}) {
            if (!InRange(cost, 0.0f, kHighestFuelCost)) return QUARRIX_MOD_INVALID;
        }
        host.session.SetMissileFuelCosts({first, second, third});
        return QUARRIX_MOD_OK;
    });
}

#undef QUARRIX_REQUIRE_SESSION_CALLER

}  // namespace

// The table is cleared and then filled with the version, build id and every entry. Its context is
// the record's own address, so the record must stay at the same address for as long as the mod
// uses this table.
void ModHost::Impl::FillApi(ModRecord& record) {
    ModHostApi& api = record.api;
    api = ModHostApi{};
    api.size = sizeof(ModHostApi);
    api.api = QUARRIX_MOD_API_VERSION;
    api.build = kSdkBuildId;
    api.context = reinterpret_cast<ModHostContext*>(&record);
    api.Log = EntryLog;
    api.ReadSetting = EntryReadSetting;
    api.ReadSession = EntryReadSession;
    api.ReadVehicle = EntryReadVehicle;
    api.CopyEntities = EntryCopyEntities;
    api.JumpSupportTrace = EntryJumpSupportTrace;
    api.ReadHelloKey = EntryReadHelloKey;
    api.SendGamePacket = EntrySendGamePacket;
    api.DeliverGamePacket = EntryDeliverGamePacket;
    api.ReadMovementDefaults = EntryReadMovementDefaults;
    api.ConfigureMovement = EntryConfigureMovement;
    api.ReleaseReadiness = EntryReleaseReadiness;
    api.ApplyOwnerPolicy = EntryApplyOwnerPolicy;
    api.OpenRelay = EntryOpenRelay;
    api.SendRelayDatagram = EntrySendRelayDatagram;
    api.ReceiveRelay = EntryReceiveRelay;
    api.DrawText = EntryDrawText;
    api.FillRect = EntryFillRect;
    api.DrawImage = EntryDrawImage;
    api.FailSession = EntryFailSession;
    api.ConfigureServerInput = EntryConfigureServerInput;
    api.ConfigureBomberTuning = EntryConfigureBomberTuning;
    api.ConfigureHorizontalCoast = EntryConfigureHorizontalCoast;
    api.ConfigureHorizontalSmoothing = EntryConfigureHorizontalSmoothing;
    api.ConfigureBomberAvailability = EntryConfigureBomberAvailability;
    api.ConfigureMissileFuelCosts = EntryConfigureMissileFuelCosts;
}

// Every condition must hold: the host is not shut down, a session is active, the record is the
// session mod, the token matches, and the connection is neither Disconnected nor Failed. Because
// the token rises at each session start, a token from an earlier session fails.
bool ModHost::Impl::IsSessionCaller(const ModRecord& record, std::uint64_t token) const {
    const net::ConnectionState state = session.ConnectionOf().GetState();
    return !shutDown && sessionActive && &record == sessionMod && token == sessionToken &&
           state != net::ConnectionState::Disconnected && state != net::ConnectionState::Failed;
}

// The baseline is built from dataFolder on the first call and cached. Later calls return the same
// object without rebuilding it.
const net::PhysicsSessionRecord& ModHost::Impl::MovementBaseline() {
    if (!movementBaseline) movementBaseline = BuildMovementBaseline(dataFolder);
    return *movementBaseline;
}

// Once the socket is closed, OpenRelay's open check passes again, so a later open can succeed.
void ModHost::Impl::CloseModSocket() {
    modSocket.Close();
}

}  // namespace quarrix::client
