// orvane play: loads a PSM, J2B or plain IT file as the other commands do and
// plays it through the engine's sound output with a live status line.
// Space pauses and resumes, q quits; the terminal is put back on exit and on
// Ctrl+C.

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

#include "commands.h"
#include "engine.h"
#include "module_source.h"

namespace cli {
namespace {

constexpr uint32_t kSampleRate = 44100;    // Hz
constexpr float kStartVolume = 0.3f;       // the window's starting volume
constexpr int kPollMilliseconds = 10;      // level sampling, as the window's timer
constexpr int kStatusEveryPolls = 10;      // status line every 100 ms on a terminal
constexpr int kLogEveryPolls = 100;        // one status line a second into a file or pipe
constexpr int kBarWidth = 20;              // characters per level bar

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

  bool Active() const { return active_; }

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

// Waits up to the poll period for a key; 0 when none came.
char ReadKey(bool fromTerminal) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (!fromTerminal) {
    poll(nullptr, 0, kPollMilliseconds);
    return 0;
  }
  if (poll(&input, 1, kPollMilliseconds) <= 0) return 0;
  char key = 0;
  return read(STDIN_FILENO, &key, 1) == 1 ? key : 0;
}

std::string LevelBar(float peak) {
  const int filled = std::clamp(static_cast<int>(peak * kBarWidth + 0.5f), 0, kBarWidth);
  return std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
}

// On a terminal the status line rewrites itself; elsewhere each is a line.
void PrintStatus(audio::Engine& engine, uint32_t music, bool paused, float peakLeft, float peakRight,
                 bool liveLine) {
  float tempo = 0.0f;
  float speed = 0.0f;
  engine.GetMusicAttribute(music, audio::MusicAttribute::kTempo, &tempo);
  engine.GetMusicAttribute(music, audio::MusicAttribute::kSpeed, &speed);
  const uint64_t position = engine.GetMusicPosition(music);
  std::printf("%sTempo %3d  Speed %2d  Order %3u  Row %3u  L [%s] R [%s]  %s%s", liveLine ? "\r" : "",
              static_cast<int>(tempo), static_cast<int>(speed),
              static_cast<unsigned>(position & 0xFFFF), static_cast<unsigned>((position >> 16) & 0xFFFF),
              LevelBar(peakLeft).c_str(), LevelBar(peakRight).c_str(), paused ? "paused " : "playing",
              liveLine ? "\x1b[K" : "\n");
  std::fflush(stdout);
}

// Plays until q or a stop signal.
void RunPlayLoop(audio::Engine& engine, uint32_t music) {
  RawTerminal terminal;
  StopSignals signals;
  const bool liveLine = isatty(STDOUT_FILENO) != 0;
  const int statusEvery = liveLine ? kStatusEveryPolls : kLogEveryPolls;
  bool paused = false;
  float peakLeft = 0.0f;
  float peakRight = 0.0f;
  engine.PlayMusic(music, true);
  for (int poll = 0; gStopSignal == 0; ++poll) {
    const char key = ReadKey(terminal.Active());
    if (key == 'q' || key == 'Q') break;
    if (key == ' ') {
      paused = !paused;
      if (paused) {
        engine.PauseMusic(music);
      } else {
        engine.PlayMusic(music, false);
      }
    }
    float levels[2] = {0.0f, 0.0f};
    if (engine.GetMusicLevels(music, levels) > 0) {
      peakLeft = std::max(peakLeft, std::fabs(levels[0]));
      peakRight = std::max(peakRight, std::fabs(levels[1]));
    }
    if (poll % statusEvery == 0 || key == ' ') {
      PrintStatus(engine, music, paused, peakLeft, peakRight, liveLine);
      peakLeft = 0.0f;
      peakRight = 0.0f;
    }
  }
  if (liveLine) std::printf("\n");
  engine.StopMusic(music);
}

}  // namespace

int RunPlay(const Args& args) {
  if (args.size() != 1) {
    std::fputs("Usage: orvane play INPUT\n", stderr);
    return 2;
  }
  const std::string fileName(args[0]);
  ModuleSource source;
  if (const int status = LoadModuleSource(fileName, &source); status != 0) return status;

  audio::Engine engine;
  if (!engine.OpenOutput(kSampleRate)) {
    std::fputs("orvane: no sound output could be started\n", stderr);
    return 1;
  }
  engine.SetGlobalVolume(kStartVolume);
  const uint32_t music = engine.CreateMusicFromModule(std::move(source.module));
  if (music == 0) {
    std::fputs("orvane: out of memory\n", stderr);
    return 1;
  }
  std::printf("Playing %s (%s) through %s (space pauses, q quits)\n", fileName.c_str(), source.kind,
              engine.OutputName());
  RunPlayLoop(engine, music);
  engine.FreeMusic(music);
  engine.ReleaseOutput();
  return 0;
}

}  // namespace cli
