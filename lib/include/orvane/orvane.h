/*
 * liborvane: plays the music modules of the Orvane games (PSM and J2B, and
 * the IT modules they convert to) from C and C++.
 *
 *   orvane_module *m;
 *   if (orvane_open_file("song.psm", &m) != ORVANE_OK) ...;
 *   float frames[2 * 1024];
 *   size_t n;
 *   while ((n = orvane_render_f32(m, frames, 1024)) > 0) write(frames, n);
 *   orvane_close(m);
 *
 * Conventions:
 * - A module handle is used by one thread at a time. Handles share nothing:
 *   two handles may be used in two threads at once. The library has no
 *   global state.
 * - Functions that can fail return an orvane_result; orvane_result_text
 *   gives its text. Bad arguments (null pointers, values out of range) give
 *   ORVANE_ERROR_INVALID_ARGUMENT and change nothing.
 * - Queries on a null handle answer 0, a null string or an empty value.
 * - Strings returned by a handle belong to it and stay valid until
 *   orvane_close. Text from the module is 8-bit, as the file holds it.
 * - Audio is interleaved stereo (left, right), 1.0 full scale for float.
 * - Nothing here throws, and no C++ type crosses this interface.
 */
#ifndef ORVANE_ORVANE_H
#define ORVANE_ORVANE_H

#include <stddef.h>
#include <stdint.h>

#if defined(ORVANE_BUILDING_LIBRARY)
#define ORVANE_API __attribute__((visibility("default")))
#else
#define ORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ---------------------------------------------------------- */

/* The library's version as text, e.g. "0.1.0". */
ORVANE_API const char *orvane_version(void);
/* The same as a number: major << 16 | minor << 8 | patch. */
ORVANE_API uint32_t orvane_version_number(void);

/* ---- Results ---------------------------------------------------------- */

typedef enum orvane_result {
  ORVANE_OK = 0,
  ORVANE_ERROR_INVALID_ARGUMENT = 1, /* a null pointer, or a value out of range */
  ORVANE_ERROR_CANNOT_OPEN = 2,      /* the file cannot be opened or read */
  ORVANE_ERROR_UNKNOWN_FORMAT = 3,   /* neither PSM ("PSM "), J2B ("MUSE") nor IT ("IMPM") */
  ORVANE_ERROR_INVALID_PSM = 4,      /* a PSM file the converter refuses */
  ORVANE_ERROR_INVALID_J2B = 5,      /* a J2B file the converter refuses */
  ORVANE_ERROR_CANNOT_UNPACK = 6,    /* a J2B file whose packed body cannot be unpacked */
  ORVANE_ERROR_INVALID_IT = 7,       /* an IT image the engine cannot play */
  ORVANE_ERROR_OUT_OF_MEMORY = 8,
  ORVANE_ERROR_OUT_OF_RANGE = 9      /* a seek target the song never reaches */
} orvane_result;

/* A short English text for a result, e.g. "Unsupported or invalid psm
 * file!"; never null (unknown codes have a text too). */
ORVANE_API const char *orvane_result_text(orvane_result result);

/* ---- Opening and closing ---------------------------------------------- */

typedef struct orvane_module orvane_module;

typedef enum orvane_kind {
  ORVANE_KIND_NONE = 0, /* only for a null handle */
  ORVANE_KIND_PSM = 1,
  ORVANE_KIND_J2B = 2,
  ORVANE_KIND_IT = 3
} orvane_kind;

/* Opens a module from `size` bytes at `data` (the bytes may be freed when
 * this returns). The kind is recognised by the first four bytes; PSM and
 * J2B are converted to an IT image, which is then loaded. On success
 * *module receives a new handle at the song's start (44100 Hz, sinc8
 * interpolation, one pass); on failure *module is set to null. */
ORVANE_API orvane_result orvane_open_memory(const void *data, size_t size, orvane_module **module);
/* The same from a file. */
ORVANE_API orvane_result orvane_open_file(const char *path, orvane_module **module);
/* Frees the handle and everything it returned. A null handle is ignored. */
ORVANE_API void orvane_close(orvane_module *module);

/* ---- Metadata --------------------------------------------------------- */

ORVANE_API orvane_kind orvane_get_kind(const orvane_module *module);
/* The song title (up to 26 characters); "" when the module has none. */
ORVANE_API const char *orvane_get_title(const orvane_module *module);
/* Channels that patterns use, played orders (without the list's end
 * marker), patterns, samples, and instruments (0 for a module that plays
 * samples directly). */
ORVANE_API uint32_t orvane_get_channel_count(const orvane_module *module);
ORVANE_API uint32_t orvane_get_order_count(const orvane_module *module);
ORVANE_API uint32_t orvane_get_pattern_count(const orvane_module *module);
ORVANE_API uint32_t orvane_get_sample_count(const orvane_module *module);
ORVANE_API uint32_t orvane_get_instrument_count(const orvane_module *module);
/* Names by 0-based index (module authors leave messages there); null for
 * an index at or past the count. */
ORVANE_API const char *orvane_get_sample_name(const orvane_module *module, uint32_t index);
ORVANE_API const char *orvane_get_instrument_name(const orvane_module *module, uint32_t index);
/* Seconds the set pass count plays (one pass when it is 0, "for ever");
 * -1.0 when the song does not end within an hour, or for a null handle. */
