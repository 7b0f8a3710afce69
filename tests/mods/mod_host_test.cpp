// The mod host's loading, configuration and lifecycle, with mods that live in
// the test.
#include "mods/mod_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/protected_text.h"
#include "mods/mod_harness.h"
#include "mods/mod_host_impl.h"

namespace quarrix::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The built-in provider's id as it appears in log brackets, read through ProtectedTextString
// instead of being written into the test.
std::string BuiltInId() {
    return client::ProtectedTextString(513);
}

// Builds a fresh host through MakeHost, replacing any earlier one, and returns the message of a
// std::exception thrown by Initialize, or an empty string when it succeeds.
std::string InitializeFailure(ModHarness& harness, const client::ModOptions& options) {
    try {
        harness.MakeHost().Initialize(options);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(ModHostTest, WithoutConfigurationTheBuiltInProviderIsTheSessionProvider) {
    ModHarness harness;
    client::ModOptions options = harness.Options();
    // With no config path no INI is read, so the built-in provider loads as session provider and
    // the log holds exactly the three lines checked below.
    options.configPath.clear();
    harness.MakeHost().Initialize(options);
    const std::vector<std::string> lines = harness.LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string("[host][info] SDK build ") + client::kSdkBuildId);
    EXPECT_EQ(lines[1], "[" + BuiltInId() +
                            "][info] Networking initialized; relay port 38010, optional UI "
                            "capabilities disabled");
    EXPECT_EQ(lines[2], "[" + BuiltInId() + "][info] loaded as session provider (built-in)");
    // A session provider installs the lifecycle_event hook; the tests with no provider see it
    // unset.
    EXPECT_TRUE(harness.session.Hooks().lifecycle_event);
    EXPECT_EQ(std::string(client::kSdkBuildId).size(), 97u);
}

TEST(ModHostTest, AnEmptyProviderRequiresNoneAndLoadsOnlyListedMods) {
    ModHarness harness;
    FakeMod plain("plain");
    harness.AddFake(plain);
    // An empty provider value requires no session provider; 1 is accepted as an enable value here,
    // as 0 is in the id test, while True or yes are refused.
    harness.WriteHostIni("[session]\nprovider =\n[extensions]\nplain = 1\n");
    harness.MakeHost().Initialize(harness.Options());
    EXPECT_THAT(harness.LogLines(), ElementsAre(HasSubstr("SDK build"), "[plain][info] loaded"));
    // api becomes non-null once the host has handed the mod its table.
    EXPECT_NE(plain.api, nullptr);
    harness.host.reset();
    EXPECT_TRUE(plain.shut_down);
    EXPECT_FALSE(harness.session.Hooks().lifecycle_event);
}

TEST(ModHostTest, AnUnavailableSessionModFailsAfterTheOthersLoadedAndShutsThemDown) {
    // Runs twice: the chosen mod is first absent from the INI, then listed but disabled, and
    // either way it is unavailable.
    for (const char* entry : {"", "chosen = false\n"}) {
        SCOPED_TRACE(entry);
        ModHarness harness;
        FakeMod other("other");
        harness.AddFake(other);
        harness.WriteHostIni(std::string("[extensions]\nother = true\n") + entry);
        client::ModOptions options = harness.Options();
        options.sessionModId = "chosen";
        // Initialize throws only after other has loaded, and other has been shut down before the
        // exception reaches the test.
        EXPECT_EQ(InitializeFailure(harness, options), "Selected session mod 'chosen' is unavailable; see mod log");
        EXPECT_NE(other.api, nullptr);
        EXPECT_TRUE(other.shut_down);
    }
}

TEST(ModHostTest, OptionsThatFailTheWholeInitialization) {
    ModHarness harness;
    client::ModOptions options = harness.Options();
    // 65536 is one past the largest 16-bit port and is refused.
    options.relayPort = 65536;
    EXPECT_EQ(InitializeFailure(harness, options), "Relay port is out of range");
    // Once per process, whatever happened before.
    try {
        // The same host refuses a second Initialize with std::logic_error even though its first
        // call threw.
        harness.host->Initialize(harness.Options());
        ADD_FAILURE() << "initialized twice";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Extensions are initialized once per client process");
    }

    ModHarness quiet;
    options = quiet.Options();
    // noMods leaves the session without hooks and writes no mod log, yet it still counts as this
    // host's one initialization.
    options.noMods = true;
    quiet.MakeHost().Initialize(options);
    EXPECT_FALSE(quiet.session.Hooks().lifecycle_event);
    EXPECT_FALSE(std::filesystem::exists(quiet.dir / "mods.log"));
    EXPECT_THROW(quiet.host->Initialize(options), std::logic_error);

    ModHarness unopenable;
    options = unopenable.Options();
    // The log's folder does not exist, and the host fails with the full path rather than creating
    // it.
    options.logPath = unopenable.dir / "missing" / "mods.log";
    EXPECT_EQ(InitializeFailure(unopenable, options), "Cannot open mod log " + options.logPath.string());
}

TEST(ModHostTest, IdsAndEnableValuesAreCheckedEntryByEntry) {
    ModHarness harness;
    FakeMod numbered("1.mod-x_y");
    harness.AddFake(numbered);
    harness.WriteHostIni(
        "[session]\nprovider=\n[extensions]\n"
        "Upper = false\n_x = false\n.x = false\n-x = true\n" +
        std::string(65, 'a') +
        " = false\n1.mod-x_y = true\nb-true = True\nc-false = FALSE\nd-word = yes\ne-zero = 0\n");
    // Entries are reported in byte order of their ids rather than file order. Ids starting with
    // '-', '.' or '_', the upper-case id and the 65-character id are refused even when set to
    // false, so the id is checked before the enable value. True, FALSE and yes are refused, while
    // 0 disables.
    harness.MakeHost().Initialize(harness.Options());
    EXPECT_THAT(harness.LogLines(),
                ElementsAre(HasSubstr("SDK build"), "[-x][error] Invalid mod id", "[.x][error] Invalid mod id",
                            "[1.mod-x_y][info] loaded", "[Upper][error] Invalid mod id", "[_x][error] Invalid mod id",
                            "[" + std::string(65, 'a') + "][error] Invalid mod id",
                            "[b-true][error] Enable value must be true or false",
                            "[c-false][error] Enable value must be true or false",
                            "[d-word][error] Enable value must be true or false", "[e-zero][info] disabled"));
}

TEST(ModHostTest, ManifestAndQueryChecks) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> manifest;
        std::function<void(FakeMod&)> change;
        std::string status;
    };
    // Each case changes either the manifest or the fake's answers and expects one error status for
    // m. The dll entry must be a plain filename ending in lower-case .dll: an upper-case
    // extension, no extension, a parent-folder path and the device name Com1 are all refused.
    // Because no mod loads, lifecycle_event stays unset.
    const Case cases[] = {
        {"manifest id", {{"id", "other"}}, nullptr, "Manifest id differs from configured id"},
        {"empty version", {{"version", ""}}, nullptr, "Invalid mod version"},
        {"long version", {{"version", std::string(65, '1')}}, nullptr, "Invalid mod version"},
        {"upper-case extension", {{"dll", "m.DLL"}}, nullptr, "DLL must be a filename in its package"},
        {"no extension", {{"dll", "m"}}, nullptr, "DLL must be a filename in its package"},
        {"parent folder", {{"dll", "..\\m.dll"}}, nullptr, "DLL must be a filename in its package"},
        {"device name", {{"dll", "Com1.dll"}}, nullptr, "DLL must be a filename in its package"},
        {"missing DLL", {{"dll", "absent.dll"}}, nullptr, "DLL load failed (Windows 126)"},
        {"query refuses",
         {},
         [](FakeMod& m) { m.query_result = 1; },
         "Provider rejected API or returned incompatible table"},
        {"identity",
         {},
         [](FakeMod& m) { m.version = "2.0"; },
         "Provider identity/build differs from client or manifest"},
        {"flags", {}, [](FakeMod& m) { m.flags = 2; }, "Unsupported mod flags"},
        {"no initialize", {}, [](FakeMod& m) { m.null_initialize = true; }, "Missing initialize/shutdown callback"},
        {"initialize fails", {}, [](FakeMod& m) { m.initialize = [] { return 3; }; }, "Initialization failed"},
        {"initialize throws",
         {},
         [](FakeMod& m) { m.initialize = []() -> std::int32_t { throw 5; }; },
         "Exception during DLL query/initialization"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModHarness harness;
        FakeMod mod("m");
        // The change is applied before AddFake registers the fake with the loader.
        if (c.change) c.change(mod);
        harness.AddFake(mod, c.manifest);
        harness.WriteHostIni("[session]\nprovider=\n[extensions]\nm = true\n");
        harness.MakeHost().Initialize(harness.Options());
        EXPECT_THAT(harness.LogLines(), Contains("[m][error] " + c.status));
        EXPECT_FALSE(harness.session.Hooks().lifecycle_event);
        // A mod whose initialize was called gets its shutdown before it is unloaded.
        EXPECT_EQ(mod.shut_down, mod.api != nullptr);
    }
}

