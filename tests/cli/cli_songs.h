#pragma once

// Small modules for the command-line tests, built by the fixture writers.

#include <string>

#include "psm_writer.h"

namespace clitest {

// A PSM song of one four-row pattern with a short sample.
std::string ShortPsm(const std::string& title = "cli");

// A PSM file of two SONG chunks over one 16-row pattern: "MAIN" plays it
// three times (5.76 s at speed 6 / tempo 125), then "SHORT", a copy with
// only the first order entry (1.92 s). The default image plays "SHORT".
fixtures::PsmSong TwoSongPsm();

// The bytes of a PSM song description.
std::string PsmFile(const fixtures::PsmSong& song);

// An IT song that loops: order 0 is a 16-row intro, order 1 a 16-row
// section whose last row jumps back to order 1 (B01), a tone on every row.
// At speed 6 / tempo 125 each section lasts 1.92 s, so one pass is 3.84 s
// and every further loop adds 1.92 s.
std::string LoopingIt();

// The same two sections with no jump: the song runs off the end of its
// order list after 3.84 s.
std::string EndingIt();

}  // namespace clitest
