// Loading the mods and shutting them down, the mod log, and the text rules
// of the interface.
#include "mods/mod_host.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/protected_text.h"
#include "base/regular_file.h"
#include "data/asset_file.h"
#include "mods/mod_host_impl.h"
#include "mods/relay/relay_query.h"
#include "mods/sdk_build_id.h"
#include "session/game_session.h"

namespace quarrix::client {
namespace {

// Keys passed to ProtectedTextString: one gives the built-in provider's id, the other the name of
// its settings section.
constexpr std::uint32_t kBuiltInProviderIdText = 513;
constexpr std::uint32_t kBuiltInSettingsSectionText = 514;
constexpr std::size_t kModIdLimit = 64;
constexpr std::size_t kModVersionLimit = 64;
constexpr std::size_t kModBuildLimit = 256;
constexpr std::uint32_t kHighestRelayPort = 65535;

bool IsModIdStart(char c) {
    // Used both for the first character and as the base set for the rest of the id.
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// At most 64 bytes of [a-z0-9][a-z0-9_.-]*.
bool IsValidModId(std::string_view id) {
    // For example, "9lives" is valid, while "_x" (bad start) and "Mod" (upper case) are not.
    if (id.empty() || id.size() > kModIdLimit || !IsModIdStart(id.front())) return false;
    for (const char c : id) {
        if (!IsModIdStart(c) && c != '_' && c != '.' && c != '-') return false;
    }
    return true;
}

// "name.dll": no folder part, the extension exactly ".dll", and no device's
// name ("com1.dll" would have the loader open the serial port).
bool IsBareDllName(const std::string& name) {
    // Slashes, backslashes and colons are refused before any path parsing.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || IsDeviceName(name)) return false;
    const std::filesystem::path path = assets::PathFromUtf8(name);
    // filename() == path requires a single path component. The extension test is exact, so
    // "game.dll" passes but "game.DLL" does not.
    return path.has_stem() && path.extension() == ".dll" && path.filename() == path && path.stem() != ".dll";
}

std::filesystem::path WeaklyCanonical(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path result = std::filesystem::weakly_canonical(path, error);
    // Turns the error-code form into a thrown filesystem_error naming the path.
    if (error) throw std::filesystem::filesystem_error("weakly_canonical", path, error);
    return result;
}

std::string Lookup(const IniSection& section, const std::string& key) {
    const auto found = section.find(key);
    // A missing key reads as an empty string, the same as a key present with an empty value.
    return found == section.end() ? std::string() : found->second;
}

}  // namespace

[[noreturn]] void ThrowModLoadFailure(unsigned long code) {
    // The Windows error code is carried in the message text.
    throw std::runtime_error("DLL load failed (Windows " + std::to_string(code) + ")");
}

std::string FormatModLogLine(std::uint64_t hostTime, std::string_view name, std::int32_t level,
                             std::string_view message) {
    // Any level other than error or warning prints as "info".
    const char* word = level == kModLogError ? "error" : level == kModLogWarning ? "warning" : "info";
    std::string line = "[" + std::to_string(hostTime) + "][" + std::string(name) + "][" + word + "] ";
    const std::size_t start = line.size();
    line += message;
    // Only the message is sanitized: control bytes and bytes of 128 and above become spaces, so a
    // message like "a\nb" stays on one line as "a b". The name is copied unfiltered.
    for (std::size_t i = start; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 32 || byte >= 128) line[i] = ' ';
    }
    return line;
}

std::string CopySdkString(const char* text, std::size_t limit) {
    if (text == nullptr) throw std::runtime_error("Null string");
    // Never reads more than one byte past the limit, terminated or not.
    const void* end = std::memchr(text, '\0', limit + 1);
    // With a limit of 64, a 64-byte string has its terminator at index 64 and is accepted; a
    // 65-byte string is refused.
    if (end == nullptr) throw std::runtime_error("String exceeds SDK limit");
    return std::string(text, static_cast<const char*>(end));
}

// Records the constructing thread's id and falls back to SystemModLoader when no loader is given.
ModHost::Impl::Impl(GameSession& session_, std::filesystem::path dataFolder_, std::shared_ptr<ModLoader> loader_)
    : session(session_),
      dataFolder(std::move(dataFolder_)),
      ownerThread(std::this_thread::get_id()),
      loader(loader_ ? std::move(loader_) : SystemModLoader()) {}

// Each line is flushed at once, to the mod log file if one is open and in good state, and always
// to stderr.
void ModHost::Impl::Log(std::string_view name, std::int32_t level, std::string_view message) {
    const std::string line = FormatModLogLine(hostTime, name, level, message);
    if (modLog.good()) {
        modLog << line << '\n';
        modLog.flush();
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

std::string ModHost::Impl::ProviderId() const {
    const auto found = config.find("session");
    return found == config.end() ? std::string() : Lookup(found->second, "provider");
}

void ModHost::Impl::Load(const ModOptions& options) {
    // A second Load is always refused: Shutdown clears loaded but leaves shutDown set.
    if (loaded || shutDown) throw std::logic_error("Extensions are initialized once per client process");
    loaded = true;
    modsDir = options.modsDir;
    // With mods disabled, no log file is opened, no config is read and no hooks are attached, but
    // loaded stays true.
    if (options.noMods) {
        Log("host", kModLogInfo, "Mods disabled by --no-mods");
        return;
    }
    if (!options.logPath.empty()) {
        modLog.open(options.logPath, std::ios::app | std::ios::binary);
        if (!modLog) throw std::runtime_error("Cannot open mod log " + assets::PathToUtf8(options.logPath));
    }
    if (!options.configPath.empty()) config = ReadModIni(options.configPath, true);

    const std::string builtInId = ProtectedTextString(kBuiltInProviderIdText);
    const std::string settingsSection = ProtectedTextString(kBuiltInSettingsSectionText);
    // emplace keeps an existing value, so the built-in id is only the default provider.
    config["session"].emplace("provider", builtInId);
    const std::string chosen = options.sessionModId.empty() ? ProviderId() : options.sessionModId;
    // When the built-in provider is chosen, it is enabled unless [extensions] already lists it
    // with its own value.
    if (chosen == builtInId) config["extensions"].emplace(builtInId, "true");
    config[settingsSection].emplace("diagnostics", "1");
    if (options.relayPort != 0) {
        if (options.relayPort > kHighestRelayPort) throw std::runtime_error("Relay port is out of range");
        // Unlike the defaults above, a relay port given in the options overwrites any configured
        // value.
        config[settingsSection]["relay_port"] = std::to_string(options.relayPort);
    }
    // When no id is passed and the config names no provider, this resolves to the built-in id
    // through the default set above.
    const std::string providerId = options.sessionModId.empty() ? ProviderId() : options.sessionModId;

    Log("host", kModLogInfo, std::string("SDK build ") + kSdkBuildId);
    const auto extensions = config.find("extensions");
    if (extensions != config.end()) {
        for (const auto& [id, value] : extensions->second) {
            auto owned = std::make_unique<ModRecord>();
            ModRecord& record = *owned;
            record.host = this;
            record.id = id;
            record.isSessionMod = id == providerId;
            // Each record is listed before loading, so disabled and failed mods stay visible with
            // their status.
            mods.push_back(std::move(owned));
            bool disabled = false;
            try {
                if (!IsValidModId(id)) throw std::runtime_error("Invalid mod id");
                if (value == "false" || value == "0") {
                    disabled = true;
                } else if (value != "true" && value != "1") {
                    throw std::runtime_error("Enable value must be true or false");
                } else {
                    // Only an id equal to the built-in id is loaded as the built-in provider.
                    LoadMod(record, id == builtInId);
                }
            } catch (const std::exception& error) {
                record.status = error.what();
                record.failed = true;
            } catch (...) {
                record.status = "Exception during DLL query/initialization";
                record.failed = true;
            }
            if (disabled) {
                record.status = "disabled";
                Log(id, kModLogInfo, "disabled");
                continue;
            }
            Log(id, record.failed ? kModLogError : kModLogInfo, record.status);
            if (record.failed) {
                // LoadMod sets initialized just before calling initialize, so a mod whose
                // initialize failed is still given its shutdown call here.
                if (record.initialized) {
                    try {
                        record.info.shutdown(record.info.userData);
                    } catch (...) {
                        Log(id, kModLogError, "Exception cleaning up failed initialization");
                    }
                    record.initialized = false;
                }
                record.active = false;
                if (sessionMod == &record) sessionMod = nullptr;
                // The module is released only after shutdown has run.
                record.module.reset();
            }
        }
    }
    // A selected provider that failed to load aborts the whole load; Initialize then shuts down
    // whatever did load.
    if (!providerId.empty() && (sessionMod == nullptr || !sessionMod->active)) {
        throw std::runtime_error("Selected session mod '" + providerId + "' is unavailable; see mod log");
    }
    // Hooks are attached once, and only if at least one mod is active.
    for (const auto& record : mods) {
        if (record->active) {
            Attach();
            break;
        }
    }
}

void ModHost::Impl::LoadMod(ModRecord& record, bool builtIn) {
    // The built-in provider uses a linked-in query and skips every file and manifest check.
    QuarrixModQueryFunction query = BuiltInRelayQuery;
    if (!builtIn) {
        std::error_code error;
        const std::filesystem::path modRoot = WeaklyCanonical(std::filesystem::absolute(modsDir));
        const std::filesystem::path package = modRoot / assets::PathFromUtf8(record.id);
        const std::filesystem::file_status status = std::filesystem::symlink_status(package, error);
        // A missing package is not reported here; only other status errors are.
        if (error && error != std::errc::no_such_file_or_directory) {
            throw std::filesystem::filesystem_error("symlink_status", package, error);
        }
        // A symbolic link as the package is refused outright, before the manifest is read.
        if (std::filesystem::is_symlink(status)) {
            throw std::runtime_error("Mod package must be a directory inside the mod root");
        }
        const IniSections manifest = ReadModIni(package / "mod.ini", false);
        const auto modSection = manifest.find("mod");
        const IniSection empty;
        const IniSection& mod = modSection == manifest.end() ? empty : modSection->second;
        if (Lookup(mod, "id") != record.id) throw std::runtime_error("Manifest id differs from configured id");
        if (Lookup(mod, "api") != "3") throw std::runtime_error("Incompatible SDK API");
        if (Lookup(mod, "build") != kSdkBuildId) {
            throw std::runtime_error(
                "Incompatible SDK build; rebuild this mod with this client's SDK/toolchain/configuration");
        }
        record.version = Lookup(mod, "version");
        if (record.version.empty() || record.version.size() > kModVersionLimit) {
            throw std::runtime_error("Invalid mod version");
        }
        const std::string dll = Lookup(mod, "dll");
        if (!IsBareDllName(dll)) throw std::runtime_error("DLL must be a filename in its package");
        const std::filesystem::path canonicalPackage = WeaklyCanonical(package);
        const std::filesystem::path dllPath = WeaklyCanonical(package / assets::PathFromUtf8(dll));
        // After links are resolved, the DLL must sit directly inside the resolved package folder.
        if (dllPath.parent_path() != canonicalPackage) throw std::runtime_error("DLL escapes its package");
        record.module = loader->Load(dllPath);
        query = record.module->FindQuery();
        if (query == nullptr) throw std::runtime_error("Missing QuarrixModQuery export");
    }

    record.info = ModInfo{};
    // The size is preset; the query must return 0 and leave both size and api matching this build.
    record.info.size = sizeof(ModInfo);
    if (query(QUARRIX_MOD_API_VERSION, &record.info) != 0 || record.info.size != sizeof(ModInfo) ||
        record.info.api != QUARRIX_MOD_API_VERSION) {
        throw std::runtime_error("Provider rejected API or returned incompatible table");
    }
    // The built-in provider has no manifest, so its version is taken from its own table, and the
    // version comparison below then matches by construction.
    if (builtIn) record.version = CopySdkString(record.info.version, kModVersionLimit);
    if (CopySdkString(record.info.id, kModIdLimit) != record.id ||
        CopySdkString(record.info.version, kModVersionLimit) != record.version ||
        CopySdkString(record.info.build, kModBuildLimit) != kSdkBuildId) {
        throw std::runtime_error("Provider identity/build differs from client or manifest");
    }
    // Any flags value numerically above the session-provider flag is refused.
    if (record.info.flags > QUARRIX_MOD_FLAG_SESSION_PROVIDER) throw std::runtime_error("Unsupported mod flags");
    if (record.info.initialize == nullptr || record.info.shutdown == nullptr) {
        throw std::runtime_error("Missing initialize/shutdown callback");
    }
    if (record.isSessionMod) {
        if ((record.info.flags & QUARRIX_MOD_FLAG_SESSION_PROVIDER) == 0) {
            throw std::runtime_error("Selected mod is not a session provider");
        }
        // sessionMod is set before initialize runs; if initialize then fails, Load clears it
        // again.
        sessionMod = &record;
    }
    const auto section = config.find("mod." + record.id);
    // Settings come from the config section "mod.<id>" when that section exists.
    if (section != config.end()) record.settings = section->second;
    FillApi(record);
    record.initialized = true;
    if (record.info.initialize(record.info.userData, &record.api) != 0) {
        throw std::runtime_error("Initialization failed");
    }
    // A mod becomes active only after initialize returns 0.
    record.active = true;
    record.status = record.isSessionMod ? "loaded as session provider" : "loaded";
    if (builtIn) record.status += " (built-in)";
}

void ModHost::Impl::Shutdown() {
    // Does nothing unless Load has run; the no-mods path counts as loaded.
    if (!loaded) return;
    session.Reset();
    shutDown = true;
    // The session is reset and every hook is cleared before any mod shuts down, so the session
    // cannot call into a mod that is being unloaded.
    session.Hooks() = SessionHooks{};
    session.ConnectionOf().SetModHooks(false, {}, {});
    overlayCanvas = nullptr;
    overlayResources = nullptr;
    overlayMod = nullptr;
    // Mods shut down in the reverse of their load order.
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
        ModRecord& record = **it;
        if (!record.initialized) continue;
        try {
            record.info.shutdown(record.info.userData);
        } catch (...) {
            Log(record.id, kModLogError, "Exception during shutdown");
        }
        record.initialized = false;
    }
    sessionMod = nullptr;
    // The records, and with them any module handles, are destroyed only after every shutdown has
    // run.
    for (auto& record : mods) record.reset();
    mods.clear();
    loaded = false;
}

ModHost::ModHost(GameSession& session, std::filesystem::path dataFolder, std::shared_ptr<ModLoader> loader)
    : impl_(std::make_unique<Impl>(session, std::move(dataFolder), std::move(loader))) {}

ModHost::~ModHost() {
    // Safe to reach after an earlier Shutdown, because loaded is then false and Shutdown returns
    // at once.
    impl_->Shutdown();
}

void ModHost::Initialize(const ModOptions& options) {
    try {
        impl_->Load(options);
    } catch (...) {
        // On any failure, the mods that did load are shut down before the exception propagates.
        impl_->Shutdown();
        throw;
    }
}

}  // namespace quarrix::client
