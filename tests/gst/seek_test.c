/* Seeks a real pipeline (filesrc ! decodebin ! appsink) and checks that the
 * first buffer after the seek starts at the time asked for and holds the
 * samples liborvane renders after a seek to that time.
 * Usage: seek_test FILE SECONDS */
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <orvane/orvane.h>

/* The number of stereo frames compared after the seek. Each buffer holds two floats per frame, so
   4096 frames are 8192 floats. */
#define COMPARED_FRAMES 4096

/* Prints the reason on stderr and returns exit status 1, so each check in main can return its
   result directly. */
static int Fail(const char *what) {
  fprintf(stderr, "FAILED: %s\n", what);
  return 1;
}

int main(int argc, char **argv) {
  GstElement *pipeline, *sink;
  GstSample *sample;
  GstBuffer *buffer;
  GstMapInfo map;
  orvane_module *module = NULL;
  float expected[2 * COMPARED_FRAMES];
  float got[2 * COMPARED_FRAMES];
  size_t have = 0;
  double seconds;
  char *description;
  gint64 position = -1;
  GstClockTime first = GST_CLOCK_TIME_NONE;
  if (argc != 3) return Fail("usage: seek_test FILE SECONDS");
  /* atof yields 0 for text that is not a number, so such an argument seeks to the start. */
  seconds = atof(argv[2]);
  gst_init(&argc, &argv);
  /* The caps filter makes decodebin deliver 32-bit float stereo at 44100 Hz, the layout
     orvane_render_f32 fills, so the two outputs can be compared byte for byte. */
  description = g_strdup_printf(
      "filesrc location=\"%s\" ! decodebin ! audio/x-raw,format=F32LE,rate=44100,channels=2 ! "
      "appsink name=sink sync=false", argv[1]);
  pipeline = gst_parse_launch(description, NULL);
  g_free(description);
  if (pipeline == NULL) return Fail("pipeline");
  sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  /* The pipeline has to reach PAUSED before the flushing seek is issued. The wait is capped at ten
     seconds. */
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
    return Fail("pipeline does not pause");
  }
  /* ACCURATE asks for output to start at the exact target rather than an earlier point, and FLUSH
     drops whatever was queued before the seek. */
  if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE,
                               (gint64)(seconds * GST_SECOND))) {
    return Fail("seek refused");
  }
  gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  /* Pulls buffers until 4096 frames are gathered or the sink returns NULL. Only the first buffer's
     timestamp is kept as the start time. */
  while (have < COMPARED_FRAMES && (sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) != NULL) {
    size_t frames;
    buffer = gst_sample_get_buffer(sample);
    if (!GST_CLOCK_TIME_IS_VALID(first)) first = GST_BUFFER_PTS(buffer);
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    frames = map.size / (2 * sizeof(float));
    /* Clips the last buffer so got is never overrun. For example, with 4000 frames held and a
       1024-frame buffer, only 96 frames are copied. */
    if (frames > COMPARED_FRAMES - have) frames = COMPARED_FRAMES - have;
    memcpy(got + 2 * have, map.data, frames * 2 * sizeof(float));
    have += frames;
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  gst_element_query_position(pipeline, GST_FORMAT_TIME, &position);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);

  if (have != COMPARED_FRAMES) return Fail("too few frames after the seek");
  /* The allowed error is one frame at 44100 Hz. */
  if (fabs((double)first / GST_SECOND - seconds) > 1.0 / 44100) {
    fprintf(stderr, "first buffer at %.6f s\n", (double)first / GST_SECOND);
    return Fail("the first buffer is not at the seek target");
  }
  if (position < (gint64)(seconds * GST_SECOND)) return Fail("position before the seek target");
  /* liborvane opens the same file, seeks to the same time and renders the same 4096 frames, which
     must match the pipeline's bytes exactly. */
  if (orvane_open_file(argv[1], &module) != ORVANE_OK) return Fail("liborvane cannot open the file");
  if (orvane_seek_time(module, seconds) != ORVANE_OK) return Fail("liborvane cannot seek there");
  if (orvane_render_f32(module, expected, COMPARED_FRAMES) != COMPARED_FRAMES) return Fail("liborvane render");
  orvane_close(module);
  if (memcmp(expected, got, sizeof got) != 0) return Fail("samples after the seek differ from liborvane's");
  printf("seek to %.3f s: first buffer at %.6f s, samples as liborvane\n", seconds, (double)first / GST_SECOND);
  return 0;
}
