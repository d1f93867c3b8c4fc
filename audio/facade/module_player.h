#pragma once

// The engine's one playback object for every client: the window, `play`,
// `render`, the C library and the GStreamer plugin. It loads a module (or
// an IT image), renders interleaved stereo at a chosen rate, seeks by time
// and by order, counts passes, and answers position and metadata queries.
//
// Not thread-safe: one thread uses an object at a time (the live output
// wraps it in its own lock). Separate objects share nothing and may run in
// separate threads at once.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "interpolation.h"
#include "module.h"
#include "renderer.h"
#include "song_length.h"

namespace audio {

// Order, row, speed and tempo are those the last mixed block reached, which
// may be up to one block (1024 frames) ahead of `frames`.
struct PlayPosition {
  uint16_t order = 0;   // order list entry
  uint16_t row = 0;
  uint32_t speed = 0;   // ticks per row
  uint32_t tempo = 0;   // BPM
  uint64_t frames = 0;  // song time played, at the player's rate (a seek counts the skipped time)
  double seconds = 0.0; // the same in seconds
  uint32_t passesEnded = 0;  // song ends met since the start
};

class ModulePlayer {
 public:
  static constexpr uint32_t kMinSampleRate = 8000;    // Hz
  static constexpr uint32_t kMaxSampleRate = 192000;  // Hz
  static constexpr uint32_t kDefaultSampleRate = 44100;

  // An empty player at the default rate: renders nothing until a load.
  ModulePlayer();
  ~ModulePlayer();
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  // Makes `module` the song, at its start. False (and the previous song
  // kept) for a null module.
  bool Load(std::shared_ptr<const Module> module);
  // Parses an IT image (it may be freed when this returns) and makes it the
  // song. On failure the previous song stays, and *detail (when given)
  // says where the image is wrong.
  LoadError LoadImage(const uint8_t* image, std::size_t size, std::string* detail = nullptr);
  void Unload();
  bool Loaded() const { return module_ != nullptr; }
  // The loaded module; null before a load.
  const std::shared_ptr<const Module>& LoadedModule() const { return module_; }

  // Output rate in Hz, kMinSampleRate..kMaxSampleRate; a rate outside that
  // is refused (false). A change keeps the song time played.
  bool SetSampleRate(uint32_t hz);
  uint32_t SampleRate() const { return sampleRate_; }
  // How samples are resampled (sinc8 by default); from the next Render on.
  void SetInterpolation(Interpolation interpolation);
  Interpolation GetInterpolation() const { return interpolation_; }
  // Passes through the song before rendering stops: each song end ends a
  // pass, and a song whose end is not a jump back has only one. 0 plays
  // for ever (the song restarts where IT restarts it). 1 by default.
  void SetPassCount(uint32_t passes);
  uint32_t PassCount() const { return passCount_; }

  // Mixer controls. They stay through loads, rate changes and seeks.
  // Master gain in dB, applied to every frame handed out (float output is
  // not clipped). A change while playing glides over kGainGlideSeconds so it
  // does not click; before the first frame of a song it applies at once.
  void SetGainDb(double db);
  double GainDb() const { return gainDb_; }
  // Stereo width in percent: 0 mono (left = right), 100 as the module mixes
  // it, up to kMaxStereoSeparation (the side signal doubled). Values above
  // are taken as the maximum.
  void SetStereoSeparation(uint32_t percent);
  uint32_t StereoSeparation() const { return separation_; }
  static constexpr uint32_t kMaxStereoSeparation = 200;
  // Pattern channels 0..kChannels-1 muted or soloed: while any channel is
  // soloed, every channel that is not soloed is muted too. A muted channel
  // plays as one the module's header disables (its background voices too).
  static constexpr uint32_t kChannels = 64;
  bool SetChannelMute(uint32_t channel, bool mute);
  bool SetChannelSolo(uint32_t channel, bool solo);
  bool ChannelMuted(uint32_t channel) const;  // muted by either rule
  // Song speed factor, kMinTempoFactor..kMaxTempoFactor: ticks last 1/factor
  // as long, pitches stay. Positions, seeks and durations are then in
  // output time at that factor. False (nothing changed) outside the range.
  static constexpr double kMinTempoFactor = 0.25;
  static constexpr double kMaxTempoFactor = 4.0;
  bool SetTempoFactor(double factor);
  double TempoFactor() const { return tempoFactor_; }
  // Peak level (0..1) of a channel's voices over the block of up to
  // kBlockFrames the last frame handed out comes from, after the gain.
  // Levels are measured from the first call on (which answers 0), so
  // players that never ask pay nothing for them.
  float ChannelLevel(uint32_t channel) const;
  // Samples RenderInt16 clamped at full scale since the load.
  uint64_t ClippedSamples() const { return clippedSamples_; }

