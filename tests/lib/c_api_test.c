/* The C interface from a C program: open, metadata, render, seek, errors,
 * and two handles in two threads. Prints each failed check; exits 1 if any. */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <orvane/orvane.h>

/* Count of failed checks, which main turns into the exit status; TestBadArguments also borrows its
   address as a non-null value to start a handle with. */
static int failures = 0;

/* The condition is evaluated once; a failure prints the file, line and the condition's own text,
   then counts it and carries on, so one run reports every failed check. The do/while(0) wrapper
   makes the macro a single statement, so it works as the body of an unbraced if or for. */
#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: %s failed\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

/* Indexed in step with kDemoKinds. Index 0, the PSM demo, also serves the truncation, bad-argument
   and thread tests; index 2, the AM-variant J2B, is the one TestTruncated cuts. */
static const char *const kDemos[] = {ORVANE_EXAMPLES "/demo.psm", ORVANE_EXAMPLES "/demo_amff.j2b",
                                     ORVANE_EXAMPLES "/demo_am.j2b"};
static const orvane_kind kDemoKinds[] = {ORVANE_KIND_PSM, ORVANE_KIND_J2B, ORVANE_KIND_J2B};

/* Returns NULL only when fopen fails; otherwise returns a malloc'd buffer the caller frees, with
   *size set to the byte count fread actually delivered. One byte more than the file length is
   requested, so an empty file still asks for a non-zero block. */
static unsigned char *ReadFile(const char *path, size_t *size) {
  FILE *file = fopen(path, "rb");
  unsigned char *bytes;
  long length;
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  length = ftell(file);
  fseek(file, 0, SEEK_SET);
  bytes = malloc((size_t)length + 1);
  *size = fread(bytes, 1, (size_t)length, file);
  fclose(file);
  return bytes;
}

/* Renders everything the handle plays (at most `limit` frames). */
static float *RenderAll(orvane_module *module, size_t limit, size_t *frames) {
  /* Frames are interleaved stereo, two floats each, so limit frames need limit * 2 floats. */
  float *out = malloc(limit * 2 * sizeof(float));
  size_t got;
  *frames = 0;
  /* Asks for at most 1000 frames per call and never more than remain below limit, and stops when a
     call returns 0. For example, limit 44100 with a longer song gives 44 calls of 1000 and one of
     100. */
  while (*frames < limit && (got = orvane_render_f32(module, out + *frames * 2, 1000 < limit - *frames ? 1000 : limit - *frames)) > 0) {
    *frames += got;
  }
  return out;
}

