#pragma once

// The playback engine's facade: what the module player asks of its audio
// library, under the engine's own names. One Engine object owns the sound
// output and every music made from it. All calls come from one thread (the
// caller's); the sound output's callback runs on its own thread and the
// engine guards what both touch.
//
// Handles: 0 means "no music". Calls with handle 0, with a freed handle, or
// after ReleaseOutput do nothing; ReleaseOutput twice is harmless. A
// position query on no music answers 0 (order 0, row 0); an attribute query
// on no music writes nothing.

#include <cstdint>
#include <memory>

#include "interpolation.h"

namespace audio {

class Module;  // the immutable module model, see module.h

enum class MusicAttribute : uint32_t {
  kTempo = 0x103,  // BPM
  kSpeed = 0x104,  // ticks per row
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Opens the sound output at the given rate (Hz). A device that cannot be
  // opened leaves the output lost (see OutputLost) and tried again every
  // second; playing musics wait for it. False only for a rate outside
  // 8000..192000 Hz or when the output's threads cannot start.
  bool OpenOutput(uint32_t sampleRate);
  // Global output volume, 0.0 .. 1.0, ramped so that changes do not click.
  void SetGlobalVolume(float volume);
  // How every music, playing or made later, resamples (sinc8 by default).
  // Works with or without an open output.
  void SetInterpolation(Interpolation interpolation);
  // Makes a music from an IT module image; the image may be freed as soon as
  // this returns. Returns 0 when the image cannot be loaded.
  uint32_t CreateMusic(const uint8_t* image, uint32_t size);
  // The same from a module already loaded (the command line loads before it
  // opens the output). Returns 0 for a null module or with no output open.
  uint32_t CreateMusicFromModule(std::shared_ptr<const Module> module);
  // restart: true plays from the beginning, false resumes where it paused.
  void PlayMusic(uint32_t music, bool restart);
  void PauseMusic(uint32_t music);
  void StopMusic(uint32_t music);
  void FreeMusic(uint32_t music);
  // Writes the attribute into *value; writes nothing for no music.
  bool GetMusicAttribute(uint32_t music, MusicAttribute attribute, float* value);
  // Order in bits 0-15, row in bits 16-31; 0 for no music.
  uint64_t GetMusicPosition(uint32_t music);
  // True when the music has ended. Musics loop for ever, so only a song
  // with nothing to play (an order list that reaches no pattern) ends, at
  // once. False for no music.
  bool MusicEnded(uint32_t music);
  // Copies the stereo frame now being heard (before the global volume,
  // 1.0 full scale) into levels[0] (left) and levels[1] (right). Returns the
  // number of bytes written (8), or -1 when there is no music (levels are
  // then left untouched).
  int32_t GetMusicLevels(uint32_t music, float* levels);
  // Stops the output and frees every music.
  void ReleaseOutput();

  // The name of the sound output in use, for the About box and the CLI
  // (e.g. "SDL2 (pulseaudio)"; "none" while no device plays). Valid until
  // the next call.
  const char* OutputName() const;
  // True while an output is open but no device plays it (lost or never
  // opened): the musics wait, and a device is tried again every second.
  bool OutputLost() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace audio
