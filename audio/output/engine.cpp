#include "engine.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "module.h"
#include "output_device.h"
#include "output_volume_ramp.h"
#include "renderer.h"
#include "sdl_output.h"
#include "silent_output.h"

namespace audio {
namespace {

constexpr uint32_t kMinSampleRate = 8000;    // Hz
constexpr uint32_t kMaxSampleRate = 192000;  // Hz

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One music. While it is listed as playing, the output thread renders it and
// the fields above `listed` are touched only under the engine's mix lock;
// while it is not listed, only the caller's thread touches them.
struct Music {
  std::unique_ptr<Renderer> renderer;
  std::vector<float> block;  // the latest rendered block, interleaved stereo
  std::size_t blockFrames = 0;
  // What the caller's queries answer, refreshed after every block.
  uint16_t order = 0;
  uint16_t row = 0;
  uint32_t tempo = 0;  // BPM
  uint32_t speed = 0;  // ticks per row

  bool listed = false;  // caller's thread only: in the playing list?

  void TakePosition() {
    order = renderer->Order();
    row = renderer->Row();
    tempo = renderer->Tempo();
    speed = renderer->Speed();
  }
};

}  // namespace

struct Engine::State final : FrameSource {
  // --- caller's thread only ---
  uint32_t sampleRate = 0;  // Hz; 0 while no output is open
  std::unique_ptr<OutputDevice> output;
  std::unordered_map<uint32_t, std::unique_ptr<Music>> musics;
  uint32_t nextHandle = 1;

  VolumeRamp volume;  // target from the caller, gain on the output thread
  Interpolation interpolation = Interpolation::kSinc8;  // for every music

  // --- shared with the output thread, guarded by mixLock ---
  std::mutex mixLock;
  // Its capacity always covers every music, so adding to it under the lock
  // never allocates.
  std::vector<Music*> playing;
  int64_t blockStartNs = 0;  // steady clock: when the latest block was rendered

  void PullFrames(float* out, std::size_t frames) override;

  Music* Find(uint32_t handle) {
    if (handle == 0) return nullptr;
    const auto found = musics.find(handle);
    return found == musics.end() ? nullptr : found->second.get();
  }

  void List(Music& music) {
    if (music.listed) return;
    std::lock_guard<std::mutex> lock(mixLock);
    music.blockFrames = 0;
    playing.push_back(&music);
    music.listed = true;
  }

  void Unlist(Music& music) {
    if (!music.listed) return;
    std::lock_guard<std::mutex> lock(mixLock);
    playing.erase(std::find(playing.begin(), playing.end(), &music));
    music.listed = false;
  }

  // Grows the playing list's capacity outside the lock and swaps it in, so
  // that List never allocates while the output thread may be waiting.
  bool MakeRoomForOneMore() {
    const std::size_t needed = musics.size() + 1;
    if (playing.capacity() >= needed) return true;
    std::vector<Music*> larger;
    try {
      larger.reserve(std::max<std::size_t>(needed * 2, 8));
    } catch (const std::bad_alloc&) {
      return false;
    }
    // Inserting within the reserved capacity never reallocates.
    larger.insert(larger.end(), playing.begin(), playing.end());
    {
      std::lock_guard<std::mutex> lock(mixLock);
      playing.swap(larger);
    }
    return true;  // the old list is freed here, outside the lock
  }
};

void Engine::State::PullFrames(float* out, std::size_t frames) {
  std::fill(out, out + frames * 2, 0.0f);
  // The lock is taken per block, not per pull: however much the device asks
  // for at once, the caller never waits longer than one block's rendering.
  for (std::size_t done = 0; done < frames;) {
    const std::size_t chunk = std::min(frames - done, kOutputBlockFrames);
    float* dst = out + done * 2;
    std::lock_guard<std::mutex> lock(mixLock);
    for (Music* music : playing) {
      float* block = music->block.data();
      const std::size_t rendered = music->renderer->Render(block, chunk);
      // A looping music always fills the chunk; keep the rest silent if not.
      std::fill(block + rendered * 2, block + chunk * 2, 0.0f);
      music->blockFrames = chunk;
      music->TakePosition();
      for (std::size_t i = 0; i < chunk * 2; ++i) dst[i] += block[i];
    }
    blockStartNs = SteadyNanoseconds();
    done += chunk;
  }
  volume.Apply(out, frames, sampleRate);
}

Engine::Engine() : state_(std::make_unique<State>()) {}

Engine::~Engine() { ReleaseOutput(); }

bool Engine::OpenOutput(uint32_t sampleRate) {
  State& s = *state_;
  if (s.output) return true;
  if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate) return false;
  s.sampleRate = sampleRate;
  s.volume.Settle();  // no output thread runs yet
  s.output = OpenSdlOutput(sampleRate, s);
  if (!s.output) s.output = OpenSilentOutput(sampleRate, s);
  if (!s.output) s.sampleRate = 0;
  return s.output != nullptr;
}

