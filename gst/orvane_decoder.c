/* orvanedec: a GstNonstreamAudioDecoder that plays PSM and J2B modules
 * through liborvane. The base class gathers the whole upstream file and
 * handles seeking, position and duration queries and tags through the
 * virtual methods below, all called with the decoder's mutex held. */
#include "orvane_decoder.h"

#include "orvane_typefind.h"

#define DEFAULT_PASSES 1
#define DEFAULT_RATE 44100
#define FRAMES_PER_BUFFER 1024

enum { PROP_0, PROP_PASSES };

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS(ORVANE_PSM_CAPS "; " ORVANE_J2B_CAPS));

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) { F32LE, S16LE }, layout = (string) interleaved, "
                    "rate = (int) [ 8000, 192000 ], channels = (int) 2"));

G_DEFINE_TYPE(OrvaneDecoder, orvane_decoder, GST_TYPE_NONSTREAM_AUDIO_DECODER)

/* The base class counts loops after the first pass: -1 for ever, 0 none. */
static gint PassesToLoops(guint passes) { return passes == 0 ? -1 : (gint)passes - 1; }
static guint LoopsToPasses(gint loops) { return loops < 0 ? 0 : (guint)loops + 1; }

static GstClockTime SecondsToTime(double seconds) {
  return seconds < 0.0 ? GST_CLOCK_TIME_NONE : (GstClockTime)(seconds * GST_SECOND + 0.5);
}

/* Picks the format and rate downstream prefers among those we make. */
static gboolean Negotiate(OrvaneDecoder *self) {
  GstNonstreamAudioDecoder *base = GST_NONSTREAM_AUDIO_DECODER(self);
  GstAudioFormat format = GST_AUDIO_FORMAT_F32LE;
  gint rate = DEFAULT_RATE, channels = 2;
  gst_nonstream_audio_decoder_get_downstream_info(base, &format, &rate, &channels);
  self->s16 = format == GST_AUDIO_FORMAT_S16LE;
  self->rate = (guint)CLAMP(rate, 8000, 192000);
  if (orvane_set_sample_rate(self->module, self->rate) != ORVANE_OK) return FALSE;
  return gst_nonstream_audio_decoder_set_output_format_simple(
      base, self->rate, self->s16 ? GST_AUDIO_FORMAT_S16LE : GST_AUDIO_FORMAT_F32LE, 2);
}

static gboolean LoadFromBuffer(GstNonstreamAudioDecoder *base, GstBuffer *source, guint initial_subsong,
                               GstNonstreamAudioSubsongMode initial_subsong_mode,
                               GstClockTime *initial_position, GstNonstreamAudioOutputMode *initial_output_mode,
                               gint *initial_num_loops) {
  OrvaneDecoder *self = ORVANE_DECODER(base);
  GstMapInfo map;
  orvane_result result;
  (void)initial_subsong;
  (void)initial_subsong_mode;
  if (!gst_buffer_map(source, &map, GST_MAP_READ)) return FALSE;
  result = orvane_open_memory(map.data, map.size, &self->module);
  gst_buffer_unmap(source, &map);
  if (result != ORVANE_OK) {
    GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(base);
    GST_ELEMENT_ERROR(self, STREAM, DECODE, (NULL), ("%s", orvane_result_text(result)));
    GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(base);
    return FALSE;
  }
  /* A loop count set on the base class before loading wins over the default. */
  if (*initial_num_loops != 0) self->passes = LoopsToPasses(*initial_num_loops);
  *initial_num_loops = PassesToLoops(self->passes);
  orvane_set_pass_count(self->module, self->passes);
  *initial_output_mode = GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY;
  if (!Negotiate(self)) return FALSE;
  if (*initial_position != 0 && GST_CLOCK_TIME_IS_VALID(*initial_position)) {
    orvane_seek_time(self->module, (double)*initial_position / GST_SECOND);
    *initial_position = SecondsToTime(orvane_get_position_seconds(self->module));
  }
  return TRUE;
}

static gboolean Seek(GstNonstreamAudioDecoder *base, GstClockTime *new_position) {
  OrvaneDecoder *self = ORVANE_DECODER(base);
  if (self->module == NULL) return FALSE;
  if (orvane_seek_time(self->module, (double)*new_position / GST_SECOND) != ORVANE_OK) return FALSE;
  *new_position = SecondsToTime(orvane_get_position_seconds(self->module));
  return TRUE;
}

static GstClockTime Tell(GstNonstreamAudioDecoder *base) {
  OrvaneDecoder *self = ORVANE_DECODER(base);
  return self->module ? SecondsToTime(orvane_get_position_seconds(self->module)) : GST_CLOCK_TIME_NONE;
}

static GstTagList *GetMainTags(GstNonstreamAudioDecoder *base) {
  OrvaneDecoder *self = ORVANE_DECODER(base);
  const char *title;
  GstTagList *tags;
  if (self->module == NULL) return NULL;
  tags = gst_tag_list_new(GST_TAG_AUDIO_CODEC,
                          orvane_get_kind(self->module) == ORVANE_KIND_J2B ? "J2B module" : "PSM module", NULL);
  title = orvane_get_title(self->module);
  if (title != NULL && title[0] != '\0') gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title, NULL);
  return tags;
}