TEST(ModHostTest, APackageThatIsASymbolicLinkIsRefused) {
    ModHarness harness;
    FakeMod mod("m");
    harness.AddFake(mod);
    // The package is moved aside and a directory symlink to it is put in its place, so the target
    // is a real package, yet the link itself is refused.
    std::filesystem::rename(harness.dir / "mods" / "m", harness.dir / "elsewhere");
    std::filesystem::create_directory_symlink(harness.dir / "elsewhere", harness.dir / "mods" / "m");
    harness.WriteHostIni("[session]\nprovider=\n[extensions]\nm = true\n");
    harness.MakeHost().Initialize(harness.Options());
    EXPECT_THAT(harness.LogLines(), Contains("[m][error] Mod package must be a directory inside the mod root"));
}

TEST(ModHostTest, SettingsComeFromTheModsOwnSection) {
    ModHarness harness;
    FakeMod mod("m");
    std::string greeting, fallback, absent;
    std::int32_t tooSmall = -1, exact = -1, nullDefault = -1, badKey = -1;
    mod.initialize = [&] {
        // Eleven bytes hold the 10-character value 0123456789 plus its terminator.
        char buffer[11];
        auto read = [&](const char* key, const char* value, char* out, std::uint32_t capacity) {
            return mod.api->ReadSetting(mod.api->context, key, value, out, capacity);
        };
        // Capacity 10 is one byte short: the call returns QUARRIX_MOD_BUFFER_TOO_SMALL and leaves
        // an empty string in the buffer.
        tooSmall = read("ten", "", buffer, 10);
        EXPECT_EQ(buffer[0], '\0');
        exact = read("ten", "", buffer, 11);
        greeting = buffer;
        // A null default is accepted when the key exists in the [mod.m] section.
        nullDefault = read("ten", nullptr, buffer, 11);
        read("absent", "fallback", buffer, 11);
        fallback = buffer;
        // An absent key with a null default returns QUARRIX_MOD_HOST_FAILURE and logs Null string.
        absent = read("absent", nullptr, buffer, 11) == QUARRIX_MOD_HOST_FAILURE ? "4" : "?";
        // A 65-character key fails and logs String exceeds SDK limit.
        badKey = read(std::string(65, 'k').c_str(), "x", buffer, 11);
        return 0;
    };
    harness.AddFake(mod);
    harness.WriteHostIni("[session]\nprovider=\n[extensions]\nm = true\n[mod.m]\nten = 0123456789\n");
    harness.MakeHost().Initialize(harness.Options());
    EXPECT_EQ(tooSmall, QUARRIX_MOD_BUFFER_TOO_SMALL);
    EXPECT_EQ(exact, QUARRIX_MOD_OK);
    EXPECT_EQ(greeting, "0123456789");
    EXPECT_EQ(nullDefault, QUARRIX_MOD_OK);
    EXPECT_EQ(fallback, "fallback");
    EXPECT_EQ(absent, "4");
    EXPECT_EQ(badKey, QUARRIX_MOD_HOST_FAILURE);
    EXPECT_THAT(harness.LogLines(), Contains("[m][error] Null string"));
    EXPECT_THAT(harness.LogLines(), Contains("[m][error] String exceeds SDK limit"));
}

TEST(ModHostTest, LogLinesReplaceControlAndNonAsciiBytes) {
    // Level 2 prints as error; the tab, the two non-ASCII bytes after b and the newline each
    // become one space, giving a, space, b, two spaces, c and a trailing space.
    EXPECT_EQ(client::FormatModLogLine(42, "m", 2,
                                       "a\tb\xc3\xa9"
                                       "c\n"),
              "[42][m][error] a b  c ");
    // Level 1 prints as warning, and level 9 prints as info.
    EXPECT_EQ(client::FormatModLogLine(0, "host", 1, "w"), "[0][host][warning] w");
    EXPECT_EQ(client::FormatModLogLine(7, "m", 9, "i"), "[7][m][info] i");
}

}  // namespace
}  // namespace quarrix::test