static void TestMetadataAndRender(int demo) {
  orvane_module *module = NULL;
  const uint8_t *image;
  size_t imageSize, frames, i;
  uint32_t n;
  float *all;
  double duration;
  /* The rest of the test is skipped by testing module rather than the result, so a failed open is
     counted once and nothing dereferences a null handle. */
  CHECK(orvane_open_file(kDemos[demo], &module) == ORVANE_OK);
  if (module == NULL) return;
  CHECK(orvane_get_kind(module) == kDemoKinds[demo]);
  CHECK(orvane_get_title(module) != NULL && strlen(orvane_get_title(module)) > 0);
  CHECK(orvane_get_channel_count(module) > 0);
  CHECK(orvane_get_order_count(module) > 0);
  CHECK(orvane_get_pattern_count(module) > 0);
  n = orvane_get_sample_count(module);
  CHECK(n > 0);
  for (i = 0; i < n; ++i) CHECK(orvane_get_sample_name(module, (uint32_t)i) != NULL);
  /* The sample count itself is one past the last index and must give NULL. */
  CHECK(orvane_get_sample_name(module, n) == NULL);
  n = orvane_get_instrument_count(module);
  /* The instrument count may be zero, hence the guard; index n is past the end either way. */
  if (n > 0) CHECK(orvane_get_instrument_name(module, n - 1) != NULL);
  CHECK(orvane_get_instrument_name(module, n) == NULL);
  CHECK(orvane_get_it_image(module, &image, &imageSize) == ORVANE_OK);
  /* A converted module's IT image starts with the "IMPM" magic. */
  CHECK(imageSize > 4 && memcmp(image, "IMPM", 4) == 0);
  /* A freshly opened handle renders at 44100 Hz and plays one pass. */
  CHECK(orvane_get_sample_rate(module) == 44100);
  CHECK(orvane_get_pass_count(module) == 1);

  /* One pass renders exactly the reported duration, then ends. */
  duration = orvane_get_duration(module);
  CHECK(duration > 1.0);
  /* The cap is 600 seconds of frames; the length check below holds only if the song ends on its
     own before that. */
  all = RenderAll(module, 44100 * 600, &frames);
  /* The rendered frame count must match the reported duration times the rate to within half a
     frame. */
  CHECK(fabs((double)frames - duration * 44100.0) < 0.5);
  CHECK(orvane_is_finished(module));
  CHECK(orvane_render_f32(module, all, 16) == 0);
  CHECK(orvane_get_passes_ended(module) == 1);

  /* 16-bit is the float render rounded; a seek lands where asked. */
  {
    /* 4410 interleaved stereo frames, a tenth of a second at 44100 Hz. */
    int16_t pcm[2 * 4410];
    CHECK(orvane_seek_time(module, 1.5) == ORVANE_OK);
    CHECK(fabs(orvane_get_position_seconds(module) - 1.5) < 1.0 / 44100);
    CHECK(!orvane_is_finished(module));
    CHECK(orvane_render_s16(module, pcm, 4410) == 4410);
    /* Seeking back to zero lines this 16-bit block up with the start of the float render stored in
       all. */
    CHECK(orvane_seek_time(module, 0.0) == ORVANE_OK);
    CHECK(orvane_render_s16(module, pcm, 4410) == 4410);
    for (i = 0; i < 2 * 4410; ++i) {
      /* Float samples are clamped to [-1, 1], scaled by 32767 and rounded to nearest; for example
         0.5f gives 16383.5, which lround takes to 16384. */
      const double clipped = all[i] > 1.0f ? 1.0 : all[i] < -1.0f ? -1.0 : all[i];
      /* Only the first mismatch is recorded, then the loop breaks, so a wrong block counts as one
         failure rather than thousands. */
      if (pcm[i] != (int16_t)lround(clipped * 32767.0)) {
        CHECK(pcm[i] == (int16_t)lround(clipped * 32767.0));
        break;
      }
    }
  }
  /* A seek past the end fails with out of range, and the handle then reports itself finished. */
  CHECK(orvane_seek_time(module, duration + 1.0) == ORVANE_ERROR_OUT_OF_RANGE);
  CHECK(orvane_is_finished(module));
  CHECK(orvane_seek_order(module, 1) == ORVANE_OK);
  CHECK(orvane_get_order(module) == 1 && orvane_get_row(module) == 0);
  CHECK(orvane_get_speed(module) > 0 && orvane_get_tempo(module) > 0);
  /* An order index equal to the order count is one past the last order. */
  CHECK(orvane_seek_order(module, orvane_get_order_count(module)) == ORVANE_ERROR_OUT_OF_RANGE);

  /* Settings: the rate's range, interpolations, pass counts. */
  CHECK(orvane_set_sample_rate(module, 7999) == ORVANE_ERROR_INVALID_ARGUMENT);
  CHECK(orvane_set_sample_rate(module, 192001) == ORVANE_ERROR_INVALID_ARGUMENT);
  CHECK(orvane_set_sample_rate(module, 8000) == ORVANE_OK && orvane_get_sample_rate(module) == 8000);
  CHECK(orvane_set_sample_rate(module, 192000) == ORVANE_OK);
  CHECK(orvane_set_interpolation(module, ORVANE_INTERPOLATION_NONE) == ORVANE_OK);
  CHECK(orvane_set_interpolation(module, (orvane_interpolation)4) == ORVANE_ERROR_INVALID_ARGUMENT);
  /* The pass count can still be changed after the first pass has ended. */
  CHECK(orvane_set_pass_count(module, 2) == ORVANE_OK && orvane_get_pass_count(module) == 2);
  free(all);
  orvane_close(module);
}

/* Opened from memory, a module plays exactly as from its file. */
static void TestMemoryMatchesFile(int demo) {
  orvane_module *fromFile = NULL, *fromMemory = NULL;
  size_t size = 0, a, b;
  unsigned char *bytes = ReadFile(kDemos[demo], &size);
  float *first, *second;
  CHECK(bytes != NULL);
  CHECK(orvane_open_file(kDemos[demo], &fromFile) == ORVANE_OK);
  CHECK(orvane_open_memory(bytes, size, &fromMemory) == ORVANE_OK);
  /* The buffer is freed straight after the open, so the renders below depend on open_memory not
     needing the caller's bytes once it returns. */
  free(bytes);
  if (fromFile == NULL || fromMemory == NULL) return;
  first = RenderAll(fromFile, 44100, &a);
  second = RenderAll(fromMemory, 44100, &b);
  /* One second from each handle must match bit for bit. */
  CHECK(a == 44100 && b == a && memcmp(first, second, a * 2 * sizeof(float)) == 0);
  free(first);
  free(second);
  orvane_close(fromFile);
  orvane_close(fromMemory);
}