ORVANE_API double orvane_get_duration(const orvane_module *module);
/* 1 when the song's end jumps back into it (it loops by design), else 0. */
ORVANE_API int orvane_get_loops(const orvane_module *module);
/* The converted IT image, for export as an .it file: *data points into the
 * handle (valid until orvane_close), *size is its length in bytes. */
ORVANE_API orvane_result orvane_get_it_image(const orvane_module *module, const uint8_t **data,
                                             size_t *size);

/* Songs: a PSM file may hold several over one set of patterns and samples;
 * every other module has one. The count (0 for a null handle), the song
 * loaded (from 1; at open, the one the file plays by default), and a song's
 * id as the file spells it (up to 8 characters; null for a song the module
 * does not have, "" for a module of one song without one). */
ORVANE_API uint32_t orvane_get_song_count(const orvane_module *module);
ORVANE_API uint32_t orvane_get_song(const orvane_module *module);
ORVANE_API const char *orvane_get_song_id(const orvane_module *module, uint32_t song);
/* Loads song `song` (from 1) at its start, keeping the sample rate,
 * interpolation and pass count; the metadata and the IT image are then the
 * song's. ORVANE_ERROR_OUT_OF_RANGE, with nothing changed, for a song the
 * module does not have. */
ORVANE_API orvane_result orvane_select_song(orvane_module *module, uint32_t song);

/* ---- Playback settings ------------------------------------------------ */

/* Output rate, 8000 to 192000 Hz; 44100 at open. A change keeps the song
 * time played. */
ORVANE_API orvane_result orvane_set_sample_rate(orvane_module *module, uint32_t hz);
ORVANE_API uint32_t orvane_get_sample_rate(const orvane_module *module);

typedef enum orvane_interpolation {
  ORVANE_INTERPOLATION_SINC8 = 0, /* 8-tap windowed sinc, the default */
  ORVANE_INTERPOLATION_CUBIC = 1,
  ORVANE_INTERPOLATION_LINEAR = 2,
  ORVANE_INTERPOLATION_NONE = 3
} orvane_interpolation;

/* How samples are resampled, from the next render on. */
ORVANE_API orvane_result orvane_set_interpolation(orvane_module *module, orvane_interpolation interpolation);

/* Passes through the song before rendering ends: each time the song ends
 * (where it would start over) a pass ends, and a song that runs off the end
 * of its order list instead of jumping back has only one. 0 plays for ever.
 * 1 at open. Raising it after rendering ended lets rendering go on. */
ORVANE_API orvane_result orvane_set_pass_count(orvane_module *module, uint32_t passes);
ORVANE_API uint32_t orvane_get_pass_count(const orvane_module *module);

/* ---- Rendering -------------------------------------------------------- */

/* Renders up to `frames` stereo frames into `out` (2 * frames values).
 * Returns the frames written: fewer than asked only at the end of the last
 * pass, then 0. Returns 0 for a null handle or buffer. The samples are the
 * same however the frames are portioned. */
ORVANE_API size_t orvane_render_f32(orvane_module *module, float *out, size_t frames);
/* The same as signed 16-bit values, clipped at full scale and rounded. */
ORVANE_API size_t orvane_render_s16(orvane_module *module, int16_t *out, size_t frames);
/* 1 once rendering has ended (after the last pass), else 0. A song of no
 * length (an order list that reaches no pattern, as in a cut file) has
 * ended from the start, whatever the pass count: it renders 0 frames. */
ORVANE_API int orvane_is_finished(const orvane_module *module);

/* ---- Seeking and position --------------------------------------------- */

/* Goes to a song time in seconds, counting through pass ends as rendering
 * does. Notes that began before it and would still sound are not restarted.
 * ORVANE_ERROR_OUT_OF_RANGE when the last pass ends before it (rendering
 * has then ended), or, with nothing changed, for a time past ten hours;
 * ORVANE_ERROR_INVALID_ARGUMENT for a negative or non-finite time. */
ORVANE_API orvane_result orvane_seek_time(orvane_module *module, double seconds);
/* Goes to the first row of order list entry `order` (0-based) in the first
 * pass. ORVANE_ERROR_OUT_OF_RANGE (and back at the start) when a pass never
 * reaches it. */
ORVANE_API orvane_result orvane_seek_order(orvane_module *module, uint32_t order);

/* The song time rendered so far in seconds (seeks count the time they skip). */
ORVANE_API double orvane_get_position_seconds(const orvane_module *module);
/* Order list entry, row, speed (ticks per row) and tempo (BPM) where
 * rendering stands (up to 1024 frames ahead of the last frame returned),
 * and the passes ended so far. */
ORVANE_API uint32_t orvane_get_order(const orvane_module *module);
ORVANE_API uint32_t orvane_get_row(const orvane_module *module);
ORVANE_API uint32_t orvane_get_speed(const orvane_module *module);
ORVANE_API uint32_t orvane_get_tempo(const orvane_module *module);
ORVANE_API uint32_t orvane_get_passes_ended(const orvane_module *module);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_ORVANE_H */
