#include "mods/relay/relay_query.h"

#include <string>

#include "base/protected_text.h"
#include "mods/sdk_build_id.h"

namespace quarrix::client {
namespace {

constexpr std::uint32_t kProviderIdText = 513;

const char* ProviderId() {
    static const std::string id = ProtectedTextString(kProviderIdText);
    return id.c_str();
}

std::int32_t Initialize(void*, const ModHostApi* api) {
    return api != nullptr && api->size == sizeof(ModHostApi) && api->api == QUARRIX_MOD_API_VERSION ? 0 : 4;
}

void Shutdown(void*) {}

}  // namespace

std::int32_t BuiltInRelayQuery(std::uint32_t api, ModInfo* info) {
    if (api != QUARRIX_MOD_API_VERSION || info == nullptr || info->size != sizeof(ModInfo)) return 1;
    *info = ModInfo{};
    info->size = sizeof(ModInfo);
    info->api = QUARRIX_MOD_API_VERSION;
    info->id = ProviderId();
    info->version = "0.1.0";
    info->build = kSdkBuildId;
    info->flags = QUARRIX_MOD_FLAG_SESSION_PROVIDER;
    info->initialize = Initialize;
    info->shutdown = Shutdown;
    return 0;
}

}  // namespace quarrix::client