/* Every length of a truncated file opens or fails with a result, never a
 * crash; the lengths that cannot be a module give the expected result. */
static void TestTruncated(void) {
  size_t size, length;
  unsigned char *psm = ReadFile(kDemos[0], &size);
  unsigned char *j2b;
  size_t j2bSize;
  orvane_module *module;
  const uint8_t *image;
  size_t imageSize;
  /* Steps grow as 1 + length / 8: lengths 0 to 16 one at a time, then 19, 22, 25, 29 and so on.
     Short prefixes are all tried, and long files are sampled at roughly 12% intervals. */
  for (length = 0; length < size; length += 1 + length / 8) {
    const orvane_result result = orvane_open_memory(psm, length, &module);
    CHECK(result == ORVANE_OK || result == ORVANE_ERROR_INVALID_PSM || result == ORVANE_ERROR_UNKNOWN_FORMAT);
    /* A handle comes back exactly when the result is OK. */
    CHECK((module != NULL) == (result == ORVANE_OK));
    /* Fewer than four bytes are too few to tell any format. */
    if (length < 4) CHECK(result == ORVANE_ERROR_UNKNOWN_FORMAT);
    if (module != NULL) {
      float frames[2 * 256];
      /* Any prefix that opens also renders a short block; the frame count it returns is not
         checked. */
      orvane_render_f32(module, frames, 256);
      orvane_close(module);
    }
  }
  j2b = ReadFile(kDemos[2], &j2bSize);
  /* Half of the J2B file cannot be unpacked, and no handle is returned. */
  CHECK(orvane_open_memory(j2b, j2bSize / 2, &module) == ORVANE_ERROR_CANNOT_UNPACK && module == NULL);
  CHECK(orvane_open_memory(j2b, 20, &module) == ORVANE_ERROR_CANNOT_UNPACK);
  /* A cut IT image. */
  CHECK(orvane_open_memory(psm, size, &module) == ORVANE_OK);
  CHECK(orvane_get_it_image(module, &image, &imageSize) == ORVANE_OK);
  {
    orvane_module *it = NULL;
    /* The IT image a module produces opens again as an IT module in its own right. */
    CHECK(orvane_open_memory(image, imageSize, &it) == ORVANE_OK && orvane_get_kind(it) == ORVANE_KIND_IT);
    orvane_close(it);
    /* Half of that image is rejected as invalid IT, with no handle. */
    CHECK(orvane_open_memory(image, imageSize / 2, &it) == ORVANE_ERROR_INVALID_IT && it == NULL);
  }
  orvane_close(module);
  free(psm);
  free(j2b);
}

