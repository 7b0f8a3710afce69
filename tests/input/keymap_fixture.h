#pragma once
// Writes keymap files in the older game's line format, for tests and as the
// model of what the demo data set ships:
//
//   <kind> <device> <key> <target> [<mode> <value>]
//
// Fields holding blanks, quotes or backslashes (or empty ones) are written
// double-quoted with backslash escapes. The device field is read and ignored
// by the client.

#include <filesystem>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quarrix::test {

struct KeymapLine {
    std::string kind;            // "axis", "axis_key", "weapon_key", "bind", "action_key", "touchkey"
    std::string key;             // "w", "ctrl-end", " " (space bar), "mousex", "joy1", ...
    std::string target;          // axis name, weapon name or command text
    std::string mode;            // axis lines: "absolute" or "relative"
    std::optional<float> value;  // axis lines
    std::string device = "keyboard";
};

inline std::string KeymapField(const std::string& field) {
    if (!field.empty() && field.find_first_of(" \t\"\\") == std::string::npos) return field;
    std::ostringstream quoted;
    quoted << std::quoted(field);
    return quoted.str();
}

inline std::string KeymapText(const std::vector<KeymapLine>& lines, const char* lineEnd = "\n") {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    for (const KeymapLine& line : lines) {
        text << line.kind << ' ' << KeymapField(line.device) << ' ' << KeymapField(line.key) << ' '
             << KeymapField(line.target);
        if (!line.mode.empty()) text << ' ' << line.mode;
        if (line.value) text << ' ' << *line.value;
        text << lineEnd;
    }
    return text.str();
}

inline KeymapLine AxisLine(std::string key, std::string axis, std::string mode, float value) {
    return {"axis", std::move(key), std::move(axis), std::move(mode), value};
}
inline KeymapLine WeaponLine(std::string key, std::string weapon) {
    return {"weapon_key", std::move(key), std::move(weapon), "", std::nullopt};
}
inline KeymapLine BindLine(std::string key, std::string target) {
    return {"bind", std::move(key), std::move(target), "", std::nullopt};
}
inline KeymapLine TouchLine(std::string key, std::string target) {
    return {"touchkey", std::move(key), std::move(target), "", std::nullopt};
}

// "keymap", "keymap_tank" and "keymap_scout" in the folder.
inline void WriteKeymapFolder(const std::filesystem::path& folder, const std::vector<KeymapLine>& general,
                              const std::vector<KeymapLine>& tank, const std::vector<KeymapLine>& scout) {
    WriteFile(folder / "keymap", KeymapText(general));
    WriteFile(folder / "keymap_tank", KeymapText(tank));
    WriteFile(folder / "keymap_scout", KeymapText(scout));
}

}  // namespace quarrix::test
