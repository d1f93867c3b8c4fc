// orvane info: what a module holds, after the same conversion the window
// does: kind, title, channels, orders, patterns, sample and instrument
// names (where module authors leave their messages), speed and tempo, the
// playing time up to the song's end and whether it loops; for a file of
// several songs, each song's id, orders and length; as text or JSON.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "module.h"
#include "module_player.h"
#include "module_source.h"

namespace cli {
namespace {

// One song of a file that holds several (PSM SONG chunks).
struct SongFacts {
  uint32_t number = 0;  // from 1, in file order
  std::string id;
  std::size_t orders = 0;
  audio::SongLength length;
  bool isDefault = false;  // the song the file plays when none is chosen
};

struct Facts {
  std::string file;
  const char* kind = "";
  std::string title;
  std::size_t channels = 0, orders = 0, patterns = 0;
  std::vector<std::string> samples, instruments;
  unsigned speed = 0, tempo = 0;
  audio::SongLength length;
  std::vector<SongFacts> songs;  // empty for a file of one song
};

// The last order byte is the list's terminator; IT does not play it.
std::size_t PlayedOrderCount(const audio::Module& m) {
  return m.orders.empty() ? 0 : m.orders.size() - 1;
}

audio::SongLength LengthOf(const ModuleSource& source) {
  audio::ModulePlayer player;
  player.Load(source.module);
  return player.Duration();
}

Facts Gather(const std::string& file, const ModuleSource& source) {
  const audio::Module& m = *source.module;
  Facts f;
  f.file = file;
  f.kind = source.kind;
  f.title = m.title;
  f.channels = m.channelCount;
  f.orders = PlayedOrderCount(m);
  f.patterns = m.patterns.size();
  for (const audio::Sample& s : m.samples) f.samples.push_back(s.name);
  if (m.UsesInstruments()) {
    for (const audio::Instrument& i : m.instruments) f.instruments.push_back(i.name);
  }
  f.speed = m.initialSpeed;
  f.tempo = m.initialTempo;
  f.length = LengthOf(source);
  return f;
}

// Each song in turn, when the file holds more than one. Returns the exit
// status.
int GatherSongs(const std::string& file, const ModuleSource& source, Facts* f) {
  if (source.songCount < 2) return 0;
  for (uint32_t k = 1; k <= source.songCount; ++k) {
    ModuleSource song;
    if (const int status = LoadModuleSource(file, &song, k); status != 0) return status;
    SongFacts s;
    s.number = k;
    s.id = song.songId;
    s.orders = PlayedOrderCount(*song.module);
    s.length = LengthOf(song);
    s.isDefault = k == source.defaultSong;
    f->songs.push_back(std::move(s));
  }
  return 0;
}

// Names come from the file: control bytes could move the terminal's
// cursor or change its colours, so they show as dots.
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '.';
  }
  return out;
}

// Module text is 8-bit DOS-era text, not UTF-8: bytes above 0x7F are
// taken as Latin-1 so the JSON is always valid.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonNames(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += (i == 0 ? "\n    " : ",\n    ");
    out += "{\"number\": " + std::to_string(i + 1) + ", \"name\": " + JsonString(names[i]) + "}";
  }
  return out + (names.empty() ? "]" : "\n  ]");
}

std::string JsonSongs(const std::vector<SongFacts>& songs) {
  std::string out = "[";
  for (const SongFacts& s : songs) {
    char numbers[160];
    std::snprintf(numbers, sizeof numbers,
                  ", \"orders\": %zu, \"lengthSeconds\": %.3f, \"endsWithinHour\": %s, "
                  "\"loops\": %s, \"default\": %s}",
                  s.orders, s.length.seconds, s.length.ended ? "true" : "false",
                  s.length.loops ? "true" : "false", s.isDefault ? "true" : "false");
    out += (&s == &songs.front() ? "\n    " : ",\n    ");
    out += "{\"number\": " + std::to_string(s.number) + ", \"id\": " + JsonString(s.id) + numbers;
  }
  return out + "\n  ]";
}

