/* Type finders for PSM and J2B modules: the library's own probe tells the
 * kind from the first bytes, as it does when it opens a file. */
#include "orvane_typefind.h"

#include <orvane/orvane.h>

/* The bytes orvane_probe needs. */
#define PROBE_BYTES 4

typedef struct {
  orvane_kind kind;
  const char *caps;
} ModuleMagic;

static const ModuleMagic kPsm = {ORVANE_KIND_PSM, ORVANE_PSM_CAPS};
static const ModuleMagic kJ2b = {ORVANE_KIND_J2B, ORVANE_J2B_CAPS};

static void FindModule(GstTypeFind *find, gpointer data) {
  const ModuleMagic *magic = data;
  const guint8 *head = gst_type_find_peek(find, 0, PROBE_BYTES);
  orvane_kind kind = ORVANE_KIND_NONE;
  if (head != NULL && orvane_probe(head, PROBE_BYTES, &kind) == ORVANE_OK && kind == magic->kind) {
    GstCaps *caps = gst_caps_from_string(magic->caps);
    gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM, caps);
    gst_caps_unref(caps);
  }
}

static gboolean Register(GstPlugin *plugin, const ModuleMagic *magic, const char *extension) {
  GstCaps *caps = gst_caps_from_string(magic->caps);
  const gboolean done = gst_type_find_register(plugin, magic->caps, GST_RANK_PRIMARY, FindModule, extension,
                                               caps, (gpointer)magic, NULL);
  gst_caps_unref(caps);
  return done;
}

gboolean orvane_register_type_finders(GstPlugin *plugin) {
  return Register(plugin, &kPsm, "psm") && Register(plugin, &kJ2b, "j2b");
}
