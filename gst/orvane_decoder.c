/* orvanedec: plays PSM and J2B modules through liborvane.
 *
 * A module can only be played whole, so the sink pad first takes the whole
 * file: it pulls it when upstream offers pull mode, else it collects the
 * pushed buffers up to upstream's EOS. A task on the source pad then opens
 * the module and pushes audio, negotiating the format and rate with what is
 * downstream (again whenever downstream asks for a reconfiguration), and
 * answers seeks with new segments. */
#include "orvane_decoder.h"

#include "orvane_output_format.h"
#include "orvane_typefind.h"

#define DEFAULT_PASSES 1
#define FRAMES_PER_BUFFER 1024
#define PULL_CHUNK_BYTES 65536
/* Far larger than any game's module; upstream that sends more is no file
 * we can play, and collecting it would only use up memory. */
#define MAX_FILE_BYTES (64u << 20)

GST_DEBUG_CATEGORY_STATIC(orvane_decoder_debug);
#define GST_CAT_DEFAULT orvane_decoder_debug

enum { PROP_0, PROP_PASSES, PROP_SONG, PROP_SONG_COUNT, PROP_SONG_NAMES };

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS(ORVANE_PSM_CAPS "; " ORVANE_J2B_CAPS));

static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(ORVANE_OUTPUT_CAPS));

G_DEFINE_TYPE(OrvaneDecoder, orvane_decoder, GST_TYPE_ELEMENT)

static void Loop(gpointer data);

static GstClockTime FramesToTime(guint64 frames, guint rate) {
  return gst_util_uint64_scale_round(frames, GST_SECOND, rate);
}

/* The module's position in frames at its rate. With the lock held. */
static guint64 ModuleFrame(OrvaneDecoder *self) {
  const double frames = orvane_get_position_seconds(self->module) * orvane_get_sample_rate(self->module);
  return frames > 0.0 ? (guint64)(frames + 0.5) : 0;
}

/* Seconds the set passes play; GST_CLOCK_TIME_NONE when the song plays for
 * ever or does not end within the library's limit. With the lock held. */
static GstClockTime Duration(OrvaneDecoder *self) {
  double seconds;
  if (self->module == NULL || self->passes == 0) return GST_CLOCK_TIME_NONE;
  seconds = orvane_get_duration(self->module);
  return seconds < 0.0 ? GST_CLOCK_TIME_NONE : (GstClockTime)(seconds * GST_SECOND + 0.5);
}

/* ---- Taking the file ---------------------------------------------------- */

static gboolean TooLarge(OrvaneDecoder *self, gsize bytes) {
  if (bytes <= MAX_FILE_BYTES) return FALSE;
  GST_ELEMENT_ERROR(self, STREAM, DECODE, ("This is no music module: it is larger than %u MiB.", MAX_FILE_BYTES >> 20),
                    (NULL));
  return TRUE;
}

/* Pull mode: reads the file from upstream up to its end into the adapter.
 * A flow other than OK when reading stopped early. */
static GstFlowReturn PullFile(OrvaneDecoder *self) {
  guint64 offset = 0;
  gst_adapter_clear(self->file);
  for (;;) {
    GstBuffer *chunk = NULL;
    const GstFlowReturn flow = gst_pad_pull_range(self->sinkpad, offset, PULL_CHUNK_BYTES, &chunk);
    gsize size;
    if (flow == GST_FLOW_EOS) return GST_FLOW_OK;
    if (flow != GST_FLOW_OK) return flow;
    size = gst_buffer_get_size(chunk);
    gst_adapter_push(self->file, chunk);
    offset += size;
    if (TooLarge(self, gst_adapter_available(self->file))) return GST_FLOW_ERROR;
    if (size == 0) return GST_FLOW_OK;
  }
}

