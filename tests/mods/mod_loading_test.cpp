// Real mod DLLs, built from test_mod.c beside this program (shared objects
// named *.dll in the native build), loaded by the host through the system's
// loader: LoadLibraryExW in the Windows build, dlopen in the native one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "mods/mod_host.h"
#include "session/game_session.h"
#include "support/process.h"
#include "support/scripted_transport.h"
#include "support/temp_dir.h"

namespace quarrix::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Joins the helper program's folder with the configured relative path; lexically_normal only folds
// "." and ".." in the text, without touching the filesystem.
std::filesystem::path TestModsFolder() {
    return (HelperProgram("mods_tests").parent_path() / QUARRIX_TEST_MODS_RELATIVE).lexically_normal();
}

// The mod log of a host loading the host INI's mods from the test mods
// folder, without the time prefix and the host's own lines.
std::vector<std::string> LoadAndShutDown(const std::string& hostIni, const std::string& sessionMod = "") {
    TempDir dir;
    WriteFile(dir / "host.ini", hostIni);
    client::ModOptions options;
    options.modsDir = TestModsFolder();
    options.configPath = dir / "host.ini";
    options.logPath = dir / "mods.log";
    options.sessionModId = sessionMod;
    {
        // The braces end the host and then the session before the log is read, so the shutdown
        // lines the tests expect are already written.
        client::GameSession session(dir.Path(), MakeScriptedTransportFactory(std::make_shared<TransportScript>()));
        client::ModHost host(session, dir.Path());
        host.Initialize(options);
    }
    std::vector<std::string> lines;
    const std::string text = ReadFile(dir / "mods.log");
    // Cuts the log at each '\n' and handles one line per pass.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // Drops everything up to and including the first ']', so "[t][a-first][info] hello"
        // becomes "[a-first][info] hello". A line with no ']' stays whole, because npos + 1 wraps
        // to 0.
        const std::string tagged = line.substr(line.find(']') + 1);
        if (!tagged.starts_with("[host]")) lines.push_back(tagged);
        start = end + 1;
    }
    return lines;
}

// The two mods load in INI order and shut down in reverse. The [mod.z-last] section's greeting
// takes the place of z-last's "hello".
TEST(ModLoadingTest, GoodModsLoadAndShutDownLastToFirst) {
    EXPECT_THAT(LoadAndShutDown("[session]\nprovider =\n[extensions]\na-first = true\nz-last = true\n"
                                "[mod.z-last]\ngreeting = hi there\n"),
                ElementsAre("[a-first][info] hello", "[a-first][info] loaded", "[z-last][info] hi there",
                            "[z-last][info] loaded", "[z-last][info] shutdown", "[a-first][info] shutdown"));
}

// Each broken mod gets its own error and does not stop the ones after it. failing-init is still
// shut down after its failed initialization.
TEST(ModLoadingTest, BrokenModsAreRefusedOneByOne) {
    EXPECT_THAT(
        LoadAndShutDown("[session]\nprovider =\n[extensions]\nfailing-init = true\nfolder-dll = true\n"
                        "no-export = true\nnull-shutdown = true\nwrong-api = true\nwrong-build = true\n"),
        ElementsAre("[failing-init][info] hello", "[failing-init][error] Initialization failed",
                    "[failing-init][info] shutdown", "[folder-dll][error] DLL must be a filename in its package",
                    "[no-export][error] Missing QuarrixModQuery export",
                    "[null-shutdown][error] Missing initialize/shutdown callback",
                    "[wrong-api][error] Incompatible SDK API",
                    "[wrong-build][error] Incompatible SDK build; rebuild this mod with this client's "
                    "SDK/toolchain/configuration"));
}

TEST(ModLoadingTest, ASessionProviderIsSelectedByOption) {
    EXPECT_THAT(LoadAndShutDown("[extensions]\nprovider = true\na-first = true\n", "provider"),
                ElementsAre("[a-first][info] hello", "[a-first][info] loaded", "[provider][info] hello",
                            "[provider][info] loaded as session provider", "[provider][info] shutdown",
                            "[a-first][info] shutdown"));
    // Naming a mod that lacks the provider flag as the session mod must throw from the load, not
    // quietly fall back.
    try {
        LoadAndShutDown("[extensions]\na-first = true\n", "a-first");
        ADD_FAILURE() << "a mod without the provider flag was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("Selected session mod 'a-first' is unavailable"));
    }
}

}  // namespace
}  // namespace quarrix::test
