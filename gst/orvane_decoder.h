#ifndef ORVANE_GST_DECODER_H
#define ORVANE_GST_DECODER_H

#include <gst/audio/gstnonstreamaudiodecoder.h>
#include <gst/gst.h>

#include <orvane/orvane.h>

G_BEGIN_DECLS

#define ORVANE_TYPE_DECODER (orvane_decoder_get_type())
#define ORVANE_DECODER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), ORVANE_TYPE_DECODER, OrvaneDecoder))

typedef struct _OrvaneDecoder OrvaneDecoder;
typedef struct _OrvaneDecoderClass OrvaneDecoderClass;

/* The element: decodes a whole PSM or J2B file from upstream into stereo
 * audio/x-raw through liborvane. */
struct _OrvaneDecoder {
  GstNonstreamAudioDecoder parent;
  orvane_module *module; /* null until loaded */
  guint passes;          /* passes through the song; 0 plays for ever */
  gboolean s16;          /* output S16LE instead of F32LE */
  guint rate;            /* Hz */
};

struct _OrvaneDecoderClass {
  GstNonstreamAudioDecoderClass parent_class;
};

GType orvane_decoder_get_type(void);
gboolean orvane_register_decoder(GstPlugin *plugin);

G_END_DECLS

#endif