static GstFlowReturn Chain(GstPad *pad, GstObject *parent, GstBuffer *buffer) {
  OrvaneDecoder *self = ORVANE_DECODER(parent);
  gsize collected = 0;
  (void)pad;
  g_mutex_lock(&self->lock);
  if (self->module == NULL) {
    gst_adapter_push(self->file, buffer);
    collected = gst_adapter_available(self->file);
  } else {
    gst_buffer_unref(buffer); /* the file is open already */
  }
  g_mutex_unlock(&self->lock);
  return TooLarge(self, collected) ? GST_FLOW_ERROR : GST_FLOW_OK;
}

static gboolean SinkEvent(GstPad *pad, GstObject *parent, GstEvent *event) {
  OrvaneDecoder *self = ORVANE_DECODER(parent);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_STREAM_START: {
      guint group_id;
      if (gst_event_parse_group_id(event, &group_id)) self->group_id = group_id;
      break;
    }
    case GST_EVENT_EOS:
      /* The whole file is here: the task opens and plays it. */
      g_mutex_lock(&self->lock);
      self->file_whole = TRUE;
      g_mutex_unlock(&self->lock);
      gst_pad_start_task(self->srcpad, Loop, self, NULL);
      break;
    case GST_EVENT_FLUSH_STOP:
      g_mutex_lock(&self->lock);
      if (self->module == NULL) gst_adapter_clear(self->file);
      g_mutex_unlock(&self->lock);
      break;
    default:
      break;
  }
  /* Upstream's events describe the file's bytes; the audio has its own. */
  (void)pad;
  gst_event_unref(event);
  return TRUE;
}

static gboolean SinkActivate(GstPad *pad, GstObject *parent) {
  GstQuery *query = gst_query_new_scheduling();
  gboolean pull = FALSE;
  (void)parent;
  if (gst_pad_peer_query(pad, query)) {
    pull = gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
  }
  gst_query_unref(query);
  return gst_pad_activate_mode(pad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

static gboolean SinkActivateMode(GstPad *pad, GstObject *parent, GstPadMode mode, gboolean active) {
  OrvaneDecoder *self = ORVANE_DECODER(parent);
  (void)pad;
  if (mode != GST_PAD_MODE_PULL && mode != GST_PAD_MODE_PUSH) return FALSE;
  g_mutex_lock(&self->lock);
  self->pull = active && mode == GST_PAD_MODE_PULL;
  g_mutex_unlock(&self->lock);
  /* In pull mode the task starts at once and reads the file itself; in
   * push mode upstream's EOS starts it. */
  if (active && mode == GST_PAD_MODE_PULL) return gst_pad_start_task(self->srcpad, Loop, self, NULL);
  if (!active) return gst_pad_stop_task(self->srcpad);
  return TRUE;
}

/* ---- Opening the module ------------------------------------------------- */

static void PushTags(OrvaneDecoder *self) {
  GstTagList *tags = gst_tag_list_new_empty();
  const char *title;
  guint count;
  g_mutex_lock(&self->lock);
  gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC,
                   orvane_get_kind(self->module) == ORVANE_KIND_J2B ? "J2B module" : "PSM module", NULL);
  title = orvane_get_title(self->module);
  if (title != NULL && title[0] != '\0') gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title, NULL);
  /* The songs of a file of several, as the tracks of an album. */
  count = orvane_get_song_count(self->module);
  if (count > 1) {
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TRACK_NUMBER, orvane_get_song(self->module),
                     GST_TAG_TRACK_COUNT, count, NULL);
  }
  g_mutex_unlock(&self->lock);
  gst_tag_list_set_scope(tags, GST_TAG_SCOPE_STREAM);
  gst_pad_push_event(self->srcpad, gst_event_new_tag(tags));
}

/* Opens the module from the file's bytes and goes to the song asked for.
 * Posts an error and returns FALSE when it cannot be played. */
