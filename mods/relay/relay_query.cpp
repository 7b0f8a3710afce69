// The built-in relay provider's registration: its query, the one provider
// object of the process, and the callbacks that guard every body.
#include "mods/relay/relay_query.h"

#include <exception>
#include <memory>
#include <string>

#include "base/protected_text.h"
#include "mods/relay/relay_provider.h"
#include "mods/sdk_build_id.h"

namespace quarrix::client {
namespace {

using relay::RelayProvider;

constexpr std::uint32_t kProviderIdText = 513;
constexpr std::int32_t kInitializeFailed = 4;

// The one provider of the process: null before Initialize, after a failed Initialize and after
// Shutdown. The guarded callbacks dereference it without a test; only OnInput and
// OnOutgoingRequest check it and answer 0 when it is null.
std::unique_ptr<RelayProvider> provider;

// The id is built on the first call and kept in a function-local static, so the pointer placed in
// the query record stays valid for the rest of the process.
const char* ProviderId() {
    static const std::string id = ProtectedTextString(kProviderIdText);
    return id.c_str();
}

// Runs the body; an exception fails the provider with its text (or a fixed
// one) and the callback answers `failure`.
template <class Result, class Body>
Result Guarded(Result failure, Body&& body) noexcept {
    // Fail is noexcept, so neither handler can throw out of this noexcept function. Without a
    // provider the exception is dropped and only `failure` reports it.
    try {
        return body();
    } catch (const std::exception& error) {
        if (provider) provider->Fail(error.what());
    } catch (...) {
        if (provider) provider->Fail("Unexpected network error");
    }
    return failure;
}

std::int32_t Initialize(void*, const ModHostApi* api) {
    // The old provider is dropped before construction, so a constructor that throws leaves nothing
    // from an earlier Initialize behind.
    provider.reset();
    try {
        provider = std::make_unique<RelayProvider>(api);
        return 0;
    } catch (const std::exception& error) {
        // No provider exists to log through, so the error goes straight to the host's Log at level
        // 2, and only when the table offers one.
        if (api != nullptr && api->Log != nullptr) api->Log(api->context, 2, error.what());
    } catch (...) {
        if (api != nullptr && api->Log != nullptr) api->Log(api->context, 2, "Unexpected network error");
    }
    return kInitializeFailed;
}

void Shutdown(void*) {
    provider.reset();
}

void OnSessionEvent(void*, std::uint32_t event, const ModSessionInfo* session) {
    // The comma expression turns the void call into an int 0, which gives Guarded its Result type;
    // the 0 is then discarded.
    Guarded(0, [&] { return provider->OnSessionEvent(event, *session), 0; });
}

void OnSessionTick(void*, const ModSessionInfo* session) {
    Guarded(0, [&] { return provider->OnSessionTick(*session), 0; });
}

// A packet or an update that fails is answered 2: the host ends the connection.
std::int32_t OnIncomingPacket(void*, std::uint32_t route, const std::uint8_t* data, std::uint32_t size) {
    return Guarded(2, [&] { return provider->OnIncomingPacket(route, data, size); });
}

void OnActionFilter(void*, const ModSessionInfo* session, float* actions) {
    Guarded(0, [&] { return provider->FilterActions(*session, actions), 0; });
}

std::int32_t OnOwnerUpdate(void*, const ModOwnerUpdate* update) {
    return Guarded(2, [&] { return provider->OnOwnerUpdate(*update); });
}

void OnTick(void*, const ModSessionInfo* session) {
    Guarded(0, [&] { return provider->OnTick(*session), 0; });
}

std::int32_t OnInput(void*, const ModInputEvent* event) {
    // This callback is not wrapped in Guarded, so an exception from OnInputEvent is neither turned
    // into Fail nor caught here.
    return provider ? provider->OnInputEvent(*event) : 0;
}

// A filter that fails lets the entity through.
std::int32_t TargetFilter(void*, const ModEntityRecord* entity) {
    return Guarded(1, [&] { return provider->TargetFilter(*entity); });
}

std::int32_t VisibilityFilter(void*, const ModEntityRecord* entity) {
    return Guarded(1, [&] { return provider->VisibilityFilter(*entity); });
}

std::int32_t OnOutgoingRequest(void*, const std::uint8_t* data, std::uint32_t size) {
    return provider ? provider->FilterOutgoing(data, size) : 0;
}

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
    info->onSessionEvent = OnSessionEvent;
    info->onIncomingPacket = OnIncomingPacket;
    info->onSessionTick = OnSessionTick;
    info->onActionFilter = OnActionFilter;
    info->onOwnerUpdate = OnOwnerUpdate;
    info->onTick = OnTick;
    info->onInput = OnInput;
    info->targetFilter = TargetFilter;
    info->visibilityFilter = VisibilityFilter;
    info->onOutgoingRequest = OnOutgoingRequest;
    return 0;
}

}  // namespace quarrix::client
