#pragma once
// The Tank's eight movement tables in the older game's text formats: the
// built-in Tank tables, which hover and drive well on the demo map, written
// so that they read back bit for bit.

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

// Adds "tables/<file>" for each of the eight movement tables.
void AddMovementTables(FileSet& files);

}  // namespace quarrix::demo_data
