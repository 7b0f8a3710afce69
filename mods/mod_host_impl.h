#pragma once
// The mod host's state, shared by its sources: loading and shutdown
// (mod_host.cpp), the hooks and per-frame operations (mod_hooks.cpp), the
// records handed to mods (mod_records.cpp) and the host entries
// (host_entries.cpp).

#include <array>
#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/control_state.h"
#include "mods/mod_api.h"
#include "mods/mod_host.h"
#include "mods/mod_ini.h"
#include "mods/mod_library.h"
#include "mods/mod_socket.h"
#include "mods/sdk_build_id.h"
#include "net/protocol/server_messages.h"
#include "net/protocol/state_messages.h"
#include "session/entity.h"

namespace quarrix::client {

enum ModLogLevel : std::int32_t { kModLogInfo = 0, kModLogWarning = 1, kModLogError = 2 };

// "[<host time>][<name>][<level>] <message>", every byte 0..31 and 128..255
// of the message replaced by a space.
std::string FormatModLogLine(std::uint64_t hostTime, std::string_view name, std::int32_t level,
                             std::string_view message);

// A text a mod passes in: throws std::runtime_error "Null string" for null
// and "String exceeds SDK limit" for more than `limit` bytes before the NUL.
std::string CopySdkString(const char* text, std::size_t limit);

struct ModHost::Impl {
    struct ModRecord {
        Impl* host = nullptr;
        std::unique_ptr<ModLibrary> module;  // none for the built-in provider and after unloading
        ModInfo info{};
        ModHostApi api{};  // api.context is this record
        std::string id;
        std::string version;
        std::string status;  // the last status line logged for this mod
        bool active = false;
        bool isSessionMod = false;
        IniSection settings;       // the host INI's section "mod.<id>"
        bool initialized = false;  // the shutdown callback is owed
        bool failed = false;       // never called again
    };

    Impl(GameSession& session, std::filesystem::path dataFolder, std::shared_ptr<ModLoader> loader);

    // --- mod_host.cpp
    void Load(const ModOptions& options);
    void Shutdown();
    void Log(std::string_view name, std::int32_t level, std::string_view message);
    std::string ProviderId() const;
    void LoadMod(ModRecord& record, bool builtIn);

    // --- mod_hooks.cpp
    void Attach();
    // Calls the callback unless the mod has failed; a callback that throws
    // fails the mod. True when the callback ran to its end.
    template <class Call>
    bool InvokeGuarded(ModRecord& record, Call&& call);
    void FailMod(ModRecord& record, const std::string& reason);
    void ThrowSessionFailure() const;
    void SessionEvent(std::uint32_t event, std::uint64_t time);
    void SessionTick(std::uint64_t time);
    void Tick(std::uint64_t time);
    bool IncomingPacket(std::uint32_t route, const std::vector<std::uint8_t>& bytes);
    bool OutgoingRequest(const std::vector<std::uint8_t>& bytes);
    bool OwnerUpdate(const Entity& own, const server::protocol::Update& update, std::uint32_t mask, bool flag);
    void FilterActions(ControlState& values, std::uint64_t time);
    bool FilterEntity(const Entity& entity, int filter);
    void SetInputActive(bool active, std::uint64_t time);
    bool DeliverInput(const PlatformInput& event, bool inputActive, std::uint64_t time);
    bool HasOverlay() const;
    void DrawOverlay(ui::Canvas& canvas, ui::UiResources& resources, bool inputActive, std::uint32_t target,
                     std::uint64_t time);

    // --- mod_records.cpp
    ModSessionInfo SessionInfo() const;
    // The own vehicle now; with an update, kind, team, pose, health, energy
    // and quantities from the entity that update was just applied to.
    ModVehicleState VehicleState(const Entity* updated) const;
    ModEntityRecord EntityRecord(const Entity& entity) const;

    // --- host_entries.cpp
    void FillApi(ModRecord& record);
    void CloseModSocket();
    // The session-caller test of the token entries: the host is not shut
    // down, a session is active, the caller is the session provider with the
    // current token, and the connection is neither Disconnected nor failed.
    bool IsSessionCaller(const ModRecord& record, std::uint64_t token) const;
    // Built from the data folder's movement tables on first use, then kept.
    const net::PhysicsSessionRecord& MovementBaseline();

    GameSession& session;
    std::filesystem::path dataFolder;
    std::filesystem::path modsDir;
    IniSections config;
    std::vector<std::unique_ptr<ModRecord>> mods;
    ModRecord* sessionMod = nullptr;
    std::ofstream modLog;
    std::thread::id ownerThread;
    std::uint64_t sessionToken = 0;
    std::uint64_t hostTime = 0;
    std::uint32_t worldEvents = 0;
    std::uint32_t vehicleEvents = 0;
    bool sessionActive = false;
    bool loaded = false;
    bool shutDown = false;
    bool ownerPresent = false;
    bool inputActive = false;
    std::string sessionFailure;
    std::uint32_t targetId = 0;
    ServerInputTuning serverInput;
    ControlState lastActions{};
    ui::Canvas* overlayCanvas = nullptr;
    ui::UiResources* overlayResources = nullptr;
    ModRecord* overlayMod = nullptr;
    ModSocket modSocket;
    std::optional<net::PhysicsSessionRecord> movementBaseline;
    std::shared_ptr<ModLoader> loader;
};

template <class Call>
bool ModHost::Impl::InvokeGuarded(ModRecord& record, Call&& call) {
    if (record.failed) return false;
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        FailMod(record, error.what());
    } catch (...) {
        FailMod(record, "C++ exception escaped callback");
    }
    return false;
}

}  // namespace quarrix::client
