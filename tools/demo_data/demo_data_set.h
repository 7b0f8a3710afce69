#pragma once
// The demo data set: a data folder in exactly the older game's formats, made by
// code so that the tests, the fuzzers' seed corpora and the offline viewer have
// data to read where no original data may exist.
//
// Layout of the folder (grows with each data area the client reads):
//   palette0                       the 256-colour palette
//   bitmaps/<pack>.zip             the five bitmap packs
//   stripmaps2.zip                 the interface's strip maps
//   shapes.zip                     the shapes of vehicles, buildings and cargo
//   maps/melee/...                 the demo map (land, tagmap2, start_script, geometry.qfg)
//   client_params                  the client tuning read with every map
//   base_sound/index.qgn, *.ogg    the sound index and its Ogg Vorbis samples
//   tables/...                     the Tank's eight movement tables
//   keymap, keymap_tank, keymap_scout  the key bindings
//
// Every byte is a function of the code alone: two runs, on any machine, write
// identical files.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/demo_data/zip_writer.h"

namespace quarrix::demo_data {

// Relative path (with '/') -> content.
using FileSet = std::map<std::string, Bytes>;

// The entries of the five bitmap packs, in the order they are added.
class BitmapPackSet {
public:
    // pack: one of the five pack names; name: the bitmap name.
    void Add(std::string_view pack, std::string name, Bytes bitmap);
    // "bitmaps/<pack>.zip" for every pack, empty packs included.
    void WriteTo(FileSet& files) const;
    // The entries of a pack, for seed corpora.
    const std::vector<std::pair<std::string, Bytes>>& Entries(std::string_view pack) const;

private:
    std::map<std::string, std::vector<std::pair<std::string, Bytes>>, std::less<>> packs_;
};

FileSet BuildDemoDataSet();

// Seed corpora for the fuzz targets, "<fuzz target>/<seed name>" -> content,
// drawn from the data set.
FileSet BuildFuzzSeeds(const FileSet& dataSet);

// Writes the files below folder, replacing only those whose bytes differ.
void WriteFileSet(const FileSet& files, const std::string& folderUtf8);

}  // namespace quarrix::demo_data
