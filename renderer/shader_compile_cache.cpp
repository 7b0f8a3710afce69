/*
 * Builds the byte-string key for ShaderCompileCache by joining every compile input in a fixed
 * order, with zero bytes between text fields.
 */
#include "renderer/shader_compile_cache.h"

namespace ge::renderer {
namespace {

void AppendText(std::string& key, const char* text) {
    if (text != nullptr) key += text;
}

void AppendWord(std::string& key, std::uint32_t word) {
    // Low byte first; e.g. 0x01020304 appends bytes 04, 03, 02, 01.
    for (int shift = 0; shift < 32; shift += 8) key += static_cast<char>((word >> shift) & 0xFFu);
}

}  // namespace

std::string ShaderCacheKey(std::string_view source, const char* source_name, const char* entry, const char* profile,
                           std::uint32_t flags1, std::uint32_t flags2, const ShaderMacroText* macros) {
    std::string key(source);
    key += '\0';
    AppendText(key, source_name);
    key += '\0';
    AppendText(key, entry);
    key += '\0';
    AppendText(key, profile);
    AppendWord(key, flags1);
    AppendWord(key, flags2);
    // A null macros pointer adds nothing, and the list ends at the first entry whose name is null.
    for (const ShaderMacroText* macro = macros; macro != nullptr && macro->name != nullptr; ++macro) {
        key += '\0';
        key += macro->name;
        key += '\0';
        AppendText(key, macro->definition);
    }
    return key;
}

}  // namespace ge::renderer
