// Mixer controls and what a visualiser reads: thin calls into the engine's
// playback facade, with the C interface's argument checks.

#include <cmath>

#include "module_handle.h"

namespace {

// cell.fields is copied bit for bit from the engine's `has` mask. If the public and engine bits
// ever differ, the build fails here instead of the reported cells becoming wrong.
static_assert(ORVANE_CELL_NOTE == audio::Cell::kHasNote && ORVANE_CELL_INSTRUMENT == audio::Cell::kHasInstrument &&
              ORVANE_CELL_VOLUME == audio::Cell::kHasVolume && ORVANE_CELL_COMMAND == audio::Cell::kHasCommand,
              "a cell's field bits are the engine's");

// Far above any sensible boost; beyond it a typo would deafen.
constexpr double kMaxGainDb = 40.0;

// Returns null both when no module is loaded and when the index is past the pattern list. Callers
// treat either case as an invalid pattern.
const audio::Pattern* PatternAt(const orvane_module& module, uint32_t pattern) {
  const auto& song = module.player.LoadedModule();
  return song && pattern < song->patterns.size() ? &song->patterns[pattern] : nullptr;
}

}  // namespace

extern "C" {

orvane_result orvane_set_gain_db(orvane_module* module, double db) {
  // Rejects NaN, infinities and anything above 40 dB. There is no lower bound, so any finite
  // negative gain passes.
  if (module == nullptr || !std::isfinite(db) || db > kMaxGainDb) return ORVANE_ERROR_INVALID_ARGUMENT;
  module->player.SetGainDb(db);
  return ORVANE_OK;
}

// A null module reads as 0 dB, the same result as a real gain of 0.
double orvane_get_gain_db(const orvane_module* module) { return module ? module->player.GainDb() : 0.0; }

uint64_t orvane_get_clipped_samples(const orvane_module* module) {
  return module ? module->player.ClippedSamples() : 0;
}

orvane_result orvane_set_stereo_separation(orvane_module* module, uint32_t percent) {
  // The range is checked here against the player's maximum, before the player sees the value.
  if (module == nullptr || percent > audio::ModulePlayer::kMaxStereoSeparation) return ORVANE_ERROR_INVALID_ARGUMENT;
  module->player.SetStereoSeparation(percent);
  return ORVANE_OK;
}

uint32_t orvane_get_stereo_separation(const orvane_module* module) {
  return module ? module->player.StereoSeparation() : 0;
}

orvane_result orvane_set_channel_mute(orvane_module* module, uint32_t channel, int mute) {
  if (module == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  // The player decides which channel numbers exist. A false result becomes an invalid-argument
  // error.
  return module->player.SetChannelMute(channel, mute != 0) ? ORVANE_OK : ORVANE_ERROR_INVALID_ARGUMENT;
}

orvane_result orvane_set_channel_solo(orvane_module* module, uint32_t channel, int solo) {
  if (module == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  return module->player.SetChannelSolo(channel, solo != 0) ? ORVANE_OK : ORVANE_ERROR_INVALID_ARGUMENT;
}

int orvane_get_channel_muted(const orvane_module* module, uint32_t channel) {
  // A null module or a channel the player does not report as muted both give 0.
  return module && module->player.ChannelMuted(channel) ? 1 : 0;
}

orvane_result orvane_set_tempo_factor(orvane_module* module, double factor) {
  if (module == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  // Whether a factor is acceptable is decided entirely by SetTempoFactor.
  return module->player.SetTempoFactor(factor) ? ORVANE_OK : ORVANE_ERROR_INVALID_ARGUMENT;
}

double orvane_get_tempo_factor(const orvane_module* module) { return module ? module->player.TempoFactor() : 0.0; }

uint32_t orvane_get_pattern(const orvane_module* module) { return module ? module->player.CurrentPattern() : 0; }

uint32_t orvane_get_pattern_row_count(const orvane_module* module, uint32_t pattern) {
  const audio::Pattern* p = module ? PatternAt(*module, pattern) : nullptr;
  // The result is 0 for a null module or an unknown pattern, which a caller cannot tell apart from
  // an empty pattern.
  return p ? p->rows : 0;
}

float orvane_get_channel_level(const orvane_module* module, uint32_t channel) {
  return module ? module->player.ChannelLevel(channel) : 0.0f;
}

orvane_result orvane_get_pattern_row_cell(const orvane_module* module, uint32_t pattern, uint32_t row,
                                          uint32_t channel, orvane_cell* out) {
  const audio::Pattern* p = module ? PatternAt(*module, pattern) : nullptr;
  // The channel is bounded by the engine's channel maximum, not by the loaded song's channel
  // count.
  if (p == nullptr || out == nullptr || row >= p->rows || channel >= audio::kMaxChannels) {
    return ORVANE_ERROR_INVALID_ARGUMENT;
  }
  // The cell starts zeroed, so a valid channel with no entry in the row returns OK with fields 0.
  orvane_cell cell{};
  for (const audio::PatternEntry& entry : p->RowEntries(row)) {
    if (entry.channel != channel) continue;
    const audio::Cell& c = entry.cell;
    // Masking drops any engine bits beyond the four public ones.
    cell.fields = c.has & (ORVANE_CELL_NOTE | ORVANE_CELL_INSTRUMENT | ORVANE_CELL_VOLUME | ORVANE_CELL_COMMAND);
    if (c.HasNote()) cell.note = c.note;
    if (c.HasInstrument()) cell.instrument = c.instrument;
    if (c.HasVolume()) cell.volume = c.volume;
    if (c.HasCommand()) cell.command = c.command, cell.parameter = c.parameter;
    // Only the first entry for the channel in the row is reported.
    break;
  }
  *out = cell;
  // OK is returned even when no entry matched, leaving an empty cell.
  return ORVANE_OK;
}

}  // extern "C"
