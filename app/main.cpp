// Process entry of the window program: the application object, its title,
// the command line, the one window, the event loop.

#include <csignal>
#include <cstdio>
#include <exception>

#include "Unit1.h"
#include "orvane_application.h"
#include "start_options.h"

int main(int argc, char** argv) {
  // The sound library turns SIGINT and SIGTERM into events of its own that
  // nothing here reads, which left the program deaf to kill and Ctrl+C.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  OrvaneApplication application(argc, argv);
  // The application name doubles as its title: it names the program to
  // the desktop and captions the error display.
  OrvaneApplication::setApplicationName("Orvane module player");
  OrvaneApplication::setApplicationVersion(ORVANE_VERSION);
  OrvaneApplication::setDesktopFileName("orvane-player");
  const StartOptions start = ParseStartOptions(OrvaneApplication::arguments());
  switch (start.action) {
    case StartOptions::Action::kShowHelp:
    case StartOptions::Action::kShowVersion:
      std::fputs(start.text.toLocal8Bit().constData(), stdout);
      return 0;
    case StartOptions::Action::kRefuse:
      std::fprintf(stderr, "orvane-player: %s\nTry 'orvane-player --help'.\n",
                   start.text.toLocal8Bit().constData());
      return 2;
    case StartOptions::Action::kRun:
      break;
  }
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
