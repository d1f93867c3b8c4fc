// Writes the seed corpora of the harnesses from the project's own fixture
// writers, plus the demo modules and the IT images the converters build
// from the seeds:
//
//   make_seeds OUTDIR [EXAMPLESDIR]
//
// creates OUTDIR/psm, OUTDIR/j2b, OUTDIR/riff and OUTDIR/it. Seeds are kept
// small (short samples, few rows) so the fuzzer mutates structure, not data.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cvtj2b2it.h"
#include "it_writer.h"
#include "j2b_writer.h"
#include "psm2it_convertor.h"
#include "psm_writer.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One output directory and the number of files written into it; main prints each count at the end.
struct Corpus {
  fs::path dir;
  int count = 0;

  // Each call adds one to count, and a file of the same name in dir is replaced.
  void Add(const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++count;
  }
};

// Signed 8-bit square wave: eight points at +amplitude, then eight at -amplitude, repeating.
// Wave(20, 100) gives eight 100s, eight -100s, then four 100s. The int8_t cast stores -90 as byte
// 166. Every call here passes at most 100, inside the int8_t range.
Bytes Wave(std::size_t points, int amplitude) {
  Bytes out;
  for (std::size_t i = 0; i < points; ++i) {
    out.push_back(static_cast<uint8_t>(static_cast<int8_t>((i % 16 < 8 ? amplitude : -amplitude))));
  }
  return out;
}

// ---- PSM ----

fixtures::PsmSong PsmFullSong() {
  // Four channels, two eight-row patterns and two samples, one looped and one not. The order list
  // names P0, P1, P0 again and PX, and no pattern has the id PX.
  fixtures::PsmSong song;
  song.title = "Seed song";
  song.channelCount = 4;
  song.pans = {-64, 64, -20, 20};
  song.speed = 5;
  song.tempo = 140;
  song.date = "010199";
  song.sdft = "MAINSONG";
  song.orders = {"P0", "P1", "P0", "PX"};
  for (int p = 0; p < 2; ++p) {
    fixtures::PsmPattern pattern;
    pattern.id = "P" + std::to_string(p);
    // Each row holds one note event on channel r % 4, so rows 0 to 7 use channels 0, 1, 2, 3, 0,
    // 1, 2, 3. Rows 0, 3 and 6 add a second event on channel 3, so row 3 has two events on that
    // channel.
    for (int r = 0; r < 8; ++r) {
      fixtures::PsmRow row;
      fixtures::PsmEvent note;
      note.flag = 0xF0;
      note.channel = static_cast<uint8_t>(r % 4);
      note.note = static_cast<uint8_t>(0x40 + r);
      note.instrument = static_cast<uint8_t>(r % 2);
      note.volume = static_cast<uint8_t>(200 - 10 * r);
      // The effect steps by seven per row and differs by one between the two patterns, so row 7 of
      // P1 carries 51. The param 0x13 × (r + 1) reaches 0x98 on row 7.
      note.effect = static_cast<uint8_t>(1 + 7 * r + p);
      note.param = static_cast<uint8_t>(0x13 * (r + 1));
      row.events.push_back(note);
      if (r % 3 == 0) {
        fixtures::PsmEvent fx;
        fx.flag = 0x10;
        fx.channel = 3;
        fx.effect = static_cast<uint8_t>(0x30 + r);
        fx.param = 0x42;
        row.events.push_back(fx);
      }
      pattern.rowList.push_back(row);
    }
    song.patterns.push_back(pattern);
  }
  fixtures::PsmSample looped;
  looped.name = "looped";
  looped.flags = 0x80;
  looped.values = Wave(64, 90);
  // The loop ends exactly at the wave's 64th point.
  looped.loopStart = 16;
  looped.loopEnd = 64;
  song.samples.push_back(looped);
  fixtures::PsmSample oneShot;
  oneShot.name = "one shot";
  oneShot.values = Wave(48, 60);
  oneShot.c5Speed = 22050;
  song.samples.push_back(oneShot);
  return song;
}

