/*
 * Lets tests load mods that live in the process. FakeModLoader::Load finds a FakeMod by the DLL's
 * file name and wraps it in a FakeModLibrary. When the host asks that library for its query
 * function, FindQuery first stores the mod in the file-wide pending pointer, because the query
 * receives no user data, and Query then fills the host's ModInfo from that mod. Each callback
 * Query installs is a captureless lambda that recovers the FakeMod from userData and forwards to
 * the matching std::function member; WriteFakePackage writes the mod.ini the host reads first.
 */
#include "mods/fake_mods.h"

#include <filesystem>

#include "mods/sdk_build_id.h"
#include "support/temp_dir.h"

namespace quarrix::test {
namespace {

// Shared by all FakeModLibrary objects: Query answers for the mod of the latest FindQuery, so each
// query must follow its own FindQuery.
FakeMod* pending = nullptr;  // the mod whose query the host calls next

// userData is the FakeMod pointer that Query put into ModInfo.
FakeMod& Of(void* userData) {
    return *static_cast<FakeMod*>(userData);
}

std::vector<std::uint8_t> BytesOf(const std::uint8_t* data, std::uint32_t size) {
    return std::vector<std::uint8_t>(data, data + size);
}

std::int32_t Initialize(void* userData, const ModHostApi* api) {
    FakeMod& mod = Of(userData);
    mod.api = api;
    // api is stored before the test's initialize runs, so that callback can already call into the
    // host.
    return mod.initialize ? mod.initialize() : 0;
}

void Shutdown(void* userData) {
    FakeMod& mod = Of(userData);
    // Set before the test's shutdown callback runs.
    mod.shut_down = true;
    if (mod.shutdown) mod.shutdown();
}

std::int32_t Query(std::uint32_t api, ModInfo* info) {
    FakeMod& mod = *pending;
    // A nonzero query_result is returned as it is and leaves info untouched.
    if (mod.query_result != 0) return mod.query_result;
    *info = ModInfo{};
    info->size = sizeof(ModInfo);
    info->api = api;
    // These point into the FakeMod's own strings, valid while the mod lives and its id and version
    // stay unchanged.
    info->id = mod.id.c_str();
    info->version = mod.version.c_str();
    info->build = QUARRIX_SDK_BUILD_ID;
    info->flags = mod.flags;
    info->userData = &mod;
    info->initialize = mod.null_initialize ? nullptr : Initialize;
    info->shutdown = Shutdown;
    if (mod.on_session_event) {
        // Captureless lambdas convert to the plain function pointers ModInfo holds; the test's
        // state reaches them only through userData.
        info->onSessionEvent = [](void* u, std::uint32_t event, const ModSessionInfo* s) {
            Of(u).on_session_event(event, *s);
        };
    }
    if (mod.on_incoming_packet) {
        info->onIncomingPacket = [](void* u, std::uint32_t route, const std::uint8_t* data, std::uint32_t size) {
            return Of(u).on_incoming_packet(route, BytesOf(data, size));
        };
    }
    if (mod.on_session_tick) {
        info->onSessionTick = [](void* u, const ModSessionInfo* s) { Of(u).on_session_tick(*s); };
    }
    if (mod.on_action_filter) {
        info->onActionFilter = [](void* u, const ModSessionInfo* s, float* a) { Of(u).on_action_filter(*s, a); };
    }
    if (mod.on_owner_update) {
        info->onOwnerUpdate = [](void* u, const ModOwnerUpdate* update) { return Of(u).on_owner_update(*update); };
    }
    if (mod.on_tick) info->onTick = [](void* u, const ModSessionInfo* s) { Of(u).on_tick(*s); };
    if (mod.on_input) info->onInput = [](void* u, const ModInputEvent* e) { return Of(u).on_input(*e); };
    if (mod.on_overlay) info->onOverlay = [](void* u, const ModOverlayFrame* f) { Of(u).on_overlay(*f); };
    if (mod.target_filter) {
        info->targetFilter = [](void* u, const ModEntityRecord* e) { return Of(u).target_filter(*e); };
    }
    if (mod.visibility_filter) {
        info->visibilityFilter = [](void* u, const ModEntityRecord* e) { return Of(u).visibility_filter(*e); };
    }
    if (mod.on_outgoing_request) {
        info->onOutgoingRequest = [](void* u, const std::uint8_t* data, std::uint32_t size) {
            return Of(u).on_outgoing_request(BytesOf(data, size));
        };
    }
    return 0;
}

class FakeModLibrary : public client::ModLibrary {
public:
    explicit FakeModLibrary(FakeMod& mod) : mod_(mod) {}
    QuarrixModQueryFunction FindQuery() override {
        pending = &mod_;
        return Query;
    }

private:
    FakeMod& mod_;
};

}  // namespace

std::unique_ptr<client::ModLibrary> FakeModLoader::Load(const std::filesystem::path& dll) {
    const auto found = mods_.find(dll.filename().string());
    // Only the file name is matched, so the DLL's folder makes no difference; an unknown name
    // fails through ThrowModLoadFailure.
    if (found == mods_.end()) client::ThrowModLoadFailure(126);
    // The library keeps a reference, so the FakeMod must outlive it.
    return std::make_unique<FakeModLibrary>(*found->second);
}

void WriteFakePackage(const std::filesystem::path& modsDir, const std::string& id,
                      const std::map<std::string, std::string>& overrides) {
    // Manifest defaults; std::map writes the keys out in sorted order.
    std::map<std::string, std::string> keys{
        {"id", id}, {"api", "3"}, {"build", QUARRIX_SDK_BUILD_ID}, {"version", "1.0"}, {"dll", id + ".dll"}};
    // Overrides replace defaults or add new keys.
    for (const auto& [key, value] : overrides) keys[key] = value;
    std::string text = "[mod]\n";
    for (const auto& [key, value] : keys) text += key + " = " + value + "\n";
    std::filesystem::create_directories(modsDir / id);
    WriteFile(modsDir / id / "mod.ini", text);
}

}  // namespace quarrix::test