void Engine::SetGlobalVolume(float volume) {
  state_->volume.SetTarget(volume);
}

void Engine::SetInterpolation(Interpolation interpolation) {
  State& s = *state_;
  s.interpolation = interpolation;
  // Playing musics are rendered on the output thread.
  std::lock_guard<std::mutex> lock(s.mixLock);
  for (auto& [handle, music] : s.musics) music->renderer->SetInterpolation(interpolation);
}

uint32_t Engine::CreateMusic(const uint8_t* image, uint32_t size) {
  if (!state_->output || image == nullptr || size == 0) return 0;
  // Loading happens here, outside the lock; only the finished music is
  // handed to the output thread later.
  LoadResult loaded = LoadModule(image, size);
  if (!loaded) return 0;
  return CreateMusicFromModule(std::move(loaded.module));
}

uint32_t Engine::CreateMusicFromModule(std::shared_ptr<const Module> module) {
  State& s = *state_;
  if (!s.output || module == nullptr) return 0;
  std::unique_ptr<Music> music;
  try {
    music = std::make_unique<Music>();
    music->renderer = std::make_unique<Renderer>(std::move(module), s.sampleRate);
    music->block.assign(kOutputBlockFrames * 2, 0.0f);
    if (!s.MakeRoomForOneMore()) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  music->renderer->SetLooping(true);
  music->renderer->SetInterpolation(s.interpolation);
  music->TakePosition();

  // Handles are never 0 and never reused while one is alive.
  while (s.nextHandle == 0 || s.musics.count(s.nextHandle) != 0) ++s.nextHandle;
  const uint32_t handle = s.nextHandle++;
  try {
    s.musics.emplace(handle, std::move(music));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return handle;
}

void Engine::PlayMusic(uint32_t handle, bool restart) {
  Music* music = state_->Find(handle);
  if (music == nullptr) return;
  if (restart) {
    // Taken off the list first, so the output thread never sees a renderer
    // half-way through its restart.
    state_->Unlist(*music);
    music->renderer->Restart();
    music->TakePosition();
  }
  state_->List(*music);
}

void Engine::PauseMusic(uint32_t handle) {
  if (Music* music = state_->Find(handle)) state_->Unlist(*music);
}

// A stopped music keeps its position, as a paused one does: playing it again
// without restart carries on from there.
void Engine::StopMusic(uint32_t handle) {
  if (Music* music = state_->Find(handle)) state_->Unlist(*music);
}

void Engine::FreeMusic(uint32_t handle) {
  State& s = *state_;
  const auto found = s.musics.find(handle);
  if (handle == 0 || found == s.musics.end()) return;
  s.Unlist(*found->second);
  s.musics.erase(found);  // destroyed on the caller's thread, outside the lock
}

bool Engine::GetMusicAttribute(uint32_t handle, MusicAttribute attribute, float* value) {
  Music* music = state_->Find(handle);
  if (music == nullptr || value == nullptr) return false;
  uint32_t answer = 0;
  {
    std::lock_guard<std::mutex> lock(state_->mixLock);
    switch (attribute) {
      case MusicAttribute::kTempo:
        answer = music->tempo;
        break;
      case MusicAttribute::kSpeed:
        answer = music->speed;
        break;
      default:
        return false;
    }
  }
  *value = static_cast<float>(answer);
  return true;
}

uint64_t Engine::GetMusicPosition(uint32_t handle) {
  Music* music = state_->Find(handle);
  if (music == nullptr) return 0;
  std::lock_guard<std::mutex> lock(state_->mixLock);
  return static_cast<uint64_t>(music->order) | (static_cast<uint64_t>(music->row) << 16);
}

int32_t Engine::GetMusicLevels(uint32_t handle, float* levels) {
  State& s = *state_;
  Music* music = s.Find(handle);
  if (music == nullptr || levels == nullptr) return -1;
  float left = 0.0f;
  float right = 0.0f;
  {
    std::lock_guard<std::mutex> lock(s.mixLock);
    if (music->listed && music->blockFrames > 0) {
      // The latest block is being heard from the moment it was handed out:
      // pick the frame that the time since then has reached.
      const int64_t elapsedNs = std::max<int64_t>(SteadyNanoseconds() - s.blockStartNs, 0);
      const auto reached =
          static_cast<std::size_t>(elapsedNs * static_cast<int64_t>(s.sampleRate) / 1'000'000'000);
      const std::size_t frame = std::min(reached, music->blockFrames - 1);
      left = music->block[frame * 2];
      right = music->block[frame * 2 + 1];
    }
  }
  levels[0] = left;
  levels[1] = right;
  return 8;
}

void Engine::ReleaseOutput() {
  State& s = *state_;
  // Closing the output first means no pull runs any more, so the musics can
  // go without the lock.
  s.output.reset();
  s.playing.clear();
  s.musics.clear();
  s.sampleRate = 0;
}

const char* Engine::OutputName() const {
  return state_->output ? state_->output->Name() : "none";
}

}  // namespace audio