  // Renders up to `frames` interleaved stereo frames (1.0 full scale) into
  // `out`. Returns the frames written: fewer than asked only once the last
  // pass has ended (then Finished() is true); 0 with no song or a song of
  // no length. Never allocates. The samples do not depend on how the
  // frames are asked for: the engine always mixes in the same blocks, so
  // every client (a file render, the C library, the plugin) gets the very
  // same output.
  std::size_t Render(float* out, std::size_t frames);
  // The same as 16-bit integers, clipped at full scale and rounded.
  std::size_t RenderInt16(int16_t* out, std::size_t frames);
  // True once rendering stopped at the end of the last pass, and from the
  // load on for a song of no length (its order list reaches no pattern),
  // which renders nothing even when played for ever.
  bool Finished() const;

  // Back to the start of the song.
  void Restart();
  // Goes to a song time (seconds from the start, through pass ends as
  // rendering counts them). False (the player then stands where rendering
  // would have stopped) when the last pass ends before it. Also false, with
  // nothing changed, for a negative or non-finite time, a time past
  // kSeekLimitSeconds (a song played for ever would take that long to run
  // there) or no song.
  bool SeekToTime(double seconds);
  bool SeekToFrame(uint64_t frame);
  static constexpr double kSeekLimitSeconds = 10 * 3600.0;
  // Goes to the first row of order list entry `order` in the first pass.
  // False (and back at the start) when one pass never reaches it.
  bool SeekToOrder(uint16_t order);

  PlayPosition Position() const;
  // The stereo frame last handed out, 1.0 full scale.
  StereoFrame LastFrame() const;

  // Metadata of the loaded song; empty or 0 with no song.
  std::string Title() const;
  std::size_t ChannelCount() const;
  std::size_t OrderCount() const;  // without the list's terminator
  std::size_t PatternCount() const;
  std::size_t SampleCount() const;
  // Instruments of a song in instrument mode; 0 in sample mode.
  std::size_t InstrumentCount() const;
  // Names by 0-based index; empty beyond the count.
  std::string SampleName(std::size_t index) const;
  std::string InstrumentName(std::size_t index) const;
  // The time the set pass count plays (one pass when it is 0, since the
  // song then never stops), measured once per song and pass count; songs
  // that do not end within kDurationLimitSeconds report that limit with
  // `ended` false.
  SongLength Duration() const;
  // The same for another module (another song of the same file), with
  // this player's pass count and tempo factor, without touching playback.
  SongLength DurationOf(const Module& module) const;
  // Whether the song's end jumps back into it (it loops by design).
  bool Loops() const;
  // The pattern the current order plays (the order list's byte); 0 with no
  // song.
  uint32_t CurrentPattern() const;

  static constexpr double kDurationLimitSeconds = 3600.0;  // an hour

 private:
  void MakeRenderer(uint64_t keepFrames);
  void DropBlock();
  void UpdateMutes();
  // Gain and stereo separation on `frames` frames handed out.
  void ApplyControls(float* frames, std::size_t count);

  // Frames mixed per block. The mixer's last bits depend on where its runs
  // are split, so rendering is split the same way whatever the caller asks.
  static constexpr std::size_t kBlockFrames = 1024;

  std::shared_ptr<const Module> module_;
  std::unique_ptr<Renderer> renderer_;
  uint32_t sampleRate_ = kDefaultSampleRate;
  Interpolation interpolation_ = Interpolation::kSinc8;
  uint32_t passCount_ = 1;
  bool finished_ = false;   // the last pass has ended and the block is used up
  float block_[kBlockFrames * 2] = {};
  std::size_t blockFrames_ = 0;  // frames in block_
  std::size_t blockUsed_ = 0;    // of which handed out
  StereoFrame last_;
  // Duration cache: valid for durationPasses_ (0: not measured yet).
  mutable SongLength duration_;
  mutable uint32_t durationPasses_ = 0;

  static constexpr double kGainGlideSeconds = 0.01;
  double gainDb_ = 0.0;
  float gain_ = 1.0f;         // linear, the target
  float gainNow_ = 1.0f;      // linear, where the glide stands
  float gainStep_ = 0.0f;     // per frame while gliding
  uint32_t gainGlideLeft_ = 0;  // frames
  uint32_t separation_ = 100;
  std::bitset<kChannels> muted_, soloed_;
  double tempoFactor_ = 1.0;
  uint64_t clippedSamples_ = 0;
  mutable bool metering_ = false;  // levels asked for: the renderers measure them
};

}  // namespace audio
