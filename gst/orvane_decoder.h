#ifndef ORVANE_GST_DECODER_H
#define ORVANE_GST_DECODER_H

#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include <orvane/orvane.h>

G_BEGIN_DECLS

#define ORVANE_TYPE_DECODER (orvane_decoder_get_type())
#define ORVANE_DECODER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), ORVANE_TYPE_DECODER, OrvaneDecoder))

typedef struct _OrvaneDecoder OrvaneDecoder;
typedef struct _OrvaneDecoderClass OrvaneDecoderClass;

/* The element: takes a whole PSM or J2B file from upstream (pulled when
 * upstream offers that, else collected up to its EOS), then plays it
 * through liborvane into stereo audio/x-raw from a task on its source pad. */
struct _OrvaneDecoder {
  GstElement parent;
  GstPad *sinkpad;
  GstPad *srcpad;

  /* Guards everything below: the task, seeks, queries and properties all
   * reach the module. Never held while pushing. */
  GMutex lock;
  GstAdapter *file;      /* the upstream bytes until the module is opened */
  gboolean pull;         /* the sink pad pulls the file itself */
  gboolean file_whole;   /* push mode: upstream's EOS has come */
  orvane_module *module; /* null until opened */
  guint passes;          /* passes through the song; 0 plays for ever */
  guint song;            /* from 1; 0 the file's default */
  guint song_wanted;     /* a song asked for while playing, else 0 */

  /* Output: what was negotiated, and where the stream stands. */
  gboolean s16;          /* S16LE, else F32LE */
  guint rate;            /* Hz; 0 before the first negotiation */
  guint64 frame;         /* song time of the next frame, at `rate` */
  GstSegment segment;
  guint32 seqnum;        /* of the seek that made the segment */
  guint group_id;
  gboolean stream_started;
  gboolean need_segment;
  gboolean need_tags;
  gboolean discont;
  gboolean refused;      /* downstream refused the last buffer's format */
  gboolean pushed;       /* a buffer went downstream since the stream started */
  gboolean waiting_for_link; /* the task waits for its peer to be linked on */
};

struct _OrvaneDecoderClass {
  GstElementClass parent_class;
};

GType orvane_decoder_get_type(void);
gboolean orvane_register_decoder(GstPlugin *plugin);

G_END_DECLS

#endif
