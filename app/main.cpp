// Process entry of the window program: the application object, its title,
// the command line, the one window, the event loop.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Unit1.h"
#include "orvane_application.h"
#include "start_options.h"

namespace {

// The static Player opens the sound output while the program's static
// objects are built, before main runs. --help, --version and a refused
// command line need no sound, and must not wait for a device or make its
// noises, so they are answered here, before any static object of the
// program is built (glibc hands init functions the command line).
__attribute__((constructor(101))) void AnswerBeforeStaticObjects(int argc, char** argv, char**) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  NameTheApplication();
  const int status = AnswerWithoutWindow(ParseStartOptions(arguments));
  if (status < 0) return;
  std::fflush(stdout);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  // The sound library turns SIGINT and SIGTERM into events of its own that
  // nothing here reads, which left the program deaf to kill and Ctrl+C.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  OrvaneApplication application(argc, argv);
  NameTheApplication();
  const StartOptions start = ParseStartOptions(OrvaneApplication::arguments());
  if (const int status = AnswerWithoutWindow(start); status >= 0) return status;
  try {
    TMainPF window;
    MainPF = &window;
    window.show();
    OpenStartFile(window, start.file);
    OrvaneApplication::exec();
    MainPF = nullptr;
  } catch (const std::exception& error) {
    OrvaneApplication::ShowException(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    OrvaneApplication::ShowException(QString());
  }
  return 0;
}
