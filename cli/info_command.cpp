// orvane info: what a module holds, after the same conversion the window
// does: kind, title, channels, orders, patterns, samples, instruments and
// the playing time up to the song's end.

#include <cmath>
#include <cstdio>
#include <string>

#include "commands.h"
#include "module.h"
#include "module_source.h"
#include "song_length.h"

namespace cli {
namespace {

constexpr double kLengthLimitSeconds = 3600.0;

void PrintTime(double seconds) {
  const long long ms = std::llround(seconds * 1000.0);
  std::printf("%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
}

}  // namespace

int RunInfo(const Args& args) {
  if (args.size() != 1) {
    std::fputs("Usage: orvane info INPUT\n", stderr);
    return 2;
  }
  const std::string input(args[0]);
  ModuleSource source;
  if (const int status = LoadModuleSource(input, &source); status != 0) return status;
  const audio::Module& m = *source.module;

  // The last order byte is the list's terminator; IT does not play it.
  const std::size_t orders = m.orders.empty() ? 0 : m.orders.size() - 1;
  std::printf("File:        %s\n", input.c_str());
  std::printf("Kind:        %s\n", source.kind);
  std::printf("Title:       %s\n", m.title.c_str());
  std::printf("Channels:    %zu\n", m.channelCount);
  std::printf("Orders:      %zu\n", orders);
  std::printf("Patterns:    %zu\n", m.patterns.size());
  std::printf("Samples:     %zu\n", m.samples.size());
  std::printf("Instruments: %zu\n", m.UsesInstruments() ? m.instruments.size() : std::size_t{0});
  std::printf("Speed/tempo: %u/%u\n", unsigned{m.initialSpeed}, unsigned{m.initialTempo});
  const audio::SongLength length = audio::MeasureSongLength(m, kLengthLimitSeconds);
  std::printf("Length:      ");
  PrintTime(length.seconds);
  std::printf(length.ended ? "\n" : " (no end within an hour)\n");
  return 0;
}

}  // namespace cli
