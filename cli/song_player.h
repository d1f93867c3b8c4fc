#pragma once

// Plays one module through the live output for `orvane play`: renders it
// for the output's render thread, and answers the terminal loop's
// questions (position, time, levels, whether the song is over, whether the
// sound device is lost) about what is heard now, and its requests (pause,
// seek by order).

#include <cstdint>
#include <memory>
#include <string>

#include "heard_tracker.h"
#include "interpolation_option.h"
#include "live_output.h"
#include "module_player.h"

namespace audio {
class Module;
}

namespace cli {

struct PlayerStatus {
  uint16_t order = 0;
  uint16_t row = 0;
  uint32_t tempo = 0;
  uint32_t speed = 0;
  double seconds = 0.0;  // song time heard
  float peakLeft = 0.0f, peakRight = 0.0f;  // since the last status
  bool finished = false;    // every pass asked for has been heard
  bool outputLost = false;  // no device plays: retrying, the song waits
};

class SongPlayer final : private audio::LiveSource {
 public:
  // passes: how many times through the song before it is finished; 0 plays
  // for ever.
  SongPlayer(std::shared_ptr<const audio::Module> module, uint32_t sampleRate, uint32_t passes,
             Interpolation interpolation);
  ~SongPlayer();
  SongPlayer(const SongPlayer&) = delete;
  SongPlayer& operator=(const SongPlayer&) = delete;

  // Starts the live output; a device that does not open leaves it lost and
  // retrying. False only when the output's threads cannot start.
  bool Start();
  std::string OutputName() const;

  void SetPaused(bool paused);
  // One playable order entry forward (+1) or back (-1) from the one heard.
  void SeekOrders(int step);
  // Takes the status and restarts the level peaks.
  PlayerStatus TakeStatus();

 private:
  std::size_t RenderBlock(float* out, std::size_t frames, audio::BlockInfo& info) override;
  audio::SourcePosition PlayerPosition() const;  // of the renderer, under the lock

  static constexpr uint32_t kTag = 1;  // the one music's name in the queue

  uint32_t sampleRate_;
  // Touched by the render thread, so only under the output's source lock.
  audio::ModulePlayer player_;
  // Its threads stop before the player goes.
  audio::LiveOutput output_;
  audio::HeardTracker heard_;  // what the status shows
};

}  // namespace cli
