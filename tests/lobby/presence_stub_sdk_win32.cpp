// A stand-in for the presence SDK's library, built as "discord_partner_sdk.dll"
// beside the lobby tests: it exports the calls the client resolves, in the
// shapes lobby/presence_sdk.h reads them, and keeps what it was told. Two more
// exports let the test look inside: the state text of the last activity sent,
// and a join secret to hand to the client at its next RunCallbacks.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lobby/presence_sdk.h"

using quarrix::client::presence::FreeUserData;
using quarrix::client::presence::Handle;
using quarrix::client::presence::JoinCallback;
using quarrix::client::presence::Text;
using quarrix::client::presence::UpdateCallback;

namespace {

char g_state[64];
char g_building[64];
char g_pendingJoin[64];
JoinCallback g_join = nullptr;
void* g_joinUser = nullptr;
int g_clients = 0;

void Copy(char (&target)[64], Text text) {
    const std::size_t size = text.size < sizeof target - 1 ? text.size : sizeof target - 1;
    std::memcpy(target, text.ptr, size);
    target[size] = '\0';
}

}  // namespace

#define STUB_EXPORT extern "C" __declspec(dllexport)

STUB_EXPORT void Discord_RunCallbacks() {
    if (g_pendingJoin[0] != '\0' && g_join != nullptr) {
        Text secret{reinterpret_cast<const std::uint8_t*>(g_pendingJoin), std::strlen(g_pendingJoin)};
        g_join(secret, g_joinUser);
        g_pendingJoin[0] = '\0';
    }
}
STUB_EXPORT void Discord_Client_Init(Handle* client) {
    client->opaque = &g_clients;
    ++g_clients;
}
STUB_EXPORT void Discord_Client_Drop(Handle*) {
    --g_clients;
}
STUB_EXPORT void Discord_Client_SetApplicationId(Handle*, std::uint64_t) {}
STUB_EXPORT void Discord_Client_SetActivityJoinCallback(Handle*, JoinCallback callback, FreeUserData, void* user) {
    g_join = callback;
    g_joinUser = user;
}
STUB_EXPORT bool Discord_Client_RegisterLaunchCommand(Handle*, std::uint64_t, Text) {
    return true;
}
STUB_EXPORT void Discord_Client_UpdateRichPresence(Handle*, Handle*, UpdateCallback callback, FreeUserData,
                                                   void* user) {
    std::memcpy(g_state, g_building, sizeof g_state);
    Handle result{nullptr};
    callback(&result, user);
}
STUB_EXPORT void Discord_Client_ClearRichPresence(Handle*) {
    g_state[0] = '\0';
}
STUB_EXPORT void Discord_Activity_Init(Handle*) {
    g_building[0] = '\0';
}
STUB_EXPORT void Discord_Activity_Drop(Handle*) {}
STUB_EXPORT void Discord_Activity_SetType(Handle*, std::int32_t) {}
STUB_EXPORT void Discord_Activity_SetDetails(Handle*, Text) {}
STUB_EXPORT void Discord_Activity_SetState(Handle*, Text state) {
    Copy(g_building, state);
}
STUB_EXPORT void Discord_Activity_SetParty(Handle*, Handle*) {}
STUB_EXPORT void Discord_Activity_SetSecrets(Handle*, Handle*) {}
STUB_EXPORT void Discord_Activity_SetSupportedPlatforms(Handle*, std::int32_t) {}
STUB_EXPORT void Discord_ActivityParty_Init(Handle*) {}
STUB_EXPORT void Discord_ActivityParty_Drop(Handle*) {}
STUB_EXPORT void Discord_ActivityParty_SetId(Handle*, Text) {}
STUB_EXPORT void Discord_ActivityParty_SetPrivacy(Handle*, std::int32_t) {}
STUB_EXPORT void Discord_ActivityParty_SetCurrentSize(Handle*, std::int32_t) {}
STUB_EXPORT void Discord_ActivityParty_SetMaxSize(Handle*, std::int32_t) {}
STUB_EXPORT void Discord_ActivitySecrets_Init(Handle*) {}
STUB_EXPORT void Discord_ActivitySecrets_Drop(Handle*) {}
STUB_EXPORT void Discord_ActivitySecrets_SetJoin(Handle*, Text) {}
STUB_EXPORT bool Discord_ClientResult_Successful(Handle*) {
    return true;
}
STUB_EXPORT void Discord_ClientResult_Drop(Handle*) {}

// The test's window into the stub.
STUB_EXPORT const char* StubPresence_State() {
    return g_state;
}
STUB_EXPORT void StubPresence_QueueJoin(const char* secret) {
    std::strncpy(g_pendingJoin, secret, sizeof g_pendingJoin - 1);
}
STUB_EXPORT int StubPresence_Clients() {
    return g_clients;
}
