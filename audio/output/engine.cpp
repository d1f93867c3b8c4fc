#include "engine.h"

#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "heard_tracker.h"
#include "live_output.h"
#include "module.h"
#include "module_player.h"

namespace audio {
namespace {

constexpr uint32_t kMinSampleRate = 8000;    // Hz
constexpr uint32_t kMaxSampleRate = 192000;  // Hz

// One music. While it is listed as playing, the render thread renders it,
// so `player` and `block` are touched only under the live output's source
// lock; `heard` and `listed` belong to the caller's thread.
struct Music {
  std::unique_ptr<ModulePlayer> player;
  std::vector<float> block;  // render scratch, one queue block
  std::unique_ptr<HeardTracker> heard;
  bool listed = false;

  SourcePosition Position(uint32_t tag) const { return QueuedPosition(player->Position(), tag); }
};

}  // namespace

struct Engine::State final : LiveSource {
  // --- caller's thread only ---
  uint32_t sampleRate = 0;  // Hz; 0 while no output is open
  std::unordered_map<uint32_t, std::unique_ptr<Music>> musics;
  uint32_t nextHandle = 1;
  Interpolation interpolation = Interpolation::kSinc8;  // for every music
  // The music whose pause left its rendered frames in the queue: playing
  // it again, with nothing else playing, carries on from them.
  uint32_t held = 0;
  mutable std::string nameCopy;  // what OutputName last answered

  // --- shared with the render thread, under the live output's source lock ---
  std::vector<std::pair<uint32_t, Music*>> playing;

  // Last, so that its threads stop before anything above goes.
  std::unique_ptr<LiveOutput> live;

  std::size_t RenderBlock(float* out, std::size_t frames, BlockInfo& info) override;

  Music* Find(uint32_t handle) {
    if (handle == 0) return nullptr;
    const auto found = musics.find(handle);
    return found == musics.end() ? nullptr : found->second.get();
  }

  // With the source lock held: drops what is queued; every music is shown
  // where it now stands until the device plays again.
  void Flush() {
    live->Flush();
    held = 0;
    for (auto& [handle, music] : musics) music->heard->Restarted(music->Position(handle));
  }

  void List(uint32_t handle, Music& music) {
    if (music.listed) return;
    LiveOutput::SourceGuard guard(*live);
    if (playing.empty() && held == handle) {
      music.heard->Resume();
    } else {
      Flush();
    }
    playing.emplace_back(handle, &music);
    music.listed = true;
    live->SetPaused(false);
  }

  void Unlist(uint32_t handle, Music& music) {
    if (!music.listed) return;
    LiveOutput::SourceGuard guard(*live);
    playing.erase(std::find(playing.begin(), playing.end(), std::make_pair(handle, &music)));
    music.listed = false;
    if (playing.empty()) {
      // The only music pauses: its queued frames stay for a resume, and the
      // device fades out and stands still where it is heard.
      live->SetPaused(true);
      music.heard->Hold();
      held = handle;
    } else {
      Flush();
    }
  }
};

std::size_t Engine::State::RenderBlock(float* out, std::size_t frames, BlockInfo& info) {
  if (playing.empty()) return 0;
  std::fill(out, out + frames * 2, 0.0f);
  std::size_t tracked = 0;
  for (auto& [handle, music] : playing) {
    SourcePosition position = music->Position(handle);
    float* block = music->block.data();
    const std::size_t rendered = music->player->Render(block, frames);
    // A looping music always fills the block; keep the rest silent if not.
    std::fill(block + rendered * 2, block + frames * 2, 0.0f);
    for (std::size_t i = 0; i < frames * 2; ++i) out[i] += block[i];
    if (tracked < kTrackedSources) {
      const StereoFrame last = music->player->LastFrame();
      position.left = last.left;
      position.right = last.right;
      info.sources[tracked++] = position;
    }
  }
  return frames;
}

Engine::Engine() : state_(std::make_unique<State>()) {}

Engine::~Engine() { ReleaseOutput(); }

bool Engine::OpenOutput(uint32_t sampleRate) {
  State& s = *state_;
  if (s.live) return true;
  if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate) return false;
  try {
    s.live = std::make_unique<LiveOutput>(s, sampleRate);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!s.live->Start()) {
    s.live.reset();
    return false;
  }
  s.sampleRate = sampleRate;
  return true;
}

void Engine::SetGlobalVolume(float volume) {
  if (state_->live) state_->live->SetVolume(volume);
}

void Engine::SetInterpolation(Interpolation interpolation) {
  State& s = *state_;
  s.interpolation = interpolation;
  if (!s.live) return;
  LiveOutput::SourceGuard guard(*s.live);
  for (auto& [handle, music] : s.musics) music->player->SetInterpolation(interpolation);
}

