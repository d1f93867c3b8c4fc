// orvane play: plays PSM, J2B or plain IT files in turn through the sound
// output with a live status line (position, time against the song's
// length, levels). Keys: space pauses, n / p next and previous file, [ / ]
// previous and next song of a file of several, left and right arrows one
// order back / forward, q quits. Keys are read from a
// terminal in raw mode, or from a pipe as they come. The terminal is put
// back on exit and on Ctrl+C.

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "interpolation_option.h"
#include "module.h"
#include "module_source.h"
#include "number_option.h"
#include "song_length.h"
#include "song_player.h"

namespace cli {
namespace {

constexpr uint32_t kSampleRate = 44100;    // Hz
constexpr int kPollMilliseconds = 10;      // key and status loop period
constexpr int kStatusEveryPolls = 10;      // status line every 100 ms on a terminal
constexpr int kLogEveryPolls = 100;        // one status line a second into a file or pipe
constexpr int kBarWidth = 20;              // characters per level bar
constexpr double kLengthLimitSeconds = 3600.0;

constexpr const char* kUsage =
    "Usage: orvane play INPUT... [--repeat N] [--interpolation sinc8|cubic|linear|none]\n"
    "                   [--song K]\n"
    "  --repeat N   0: each song once to its end (default); N: N more times; -1: for ever\n"
    "  --song K     start each file at its song K ([ and ] move between songs)\n";

// Set by the signal handler; the main loop ends when it turns non-zero.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int signal) { gStopSignal = signal; }

// Raw keys without echo while alive; the terminal's settings come back when
// it goes, whichever way the loop ends. Ctrl+C still raises SIGINT.
class RawTerminal {
 public:
  RawTerminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// Installs the stop handlers for the loop's lifetime and puts the previous
// ones back afterwards.
class StopSignals {
 public:
  StopSignals() {
    gStopSignal = 0;
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &action, &previous_[i]);
  }
  ~StopSignals() {
    for (std::size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr std::size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[kCount] {};
};

enum class Key {
  kNone, kPause, kNext, kPrevious, kSongBack, kSongForward, kOrderBack, kOrderForward, kQuit
};

// Reads standard input a key at a time; stops asking once it reaches its
// end (a pipe that closed, or /dev/null).
class KeyReader {
 public:
  // Waits up to the poll period for a key.
  Key Next() {
    if (ended_) {
      poll(nullptr, 0, kPollMilliseconds);
      return Key::kNone;
    }
    char c = 0;
    if (!Read(&c, kPollMilliseconds)) return Key::kNone;
    switch (c) {
      case ' ': return Key::kPause;
      case 'n': case 'N': return Key::kNext;
      case 'p': case 'P': return Key::kPrevious;
      case '[': return Key::kSongBack;
      case ']': return Key::kSongForward;
      case 'q': case 'Q': return Key::kQuit;
      case '\x1b': return Escape();
      default: return Key::kNone;
    }
  }

 private:
  // Arrow keys come as ESC [ C (right) and ESC [ D (left).
  Key Escape() {
    char bracket = 0, code = 0;
    if (!Read(&bracket, kPollMilliseconds) || bracket != '[' || !Read(&code, kPollMilliseconds)) {
      return Key::kNone;
    }
    return code == 'C' ? Key::kOrderForward : code == 'D' ? Key::kOrderBack : Key::kNone;
  }

  bool Read(char* c, int waitMilliseconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, waitMilliseconds) <= 0) return false;
    const ssize_t got = read(STDIN_FILENO, c, 1);
    if (got == 0 || (got < 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)) {
      ended_ = true;
    }
    return got == 1;
  }

