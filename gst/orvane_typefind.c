/* Type finders for PSM ("PSM " at 0) and J2B ("MUSE" at 0) modules. */
#include "orvane_typefind.h"

#include <string.h>

typedef struct {
  const char *magic; /* four bytes at offset 0 */
  const char *caps;
} ModuleMagic;

static const ModuleMagic kPsm = {"PSM ", ORVANE_PSM_CAPS};
static const ModuleMagic kJ2b = {"MUSE", ORVANE_J2B_CAPS};

static void FindModule(GstTypeFind *find, gpointer data) {
  const ModuleMagic *magic = data;
  const guint8 *head = gst_type_find_peek(find, 0, 4);
  if (head != NULL && memcmp(head, magic->magic, 4) == 0) {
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