uint32_t Engine::CreateMusic(const uint8_t* image, uint32_t size) {
  if (!state_->live || image == nullptr || size == 0) return 0;
  // Loading happens here, on the caller's thread; only the finished music
  // is handed to the render thread later.
  LoadResult loaded = LoadModule(image, size);
  if (!loaded) return 0;
  return CreateMusicFromModule(std::move(loaded.module));
}

uint32_t Engine::CreateMusicFromModule(std::shared_ptr<const Module> module) {
  State& s = *state_;
  if (!s.live || module == nullptr) return 0;
  std::unique_ptr<Music> music;
  try {
    music = std::make_unique<Music>();
    music->player = std::make_unique<ModulePlayer>();
    music->player->SetSampleRate(s.sampleRate);
    music->player->SetPassCount(0);  // the music loops for ever
    music->player->SetInterpolation(s.interpolation);
    music->player->Load(std::move(module));
    music->block.assign(kQueueBlockFrames * 2, 0.0f);
  } catch (const std::bad_alloc&) {
    return 0;
  }

  // Handles are never 0 and never reused while one is alive.
  while (s.nextHandle == 0 || s.musics.count(s.nextHandle) != 0) ++s.nextHandle;
  const uint32_t handle = s.nextHandle++;
  try {
    music->heard = std::make_unique<HeardTracker>(*s.live, handle);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  music->heard->Restarted(music->Position(handle));
  try {
    s.musics.emplace(handle, std::move(music));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return handle;
}

void Engine::PlayMusic(uint32_t handle, bool restart) {
  State& s = *state_;
  Music* music = s.Find(handle);
  if (music == nullptr) return;
  if (restart) {
    LiveOutput::SourceGuard guard(*s.live);
    music->player->Restart();
    s.Flush();
  }
  s.List(handle, *music);
}

void Engine::PauseMusic(uint32_t handle) {
  if (Music* music = state_->Find(handle)) state_->Unlist(handle, *music);
}

// A stopped music keeps its position, as a paused one does: playing it again
// without restart carries on from there.
void Engine::StopMusic(uint32_t handle) {
  if (Music* music = state_->Find(handle)) state_->Unlist(handle, *music);
}

void Engine::FreeMusic(uint32_t handle) {
  State& s = *state_;
  const auto found = s.musics.find(handle);
  if (handle == 0 || found == s.musics.end()) return;
  s.Unlist(handle, *found->second);
  LiveOutput::SourceGuard guard(*s.live);
  if (s.held == handle) s.Flush();
  s.musics.erase(found);
}

bool Engine::GetMusicAttribute(uint32_t handle, MusicAttribute attribute, float* value) {
  Music* music = state_->Find(handle);
  if (music == nullptr || value == nullptr) return false;
  const SourcePosition shown = music->heard->Now();
  switch (attribute) {
    case MusicAttribute::kTempo:
      *value = static_cast<float>(shown.tempo);
      return true;
    case MusicAttribute::kSpeed:
      *value = static_cast<float>(shown.speed);
      return true;
    default:
      return false;
  }
}

uint64_t Engine::GetMusicPosition(uint32_t handle) {
  Music* music = state_->Find(handle);
  if (music == nullptr) return 0;
  const SourcePosition shown = music->heard->Now();
  return static_cast<uint64_t>(shown.order) | (static_cast<uint64_t>(shown.row) << 16);
}

bool Engine::MusicEnded(uint32_t handle) {
  State& s = *state_;
  Music* music = s.Find(handle);
  if (music == nullptr) return false;
  LiveOutput::SourceGuard guard(*s.live);
  return music->player->Finished();
}

int32_t Engine::GetMusicLevels(uint32_t handle, float* levels) {
  State& s = *state_;
  Music* music = s.Find(handle);
  if (music == nullptr || levels == nullptr) return -1;
  levels[0] = 0.0f;
  levels[1] = 0.0f;
  // Only a playing music is heard; while the device is lost nothing is.
  SourcePosition where;
  if (music->listed && s.live->State() == OutputState::kPlaying && music->heard->Playing(&where)) {
    levels[0] = where.left;
    levels[1] = where.right;
  }
  return 8;
}

void Engine::ReleaseOutput() {
  State& s = *state_;
  // Stopping the output's threads first means nothing renders any more, so
  // the musics can go without the lock.
  s.live.reset();
  s.playing.clear();
  s.musics.clear();
  s.held = 0;
  s.sampleRate = 0;
}

const char* Engine::OutputName() const {
  const State& s = *state_;
  s.nameCopy = s.live ? s.live->Name() : "none";
  return s.nameCopy.c_str();
}

bool Engine::OutputLost() const {
  return state_->live && state_->live->State() == OutputState::kLost;
}

}  // namespace audio
