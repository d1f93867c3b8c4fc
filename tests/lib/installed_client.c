/* A client of the installed header, built as strict C99 and as C++11 with
 * warnings as errors: every type and call of the interface is used the way
 * a game engine would, and a few results are checked so a broken link or
 * header shows. Usage: installed_client MODULE; exit status 0 when well. */
#include <stdio.h>
#include <string.h>

#include <orvane/orvane.h>

#if ORVANE_VERSION_MAJOR < 0 || ORVANE_VERSION_MINOR < 0 || ORVANE_VERSION_PATCH < 0
#error "version macros missing"
#endif

typedef struct Memory {
  const unsigned char *bytes;
  size_t size, at;
} Memory;

/* Copies the smaller of the bytes left and the bytes asked for, then advances the cursor, so it
   returns 0 once the file is used up. For example, with size 100, at 90 and a request of 64, it
   copies 10 bytes, at becomes 100, and the next call returns 0. */
static size_t Read(void *user, void *buffer, size_t size) {
  Memory *m = (Memory *)user;
  size_t n = m->size - m->at < size ? m->size - m->at : size;
  memcpy(buffer, m->bytes + m->at, n);
  m->at += n;
  return n;
}

/* Returns 1 so that main can hand the result straight back as its failing exit status. */
static int Fail(const char *what) {
  fprintf(stderr, "installed_client: %s\n", what);
  return 1;
}

int main(int argc, char **argv) {
  /* Static, so the 4 MiB buffer stays off the stack; fread stops at this size, so only the first 1
     << 22 bytes of a larger module are used. */
  static unsigned char file[1 << 22];
  size_t size;
  FILE *in;
  orvane_kind kind = ORVANE_KIND_NONE;
  orvane_module *a = NULL, *b = NULL;
  orvane_io io;
  Memory memory;
  orvane_cell cell;
  /* Each buffer holds 512 interleaved stereo frames of two floats, which is why the memcmp below
     compares all 1024 floats. */
  float left[2 * 512], right[2 * 512];
  int16_t pcm[2 * 64];
  if (argc != 2 || (in = fopen(argv[1], "rb")) == NULL) return Fail("usage: installed_client MODULE");
  size = fread(file, 1, sizeof file, in);
  fclose(in);

  /* The header's version is packed as major << 16 | minor << 8 | patch, so version 1.2.3 gives
     0x010203. */
  if (orvane_version_number() != ((uint32_t)ORVANE_VERSION_MAJOR << 16 | ORVANE_VERSION_MINOR << 8 |
                                  ORVANE_VERSION_PATCH)) {
    return Fail("header and library versions differ");
  }
  if (orvane_probe(file, size, &kind) != ORVANE_OK || kind == ORVANE_KIND_NONE) return Fail("probe");
  if (orvane_open_memory(file, size, &a) != ORVANE_OK) return Fail("open memory");
  memory.bytes = file;
  memory.size = size;
  memory.at = 0;
  /* Only read is supplied and seek and tell stay NULL, so the callback open is run on a
     forward-only source. */
  io.read = Read;
  io.seek = NULL;
  io.tell = NULL;
  if (orvane_open_callbacks(&io, &memory, &b) != ORVANE_OK) return Fail("open callbacks");

  /* Every setting is applied the same way to both modules, so their renders can be compared
     exactly. */
  if (orvane_set_gain_db(a, -3.0) != ORVANE_OK || orvane_set_gain_db(b, -3.0) != ORVANE_OK) return Fail("gain");
  if (orvane_set_stereo_separation(a, 50) != ORVANE_OK || orvane_set_stereo_separation(b, 50) != ORVANE_OK) {
    return Fail("separation");
  }
  /* On b, solo is also set to 0 on channel 1 before muting it, so that call is covered too; both
     modules end with channel 1 muted. */
  if (orvane_set_channel_mute(a, 1, 1) != ORVANE_OK || orvane_set_channel_solo(b, 1, 0) != ORVANE_OK ||
      orvane_set_channel_mute(b, 1, 1) != ORVANE_OK) {
    return Fail("mute");
  }
  if (orvane_set_tempo_factor(a, 1.5) != ORVANE_OK || orvane_set_tempo_factor(b, 1.5) != ORVANE_OK) {
    return Fail("tempo factor");
  }
  /* Equal float output from the memory module and the callback module shows that both sources read
     the same module. */
  if (orvane_render_f32(a, left, 512) != 512 || orvane_render_f32(b, right, 512) != 512 ||
      memcmp(left, right, sizeof left) != 0) {
    return Fail("callbacks and memory render differently");
  }
  if (orvane_render_s16(a, pcm, 64) != 64) return Fail("render s16");
  if (orvane_get_song_duration(a, 1) <= 0.0 || orvane_get_channel_level(a, 0) < 0.0f) return Fail("queries");
  if (orvane_get_pattern_row_cell(a, orvane_get_pattern(a), 0, 0, &cell) != ORVANE_OK) return Fail("cell");
  /* A song number one past the count must be refused with this exact code. */
  if (orvane_select_song(a, orvane_get_song_count(a) + 1) != ORVANE_ERROR_NO_SUCH_SONG) return Fail("song");
  printf("%s: %u channels, %.1f s, %llu clipped\n", orvane_get_title(a), orvane_get_channel_count(a),
         orvane_get_duration(a), (unsigned long long)orvane_get_clipped_samples(a));
  orvane_close(a);
  orvane_close(b);
  return 0;
}