void PsmSeeds(Corpus& corpus) {
  corpus.Add("full.psm", fixtures::BuildPsm(PsmFullSong()));

  // The smallest song: one channel, one order and one pattern of four rows without events. The
  // pattern's id is left at its default.
  fixtures::PsmSong minimal;
  minimal.channelCount = 1;
  minimal.orders = {"P0"};
  fixtures::PsmPattern empty;
  empty.rowList.resize(4);
  minimal.patterns.push_back(empty);
  corpus.Add("minimal.psm", fixtures::BuildPsm(minimal));

  corpus.Add("songs.psm", fixtures::BuildPsm(fixtures::ThreeSongPsm()));

  // The full song again, with raw channel records and extra sub-chunks set before the song's own.
  // Each Put32 appends four bytes. The sub-chunk run ends with a bare JUNK tag and no length after
  // it, and 28 counting bytes follow the DSAM tag and its two lengths.
  fixtures::PsmSong odd = PsmFullSong();
  odd.rawChannelRecords = fixtures::Bytes{0, 0x10, 0, 0, 1, 0xF0, 0, 0, 0xC1, 0, 0};
  fixtures::Bytes sub;
  fixtures::Put32(sub, fixtures::Tag("PATT"));
  fixtures::Put32(sub, 12);
  fixtures::Put32(sub, 12);
  fixtures::Put32(sub, 0x01020304);
  fixtures::Put32(sub, 0x05060708);
  fixtures::Put32(sub, fixtures::Tag("DSAM"));
  fixtures::Put32(sub, 32);
  fixtures::Put32(sub, 32);
  for (int i = 0; i < 28; ++i) sub.push_back(static_cast<uint8_t>(i));
  fixtures::Put32(sub, fixtures::Tag("JUNK"));
  odd.songSubChunksBefore = sub;
  odd.chunksBeforeSong = fixtures::Bytes{'X', 'Y', 'Z', 'W', 1, 0, 0, 0, 0};
  corpus.Add("subchunks.psm", fixtures::BuildPsm(odd));

  // Assembled chunk by chunk rather than from a PsmSong, with the pattern given as raw row bytes.
  fixtures::PsmBuilder chunks;
  chunks.Header();
  chunks.Chunk("TITL", fixtures::Bytes{'T', 'i', 't', 'l', 'e'});
  chunks.Chunk("SDFT", fixtures::Bytes{'S', 'D', 'F', 'T'});
  fixtures::PsmPattern raw;
  raw.rawRowData = fixtures::Bytes{0, 0, 1, 0, 0x21, 4, 0, 0x80, 0, 0x31, 3, 0, 0xF0};
  chunks.Chunk("PBOD", fixtures::PbodBody(raw));
  fixtures::PsmSample sample;
  sample.values = Wave(20, 100);
  chunks.Chunk("DSMP", fixtures::DsmpBody(sample));
  corpus.Add("chunks.psm", chunks.Finish());
}

// ---- J2B ----

using fixtures::j2b::BodyBuilder;
using fixtures::j2b::Event;
using fixtures::j2b::InstrumentDesc;
using fixtures::j2b::Row;
using fixtures::j2b::SampleDesc;
using fixtures::j2b::SongDesc;
using fixtures::j2b::Variant;

// The volume envelope's levels depend on the variant: 64 and 32 for kAmff, 32767 and 16384
// otherwise. Its count is 3 for kAmff and 2 otherwise, so the third node is listed but not counted
// there. The panning count is likewise 2 against 1.
InstrumentDesc J2bInstrument(Variant variant, uint8_t index, bool sixteenBit) {
  InstrumentDesc instrument;
  instrument.index = index;
  instrument.fadeOut = 400;
  instrument.vibratoType = 1;
  instrument.vibratoDepth = 8;
  instrument.vibratoSpeed = 4;
  auto& volume = instrument.volume;
  volume.flags = 1 | 2 | 4;
  volume.nodes = {{0, variant == Variant::kAmff ? uint16_t{64} : uint16_t{32767}},
                  {64, variant == Variant::kAmff ? uint16_t{32} : uint16_t{16384}},
                  {160, 0}};
  volume.count = static_cast<uint8_t>(variant == Variant::kAmff ? 3 : 2);
  volume.sustain = 1;
  volume.loopStart = 0;
  volume.loopEnd = 1;
  instrument.panning.flags = 1;
  instrument.panning.nodes = {{0, 0}, {32, 64}};
  instrument.panning.count = static_cast<uint8_t>(variant == Variant::kAmff ? 2 : 1);
  instrument.pitch.nodes = {{0, 32767}};
  SampleDesc sample;
  sample.flags = sixteenBit ? (4 | 8 | 32) : (8 | 16);
  // The sample built with sixteenBit set gets twice the points of the other, 64 against 32. Both
  // loop from 4 to 16.
  sample.data = Wave(sixteenBit ? 64 : 32, 70);
  sample.loopStart = 4;
  sample.loopEnd = 16;
  sample.c5Speed = 16000;
  instrument.sample = sample;
  return instrument;
}

