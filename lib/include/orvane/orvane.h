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
 *   ORVANE_ERROR_INVALID_ARGUMENT and change nothing. The compiler warns
 *   (where it can) when the result of a call marked ORVANE_MUST_CHECK is
 *   dropped.
 * - Queries on a null handle answer 0, a null string or an empty value.
 * - Strings returned by a handle belong to it and stay valid until
 *   orvane_close (or, for the song's texts, the next orvane_select_song).
 *   Text from the module is 8-bit, as the file holds it: the games wrote it
 *   in code page 437, and its ASCII part is ASCII.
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

#if defined(__GNUC__) || defined(__clang__)
#define ORVANE_MUST_CHECK __attribute__((warn_unused_result))
#else
#define ORVANE_MUST_CHECK
#endif

/* The version of this header; orvane_version() gives the library's. */
#define ORVANE_VERSION_MAJOR 0
#define ORVANE_VERSION_MINOR 1
#define ORVANE_VERSION_PATCH 0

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
  ORVANE_ERROR_OUT_OF_RANGE = 9,     /* a seek target the song never reaches */
  ORVANE_ERROR_NO_SUCH_SONG = 10     /* a song number the module does not have */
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

/* Tells the kind of a module from its first bytes without loading it (for
 * file dialogs and type finders): four bytes are enough, more are not
 * read. ORVANE_OK with *kind set, or ORVANE_ERROR_UNKNOWN_FORMAT with *kind
 * ORVANE_KIND_NONE (also for fewer than four bytes). A file of a known kind
 * may still fail to open. ORVANE_ERROR_INVALID_ARGUMENT for a null kind, or
 * null data with a size. */
ORVANE_API ORVANE_MUST_CHECK orvane_result orvane_probe(const void *data, size_t size, orvane_kind *kind);

/* Opens a module from `size` bytes at `data` (the bytes may be freed when
 * this returns). The kind is recognised by the first four bytes; PSM and
 * J2B are converted to an IT image, which is then loaded. On success
 * *module receives a new handle at the song's start (44100 Hz, sinc8
 * interpolation, one pass); on failure *module is set to null. */
ORVANE_API ORVANE_MUST_CHECK orvane_result orvane_open_memory(const void *data, size_t size,
                                                              orvane_module **module);
/* The same from a file. */
ORVANE_API ORVANE_MUST_CHECK orvane_result orvane_open_file(const char *path, orvane_module **module);

/* The caller's I/O, as stdio's fread, fseek and ftell, each given `user`:
 * - read: copies up to `size` bytes to `buffer`; returns the bytes copied,
 *   fewer only at the end of the data or on an error.
 * - seek: moves to `offset` from `whence` (SEEK_SET, SEEK_CUR or SEEK_END of
 *   <stdio.h>); returns 0 on success.
 * - tell: the current offset from the start, or -1 on an error.
 * seek and tell may both be null for a stream that cannot seek: it is then
 * read from where it stands to its end. */
typedef struct orvane_io {
  size_t (*read)(void *user, void *buffer, size_t size);
  int (*seek)(void *user, int64_t offset, int whence);
  int64_t (*tell)(void *user);
} orvane_io;

/* Opens a module through `io`: the whole data is read (from its start when
 * it can seek) before this returns and the callbacks are not used after,
 * so the module is the same as orvane_open_memory gives for those bytes.
 * ORVANE_ERROR_CANNOT_OPEN when a callback fails or the data is larger than
 * 512 MiB; ORVANE_ERROR_INVALID_ARGUMENT for a null io, read or module, or
 * only one of seek and tell. */
ORVANE_API ORVANE_MUST_CHECK orvane_result orvane_open_callbacks(const orvane_io *io, void *user,
                                                                 orvane_module **module);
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
ORVANE_API ORVANE_MUST_CHECK orvane_result orvane_get_it_image(const orvane_module *module,
                                                               const uint8_t **data, size_t *size);

/* Songs: a PSM file may hold several over one set of patterns and samples;
 * every other module has one. The count (0 for a null handle), the song
 * loaded (from 1; at open, the one the file plays by default), and a song's
 * id: the name of the PSM file's SONG chunk as the file spells it (up to 8
 * characters, e.g. "MAINSONG"), also when the file has only one; "" for a
 * J2B or IT module, which names none; null for a song the module does not
 * have. */
ORVANE_API uint32_t orvane_get_song_count(const orvane_module *module);
ORVANE_API uint32_t orvane_get_song(const orvane_module *module);
ORVANE_API const char *orvane_get_song_id(const orvane_module *module, uint32_t song);
/* Loads song `song` (from 1) at its start, keeping the sample rate,
 * interpolation, pass count and mixer controls; the metadata and the IT
 * image are then the song's. ORVANE_ERROR_NO_SUCH_SONG, with nothing
 * changed, for a song the module does not have. */
ORVANE_API ORVANE_MUST_CHECK orvane_result orvane_select_song(orvane_module *module, uint32_t song);
/* Seconds song `song` (from 1) plays with the set pass count and tempo
 * factor, as orvane_get_duration would report after selecting it; what
 * plays is not changed. -1.0 for a song the module does not have, one that
 * does not end within an hour, or a null handle. */
ORVANE_API double orvane_get_song_duration(const orvane_module *module, uint32_t song);

/* ---- Playback settings ------------------------------------------------ */

/* Output rate, 8000 to 192000 Hz; 44100 at open. A change keeps the song
 * time played. */
ORVANE_API ORVANE_MUST_CHECK orvane_result orvane_set_sample_rate(orvane_module *module, uint32_t hz);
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
 * of its order list instead of jumping back has only one, whatever the
 * count. 0 plays for ever (such a song then starts over). 1 at open. The
 * count means the same whenever it is set: set after rendering ended, it
 * lets rendering go on exactly when rendering with it from the start would
 * not have ended there. */
ORVANE_API orvane_result orvane_set_pass_count(orvane_module *module, uint32_t passes);
ORVANE_API uint32_t orvane_get_pass_count(const orvane_module *module);

/* ---- Mixer controls --------------------------------------------------- */
/* These stay through seeks, rate changes and orvane_select_song. */

/* Master gain in dB, 0 at open, applied to every frame rendered after the
 * call (a change while playing glides over 10 ms so it does not click). The
 * float output is not clipped; the 16-bit output clamps at full scale and
 * counts the samples it clamped. -6.0206 dB halves every sample exactly.
 * ORVANE_ERROR_INVALID_ARGUMENT for a value that is not finite or above
 * +40 dB. */
ORVANE_API orvane_result orvane_set_gain_db(orvane_module *module, double db);
ORVANE_API double orvane_get_gain_db(const orvane_module *module);
/* 16-bit samples orvane_render_s16 clamped since the song was loaded. */
ORVANE_API uint64_t orvane_get_clipped_samples(const orvane_module *module);

/* Stereo width in percent: 0 mono (left and right equal), 100 (at open) as
 * the module mixes it, up to 200 (the difference between the sides
 * doubled). ORVANE_ERROR_INVALID_ARGUMENT above 200. */
ORVANE_API orvane_result orvane_set_stereo_separation(orvane_module *module, uint32_t percent);
ORVANE_API uint32_t orvane_get_stereo_separation(const orvane_module *module);

/* Mutes (mute non-zero) or unmutes pattern channel `channel`, 0..63, from
 * the next tick mixed (the library mixes up to 1024 frames ahead of what it
 * has returned, so within about 45 ms at 44100 Hz). A muted channel plays
 * as IT plays a channel its module's header disables: its rows and effects
 * still run (tempo, jumps, global volume), and every voice it starts, also
 * one it leaves playing in the background, is silent. While any channel is soloed, every channel not
 * soloed is muted as well; a channel muted and soloed is muted.
 * ORVANE_ERROR_INVALID_ARGUMENT for a channel above 63. */
ORVANE_API orvane_result orvane_set_channel_mute(orvane_module *module, uint32_t channel, int mute);
ORVANE_API orvane_result orvane_set_channel_solo(orvane_module *module, uint32_t channel, int solo);
/* 1 when the channel is silent by mute or solo, else 0. */
ORVANE_API int orvane_get_channel_muted(const orvane_module *module, uint32_t channel);

/* Plays the song faster (factor above 1) or slower at the same pitch: every
 * tick lasts 1/factor as long, from the next tick mixed. 0.25 to 4; 1 at
 * open. Positions, seeks and durations are then output time at that
 * factor. ORVANE_ERROR_INVALID_ARGUMENT outside the range. */
ORVANE_API orvane_result orvane_set_tempo_factor(orvane_module *module, double factor);
ORVANE_API double orvane_get_tempo_factor(const orvane_module *module);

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
 * pass. ORVANE_ERROR_OUT_OF_RANGE, with nothing changed (rendering goes on
 * where it stood), when a pass never reaches it. */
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

/* ---- Visualisation ---------------------------------------------------- */

/* The pattern the current order plays (see orvane_get_order). */
ORVANE_API uint32_t orvane_get_pattern(const orvane_module *module);
/* Rows of a pattern (0 for one the module does not have). */
ORVANE_API uint32_t orvane_get_pattern_row_count(const orvane_module *module, uint32_t pattern);
/* How loud channel `channel` (0..63) played in the block just rendered (up
 * to 1024 frames, the one the last frame returned came from): the peak of
 * its voices' samples times their gains, after the master gain, 0..1. 0
 * exactly for a channel that did not sound (no note, silent or muted).
 * Levels are measured from the first call on, which answers 0: a handle
 * that never asks does not pay for them (call it once after opening). */
ORVANE_API float orvane_get_channel_level(const orvane_module *module, uint32_t channel);

/* Which fields a cell has. */
#define ORVANE_CELL_NOTE 0x01
#define ORVANE_CELL_INSTRUMENT 0x02
#define ORVANE_CELL_VOLUME 0x04
#define ORVANE_CELL_COMMAND 0x08

/* A pattern cell as the IT image holds it; fields it lacks are 0. */
typedef struct orvane_cell {
  uint8_t fields;      /* ORVANE_CELL_* bits */
  uint8_t note;        /* 0..119 (C-0..B-9; 60 is C-5), 254 note cut, 255 note off, else note fade */
  uint8_t instrument;  /* 1..99: the instrument, or the sample in a module without instruments */
  uint8_t volume;      /* volume column: 0..64 volume, 128..192 pan, others effects as in IT */
  uint8_t command;     /* 1 = A .. 26 = Z */
  uint8_t parameter;
} orvane_cell;

/* The cell of `channel` (0..63) in row `row` of pattern `pattern`: the
 * first one the row lists for the channel, or an empty cell (fields 0).
 * ORVANE_ERROR_INVALID_ARGUMENT (and *out untouched) for a null handle or
 * out, or a pattern, row or channel the module does not have. */
ORVANE_API ORVANE_MUST_CHECK orvane_result orvane_get_pattern_row_cell(const orvane_module *module,
                                                                       uint32_t pattern, uint32_t row,
                                                                       uint32_t channel, orvane_cell *out);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_ORVANE_H */
