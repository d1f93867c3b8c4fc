/*
 * Builds the small test modules declared in the header by filling fixture descriptions and
 * serialising them with the IT and PSM fixture writers, handing the bytes back as a string that
 * can be written to a file. LoopingIt and EndingIt both come from TwoSections, and the two results
 * differ only in the title and one jump event. TwoSongPsm returns the description rather than
 * bytes, so a test can change it before passing it to PsmFile.
 */
#include "cli_songs.h"

#include "it_writer.h"
#include "psm_writer.h"

namespace clitest {
namespace {

// Copies each byte into one char, so a writer's byte vector can go straight to the text-based file
// helpers.
std::string AsString(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string TwoSections(bool jumpBack) {
  namespace itw = fixtures::itw;
  itw::Module m;
  m.title = jumpBack ? "looping song" : "ending song";
  m.samples.push_back(itw::Sample::Sine(64));
  m.samples[0].name = "sine wave";
  m.orders = {0, 1};
  m.patterns.assign(2, itw::Pattern{});
  for (itw::Pattern& p : m.patterns) {
    p.rows = 16;
    for (uint16_t row = 0; row < 16; ++row) {
      // One note per row on channel 0 keeps both sections audible throughout. The pitch 48 + row %
      // 12 cycles through twelve notes: row 11 gives 59, and row 13 gives 49.
      p.events.push_back({.row = row, .channel = 0, .note = 48 + row % 12, .instrument = 1});
    }
  }
  // Only the looping variant gets this event. It sits on channel 1 in the last row of the second
  // pattern, and command 2 with parameter 1 is the B01 jump back to order 1 that the header
  // describes.
  if (jumpBack) m.patterns[1].events.push_back({.row = 15, .channel = 1, .command = 2, .parameter = 1});
  return AsString(itw::WriteIt(m));
}

}  // namespace

std::string ShortPsm(const std::string& title) {
  fixtures::PsmSong song;
  song.title = title;
  song.orders = {"P0"};
  fixtures::PsmPattern p;
  p.rowList.resize(4);
  song.patterns = {p};
  song.samples.resize(1);
  song.samples[0].values = {0, 50, 100, 50};
  return AsString(fixtures::BuildPsm(song));
}

fixtures::PsmSong TwoSongPsm() {
  fixtures::PsmSong song;
  song.title = "two songs";
  song.songId = "MAIN";
  song.orders = {"P0", "P0", "P0"};
  fixtures::PsmPattern p;
  p.rowList.resize(16);
  for (fixtures::PsmRow& row : p.rowList) {
    row.events.push_back({.flag = 0xC0, .channel = 0, .note = 0x41, .instrument = 0});
  }
  song.patterns = {p};
  song.samples.resize(1);
  song.samples[0].flags = 0x80;
  song.samples[0].loopEnd = 4;
  song.samples[0].values = {0, 80, 0, 176};
  // The same SONG chunk with another id and the first order entry only.
  song.laterSongs = {{"SHORT", song.channelCount, song.pans, song.speed, song.tempo, {"P0"}}};
  return song;
}

std::string PsmFile(const fixtures::PsmSong& song) { return AsString(fixtures::BuildPsm(song)); }

std::string LoopingIt() { return TwoSections(true); }
std::string EndingIt() { return TwoSections(false); }

}  // namespace clitest
