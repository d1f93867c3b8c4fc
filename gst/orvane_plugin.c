/* The GStreamer plugin: the type finders and the decoder element. */
#include <gst/gst.h>

#define PACKAGE "orvane"

#include "orvane_decoder.h"
#include "orvane_typefind.h"

static gboolean PluginInit(GstPlugin *plugin) {
  return orvane_register_type_finders(plugin) && orvane_register_decoder(plugin);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orvane, "Orvane PSM and J2B music modules", PluginInit,
                  ORVANE_VERSION, ORVANE_LICENSE, PACKAGE, ORVANE_ORIGIN)
