// Settings, rendering, seeking and position: thin calls into the engine's
// playback facade, with the C interface's argument checks.

#include <cmath>

#include "module_handle.h"

namespace {

// Maps the C enum onto the engine's enum. It returns false for any integer outside the four named
// values, which a C caller can pass, and leaves *out untouched in that case.
bool ToInterpolation(orvane_interpolation value, audio::Interpolation* out) {
  switch (value) {
    case ORVANE_INTERPOLATION_SINC8: *out = audio::Interpolation::kSinc8; return true;
    case ORVANE_INTERPOLATION_CUBIC: *out = audio::Interpolation::kCubic; return true;
    case ORVANE_INTERPOLATION_LINEAR: *out = audio::Interpolation::kLinear; return true;
    case ORVANE_INTERPOLATION_NONE: *out = audio::Interpolation::kNone; return true;
  }
  // Reached only for values that no case names.
  return false;
}

}  // namespace

extern "C" {

// A false from SetSampleRate means the engine refused the rate and is reported as an invalid
// argument. Every exception is caught so that none crosses the C boundary, and each one maps to
// out of memory.
orvane_result orvane_set_sample_rate(orvane_module* module, uint32_t hz) {
  if (module == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  try {
    return module->player.SetSampleRate(hz) ? ORVANE_OK : ORVANE_ERROR_INVALID_ARGUMENT;
  } catch (...) {
    return ORVANE_ERROR_OUT_OF_MEMORY;  // the renderer for the new rate
  }
}

// A null module reads as rate 0.
uint32_t orvane_get_sample_rate(const orvane_module* module) { return module ? module->player.SampleRate() : 0; }

orvane_result orvane_set_interpolation(orvane_module* module, orvane_interpolation interpolation) {
  audio::Interpolation value;
  // The module and the interpolation value are both checked before the player is touched, so
  // `value` is read only after ToInterpolation has set it.
  if (module == nullptr || !ToInterpolation(interpolation, &value)) return ORVANE_ERROR_INVALID_ARGUMENT;
  module->player.SetInterpolation(value);
  return ORVANE_OK;
}

// The pass count goes to the player unchecked, including 0.
orvane_result orvane_set_pass_count(orvane_module* module, uint32_t passes) {
  if (module == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  module->player.SetPassCount(passes);
  return ORVANE_OK;
}

uint32_t orvane_get_pass_count(const orvane_module* module) { return module ? module->player.PassCount() : 0; }

// Returns the frames the player rendered, or 0 when the module or the buffer is null, so the
// caller cannot tell a null argument from the end of the song.
size_t orvane_render_f32(orvane_module* module, float* out, size_t frames) {
  return module && out ? module->player.Render(out, frames) : 0;
}

size_t orvane_render_s16(orvane_module* module, int16_t* out, size_t frames) {
  return module && out ? module->player.RenderInt16(out, frames) : 0;
}

// A null module counts as not finished. The player's bool becomes 1 or 0 for C.
int orvane_is_finished(const orvane_module* module) { return module && module->player.Finished() ? 1 : 0; }

orvane_result orvane_seek_time(orvane_module* module, double seconds) {
  // NaN and infinities fail isfinite, and negative times are refused. -0.0 passes, because -0.0 <
  // 0.0 is false. A false from SeekToTime becomes out of range rather than invalid argument.
  if (module == nullptr || !std::isfinite(seconds) || seconds < 0.0) return ORVANE_ERROR_INVALID_ARGUMENT;
  return module->player.SeekToTime(seconds) ? ORVANE_OK : ORVANE_ERROR_OUT_OF_RANGE;
}

orvane_result orvane_seek_order(orvane_module* module, uint32_t order) {
  if (module == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  // The order is checked before it is narrowed. Without the check, an order of 70000 would wrap to
  // 4464 and seek to the wrong place.
  if (order > UINT16_MAX) return ORVANE_ERROR_OUT_OF_RANGE;
  return module->player.SeekToOrder(static_cast<uint16_t>(order)) ? ORVANE_OK : ORVANE_ERROR_OUT_OF_RANGE;
}

// Each getter calls Position() afresh and reads one field from it; a null module gives 0.
double orvane_get_position_seconds(const orvane_module* module) {
  return module ? module->player.Position().seconds : 0.0;
}
uint32_t orvane_get_order(const orvane_module* module) { return module ? module->player.Position().order : 0; }
uint32_t orvane_get_row(const orvane_module* module) { return module ? module->player.Position().row : 0; }
uint32_t orvane_get_speed(const orvane_module* module) { return module ? module->player.Position().speed : 0; }
uint32_t orvane_get_tempo(const orvane_module* module) { return module ? module->player.Position().tempo : 0; }
uint32_t orvane_get_passes_ended(const orvane_module* module) {
  return module ? module->player.Position().passesEnded : 0;
}

}  // extern "C"
