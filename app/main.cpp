// Process entry of the window program: the application object, its title,
// the one window, the event loop.

#include <exception>

#include "Unit1.h"
#include "orvane_application.h"

int main(int argc, char** argv) {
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
