// Writes the modules the plugin's pipelines play beside the demos:
//   looping.psm    a short song whose last row jumps back to its start, so
//                  it loops by design: for the pass count
//   two_songs.psm  the command line's file of two songs of different
//                  lengths: for the song choice
//
//   write_plugin_fixtures FOLDER

#include <cstdio>
#include <fstream>
#include <string>

#include "cli_songs.h"
#include "psm_writer.h"

namespace {

fixtures::PsmSong LoopingSong() {
  fixtures::PsmSong song;
  song.title = "looping fixture";
  song.channelCount = 2;
  song.speed = 3;
  fixtures::PsmSample tone;
  tone.flags = 0x80;  // loops
  tone.loopEnd = 32;
  for (int i = 0; i < 32; ++i) tone.values.push_back(static_cast<uint8_t>(i < 16 ? 60 : -60));
  song.samples.push_back(tone);
  fixtures::PsmPattern pattern;
  pattern.rowList.resize(16);
  pattern.rowList[0].events.push_back({.flag = 0x80 | 0x40, .channel = 0, .note = 0x40});
  // Effect byte 34 passes through conversion and plays as IT's B (jump to order).
  pattern.rowList[15].events.push_back({.flag = 0x10, .channel = 1, .effect = 34, .param = 0});
  song.patterns.push_back(pattern);
  song.orders = {"P0"};
  return song;
}

bool Write(const std::string& path, const fixtures::PsmSong& song) {
  const fixtures::Bytes bytes = fixtures::BuildPsm(song);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_plugin_fixtures FOLDER\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  return Write(folder + "/looping.psm", LoopingSong()) && Write(folder + "/two_songs.psm", clitest::TwoSongPsm())
             ? 0
             : 1;
}