static gboolean OpenModule(OrvaneDecoder *self) {
  const gsize size = gst_adapter_available(self->file);
  gconstpointer bytes = size > 0 ? gst_adapter_map(self->file, size) : NULL;
  orvane_module *module = NULL;
  orvane_result result = orvane_open_memory(bytes != NULL ? bytes : "", size, &module);
  guint song;
  if (bytes != NULL) gst_adapter_unmap(self->file);
  gst_adapter_clear(self->file);
  if (result != ORVANE_OK) {
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("This module cannot be played: %s", orvane_result_text(result)),
                      ("%" G_GSIZE_FORMAT " bytes", size));
    return FALSE;
  }
  g_mutex_lock(&self->lock);
  song = self->song;
  if (song != 0 && orvane_select_song(module, song) != ORVANE_OK) {
    const guint count = orvane_get_song_count(module);
    g_mutex_unlock(&self->lock);
    orvane_close(module);
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS,
                      ("The file has %u song%s; there is no song %u.", count, count == 1 ? "" : "s", song), (NULL));
    return FALSE;
  }
  orvane_set_pass_count(module, self->passes);
  self->module = module;
  g_mutex_unlock(&self->lock);
  g_object_notify(G_OBJECT(self), "song-count");
  g_object_notify(G_OBJECT(self), "song-names");
  return TRUE;
}

/* Whether the module has nothing to play: an order list that reaches no
 * pattern (a cut file, say). Posts the error that says so. */
static gboolean NothingToPlay(OrvaneDecoder *self) {
  gboolean nothing;
  g_mutex_lock(&self->lock);
  nothing = orvane_is_finished(self->module);
  g_mutex_unlock(&self->lock);
  if (nothing) {
    GST_ELEMENT_ERROR(self, STREAM, DECODE,
                      ("This song has nothing to play: its order list reaches no pattern."), (NULL));
  }
  return nothing;
}

/* ---- Negotiation -------------------------------------------------------- */

/* Agrees the format and rate with downstream and sets the module's rate,
 * keeping the song time played. */
static gboolean Negotiate(OrvaneDecoder *self) {
  GstCaps *ours = gst_pad_get_pad_template_caps(self->srcpad);
  GstCaps *allowed = gst_pad_peer_query_caps(self->srcpad, ours);
  OrvaneOutputFormat format;
  GstCaps *caps;
  gboolean chosen = orvane_choose_output_format(allowed, &format);
  gst_caps_unref(allowed);
  gst_caps_unref(ours);
  if (!chosen) return FALSE;
  g_mutex_lock(&self->lock);
  if (format.rate != self->rate) {
    if (orvane_set_sample_rate(self->module, format.rate) != ORVANE_OK) {
      g_mutex_unlock(&self->lock);
      return FALSE;
    }
    self->rate = format.rate;
    self->frame = ModuleFrame(self);
  }
  self->s16 = format.s16;
  g_mutex_unlock(&self->lock);
  caps = orvane_output_format_caps(&format);
  GST_DEBUG_OBJECT(self, "output %s, %u Hz", format.s16 ? "S16LE" : "F32LE", format.rate);
  chosen = gst_pad_set_caps(self->srcpad, caps);
  gst_caps_unref(caps);
  return chosen;
}

/* ---- The streaming task ------------------------------------------------- */

/* Ends the stream: EOS, or segment-done for a segment seek. */
static void EndStream(OrvaneDecoder *self) {
  GstEvent *event;
  if (self->segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
    const gint64 stop = GST_CLOCK_TIME_IS_VALID(self->segment.stop) ? (gint64)self->segment.stop
                                                                     : (gint64)self->segment.position;
    GstMessage *message = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, stop);
    if (self->seqnum != 0) gst_message_set_seqnum(message, self->seqnum);
    gst_element_post_message(GST_ELEMENT(self), message);
    event = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
  } else {
    event = gst_event_new_eos();
  }
  if (self->seqnum != 0) gst_event_set_seqnum(event, self->seqnum);
  gst_pad_push_event(self->srcpad, event);
}

/* Stops the task after a flow that ends streaming, with an error message
 * where the flow is one. */
static void PauseOn(OrvaneDecoder *self, GstFlowReturn flow) {
  GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(flow));
  gst_pad_pause_task(self->srcpad);
  if (flow == GST_FLOW_FLUSHING) return;
  if (flow == GST_FLOW_EOS) {
    EndStream(self);
    return;
  }
  GST_ELEMENT_FLOW_ERROR(self, flow);
  gst_pad_push_event(self->srcpad, gst_event_new_eos());
}

