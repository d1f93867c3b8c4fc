#pragma once

// A PSM module at the converter's capacities (31 samples of 65,536 bytes,
// 200 patterns of 64 rows with an event on each of 32 channels), about
// 4.9 MB: the load benchmark's module and the memory measurement's large one.

#include "psm_writer.h"

fixtures::Bytes LargePsmSong();