  bool ended_ = false;
};

std::string LevelBar(float peak) {
  const int filled = std::clamp(static_cast<int>(peak * kBarWidth + 0.5f), 0, kBarWidth);
  return std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
}

// Whole seconds on the terminal's line; a log, read afterwards, also keeps
// the hundredths.
std::string Clock(double seconds, bool hundredths = false) {
  const double floored = std::floor(seconds);
  const long long whole = std::llround(floored);
  const int part = std::clamp(static_cast<int>((seconds - floored) * 100), 0, 99);
  char text[48];
  if (hundredths) {
    std::snprintf(text, sizeof text, "%lld:%02lld.%02d", whole / 60, whole % 60, part);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

// A lost device comes first: the song then waits, whether paused or not.
const char* StateWord(const PlayerStatus& s, bool paused) {
  if (s.outputLost) return "output lost, retrying";
  return paused ? "paused " : "playing";
}

// On a terminal the status line rewrites itself; elsewhere each is a line.
void PrintStatus(const PlayerStatus& s, const audio::SongLength& length, bool paused, bool liveLine) {
  const std::string total = Clock(length.seconds) + (length.ended ? "" : "+");
  std::printf("%sTempo %3u  Speed %2u  Order %3u  Row %3u  %s / %s  L [%s] R [%s]  %s%s",
              liveLine ? "\r" : "", unsigned{s.tempo}, unsigned{s.speed}, unsigned{s.order},
              unsigned{s.row}, Clock(s.seconds, !liveLine).c_str(), total.c_str(),
              LevelBar(s.peakLeft).c_str(), LevelBar(s.peakRight).c_str(), StateWord(s, paused),
              liveLine ? "\x1b[K" : "\n");
  std::fflush(stdout);
}

struct PlayOptions {
  std::vector<std::string> files;
  long repeat = 0;  // -1: for ever
  Interpolation interpolation = Interpolation::kSinc8;
  uint32_t song = 0;  // from 1; 0 the song each file plays by default
};

int ParseOptions(const Args& args, PlayOptions* options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--repeat" || arg == "--interpolation" || arg == "--song") {
      long song = 0;
      const bool ok =
          i + 1 < args.size() &&
          (arg == "--repeat"  ? ParseWholeNumber(args[i + 1], -1, 1000, &options->repeat)
           : arg == "--song" ? ParseWholeNumber(args[i + 1], 1, kMaxSongNumber, &song)
                             : ParseInterpolation(args[i + 1], &options->interpolation));
      if (!ok) {
        std::fprintf(stderr, "orvane: %s needs %s\n", std::string(arg).c_str(),
                     arg == "--repeat" ? "-1 to 1000"
                     : arg == "--song" ? "a song number from 1"
                                       : kInterpolationNames);
        std::fputs(kUsage, stderr);
        return 2;
      }
      if (arg == "--song") options->song = static_cast<uint32_t>(song);
      ++i;
    } else if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      std::fprintf(stderr, "orvane: unknown option '%s'\n", std::string(arg).c_str());
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      options->files.emplace_back(arg);
    }
  }
  if (options->files.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return 0;
}

enum class After { kNext, kPrevious, kSongNext, kSongPrevious, kQuit };

// Plays one loaded song until it finishes or a key moves on. `song` is its
// number among the file's `songs`; [ and ] do nothing past either end.
After PlaySong(SongPlayer& player, const audio::SongLength& length, KeyReader& keys,
               uint32_t song, uint32_t songs) {
  const bool liveLine = isatty(STDOUT_FILENO) != 0;
  const int statusEvery = liveLine ? kStatusEveryPolls : kLogEveryPolls;
  bool paused = false;
  After after = After::kNext;
  for (int poll = 0;; ++poll) {
    if (gStopSignal != 0) {
      after = After::kQuit;
      break;
    }
    const Key key = keys.Next();
    if (key == Key::kQuit) {
      after = After::kQuit;
      break;
    }
    if (key == Key::kNext) break;
    if (key == Key::kPrevious) {
      after = After::kPrevious;
      break;
    }
    if (key == Key::kSongBack && song > 1) {
      after = After::kSongPrevious;
      break;
    }
    if (key == Key::kSongForward && song < songs) {
      after = After::kSongNext;
      break;
    }
    if (key == Key::kPause) {
      paused = !paused;
      player.SetPaused(paused);
    }
    if (key == Key::kOrderBack || key == Key::kOrderForward) {
      player.SeekOrders(key == Key::kOrderForward ? 1 : -1);
    }
    if (poll % statusEvery == 0 || key != Key::kNone) {
      const PlayerStatus status = player.TakeStatus();
      PrintStatus(status, length, paused, liveLine);
      if (status.finished) break;
    }
  }
  if (liveLine) std::printf("\n");
  return after;
}

}  // namespace

const char* const kPlayUsage = kUsage;

int RunPlay(const Args& args) {
  PlayOptions options;
  if (const int status = ParseOptions(args, &options); status != 0) return status;
  const uint32_t passes = options.repeat < 0 ? 0 : static_cast<uint32_t>(options.repeat + 1);

  RawTerminal terminal;
  StopSignals signals;
  KeyReader keys;
  int worst = 0;
  const std::size_t count = options.files.size();
  std::size_t index = 0;
  uint32_t song = options.song;  // of the file at `index`
  while (index < count && gStopSignal == 0) {
    const std::string& file = options.files[index];
    ModuleSource source;
    if (const int status = LoadModuleSource(file, &source, song); status != 0) {
      worst = std::max(worst, status);
      ++index;  // an unreadable file, or one without that song, is passed over
      song = options.song;
      continue;
    }
    const audio::SongLength length = audio::MeasureSongLength(*source.module, kLengthLimitSeconds);
    if (length.ended && length.seconds == 0.0) {
      // Its order list reaches no pattern (a cut file, say): passed over as
      // one that does not load, rather than played as no sound at all.
      std::fprintf(stderr, "orvane: '%s': the song has nothing to play (its order list reaches no pattern)\n",
                   file.c_str());
      worst = std::max(worst, 1);
      ++index;
      song = options.song;
      continue;
    }
    auto player = std::make_unique<SongPlayer>(source.module, kSampleRate, passes,
                                               options.interpolation);
    if (!player->Start()) {
      std::fputs("orvane: no sound output could be started\n", stderr);
      return 1;
    }
    // The default image plays the file's default song; when that one is
    // beyond the songs listed, [ steps back from the last listed.
    const uint32_t playing = song != 0 ? song
                             : source.defaultSong != 0 ? source.defaultSong
                                                       : source.songCount + 1;
    std::string which;
    if (source.songCount > 1 && playing <= source.songCount) {
      which = ", song " + std::to_string(playing) + " of " + std::to_string(source.songCount);
    }
    std::printf("[%zu/%zu] Playing %s (%s%s) through %s (space pauses, n/p next/previous file, "
                "[/] previous/next song, arrows seek, q quits)\n",
                index + 1, count, file.c_str(), source.kind, which.c_str(),
                player->OutputName().c_str());
    const After after = PlaySong(*player, length, keys, playing, source.songCount);
    player.reset();
    if (after == After::kQuit) break;
    if (after == After::kSongNext || after == After::kSongPrevious) {
      song = after == After::kSongNext ? playing + 1 : playing - 1;
      continue;
    }
    if (after == After::kPrevious) {
      if (index > 0) --index;
    } else {
      ++index;
    }
    song = options.song;
  }
  return worst;
}

}  // namespace cli