/* Goes to song `song` at its start after the song property changed during
 * playback. The stream goes on: a new segment starts where the running
 * time stands. */
static void SwitchSong(OrvaneDecoder *self, guint song) {
  gboolean switched;
  g_mutex_lock(&self->lock);
  switched = orvane_select_song(self->module, song) == ORVANE_OK;
  if (switched) {
    const guint64 running = gst_segment_to_running_time(&self->segment, GST_FORMAT_TIME,
                                                        FramesToTime(self->frame, self->rate));
    self->frame = 0;
    gst_segment_init(&self->segment, GST_FORMAT_TIME);
    if (GST_CLOCK_TIME_IS_VALID(running)) self->segment.base = running;
    self->need_segment = self->need_tags = self->discont = TRUE;
  }
  g_mutex_unlock(&self->lock);
  if (!switched) {
    GST_ELEMENT_WARNING(self, RESOURCE, SETTINGS, ("There is no song %u in this file.", song), (NULL));
    return;
  }
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
}

static void StartStream(OrvaneDecoder *self) {
  gchar *id = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT(self), NULL);
  GstEvent *event = gst_event_new_stream_start(id);
  g_free(id);
  if (self->group_id == 0) self->group_id = gst_util_group_id_next();
  gst_event_set_group_id(event, self->group_id);
  gst_pad_push_event(self->srcpad, event);
  self->stream_started = TRUE;
}

