/*
 * Reads sky names from a map's start script lines and applies client_params lines to a
 * WorldAssets. Both walk each line with TextCursor, taking a leading key token and then its value.
 * Lines without a token and unknown keys are skipped, while a known key with a bad value throws
 * through ThrowAssetError.
 */
#include "data/map_settings.h"

#include <string_view>

#include "data/asset_file.h"
#include "data/text_cursor.h"
#include "data/world_assets.h"

namespace quarrix::client::assets {

namespace {

// The upper bound for fade colour factors and colour bias.
constexpr float kMaxColorFactor = 16.0f;

float ReadBoundedFloat(TextCursor& cursor, float limit, const char* message) {
    float value = 0;
    // !(value >= 0.0f) also rejects NaN, which fails every ordered comparison, so the accepted
    // range is 0 to limit inclusive.
    if (!cursor.ReadFloat(value) || !(value >= 0.0f) || value > limit) ThrowAssetError(message);
    return value;
}

// The channel index of a colour key's last letter, or -1.
int ColorChannel(std::string_view key) {
    // Callers pass only keys that passed a prefix or exact-name check, so key is never empty here.
    // Example: "hitfade_g" gives 1.
    switch (key.back()) {
        case 'r':
            return 0;
        case 'g':
            return 1;
        case 'b':
            return 2;
        default:
            return -1;
    }
}

// Commas become spaces before splitting, so "BlueSky, sunset" yields "bluesky" and "sunset".
void AppendSkyNames(std::string value, std::vector<std::string>& names) {
    for (char& c : value) {
        if (c == ',') c = ' ';
    }
    TextCursor words(value);
    std::string_view word;
    while (words.ReadToken(word)) {
        std::string name(word);
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        names.push_back(std::move(name));
    }
}

}  // namespace

std::vector<std::string> ReadStartScriptSkyNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        TextCursor cursor(line);
        std::string_view command;
        // Only a line whose first token is exactly "sky_names" counts; each quoted value after it
        // is split into names.
        if (!cursor.ReadToken(command) || command != "sky_names") continue;
        std::string value;
        while (cursor.ReadQuotedText(value)) AppendSkyNames(std::move(value), names);
    }
    return names;
}

void ApplyClientParams(const std::vector<std::string>& lines, WorldAssets& world) {
    for (const std::string& line : lines) {
        TextCursor cursor(line);
        std::string_view key;
        if (!cursor.ReadToken(key)) continue;
        if (key == "sky_name") {
            std::string value;
            // A missing or unquoted value leaves sky_name unchanged instead of throwing.
            if (cursor.ReadQuotedText(value)) world.sky_name = std::move(value);
        } else if (key == "zoom_ambient_volume") {
            world.zoom_ambient_volume = ReadBoundedFloat(cursor, 1.0f, "Invalid client zoom volume");
        } else if (key == "zoom_gear_volume") {
            world.zoom_gear_volume = ReadBoundedFloat(cursor, 1.0f, "Invalid client zoom volume");
        } else if (key == "hitfade_time" || key == "deadfade_time") {
            std::int32_t value = 0;
            // Durations must not be negative; there is no upper bound.
            if (!cursor.ReadInt(value) || value < 0) ThrowAssetError("Invalid client fade duration");
            (key == "hitfade_time" ? world.hit_fade_time_ms : world.dead_fade_time_ms) = value;
        } else if (key.starts_with("hitfade_") && ColorChannel(key) >= 0) {
            // The two fade_time keys are matched before this branch, so any other key with this
            // prefix that ends in r, g or b sets that channel.
            world.hit_fade_color[ColorChannel(key)] =
                ReadBoundedFloat(cursor, kMaxColorFactor, "Invalid client fade color");
        } else if (key.starts_with("deadfade_") && ColorChannel(key) >= 0) {
            world.dead_fade_color[ColorChannel(key)] =
                ReadBoundedFloat(cursor, kMaxColorFactor, "Invalid client fade color");
        } else if (key == "bias_r" || key == "bias_g" || key == "bias_b") {
            world.color_bias[ColorChannel(key)] =
                ReadBoundedFloat(cursor, kMaxColorFactor, "Invalid client color bias");
        }
    }
}

}  // namespace quarrix::client::assets
