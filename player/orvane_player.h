#pragma once

// OrvanePlayer: opens a module file through the opening service (which
// holds both converters), makes a music from the image it answers with and
// drives playback, the position and level queries and the export.
//
// The opener holds both converters by value, and they keep their song data
// in fixed-capacity arrays, so the object is large: keep it in static
// storage (or on the heap), never on the stack.

#include <cstdint>
#include <string>

#include "engine.h"
#include "module_opener.h"

class OrvanePlayer {
 public:
  // Opens the sound output at 44100 Hz and sets the global volume to 0.3,
  // the value the window's volume bar shows at its starting position.
  OrvanePlayer();
  // Releases the output (a second release after the window's is harmless).
  ~OrvanePlayer();
  OrvanePlayer(const OrvanePlayer&) = delete;
  OrvanePlayer& operator=(const OrvanePlayer&) = delete;

  // Load result code: 0x10 or 0x20 OR the converter's outcome, 8 when the
  // file cannot be opened, 0x80 when its kind is not known. For a known
  // kind the previous music is replaced even when the conversion failed:
  // the new one is made from whatever image the converter then holds.
  uint8_t Load(const char* fileName);
  void Play();    // from the beginning of the module
  void Pause();
  void Resume();  // from where it paused
  bool IsPaused() const;
  void Stop();
  // True when the music has ended: only a song with nothing to play does,
  // as soon as it starts.
  bool HasEnded();
  // Tempo (BPM) and speed (ticks per row), truncated toward zero; 0 when
  // there is no music to ask.
  int32_t GetTempo();
  int32_t GetSpeed();
  // Each a fresh position query: order 0..65535, row 0..65535.
  int32_t GetOrder();
  int32_t GetRow();
  // levels[0] left, levels[1] right, 1.0 full scale. Returns the engine's
  // answer unexamined (8 bytes written, or -1 with levels left untouched).
  int32_t GetLevels(float* levels);
  // The songs of the loaded file: a PSM file's SONG chunks (one when it
  // has none), 1 for a J2B file; 0 before any load.
  uint32_t SongCount() const;
  // The song playing, from 1: the file's default song until another is
  // chosen; 0 when there is none to tell.
  uint32_t CurrentSong() const;
  // Song k's id as the file spells it (PSM); empty when it has none.
  std::string SongId(uint32_t k) const;
  // Makes a new music of song k (from 1) of the loaded file, stopped at its
  // start. 0 done; 3 no such song, 2 the image could not be built: the
  // music is then left alone.
  uint8_t SelectSong(uint32_t k);
  // Global output volume, 0.0 .. 1.0.
  void SetVolume(float volume);
  // 0 written, 1 no image, 2 cannot write (or no load attempted yet).
  uint8_t ExportToFile(const char* fileName);
  // Stops and frees the music, then releases the sound output. Harmless
  // when repeated.
  void Release();

  // How a float attribute becomes the integer the window shows: truncated
  // toward zero (125.9 gives 125, -0.7 gives 0), and 0 for values no int32
  // can hold (NaN, infinities), where a plain cast would be undefined.
  static int32_t AttributeToInt(float value);

  // The name of the sound output in use, for the About box.
  const char* OutputName() const;
  // True while no sound device plays: the music waits, and a device is
  // tried again every second.
  bool OutputLost() const;

  // Read-only views of the player's state, for the command line and tests.
  const uint8_t* CurrentImage() const { return image_; }
  uint32_t CurrentImageSize() const { return imageSize_; }
  uint32_t MusicHandle() const { return musicHandle_; }
  uint32_t FormatCode() const { return formatCode_; }

 private:
  // Replaces the music with one made from image_.
  void MakeMusic();

  // Declared in this order so that destruction, after Release, takes the
  // engine down first, then the opener with its converters.
  opening::ModuleOpener opener_;
  const uint8_t* image_ = nullptr;  // borrowed from the opener, never freed here
  uint32_t imageSize_ = 0;          // bytes
  uint32_t musicHandle_ = 0;        // 0: no music
  bool paused_ = false;
  uint32_t formatCode_ = 0;  // 0 before any load attempt, then 0x10 or 0x20
  audio::Engine engine_;
};
