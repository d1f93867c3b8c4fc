/*
 * Implements WindowPlayer for the window tests. Public fields choose what each call answers.
 * `calls` keeps, in order, every call that changes something: Load, SelectSong and ExportToFile
 * are recorded with their argument, and the rest by name. The tempo, speed, order, row and level
 * queries are not recorded; they only increase `queries`. paused_ follows Pause, Resume, Play,
 * Stop, Load and a successful SelectSong, so IsPaused reports what the window last asked for.
 */
#pragma once

// A stand-in for the module player that answers chosen values and records
// every call that changes something (the timer's queries are only counted).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "window_player.h"

class FakeWindowPlayer : public WindowPlayer {
 public:
  // 0x10 is the code the load table treats as a PSM file loaded and played.
  uint8_t loadCode = 0x10;
  uint8_t exportCode = 0;
  int32_t tempo = 0, speed = 0, order = 0, row = 0;
  std::optional<float> levels[2];  // unset: nothing is written
  std::vector<std::string> calls;
  int queries = 0;

  // Load clears the pause flag whatever code it returns.
  uint8_t Load(const char* fileName) override {
    calls.push_back(std::string("Load ") + fileName);
    paused_ = false;
    return loadCode;
  }
  void Play() override { Record("Play"); paused_ = false; }
  void Pause() override { Record("Pause"); paused_ = true; }
  void Resume() override { Record("Resume"); paused_ = false; }
  bool IsPaused() const override { return paused_; }
  void Stop() override { Record("Stop"); paused_ = false; }
  bool HasEnded() override { return ended; }
  int32_t GetTempo() override { ++queries; return tempo; }
  int32_t GetSpeed() override { ++queries; return speed; }
  int32_t GetOrder() override { ++queries; return order; }
  int32_t GetRow() override { ++queries; return row; }
  int32_t GetLevels(float* out) override {
    ++queries;
    for (int i = 0; i < 2; ++i) {
      if (levels[i]) out[i] = *levels[i];
    }
    // Returns 8 whenever a left level is set and -1 otherwise; a right level alone does not change
    // the result.
    return levels[0] ? 8 : -1;
  }
  void SetVolume(float volume) override {
    volumes.push_back(volume);
    Record("SetVolume");
  }
  uint8_t ExportToFile(const char* fileName) override {
    calls.push_back(std::string("ExportToFile ") + fileName);
    return exportCode;
  }
  void Release() override { Record("Release"); }
  const char* OutputName() const override { return "SDL2 (dummy)"; }
  bool OutputLost() const override { return outputLost; }
  uint32_t SongCount() const override { return static_cast<uint32_t>(songIds.size()); }
  uint32_t CurrentSong() const override { return currentSong; }
  std::string SongId(uint32_t song) const override {
    // Songs are numbered from 1; 0 or any number past the list gives an empty id.
    return song >= 1 && song <= songIds.size() ? songIds[song - 1] : std::string();
  }
  uint8_t SelectSong(uint32_t song) override {
    calls.push_back("SelectSong " + std::to_string(song));
    // Out of range the call is still recorded, but it returns 3 and leaves currentSong and the
    // pause flag as they were.
    if (song < 1 || song > songIds.size()) return 3;
    currentSong = song;
    paused_ = false;
    return 0;
  }

  std::vector<std::string> songIds;  // the loaded file's songs
  uint32_t currentSong = 0;

  std::vector<float> volumes;
  bool outputLost = false;
  bool ended = false;  // what HasEnded answers

 private:
  void Record(const char* what) { calls.emplace_back(what); }
  bool paused_ = false;
};
