/*
 * Builds the frame profile's settings as one JSON object, appending member after member to a
 * string that starts with "{". Text values go through JsonString escaping, booleans are spelled
 * true or false, and numbers come from std::to_string or FormatDoubleGeneral. The member order
 * written here is the order in the output.
 */
#include "app/profile_settings.h"

#include "app/log.h"
#include "app/platform.h"
#include "base/json_string.h"
#include "base/number_text.h"

namespace quarrix::client {
namespace {

void Member(std::string& out, std::string_view key, std::string_view json) {
    // Only the first member sees out as the bare "{" (size 1) and gets no comma; every later
    // member is prefixed with one. So "{" becomes "{\"client\":\"quarrix\"", then
    // ",\"client_version\":..." follows. Keys are appended unescaped.
    out += out.size() > 1 ? ",\"" : "\"";
    out += key;
    out += "\":";
    out += json;
}

std::string Quoted(std::string_view text) {
    return JsonString(text);
}
std::string Flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string ProfileSettingsText(const GameOptions& options, const ClientPreferences& preferences, RenderSize worldSize,
                                std::string_view presentation) {
    const ClientSettings& s = preferences.settings;
    std::string out = "{";
    Member(out, "client", Quoted("quarrix"));
    Member(out, "client_version", Quoted(ProgramVersion()));
    Member(out, "renderer", Quoted(options.renderer));
    Member(out, "filter", Quoted(TextureFilterName(s.texture_filtering)));
    Member(out, "aspect_ratio", Quoted(AspectRatioName(s.aspect_ratio)));
    Member(out, "world_width", std::to_string(worldSize.width));
    Member(out, "world_height", std::to_string(worldSize.height));
    Member(out, "visibility_fraction", FormatDoubleGeneral(s.visibility, 6));
    Member(out, "hud", Flag(preferences.hud));
    Member(out, "vsync", Flag(preferences.vsync));
    Member(out, "frame_rate_limit", std::to_string(s.frame_rate_limit));
    // model_lod and frame_ms are cast to unsigned so that std::to_string gets one of its integer
    // overloads.
    Member(out, "model_lod", std::to_string(static_cast<unsigned>(s.model_lod)));
    Member(out, "dynamic_lighting", Flag(s.dynamic_lighting));
    Member(out, "terrain_shading", Flag(s.terrain_shading));
    Member(out, "terrain_seam_blending", Flag(s.terrain_seam_blending));
    Member(out, "shadows", Quoted(ShadowQualityName(s.shadows)));
    Member(out, "skybox", Flag(s.skybox));
    Member(out, "presentation", Quoted(presentation));
    Member(out, "frame_ms", std::to_string(static_cast<unsigned>(options.frame_ms)));
    // Any nonzero hidden value counts as true.
    Member(out, "hidden", Flag(options.hidden != 0));
    // The script path goes through PathToUtf8, so the JSON carries UTF-8 even where paths are
    // UTF-16.
    Member(out, "script", Quoted(PathToUtf8(options.session_script_path)));
    out += "}";
    return out;
}

}  // namespace quarrix::client
