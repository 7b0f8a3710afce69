/*
 * Finds the launcher from the running executable's folder and acts through it. FindRootLauncher
 * accepts a client folder only when its parent is named "versions" (any letter case) and the
 * folder above that holds the launcher file. LauncherFolder wraps this, and gives empty when the
 * new launcher variable exists. The taskbar identity and the relaunch both build on that folder.
 * HandOffToLauncher relaunches only when neither launcher variable is set.
 */
#include "app/launcher.h"

#include <cctype>
#include <stdexcept>

#include "display/game_window.h"

namespace quarrix::client {

std::filesystem::path InstallationFolder() {
    // The static local is computed on the first call, and later calls return the same path.
    static const std::filesystem::path folder = ExecutablePath().parent_path();
    return folder;
}

bool LaunchedByLauncher() {
    return EnvironmentVariableExists(kLauncherVariable) || EnvironmentVariableExists(kNewLauncherVariable);
}

std::filesystem::path FindRootLauncher(const std::filesystem::path& folder) {
    std::filesystem::path normal = folder.lexically_normal();
    // "C:\Games\Quarrix\versions\1.0\" names the same folder as without the separator.
    if (!normal.empty() && !normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    const std::filesystem::path version = normal.filename();
    const std::filesystem::path versions = normal.parent_path();
    if (version.empty() || version == "." || version == "..") return {};
    std::string parentName = PathToUtf8(versions.filename());
    // Lowercasing each byte lets "Versions" or "VERSIONS" match.
    for (char& c : parentName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (parentName != "versions") return {};
    const std::filesystem::path root = versions.parent_path();
    std::error_code error;
    const std::filesystem::path launcher = root / kLauncherFileName;
    // The error_code overloads report failures as false instead of throwing. A directory carrying
    // the launcher's name does not count.
    if (std::filesystem::exists(launcher, error) && !std::filesystem::is_directory(launcher, error)) {
        return root;
    }
    return {};
}

std::filesystem::path LauncherFolder() {
    if (EnvironmentVariableExists(kNewLauncherVariable)) return {};
    // A failure while finding the executable's folder gives empty, meaning no launcher.
    try {
        return FindRootLauncher(InstallationFolder());
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<ShellIdentity> ShellIdentityFor(const std::filesystem::path& launcher_root) {
    if (launcher_root.empty()) return std::nullopt;
    return ShellIdentity{L"Quarrix.Game", (launcher_root / kLauncherFileName).wstring(), L"Quarrix"};
}

void ApplyShellIdentity(GameWindow& window) {
    if (const std::optional<ShellIdentity> identity = ShellIdentityFor(LauncherFolder())) {
        window.SetTaskbarProperties(identity->app_id, identity->executable_path, identity->display_name);
    }
}

bool RelaunchThroughLauncher(const std::vector<NativeString>& arguments) {
    const std::filesystem::path root = LauncherFolder();
    if (root.empty()) return false;
    return StartProcess(root / kLauncherFileName, arguments, 0);
}

bool HandOffToLauncher(const std::vector<NativeString>& arguments) {
    if (LaunchedByLauncher()) return false;
    return RelaunchThroughLauncher(arguments);
}

}  // namespace quarrix::client