/* Songs: one per module until the library offers a choice. */
static GstClockTime GetSubsongDuration(GstNonstreamAudioDecoder *base, guint subsong) {
  OrvaneDecoder *self = ORVANE_DECODER(base);
  (void)subsong;
  if (self->module == NULL || self->passes == 0) return GST_CLOCK_TIME_NONE;
  return SecondsToTime(orvane_get_duration(self->module));
}

/* With the decoder's mutex held. */
static void SetPasses(OrvaneDecoder *self, guint passes) {
  self->passes = passes;
  if (self->module != NULL) orvane_set_pass_count(self->module, passes);
}

static gboolean SetNumLoops(GstNonstreamAudioDecoder *base, gint num_loops) {
  SetPasses(ORVANE_DECODER(base), LoopsToPasses(num_loops));
  return TRUE;
}

static gint GetNumLoops(GstNonstreamAudioDecoder *base) { return PassesToLoops(ORVANE_DECODER(base)->passes); }

static guint GetSupportedOutputModes(GstNonstreamAudioDecoder *base) {
  (void)base;
  return 1u << GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY;
}

static gboolean Decode(GstNonstreamAudioDecoder *base, GstBuffer **buffer, guint *num_samples) {
  OrvaneDecoder *self = ORVANE_DECODER(base);
  const gsize frameBytes = self->s16 ? 2 * sizeof(gint16) : 2 * sizeof(float);
  GstBuffer *out;
  GstMapInfo map;
  size_t frames;
  if (self->module == NULL) return FALSE;
  out = gst_nonstream_audio_decoder_allocate_output_buffer(base, FRAMES_PER_BUFFER * frameBytes);
  if (out == NULL) return FALSE;
  if (!gst_buffer_map(out, &map, GST_MAP_WRITE)) {
    gst_buffer_unref(out);
    return FALSE;
  }
  frames = self->s16 ? orvane_render_s16(self->module, (int16_t *)map.data, FRAMES_PER_BUFFER)
                     : orvane_render_f32(self->module, (float *)map.data, FRAMES_PER_BUFFER);
  gst_buffer_unmap(out, &map);
  if (frames == 0) {
    gst_buffer_unref(out);
    return FALSE; /* the last pass has ended */
  }
  gst_buffer_set_size(out, frames * frameBytes);
  *buffer = out;
  *num_samples = (guint)frames;
  return TRUE;
}

static void SetProperty(GObject *object, guint id, const GValue *value, GParamSpec *spec) {
  OrvaneDecoder *self = ORVANE_DECODER(object);
  GstNonstreamAudioDecoder *base = GST_NONSTREAM_AUDIO_DECODER(object);
  if (id != PROP_PASSES) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    return;
  }
  GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(base);
  SetPasses(self, g_value_get_uint(value));
  GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(base);
}

static void GetProperty(GObject *object, guint id, GValue *value, GParamSpec *spec) {
  OrvaneDecoder *self = ORVANE_DECODER(object);
  GstNonstreamAudioDecoder *base = GST_NONSTREAM_AUDIO_DECODER(object);
  if (id != PROP_PASSES) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    return;
  }
  GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(base);
  g_value_set_uint(value, self->passes);
  GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(base);
}

static void Finalize(GObject *object) {
  OrvaneDecoder *self = ORVANE_DECODER(object);
  orvane_close(self->module);
  self->module = NULL;
  G_OBJECT_CLASS(orvane_decoder_parent_class)->finalize(object);
}

static void orvane_decoder_class_init(OrvaneDecoderClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  GstNonstreamAudioDecoderClass *base_class = GST_NONSTREAM_AUDIO_DECODER_CLASS(klass);

  object_class->set_property = SetProperty;
  object_class->get_property = GetProperty;
  object_class->finalize = Finalize;
  g_object_class_install_property(
      object_class, PROP_PASSES,
      g_param_spec_uint("passes", "Passes",
                        "Passes through the song before the stream ends; a song that does not jump back "
                        "has one. 0 plays for ever",
                        0, G_MAXUINT, DEFAULT_PASSES, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));

  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(element_class, "Orvane module decoder", "Codec/Decoder/Audio",
                                        "Plays the PSM and J2B music modules of the Orvane games",
                                        "The Orvane project");

  base_class->load_from_buffer = LoadFromBuffer;
  base_class->seek = Seek;
  base_class->tell = Tell;
  base_class->get_main_tags = GetMainTags;
  base_class->get_subsong_duration = GetSubsongDuration;
  base_class->set_num_loops = SetNumLoops;
  base_class->get_num_loops = GetNumLoops;
  base_class->get_supported_output_modes = GetSupportedOutputModes;
  base_class->decode = Decode;
}

static void orvane_decoder_init(OrvaneDecoder *self) {
  self->module = NULL;
  self->passes = DEFAULT_PASSES;
  self->s16 = FALSE;
  self->rate = DEFAULT_RATE;
}

gboolean orvane_register_decoder(GstPlugin *plugin) {
  return gst_element_register(plugin, "orvanedec", GST_RANK_PRIMARY, ORVANE_TYPE_DECODER);
}
