#pragma once
// The map project: every saved draft carries the whole edited map as one
// line of JSON for the maker's map administration page, which turns it into
// a new server map, and instructions for the person who uploads it.
//
//   {"format":"quarrix-map-project","version":1,"name":...,
//    "terrain":{"width":..,"height":..,"worldWidth":..,"worldHeight":..,"skyName":..,
//               "textureIds":[..],"heights":[..],"tagmap":[lines],"tagmap2":[lines]},
//    "entities":[objects, then kept state lines],"validation":{..},
//    "baseLayouts":[{"id":"draft","name":..,"metadata":{},"entities":..,"validation":..,"updatedAt":""}],
//    "activeBaseLayoutId":"draft","updatedAt":"","geometryQfg":..,"cavesQfd":..}
//
// No white space outside strings, no final line end; floats with 9
// significant digits (as %.9g), so that every float reads back bit for bit.

#include <string>
#include <string_view>

#include "base/json_string.h"  // JsonQuote

namespace quarrix::client {

struct StaticGeometry;

// The maker's page where a saved map project is uploaded.
inline constexpr std::string_view kMapUploadPage = "https://quarrix.net/admin/map-control#map-project-upload";

// A JSON array of the text's lines, each without its '\n' and one final
// '\r'; a text ending in '\n' has no empty last element, an empty text gives [].
std::string JsonLineArray(std::string_view text);

// "UPLOAD.txt": where to upload the draft's ".quarrix-map.json", or, for a
// map with static geometry, that the folder must be deployed as a whole.
std::string UploadInstructions(std::string_view draftName, const StaticGeometry& geometry);

}  // namespace quarrix::client
