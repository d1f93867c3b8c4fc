// orvane: converts, inspects, renders and plays PSM and J2B modules from the
// command line, with the same recognition and converters as the window.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "commands.h"

namespace {

constexpr const char* kUsage =
    "Usage: orvane COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  convert INPUT OUTPUT.it           convert a PSM or J2B module to an IT file\n"
    "  convert --out-dir DIR INPUT...    convert many modules into DIR\n"
    "  render INPUT OUTPUT [--seconds N] [--loops N] [--fade S] [--rate HZ]\n"
    "         [--format wav|flac] [--bits 16|24] [--float]\n"
    "         [--interpolation sinc8|cubic|linear|none]\n"
    "                                    render a module to a WAV or FLAC file\n"
    "  info INPUT [--json]               show what a module holds\n"
    "  play INPUT... [--repeat N] [--interpolation NAME]\n"
    "                                    play modules in turn (space pauses, n/p next/\n"
    "                                    previous file, arrows seek, q quits)\n"
    "\n"
    "A PSM file may hold several songs: info lists them, render, convert and play\n"
    "take --song K (play: [ and ] move between them), and convert --all-songs\n"
    "writes STEM-K.it for each.\n"
    "\n"
    "No command writes over one of its inputs; outputs appear only when complete.\n"
    "\n"
    "Options:\n"
    "  --help                            show this text\n"
    "  --version                         show the version\n"
    "\n"
    "Exit status: 0 success, 1 the module could not be loaded, 2 usage error,\n"
    "3 the output could not be written.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("orvane %s\n", ORVANE_VERSION);
    return 0;
  }
  cli::Args args;
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  if (command == "convert") return cli::RunConvert(args);
  if (command == "render") return cli::RunRender(args);
  if (command == "info") return cli::RunInfo(args);
  if (command == "play") return cli::RunPlay(args);
  std::fprintf(stderr, "orvane: unknown command '%s'\n\n%s", argv[1], kUsage);
  return 2;
}
