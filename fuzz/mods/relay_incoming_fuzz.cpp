// Every game packet of a relay session passes the relay provider first: any
// bytes on route 1 (a TCP frame) or 2 (a datagram) are taken over and
// delivered in bounded pieces, or end the session with a text; never a crash.
// The first byte chooses the route, the rest is the packet. The host table is
// the target's own: it keeps what the provider delivers and fails.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "mods/mod_api.h"
#include "mods/relay/relay_query.h"

namespace {

struct Host {
    std::size_t delivered_bytes = 0;  // what the provider handed back
    bool failed = false;
};
Host host;

Host& Of(ModHostContext*) {
    return host;
}

std::int32_t CopyText(const char* text, char* buffer, std::uint32_t capacity) {
    const std::size_t length = std::strlen(text);
    if (buffer == nullptr || capacity <= length) return QUARRIX_MOD_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text, length + 1);
    return QUARRIX_MOD_OK;
}

ModHostApi MakeApi() {
    ModHostApi api{};
    api.size = sizeof api;
    api.api = QUARRIX_MOD_API_VERSION;
    api.Log = [](ModHostContext*, std::int32_t, const char*) {};
    api.ReadSetting = [](ModHostContext*, const char*, const char* fallback, char* buffer, std::uint32_t capacity) {
        return CopyText(fallback, buffer, capacity);
    };
    api.DeliverGamePacket = [](ModHostContext* c, std::uint64_t, std::uint32_t route, const std::uint8_t* data,
                               std::uint32_t size) {
        if (data == nullptr || size == 0 || (route != 1 && route != 2 && route != 4)) __builtin_trap();
        Of(c).delivered_bytes += size;
        return QUARRIX_MOD_OK;
    };
    api.ReadMovementDefaults = [](ModHostContext*, ModMovementTuning* out) {
        *out = ModMovementTuning{};
        out->size = sizeof *out;
        return QUARRIX_MOD_OK;
    };
    api.ConfigureMovement = [](ModHostContext*, std::uint64_t, const ModMovementTuning*) { return QUARRIX_MOD_OK; };
    api.FailSession = [](ModHostContext* c, std::uint64_t, const char* text) {
        if (text == nullptr || text[0] == '\0') __builtin_trap();
        Of(c).failed = true;
        return QUARRIX_MOD_OK;
    };
    return api;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static ModHostApi api = MakeApi();
    static ModInfo info = [] {
        ModInfo i{};
        i.size = sizeof i;
        quarrix::client::BuiltInRelayQuery(QUARRIX_MOD_API_VERSION, &i);
        if (i.initialize(i.userData, &api) != 0) __builtin_trap();
        return i;
    }();
    ModSessionInfo session{};
    session.size = sizeof session;
    session.sessionToken = 1;
    session.connectionState = 7;
    session.hostTime = 1000;
    info.onSessionEvent(info.userData, QUARRIX_MOD_EVENT_SESSION_START, &session);
    host = {};
    const std::uint32_t route = data[0] % 2 == 0 ? 2 : 1;
    const std::uint32_t length = static_cast<std::uint32_t>(size - 1);
    const std::int32_t result = info.onIncomingPacket(info.userData, route, length == 0 ? nullptr : data + 1, length);
    if (result == 1) {
        if (host.failed) __builtin_trap();
    } else if (result != 2 || !host.failed) {
        __builtin_trap();
    }
    return 0;
}
