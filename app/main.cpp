// Process entry of the window program: the application object, its title,
// the one window, the event loop.

#include <csignal>
#include <exception>

#include "Unit1.h"
#include "orvane_application.h"

int main(int argc, char** argv) {
  // The sound library turns SIGINT and SIGTERM into events of its own that
  // nothing here reads, which left the program deaf to kill and Ctrl+C.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  OrvaneApplication application(argc, argv);
  try {
    // The application name doubles as its title: it names the program to
    // the desktop and captions the error display.
    OrvaneApplication::setApplicationName("Orvane module player");
    OrvaneApplication::setDesktopFileName("orvane-player");
    TMainPF window;
    MainPF = &window;
    window.show();
    OrvaneApplication::exec();
    MainPF = nullptr;
  } catch (const std::exception& error) {
    OrvaneApplication::ShowException(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    OrvaneApplication::ShowException(QString());
  }
  return 0;
}