/* Renders the next buffer, clipped to the segment's stop. NULL at the end. */
static GstBuffer *RenderBuffer(OrvaneDecoder *self) {
  const gsize frame_bytes = self->s16 ? 2 * sizeof(gint16) : 2 * sizeof(float);
  guint64 want = FRAMES_PER_BUFFER;
  GstBuffer *buffer;
  GstMapInfo map;
  gsize frames;
  g_mutex_lock(&self->lock);
  if (GST_CLOCK_TIME_IS_VALID(self->segment.stop)) {
    const guint64 stop = gst_util_uint64_scale_ceil(self->segment.stop, self->rate, GST_SECOND);
    want = stop > self->frame ? MIN(want, stop - self->frame) : 0;
  }
  if (want == 0) {
    g_mutex_unlock(&self->lock);
    return NULL;
  }
  buffer = gst_buffer_new_allocate(NULL, want * frame_bytes, NULL);
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  frames = self->s16 ? orvane_render_s16(self->module, (int16_t *)map.data, want)
                     : orvane_render_f32(self->module, (float *)map.data, want);
  gst_buffer_unmap(buffer, &map);
  if (frames == 0) {
    g_mutex_unlock(&self->lock);
    gst_buffer_unref(buffer);
    return NULL;
  }
  gst_buffer_set_size(buffer, frames * frame_bytes);
  GST_BUFFER_OFFSET(buffer) = self->frame;
  GST_BUFFER_OFFSET_END(buffer) = self->frame + frames;
  GST_BUFFER_PTS(buffer) = FramesToTime(self->frame, self->rate);
  GST_BUFFER_DURATION(buffer) = FramesToTime(self->frame + frames, self->rate) - GST_BUFFER_PTS(buffer);
  self->frame += frames;
  self->segment.position = FramesToTime(self->frame, self->rate);
  if (self->discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  self->discont = FALSE;
  g_mutex_unlock(&self->lock);
  return buffer;
}

/* Goes back to song time `start`, where a buffer downstream did not take
 * begins, to make it again. */
static void Rewind(OrvaneDecoder *self, GstClockTime start) {
  g_mutex_lock(&self->lock);
  orvane_seek_time(self->module, (double)start / GST_SECOND);
  self->frame = ModuleFrame(self);
  self->discont = TRUE;
  g_mutex_unlock(&self->lock);
}

/* Pauses the task until a link reconfigures the source pad (see SrcEvent). */
static void WaitForLink(OrvaneDecoder *self) {
  gboolean linked;
  if (gst_pad_needs_reconfigure(self->srcpad)) return; /* linked meanwhile */
  GST_DEBUG_OBJECT(self, "waiting for the peer to be linked on");
  g_mutex_lock(&self->lock);
  self->waiting_for_link = TRUE;
  g_mutex_unlock(&self->lock);
  gst_pad_pause_task(self->srcpad);
  /* A link made since the check above found no waiting task. */
  g_mutex_lock(&self->lock);
  linked = self->waiting_for_link && gst_pad_needs_reconfigure(self->srcpad);
  if (linked) self->waiting_for_link = FALSE;
  g_mutex_unlock(&self->lock);
  if (linked) gst_pad_start_task(self->srcpad, Loop, self, NULL);
}

static void Loop(gpointer data) {
  OrvaneDecoder *self = ORVANE_DECODER(data);
  GstBuffer *buffer;
  GstFlowReturn flow;
  GstClockTime start;
  gboolean reconfigure;
  guint song;

  if (self->module == NULL) {
    if (self->pull) {
      flow = PullFile(self);
      if (flow != GST_FLOW_OK) {
        /* As for a file that cannot be opened: an error, nothing downstream
         * (an error flow has posted its own message). */
        if (flow != GST_FLOW_FLUSHING && flow != GST_FLOW_ERROR) GST_ELEMENT_FLOW_ERROR(self, flow);
        gst_pad_pause_task(self->srcpad);
        return;
      }
    } else if (!self->file_whole) {
      gst_pad_pause_task(self->srcpad);
      return;
    }
    if (!OpenModule(self) || NothingToPlay(self)) {
      /* The error message ends the pipeline. Nothing goes downstream: inside
       * decodebin an EOS before any caps waits for a pad that is never shown,
       * and the pipeline's shutdown would wait for that in turn. */
      gst_pad_pause_task(self->srcpad);
      return;
    }
    g_mutex_lock(&self->lock);
    self->frame = 0;
    self->need_segment = self->need_tags = self->discont = TRUE;
    g_mutex_unlock(&self->lock);
  }
  if (!self->stream_started) StartStream(self);

  g_mutex_lock(&self->lock);
  song = self->song_wanted;
  self->song_wanted = 0;
  g_mutex_unlock(&self->lock);
  if (song != 0) SwitchSong(self, song);

  reconfigure = gst_pad_check_reconfigure(self->srcpad);
  if ((self->rate == 0 || reconfigure) && !Negotiate(self)) {
    /* Downstream takes nothing we make (mono only, say). */
    PauseOn(self, GST_FLOW_NOT_NEGOTIATED);
    return;
  }
  if (self->need_segment) {
    GstEvent *event;
    g_mutex_lock(&self->lock);
    event = gst_event_new_segment(&self->segment);
    if (self->seqnum != 0) gst_event_set_seqnum(event, self->seqnum);
    self->need_segment = FALSE;
    g_mutex_unlock(&self->lock);
    gst_pad_push_event(self->srcpad, event);
  }
  if (self->need_tags) {
    self->need_tags = FALSE;
    PushTags(self);
  }

  buffer = RenderBuffer(self);
  if (buffer == NULL) {
    PauseOn(self, GST_FLOW_EOS);
    return;
  }
  start = GST_BUFFER_PTS(buffer);
  flow = gst_pad_push(self->srcpad, buffer);
  if (flow == GST_FLOW_NOT_NEGOTIATED && gst_pad_needs_reconfigure(self->srcpad) && !self->refused) {
    /* Downstream changed (decodebin links its real peer only after the
     * first caps): the refused audio is made again from its start in the
     * format negotiated next. Once: a peer that refuses what it has just
     * offered would loop here. */
    Rewind(self, start);
    self->refused = TRUE;
    return;
  }
  if (flow == GST_FLOW_NOT_LINKED && !self->pushed && gst_pad_is_linked(self->srcpad)) {
    /* Inside decodebin the pad leads to one that decodebin shows, and the
     * application links, only once this element is set up; what is pushed
     * before goes nowhere. The audio waits for that link. */
    Rewind(self, start);
    WaitForLink(self);
    return;
  }
  self->refused = FALSE;
  if (flow == GST_FLOW_OK) self->pushed = TRUE;
  if (flow != GST_FLOW_OK) PauseOn(self, flow);
}

/* ---- Seeking and queries ------------------------------------------------ */

static gboolean Seek(OrvaneDecoder *self, GstEvent *event) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType start_type, stop_type;
  gint64 start, stop;
  gboolean flush, update;
  GstSegment segment;
  const guint32 seqnum = gst_event_get_seqnum(event);
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  if (format != GST_FORMAT_TIME || rate <= 0.0) {
    GST_DEBUG_OBJECT(self, "only forward seeks in time are supported");
    return FALSE;
  }
  g_mutex_lock(&self->lock);
  if (self->module == NULL) {
    g_mutex_unlock(&self->lock);
    return FALSE;
  }
  g_mutex_unlock(&self->lock);

  flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  if (flush) {
    GstEvent *flush_start = gst_event_new_flush_start();
    gst_event_set_seqnum(flush_start, seqnum);
    gst_pad_push_event(self->srcpad, flush_start);
  }
  gst_pad_pause_task(self->srcpad);
  GST_PAD_STREAM_LOCK(self->srcpad);

  g_mutex_lock(&self->lock);
  segment = self->segment;
  if (!gst_segment_do_seek(&segment, rate, format, flags, start_type, start, stop_type, stop, &update)) {
    g_mutex_unlock(&self->lock);
    GST_PAD_STREAM_UNLOCK(self->srcpad);
    return FALSE;
  }
  /* The segment starts on the frame the module landed on. Past the last
   * pass the module stands at its end, and the task ends the stream. */
  if (orvane_seek_time(self->module, (double)segment.position / GST_SECOND) == ORVANE_OK) {
    self->frame = ModuleFrame(self);
    segment.start = segment.time = segment.position =
        FramesToTime(self->frame, orvane_get_sample_rate(self->module));
  }
  self->segment = segment;
  self->seqnum = seqnum;
  self->need_segment = self->discont = TRUE;
  g_mutex_unlock(&self->lock);

  if (flush) {
    GstEvent *flush_stop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flush_stop, seqnum);
    gst_pad_push_event(self->srcpad, flush_stop);
  }
  if (segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
    GstMessage *message = gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME, segment.position);
    gst_message_set_seqnum(message, seqnum);
    gst_element_post_message(GST_ELEMENT(self), message);
  }
  gst_pad_start_task(self->srcpad, Loop, self, NULL);
  GST_PAD_STREAM_UNLOCK(self->srcpad);
  return TRUE;
}

