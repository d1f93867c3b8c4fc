#ifndef ORVANE_GST_OUTPUT_FORMAT_H
#define ORVANE_GST_OUTPUT_FORMAT_H

#include <gst/gst.h>

/* What the decoder can make: interleaved stereo, float or 16-bit. */
#define ORVANE_OUTPUT_CAPS                                                                   \
  "audio/x-raw, format = (string) { F32LE, S16LE }, layout = (string) interleaved, "        \
  "rate = (int) [ 8000, 192000 ], channels = (int) 2"

/* The rate a module plays at when nothing downstream asks for another. */
#define ORVANE_NATURAL_RATE 44100

typedef struct {
  gboolean s16; /* S16LE, else F32LE */
  guint rate;   /* Hz */
} OrvaneOutputFormat;

/* Picks the output from `allowed` (what downstream accepts, already within
 * ORVANE_OUTPUT_CAPS): downstream's first choice of structure, float when
 * it leaves the format open, the natural rate when it leaves the rate open,
 * else the nearest rate it takes. FALSE when it accepts nothing we make. */
gboolean orvane_choose_output_format(const GstCaps *allowed, OrvaneOutputFormat *format);

/* The fixed caps of a chosen output. */
GstCaps *orvane_output_format_caps(const OrvaneOutputFormat *format);

#endif
