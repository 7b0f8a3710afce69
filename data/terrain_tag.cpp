/*
 * Parses the "tagmap2" text into terrain tags and later resolves composite tags' textures against
 * a texture set. ReadSignificantLines feeds ParseTagMap2, which makes a '+' line a composite tag
 * and any other line a single-layer tag with mask 0. AssignCompositeTextures is called per tag
 * with one shared random state, so the order of tags decides which variants each gets.
 */
#include "data/terrain_tag.h"

#include "data/asset_file.h"
#include "data/text_cursor.h"

namespace quarrix::client::assets {

std::vector<std::string> ReadSignificantLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Using <= lets an unterminated last line be examined; a text ending in '\n' yields one empty
    // last line that is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line[first] != '#') lines.emplace_back(line.substr(first));
        start = end + 1;
    }
    return lines;
}

namespace {

// The first read takes the first group's ignored word, and the loop condition reads each following
// word. So a trailing word without a texture throws, as does a fifth group; "a Gdt 15 b 1granite
// 3" gives masks 0 and 12.
TerrainTag ParseCompositeTag(std::string_view rest) {
    TerrainTag tag;
    TextCursor cursor(rest);
    std::string_view word;
    if (!cursor.ReadToken(word)) ThrowAssetError("Empty composite terrain tag");
    do {
        std::string_view texture;
        std::int32_t n = 0;
        if (!cursor.ReadToken(texture) || !cursor.ReadInt(n) || n < 0 || n > 15 ||
            tag.layers.size() >= kMaxTerrainLayers) {
            ThrowAssetError("Invalid composite terrain tag");
        }
        tag.layers.push_back({std::string(texture), 15u - static_cast<std::uint32_t>(n), {}});
    } while (cursor.ReadToken(word));
    return tag;
}

}  // namespace

std::vector<TerrainTag> ParseTagMap2(std::string_view text) {
    std::vector<TerrainTag> tags;
    for (const std::string& line : ReadSignificantLines(text)) {
        // Significant lines are never empty, so front() is valid; '+' must be the first non-blank
        // character.
        if (line.front() == '+') {
            tags.push_back(ParseCompositeTag(std::string_view(line).substr(1)));
            continue;
        }
        TextCursor cursor(line);
        std::string_view texture;
        // Empty only for a line of vertical tabs and form feeds, which the
        // significant-line rule keeps.
        cursor.ReadToken(texture);
        TerrainTag tag;
        tag.layers.push_back({std::string(texture), 0, {}});
        tags.push_back(std::move(tag));
    }
    // A file of only blanks and '#' lines lands here.
    if (tags.empty()) ThrowAssetError("Empty tagmap2");
    return tags;
}

void AssignCompositeTextures(const TerrainTextureSet& set, TerrainTag& tag, std::uint32_t& randomState) {
    std::vector<const TerrainTextureEntry*> entries;
    entries.reserve(tag.layers.size());
    for (const TerrainLayer& layer : tag.layers) {
        const auto found = set.entry_of_variant.find(layer.texture);
        entries.push_back(found == set.entry_of_variant.end() ? nullptr : &set.entries[found->second]);
    }
    // When no layer's texture is known, base_layer 0 and family 1 stay.
    tag.base_layer = 0;
    tag.template_family = 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == nullptr) continue;
        tag.base_layer = static_cast<std::uint32_t>(i);
        tag.template_family = entries[i]->template_family;
        break;
    }
    for (std::size_t i = 0; i < tag.layers.size(); ++i) {
        TerrainLayer& layer = tag.layers[i];
        layer.given_name = layer.texture;
        const TerrainTextureEntry* entry = entries[i];
        // An unknown texture or a family without variants keeps its given name and draws no
        // number; fixed families draw none either.
        if (entry == nullptr || entry->variants.empty()) continue;
        if (entry->fixed) {
            layer.texture = entry->variants.front();
            continue;
        }
        // Arithmetic wraps modulo 2^32; from state 0 the state becomes 2531011, pick is 38, and
        // three variants select index 2.
        randomState = randomState * 214013u + 2531011u;
        const std::uint32_t pick = (randomState >> 16) & 0x7FFFu;
        layer.texture = entry->variants[pick % entry->variants.size()];
    }
}

}  // namespace quarrix::client::assets