static gboolean SrcEvent(GstPad *pad, GstObject *parent, GstEvent *event) {
  OrvaneDecoder *self = ORVANE_DECODER(parent);
  gboolean done;
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_SEEK:
      done = Seek(self, event);
      gst_event_unref(event);
      return done;
    case GST_EVENT_RECONFIGURE: {
      /* The pad is marked; the task negotiates again before its next
       * buffer, and goes on if it was waiting for this link. */
      gboolean waiting;
      g_mutex_lock(&self->lock);
      waiting = self->waiting_for_link;
      self->waiting_for_link = FALSE;
      g_mutex_unlock(&self->lock);
      if (waiting) gst_pad_start_task(self->srcpad, Loop, self, NULL);
      gst_event_unref(event);
      return TRUE;
    }
    default:
      /* Upstream knows only the file's bytes. */
      (void)pad;
      gst_event_unref(event);
      return FALSE;
  }
}

static gboolean SrcQuery(GstPad *pad, GstObject *parent, GstQuery *query) {
  OrvaneDecoder *self = ORVANE_DECODER(parent);
  GstFormat format;
  gboolean answered = FALSE;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
      /* Everything the element can make, not only the caps in use: a peer
       * linked later (as decodebin links its real one) may need another
       * format or rate, which the task then negotiates. */
      GstCaps *filter, *caps = gst_pad_get_pad_template_caps(pad);
      gst_query_parse_caps(query, &filter);
      if (filter != NULL) {
        GstCaps *both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
      }
      gst_query_set_caps_result(query, caps);
      gst_caps_unref(caps);
      return TRUE;
    }
    case GST_QUERY_DURATION:
      gst_query_parse_duration(query, &format, NULL);
      if (format != GST_FORMAT_TIME) break;
      g_mutex_lock(&self->lock);
      {
        const GstClockTime duration = Duration(self);
        answered = GST_CLOCK_TIME_IS_VALID(duration);
        if (answered) gst_query_set_duration(query, GST_FORMAT_TIME, (gint64)duration);
      }
      g_mutex_unlock(&self->lock);
      return answered;
    case GST_QUERY_POSITION:
      gst_query_parse_position(query, &format, NULL);
      if (format != GST_FORMAT_TIME) break;
      g_mutex_lock(&self->lock);
      if (self->module != NULL && self->rate != 0) {
        const guint64 time =
            gst_segment_to_stream_time(&self->segment, GST_FORMAT_TIME, FramesToTime(self->frame, self->rate));
        answered = GST_CLOCK_TIME_IS_VALID(time);
        if (answered) gst_query_set_position(query, GST_FORMAT_TIME, (gint64)time);
      }
      g_mutex_unlock(&self->lock);
      return answered;
    case GST_QUERY_SEEKING:
      gst_query_parse_seeking(query, &format, NULL, NULL, NULL);
      if (format != GST_FORMAT_TIME) break;
      g_mutex_lock(&self->lock);
      if (self->module != NULL) {
        const GstClockTime duration = Duration(self);
        gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0,
                              GST_CLOCK_TIME_IS_VALID(duration) ? (gint64)duration : -1);
        answered = TRUE;
      }
      g_mutex_unlock(&self->lock);
      return answered;
    default:
      break;
  }
  return gst_pad_query_default(pad, parent, query);
}

