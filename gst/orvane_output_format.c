/* The output format chosen from what downstream accepts. */
#include "orvane_output_format.h"

/* Intersects downstream's caps with what the decoder makes and keeps only the first common
   structure. It fixes that structure's format and rate and writes `format` whenever the
   intersection is non-empty, even if the rate check then fails. */
gboolean orvane_choose_output_format(const GstCaps *allowed, OrvaneOutputFormat *format) {
  GstCaps *ours = gst_caps_from_string(ORVANE_OUTPUT_CAPS);
  /* Downstream's order first: it lists what it prefers first. */
  GstCaps *common = gst_caps_intersect_full((GstCaps *)allowed, ours, GST_CAPS_INTERSECT_FIRST);
  GstStructure *choice;
  const gchar *name;
  gint rate = 0;
  gst_caps_unref(ours);
  if (gst_caps_is_empty(common)) {
    gst_caps_unref(common);
    return FALSE;
  }
  /* Truncating keeps the first structure, which is downstream's first preference. */
  common = gst_caps_truncate(common);
  /* Fixating edits the structure, so the caps must be writable first. */
  common = gst_caps_make_writable(common);
  choice = gst_caps_get_structure(common, 0);
  /* Only an open field changes: a list that holds F32LE becomes F32LE, while a fixed S16LE stays
     S16LE. */
  gst_structure_fixate_field_string(choice, "format", "F32LE");
  /* For example, a range of [8000, 48000] fixes at 44100, and a range of [48000, 96000] fixes at
     48000. */
  gst_structure_fixate_field_nearest_int(choice, "rate", ORVANE_NATURAL_RATE);
  name = gst_structure_get_string(choice, "format");
  /* If the field is missing, rate stays 0 and the range check below returns FALSE. */
  gst_structure_get_int(choice, "rate", &rate);
  /* Any other name, including NULL, counts as float. */
  format->s16 = g_strcmp0(name, "S16LE") == 0;
  format->rate = (guint)rate;
  gst_caps_unref(common);
  return rate >= 8000 && rate <= 192000;
}

GstCaps *orvane_output_format_caps(const OrvaneOutputFormat *format) {
  /* Channel-mask 0x3 marks front left and front right. */
  return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, format->s16 ? "S16LE" : "F32LE", "layout",
                             G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, (gint)format->rate, "channels",
                             G_TYPE_INT, 2, "channel-mask", GST_TYPE_BITMASK, (guint64)0x3, NULL);
}
