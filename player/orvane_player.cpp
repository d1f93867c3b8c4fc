#include "orvane_player.h"

#include <cmath>

#include "load_result.h"

namespace {

constexpr uint32_t kOutputRate = 44100;  // Hz
constexpr float kStartVolume = 0.3f;     // the volume bar's starting position, 30

}  // namespace

int32_t OrvanePlayer::AttributeToInt(float value) {
  if (!std::isfinite(value)) return 0;
  // 2^31 is exact in a float; anything at or beyond it does not fit.
  if (value >= 2147483648.0f || value < -2147483648.0f) return 0;
  return static_cast<int32_t>(value);
}

OrvanePlayer::OrvanePlayer() {
  // Neither result is examined: with no sound device the engine keeps
  // trying to open one, and the player works the same meanwhile.
  engine_.OpenOutput(kOutputRate);
  engine_.SetGlobalVolume(kStartVolume);
}

OrvanePlayer::~OrvanePlayer() { Release(); }

uint8_t OrvanePlayer::Load(const char* fileName) {
  const opening::Opened opened = opener_.OpenFile(fileName, {.acceptIt = false});
  const uint8_t code = load_result::CodeFor(opened);
  // Cannot open (8) or unknown kind (0x80): the music, the paused flag and
  // the format code stay as they were, so whatever plays goes on playing.
  if (!load_result::WentToConverter(code)) return code;

  // Taken whatever the outcome: after a failed conversion the converter
  // still holds its previous image (or none), and the new music is made
  // from that.
  image_ = opened.image;
  imageSize_ = static_cast<uint32_t>(opened.imageSize);
  formatCode_ = code & 0xF0;
  MakeMusic();
  return code;
}

void OrvanePlayer::MakeMusic() {
  engine_.StopMusic(musicHandle_);
  engine_.FreeMusic(musicHandle_);
  // No image (null, 0) gives handle 0, on which every later call is a no-op.
  musicHandle_ = engine_.CreateMusic(image_, imageSize_);
  paused_ = false;
}

uint32_t OrvanePlayer::SongCount() const { return opener_.Songs().count; }

uint32_t OrvanePlayer::CurrentSong() const { return opener_.Songs().playing; }

std::string OrvanePlayer::SongId(uint32_t k) const {
  const opening::SongInfo songs = opener_.Songs();
  return k >= 1 && k <= songs.ids.size() ? songs.ids[k - 1] : std::string();
}

uint8_t OrvanePlayer::SelectSong(uint32_t k) {
  constexpr uint8_t kNoSuchSong = 3;
  constexpr uint8_t kNotBuilt = 2;
  if (k == 0) return kNoSuchSong;
  // The opener rebuilds its image in place of the one the music was made
  // from (a file of one song keeps its default image), and the music
  // follows it from its start.
  const opening::Opened chosen = opener_.ChooseSong(k);
  if (chosen.status == opening::OpenStatus::kNoSuchSong) return kNoSuchSong;
  if (chosen.status != opening::OpenStatus::kOk) return kNotBuilt;
  image_ = chosen.image;
  imageSize_ = static_cast<uint32_t>(chosen.imageSize);
  MakeMusic();
  return 0;
}

void OrvanePlayer::Play() {
  engine_.PlayMusic(musicHandle_, true);
  paused_ = false;
}

void OrvanePlayer::Pause() {
  engine_.PauseMusic(musicHandle_);
  paused_ = true;
}

void OrvanePlayer::Resume() {
  engine_.PlayMusic(musicHandle_, false);
  paused_ = false;
}

bool OrvanePlayer::IsPaused() const { return paused_; }
bool OrvanePlayer::HasEnded() { return engine_.MusicEnded(musicHandle_); }

void OrvanePlayer::Stop() {
  engine_.StopMusic(musicHandle_);
  paused_ = false;
}

int32_t OrvanePlayer::GetTempo() {
  float value = 0.0f;  // stays 0 when the engine has no music to ask
  engine_.GetMusicAttribute(musicHandle_, audio::MusicAttribute::kTempo, &value);
  return AttributeToInt(value);
}

int32_t OrvanePlayer::GetSpeed() {
  float value = 0.0f;
  engine_.GetMusicAttribute(musicHandle_, audio::MusicAttribute::kSpeed, &value);
  return AttributeToInt(value);
}

int32_t OrvanePlayer::GetOrder() {
  const uint64_t position = engine_.GetMusicPosition(musicHandle_);
  return static_cast<int32_t>(position & 0xFFFF);
}

int32_t OrvanePlayer::GetRow() {
  const uint64_t position = engine_.GetMusicPosition(musicHandle_);
  return static_cast<int32_t>((position >> 16) & 0xFFFF);
}

int32_t OrvanePlayer::GetLevels(float* levels) {
  return engine_.GetMusicLevels(musicHandle_, levels);
}

void OrvanePlayer::SetVolume(float volume) { engine_.SetGlobalVolume(volume); }

uint8_t OrvanePlayer::ExportToFile(const char* fileName) {
  // The export goes to the converter of the last load attempt, failed or
  // not, since that is the image the music was made from; before any, no
  // file is touched.
  return opener_.ExportToFile(fileName);
}

void OrvanePlayer::Release() {
  engine_.StopMusic(musicHandle_);
  engine_.FreeMusic(musicHandle_);
  engine_.ReleaseOutput();
}

const char* OrvanePlayer::OutputName() const { return engine_.OutputName(); }

bool OrvanePlayer::OutputLost() const { return engine_.OutputLost(); }
