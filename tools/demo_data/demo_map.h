#pragma once
// The demo map "melee", in the older game's map formats:
//
//   maps/melee/land          129 x 129 samples over 2560 x 2560 units: rolling
//                            ground, a river valley from south to north, a
//                            snow-capped hill in the north-west, lower hills,
//                            a flat-topped plateau in the north-east and two
//                            level base pads, falling to height 0 at the map
//                            edge where the border tiles begin
//   maps/melee/tagmap2       single and composite terrain tags: grass, silt,
//                            dirt, rock on steep slopes, snow up high, metal
//                            on the pads, blended at their edges
//   maps/melee/start_script  its sky names ("bluesky" first)
//   maps/melee/geometry.qfg  bunkers, walls and towers on the plateau and at
//                            both bases, every face painted with a terrain
//                            tag: rock walls and columns, metal roofs and
//                            platforms
//   client_params            the data folder's client tuning
//
// Heights and tags come from integer arithmetic alone, so every build writes
// the same bytes.

#include <string>

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

inline constexpr std::string_view kDemoMapName = "melee";

void AddDemoMaps(FileSet& files);

// Seeds of the map readers' fuzz targets ("fuzz_land", "fuzz_tag_map",
// "fuzz_static_geometry", "fuzz_map_settings"): the demo map's files and a
// few small ones.
void AddMapFuzzSeeds(const FileSet& dataSet, FileSet& seeds);

}  // namespace quarrix::demo_data
