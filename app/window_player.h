#pragma once

// What the main window asks of the module player. The window talks to the
// one static OrvanePlayer through this narrow seam so that its handlers can
// also be driven against a stand-in that answers chosen codes, tempos and
// levels (a test cannot make a real converter fail to reopen a file).

#include <cstdint>
#include <string>

class OrvanePlayer;

class WindowPlayer {
 public:
  virtual ~WindowPlayer() = default;

  virtual uint8_t Load(const char* fileName) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual bool IsPaused() const = 0;
  virtual void Stop() = 0;
  // True once the music has ended (a song with nothing to play).
  virtual bool HasEnded() = 0;
  virtual int32_t GetTempo() = 0;
  virtual int32_t GetSpeed() = 0;
  virtual int32_t GetOrder() = 0;
  virtual int32_t GetRow() = 0;
  virtual int32_t GetLevels(float* levels) = 0;
  virtual void SetVolume(float volume) = 0;
  virtual uint8_t ExportToFile(const char* fileName) = 0;
  virtual void Release() = 0;
  // The sound output in use, for the About box (e.g. "SDL2 (pulseaudio)").
  virtual const char* OutputName() const = 0;
  // True while no sound device plays (lost, and tried again every second).
  virtual bool OutputLost() const = 0;
  // The songs of the loaded file (0 before a load, 1 for most files), the
  // one playing (from 1), a song's id, and the choice of another, which
  // stops the music at that song's start: 0 done, else the player's code.
  virtual uint32_t SongCount() const = 0;
  virtual uint32_t CurrentSong() const = 0;
  virtual std::string SongId(uint32_t song) const = 0;
  virtual uint8_t SelectSong(uint32_t song) = 0;
};

// Forwards every call to a real OrvanePlayer.
class OrvanePlayerLink final : public WindowPlayer {
 public:
  explicit OrvanePlayerLink(OrvanePlayer& player) : player_(player) {}

  uint8_t Load(const char* fileName) override;
  void Play() override;
  void Pause() override;
  void Resume() override;
  bool IsPaused() const override;
  void Stop() override;
  bool HasEnded() override;
  int32_t GetTempo() override;
  int32_t GetSpeed() override;
  int32_t GetOrder() override;
  int32_t GetRow() override;
  int32_t GetLevels(float* levels) override;
  void SetVolume(float volume) override;
  uint8_t ExportToFile(const char* fileName) override;
  void Release() override;
  const char* OutputName() const override;
  bool OutputLost() const override;
  uint32_t SongCount() const override;
  uint32_t CurrentSong() const override;
  std::string SongId(uint32_t song) const override;
  uint8_t SelectSong(uint32_t song) override;

 private:
  OrvanePlayer& player_;
};
