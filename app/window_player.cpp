/*
 * Implements OrvanePlayerLink by handing each WindowPlayer call straight to the referenced
 * OrvanePlayer and returning its answer unchanged, so the window's handlers see the player's own
 * codes, tempos, levels and song data. The link holds only a reference, so the player must outlive
 * it, and it adds no state, checks or call order of its own.
 */
#include "window_player.h"

#include "orvane_player.h"

// Load's status byte, like ExportToFile's and SelectSong's, is the player's own code, passed on
// without any translation for the window to read.
uint8_t OrvanePlayerLink::Load(const char* fileName) { return player_.Load(fileName); }
void OrvanePlayerLink::Play() { player_.Play(); }
void OrvanePlayerLink::Pause() { player_.Pause(); }
void OrvanePlayerLink::Resume() { player_.Resume(); }
bool OrvanePlayerLink::IsPaused() const { return player_.IsPaused(); }
void OrvanePlayerLink::Stop() { player_.Stop(); }
bool OrvanePlayerLink::HasEnded() { return player_.HasEnded(); }
int32_t OrvanePlayerLink::GetTempo() { return player_.GetTempo(); }
int32_t OrvanePlayerLink::GetSpeed() { return player_.GetSpeed(); }
int32_t OrvanePlayerLink::GetOrder() { return player_.GetOrder(); }
int32_t OrvanePlayerLink::GetRow() { return player_.GetRow(); }
int32_t OrvanePlayerLink::GetLevels(float* levels) { return player_.GetLevels(levels); }
void OrvanePlayerLink::SetVolume(float volume) { player_.SetVolume(volume); }
uint8_t OrvanePlayerLink::ExportToFile(const char* fileName) {
  return player_.ExportToFile(fileName);
}
void OrvanePlayerLink::Release() { player_.Release(); }
const char* OrvanePlayerLink::OutputName() const { return player_.OutputName(); }
bool OrvanePlayerLink::OutputLost() const { return player_.OutputLost(); }
uint32_t OrvanePlayerLink::SongCount() const { return player_.SongCount(); }
uint32_t OrvanePlayerLink::CurrentSong() const { return player_.CurrentSong(); }
std::string OrvanePlayerLink::SongId(uint32_t song) const { return player_.SongId(song); }
uint8_t OrvanePlayerLink::SelectSong(uint32_t song) { return player_.SelectSong(song); }
