#ifndef ORVANE_GST_TYPEFIND_H
#define ORVANE_GST_TYPEFIND_H

#include <gst/gst.h>

/* Media types of the two module formats, by their first four bytes. */
#define ORVANE_PSM_CAPS "audio/x-psm"
#define ORVANE_J2B_CAPS "audio/x-j2b"

gboolean orvane_register_type_finders(GstPlugin *plugin);

#endif
