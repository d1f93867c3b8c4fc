// orvane: converts, inspects, renders and plays PSM and J2B modules from the
// command line, with the same recognition and converters as the window.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "commands.h"

namespace {

// Printed to stdout when help is asked for, and to stderr on a missing or unknown command.
constexpr const char* kUsage =
    "Usage: orvane COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  convert INPUT OUTPUT.it           convert a PSM or J2B module to an IT file\n"
    "  convert --out-dir DIR [--jobs N] INPUT...\n"
    "                                    convert many modules into DIR\n"
    "  render INPUT OUTPUT [OPTIONS]     render a module to a sound file: WAV, FLAC,\n"
    "                                    Ogg Vorbis, Opus or MP3 by the extension\n"
    "  render --out-dir DIR [--format F] [--jobs N] [OPTIONS] INPUT...\n"
    "                                    render many modules into DIR\n"
    "  info INPUT [--json]               show what a module holds\n"
    "  play INPUT... [--repeat N] [--interpolation NAME]\n"
    "                                    play modules in turn (space pauses, n/p next/\n"
    "                                    previous file, arrows seek, q quits)\n"
    "  help COMMAND                      show a command's options\n"
    "\n"
    "A PSM file may hold several songs: info lists them, render, convert and play\n"
    "take --song K (play: [ and ] move between them), and convert --all-songs\n"
    "writes STEM-K.it for each.\n"
    "\n"
    "No command writes over one of its inputs; outputs appear only when complete.\n"
    "\n"
    "Options:\n"
    "  --help, -h                        show this text (after a command: its options)\n"
    "  --version                         show the version\n"
    "\n"
    "Exit status: 0 success, 1 the module could not be loaded, 2 usage error,\n"
    "3 the output could not be written.\n";

// usage points at the command's usage pointer, not its text: those pointers are defined elsewhere,
// and only their addresses, not their values, can go into this constexpr table.
struct Command {
  const char* name;
  int (*run)(const cli::Args&);
  const char* const* usage;
};

constexpr Command kCommands[] = {
    {"convert", &cli::RunConvert, &cli::kConvertUsage},
    {"render", &cli::RunRender, &cli::kRenderUsage},
    {"info", &cli::RunInfo, &cli::kInfoUsage},
    {"play", &cli::RunPlay, &cli::kPlayUsage},
};

// Linear search by exact name; nullptr when no command matches.
const Command* Find(std::string_view name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// Looks at every argument in any position, so `orvane info x.psm -h` shows info's usage instead of
// running it, even when the -h follows an option that takes a value.
bool AsksForHelp(const cli::Args& args) {
  return std::any_of(args.begin(), args.end(),
                     [](std::string_view arg) { return arg == "--help" || arg == "-h"; });
}

// Status 2, the usage error from the exit-status list above.
int UnknownCommand(const char* name) {
  std::fprintf(stderr, "orvane: unknown command '%s'\n\n%s", name, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // No command at all is a usage error.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view name = argv[1];
  // The argc check matters: only a bare "help" means the general text, because the branch below
  // reads argv[2].
  if (name == "--help" || name == "-h" || (name == "help" && argc == 2)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (name == "--version") {
    std::printf("orvane %s\n", ORVANE_VERSION);
    return 0;
  }
  // Here argc is at least 3, so argv[2] exists; anything after the command name is ignored.
  if (name == "help") {
    const Command* command = Find(argv[2]);
    if (command == nullptr) return UnknownCommand(argv[2]);
    std::fputs(*command->usage, stdout);
    return 0;
  }
  const Command* command = Find(name);
  // argv[1] rather than name, because %s needs a terminated C string.
  if (command == nullptr) return UnknownCommand(argv[1]);
  cli::Args args;
  // Only the arguments after the command name reach it.
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  if (AsksForHelp(args)) {
    std::fputs(*command->usage, stdout);
    return 0;
  }
  // The command's own status becomes the process's exit status.
  return command->run(args);
}