fixtures::j2b::Bytes J2bPattern() {
  // Eight rows with one event each on channel r % 3, giving 0, 1, 2, 0 and so on. Row 5 adds an
  // effect-only event on channel 3. The effect r × 3 % 0x20 runs 0, 3, up to 21, and the param
  // 0x21 × r reaches 0xE7 on row 7.
  std::vector<Row> rows(8);
  for (int r = 0; r < 8; ++r) {
    Event e;
    e.channel = static_cast<uint8_t>(r % 3);
    e.note = static_cast<uint8_t>(40 + r);
    e.instrument = static_cast<uint8_t>(1 + r % 2);
    e.volume = static_cast<uint8_t>(64 + r * 8);
    e.effect = static_cast<uint8_t>(r * 3 % 0x20);
    e.param = static_cast<uint8_t>(0x21 * r);
    rows[r].push_back(e);
    if (r == 5) {
      Event only;
      only.channel = 3;
      only.effect = 0x0B;
      only.param = 0x60;
      rows[r].push_back(only);
    }
  }
  return fixtures::j2b::PackRows(rows);
}

// init chooses between the two ids passed with the song. Only patterns 0 and 1 are added, so order
// 200 names a pattern the body never defines. Two raw bytes sit between the pattern chunks, and
// pattern 1 is four empty rows.
fixtures::j2b::Bytes J2bBody(Variant variant, bool init) {
  BodyBuilder body(variant);
  body.VariantTag(variant);
  SongDesc song;
  song.name = "Seed";
  song.channels = 4;
  song.pans = {0, 64, 128, 255};
  body.Song(song, init ? "INIT" : "MAIN");
  body.Orders({0, 1, 0, 200});
  body.Instrument(J2bInstrument(variant, 0, false));
  body.Instrument(J2bInstrument(variant, 1, true));
  body.Pattern(0, 7, J2bPattern());
  body.Raw({0xAA, 0xBB});
  body.Pattern(1, 3, fixtures::j2b::PackRows({{}, {}, {}, {}}));
  body.Chunk("XTRA", {1, 2, 3, 4});
  return body.Build();
}

void J2bSeeds(Corpus& files, Corpus& bodies) {
  const struct {
    const char* name;
    Variant variant;
    bool init;
  } kBodies[] = {{"amff", Variant::kAmff, false}, {"am", Variant::kAm, true}};
  // Each variant's body is used twice: raw in the riff corpus and wrapped into a J2B file in the
  // j2b corpus.
  for (const auto& b : kBodies) {
    const auto body = J2bBody(b.variant, b.init);
    bodies.Add(std::string(b.name) + ".riff", body);
    files.Add(std::string(b.name) + ".j2b", fixtures::j2b::WrapJ2b(body));
  }
  // A default song with a single order, also stored both ways. The wrapped copy gets a different
  // second header word and three trailing bytes.
  BodyBuilder bare;
  bare.Song(SongDesc{});
  bare.Orders({0});
  bodies.Add("bare.riff", bare.Build());
  fixtures::j2b::ContainerDesc other;
  other.second = 0xBEBAADDE;
  other.trailing = {1, 2, 3};
  files.Add("bare.j2b", fixtures::j2b::WrapJ2b(bare.Build(), other));
}

// ---- IT ----

namespace itw = fixtures::itw;