static gboolean SrcActivateMode(GstPad *pad, GstObject *parent, GstPadMode mode, gboolean active) {
  (void)parent;
  if (mode != GST_PAD_MODE_PUSH) return FALSE;
  return active ? TRUE : gst_pad_stop_task(pad);
}

/* ---- The element -------------------------------------------------------- */

/* Back to no file, before a new stream. With the task stopped. */
static void Reset(OrvaneDecoder *self) {
  g_mutex_lock(&self->lock);
  gst_adapter_clear(self->file);
  orvane_close(self->module);
  self->module = NULL;
  self->file_whole = FALSE;
  self->song_wanted = 0;
  self->rate = 0;
  self->frame = 0;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  self->seqnum = 0;
  self->group_id = 0;
  self->stream_started = FALSE;
  self->refused = FALSE;
  self->pushed = FALSE;
  self->waiting_for_link = FALSE;
  g_mutex_unlock(&self->lock);
}

static GstStateChangeReturn ChangeState(GstElement *element, GstStateChange transition) {
  OrvaneDecoder *self = ORVANE_DECODER(element);
  GstStateChangeReturn result;
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) Reset(self);
  result = GST_ELEMENT_CLASS(orvane_decoder_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) Reset(self);
  return result;
}

static void SetProperty(GObject *object, guint id, const GValue *value, GParamSpec *spec) {
  OrvaneDecoder *self = ORVANE_DECODER(object);
  gboolean duration_changed = FALSE;
  g_mutex_lock(&self->lock);
  switch (id) {
    case PROP_PASSES:
      self->passes = g_value_get_uint(value);
      if (self->module != NULL) orvane_set_pass_count(self->module, self->passes);
      duration_changed = self->module != NULL;
      break;
    case PROP_SONG:
      self->song = g_value_get_uint(value);
      /* A file already playing goes to that song at once. */
      if (self->module != NULL && self->song != 0) self->song_wanted = self->song;
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      break;
  }
  g_mutex_unlock(&self->lock);
  if (duration_changed) gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
}