static void TestBadArguments(void) {
  /* Starting non-null shows the failed open below writes NULL into the handle. */
  orvane_module *module = (orvane_module *)&failures; /* overwritten with null */
  const uint8_t *image;
  size_t size;
  int code;
  float frame[2];
  CHECK(orvane_open_file("/nonexistent/song.psm", &module) == ORVANE_ERROR_CANNOT_OPEN && module == NULL);
  /* A directory path cannot be opened as a module file. */
  CHECK(orvane_open_file("/", &module) == ORVANE_ERROR_CANNOT_OPEN);
  CHECK(orvane_open_file(NULL, &module) == ORVANE_ERROR_INVALID_ARGUMENT);
  CHECK(orvane_open_file(kDemos[0], NULL) == ORVANE_ERROR_INVALID_ARGUMENT);
  CHECK(orvane_open_memory(NULL, 10, &module) == ORVANE_ERROR_INVALID_ARGUMENT);
  /* "IMPX" differs from the IT magic only in its last letter and is not taken for any format. */
  CHECK(orvane_open_memory("IMPX....", 8, &module) == ORVANE_ERROR_UNKNOWN_FORMAT);
  CHECK(orvane_get_it_image(NULL, &image, &size) == ORVANE_ERROR_INVALID_ARGUMENT);
  /* A null handle renders zero frames from either render call. */
  CHECK(orvane_render_f32(NULL, frame, 1) == 0 && orvane_render_s16(NULL, NULL, 1) == 0);
  CHECK(orvane_seek_time(NULL, 1.0) == ORVANE_ERROR_INVALID_ARGUMENT);
  CHECK(orvane_seek_order(NULL, 0) == ORVANE_ERROR_INVALID_ARGUMENT);
  CHECK(orvane_set_sample_rate(NULL, 44100) == ORVANE_ERROR_INVALID_ARGUMENT);
  CHECK(orvane_get_title(NULL) == NULL && orvane_get_kind(NULL) == ORVANE_KIND_NONE);
  /* A null handle reports a negative duration and no samples. */
  CHECK(orvane_get_duration(NULL) < 0.0 && orvane_get_sample_count(NULL) == 0);
  orvane_close(NULL);
  CHECK(orvane_open_file(kDemos[0], &module) == ORVANE_OK);
  CHECK(orvane_seek_time(module, -1.0) == ORVANE_ERROR_INVALID_ARGUMENT);
  CHECK(orvane_seek_time(module, NAN) == ORVANE_ERROR_INVALID_ARGUMENT);
  CHECK(orvane_seek_time(module, HUGE_VAL) == ORVANE_ERROR_INVALID_ARGUMENT);
  /* With the pass count set to 0, a seek to 36001 seconds is still out of range. */
  CHECK(orvane_set_pass_count(module, 0) == ORVANE_OK);
  CHECK(orvane_seek_time(module, 36001.0) == ORVANE_ERROR_OUT_OF_RANGE);
  CHECK(orvane_get_it_image(module, NULL, &size) == ORVANE_ERROR_INVALID_ARGUMENT);
  CHECK(orvane_render_f32(module, NULL, 10) == 0);
  orvane_close(module);
  /* Every result code from 0 to 10 has some text. */
  for (code = 0; code <= 10; ++code) CHECK(orvane_result_text((orvane_result)code) != NULL);
  CHECK(strcmp(orvane_result_text(ORVANE_ERROR_INVALID_PSM), "Unsupported or invalid psm file!") == 0);
  /* The major version sits above bit 16 of the number; atoi reads the string's leading integer and
     stops at the first dot. */
  CHECK(orvane_version_number() >> 16 == (uint32_t)atoi(orvane_version()));
}

/* Two handles in two threads play independently: each renders what one
 * handle alone renders. */
struct ThreadRun {
  /* Interleaved stereo frames from RenderAll, or NULL if the open failed. */
  float *frames;
  /* Frames rendered, or 0 if the open failed. */
  size_t count;
};

/* Each call opens its own handle, so the threads share no module state. On a failed open it
   returns with the run untouched, and the later checks catch that. */
static void *RenderDemo(void *argument) {
  struct ThreadRun *run = argument;
  orvane_module *module = NULL;
  if (orvane_open_file(kDemos[0], &module) != ORVANE_OK) return NULL;
  orvane_set_pass_count(module, 2);
  run->frames = RenderAll(module, 44100 * 600, &run->count);
  orvane_close(module);
  return NULL;
}

static void TestTwoThreads(void) {
  /* Zero-initialised so a run whose open failed shows up as NULL and 0. */
  struct ThreadRun alone = {NULL, 0}, runs[2] = {{NULL, 0}, {NULL, 0}};
  pthread_t threads[2];
  int i;
  /* The reference run happens on the main thread before either worker starts. */
  RenderDemo(&alone);
  for (i = 0; i < 2; ++i) CHECK(pthread_create(&threads[i], NULL, RenderDemo, &runs[i]) == 0);
  for (i = 0; i < 2; ++i) pthread_join(threads[i], NULL);
  for (i = 0; i < 2; ++i) {
    /* Requiring a non-zero alone.count keeps two empty runs from passing as equal. */
    CHECK(runs[i].count == alone.count && alone.count > 0);
    CHECK(runs[i].frames != NULL && memcmp(runs[i].frames, alone.frames, alone.count * 2 * sizeof(float)) == 0);
    free(runs[i].frames);
  }
  free(alone.frames);
}

int main(void) {
  int demo;
  /* Each of the three demos goes through the metadata and memory tests; the remaining tests run
     once. */
  for (demo = 0; demo < 3; ++demo) {
    TestMetadataAndRender(demo);
    TestMemoryMatchesFile(demo);
  }
  TestTruncated();
  TestBadArguments();
  TestTwoThreads();
  if (failures > 0) fprintf(stderr, "%d checks failed\n", failures);
  /* Exit status 1 when any check failed, else 0. */
  return failures > 0 ? 1 : 0;
}