void PrintJson(const Facts& f) {
  std::printf("{\n");
  std::printf("  \"file\": %s,\n", JsonString(f.file).c_str());
  std::printf("  \"kind\": \"%s\",\n", f.kind);
  std::printf("  \"title\": %s,\n", JsonString(f.title).c_str());
  std::printf("  \"channels\": %zu,\n", f.channels);
  std::printf("  \"orders\": %zu,\n", f.orders);
  std::printf("  \"patterns\": %zu,\n", f.patterns);
  std::printf("  \"samples\": %s,\n", JsonNames(f.samples).c_str());
  std::printf("  \"instruments\": %s,\n", JsonNames(f.instruments).c_str());
  std::printf("  \"initialSpeed\": %u,\n", f.speed);
  std::printf("  \"initialTempo\": %u,\n", f.tempo);
  std::printf("  \"lengthSeconds\": %.3f,\n", f.length.seconds);
  std::printf("  \"endsWithinHour\": %s,\n", f.length.ended ? "true" : "false");
  std::printf("  \"loops\": %s%s\n", f.length.loops ? "true" : "false",
              f.songs.empty() ? "" : ",");
  if (!f.songs.empty()) std::printf("  \"songs\": %s\n", JsonSongs(f.songs).c_str());
  std::printf("}\n");
}

void PrintTime(double seconds) {
  const long long ms = std::llround(seconds * 1000.0);
  std::printf("%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
}

void PrintNames(const char* heading, const std::vector<std::string>& names) {
  std::printf("%-13s%zu\n", heading, names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::printf("  %3zu  %s\n", i + 1, Printable(names[i]).c_str());
  }
}

const char* LengthNote(const audio::SongLength& length) {
  return !length.ended ? " (no end within an hour)" : length.loops ? " (then loops)" : "";
}

void PrintSongs(const std::vector<SongFacts>& songs) {
  if (songs.empty()) return;
  std::printf("Songs:       %zu\n", songs.size());
  for (const SongFacts& s : songs) {
    std::printf("  %3u  %-8s  %3zu order%s  ", s.number, Printable(s.id).c_str(), s.orders,
                s.orders == 1 ? " " : "s");
    PrintTime(s.length.seconds);
    std::printf("%s%s\n", LengthNote(s.length), s.isDefault ? "  [default]" : "");
  }
}

void PrintText(const Facts& f) {
  std::printf("File:        %s\n", f.file.c_str());
  std::printf("Kind:        %s\n", f.kind);
  std::printf("Title:       %s\n", Printable(f.title).c_str());
  std::printf("Channels:    %zu\n", f.channels);
  std::printf("Orders:      %zu\n", f.orders);
  std::printf("Patterns:    %zu\n", f.patterns);
  PrintNames("Samples:", f.samples);
  PrintNames("Instruments:", f.instruments);
  std::printf("Speed/tempo: %u/%u\n", f.speed, f.tempo);
  std::printf("Length:      ");
  PrintTime(f.length.seconds);
  std::printf("%s\n", LengthNote(f.length));
  PrintSongs(f.songs);
}

}  // namespace

const char* const kInfoUsage = "Usage: orvane info INPUT [--json]\n";

int RunInfo(const Args& args) {
  bool json = false;
  std::vector<std::string_view> positional;
  for (const std::string_view arg : args) {
    if (arg == "--json") {
      json = true;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 1) {
    std::fputs(kInfoUsage, stderr);
    return 2;
  }
  const std::string input(positional[0]);
  ModuleSource source;
  if (const int status = LoadModuleSource(input, &source); status != 0) return status;
  Facts facts = Gather(input, source);
  if (const int status = GatherSongs(input, source, &facts); status != 0) return status;
  if (json) {
    PrintJson(facts);
  } else {
    PrintText(facts);
  }
  return 0;
}

}  // namespace cli
