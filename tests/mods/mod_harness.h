#pragma once
// A mod host over a game session that talks to the test game server through
// the scripted transport, in a temporary folder holding the mods folder, the
// host INI and the mod log. The session's data folder is the demo data.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mods/fake_mods.h"
#include "mods/mod_host.h"
#include "session/game_session.h"
#include "support/process.h"
#include "support/scripted_transport.h"
#include "support/temp_dir.h"
#include "support/test_game_server.h"

namespace quarrix::test {

inline std::filesystem::path DemoDataFolder() {
    return (HelperProgram("mods_tests").parent_path() / QUARRIX_DEMO_DATA_RELATIVE).lexically_normal();
}

class ModHarness {
public:
    explicit ModHarness(GameServerScript script = {})
        : transport(std::make_shared<TransportScript>()),
          server(MakeScriptedLink(transport), std::move(script)),
          session(DemoDataFolder(), MakeScriptedTransportFactory(transport)),
          loader(std::make_shared<FakeModLoader>()) {}

    // Options with the mods folder, host INI and mod log of the folder.
    client::ModOptions Options() const {
        client::ModOptions options;
        options.modsDir = dir / "mods";
        options.configPath = dir / "host.ini";
        options.logPath = dir / "mods.log";
        return options;
    }
    void WriteHostIni(const std::string& text) const { WriteFile(dir / "host.ini", text); }
    // A fake mod and its package, loaded when the host INI enables it.
    void AddFake(FakeMod& mod, const std::map<std::string, std::string>& manifest = {}) {
        WriteFakePackage(dir / "mods", mod.id, manifest);
        loader->Add(mod.id + ".dll", mod);
    }
    client::ModHost& MakeHost() {
        host = std::make_unique<client::ModHost>(session, DemoDataFolder(), loader);
        return *host;
    }
    // The mod log's lines without their "[time]" prefix.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        const std::string text = ReadFile(dir / "mods.log");
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            lines.push_back(line.substr(line.find(']') + 1));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return lines;
    }
    void Connect() { session.Connect(server.ClientSettings(), now); }
    void Step(std::uint64_t advanceMs = 10) {
        session.Pump(now);
        server.Pump(now);
        now += advanceMs;
    }

    TempDir dir;
    std::shared_ptr<TransportScript> transport;
    TestGameServer server;
    client::GameSession session;
    std::shared_ptr<FakeModLoader> loader;
    std::unique_ptr<client::ModHost> host;
    std::uint64_t now = 100000;
};

}  // namespace quarrix::test
