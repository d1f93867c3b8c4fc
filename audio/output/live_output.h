#pragma once

// Live playback through the sound device, with headroom: a render thread of
// its own keeps about a second of music queued ahead of the device, and the
// device's callback only copies from that queue (no rendering, no lock, no
// allocation there), so a busy machine does not make the sound skip.
//
// A supervisor thread watches the device: when it goes away (or cannot be
// opened at all) the output says it is lost, nothing more is taken from
// the queue, so the song waits where sound stopped, and the default device
// is tried again about every second until one opens (see
// DeviceSupervisor). Opening and closing happen on that thread, never on
// the caller's.
//
// The client renders (a LiveSource) under SourceGuard's lock, which only
// the render thread and the client's commands take; the client's queries
// read what the device is playing now, not what is being rendered ahead.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device_supervisor.h"
#include "module_player.h"
#include "output_device.h"
#include "output_volume_ramp.h"
#include "render_ahead_queue.h"

namespace audio {

// What the render thread asks of the client, with the source lock held.
class LiveSource {
 public:
  // Renders up to `frames` interleaved stereo frames into `out` and notes in
  // `info.sources` where each music stood at the block's start and its
  // last frame. Returns the frames written; 0 when there is nothing to
  // render (nothing playing); fewer than asked when the song ended, and
  // then info.last is set (also with 0 frames, for a song that ended
  // exactly on the previous block's end).
  virtual std::size_t RenderBlock(float* out, std::size_t frames, BlockInfo& info) = 0;

 protected:
  ~LiveSource() = default;
};

// A facade's position as the queue keeps it, named `tag`.
SourcePosition QueuedPosition(const PlayPosition& at, uint32_t tag);

enum class OutputState {
  kPlaying,  // a device is open and taking frames
  kLost,     // no device: retrying about every second; the song waits
};

class LiveOutput final : private FrameSource {
 public:
  // A second ahead: well beyond the device's buffer, which a sound server
  // fills with several pulls at once when a stream starts (SDL's buffer and
  // the server's, two or three of 186 ms), so those pulls find the music
  // ready and leave enough queued for a render thread that a busy machine
  // keeps waiting for a processor. A seek, stop or new song drops the queue,
  // and pause and volume act at the device, so none of them waits for it;
  // the render thread fills it in a few milliseconds.
  static constexpr double kAheadSeconds = 1.0;

  LiveOutput(LiveSource& source, uint32_t sampleRate);
  // Stops the threads and closes the device; never waits on a device that
  // is gone.
  ~LiveOutput();
  LiveOutput(const LiveOutput&) = delete;
  LiveOutput& operator=(const LiveOutput&) = delete;

  // Starts the render thread and the device's supervisor, and waits briefly
  // for the first open. False only when a thread cannot be started. A
  // device that does not open leaves the output lost and retrying, not
  // failed.
  bool Start();

  // Holds the source lock: the render thread renders nothing while one
  // lives. When it goes, the render thread looks at the source again (a
  // source that had nothing to render may have something now).
  class SourceGuard {
   public:
    explicit SourceGuard(LiveOutput& output);
    ~SourceGuard();
    SourceGuard(const SourceGuard&) = delete;
    SourceGuard& operator=(const SourceGuard&) = delete;

   private:
    LiveOutput& output_;
    std::unique_lock<std::mutex> lock_;
  };

  // With a SourceGuard held: everything queued is dropped unheard, so what
  // the source renders next is heard as soon as the device asks.
  void Flush();
  // Bumped by every Flush; a heard block of an older epoch describes a
  // state the client has since left.
  uint32_t Epoch() const { return epoch_.load(std::memory_order_acquire); }

  // Paused: the device fades out in a few milliseconds and then takes
  // nothing more, so resuming carries on exactly where it faded.
  void SetPaused(bool paused);
  // 0.0 .. 1.0, ramped at the device so a step never clicks.
  void SetVolume(float volume) { volume_.SetTarget(volume); }

  // The block the device is playing now (or last played).
  BlockInfo Heard() const { return heard_.Read(); }
  // The largest sample magnitudes heard (before the volume) since the last
  // call, left and right.
  void TakePeaks(float* left, float* right);

  OutputState State() const;
  // The device's name while one is open, else "none".
  std::string Name() const;
  uint32_t SampleRate() const { return sampleRate_; }

 private:
  void PullFrames(float* out, std::size_t frames) override;  // the device's callback
  bool ReadyToPlay(uint32_t epoch);
  void RenderLoop();

  LiveSource& source_;
  const uint32_t sampleRate_;  // Hz
  RenderAheadQueue queue_;

  // --- render thread and clients, under sourceLock_ ---
  std::mutex sourceLock_;
  std::condition_variable renderWake_;
  bool sourceIdle_ = false;  // the source had nothing to render
  uint64_t serial_ = 0;      // blocks rendered, ever
  bool stopping_ = false;
  std::atomic<int> waitingClients_{0};  // clients queued for the lock
  std::atomic<uint32_t> epoch_{0};

  // --- device callback only ---
  std::size_t blockOffset_ = 0;  // frames of the oldest block already heard
  // Blocks that must be queued before the music (re)starts; 0 while it plays.
  std::size_t primeBlocks_ = 0;
  uint32_t primedEpoch_ = 0;
  float pauseGain_ = 1.0f;
  VolumeRamp volume_;

  // --- shared, lock-free ---
  std::atomic<bool> paused_{false};
  HeardSnapshot heard_;
  std::atomic<float> peakLeft_{0.0f};
  std::atomic<float> peakRight_{0.0f};

  std::unique_ptr<DeviceSupervisor> supervisor_;  // the device, pulling from this
  std::thread renderThread_;
};

}  // namespace audio