itw::Pattern EffectPattern(uint8_t channels) {
  itw::Pattern pattern;
  pattern.rows = 32;
  pattern.packWithMemory = true;
  // One event per command 1 to 26 on rows 1 to 26, spread over the channels by command % channels.
  // The parameter masks to a byte, so command 26 gives 26 × 37 = 962 and 962 & 0xFF = 194.
  for (int command = 1; command <= 26; ++command) {
    itw::Event e;
    e.row = static_cast<uint16_t>(command);
    e.channel = static_cast<uint8_t>(command % channels);
    e.note = 36 + command;
    e.instrument = 1 + command % 2;
    e.volume = command * 5 % 213;
    e.command = command;
    e.parameter = (command * 37) & 0xFF;
    pattern.events.push_back(e);
  }
  // Row 0 holds a plain note, and rows 30 and 31 carry the note values 254 and 255.
  pattern.events.push_back({.row = 0, .channel = 0, .note = 60, .instrument = 1});
  pattern.events.push_back({.row = 30, .channel = 1, .note = 254});
  pattern.events.push_back({.row = 31, .channel = 2, .note = 255});
  return pattern;
}

// Two sine samples of 32 and 48 points, the second with a ping-pong sustain loop from 4 to 40. The
// order value 254 sits between the two plays of pattern 0.
itw::Module ItSamples() {
  itw::Module m;
  m.samples.push_back(itw::Sample::Sine(32));
  itw::Sample s16 = itw::Sample::Sine(48, true);
  s16.pingPong = true;
  s16.sustainLoop = true;
  s16.susLoopBegin = 4;
  s16.susLoopEnd = 40;
  m.samples.push_back(s16);
  m.patterns = {EffectPattern(4)};
  m.orders = {0, 254, 0};
  return m;
}

// The ItSamples module with two instruments, the first mapped to sample 1 and the second to sample
// 2. oldFormat only sets compatibleWith to 0x0100.
itw::Module ItInstruments(bool oldFormat) {
  itw::Module m = ItSamples();
  if (oldFormat) m.compatibleWith = 0x0100;
  for (int i = 0; i < 2; ++i) {
    itw::Instrument ins;
    ins.sample = static_cast<uint8_t>(1 + i);
    ins.nna = static_cast<uint8_t>(1 + i);
    ins.dct = 1;
    ins.fadeOut = 256;
    // The value is combined with 0x80: 0x80 | 90 is 0xDA and 0x80 | 40 is 0xA8.
    ins.filterCutoff = 0x80 | 90;
    ins.filterResonance = 0x80 | 40;
    ins.volumeEnvelope = {.flags = 1 | 2 | 4, .loopBegin = 0, .loopEnd = 1, .sustainBegin = 1, .sustainEnd = 2,
                          .nodes = {{64, 0}, {32, 10}, {0, 30}}};
    ins.panningEnvelope = {.flags = 1, .nodes = {{-32, 0}, {32, 20}}};
    // Only the second instrument adds 0x80 to its pitch envelope's flags.
    ins.pitchEnvelope = {.flags = static_cast<uint8_t>(1 | (i ? 0x80 : 0)), .nodes = {{0, 0}, {16, 8}, {-16, 16}}};
    m.instruments.push_back(ins);
  }
  return m;
}

itw::Module ItCompressed(bool it215) {
  itw::Module m;
  itw::Sample s8 = itw::Sample::Sine(40);
  // Both samples share the compression that it215 picks, and the second is also stereo. Pattern 0
  // is cut to eight rows with notes on rows 0 and 2.
  s8.compression = it215 ? itw::Compression::kIt215 : itw::Compression::kIt214;
  itw::Sample s16 = itw::Sample::Sine(40, true);
  s16.compression = s8.compression;
  s16.stereo = true;
  m.samples = {s8, s16};
  m.patterns[0].rows = 8;
  m.patterns[0].events = {{.row = 0, .channel = 0, .note = 60, .instrument = 1},
                          {.row = 2, .channel = 1, .note = 72, .instrument = 2, .volume = 32}};
  return m;
}

itw::Module ItExtras() {
  itw::Module m;
  // A message with a carriage return between its two lines, one edit-history entry and four MIDI
  // strings, one of them empty.
  m.message = "seed message\rsecond line";
  m.editHistory = {{0x1234, 0x5678, 10, 0}};
  m.midiConfig = {"FF", "FC", "", "9c n v"};
  m.samples.push_back(itw::Sample::Constant(40, 16));
  m.patterns[0].rows = 4;
  m.patterns[0].events = {{.row = 0, .channel = 0, .note = 60, .instrument = 1, .command = 26, .parameter = 0x40}};
  return m;
}

