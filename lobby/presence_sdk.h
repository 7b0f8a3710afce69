#pragma once
// The calls the client makes of the presence SDK, the vendor's C library
// loaded at run time from "discord_partner_sdk.dll", as a table of function
// pointers resolved by export name. A library that lacks any of them counts as
// no SDK.
//
// The shapes below are the client's own reading of those calls: every SDK
// object (client, activity, party, secrets, a call's result) is an opaque
// handle the caller provides, texts are pointer and length, callbacks carry a
// user pointer. They must be checked against the vendor's header before a real
// library is used; a stub library built with the tests implements them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace quarrix::client::presence {

struct Handle {
    void* opaque = nullptr;
};

struct Text {
    const std::uint8_t* ptr = nullptr;
    std::size_t size = 0;
};

inline Text MakeText(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using JoinCallback = void (*)(Text secret, void* userData);
using UpdateCallback = void (*)(Handle* result, void* userData);
using FreeUserData = void (*)(void* userData);

struct Api {
    void (*RunCallbacks)();
    void (*ClientInit)(Handle* client);
    void (*ClientDrop)(Handle* client);
    void (*ClientSetApplicationId)(Handle* client, std::uint64_t applicationId);
    void (*ClientSetActivityJoinCallback)(Handle* client, JoinCallback callback, FreeUserData free, void* userData);
    bool (*ClientRegisterLaunchCommand)(Handle* client, std::uint64_t applicationId, Text command);
    void (*ClientUpdateRichPresence)(Handle* client, Handle* activity, UpdateCallback callback, FreeUserData free,
                                     void* userData);
    void (*ClientClearRichPresence)(Handle* client);
    void (*ActivityInit)(Handle* activity);
    void (*ActivityDrop)(Handle* activity);
    void (*ActivitySetType)(Handle* activity, std::int32_t type);
    void (*ActivitySetDetails)(Handle* activity, Text details);
    void (*ActivitySetState)(Handle* activity, Text state);
    void (*ActivitySetParty)(Handle* activity, Handle* party);
    void (*ActivitySetSecrets)(Handle* activity, Handle* secrets);
    void (*ActivitySetSupportedPlatforms)(Handle* activity, std::int32_t platforms);
    void (*ActivityPartyInit)(Handle* party);
    void (*ActivityPartyDrop)(Handle* party);
    void (*ActivityPartySetId)(Handle* party, Text id);
    void (*ActivityPartySetPrivacy)(Handle* party, std::int32_t privacy);
    void (*ActivityPartySetCurrentSize)(Handle* party, std::int32_t size);
    void (*ActivityPartySetMaxSize)(Handle* party, std::int32_t size);
    void (*ActivitySecretsInit)(Handle* secrets);
    void (*ActivitySecretsDrop)(Handle* secrets);
    void (*ActivitySecretsSetJoin)(Handle* secrets, Text join);
    bool (*ClientResultSuccessful)(Handle* result);
    void (*ClientResultDrop)(Handle* result);
};

// The export names, in the order of Api's members.
inline constexpr std::array<const char*, 27> kExportNames{
    "Discord_RunCallbacks",
    "Discord_Client_Init",
    "Discord_Client_Drop",
    "Discord_Client_SetApplicationId",
    "Discord_Client_SetActivityJoinCallback",
    "Discord_Client_RegisterLaunchCommand",
    "Discord_Client_UpdateRichPresence",
    "Discord_Client_ClearRichPresence",
    "Discord_Activity_Init",
    "Discord_Activity_Drop",
    "Discord_Activity_SetType",
    "Discord_Activity_SetDetails",
    "Discord_Activity_SetState",
    "Discord_Activity_SetParty",
    "Discord_Activity_SetSecrets",
    "Discord_Activity_SetSupportedPlatforms",
    "Discord_ActivityParty_Init",
    "Discord_ActivityParty_Drop",
    "Discord_ActivityParty_SetId",
    "Discord_ActivityParty_SetPrivacy",
    "Discord_ActivityParty_SetCurrentSize",
    "Discord_ActivityParty_SetMaxSize",
    "Discord_ActivitySecrets_Init",
    "Discord_ActivitySecrets_Drop",
    "Discord_ActivitySecrets_SetJoin",
    "Discord_ClientResult_Successful",
    "Discord_ClientResult_Drop",
};
static_assert(sizeof(Api) == kExportNames.size() * sizeof(void (*)()));

// The SDK's library: loaded on demand, unloaded when the object goes.
class Library {
public:
    virtual ~Library() = default;
    // The calls, or null when the library cannot be loaded or lacks one of
    // them (a later call tries again).
    virtual const Api* Load() = 0;
};

// "discord_partner_sdk.dll" from the program's own folder only (never the
// current folder or the search path). Linux builds have none.
std::unique_ptr<Library> SystemLibrary();
// The same for another file name (tests).
std::unique_ptr<Library> SystemLibrary(std::wstring_view fileName);

}  // namespace quarrix::client::presence
