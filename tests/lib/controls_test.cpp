// The C interface's mixer controls, visualisation queries, probe, custom
// I/O, song durations and the rules for pass counts, failed seeks and song
// choice, on the demo modules and on small fixtures that show each rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "it_writer.h"
#include "orvane/orvane.h"
#include "psm_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Plain file names, resolved under ORVANE_EXAMPLES by ReadDemo.
const char* const kDemos[] = {"demo.psm", "demo_amff.j2b", "demo_am.j2b"};

// An unopenable file yields an empty vector, because the stream iterator hits end at once.
Bytes ReadDemo(const std::string& name) {
  std::ifstream in(std::string(ORVANE_EXAMPLES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Owns one module and closes it on destruction. Copying is deleted, so no two owners close the
// same module. The conversion lets a Handle go straight into any C call that takes a module
// pointer.
struct Handle {
  orvane_module* module = nullptr;
  Handle() = default;
  // EXPECT rather than ASSERT, since a constructor cannot return out of the test; a failed open
  // leaves module as the open call set it.
  explicit Handle(const Bytes& bytes) { EXPECT_EQ(orvane_open_memory(bytes.data(), bytes.size(), &module), ORVANE_OK); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { orvane_close(module); }
  operator orvane_module*() const { return module; }
};

std::vector<float> Render(orvane_module* m, std::size_t frames) {
  std::vector<float> out(frames * 2);
  // The buffer is sized for the request and then cut to what was rendered, so it is empty once the
  // song has ended.
  out.resize(orvane_render_f32(m, out.data(), frames) * 2);
  return out;
}

// Everything up to the end of the set passes.
std::vector<float> RenderAll(orvane_module* m) {
  // Blocks of 4096 frames are appended until one comes back short. A song ending exactly on a
  // block boundary costs one extra, empty block.
  std::vector<float> all;
  for (;;) {
    const std::vector<float> block = Render(m, 4096);
    all.insert(all.end(), block.begin(), block.end());
    if (block.size() < 2 * 4096) return all;
  }
}

Bytes ItImageOf(orvane_module* m) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  EXPECT_EQ(orvane_get_it_image(m, &data, &size), ORVANE_OK);
  // The image is copied out of the module, so it can be edited and reopened independently.
  return Bytes(data, data + size);
}

constexpr std::size_t kChannelPanOffset = 0x40;  // the IT header's channel pan bytes
// Setting this bit in a channel's pan byte disables that channel in the IT header.
constexpr uint8_t kChannelDisabled = 0x80;

// A sine that sustains through the whole pattern: sample 1 loops one cycle.
fixtures::ItModule SustainedSine() {
  fixtures::ItModule m;
  m.samples.push_back(fixtures::ItSample::Sine(64, true));
  // One note at row 0 on channel 0, using sample-backed instrument 1.
  m.patterns[0].events.push_back({.row = 0, .channel = 0, .note = 60, .instrument = 1});
  return m;
}

// Channel 0 restarts a note each row with the instrument's new note action
// "continue", so its earlier notes play on as background voices; channel 1
// plays one long note of its own.
fixtures::ItModule BackgroundVoices() {
  fixtures::ItModule m;
  m.samples.push_back(fixtures::ItSample::Sine(64, true));
  fixtures::ItInstrument continuing;
  continuing.nna = 2;  // continue
  m.instruments.push_back(continuing);
  fixtures::ItInstrument plain;
  m.instruments.push_back(plain);
  m.patterns[0].rows = 16;
  // Notes on the even rows 0 to 14, note 48 + row, so eight notes from 48 to 62.
  for (uint16_t row = 0; row < 16; row += 2) {
    m.patterns[0].events.push_back({.row = row, .channel = 0, .note = 48 + row, .instrument = 1});
  }
  // Pushed last, so AMuteWhilePlayingSilencesBackgroundVoices can drop it with pop_back.
  m.patterns[0].events.push_back({.row = 0, .channel = 1, .note = 72, .instrument = 2});
  return m;
}

TEST(CApiControls, SeparationZeroIsMonoAndTwoHundredDoublesTheSides) {
  for (const char* demo : kDemos) {
    const Bytes file = ReadDemo(demo);
    Handle plain(file), mono(file), wide(file);
    ASSERT_EQ(orvane_set_stereo_separation(mono, 0), ORVANE_OK);
    ASSERT_EQ(orvane_set_stereo_separation(wide, 200), ORVANE_OK);
    EXPECT_EQ(orvane_get_stereo_separation(wide), 200u);
    // Four seconds from each of the three handles opened on the same file.
    const std::vector<float> a = Render(plain, 44100 * 4), m = Render(mono, 44100 * 4), w = Render(wide, 44100 * 4);
    ASSERT_EQ(a.size(), m.size());
    double side = 0.0;
    for (std::size_t i = 0; i < m.size(); i += 2) {
      // At separation 0, left equals right exactly, and both equal the plain render's mid (L + R)
      // / 2.
      ASSERT_EQ(m[i], m[i + 1]) << demo << " frame " << i / 2;
      ASSERT_NEAR(m[i], (a[i] + a[i + 1]) / 2, 1e-6) << demo;
      // At 200 the left minus right difference is twice the plain one.
      ASSERT_NEAR(w[i] - w[i + 1], 2 * (a[i] - a[i + 1]), 1e-5) << demo;
      side += std::fabs(a[i] - a[i + 1]);
    }
    // Accumulated side energy proves each demo has stereo content, so the checks above can fail.
    EXPECT_GT(side, 1.0) << demo << " has stereo to narrow";
  }
  Handle h(ReadDemo("demo.psm"));
  EXPECT_EQ(orvane_set_stereo_separation(h, 201), ORVANE_ERROR_INVALID_ARGUMENT);
  // A rejected value leaves the default separation of 100 in place.
  EXPECT_EQ(orvane_get_stereo_separation(h), 100u);
}

TEST(CApiControls, GainHalvesExactlyAndOnlyTheIntegerOutputClamps) {
  for (const char* demo : kDemos) {
    const Bytes file = ReadDemo(demo);
    Handle plain(file), half(file);
    // 20·log10(0.5) is about -6.0206 dB, so every float sample must be exactly half the plain one.
    ASSERT_EQ(orvane_set_gain_db(half, -6.0206), ORVANE_OK);
    const std::vector<float> a = Render(plain, 44100 * 3), h = Render(half, 44100 * 3);
    ASSERT_EQ(a.size(), h.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(h[i], a[i] * 0.5f) << demo << " sample " << i;
    }
  }
  const Bytes file = ReadDemo("demo.psm");
  Handle f(file), s(file);
  // Both handles get +30 dB; one renders float and the other 16-bit, over the same three seconds.
  for (orvane_module* m : {f.module, s.module}) {
    ASSERT_EQ(orvane_set_gain_db(m, 30.0), ORVANE_OK);
  }
  const std::vector<float> loud = Render(f, 44100 * 3);
  std::vector<int16_t> pcm(loud.size());
  ASSERT_EQ(orvane_render_s16(s, pcm.data(), 44100 * 3), 44100u * 3);
  // Samples at or past full scale once rounded to 16 bits.
  const float fullScale = static_cast<float>(32766.5 / 32767);
  uint64_t over = 0;
  for (std::size_t i = 0; i < loud.size(); ++i) {
    // Written as a negated less-than so a NaN sample would also count as over.
    if (!(std::fabs(loud[i]) < fullScale)) {
      ++over;
      // Positive overs clamp to 32767 and negative ones to -32767, not -32768.
      EXPECT_EQ(pcm[i], loud[i] > 0 ? 32767 : -32767);
    }
  }
  EXPECT_GT(over, 1000u) << "+30 dB goes past full scale in float";
  // The handle's clip counter must equal exactly the number of samples that clamped.
  EXPECT_EQ(orvane_get_clipped_samples(s), over);
  EXPECT_EQ(orvane_get_clipped_samples(f), 0u) << "float output is not clamped";

  // NaN, infinity and 40.5 dB are all rejected.
  for (double bad : {double{NAN}, double{INFINITY}, 40.5}) {
    EXPECT_EQ(orvane_set_gain_db(f, bad), ORVANE_ERROR_INVALID_ARGUMENT);
  }
  // Rejected gains leave the last accepted value of 30 dB.
  EXPECT_EQ(orvane_get_gain_db(f), 30.0);
  EXPECT_EQ(orvane_set_gain_db(nullptr, 0.0), ORVANE_ERROR_INVALID_ARGUMENT);
}

TEST(CApiControls, AGainChangeWhilePlayingGlides) {
  Handle h(fixtures::WriteIt(SustainedSine()));
  Render(h, 4410);
  ASSERT_EQ(orvane_set_gain_db(h, -120.0), ORVANE_OK);
  const std::vector<float> after = Render(h, 4410);
  // Index 2 is the first frame after the change, which is still audible, so the gain does not jump
  // straight to -120 dB.
  EXPECT_GT(std::fabs(after[2]), 0.01f) << "not cut at once";
  // Index 882 is frame 441, ten milliseconds at 44100 Hz; from there on the output is effectively
  // silent.
  for (std::size_t i = 882; i < after.size(); ++i) {
    ASSERT_LT(std::fabs(after[i]), 1e-5f) << "silent after 10 ms";
  }
}

// Muting channel k renders as the image whose header disables channel k,
// for every channel of each demo and for a channel with background voices.
TEST(CApiControls, MutingAChannelEqualsItsHeaderMute) {
  struct Source {
    std::string name;
    Bytes file;
  };
  std::vector<Source> sources;
  for (const char* demo : kDemos) sources.push_back({demo, ReadDemo(demo)});
  sources.push_back({"background voices", fixtures::WriteIt(BackgroundVoices())});
  for (const Source& source : sources) {
    // The probe handle only supplies the IT image and the channel count.
    Handle probe(source.file);
    const Bytes image = ItImageOf(probe);
    const uint32_t channels = orvane_get_channel_count(probe);
    ASSERT_GT(channels, 1u) << source.name;
    for (uint32_t k = 0; k < channels; ++k) {
      Bytes disabled = image;
      disabled[kChannelPanOffset + k] |= kChannelDisabled;
      // Both handles are opened fresh for each channel, so mutes never build up across iterations.
      Handle muted(source.file), header(disabled);
      ASSERT_EQ(orvane_set_channel_mute(muted, k, 1), ORVANE_OK);
      EXPECT_EQ(orvane_get_channel_muted(muted, k), 1);
      const std::vector<float> a = Render(muted, 44100 * 6), b = Render(header, 44100 * 6);
      // Six seconds must match exactly, sample for sample.
      ASSERT_EQ(a, b) << source.name << " channel " << k;
    }
  }
}

TEST(CApiControls, SoloEqualsMutingEveryOtherChannel) {
  const Bytes file = ReadDemo("demo_amff.j2b");
  Handle solo(file), others(file), plain(file);
  const uint32_t k = 1;
  ASSERT_EQ(orvane_set_channel_solo(solo, k, 1), ORVANE_OK);
  // All 64 channels except k are muted on the comparison handle.
  for (uint32_t c = 0; c < 64; ++c) {
    if (c != k) {
      ASSERT_EQ(orvane_set_channel_mute(others, c, 1), ORVANE_OK);
    }
  }
  // A solo reports every other channel as muted and the soloed one as not.
  EXPECT_EQ(orvane_get_channel_muted(solo, k), 0);
  EXPECT_EQ(orvane_get_channel_muted(solo, k + 1), 1);
  const std::vector<float> a = Render(solo, 44100 * 6), b = Render(others, 44100 * 6), p = Render(plain, 44100 * 6);
  EXPECT_EQ(a, b);
  // The solo has to change the output, so the equality above is not trivially true.
  EXPECT_NE(a, p);
  // Channels run from 0 to 63; 64 is rejected by both mute and solo.
  EXPECT_EQ(orvane_set_channel_mute(solo, 64, 1), ORVANE_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(orvane_set_channel_solo(solo, 64, 1), ORVANE_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(orvane_set_channel_mute(nullptr, 0, 1), ORVANE_ERROR_INVALID_ARGUMENT);
}

// A mute while playing silences the channel's background voices too, and
// an unmute brings its voices back.
TEST(CApiControls, AMuteWhilePlayingSilencesBackgroundVoices) {
  fixtures::ItModule song = BackgroundVoices();
  song.patterns[0].events.pop_back();  // channel 0 only
  Handle h(fixtures::WriteIt(song));
  // One second is eight rows in.
  Render(h, 44100);  // eight rows in: several background voices sound
  ASSERT_EQ(orvane_set_channel_mute(h, 0, 1), ORVANE_OK);
  const std::vector<float> muted = Render(h, 8820);
  // Up to a block mixed ahead, the rest of a tick, then the gain ramp.
  for (std::size_t i = 2 * 3000; i < muted.size(); ++i) {
    ASSERT_EQ(muted[i], 0.0f) << "sample " << i;
  }
  ASSERT_EQ(orvane_set_channel_mute(h, 0, 0), ORVANE_OK);
  const std::vector<float> back = Render(h, 8820);
  // Unmuting brings sound back within 8820 frames.
  EXPECT_GT(*std::max_element(back.begin(), back.end()), 0.01f);
}

TEST(CApiControls, TempoFactorTwoHalvesTheLengthAtTheSamePitch) {
  const Bytes file = ReadDemo("demo.psm");
  Handle normal(file), fast(file);
  ASSERT_EQ(orvane_set_tempo_factor(fast, 2.0), ORVANE_OK);
  const std::size_t a = RenderAll(normal).size() / 2, b = RenderAll(fast).size() / 2;
  // A tick lasts 2.5 / tempo seconds. At tempo 32 and factor 2 that is 44100 × 2.5 / 32 / 2, about
  // 1723 frames, the tolerance used for both lengths.
  const double tick = 44100 * 2.5 / 32 / 2;  // the longest tick at factor 2 (tempo 32)
  EXPECT_NEAR(static_cast<double>(b), a / 2.0, tick);
  EXPECT_NEAR(orvane_get_duration(fast), orvane_get_duration(normal) / 2, tick / 44100);

  // Zero crossings per second of a sustained note.
  auto crossings = [](orvane_module* m) {
    const std::vector<float> s = Render(m, 44100);
    int n = 0;
    // Counts sign changes of the left channel between successive frames over one second.
    for (std::size_t i = 2; i < s.size(); i += 2) n += (s[i - 2] < 0) != (s[i] < 0);
    return n;
  };
  const Bytes sine = fixtures::WriteIt(SustainedSine());
  // Across factors from 0.25 to 4, the zero-crossing rate, and so the pitch, stays within two
  // crossings of the plain render.
  for (double factor : {0.25, 0.5, 2.0, 4.0}) {
    Handle plain(sine), scaled(sine);
    ASSERT_EQ(orvane_set_tempo_factor(scaled, factor), ORVANE_OK);
    const int expected = crossings(plain);
    ASSERT_GT(expected, 100);
    EXPECT_NEAR(crossings(scaled), expected, 2) << factor;
  }
  // Factors outside 0.25 to 4, and NaN, are rejected, and the earlier 2.0 stays.
  for (double bad : {0.2, 4.5, double{NAN}}) {
    EXPECT_EQ(orvane_set_tempo_factor(fast, bad), ORVANE_ERROR_INVALID_ARGUMENT);
  }
  EXPECT_EQ(orvane_get_tempo_factor(fast), 2.0);
}

TEST(CApiProbe, TellsTheKindFromTheFirstBytes) {
  Handle demo(ReadDemo("demo.psm"));
  const Bytes it = ItImageOf(demo);
  struct Case {
    std::string name;
    Bytes bytes;
    orvane_result result;
    orvane_kind kind;
  };
  // Four bytes are enough to tell IT. RIFF with other content, three bytes and nothing are all
  // unknown.
  const Case cases[] = {
      {"demo.psm", ReadDemo("demo.psm"), ORVANE_OK, ORVANE_KIND_PSM},
      {"demo_amff.j2b", ReadDemo("demo_amff.j2b"), ORVANE_OK, ORVANE_KIND_J2B},
      {"demo_am.j2b", ReadDemo("demo_am.j2b"), ORVANE_OK, ORVANE_KIND_J2B},
      {"an IT image", it, ORVANE_OK, ORVANE_KIND_IT},
      {"four bytes of IT", Bytes(it.begin(), it.begin() + 4), ORVANE_OK, ORVANE_KIND_IT},
      {"garbage", Bytes{'R', 'I', 'F', 'F', 1, 2, 3, 4}, ORVANE_ERROR_UNKNOWN_FORMAT, ORVANE_KIND_NONE},
      {"three bytes", Bytes{'P', 'S', 'M'}, ORVANE_ERROR_UNKNOWN_FORMAT, ORVANE_KIND_NONE},
      {"nothing", Bytes{}, ORVANE_ERROR_UNKNOWN_FORMAT, ORVANE_KIND_NONE},
  };
  for (const Case& c : cases) {
    // Starting at IT shows that an unknown result writes NONE back.
    orvane_kind kind = ORVANE_KIND_IT;
    EXPECT_EQ(orvane_probe(c.bytes.data(), c.bytes.size(), &kind), c.result) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }
  orvane_kind kind;
  EXPECT_EQ(orvane_probe(nullptr, 4, &kind), ORVANE_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(orvane_probe(it.data(), it.size(), nullptr), ORVANE_ERROR_INVALID_ARGUMENT);
}

// A memory stream behind the callbacks, which can be told to fail.
struct Stream {
  // Points at the test's bytes; the stream does not own them.
  const Bytes* bytes;
  std::size_t at = 0;
  bool failSeek = false;
  std::size_t readLimit = 1000;  // bytes a read gives at most, to show reads are repeated

  // Copies the smallest of the request, readLimit and the bytes left, and returns 0 at the end.
  // With the 1000-byte cap, the library has to call it repeatedly.
  static size_t Read(void* user, void* buffer, size_t size) {
    auto* s = static_cast<Stream*>(user);
    const std::size_t n = std::min({size, s->readLimit, s->bytes->size() - s->at});
    std::memcpy(buffer, s->bytes->data() + s->at, n);
    s->at += n;
    return n;
  }
  // SEEK_SET, SEEK_CUR and SEEK_END pick the base. A seek fails when failSeek is set or the target
  // would be negative.
  static int Seek(void* user, int64_t offset, int whence) {
    auto* s = static_cast<Stream*>(user);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(s->at)
                                                                      : static_cast<int64_t>(s->bytes->size());
    if (s->failSeek || base + offset < 0) return -1;
    s->at = static_cast<std::size_t>(base + offset);
    return 0;
  }
  static int64_t Tell(void* user) { return static_cast<int64_t>(static_cast<Stream*>(user)->at); }
};

TEST(CApiCallbacks, GiveTheSameModuleAsMemory) {
  // A seekable source has all three callbacks; a plain stream gives only Read.
  const orvane_io seekable = {Stream::Read, Stream::Seek, Stream::Tell};
  const orvane_io stream = {Stream::Read, nullptr, nullptr};
  for (const char* demo : kDemos) {
    const Bytes file = ReadDemo(demo);
    Handle memory(file);
    const std::vector<float> expected = RenderAll(memory);
    for (const orvane_io* io : {&seekable, &stream}) {
      Stream s{&file};
      s.at = io == &seekable ? 17 : 0;  // a seekable source is read from its start
      Handle h;
      ASSERT_EQ(orvane_open_callbacks(io, &s, &h.module), ORVANE_OK) << demo;
      EXPECT_STREQ(orvane_get_title(h), orvane_get_title(memory)) << demo;
      // The whole set of passes must render identically to the module opened from memory.
      EXPECT_EQ(RenderAll(h), expected) << demo;
    }
  }
}

TEST(CApiCallbacks, FailuresAndBadArguments) {
  const Bytes file = ReadDemo("demo.psm");
  const orvane_io seekable = {Stream::Read, Stream::Seek, Stream::Tell};
  // A non-null dummy, so the test can see the failed open reset it to nullptr.
  orvane_module* m = reinterpret_cast<orvane_module*>(1);
  Stream failing{&file};
  failing.failSeek = true;
  // A seek that fails makes a seekable open fail with cannot-open.
  EXPECT_EQ(orvane_open_callbacks(&seekable, &failing, &m), ORVANE_ERROR_CANNOT_OPEN);
  EXPECT_EQ(m, nullptr);
  const Bytes garbage(100, 'x');
  Stream g{&garbage};
  EXPECT_EQ(orvane_open_callbacks(&seekable, &g, &m), ORVANE_ERROR_UNKNOWN_FORMAT);
  // Seek without Tell is rejected as an invalid argument, as is a missing Read.
  const orvane_io halfSeekable = {Stream::Read, Stream::Seek, nullptr};
  const orvane_io noRead = {nullptr, nullptr, nullptr};
  Stream s{&file};
  EXPECT_EQ(orvane_open_callbacks(&halfSeekable, &s, &m), ORVANE_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(orvane_open_callbacks(&noRead, &s, &m), ORVANE_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(orvane_open_callbacks(nullptr, &s, &m), ORVANE_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(orvane_open_callbacks(&seekable, &s, nullptr), ORVANE_ERROR_INVALID_ARGUMENT);
}

TEST(CApiSongDuration, EverySongsLengthWithoutChangingWhatPlays) {
  const fixtures::Bytes file = fixtures::BuildPsm(fixtures::ThreeSongPsm());
  Handle h(file);
  // A non-default pass count and tempo factor, plus a short render, put the handle mid-play before
  // the durations are asked for.
  ASSERT_EQ(orvane_set_pass_count(h, 2), ORVANE_OK);
  ASSERT_EQ(orvane_set_tempo_factor(h, 0.5), ORVANE_OK);
  Render(h, 1000);
  const double position = orvane_get_position_seconds(h);
  std::vector<double> durations;
  for (uint32_t song = 1; song <= 3; ++song) durations.push_back(orvane_get_song_duration(h, song));
  // Asking for each song's duration leaves the current song at 3 and the position unchanged.
  EXPECT_EQ(orvane_get_song(h), 3u);
  EXPECT_EQ(orvane_get_position_seconds(h), position);
  for (uint32_t song = 1; song <= 3; ++song) {
    ASSERT_EQ(orvane_select_song(h, song), ORVANE_OK);
    EXPECT_GT(durations[song - 1], 0.0);
    // Each stored duration must equal exactly what the handle reports after selecting that song,
    // with the same pass count and tempo factor still set.
    EXPECT_EQ(durations[song - 1], orvane_get_duration(h)) << song;
  }
  // Songs are numbered from 1, so 0 and 4 both give -1, as does a null handle.
  EXPECT_EQ(orvane_get_song_duration(h, 0), -1.0);
  EXPECT_EQ(orvane_get_song_duration(h, 4), -1.0);
  EXPECT_EQ(orvane_get_song_duration(nullptr, 1), -1.0);
  Handle demo(ReadDemo("demo.psm"));
  EXPECT_EQ(orvane_get_song_duration(demo, 1), orvane_get_duration(demo));
}

TEST(CApiVisualisation, PatternAndRowFollowTheSongAndCellsReadBack) {
  fixtures::ItModule m;
  m.samples.push_back(fixtures::ItSample::Sine(64, true));
  m.patterns.resize(3);
  m.patterns[0].rows = 8;
  m.patterns[1].rows = 4;
  m.patterns[2].rows = 6;
  m.patterns[2].events.push_back({.row = 1, .channel = 5, .note = 61, .instrument = 1, .volume = 40,
                                  .command = 8, .parameter = 0x44});
  m.patterns[2].events.push_back({.row = 3, .channel = 2, .note = 255});
  // Play goes through pattern 2 (6 rows), then 0 (8), then 1 (4): eighteen rows in all.
  m.orders = {2, 0, 1};
  Handle h(fixtures::WriteIt(m));
  // Every (order, pattern, row) the song passes through, in turn.
  std::vector<std::array<uint32_t, 3>> expected, seen;
  for (auto [order, pattern, rows] : {std::array<uint32_t, 3>{0, 2, 6}, {1, 0, 8}, {2, 1, 4}}) {
    for (uint32_t row = 0; row < rows; ++row) expected.push_back({order, pattern, row});
  }
  // After each 64-frame render the current place is recorded if it changed. The loop stops at the
  // song's end or once enough rows are seen.
  while (Render(h, 64).size() == 2 * 64 && seen.size() < expected.size()) {  // 64 frames: shorter than a row
    const std::array<uint32_t, 3> now = {orvane_get_order(h), orvane_get_pattern(h), orvane_get_row(h)};
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  }
  EXPECT_EQ(seen, expected);

  EXPECT_EQ(orvane_get_pattern_row_count(h, 2), 6u);
  // Pattern 3 does not exist, so it reports 0 rows.
  EXPECT_EQ(orvane_get_pattern_row_count(h, 3), 0u);
  orvane_cell cell;
  ASSERT_EQ(orvane_get_pattern_row_cell(h, 2, 1, 5, &cell), ORVANE_OK);
  // Each field given in the event sets its flag in the bitmask.
  EXPECT_EQ(cell.fields, ORVANE_CELL_NOTE | ORVANE_CELL_INSTRUMENT | ORVANE_CELL_VOLUME | ORVANE_CELL_COMMAND);
  EXPECT_EQ(cell.note, 61);
  EXPECT_EQ(cell.instrument, 1);
  EXPECT_EQ(cell.volume, 40);
  EXPECT_EQ(cell.command, 8);
  EXPECT_EQ(cell.parameter, 0x44);
  ASSERT_EQ(orvane_get_pattern_row_cell(h, 2, 3, 2, &cell), ORVANE_OK);
  // An event with only a note sets only the note flag.
  EXPECT_EQ(cell.fields, ORVANE_CELL_NOTE);
  EXPECT_EQ(cell.note, 255);
  ASSERT_EQ(orvane_get_pattern_row_cell(h, 2, 1, 4, &cell), ORVANE_OK);
  // An empty cell still returns OK, with no fields set.
  EXPECT_EQ(cell.fields, 0);
  // A missing pattern, row 6 of a six-row pattern and channel 64 are all rejected.
  for (auto [pattern, row, channel] : {std::array<uint32_t, 3>{3, 0, 0}, {2, 6, 0}, {2, 0, 64}}) {
    EXPECT_EQ(orvane_get_pattern_row_cell(h, pattern, row, channel, &cell), ORVANE_ERROR_INVALID_ARGUMENT);
  }
  EXPECT_EQ(orvane_get_pattern_row_cell(h, 2, 1, 5, nullptr), ORVANE_ERROR_INVALID_ARGUMENT);
}

TEST(CApiVisualisation, ChannelLevelsAreNonZeroExactlyOnTheChannelsThatSound) {
  fixtures::ItModule m;
  m.samples.push_back(fixtures::ItSample::Sine(64, true));
  m.samples.push_back(fixtures::ItSample::Constant(0, 64));
  auto& events = m.patterns[0].events;
  events.push_back({.row = 0, .channel = 0, .note = 60, .instrument = 1});
  events.push_back({.row = 0, .channel = 1, .note = 60, .instrument = 1, .volume = 0});  // at volume 0
  events.push_back({.row = 0, .channel = 2, .note = 67, .instrument = 1, .volume = 16});
  events.push_back({.row = 0, .channel = 3, .note = 60, .instrument = 2});               // a silent sample
  events.push_back({.row = 0, .channel = 4, .note = 60, .instrument = 1});               // muted below
  events.push_back({.row = 0, .channel = 5, .command = 20, .parameter = 140});           // a tempo, no note
  Handle h(fixtures::WriteIt(m));
  ASSERT_EQ(orvane_set_channel_mute(h, 4, 1), ORVANE_OK);
  EXPECT_EQ(orvane_get_channel_level(h, 0), 0.0f) << "the first call switches metering on";
  Render(h, 44100 / 2);
  for (uint32_t c = 0; c < 64; ++c) {
    const float level = orvane_get_channel_level(h, c);
    EXPECT_LE(level, 1.0f);
    // Only channels 0 and 2 have a level: volume 0, the silent sample, the muted channel and the
    // note-less tempo command all meter as 0.
    EXPECT_EQ(level > 0.0f, c == 0 || c == 2) << "channel " << c << " level " << level;
  }
  // Volume 64 against volume 16 must give more than twice the level.
  EXPECT_GT(orvane_get_channel_level(h, 0), 2 * orvane_get_channel_level(h, 2)) << "volume 64 against 16";
  // An out-of-range channel reads as 0.
  EXPECT_EQ(orvane_get_channel_level(h, 64), 0.0f);
}

// The pass count means the same set before rendering or after its end.
TEST(CApiRules, PassCountIsTheSameWhenEverItIsSet) {
  // demo.psm runs off its order list: one pass, however many are asked for.
  const Bytes psm = ReadDemo("demo.psm");
  Handle before(psm), after(psm);
  // Two passes set before playing still yield one pass and one pass ended.
  ASSERT_EQ(orvane_set_pass_count(before, 2), ORVANE_OK);
  const std::size_t once = RenderAll(before).size();
  EXPECT_EQ(orvane_get_passes_ended(before), 1u);
  EXPECT_EQ(RenderAll(after).size(), once);
  // Raising the pass count after the end does not restart play: nothing more renders and the
  // handle stays finished.
  ASSERT_EQ(orvane_set_pass_count(after, 2), ORVANE_OK);
  EXPECT_EQ(Render(after, 4096).size(), 0u);
  EXPECT_EQ(orvane_is_finished(after), 1);
  EXPECT_EQ(orvane_get_passes_ended(after), 1u);

  // A song that jumps back plays its second pass either way, sample for sample.
  fixtures::ItModule looping = SustainedSine();
  looping.patterns[0].rows = 8;
  // The B00 jump on the last of eight rows sends play back to order 0, so each pass lasts eight
  // rows.
  looping.patterns[0].events.push_back({.row = 7, .channel = 1, .command = 2, .parameter = 0});  // B00
  const Bytes it = fixtures::WriteIt(looping);
  Handle twice(it), raised(it);
  ASSERT_EQ(orvane_set_pass_count(twice, 2), ORVANE_OK);
  const std::vector<float> expected = RenderAll(twice);
  // The second handle plays its default single pass, is raised to two, then renders the rest. The
  // two parts together must match the two-pass render of the first handle.
  std::vector<float> got = RenderAll(raised);
  ASSERT_EQ(orvane_set_pass_count(raised, 2), ORVANE_OK);
  const std::vector<float> rest = RenderAll(raised);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(orvane_get_passes_ended(raised), 2u);
  // The same frames; the mixer's last bits differ where the stop split a block.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Compared to within 1e-6 rather than exactly.
    ASSERT_NEAR(got[i], expected[i], 1e-6) << "sample " << i;
  }
}

TEST(CApiRules, AFailedOrderSeekKeepsThePlace) {
  const Bytes file = ReadDemo("demo.psm");
  Handle seeked(file), plain(file);
  // Ten seconds plus 100 frames on both handles, so the next renders can be compared.
  Render(seeked, 441000 + 100);
  Render(plain, 441000 + 100);
  const double position = orvane_get_position_seconds(seeked);
  const uint32_t order = orvane_get_order(seeked);
  // Order 99, the order count itself and 70000 are all out of range.
  for (uint32_t target : {99u, orvane_get_order_count(seeked), 70000u}) {
    EXPECT_EQ(orvane_seek_order(seeked, target), ORVANE_ERROR_OUT_OF_RANGE) << target;
  }
  EXPECT_EQ(orvane_get_position_seconds(seeked), position);
  EXPECT_EQ(orvane_get_order(seeked), order);
  // After the failed seeks, the next second renders exactly like the untouched handle.
  EXPECT_EQ(Render(seeked, 44100), Render(plain, 44100)) << "rendering goes on as if nothing happened";
  EXPECT_EQ(orvane_seek_order(seeked, 1), ORVANE_OK);
  EXPECT_EQ(orvane_get_order(seeked), 1u);
}

TEST(CApiRules, SongChoiceHasItsOwnErrorAndOneSongIsNamed) {
  Handle three(fixtures::BuildPsm(fixtures::ThreeSongPsm()));
  // A song number past the end gets its own no-such-song result, whose text differs from the
  // out-of-range text.
  EXPECT_EQ(orvane_select_song(three, 5), ORVANE_ERROR_NO_SUCH_SONG);
  EXPECT_STREQ(orvane_result_text(ORVANE_ERROR_NO_SUCH_SONG), "The module has no such song");
  EXPECT_STRNE(orvane_result_text(ORVANE_ERROR_NO_SUCH_SONG), orvane_result_text(ORVANE_ERROR_OUT_OF_RANGE));
  Handle demo(ReadDemo("demo.psm"));
  EXPECT_EQ(orvane_get_song_count(demo), 1u);
  // The PSM demo's one song has the id "MAINSONG"; the J2B demo's song id is empty.
  EXPECT_STREQ(orvane_get_song_id(demo, 1), "MAINSONG");
  Handle j2b(ReadDemo("demo_am.j2b"));
  EXPECT_STREQ(orvane_get_song_id(j2b, 1), "");
}

TEST(CApiVersion, MacrosNameTheLibrary) {
  // The number packs major, minor and patch into bits 16 and up, 8 to 15 and 0 to 7.
  EXPECT_EQ(orvane_version_number(),
            uint32_t{ORVANE_VERSION_MAJOR} << 16 | ORVANE_VERSION_MINOR << 8 | ORVANE_VERSION_PATCH);
  // The string is the three parts in decimal, joined by dots.
  EXPECT_EQ(std::string(orvane_version()), std::to_string(ORVANE_VERSION_MAJOR) + "." +
                                               std::to_string(ORVANE_VERSION_MINOR) + "." +
                                               std::to_string(ORVANE_VERSION_PATCH));
}

}  // namespace