static void GetProperty(GObject *object, guint id, GValue *value, GParamSpec *spec) {
  OrvaneDecoder *self = ORVANE_DECODER(object);
  g_mutex_lock(&self->lock);
  switch (id) {
    case PROP_PASSES:
      g_value_set_uint(value, self->passes);
      break;
    case PROP_SONG:
      g_value_set_uint(value, self->module != NULL ? orvane_get_song(self->module) : self->song);
      break;
    case PROP_SONG_COUNT:
      g_value_set_uint(value, orvane_get_song_count(self->module));
      break;
    case PROP_SONG_NAMES: {
      const guint count = orvane_get_song_count(self->module);
      guint song;
      for (song = 1; song <= count; ++song) {
        const char *name = orvane_get_song_id(self->module, song);
        GValue item = G_VALUE_INIT;
        g_value_init(&item, G_TYPE_STRING);
        g_value_set_string(&item, name != NULL ? name : "");
        gst_value_array_append_and_take_value(value, &item);
      }
      break;
    }
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      break;
  }
  g_mutex_unlock(&self->lock);
}

static void Finalize(GObject *object) {
  OrvaneDecoder *self = ORVANE_DECODER(object);
  orvane_close(self->module);
  g_object_unref(self->file);
  g_mutex_clear(&self->lock);
  G_OBJECT_CLASS(orvane_decoder_parent_class)->finalize(object);
}

static void orvane_decoder_class_init(OrvaneDecoderClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);

  object_class->set_property = SetProperty;
  object_class->get_property = GetProperty;
  object_class->finalize = Finalize;
  g_object_class_install_property(
      object_class, PROP_PASSES,
      g_param_spec_uint("passes", "Passes",
                        "Passes through the song before the stream ends; a song that does not jump back "
                        "has one. 0 plays for ever",
                        0, G_MAXUINT, DEFAULT_PASSES, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property(
      object_class, PROP_SONG,
      g_param_spec_uint("song", "Song",
                        "The song of a file of several to play, from 1; 0 the file's default. Changed while "
                        "playing, it goes to that song's start",
                        0, G_MAXUINT16, 0, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property(
      object_class, PROP_SONG_COUNT,
      g_param_spec_uint("song-count", "Song count", "Songs in the file (0 until it is opened)", 0, G_MAXUINT, 0,
                        G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property(
      object_class, PROP_SONG_NAMES,
      gst_param_spec_array("song-names", "Song names",
                           "Each song's name as the file spells it, in order (empty for a song without one)",
                           g_param_spec_string("song-name", "Song name", "A song's name", "",
                                               G_PARAM_READABLE | G_PARAM_STATIC_STRINGS),
                           G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));

  element_class->change_state = ChangeState;
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(element_class, "Orvane module decoder", "Codec/Decoder/Audio",
                                        "Plays the PSM and J2B music modules of the Orvane games",
                                        "The Orvane project");
  GST_DEBUG_CATEGORY_INIT(orvane_decoder_debug, "orvanedec", 0, "Orvane module decoder");
}

static void orvane_decoder_init(OrvaneDecoder *self) {
  self->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
  gst_pad_set_activate_function(self->sinkpad, SinkActivate);
  gst_pad_set_activatemode_function(self->sinkpad, SinkActivateMode);
  gst_pad_set_chain_function(self->sinkpad, Chain);
  gst_pad_set_event_function(self->sinkpad, SinkEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);

  self->srcpad = gst_pad_new_from_static_template(&src_template, "src");
  gst_pad_set_activatemode_function(self->srcpad, SrcActivateMode);
  gst_pad_set_event_function(self->srcpad, SrcEvent);
  gst_pad_set_query_function(self->srcpad, SrcQuery);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);

  g_mutex_init(&self->lock);
  self->file = gst_adapter_new();
  self->passes = DEFAULT_PASSES;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
}

gboolean orvane_register_decoder(GstPlugin *plugin) {
  return gst_element_register(plugin, "orvanedec", GST_RANK_PRIMARY, ORVANE_TYPE_DECODER);
}