itw::Module ItFlow() {
  // Loops, breaks and jumps: the song-end watch and the bounded renders.
  itw::Module m;
  m.samples.push_back(itw::Sample::Sine(16));
  itw::Pattern a;
  a.rows = 8;
  // Pattern a's events on rows 0, 3, 5 and 6 and pattern b's on row 1 carry the flow commands. The
  // orders play a, then b.
  a.events = {{.row = 0, .channel = 0, .note = 60, .instrument = 1, .command = 19, .parameter = 0xB0},
              {.row = 3, .channel = 0, .command = 19, .parameter = 0xB2},
              {.row = 5, .channel = 1, .command = 3, .parameter = 0x02},
              {.row = 6, .channel = 2, .command = 19, .parameter = 0xE3}};
  itw::Pattern b;
  b.rows = 4;
  b.events = {{.row = 1, .channel = 0, .command = 2, .parameter = 0}};
  m.patterns = {a, b};
  m.orders = {0, 1};
  return m;
}

void ItSeeds(Corpus& corpus) {
  // Every module goes through the same writer; default.it comes from a Module with nothing set.
  corpus.Add("default.it", itw::WriteIt(itw::Module{}));
  corpus.Add("samples.it", itw::WriteIt(ItSamples()));
  corpus.Add("instruments.it", itw::WriteIt(ItInstruments(false)));
  corpus.Add("old_instruments.it", itw::WriteIt(ItInstruments(true)));
  corpus.Add("it214.it", itw::WriteIt(ItCompressed(false)));
  corpus.Add("it215.it", itw::WriteIt(ItCompressed(true)));
  corpus.Add("extras.it", itw::WriteIt(ItExtras()));
  corpus.Add("flow.it", itw::WriteIt(ItFlow()));
}

// Images the converters build from the seeds: the engine's real inputs.
void ConvertedSeeds(const Corpus& psm, const Corpus& j2b, Corpus& it) {
  // One converter of each kind serves every seed of its corpus, so each load follows whatever the
  // previous one left.
  auto psmConverter = std::make_unique<psm2itConvertor>();
  auto j2bConverter = std::make_unique<j2b2itConvertor>();
  for (const fs::directory_entry& entry : fs::directory_iterator(psm.dir)) {
    // Files the converter refuses are skipped. An image is named after its source, so full.psm
    // gives from_full.psm.it.
    if (psmConverter->LoadFile(entry.path().c_str()) != 0) continue;
    const uint8_t* image = psmConverter->GetImage();
    // The image is copied out before the next load reuses the converter.
    it.Add("from_" + entry.path().filename().string() + ".it", Bytes(image, image + psmConverter->GetImageSize()));
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(j2b.dir)) {
    if (j2bConverter->LoadFile(entry.path().c_str()) != 0) continue;
    const uint8_t* image = j2bConverter->GetImage();
    it.Add("from_" + entry.path().filename().string() + ".it", Bytes(image, image + j2bConverter->GetImageSize()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 for a wrong argument count.
  if (argc < 2 || argc > 3) {
    std::fputs("Usage: make_seeds OUTDIR [EXAMPLESDIR]\n", stderr);
    return 2;
  }
  const fs::path out = argv[1];
  Corpus psm{out / "psm"}, j2b{out / "j2b"}, riff{out / "riff"}, it{out / "it"};
  // create_directories succeeds on directories that already exist, so a rerun replaces seeds of
  // the same name and keeps the others.
  for (const Corpus* c : {&psm, &j2b, &riff, &it}) fs::create_directories(c->dir);

  PsmSeeds(psm);
  J2bSeeds(j2b, riff);
  ItSeeds(it);
  if (argc == 3) {
    // Every entry of EXAMPLESDIR is read, but only .psm and .j2b files are kept, each with the
    // prefix demo_. The extension test is case-sensitive.
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[2])) {
      std::ifstream in(entry.path(), std::ios::binary);
      const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string ext = entry.path().extension().string();
      if (ext == ".psm") psm.Add("demo_" + entry.path().filename().string(), bytes);
      if (ext == ".j2b") j2b.Add("demo_" + entry.path().filename().string(), bytes);
    }
  }
  // Runs after the demo files are copied, so their converted images join the it corpus too.
  ConvertedSeeds(psm, j2b, it);
  std::printf("seeds: %d psm, %d j2b, %d riff, %d it\n", psm.count, j2b.count, riff.count, it.count);
  return 0;
}
