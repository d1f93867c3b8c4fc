#include "orvane_player.h"

#include <algorithm>
#include <cmath>

#include "module_loader.h"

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
  uint32_t kind = 0;
  const uint8_t code = loader::ConvertModuleFile(fileName, psmConvertor_, j2bConvertor_, &kind);
  // Cannot open (8) or unknown kind (0x80): the music, the paused flag and
  // the format code stay as they were, so whatever plays goes on playing.
  if (kind != loader::kFormatPsm && kind != loader::kFormatJ2b) return code;

  // Taken whatever the outcome: after a failed conversion the converter
  // still holds its previous image (or none), and the new music is made
  // from that.
  if (kind == loader::kFormatPsm) {
    image_ = psmConvertor_.GetImage();
    imageSize_ = psmConvertor_.GetImageSize();
  } else {
    image_ = j2bConvertor_.GetImage();
    imageSize_ = j2bConvertor_.GetImageSize();
  }
  formatCode_ = kind;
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

uint32_t OrvanePlayer::SongCount() const {
  if (formatCode_ == loader::kFormatPsm) return std::max<uint32_t>(1, psmConvertor_.SongCount());
  return formatCode_ == loader::kFormatJ2b ? 1 : 0;
}

uint32_t OrvanePlayer::CurrentSong() const {
  if (formatCode_ != loader::kFormatPsm || psmConvertor_.SongCount() <= 1) return SongCount();
  const uint32_t chosen = psmConvertor_.SelectedSong();
  return chosen != 0 ? chosen : psmConvertor_.DefaultSong();
}

std::string OrvanePlayer::SongId(uint32_t k) const {
  return formatCode_ == loader::kFormatPsm ? std::string(psmConvertor_.SongId(k)) : std::string();
}

uint8_t OrvanePlayer::SelectSong(uint32_t k) {
  constexpr uint8_t kNoSuchSong = 3;
  if (k == 0 || k > SongCount()) return kNoSuchSong;
  // A file of one song has only its default image. Otherwise the converter
  // rebuilds its image in place of the one the music was made from, and
  // the music follows it.
  if (formatCode_ == loader::kFormatPsm && psmConvertor_.SongCount() > 1) {
    const uint8_t built = psmConvertor_.SelectSong(k);
    if (built != 0) return built;
    image_ = psmConvertor_.GetImage();
    imageSize_ = psmConvertor_.GetImageSize();
  }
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
  // not, since that is the image the music was made from.
  switch (formatCode_) {
    case loader::kFormatPsm: return psmConvertor_.ExportToFile(fileName);
    case loader::kFormatJ2b: return j2bConvertor_.ExportToFile(fileName);
    default: return 2;  // nothing loaded yet: touch no file
  }
}

void OrvanePlayer::Release() {
  engine_.StopMusic(musicHandle_);
  engine_.FreeMusic(musicHandle_);
  engine_.ReleaseOutput();
}

const char* OrvanePlayer::OutputName() const { return engine_.OutputName(); }

bool OrvanePlayer::OutputLost() const { return engine_.OutputLost(); }
