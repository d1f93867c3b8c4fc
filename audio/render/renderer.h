#pragma once

// Offline rendering of a loaded IT module: the layer the command line, the
// tests and the sound output pull frames from. Not thread-safe by itself;
// the sound output guards it.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "interpolation.h"

namespace audio {

class Module;  // the immutable module model, see module.h

struct StereoFrame {
  float left = 0.0f;   // 1.0 full scale
  float right = 0.0f;
};

class Renderer {
 public:
  // sampleRate in Hz (44100 by default in the product).
  Renderer(std::shared_ptr<const Module> module, uint32_t sampleRate);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Back to the start of the song, every channel silent.
  void Restart();
  // How samples are resampled from the next Render on (sinc8 by default).
  void SetInterpolation(Interpolation interpolation);
  // The song restarts where IT restarts it when it ends. This stops
  // rendering at the end of pass `passes` (each song end ends a
  // pass), or at the first end that is the order list's end, since a song
  // that does not jump back has no further passes. 0: no limit. A limit
  // changed after a stop lets Render go on from there exactly when the new
  // limit would not have stopped it at that end, so a limit means the same
  // whether it is set before rendering or after the stop.
  void SetPassLimit(uint32_t passes);
  // True while rendering has stopped at a pass limit or the song's end.
  bool Stopped() const;
  // Goes to the first row of the order list entry `order` by running the
  // song silently from its start, so speed, tempo, volumes and effect
  // memories are as they would be there; notes held from before stop, the
  // row's own notes start. False, with nothing changed, when one pass
  // through the song never reaches it.
  bool SeekToOrder(uint16_t order);
  // Goes to song time `frame` (at the renderer's rate) by running the song
  // silently from its start, counting song ends as Render would; notes held
  // from before the tick that holds `frame` stop, that tick's own notes
  // start. False when rendering would have stopped before it at the pass
  // limit: the renderer then stands there.
  bool SeekToFrame(uint64_t frame);
  // Frames of song time played since the start (a seek counts the skipped
  // time), at the renderer's rate.
  uint64_t PlayedFrames() const;
  // Song ends met since the start.
  uint32_t PassesEnded() const;
  // True once a song end was a jump back into the song (see EndIsJumpBack).
  bool SongLoops() const;
  // True for a song of no length (its order list reaches no pattern): it
  // has nothing to play, so Render ends at once however it is set to loop.
  bool HasNoLength() const;

  // Renders up to `frames` interleaved stereo float frames into `out`.
  // Returns the frames written: `frames` until the pass limit stops the
  // song (the rest of `out` is then left untouched), and 0 for a song of no
  // length, which has nothing to play however it is set to loop.
  // Does not allocate.
  std::size_t Render(float* out, std::size_t frames);

  // Channels (pattern tracks 0..63) whose voices, background voices too,
  // play at zero volume, as IT plays a channel muted in the module's header.
  // From the next tick on; a seek or restart keeps them.
  void SetMutedChannels(const std::bitset<64>& muted);
  // Tick lengths scaled by 1 / factor (0.25..4): the song runs faster or
  // slower at the same pitch. Frames count output time at that factor.
  void SetTempoFactor(double factor);
  // Per-channel levels are measured only while metering is on (off at
  // first: it costs about a third of a sinc8 mix of a few voices).
  void SetMetering(bool on);
  // The peak level (0..1, 1.0 full scale) each pattern channel's voices
  // reached during the last Render, from their gains and the sample frames
  // they stepped over; 0 for a channel out of range or not sounding, and
  // while metering is off.
  float ChannelLevel(uint32_t channel) const;

  uint16_t Order() const;  // current order position
  uint16_t Row() const;    // current row
  uint32_t Tempo() const;  // BPM
  uint32_t Speed() const;  // ticks per row
  // True once playback has reached the point where it would repeat (end
  // of the order list, or a jump back to rows already played).
  bool SongEnded() const;
  // The most recent frame written by Render.
  StereoFrame LastFrame() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace audio
