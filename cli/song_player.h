#pragma once

// Plays one module through the sound output for `orvane play`: owns the
// renderer the output thread pulls from, and answers the terminal loop's
// questions (position, time, levels, whether the song is over) and its
// requests (pause, seek by order) under one lock.

#include <cstdint>
#include <memory>
#include <mutex>

#include "interpolation_option.h"
#include "output_device.h"
#include "renderer.h"

namespace audio {
class Module;
}

namespace cli {

struct PlayerStatus {
  uint16_t order = 0;
  uint16_t row = 0;
  uint32_t tempo = 0;
  uint32_t speed = 0;
  double seconds = 0.0;  // song time played
  float peakLeft = 0.0f, peakRight = 0.0f;  // since the last status
  bool finished = false;  // every pass asked for has played
};

class SongPlayer final : public audio::FrameSource {
 public:
  // passes: how many times through the song before it is finished; 0 plays
  // for ever.
  SongPlayer(std::shared_ptr<const audio::Module> module, uint32_t sampleRate, uint32_t passes,
             Interpolation interpolation);
  ~SongPlayer();
  SongPlayer(const SongPlayer&) = delete;
  SongPlayer& operator=(const SongPlayer&) = delete;

  // Starts the sound device, or a silent output that keeps time when none
  // opens. False when neither can start.
  bool Start();
  const char* OutputName() const;

  void SetPaused(bool paused);
  // One playable order entry forward (+1) or back (-1) from the current one.
  void SeekOrders(int step);
  // Takes the status and restarts the level peaks.
  PlayerStatus TakeStatus();

  void PullFrames(float* out, std::size_t frames) override;

 private:
  std::shared_ptr<const audio::Module> module_;
  uint32_t sampleRate_;
  std::mutex lock_;
  audio::Renderer renderer_;
  bool paused_ = false;
  bool finished_ = false;
  float peakLeft_ = 0.0f, peakRight_ = 0.0f;
  // Last: the output thread stops before the renderer goes.
  std::unique_ptr<audio::OutputDevice> output_;
};

}  // namespace cli
